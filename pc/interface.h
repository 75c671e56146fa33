// The numbers of the PC's interface as a program and the machine both know them: interrupts
// and their function codes, DOS's attribute bits and record layouts, the clock's rates.
#pragma once
#include <cstdint>

// Software interrupts.
constexpr uint8_t INT_VIDEO = 0x10;
constexpr uint8_t INT_KEYBOARD = 0x16;
constexpr uint8_t INT_CLOCK = 0x1A;
constexpr uint8_t INT_DOS = 0x21;

// Video BIOS (AH), and the modes.
constexpr uint8_t VIDEO_SET_MODE = 0x00;
constexpr uint8_t VIDEO_GET_MODE = 0x0F;
constexpr uint8_t TEXT_MODE = 0x03;
constexpr uint8_t VIDEO_MODE_320X200X256 = 0x13;
constexpr uint8_t MODE_KEEPS_MEMORY = 0x80;  // in AL of a set mode

// Keyboard BIOS (AH).
constexpr uint8_t KEYBOARD_READ = 0x00;
constexpr uint8_t KEYBOARD_TEST = 0x01;

// Time-of-day BIOS (AH).
constexpr uint8_t CLOCK_READ_TICKS = 0x00;

// DOS (AH; the services of 44h and 71h take AL too).
constexpr uint8_t DOS_GET_TRANSFER_AREA = 0x2F;
constexpr uint8_t DOS_CREATE = 0x3C;
constexpr uint8_t DOS_OPEN = 0x3D;
constexpr uint8_t DOS_CLOSE = 0x3E;
constexpr uint8_t DOS_READ = 0x3F;
constexpr uint8_t DOS_WRITE = 0x40;
constexpr uint8_t DOS_DELETE = 0x41;
constexpr uint8_t DOS_SEEK = 0x42;
constexpr uint8_t DOS_ATTRIBUTES = 0x43;
constexpr uint8_t DOS_DEVICE_CONTROL = 0x44;
constexpr uint8_t DOS_FIND_FIRST = 0x4E;
constexpr uint8_t DOS_FIND_NEXT = 0x4F;
constexpr uint8_t DOS_RENAME = 0x56;
constexpr uint8_t DOS_CREATE_NEW_NAME = 0x5A;
constexpr uint8_t DOS_TRUE_NAME = 0x60;
constexpr uint8_t DOS_LONG_NAMES = 0x71;
constexpr uint8_t DEVICE_INFORMATION = 0x00;   // AL of 44h
constexpr uint8_t VOLUME_INFORMATION = 0xA0;   // AL of 71h
constexpr uint8_t FILE_INFORMATION = 0xA6;     // AL of 71h

// Processor flags as a service leaves them.
constexpr uint16_t FLAG_CARRY = 0x0001;
constexpr uint16_t FLAG_ZERO = 0x0040;

// File attributes, of a search and of a find record.
constexpr uint16_t ATTRIBUTE_READ_ONLY = 0x01;
constexpr uint16_t ATTRIBUTE_HIDDEN = 0x02;
constexpr uint16_t ATTRIBUTE_FOLDER = 0x10;
constexpr uint16_t ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint16_t ATTRIBUTE_DEVICE = 0x40;

// Device information (DX of 44h 00h).
constexpr uint16_t DEVICE_IS_DEVICE = 0x80;
constexpr uint16_t DEVICE_IS_CONSOLE = 0x03;  // console input and output

// The find record in the transfer area: DOS's search state first, then what was found. The
// name field holds a host file name here, so the area is longer than DOS's 43 bytes.
constexpr uint16_t FIND_SEARCH_STATE_BYTES = 21;
constexpr uint16_t FIND_ATTRIBUTE = 21;
constexpr uint16_t FIND_TIME = 22;
constexpr uint16_t FIND_DATE = 24;
constexpr uint16_t FIND_SIZE = 26;
constexpr uint16_t FIND_NAME = 30;
constexpr uint16_t FIND_NAME_BYTES = 256;
constexpr uint16_t TRANSFER_AREA_BYTES = FIND_NAME + FIND_NAME_BYTES;

// The file information record of 71A6h: the volume's serial number, the file's index.
constexpr uint16_t FILE_INFORMATION_BYTES = 52;
constexpr uint16_t FILE_INFORMATION_VOLUME = 28;
constexpr uint16_t FILE_INFORMATION_INDEX = 44;  // high half, then low half

// The true name service (60h) and the create-new service (5Ah) write a host path, so their
// buffers hold this many bytes here.
constexpr uint16_t PATH_BYTES = 4096;

// I/O ports: the VGA's DAC and input status, channel 0 of the interval timer.
constexpr uint16_t PORT_DAC_READ_INDEX = 0x3C7;
constexpr uint16_t PORT_DAC_WRITE_INDEX = 0x3C8;
constexpr uint16_t PORT_DAC_DATA = 0x3C9;
constexpr uint16_t PORT_INPUT_STATUS = 0x3DA;
constexpr uint8_t STATUS_VERTICAL_RETRACE = 0x08;
constexpr uint16_t PORT_TIMER_0 = 0x40;
constexpr uint16_t PORT_TIMER_CONTROL = 0x43;

// The clock: the interval timer's input, and the BIOS tick it divides down to (65,536
// periods), counted from midnight.
constexpr uint32_t TIMER_HZ = 1193182;
constexpr uint32_t TICKS_PER_DAY = 0x1800B0;
