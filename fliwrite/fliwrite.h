// The FLI writing library with the core under it: the writer, and the output that appears
// under its name only complete.
#pragma once
#include "fli/flicore.h"
#include "fli/writer.h"
#include "fli/output.h"
