/*
 * Translates an X key symbol to a virtual key code, using arithmetic for runs of consecutive
 * symbols and a linear table search for the rest. Several symbols can share a code, so the mapping
 * cannot be reversed.
 */
#include "platform/x11/X11Keys.h"

#include <X11/keysym.h>

namespace trelvo {
namespace platform {
namespace x11 {

namespace {

struct KeyPair {
    unsigned long sym;
    unsigned int key;
};

// Both symbols of a punctuation key share its code, paired as on a US keyboard: XK_plus and
// XK_equal give 0xBB. The first match wins, so a second entry for the same symbol would have no
// effect.
const KeyPair Table[] = {
    {XK_BackSpace, 0x08}, {XK_Tab, 0x09}, {XK_ISO_Left_Tab, 0x09}, {XK_Linefeed, 0x0D}, {XK_Clear, 0x0C},
    {XK_Return, 0x0D}, {XK_KP_Enter, 0x0D}, {XK_Pause, 0x13}, {XK_Scroll_Lock, 0x91}, {XK_Sys_Req, 0x2C},
    {XK_Print, 0x2C}, {XK_Escape, 0x1B}, {XK_Insert, 0x2D}, {XK_Delete, 0x2E}, {XK_Home, 0x24},
    {XK_Left, 0x25}, {XK_Up, 0x26}, {XK_Right, 0x27}, {XK_Down, 0x28}, {XK_Prior, 0x21}, {XK_Next, 0x22},
    {XK_End, 0x23}, {XK_Begin, 0x24}, {XK_Select, 0x29}, {XK_Execute, 0x2B}, {XK_Help, 0x2F},
    {XK_Menu, 0x5D}, {XK_Num_Lock, 0x90}, {XK_Caps_Lock, 0x14}, {XK_space, 0x20},
    {XK_KP_Space, 0x20}, {XK_KP_Tab, 0x09}, {XK_KP_Home, 0x24}, {XK_KP_Left, 0x25}, {XK_KP_Up, 0x26},
    {XK_KP_Right, 0x27}, {XK_KP_Down, 0x28}, {XK_KP_Prior, 0x21}, {XK_KP_Next, 0x22}, {XK_KP_End, 0x23},
    {XK_KP_Begin, 0x0C}, {XK_KP_Insert, 0x2D}, {XK_KP_Delete, 0x2E}, {XK_KP_Multiply, 0x6A},
    {XK_KP_Add, 0x6B}, {XK_KP_Separator, 0x6C}, {XK_KP_Subtract, 0x6D}, {XK_KP_Decimal, 0x6E},
    {XK_KP_Divide, 0x6F}, {XK_Shift_L, 0xA0}, {XK_Shift_R, 0xA1}, {XK_Control_L, 0xA2},
    {XK_Control_R, 0xA3}, {XK_Alt_L, 0xA4}, {XK_Meta_L, 0xA4}, {XK_Alt_R, 0xA5}, {XK_Meta_R, 0xA5},
    {XK_ISO_Level3_Shift, 0xA5}, {XK_Super_L, 0x5B}, {XK_Super_R, 0x5C},
    {XK_plus, 0xBB}, {XK_equal, 0xBB}, {XK_comma, 0xBC}, {XK_less, 0xBC}, {XK_minus, 0xBD},
    {XK_underscore, 0xBD}, {XK_period, 0xBE}, {XK_greater, 0xBE}, {XK_semicolon, 0xBA}, {XK_colon, 0xBA},
    {XK_slash, 0xBF}, {XK_question, 0xBF}, {XK_grave, 0xC0}, {XK_asciitilde, 0xC0},
    {XK_bracketleft, 0xDB}, {XK_braceleft, 0xDB}, {XK_backslash, 0xDC}, {XK_bar, 0xDC},
    {XK_bracketright, 0xDD}, {XK_braceright, 0xDD}, {XK_apostrophe, 0xDE}, {XK_quotedbl, 0xDE},
};

}  // namespace

unsigned int keysymToVirtualKey(unsigned long keysym) {
    // The range tests rely on X numbering these symbols consecutively: XK_5 is five past XK_0 and
    // gives 0x35.
    if (keysym >= XK_0 && keysym <= XK_9) return 0x30 + static_cast<unsigned int>(keysym - XK_0);
    // Both letter cases give the same code: XK_c and XK_C become 0x43.
    if (keysym >= XK_a && keysym <= XK_z) return 0x41 + static_cast<unsigned int>(keysym - XK_a);
    if (keysym >= XK_A && keysym <= XK_Z) return 0x41 + static_cast<unsigned int>(keysym - XK_A);
    // Keypad digits keep codes of their own: XK_KP_3 gives 0x63, while XK_3 gives 0x33.
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return 0x60 + static_cast<unsigned int>(keysym - XK_KP_0);
    // XK_F5 gives 0x70 + 4 = 0x74.
    if (keysym >= XK_F1 && keysym <= XK_F24) return 0x70 + static_cast<unsigned int>(keysym - XK_F1);
    for (const KeyPair& p : Table)
        if (p.sym == keysym) return p.key;
    return 0;
}

}  // namespace x11
}  // namespace platform
}  // namespace trelvo
