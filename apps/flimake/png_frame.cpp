#include "apps/flimake/png_frame.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "apps/flimake/levels.h"

namespace {

constexpr uint8_t SIGNATURE_BYTES = 8;

struct Decoding {
    const PngFile* png;
    uint32_t at;
    char* problem;
    Levels levels;
};

void read_bytes(png_structp png, png_bytep data, png_size_t length) {
    Decoding* decoding = static_cast<Decoding*>(png_get_io_ptr(png));
    if (length > decoding->png->size - decoding->at) png_error(png, "the file ends too soon");
    std::memcpy(data, decoding->png->bytes + decoding->at, length);
    decoding->at += static_cast<uint32_t>(length);
}

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    Decoding* decoding = static_cast<Decoding*>(png_get_error_ptr(png));
    std::snprintf(decoding->problem, PNG_PROBLEM_BYTES, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are about chunks that do not change the pixels.
void on_warning(png_structp, png_const_charp) {}

void take_palette(png_structp png, png_infop info, Levels levels, uint8_t* colour_map) {
    png_colorp entries = nullptr;
    int count = 0;
    std::memset(colour_map, 0, FLI_COLOUR_MAP_BYTES);
    if (png_get_PLTE(png, info, &entries, &count) == 0) return;
    for (int i = 0; i < count && i < 256; ++i) {
        colour_map[3 * i] = map_level(levels, entries[i].red);
        colour_map[3 * i + 1] = map_level(levels, entries[i].green);
        colour_map[3 * i + 2] = map_level(levels, entries[i].blue);
    }
}

// Asks the decoder for one byte a pixel with a palette, else red, green, blue and, when
// the file has any transparency, alpha. Returns whether alpha comes.
bool choose_transforms(png_structp png, png_infop info) {
    png_byte type = png_get_color_type(png, info);
    png_byte depth = png_get_bit_depth(png, info);
    png_set_interlace_handling(png);
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_set_packing(png);
        return false;
    }
    png_set_scale_16(png);
    if (!(type & PNG_COLOR_MASK_COLOR)) {
        if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    bool alpha = (type & PNG_COLOR_MASK_ALPHA) != 0;
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
        alpha = true;
    }
    return alpha;
}

// An animation has no transparency: what shows through is black. Works in place, front to back.
void lay_on_black(uint8_t* pixels, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t alpha = pixels[4 * i + 3];
        for (uint32_t c = 0; c < 3; ++c)
            pixels[3 * i + c] = static_cast<uint8_t>((pixels[4 * i + c] * alpha + 127) / 255);
    }
}

// libpng reports errors by a long jump back into this function, so it holds no object with a
// destructor and keeps its state in `decoding`.
PngResult decode(Decoding* decoding, png_bytep* rows, uint8_t* pixels, uint8_t* colour_map) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, decoding, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return PNG_NO_MEMORY;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PNG_DAMAGED;
    }
    png_set_read_fn(png, decoding, read_bytes);
    png_set_sig_bytes(png, SIGNATURE_BYTES);
    // Each chunk's CRC already guards the compressed data; zlib's own sum over the inflated
    // bytes cost a fifth of the whole run.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_read_info(png, info);
    uint32_t width = decoding->png->width, height = decoding->png->height;  // the same header's
    bool paletted = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    if (paletted) take_palette(png, info, decoding->levels, colour_map);
    bool alpha = choose_transforms(png, info);
    png_read_update_info(png, info);
    png_size_t row_bytes = png_get_rowbytes(png, info);
    if (row_bytes > png_size_t{width} * 4) png_error(png, "a pixel layout this reader does not know");
    for (uint32_t y = 0; y < height; ++y) rows[y] = pixels + y * row_bytes;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    if (alpha) lay_on_black(pixels, width * height);
    png_destroy_read_struct(&png, &info, nullptr);
    return PNG_READ;
}

}  // namespace

PngResult decode_png(const PngFile* png, uint8_t* pixels, uint8_t colour_map[FLI_COLOUR_MAP_BYTES], Levels levels,
                     char problem[PNG_PROBLEM_BYTES]) {
    problem[0] = '\0';
    // The rows are read through an array of pointers as long as the picture is high.
    png_bytep* rows = static_cast<png_bytep*>(std::malloc(png->height * sizeof(png_bytep)));
    if (rows == nullptr) return PNG_NO_MEMORY;
    Decoding decoding{png, SIGNATURE_BYTES, problem, levels};
    PngResult result = decode(&decoding, rows, pixels, colour_map);
    std::free(rows);
    return result;
}
