#include "apps/flimake/make_animation.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "apps/flimake/palette.h"
#include "apps/flimake/png_file.h"
#include "apps/flimake/png_frame.h"
#include "apps/flimake/pool.h"
#include "apps/flimake/progress.h"
#include "fli/screen.h"
#include "fliwrite/flc_frame.h"
#include "fliwrite/output.h"
#include "fliwrite/writer.h"
#include "services/dos.h"

namespace {

// The first pass reads every frame and counts the colours of the truecolour ones for their
// shared palette; the second makes each frame's picture and encodes it against the one
// before. Both decode on the workers; only the main thread reads and writes files.
enum Pass : uint8_t { SURVEY, WRITE };

// What the frames on their way may take, their files aside: large pictures get fewer workers,
// so that the memory used stays within this whatever their size.
constexpr uint64_t MEMORY_FOR_FRAMES = uint64_t{256} << 20;

// What a worker keeps for itself: the colours of the pictures it counted, in an FLI, and room
// for a picture as the decoder gives it, 4 bytes a pixel, and for dithering it.
struct Worker {
    ColourCounts counts;
    uint8_t* pixels;
    int* misses;  // null without dithering
};

// One frame on its way: read by the main thread, decoded (and in the second pass encoded) by
// a worker, then checked and written by the main thread, in order.
struct Job {
    int frame;
    PngFile file;        // as read in this pass
    const PngFile* png;  // what is decoded: `file`, or what was kept of a frame read once
    PngResult result;
    char problem[PNG_PROBLEM_BYTES];
    bool has_picture;
    Screen* picture;     // the frame's pixels and colour map
    uint8_t* encoded;    // room for the largest frame
    uint32_t encoded_bytes;
};

struct Making {
    const Options* options;
    Failure* failure;
    Progress progress;
    uint16_t width, height;  // the first frame's, 0 until it is read
    bool flc;
    Levels levels;
    uint32_t frame_bytes;    // the largest frame of the kind and size
    FliHeader header;
    Output output;
    Screen* screens[2];  // for the ring frame: the last picture, and room for the first
    Pass pass;
    int pass_start;      // the number of the pass's first job
    Pool pool;
    Worker* workers;
    int worker_records;  // one a worker, and one for the main thread when there are none
    Job* jobs;           // one a slot of the pool
    PngFile* kept;       // by frame, of the frames that cannot be read twice; null until one comes
    ColourCounts eight_bit_counts;  // an FLC's, which all workers count into
    bool any_truecolour;
    Palette* palette;    // of the truecolour frames; null when there are none
};

[[gnu::format(printf, 3, 4)]] bool fail(Making* m, const char* file, const char* format, ...) {
    m->failure->file = file;
    va_list values;
    va_start(values, format);
    std::vsnprintf(m->failure->text, sizeof m->failure->text, format, values);
    va_end(values);
    return false;
}

bool fail_writing(Making* m, FliError code) { return fail(m, m->options->output, "%s", fli_error_text(code)); }

Job* job_of(Making* m, int job) { return &m->jobs[job % m->pool.slots]; }

uint32_t pixel_count(const Making* m) { return uint32_t{m->width} * m->height; }

// The first frame is checked before the animation's size is known, and so against the
// largest an FLC takes; every later one against the first.
bool check_frame(Making* m, int frame, PngResult result, const PngFile* png, const char* problem) {
    const char* path = m->options->frames[frame];
    switch (result) {
    case PNG_READ: return true;
    case PNG_MISSING: return fail(m, path, "%s", fli_error_text(FLI_ERR_NOT_FOUND));
    case PNG_FOLDER: return fail(m, path, "Is a folder, not a PNG file");
    case PNG_UNREADABLE: return fail(m, path, "Can't be read");
    case PNG_EMPTY: return fail(m, path, "Is empty, not a PNG file");
    case PNG_NOT_PNG: return fail(m, path, "Not a PNG file");
    case PNG_WRONG_SIZE:
        if (m->width == 0)
            return fail(m, path, "%ux%u pixels, more than an FLC frame holds", png->width, png->height);
        return fail(m, path, "%ux%u pixels, not %ux%u like the first frame", png->width, png->height, m->width,
                    m->height);
    case PNG_DAMAGED: return fail(m, path, "Damaged PNG file (%s)", problem);
    case PNG_NO_MEMORY: return fail(m, path, "%s", fli_error_text(FLI_ERR_NO_MEMORY));
    }
    return false;
}

// A frame that cannot be read again (a pipe, a device) is read whole once, and kept.
bool is_read_once(const char* path) {
    uint16_t attributes;
    return get_attributes(path, &attributes) && (attributes & ATTRIBUTE_DEVICE);
}

bool keep_frames(Making* m) {
    if (!m->kept) m->kept = static_cast<PngFile*>(std::calloc(m->options->frame_count, sizeof(PngFile)));
    return m->kept || fail_writing(m, FLI_ERR_NO_MEMORY);
}

// The first frame's size is the animation's, and with the output's name and --flc it says
// which kind of file to make. Only its header is read, unless it can be read only once.
bool learn_size(Making* m) {
    const char* path = m->options->frames[0];
    PngFile header{};
    PngFile* target = &header;
    PngPixels pixels = PNG_NO_PIXELS;
    if (is_read_once(path)) {
        if (!keep_frames(m)) return false;
        target = &m->kept[0];
        pixels = PNG_ALL_PIXELS;
    }
    char problem[PNG_PROBLEM_BYTES];
    PngResult result = read_png_file(path, 0, 0, pixels, target, problem);
    bool known = check_frame(m, 0, result, target, problem);
    if (known) {
        m->width = static_cast<uint16_t>(target->width);
        m->height = static_cast<uint16_t>(target->height);
    }
    png_file_free(&header);
    if (!known) return false;
    m->flc = m->options->flc || has_flc_name(m->options->output) || m->width != FLI_WIDTH || m->height != FLI_HEIGHT;
    m->levels = m->flc ? EIGHT_BIT_LEVELS : SIX_BIT_LEVELS;
    m->frame_bytes = m->flc ? flc_frame_buffer_bytes(m->width, m->height) : FLI_FRAME_BUFFER_BYTES;
    if (const char* note = rate_not_kept(m->options, m->flc)) std::fprintf(stderr, "flimake: %s\n", note);
    return true;
}

ColourCounts* counts_of(Making* m, Worker* worker) {
    return m->levels == EIGHT_BIT_LEVELS ? &m->eight_bit_counts : &worker->counts;
}

// A paletted frame keeps its palette; a truecolour one is put into the shared palette, which
// there is unless the frame was paletted when it was counted.
void make_picture(Making* m, Job* job, Worker* worker) {
    job->has_picture = false;
    if (job->result != PNG_READ) return;
    Screen* picture = job->picture;
    job->result = decode_png(job->png, worker->pixels, picture->colour_map, m->levels, job->problem);
    if (job->result != PNG_READ) return;
    if (job->png->paletted) {
        std::memcpy(picture->pixels, worker->pixels, picture->pixel_count);
    } else if (m->palette) {
        map_to_palette(m->palette, worker->pixels, m->width, m->height, picture->pixels, worker->misses);
        std::memcpy(picture->colour_map, m->palette->colour_map, FLI_COLOUR_MAP_BYTES);
    } else {
        return;
    }
    job->has_picture = true;
}

// The frame against the picture before it, as the writer's next frame would be: the file's
// first one whole, every later one as what changed.
void encode(Making* m, int job_number, Job* job) {
    const Job* before = nullptr;
    if (job->frame > 0) {
        before = job_of(m, job_number - 1);
        pool_wait_ready(&m->pool, job_number - 1);
        if (!before->has_picture) return;  // that frame fails first
    }
    if (!job->has_picture) return;
    const Screen* previous = before ? before->picture : nullptr;
    if (m->flc) {
        job->encoded_bytes = flc_assemble_frame(job->encoded, previous, job->picture,
                                                previous ? FLC_CHUNK_WORD_DELTA : FLI_CHUNK_BYTE_RUN);
        return;
    }
    job->encoded_bytes = fli_assemble_frame(job->encoded, previous ? previous->pixels : nullptr,
                                            previous ? previous->colour_map : nullptr, job->picture->pixels,
                                            job->picture->colour_map,
                                            previous ? FLI_CHUNK_LINE_DELTA : FLI_CHUNK_BYTE_RUN);
}

// Runs on a worker.
void run_job(void* context, int job_number, int worker_number) {
    Making* m = static_cast<Making*>(context);
    Job* job = job_of(m, job_number);
    Worker* worker = &m->workers[worker_number];
    if (m->pass == SURVEY) {
        if (job->result != PNG_READ || job->png->paletted) return;
        job->result = decode_png(job->png, worker->pixels, job->picture->colour_map, m->levels, job->problem);
        if (job->result == PNG_READ) count_colours(counts_of(m, worker), worker->pixels, pixel_count(m));
        return;
    }
    make_picture(m, job, worker);
    pool_mark_ready(&m->pool, job_number);
    encode(m, job_number, job);
}

// Such a frame named again is the same picture again: what was kept of it, or null.
const PngFile* kept_before(const Making* m, int frame) {
    for (int i = 0; i < frame; ++i)
        if (m->kept[i].whole && std::strcmp(m->options->frames[i], m->options->frames[frame]) == 0) return &m->kept[i];
    return nullptr;
}

bool read_job(Making* m, Job* job, int frame) {
    const char* path = m->options->frames[frame];
    job->frame = frame;
    if (m->kept && m->kept[frame].whole) {
        job->png = &m->kept[frame];
        job->result = PNG_READ;
        return true;
    }
    PngFile* target = &job->file;
    PngPixels pixels = m->pass == SURVEY ? PNG_TRUECOLOUR_PIXELS : PNG_ALL_PIXELS;
    if (m->pass == SURVEY && is_read_once(path)) {
        if (!keep_frames(m)) return false;
        target = &m->kept[frame];
        pixels = PNG_ALL_PIXELS;
        if (const PngFile* earlier = kept_before(m, frame)) {
            job->png = target;
            job->result = png_file_copy(earlier, target) ? PNG_READ : PNG_NO_MEMORY;
            return true;
        }
    }
    job->png = target;
    job->result = read_png_file(path, m->width, m->height, pixels, target, job->problem);
    return true;
}

// The frame's checks, and in the second pass its writing; the last picture stays for the
// ring frame.
bool take_back(Making* m, int job_number) {
    pool_wait(&m->pool, job_number);
    const Job* job = job_of(m, job_number);
    if (!check_frame(m, job->frame, job->result, job->png, job->problem)) return false;
    if (m->pass == SURVEY) {
        m->any_truecolour = m->any_truecolour || !job->png->paletted;
        return true;
    }
    if (!job->has_picture) return fail(m, m->options->frames[job->frame], "Changed while it was read");
    FliError result = fli_append_frame(m->output.handle, &m->header, job->encoded, job->encoded_bytes, 1);
    if (result < 0) return fail_writing(m, result);
    if (job->frame + 1 == m->options->frame_count) screen_copy(job->picture, m->screens[0]);
    return true;
}

// Every frame through the pool in order, with the main thread reading ahead of the workers
// and taking back what they have finished.
bool run_pass(Making* m, Pass pass) {
    const int frames = m->options->frame_count;
    const int first = m->pass_start;
    m->pass = pass;
    progress_start(&m->progress, pass == SURVEY ? "colours" : "frames", frames);
    int taken = 0;
    for (int frame = 0; frame < frames; ++frame) {
        while (frame - taken > m->pool.slots - 2)  // the slot, and the picture its next job encodes against
            if (!take_back(m, first + taken++)) return false;
        if (!read_job(m, job_of(m, first + frame), frame)) return false;
        pool_give(&m->pool, first + frame);
        while (taken <= frame && pool_finished(&m->pool, first + taken))
            if (!take_back(m, first + taken++)) return false;
        progress_step(&m->progress, taken);
    }
    while (taken < frames) {
        if (!take_back(m, first + taken++)) return false;
        progress_step(&m->progress, taken);
    }
    m->pass_start += frames;
    progress_end(&m->progress);
    return true;
}

struct PaletteChoice {
    const ColourCounts* counts;
    Palette* palette;
    bool chosen;
};

void choose_as_a_job(void* context, int, int) {
    auto* choice = static_cast<PaletteChoice*>(context);
    choice->chosen = choose_palette(choice->counts, choice->palette);
}

// The truecolour frames' colours, as the workers counted them, give the shared palette. The
// choice calls no service of the system and may take seconds: it is a worker's job, and the
// main thread, waiting for it, takes a stop as it comes.
bool choose_shared_palette(Making* m) {
    if (!m->any_truecolour) return true;
    ColourCounts* counts = &m->eight_bit_counts;
    if (m->levels == SIX_BIT_LEVELS) {
        counts = &m->workers[0].counts;
        for (int i = 1; i < m->pool.workers; ++i) add_counts(counts, &m->workers[i].counts);
    }
    m->palette = static_cast<Palette*>(std::calloc(1, sizeof(Palette)));
    if (m->palette == nullptr) return fail_writing(m, FLI_ERR_NO_MEMORY);
    PaletteChoice choice{counts, m->palette, false};
    Pool chooser;
    pool_start(&chooser, 1, choose_as_a_job, &choice);
    pool_give(&chooser, 0);
    pool_wait(&chooser, 0);
    pool_end(&chooser);
    return choice.chosen || fail_writing(m, FLI_ERR_NO_MEMORY);
}

// A core for each worker beside the main thread, which reads and writes meanwhile, as far as
// the memory for frames goes: each slot holds a picture and its frame, each worker a decoded
// picture.
int workers_wanted(const Making* m) {
    int others = static_cast<int>(std::thread::hardware_concurrency()) - 1;
    int wanted = others < POOL_MOST_WORKERS ? others : POOL_MOST_WORKERS;
    if (wanted > m->options->frame_count) wanted = m->options->frame_count;
    const uint64_t slot = uint64_t{pixel_count(m)} + m->frame_bytes;
    const uint64_t worker = uint64_t{4} * pixel_count(m) + dither_room(m->width) * sizeof(int);
    auto memory = [&](int workers) { return static_cast<uint64_t>(pool_slots(workers)) * slot + workers * worker; };
    while (wanted > 0 && memory(wanted) > MEMORY_FOR_FRAMES) --wanted;
    return wanted;
}

// Memory for pictures of the first frame's size; false when there is not enough.
bool alloc_work(Making* m) {
    for (Screen*& screen : m->screens)
        if (!(screen = screen_alloc(m->width, m->height))) return false;
    const int workers = m->pool.workers > 0 ? m->pool.workers : 1;
    m->workers = static_cast<Worker*>(std::calloc(workers, sizeof(Worker)));
    if (m->workers) m->worker_records = workers;
    m->jobs = static_cast<Job*>(std::calloc(m->pool.slots, sizeof(Job)));
    if (!m->workers || !m->jobs) return false;
    for (int i = 0; i < workers; ++i) {
        Worker* worker = &m->workers[i];
        worker->pixels = static_cast<uint8_t*>(std::malloc(size_t{4} * pixel_count(m)));
        if (!worker->pixels) return false;
        if (m->options->dither && !(worker->misses = static_cast<int*>(std::malloc(dither_room(m->width) * sizeof(int)))))
            return false;
        if (m->levels == SIX_BIT_LEVELS && !colour_counts_alloc(&worker->counts, SIX_BIT_LEVELS)) return false;
    }
    if (m->levels == EIGHT_BIT_LEVELS && !colour_counts_alloc(&m->eight_bit_counts, EIGHT_BIT_LEVELS)) return false;
    for (int i = 0; i < m->pool.slots; ++i) {
        Job* job = &m->jobs[i];
        job->picture = screen_alloc(m->width, m->height);
        job->encoded = static_cast<uint8_t*>(std::malloc(m->frame_bytes));
        if (!job->picture || !job->encoded) return false;
    }
    return true;
}

void free_work(Making* m) {
    for (int i = 0; i < m->worker_records; ++i) {
        std::free(m->workers[i].pixels);
        std::free(m->workers[i].misses);
        colour_counts_free(&m->workers[i].counts);
    }
    if (m->jobs)
        for (int i = 0; i < m->pool.slots; ++i) {
            png_file_free(&m->jobs[i].file);
            screen_free(m->jobs[i].picture);
            std::free(m->jobs[i].encoded);
        }
    colour_counts_free(&m->eight_bit_counts);
    std::free(m->workers);
    std::free(m->jobs);
    for (Screen* screen : m->screens) screen_free(screen);
}

FliError create_output(Making* m) {
    const uint32_t time = frame_time(m->options, m->flc);
    if (m->flc) return output_create_flc(&m->output, m->options->output, &m->header, m->width, m->height, time);
    return output_create(&m->output, m->options->output, &m->header, static_cast<uint16_t>(time));
}

bool make(Making* m) {
    if (!learn_size(m)) return false;
    pool_start(&m->pool, workers_wanted(m), run_job, m);
    if (!alloc_work(m)) return fail_writing(m, FLI_ERR_NO_MEMORY);
    FliError result = create_output(m);
    if (result < 0) return fail_writing(m, result);
    if (!run_pass(m, SURVEY) || !choose_shared_palette(m) || !run_pass(m, WRITE)) return false;
    result = fli_finish(m->output.handle, &m->header, m->screens[0], m->screens[1]);
    if (result < 0) return fail_writing(m, result);
    result = output_finish(&m->output);
    return result >= 0 || fail_writing(m, result);
}

}  // namespace

bool make_animation(const Options* options, Failure* failure) {
    Making* m = new (std::nothrow) Making{};
    if (m == nullptr) {
        *failure = Failure{options->output, {}};
        std::snprintf(failure->text, sizeof failure->text, "%s", fli_error_text(FLI_ERR_NO_MEMORY));
        return false;
    }
    m->options = options;
    m->failure = failure;
    bool made = make(m);
    if (!made) {
        progress_end(&m->progress);
        output_abandon(&m->output);
    }
    pool_end(&m->pool);
    free_work(m);
    if (m->kept)
        for (int i = 0; i < options->frame_count; ++i) png_file_free(&m->kept[i]);
    std::free(m->kept);
    if (m->palette) palette_free(m->palette);
    std::free(m->palette);
    delete m;
    return made;
}
