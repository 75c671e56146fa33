// I/O ports: the VGA DAC, the input status register with its vertical retrace bit, and
// channel 0 of the interval timer (numbers in pc/interface.h).
#pragma once
#include <cstdint>
#include "pc/interface.h"

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
