// FLC pictures written as frames of a finished file by this system's writer, every step
// checked.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "flc_picture.h"
#include "fli/file.h"
#include "fliwrite/writer.h"

// The header as the writer leaves it. The finish reads frame 1 back into its first screen,
// and leaves the file's position at the header it wrote last.
inline FliHeader write_flc_pictures(const std::string& file, const std::vector<FlcPicture>& pictures,
                                    uint32_t milliseconds = 40) {
    const uint16_t width = pictures[0].width, height = pictures[0].height;
    Screen* current = screen_alloc(width, height);
    Screen* previous = screen_alloc(width, height);
    EXPECT_TRUE(current && previous);
    FliHeader header;
    FliError handle = flc_create(file.c_str(), &header, width, height, milliseconds);
    EXPECT_GT(handle, 0);
    const uint16_t h = static_cast<uint16_t>(handle);
    for (size_t i = 0; i < pictures.size(); ++i) {
        show(current, pictures[i]);
        EXPECT_EQ(fli_next_frame(h, &header, current, i == 0 ? nullptr : previous), FLI_OK) << "frame " << i;
        std::swap(current, previous);
    }
    EXPECT_EQ(fli_finish(h, &header, previous, current), FLI_OK);
    EXPECT_EQ(flc_picture_of(current), pictures[0]);
    EXPECT_EQ(file_tell(h), FLI_HEADER_BYTES);
    file_close(h);
    screen_free(current);
    screen_free(previous);
    return header;
}
