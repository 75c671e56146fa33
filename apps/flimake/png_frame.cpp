#include "apps/flimake/png_frame.h"

#include <png.h>

#include <cstdio>

#include "apps/flimake/levels.h"
#include "fli/file.h"

namespace {

constexpr uint8_t READ_ONLY = 0;
constexpr uint8_t SIGNATURE_BYTES = 8;

struct Reading {
    uint16_t handle;
    PngFrame* frame;
};

void read_bytes(png_structp png, png_bytep data, png_size_t length) {
    Reading* reading = static_cast<Reading*>(png_get_io_ptr(png));
    int32_t wanted = static_cast<int32_t>(length);
    if (file_transfer(reading->handle, data, wanted, FILE_READ) != wanted) png_error(png, "the file ends too soon");
}

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    Reading* reading = static_cast<Reading*>(png_get_error_ptr(png));
    std::snprintf(reading->frame->problem, sizeof reading->frame->problem, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are about chunks that do not change the pixels (colour profiles and the like).
void on_warning(png_structp, png_const_charp) {}

void take_palette(png_structp png, png_infop info, PngFrame* frame) {
    png_colorp entries = nullptr;
    int count = 0;
    for (uint8_t& level : frame->colour_map) level = 0;
    if (png_get_PLTE(png, info, &entries, &count) == 0) return;
    for (int i = 0; i < count && i < 256; ++i) {
        frame->colour_map[3 * i] = six_bit_level(entries[i].red);
        frame->colour_map[3 * i + 1] = six_bit_level(entries[i].green);
        frame->colour_map[3 * i + 2] = six_bit_level(entries[i].blue);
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

// An FLI has no transparency: what shows through is black. Works in place, front to back.
void lay_on_black(uint8_t* pixels) {
    for (uint32_t i = 0; i < FLI_PICTURE_BYTES; ++i) {
        uint32_t alpha = pixels[4 * i + 3];
        for (uint32_t c = 0; c < 3; ++c)
            pixels[3 * i + c] = static_cast<uint8_t>((pixels[4 * i + c] * alpha + 127) / 255);
    }
}

// libpng reports errors by a long jump back into this function, so it holds no object
// with a destructor and keeps its state in `reading`.
PngResult decode(Reading* reading, PngPixels pixels) {
    PngFrame* frame = reading->frame;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, reading, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(frame->problem, sizeof frame->problem, "out of memory");
        return PNG_DAMAGED;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PNG_DAMAGED;
    }
    png_set_read_fn(png, reading, read_bytes);
    png_set_sig_bytes(png, SIGNATURE_BYTES);
    // Each chunk's CRC already guards the compressed data; zlib's own sum over the
    // inflated bytes cost a fifth of the whole run.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_read_info(png, info);
    frame->width = png_get_image_width(png, info);
    frame->height = png_get_image_height(png, info);
    frame->paletted = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    PngResult result = PNG_READ;
    if (frame->width != FLI_WIDTH || frame->height != FLI_HEIGHT) {
        result = PNG_WRONG_SIZE;
    } else if (frame->paletted) {
        take_palette(png, info, frame);
    }
    if (result == PNG_READ && (pixels == PNG_ALL_PIXELS || !frame->paletted)) {
        bool alpha = choose_transforms(png, info);
        png_read_update_info(png, info);
        uint8_t* base = frame->paletted ? frame->indices : frame->rgb;
        png_size_t row_bytes = png_get_rowbytes(png, info);
        png_size_t room = frame->paletted ? sizeof frame->indices : sizeof frame->rgb;
        if (row_bytes * FLI_HEIGHT > room) png_error(png, "a pixel layout this reader does not know");
        png_bytep rows[FLI_HEIGHT];
        for (uint16_t y = 0; y < FLI_HEIGHT; ++y) rows[y] = base + y * row_bytes;
        png_read_image(png, rows);
        png_read_end(png, nullptr);
        if (alpha) lay_on_black(frame->rgb);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

}  // namespace

PngResult read_png_frame(const char* path, PngFrame* frame, PngPixels pixels) {
    frame->problem[0] = '\0';
    uint16_t handle = file_open(path, READ_ONLY);
    if (handle == 0) return PNG_MISSING;
    uint8_t signature[SIGNATURE_BYTES];
    PngResult result = PNG_NOT_PNG;
    if (file_transfer(handle, signature, SIGNATURE_BYTES, FILE_READ) == SIGNATURE_BYTES &&
        png_sig_cmp(signature, 0, SIGNATURE_BYTES) == 0) {
        Reading reading{handle, frame};
        result = decode(&reading, pixels);
    }
    file_close(handle);
    return result;
}
