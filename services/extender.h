// The DOS extender as a program calls it: memory blocks beyond what one 64 KB block holds, and
// physical memory (a video card's frame buffer) mapped into the flat memory.
#pragma once
#include <cstdint>

// A block of `size` bytes: its host address, or null when the extender has none that large.
// `handle` is what frees it.
void* allocate_memory_block(uint32_t size, uint32_t* handle);
void free_memory_block(uint32_t handle);
// The host address of `size` bytes of physical memory from `physical` on, or null.
void* map_physical_memory(uint32_t physical, uint32_t size);
