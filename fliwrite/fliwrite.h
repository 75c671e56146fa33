// The FLI writing library with the core under it: the writer, and the output that appears
// under its name only complete. The headers go by their installed names, as a user's do:
// fliwrite/writer.h is fli/writer.h.
#pragma once
#include "fli/flicore.h"
#include "fli/writer.h"
#include "fli/output.h"
