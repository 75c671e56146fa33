#include "apps/flimake/pool.h"

#include <chrono>
#include <system_error>

#include "services/dos.h"

namespace {

void run_jobs(Pool* pool, int worker) {
    std::unique_lock<std::mutex> hold(pool->lock);
    for (;;) {
        pool->given_one.wait(hold, [pool] { return pool->ending || pool->taken < pool->given; });
        if (pool->taken == pool->given) return;
        int job = pool->taken++;
        hold.unlock();
        pool->work(pool->context, job, worker);
        hold.lock();
        pool->finished[job % pool->slots] = job + 1;
        pool->finished_one.notify_all();
    }
}

}  // namespace

void pool_start(Pool* pool, int workers, void (*work)(void* context, int job, int worker), void* context) {
    pool->work = work;
    pool->context = context;
    pool->given = pool->taken = 0;
    for (int& job : pool->finished) job = 0;
    for (int& job : pool->ready) job = 0;
    pool->ending = false;
    pool->workers = 0;
    // A machine that gives no more threads has the work done by those it gave, or by the
    // main thread alone.
    try {
        while (pool->workers < workers && pool->workers < POOL_MOST_WORKERS) {
            int worker = pool->workers;
            pool->threads[worker] = std::thread(run_jobs, pool, worker);
            ++pool->workers;
        }
    } catch (const std::system_error&) {
    }
    pool->slots = pool_slots(pool->workers);
}

void pool_give(Pool* pool, int job) {
    if (pool->workers == 0) {
        pool->work(pool->context, job, 0);
        pool->finished[job % pool->slots] = job + 1;
        return;
    }
    std::lock_guard<std::mutex> hold(pool->lock);
    pool->given = job + 1;
    pool->given_one.notify_one();
}

bool pool_finished(Pool* pool, int job) {
    std::lock_guard<std::mutex> hold(pool->lock);
    return pool->finished[job % pool->slots] == job + 1;
}

// In short turns, with a call of DOS between them: DOS looks for a stop at its calls, as for
// Ctrl+C, so a stop that comes meanwhile ends the program there, not once a long job is done.
// (A look at the clock would not do: the machine takes a second look with nothing done
// between for a wait, and sleeps to its change.)
void pool_wait(Pool* pool, int job) {
    std::unique_lock<std::mutex> hold(pool->lock);
    while (!pool->finished_one.wait_for(hold, std::chrono::milliseconds(50),
                                        [pool, job] { return pool->finished[job % pool->slots] == job + 1; })) {
        hold.unlock();
        get_transfer_area();
        hold.lock();
    }
}

void pool_mark_ready(Pool* pool, int job) {
    std::lock_guard<std::mutex> hold(pool->lock);
    pool->ready[job % pool->slots] = job + 1;
    pool->ready_one.notify_all();
}

void pool_wait_ready(Pool* pool, int job) {
    std::unique_lock<std::mutex> hold(pool->lock);
    pool->ready_one.wait(hold, [pool, job] { return pool->ready[job % pool->slots] == job + 1; });
}

void pool_end(Pool* pool) {
    {
        std::lock_guard<std::mutex> hold(pool->lock);
        pool->ending = true;
    }
    pool->given_one.notify_all();
    for (int i = 0; i < pool->workers; ++i) pool->threads[i].join();
    pool->workers = 0;
}
