// The word-oriented delta of an FLC: the lines that differ between a previous and a current
// picture, pixels in pairs. Unchanged lines are skipped by count; a changed line gives packets
// that skip agreeing pixels and write literal pairs or one pair repeated.
//
// A line of odd width is covered by pairs that leave one agreeing pixel at an even column out:
// those before it start at even columns, those after it at odd ones and end with the line.
// The format's word for the last pixel of such a line is never written: not every decoder puts
// it at the end of the picture's row.
#pragma once
#include <cstdint>

#include "fli/screen.h"

// Two screens of one size, at most FLC_WIDTH_MAX wide, rows their bytes_per_row apart. Returns
// the place after the data (always of even length); the place 2 bytes on, nothing written,
// when the pictures are identical; or null once the encoded lines reach `limit` bytes, having
// written at most `limit` + flc_row_slack(width) bytes, or at a line of odd width in which
// every pixel at an even column changed, which pairs cannot cover.
uint8_t* encode_word_delta(const Screen* previous, const Screen* current, uint8_t* out, uint32_t limit);
