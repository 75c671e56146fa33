#include "apps/flimake/make_fli.h"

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
#include "fliwrite/output.h"
#include "fliwrite/writer.h"
#include "services/dos.h"

namespace {

// The first pass reads every frame and counts the colours of the truecolour ones for their
// shared palette; the second makes each frame's picture and encodes it against the one
// before. Both decode on the workers; only the main thread reads and writes files.
enum Pass : uint8_t { SURVEY, WRITE };

// What a worker keeps for itself: the colours of the pictures it counted, and room for a
// picture as the decoder gives it, 4 bytes a pixel.
struct Worker {
    ColourCounts counts;
    uint8_t pixels[FLI_PICTURE_BYTES * 4];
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
    uint8_t indices[FLI_PICTURE_BYTES];
    uint8_t colour_map[FLI_COLOUR_MAP_BYTES];
    uint8_t encoded[FLI_FRAME_BUFFER_BYTES];
    uint32_t encoded_bytes;
};

struct Making {
    const Options* options;
    Failure* failure;
    Progress progress;
    FliHeader header;
    Output output;
    Screen* screens[2];  // for the ring frame: the last picture, and room for the first
    Pass pass;
    int pass_start;      // the number of the pass's first job
    Pool pool;
    Worker* workers;
    Job* jobs;           // one a slot of the pool
    PngFile* kept;       // by frame, of the frames that cannot be read twice; null until one comes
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

bool check_frame(Making* m, const Job* job) {
    const char* path = m->options->frames[job->frame];
    switch (job->result) {
    case PNG_READ: return true;
    case PNG_MISSING: return fail(m, path, "%s", fli_error_text(FLI_ERR_NOT_FOUND));
    case PNG_FOLDER: return fail(m, path, "Is a folder, not a PNG file");
    case PNG_UNREADABLE: return fail(m, path, "Can't be read");
    case PNG_EMPTY: return fail(m, path, "Is empty, not a PNG file");
    case PNG_NOT_PNG: return fail(m, path, "Not a PNG file");
    case PNG_WRONG_SIZE: return fail(m, path, "%ux%u pixels, not 320x200", job->png->width, job->png->height);
    case PNG_DAMAGED: return fail(m, path, "Damaged PNG file (%s)", job->problem);
    case PNG_NO_MEMORY: return fail(m, path, "%s", fli_error_text(FLI_ERR_NO_MEMORY));
    }
    return false;
}

// A paletted frame keeps its palette; a truecolour one is put into the shared palette, which
// there is unless the frame was paletted when it was counted.
void make_picture(Making* m, Job* job, Worker* worker) {
    job->has_picture = false;
    if (job->result != PNG_READ) return;
    job->result = decode_png(job->png, worker->pixels, job->colour_map, job->problem);
    if (job->result != PNG_READ) return;
    if (job->png->paletted) {
        copy_bytes(worker->pixels, job->indices, FLI_PICTURE_BYTES);
    } else if (m->palette) {
        map_to_palette(m->palette, worker->pixels, job->indices, m->options->dither);
        copy_bytes(m->palette->colour_map, job->colour_map, FLI_COLOUR_MAP_BYTES);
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
    // The encoders count pad bytes without writing them: cleared, they are 0 in every run.
    zero_words(job->encoded, FLI_FRAME_BUFFER_BYTES / 2);
    job->encoded_bytes = fli_assemble_frame(job->encoded, before ? before->indices : nullptr,
                                            before ? before->colour_map : nullptr, job->indices, job->colour_map,
                                            before ? FLI_CHUNK_LINE_DELTA : FLI_CHUNK_BYTE_RUN);
}

// Runs on a worker.
void run_job(void* context, int job_number, int worker_number) {
    Making* m = static_cast<Making*>(context);
    Job* job = job_of(m, job_number);
    Worker* worker = &m->workers[worker_number];
    if (m->pass == SURVEY) {
        if (job->result != PNG_READ || job->png->paletted) return;
        job->result = decode_png(job->png, worker->pixels, job->colour_map, job->problem);
        if (job->result == PNG_READ) count_colours(&worker->counts, worker->pixels);
        return;
    }
    make_picture(m, job, worker);
    pool_mark_ready(&m->pool, job_number);
    encode(m, job_number, job);
}

// A frame that cannot be read again (a pipe, a device) is read whole once, and kept.
bool is_read_once(const char* path) {
    uint16_t attributes;
    return get_attributes(path, &attributes) && (attributes & ATTRIBUTE_DEVICE);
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
        if (!m->kept) m->kept = static_cast<PngFile*>(std::calloc(m->options->frame_count, sizeof(PngFile)));
        if (!m->kept) return fail_writing(m, FLI_ERR_NO_MEMORY);
        target = &m->kept[frame];
        pixels = PNG_ALL_PIXELS;
        if (const PngFile* earlier = kept_before(m, frame)) {
            job->png = target;
            job->result = png_file_copy(earlier, target) ? PNG_READ : PNG_NO_MEMORY;
            return true;
        }
    }
    job->png = target;
    job->result = read_png_file(path, FLI_WIDTH, FLI_HEIGHT, pixels, target, job->problem);
    return true;
}

// The frame's checks, and in the second pass its writing; the last picture stays for the
// ring frame.
bool take_back(Making* m, int job_number) {
    pool_wait(&m->pool, job_number);
    const Job* job = job_of(m, job_number);
    if (!check_frame(m, job)) return false;
    if (m->pass == SURVEY) return true;
    if (!job->has_picture) return fail(m, m->options->frames[job->frame], "Changed while it was read");
    FliError result = fli_append_frame(m->output.handle, &m->header, job->encoded, job->encoded_bytes, 1);
    if (result < 0) return fail_writing(m, result);
    if (job->frame + 1 == m->options->frame_count) {
        copy_bytes(job->indices, m->screens[0]->pixels, FLI_PICTURE_BYTES);
        copy_bytes(job->colour_map, m->screens[0]->colour_map, FLI_COLOUR_MAP_BYTES);
    }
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

// The truecolour frames' colours, as the workers counted them, give the shared palette.
bool choose_shared_palette(Making* m) {
    ColourCounts* sum = &m->workers[0].counts;
    for (int i = 1; i < m->pool.workers; ++i) add_counts(sum, &m->workers[i].counts);
    if (!sum->any) return true;
    m->palette = static_cast<Palette*>(std::malloc(sizeof(Palette)));
    return (m->palette && choose_palette(sum, m->palette)) || fail_writing(m, FLI_ERR_NO_MEMORY);
}

// A core for each worker beside the main thread, which reads and writes meanwhile.
int workers_wanted(int frames) {
    int others = static_cast<int>(std::thread::hardware_concurrency()) - 1;
    int wanted = others < POOL_MOST_WORKERS ? others : POOL_MOST_WORKERS;
    return wanted < frames ? wanted : frames;
}

bool make(Making* m) {
    for (Screen*& screen : m->screens) {
        screen = screen_alloc_full();
        if (screen == nullptr) return fail_writing(m, FLI_ERR_NO_MEMORY);
    }
    pool_start(&m->pool, workers_wanted(m->options->frame_count), run_job, m);
    m->workers = static_cast<Worker*>(std::calloc(m->pool.workers > 0 ? m->pool.workers : 1, sizeof(Worker)));
    m->jobs = static_cast<Job*>(std::calloc(m->pool.slots, sizeof(Job)));
    if (!m->workers || !m->jobs) return fail_writing(m, FLI_ERR_NO_MEMORY);
    FliError result = output_create(&m->output, m->options->output, &m->header, m->options->speed);
    if (result < 0) return fail_writing(m, result);
    if (!run_pass(m, SURVEY) || !choose_shared_palette(m) || !run_pass(m, WRITE)) return false;
    result = fli_finish(m->output.handle, &m->header, m->screens[0], m->screens[1]);
    if (result < 0) return fail_writing(m, result);
    result = output_finish(&m->output);
    return result >= 0 || fail_writing(m, result);
}

}  // namespace

bool make_fli(const Options* options, Failure* failure) {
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
    if (m->jobs)
        for (int i = 0; i < m->pool.slots; ++i) png_file_free(&m->jobs[i].file);
    if (m->kept)
        for (int i = 0; i < options->frame_count; ++i) png_file_free(&m->kept[i]);
    std::free(m->kept);
    std::free(m->jobs);
    std::free(m->workers);
    std::free(m->palette);
    for (Screen* screen : m->screens) screen_free(screen);
    delete m;
    return made;
}
