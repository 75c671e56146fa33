// Making an FLI from PNG frames with the system's writer. The output appears only when
// complete: it is written beside its final name and takes it in one rename.
#pragma once
#include "apps/flimake/options.h"

// What went wrong, and with which file.
struct Failure {
    const char* file;
    char text[160];
};

// True when the output is complete; otherwise `failure` says why and nothing is left.
bool make_fli(const Options* options, Failure* failure);
