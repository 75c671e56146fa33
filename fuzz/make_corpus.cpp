// Writes the fuzzers' seed corpus into a folder: files the writer makes, with every kind of
// frame it writes, and hand-made FLI and FLC files with the chunks it never writes and with
// damage of every kind the reader must survive.
//   make_corpus FOLDER
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "fli_build.h"
#include "fliwrite/writer.h"

namespace {
// The stream is a temporary, so the file is flushed and closed at the end of the statement. Binary
// mode keeps a byte of value 10 from being widened on systems that translate line ends. No folder
// is created here, so the folder must exist.
void save(const std::string& folder, const std::string& name, const Bytes& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A few pictures through the writer: byte runs, line deltas, colour deltas, a raw copy.
bool write_animation(const std::string& path, int frames, bool noise) {
    Screen* current = screen_alloc_full();
    Screen* previous = screen_alloc_full();
    if (!current || !previous) return false;
    FliHeader header;
    FliError handle = fli_create(path.c_str(), &header, 2);
    if (handle < 0) return false;
    // A fixed seed gives the same noise, and so the same corpus, on every run.
    uint32_t seed = 7;
    // The remainder keeps each level within the 6 bits of an FLI colour, 0 to 63.
    for (int i = 0; i < 768; ++i) current->colour_map[i] = static_cast<uint8_t>(i % 64);
    for (int n = 0; n < frames; ++n) {
        // The last picture is kept before the new one is drawn over it, since each delta is taken
        // between the two. The first frame is of byte-run kind and needs no earlier picture.
        screen_copy(current, previous);
        for (uint32_t p = 0; p < 64000; ++p) {
            seed = seed * 1103515245 + 12345;
            uint32_t x = p % 320, y = p / 320;
            // Noise takes bits 16 to 23 of the generator, whose lowest bits repeat after very few
            // steps. The other pattern is squares of 20 pixels in four colours: at x 45, y 30 in
            // picture 1 it gives (2 + 1 + 1) % 4 = 0. Adding n changes every pixel from one
            // picture to the next.
            current->pixels[p] = noise ? static_cast<uint8_t>(seed >> 16)
                                       : static_cast<uint8_t>((x / 20 + y / 20 + static_cast<uint32_t>(n)) % 4);
        }
        // One level changes per picture, after the copy to the previous screen, so the colour
        // delta has something to carry: in picture 1 the red of entry 1 goes from 3 to 62.
        current->colour_map[3 * n] = static_cast<uint8_t>(63 - n);
        if (fli_next_frame(static_cast<uint16_t>(handle), &header, current, previous) < 0) return false;
    }
    // The last picture is in current; previous is free by now and receives frame 1 as it is read
    // back. The file must still be open here, as the ring frame and the final header are yet to be
    // written.
    bool done = fli_finish(static_cast<uint16_t>(handle), &header, current, previous) == FLI_OK;
    file_close(static_cast<uint16_t>(handle));
    screen_free(current);
    screen_free(previous);
    return done;
}
// FLC files: every chunk an FLC may hold, on pictures of odd size, of a mode 13h, a VESA mode
// and none; frames past 64 KB; the rules real files bend; and damage of every kind.
void write_flc_seeds(const std::string& folder) {
    Bytes levels(768);
    // These levels use all 8 bits and wrap at 256: level 85 is 255, level 86 is 2.
    for (size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<uint8_t>(i * 3);
    Bytes all_colours = fli_chunk(FLC_CHUNK_COLOURS_256, whole_colour_map(levels));
    // Broad stripes, and picture n's block of 9 by 5 pixels in a place of its own.
    auto pattern = [](uint16_t width, uint16_t height, int n) {
        Bytes picture(size_t{width} * height);
        // The stripes stay far below 100, the lowest colour of the block: 641 by 401 reaches 16 +
        // 13 = 29. The block therefore differs from whatever it covers.
        for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i % width / 40 + i / width / 30);
        // The block starts at column 5n, row 3n and is clipped to the picture. At 7 by 5, picture
        // 0 is all block, picture 1 has it in columns 5 and 6 of rows 3 and 4, and picture 2 has
        // none.
        for (size_t y = 3 * static_cast<size_t>(n); y < std::min<size_t>(height, 3 * static_cast<size_t>(n) + 5); ++y)
            for (size_t x = 5 * static_cast<size_t>(n); x < std::min<size_t>(width, 5 * static_cast<size_t>(n) + 9); ++x)
                picture[y * width + x] = static_cast<uint8_t>(100 + n);
        return picture;
    };
    // Frame 1 as byte runs, then word deltas, the last one back to frame 1.
    auto animation = [&](uint16_t width, uint16_t height, FlcLayout layout, bool ring) {
        std::vector<Bytes> frames = {fli_frame({all_colours, fli_chunk(FLC_CHUNK_STAMP, Bytes(40, 2)),
                                                fli_chunk(FLI_CHUNK_BYTE_RUN, flc_byte_run(pattern(width, height, 0), width, height))})};
        // The deltas run from picture 0 to 1, 1 to 2 and 2 to 0; n % 3 turns the last one into the
        // ring frame.
        for (int n = 1; n <= 3; ++n)
            frames.push_back(fli_frame({fli_chunk(FLC_CHUNK_WORD_DELTA, flc_word_delta(pattern(width, height, n - 1), pattern(width, height, n % 3), width, height))}));
        // Without the ring the file holds three frames, as many as the count of 3 given below.
        if (!ring) frames.pop_back();
        layout.width = width;
        layout.height = height;
        return flc_file(3, frames, layout);
    };
    save(folder, "flc_odd.flc", animation(7, 5, {.prefix = true}, true));
    save(folder, "flc_mode_13h.flc", animation(320, 200, {.milliseconds = 0}, true));
    save(folder, "flc_320x240.flc", animation(300, 222, {.frame_offsets = false}, true));
    save(folder, "flc_vesa.flc", animation(641, 401, {.milliseconds = 1}, false));
    // With only 3 rows, pictures 1 and 2 both lack the block, so the delta between them is one of
    // identical pictures.
    save(folder, "flc_no_mode.flc", animation(1281, 3, {}, true));

    // Written for a picture 7 pixels wide and 5 high: 128 repeated pairs are 256 pixels, skips of
    // 250 and 200 leave the row, and a skip of 100 lines leaves the picture.
    Bytes words = word_delta(5, skip_lines(1) + last_pixel(9) + packet_count(3) + literal_pairs(1, {1, 2, 3, 4}) +
                                    repeated_pair(0, 128, 5, 6) + Bytes{250, 0} + packet_count(0) + le16(0x4001) +
                                    packet_count(1) + literal_pairs(200, {7, 8}) + skip_lines(100) + packet_count(1) +
                                    repeated_pair(3, 2, 1, 1));
    Bytes lines = le16(3) + le16(4) + Bytes{2, 250, 0x80, 4, 1, 127} + Bytes(127, 9) + Bytes{0, 1, 0, 1, 3};
    Bytes runs;  // counts that lie, and packets past each row
    // In byte runs a positive count repeats and a negative one copies, the reverse of line deltas.
    // Each row here makes 100 + 128 = 228 pixels for a width of 7, while its packet count is
    // merely the row number.
    for (int row = 0; row < 5; ++row) runs = runs + Bytes{static_cast<uint8_t>(row), 100, 1, 0x80} + Bytes(128, 3);
    Bytes six_bit = whole_colour_map(Bytes(768, 63));
    // The colour data is 7 bytes long, so the file ends in a pad byte, which is taken off below.
    Bytes odd_last = fli_frame({fli_chunk(FLI_CHUNK_RAW_COPY, Bytes(35, 4)), fli_chunk(FLI_CHUNK_COLOURS, Bytes{1, 0, 3, 1, 60, 61, 62})});
    // The count of 4 covers the four frames alone; the prefix and the chunk of kind 0x1234 stand
    // between them at the level of frames.
    Bytes chunks = flc_file(4,
                            {fli_frame({fli_chunk(FLI_CHUNK_BYTE_RUN, runs), all_colours}), flc_prefix(3), fli_chunk(0x1234, {}),
                             fli_frame({fli_chunk(FLC_CHUNK_WORD_DELTA, words), fli_chunk(FLI_CHUNK_LINE_DELTA, lines)}),
                             fli_frame({fli_chunk(FLI_CHUNK_CLEAR, {}), fli_chunk(FLI_CHUNK_COLOURS, six_bit),
                                        with_size(fli_chunk(FLC_CHUNK_WORD_DELTA, words), 3)}),
                             odd_last},
                            {.width = 7, .height = 5});
    chunks.pop_back();  // the last frame's pad byte
    save(folder, "flc_chunks.flc", chunks);

    Bytes large(400 * 300, 5);  // a raw copy past 64 KB
    save(folder, "flc_large_frame.flc",
         flc_file(1, {fli_frame({all_colours, fli_chunk(FLI_CHUNK_RAW_COPY, large)}), fli_frame({})}, {.width = 400, .height = 300}));

    Bytes plain = flc_file(1, {fli_frame({all_colours}), fli_frame({})}, {.width = 7, .height = 5});
    // The file is taken by value, so each damaged copy starts from an untouched plain.
    auto with16 = [](Bytes file, size_t at, uint16_t value) {
        write_u16(&file[at], value);
        return file;
    };
    auto with32 = [](Bytes file, size_t at, uint32_t value) {
        write_u32(&file[at], value);
        return file;
    };
    save(folder, "flc_depth.flc", with16(plain, 12, 16));
    save(folder, "flc_no_width.flc", with16(plain, 8, 0));
    save(folder, "flc_offset_past.flc", with32(plain, 80, 100000));
    // 65,535 squared is 4,294,836,225, which just fits in 32 unsigned bits but not in 32 signed
    // ones.
    save(folder, "flc_huge.flc", with16(with16(plain, 8, 0xFFFF), 10, 0xFFFF));
    save(folder, "flc_speed.flc", with32(plain, 16, 0xFFFFFFFF));
    // The low 16 bits of this size are 256, so a reader that kept only those would take it for a
    // plausible frame.
    save(folder, "flc_frame_large.flc", flc_file(1, {with_size(fli_frame({}), 0x01000100)}, {.width = 7, .height = 5}));
    save(folder, "flc_chunk_small.flc", flc_file(1, {with_size(flc_prefix(0), 5)}, {.width = 7, .height = 5}));
}
}  // namespace

// Returns 2 for a wrong number of arguments, 1 when the writer fails on an animation, and 0 at the
// end.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::string folder = argv[1];
    if (!write_animation(folder + "/stripes.fli", 4, false)) return 1;
    // With one picture, the ring frame leads from that picture to itself.
    if (!write_animation(folder + "/noise.fli", 1, true)) return 1;

