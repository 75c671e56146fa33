// The FLI core library, all of it: the format of FLI and FLC files, screens and memory blocks,
// file access and the result codes, decoding, reading, the display an animation is shown on,
// and playback, and the BIOS services a program that plays needs (video mode, keys, clock).
#pragma once
#include "fli/format.h"
#include "fli/file.h"
#include "fli/screen.h"
#include "fli/decode.h"
#include "fli/decode_flc.h"
#include "fli/read.h"
#include "fli/display.h"
#include "fli/play.h"
#include "fli/bios.h"
