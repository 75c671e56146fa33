// Converting an FLI file into one whose even pixel rows are colour 0.
#pragma once
#include "fli/file.h"
#include "fli/screen.h"

// 0, or the code of the first step that failed; a failed output is deleted.
FliError convert_file(const char* input_path, const char* output_path);
void blank_even_rows(Screen* screen);
