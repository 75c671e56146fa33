// The display an animation is shown on. An FLI, and an FLC of at most 320x200, is shown in
// mode 13h, which the program sets; a larger FLC in the smallest VESA mode that holds it. A
// picture smaller than its mode lies in its middle, the rest of the mode black. While an FLC
// is shown, the DAC takes 8 bits a level and display_screen is its picture, its colour map of
// 8-bit levels, its rows as far apart as the mode's.
#pragma once
#include "fli/file.h"
#include "fli/format.h"

// Sets the display up for the header's file; a display already set up for such a picture is
// left as it is, and an FLI's is the program's mode 13h. 0, or -12 when no mode holds it.
FliError fli_prepare_display(const FliHeader* header);
