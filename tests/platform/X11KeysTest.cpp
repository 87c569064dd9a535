/*
 * Checks keysymToVirtualKey against a table of X11 keysyms and expected key codes.
 */
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "platform/x11/X11Keys.h"

using trelvo::platform::x11::keysymToVirtualKey;

// Left and right modifiers must stay distinct, lower-case letters map to the upper-case code (XK_a
// to 0x41), and symbols without a key give 0.
TEST(X11Keys, SymbolsToVirtualKeys) {
    struct Case {
        unsigned long sym;
        unsigned int key;
    } cases[] = {
        {XK_Shift_L, 160},  {XK_Shift_R, 161}, {XK_Control_L, 162}, {XK_Control_R, 163}, {XK_Alt_L, 164},
        {XK_Alt_R, 165},    {XK_a, 0x41},      {XK_Z, 0x5A},        {XK_j, 0x4A},        {XK_0, 0x30},
        {XK_9, 0x39},       {XK_KP_3, 0x63},   {XK_F1, 0x70},       {XK_F12, 0x7B},      {XK_Up, 0x26},
        {XK_Left, 0x25},    {XK_Return, 0x0D}, {XK_Escape, 0x1B},   {XK_space, 0x20},    {XK_comma, 0xBC},
        {XK_VoidSymbol, 0}, {0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(keysymToVirtualKey(c.sym), c.key) << std::hex << c.sym;
}