    Bytes levels(768);
    for (size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<uint8_t>(i % 64);
    Bytes all_colours = whole_colour_map(levels);
    Bytes byte_run;  // rows of count-0 packets, -128 literals and runs past the row
    for (int row = 0; row < 200; ++row) {
        // Three packets: a run of 0 pixels with its colour byte 9, 128 literals, and 127 pixels of
        // colour 5, together 255 of the row's 320.
        Bytes r = {3, 0, 9, 0x80};
        r.resize(r.size() + 128, static_cast<uint8_t>(row));
        r.push_back(127);
        r.push_back(5);
        byte_run.insert(byte_run.end(), r.begin(), r.end());
    }
    // One line with two packets: skip 10 and copy colours 1 and 2, then skip 5 and, as 0xFD is -3,
    // write colour 7 three times.
    Bytes line_delta = {199, 0, 1, 0, 2, 10, 2, 1, 2, 5, 0xFD, 7};  // first line 199
    // The run starts at pixel 255 and is 128 long, so it would end at 383 in a row of 320. The
    // second line writes a single 9.
    Bytes long_delta = {0, 0, 2, 0, 1, 255, 0x80, 4, 1, 0, 1, 9};    // a run past its row
    Bytes colours = {2, 0, 2, 1, 1, 2, 3, 3, 2, 4, 5, 6, 7, 8, 9};   // entries 2, 6 and 7
    // Two entries from 255 on: the second would be entry 256.
    Bytes past_the_map = {1, 0, 255, 2, 1, 1, 1, 2, 2, 2};
    Bytes raw(64000, 1);

    save(folder, "hand.fli",
         fli_file(3, {fli_frame({fli_chunk(FLI_CHUNK_COLOURS, all_colours), fli_chunk(FLI_CHUNK_BYTE_RUN, byte_run)}),
                      fli_frame({fli_chunk(FLI_CHUNK_CLEAR, {}), fli_chunk(FLI_CHUNK_LINE_DELTA, line_delta)}),
                      fli_frame({fli_chunk(14, {1, 2, 3}), fli_chunk(FLI_CHUNK_LINE_DELTA, long_delta),
                                 fli_chunk(FLI_CHUNK_COLOURS, colours), fli_chunk(FLI_CHUNK_COLOURS, past_the_map)}),
                      fli_frame({})}));
    save(folder, "raw.fli", fli_file(1, {fli_frame({fli_chunk(FLI_CHUNK_RAW_COPY, raw)}), fli_frame({})}));
    // The largest frame a reader holds, 65,551 bytes: a stray byte after the chunks makes
    // its odd length.
    save(folder, "frame_max.fli",
         fli_file(1, {fli_frame({fli_chunk(FLI_CHUNK_COLOURS, all_colours), fli_chunk(FLI_CHUNK_RAW_COPY, raw),
                                 fli_chunk(14, Bytes(744, 3)), Bytes{0}})}));

    Bytes delta_past_the_picture = {198, 0, 3, 0, 2, 255, 127};  // rows 198 to 200
    delta_past_the_picture.resize(delta_past_the_picture.size() + 127, 5);
    // Row 198 has reached pixel 382 by now; skipping 200 and running 127 takes it to 709, past the
    // 640 pixels left in the picture. Row 199 gets one pixel, and no data is left for row 200.
    delta_past_the_picture.insert(delta_past_the_picture.end(), {200, 0x81, 6, 1, 0, 1, 7});
    Bytes run_past_the_picture;  // every row runs on into the next, the last past the end
    // Four runs of 127 make 508 pixels, 188 more than a row.
    for (int row = 0; row < 200; ++row) run_past_the_picture.insert(run_past_the_picture.end(), {4, 127, 1, 127, 2, 127, 3, 127, 4});
    Bytes colours_past_the_map = {2, 0, 250, 10};  // entries 250 to 259, then 260
    colours_past_the_map.resize(colours_past_the_map.size() + 30, 33);
    colours_past_the_map.insert(colours_past_the_map.end(), {0, 1, 9, 9, 9});
    save(folder, "past.fli",
         fli_file(2, {fli_frame({fli_chunk(FLI_CHUNK_BYTE_RUN, run_past_the_picture)}),
                      fli_frame({fli_chunk(FLI_CHUNK_LINE_DELTA, delta_past_the_picture),
                                 fli_chunk(FLI_CHUNK_COLOURS, colours_past_the_map)})}));

    Bytes delta = fli_chunk(FLI_CHUNK_LINE_DELTA, line_delta);
    // A chunk of 18 bytes in a frame of 34. Damage to the chunk is done before the frame is built
    // around it, damage to the frame afterwards, so only one size is wrong in each file.
    Bytes good = fli_frame({delta});
    Bytes bad_chunk_size = fli_frame({with_size(delta, 3)});  // a chunk smaller than its header
    Bytes chunk_past_frame = fli_frame({with_size(delta, 0x4012)});
    Bytes frame_size_zero = with_size(good, 0);
    Bytes chunk_size_zero = fli_frame({with_size(delta, 0)});
    // The low 16 bits still hold the true size, 34, so the damage shows only in the upper half.
    Bytes frame_too_large = with_size(good, 0x20022);  // 131,000 bytes and more
    Bytes frame_too_small = with_size(good, 10);
    save(folder, "bad_magic.fli", fli_file(2, {good, fli_frame({}, 0x1234)}));
    save(folder, "chunk_small.fli", fli_file(1, {bad_chunk_size}));
    save(folder, "chunk_past.fli", fli_file(1, {chunk_past_frame}));
    save(folder, "chunk_zero.fli", fli_file(1, {chunk_size_zero}));
    save(folder, "frame_zero.fli", fli_file(1, {frame_size_zero}));
    save(folder, "frame_small.fli", fli_file(1, {frame_too_small}));
    save(folder, "frame_large.fli", fli_file(1, {frame_too_large}));
    save(folder, "count_zero.fli", fli_file(0, {good}));
    save(folder, "count_negative.fli", fli_file(-1, {good}));
    // The largest count a signed 16-bit field holds, with two frames behind it.
    save(folder, "count_large.fli", fli_file(32767, {good, good}));
    Bytes cut = fli_file(1, {good, fli_frame({})});
    // The last frame is a bare header of 16 bytes; 7 of them remain, enough for its size and magic
    // but not for the rest.
    cut.resize(cut.size() - 9);
    save(folder, "cut.fli", cut);
    save(folder, "header_only.fli", fli_file(1, {}));
    Bytes short_header = fli_file(1, {});
    short_header.resize(100);
    save(folder, "short_header.fli", short_header);
    save(folder, "empty.fli", {});
    // 0xAF13 is neither the FLI magic, 0xAF11, nor the FLC one, 0xAF12.
    save(folder, "other_magic.fli", fli_file(1, {good, fli_frame({})}, 1, 0xAF13));
    write_flc_seeds(folder);
    return 0;
}
