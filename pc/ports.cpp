// The I/O port map: which device answers which port.
#include "pc/ports.h"

#include "pc/machine.h"

uint8_t port_in(uint16_t port) {
    uint8_t value = 0xFF;  // an open bus reads all ones
    switch (port) {
    case 0x3C7: case 0x3C8: case 0x3C9: value = dac_read(port); break;
    case 0x3DA: value = input_status(); break;
    case 0x40: case 0x43: value = timer_read(port); break;
    default: break;
    }
    record_port(false, port, value);
    return value;
}

void port_out(uint16_t port, uint8_t value) {
    record_port(true, port, value);
    switch (port) {
    case 0x3C7: case 0x3C8: case 0x3C9: dac_write(port, value); break;
    case 0x40: case 0x43: timer_write(port, value); break;
    default: break;
    }
}
