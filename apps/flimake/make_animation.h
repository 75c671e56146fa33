// Making an FLI or an FLC from PNG frames with the system's writer. Frames of 320x200 make an
// FLI, unless an FLC is asked for (--flc, or an output named .flc); frames of any other size
// make an FLC of that size. The output appears only when complete: it is written beside its
// final name and takes it in one rename.
#pragma once
#include "apps/flimake/options.h"

// What went wrong, and with which file.
struct Failure {
    const char* file;
    char text[160];
};

// True when the output is complete; otherwise `failure` says why and nothing is left. A rate
// --fps asks for and the file cannot keep is told on standard error once the kind is known.
bool make_animation(const Options* options, Failure* failure);
