// The line-delta encoder: the difference between a previous and a current picture as the
// data of a line-delta chunk, from the first changed row to the last, each changed row as
// packets that skip agreeing pixels and then write a literal stretch or a run.
#pragma once
#include <cstdint>

// Encodes a row with at least one changed pixel; returns the place after its bytes.
uint8_t* encode_line_delta_row(const uint8_t* previous, const uint8_t* current, uint8_t* out,
                               int16_t width);
// Returns the place after the data and its pad byte (counted, not written); the place 2
// bytes on, nothing written, when the pictures are identical; or null when the encoded
// rows reach ENCODE_LIMIT bytes. `width` is even.
uint8_t* encode_line_delta(const uint8_t* previous, const uint8_t* current, uint8_t* out,
                           uint16_t width, uint16_t height);
// The same but for the pad byte, for a writer that writes it.
uint8_t* encode_line_delta_unpadded(const uint8_t* previous, const uint8_t* current, uint8_t* out,
                                    uint16_t width, uint16_t height);
