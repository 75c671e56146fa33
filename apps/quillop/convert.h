// Converting an FLI file into one whose even pixel rows are colour 0.
#pragma once
#include "fli/file.h"
#include "fli/screen.h"

// 0, or the code of the first step that failed. The output appears under its name only
// complete: a failure leaves whatever was there before.
FliError convert_file(const char* input_path, const char* output_path);
void blank_even_rows(Screen* screen);
