// The block compares and searches the encoders make over rows and colour maps.
#pragma once
#include <cstdint>

// The leading bytes of `area` equal to its first byte, counted no further than `limit`.
uint16_t count_run(const uint8_t* area, uint16_t limit);
// Leading positions at which both areas hold the same byte, no further than `limit`.
uint16_t count_equal_bytes(const uint8_t* a, const uint8_t* b, uint16_t limit);
// Leading 16-bit words that are the same in both areas, no further than `word_limit`.
uint16_t count_equal_words(const uint8_t* a, const uint8_t* b, uint16_t word_limit);
// Leading positions at which the areas hold different bytes, no further than `limit`.
uint16_t count_unequal_bytes(const uint8_t* a, const uint8_t* b, uint16_t limit);

// Where, within `window` positions, the areas begin to agree for `agreement` positions in a
// row; near the window's end an agreement lasting to the end counts. `window` when none.
uint16_t find_agreement(const uint8_t* previous, const uint8_t* current, uint16_t window,
                        uint16_t agreement);
// Where, within `window` bytes, the first stretch of at least `run` equal bytes begins;
// `window` when there is none.
uint16_t find_long_run(const uint8_t* area, uint16_t window, uint16_t run);
