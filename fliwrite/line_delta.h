// The line-delta encoder: the difference between a previous and a current picture as the
// data of a line-delta chunk, from the first changed row to the last, each changed row as
// packets that skip agreeing pixels and then write a literal stretch or a run.
#pragma once
#include <cstdint>

// Leading positions at which both areas hold the same byte, no further than `limit`.
uint16_t count_equal_bytes(const uint8_t* a, const uint8_t* b, uint16_t limit);
// Leading 16-bit words that are the same in both areas, no further than `word_limit`.
uint16_t count_equal_words(const uint8_t* a, const uint8_t* b, uint16_t word_limit);
// Where, within `window` positions, the areas begin to agree for `agreement` positions in a
// row; near the window's end an agreement lasting to the end counts. `window` when none.
uint16_t find_agreement(const uint8_t* previous, const uint8_t* current, uint16_t window,
                        uint16_t agreement);
// Where, within `window` bytes, the first stretch of at least `run` equal bytes begins;
// `window` when there is none.
uint16_t find_long_run(const uint8_t* area, uint16_t window, uint16_t run);

// Encodes a row with at least one changed pixel; returns the place after its bytes.
uint8_t* encode_line_delta_row(const uint8_t* previous, const uint8_t* current, uint8_t* out,
                               int16_t width);
// Returns the place after the data and its pad byte (counted, not written); the place 2
// bytes on, nothing written, when the pictures are identical; or null when the encoded
// rows reach ENCODE_LIMIT bytes. `width` is even.
uint8_t* encode_line_delta(const uint8_t* previous, const uint8_t* current, uint8_t* out,
                           uint16_t width, uint16_t height);
