// The numbers of the PC's interface as a program and the machine both know them: interrupts
// and their function codes, DOS's attribute bits and record layouts, the clock's rates.
#pragma once
#include <cstdint>

// Software interrupts.
constexpr uint8_t INT_VIDEO = 0x10;
constexpr uint8_t INT_KEYBOARD = 0x16;
constexpr uint8_t INT_CLOCK = 0x1A;
constexpr uint8_t INT_DOS = 0x21;
constexpr uint8_t INT_DPMI = 0x31;  // the DOS extender's services

// Video BIOS (AH), and the modes.
constexpr uint8_t VIDEO_SET_MODE = 0x00;
constexpr uint8_t VIDEO_GET_MODE = 0x0F;
constexpr uint8_t TEXT_MODE = 0x03;
constexpr uint8_t VIDEO_MODE_320X200X256 = 0x13;
constexpr uint8_t MODE_KEEPS_MEMORY = 0x80;  // in AL of a set mode

// The VESA BIOS extension (AX), its answer in AX when it has done what was asked, and the
// 256-colour modes it offers with a linear frame buffer.
constexpr uint16_t VBE_CONTROLLER_INFORMATION = 0x4F00;  // ES:DI: the 512-byte information block
constexpr uint16_t VBE_MODE_INFORMATION = 0x4F01;        // CX the mode, ES:DI: the 256-byte block
constexpr uint16_t VBE_SET_MODE = 0x4F02;                // BX the mode
constexpr uint16_t VBE_GET_MODE = 0x4F03;                // BX the mode
constexpr uint16_t VBE_DAC_WIDTH = 0x4F08;               // BL 0: set BH bits a level; BL 1: get
constexpr uint16_t VBE_DONE = 0x004F;
constexpr uint16_t VBE_LINEAR_FRAME_BUFFER = 0x4000;  // in the mode of a set mode
constexpr uint16_t VBE_KEEP_MEMORY = 0x8000;
constexpr uint16_t VBE_MODE_LIST_END = 0xFFFF;
constexpr uint16_t VBE_INFORMATION_BYTES = 512;
constexpr uint16_t VBE_MODE_INFORMATION_BYTES = 256;
// The information block: "VESA", the version, and at 14 a far pointer to the list of modes.
constexpr uint16_t VBE_INFORMATION_VERSION = 4;
constexpr uint16_t VBE_INFORMATION_CAPABILITIES = 10;  // bit 0: the DAC takes 8 bits a level
constexpr uint16_t VBE_INFORMATION_MODES = 14;
// The mode information block.
constexpr uint16_t VBE_MODE_ATTRIBUTES = 0;  // bit 0 supported, bit 4 graphics, bit 7 linear buffer
constexpr uint16_t VBE_MODE_BYTES_PER_LINE = 16;
constexpr uint16_t VBE_MODE_WIDTH = 18;
constexpr uint16_t VBE_MODE_HEIGHT = 20;
constexpr uint16_t VBE_MODE_BITS_PER_PIXEL = 25;
constexpr uint16_t VBE_MODE_MEMORY_MODEL = 27;  // 4: packed pixels
constexpr uint16_t VBE_MODE_FRAME_BUFFER = 40;  // the physical address of the linear buffer
constexpr uint16_t VBE_MODE_USABLE = 0x0091;    // supported, graphics, linear buffer

// The DOS extender's services (AX).
constexpr uint16_t DPMI_ALLOCATE_MEMORY = 0x0501;  // BX:CX size; BX:CX linear, SI:DI handle
constexpr uint16_t DPMI_FREE_MEMORY = 0x0502;      // SI:DI handle
constexpr uint16_t DPMI_MAP_PHYSICAL = 0x0800;     // BX:CX physical, SI:DI size; BX:CX linear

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
constexpr uint16_t FIND_ATTRIBUTE = FIND_SEARCH_STATE_BYTES;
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
