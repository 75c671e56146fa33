// Work spread over the machine's other cores. Jobs are numbered from 0 in the order they are
// given; each runs on whichever worker is free, and the main thread takes them back in order.
// A job touches nothing but memory: files, the clock and the terminal stay with the main
// thread, which is also where the machine's stops come.
#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

constexpr int POOL_MOST_WORKERS = 8;
// The number of slots: twice as many as workers and two more, so that each worker has a job
// waiting for it while the main thread takes one back and gives the next.
constexpr int pool_slots(int workers) { return 2 * workers + 2; }
constexpr int POOL_MOST_SLOTS = pool_slots(POOL_MOST_WORKERS);

struct Pool {
    void (*work)(void* context, int job, int worker);
    void* context;
    int slots;    // for jobs given and not yet taken back: job j has slot j % slots
    int workers;  // threads started; with none, each job runs as it is given
    std::thread threads[POOL_MOST_WORKERS];
    std::mutex lock;
    std::condition_variable given_one, finished_one, ready_one;
    int given, taken;              // jobs given so far, and taken by a worker
    int finished[POOL_MOST_SLOTS];  // in each slot, 1 + the job last finished there
    int ready[POOL_MOST_SLOTS];     // and 1 + the job last ready for the job after it
    bool ending;
};

// Starts up to `workers` threads, which may be none, and sets the number of slots.
void pool_start(Pool* pool, int workers, void (*work)(void* context, int job, int worker), void* context);
void pool_give(Pool* pool, int job);  // the next job; its slot's job before is taken back
bool pool_finished(Pool* pool, int job);
void pool_wait(Pool* pool, int job);  // on the main thread, which takes a stop meanwhile
// A job may hand on what the job after it needs before it finishes, and the job after it
// waits for that; the one waited for is under way, since jobs are taken in order. Its slot
// then goes to another job only once the job after it is taken back too.
void pool_mark_ready(Pool* pool, int job);
void pool_wait_ready(Pool* pool, int job);
void pool_end(Pool* pool);  // after the jobs given have run
