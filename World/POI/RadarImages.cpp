/*
 * Defines the radar's pictures as constant text, so that they can be used without loading files.
 * The include is needed for linking: a const object at namespace scope is private to its source
 * file unless an extern declaration comes first.
 */
#include "World/POI/RadarImages.h"

namespace trelvo {
namespace world {

// The compiler joins the adjacent pieces into one string without adding anything between them, so
// the line breaks are not part of the data.
const char* const kRadarBackgroundPNG =
    "data:image/png;base64,"
    "iVBORw0KGgoAAAANSUhEUgAAAHkAAAB5CAYAAAAd+o5JAAACsklEQVR42u3bUU7DQAyE4Ryip8uZOCJ3KRICgdqkSTe7Xnvmj+RX"
    "wP4YWxFlWQSf+/3+2VoLjw4m+NqoK+h1YdcBBfhE3HVigS0KC/hA3LVQgS2MC/abwKtQ+UIb4PpibzV7u90+xIG/66dPbewt3N9y"
    "Qf7Xrx70K2AH6J1+NaD31jPI29DlsM/iqkOf7LsedAuwIvSbfdeBvgLsjFwG+iqwEvSF3vNC98AFeRtbDlgBuuMMckCPAAY5EXSv"
    "G6wEPWAG8270aOCK0ANnMAc6AhjkiWs7CrgSdNAcYqCjgUEOho66w9Wgg+cw9j7PAgY5KM0zgTNDT5xFf+jZwBmhE8yiH3KGFIM8"
    "MM2ZgDNBJ5rFdWiQxZEzAmeATjiLdmiQxZEzA8+ETjyL96ErIEdDJ59DO3LmxkC+8N5cJcWR0EXmcD7NlYBBbkhztRRHQBebw3Ga"
    "qyKPgi44g/PI1ZoD+eTKrpziEdCFZ7CfZpCNkKs21xNaYAYgWyIrrOpe0CL9P69sNeRWaKHeQbZGVmmyBVqwd5BBNoMW7fsPWfEe"
    "g/xwl9WRj6CFe/ZC3oMW7xdkkA2gDXoFGWRxaJM+n5EdGncr2yS7AYMMMgUyBTIFMgUy1f3TISCL/z0ZZJApNWSg+UguBTKV/p/e"
    "QBa+xyAbIgMtuqpBNkFmZYuvatJskmKQTZBZ2eKrmjSbpJg0G6SYNJukGGQTZKANgEE2QQbaABhkE2SgDYB5bxZ6LybN5ikG2gT4"
    "ERno+cBDkEmzeIqBNgIG2gSY+yx4h4E2BWZtC69poA2BgTYB5kaL3WCgzYGBNgEG2gR4Dxrs17jlgEm1cHqBNgVmfQuuZ7CNcd2w"
    "rXGPoKtj7/W0uD8K2OBexM4K/urnRbMwOLDB2KPhz35vlCaAH/0y9Pg6aBRCB9UQX3EeX7sQK8cu8NxSAAAAAElFTkSuQmCC";

// These strings live as long as the program; pointers to them may be kept and must not be freed.
const char* const kRadarDotPassivePNG =
    "data:image/png;base64,"
    "iVBORw0KGgoAAAANSUhEUgAAAAYAAAAGCAYAAADgzO9IAAAAGElEQVR42mNgAIL/aIABmyBckooSuCwHAF1Bf4Ehwr1eAAAAAElF"
    "TkSuQmCC";

const char* const kRadarDotFocusedPNG =
    "data:image/png;base64,"
    "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAYAAADED76LAAAAJElEQVR42mNggIL/Cxj+I2MGZIAuiaIIlyRcER0UEHQkIW8CAEHC"
    "iBlncJNSAAAAAElFTkSuQmCC";

}  // namespace world
}  // namespace trelvo
