// I/O ports: the VGA DAC (3C8h index, 3C9h data), the input status register (3DAh, bit 3
// vertical retrace) and channel 0 of the interval timer (43h control, 40h data).
#pragma once
#include <cstdint>

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
