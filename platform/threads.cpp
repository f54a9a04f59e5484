#include "platform/threads.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os.h"

namespace plat::threads {

namespace {

int Environment_Count() {
  if (const auto v = plat::os::getenv("DALVERIN_THREADS")) {
    const std::string& s = *v;
    char* end = nullptr;
    const long n = std::strtol(s.c_str(), &end, 10);
    if (end != s.c_str() && *end == '\0' && n >= 1) return static_cast<int>(std::min(n, 1024L));
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

// DALVERIN_THREADS_CALLER_WAITS=1: the calling thread of a loop takes no
// task.
bool Caller_Waits() {
  static const bool waits = [] {
    const auto v = plat::os::getenv("DALVERIN_THREADS_CALLER_WAITS");
    return v && *v == "1";
  }();
  return waits;
}

std::atomic<int> Count{0};
std::atomic<int> Most_Used{1};
thread_local int Worker = 0;
thread_local bool In_Loop = false;
// The Uncounted_Loops of the thread alive.
thread_local int Uncounted = 0;

// The loop in progress and the threads that serve it.  A worker joins a
// loop while it is open; the caller closes it once every task is taken and
// waits only for the workers that joined (busy), so that a worker the
// system has not yet woken costs the loop nothing.
struct Pool {
  std::mutex lock;
  std::condition_variable start, done;
  std::vector<std::thread> threads;  // workers 1 .. threads.size()
  long generation = 0;
  // The generation as the workers may read it without the lock.
  std::atomic<long> posted{0};
  int tasks = 0, wanted = 0, busy = 0;
  bool open = false;
  std::atomic<int> next{0}, finished{0};
  detail::Task_Body call = nullptr;
  void* body = nullptr;
  std::exception_ptr failure;
  std::mutex run_lock;  // one loop at a time
};

Pool& The_Pool() {
  // Never destroyed: the threads wait for work until the program ends.
  static Pool* pool = new Pool;
  return *pool;
}

// Takes tasks until none is left; the first exception is kept.
void Take_Tasks(Pool& pool, int w) {
  for (;;) {
    const int t = pool.next.fetch_add(1, std::memory_order_relaxed);
    if (t >= pool.tasks) return;
    try {
      pool.call(pool.body, t, w);
    } catch (...) {
      std::lock_guard<std::mutex> g(pool.lock);
      if (!pool.failure) pool.failure = std::current_exception();
      pool.next.store(pool.tasks, std::memory_order_relaxed);
      pool.done.notify_all();
    }
    if (pool.finished.fetch_add(1, std::memory_order_acq_rel) + 1 == pool.tasks) {
      std::lock_guard<std::mutex> g(pool.lock);
      pool.done.notify_all();
    }
  }
}

// The Awake_Stretch objects alive.
std::atomic<int> Awake{0};

// Within an awake stretch, a worker that has served a loop watches for the
// next one (or the stretch's end) before it takes the lock to sleep.
void Watch_For_Next(const Pool& pool, long seen) {
  for (unsigned k = 1; Awake.load(std::memory_order_acquire) > 0 && pool.posted.load(std::memory_order_acquire) == seen;
       ++k) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    // Now and then the core is offered to the system.
    if (k % 256 == 0) std::this_thread::yield();
  }
}

void Serve(int w) {
  Worker = w;
  In_Loop = true;
  Pool& pool = The_Pool();
  long seen = 0;
  for (;;) {
    if (seen != 0) Watch_For_Next(pool, seen);
    {
      std::unique_lock<std::mutex> g(pool.lock);
      pool.start.wait(g, [&] { return pool.generation != seen; });
      seen = pool.generation;
      if (!pool.open || w >= pool.wanted) continue;
      ++pool.busy;
    }
    Take_Tasks(pool, w);
    std::lock_guard<std::mutex> g(pool.lock);
    if (--pool.busy == 0) pool.done.notify_all();
  }
}

}  // namespace

int count() {
  int n = Count.load(std::memory_order_relaxed);
  if (n == 0) {
    n = Environment_Count();
    Count.store(n, std::memory_order_relaxed);
  }
  return n;
}

void set_count(int n) { Count.store(std::max(n, 0), std::memory_order_relaxed); }

int worker() { return Worker; }
bool in_loop() { return In_Loop; }
long loop_number() {
  Pool& pool = The_Pool();
  std::lock_guard<std::mutex> g(pool.lock);
  return pool.generation;
}

Awake_Stretch::Awake_Stretch() { Awake.fetch_add(1, std::memory_order_acq_rel); }
Awake_Stretch::~Awake_Stretch() { Awake.fetch_sub(1, std::memory_order_acq_rel); }

int most_used() { return Most_Used.load(std::memory_order_relaxed); }
void forget_most_used() { Most_Used.store(1, std::memory_order_relaxed); }

Uncounted_Loops::Uncounted_Loops() { ++Uncounted; }
Uncounted_Loops::~Uncounted_Loops() { --Uncounted; }

namespace detail {

void run(int tasks, int workers, Task_Body call, void* body) {
  if (tasks <= 0) return;
  const int all = count();
  int w = workers <= 0 ? all : std::min(workers, all);
  w = std::min(w, tasks);
  if (w <= 1 || In_Loop) {
    for (int t = 0; t < tasks; ++t) call(body, t, Worker);
    return;
  }
  Pool& pool = The_Pool();
  std::lock_guard<std::mutex> one(pool.run_lock);
  if (Uncounted == 0 && w > Most_Used.load(std::memory_order_relaxed)) Most_Used.store(w, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> g(pool.lock);
    while (static_cast<int>(pool.threads.size()) < w - 1) {
      const int id = static_cast<int>(pool.threads.size()) + 1;
      pool.threads.emplace_back(Serve, id);
      pool.threads.back().detach();
    }
    pool.tasks = tasks;
    pool.wanted = w;
    pool.busy = 0;
    pool.open = true;
    pool.next.store(0, std::memory_order_relaxed);
    pool.finished.store(0, std::memory_order_relaxed);
    pool.call = call;
    pool.body = body;
    pool.failure = nullptr;
    ++pool.generation;
    pool.posted.store(pool.generation, std::memory_order_release);
  }
  pool.start.notify_all();
  std::exception_ptr failure;
  if (!Caller_Waits()) {
    In_Loop = true;
    Take_Tasks(pool, 0);
    In_Loop = false;
  }
  {
    std::unique_lock<std::mutex> g(pool.lock);
    // Left to the others, the tasks are waited for, every one of them
    // (or the first that failed).
    if (Caller_Waits())
      pool.done.wait(g, [&] { return pool.failure || pool.finished.load(std::memory_order_acquire) == tasks; });
    pool.open = false;
    pool.done.wait(g, [&] { return pool.busy == 0; });
    failure = pool.failure;
    pool.failure = nullptr;
  }
  if (failure) std::rethrow_exception(failure);
}

// The one open offer of help in one word: its generation (the high 24
// bits), its count of pieces and the next piece to take (20 bits each), so
// that a piece is taken only from the offer it belongs to; the offer's
// body and the count of its pieces done.
constexpr unsigned long long PIECE_BITS = 20, PIECE_MASK = (1ull << PIECE_BITS) - 1;
std::atomic<unsigned long long> Help_State{0};
std::atomic<int> Help_Done{0}, Help_Serving{0};
std::atomic<bool> Help_Open{false};
Piece_Body Help_Call = nullptr;
void* Help_Body = nullptr;

// Takes one piece of the open offer and runs it; false when none is left.
bool Take_Piece() {
  unsigned long long s = Help_State.load(std::memory_order_acquire);
  for (;;) {
    const unsigned long long next = s & PIECE_MASK, pieces = (s >> PIECE_BITS) & PIECE_MASK;
    if (next >= pieces) return false;
    if (Help_State.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
      Help_Call(Help_Body, static_cast<int>(next));
      Help_Done.fetch_add(1, std::memory_order_acq_rel);
      return true;
    }
  }
}

void offer_help(int pieces, Piece_Body call, void* body) {
  bool closed = false;
  if (pieces < 2 || static_cast<unsigned long long>(pieces) > PIECE_MASK ||
      Help_Serving.load(std::memory_order_acquire) == 0 ||
      !Help_Open.compare_exchange_strong(closed, true, std::memory_order_acq_rel)) {
    for (int k = 0; k < pieces; ++k) call(body, k);
    return;
  }
  // Every piece of the last offer is taken and done: nothing reads these.
  Help_Call = call;
  Help_Body = body;
  Help_Done.store(0, std::memory_order_relaxed);
  const unsigned long long generation = (Help_State.load(std::memory_order_relaxed) >> (2 * PIECE_BITS)) + 1;
  Help_State.store((generation << (2 * PIECE_BITS)) | (static_cast<unsigned long long>(pieces) << PIECE_BITS),
                   std::memory_order_release);
  while (Take_Piece()) {
  }
  for (unsigned k = 1; Help_Done.load(std::memory_order_acquire) < pieces; ++k) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if (k % 256 == 0) std::this_thread::yield();
  }
  Help_Open.store(false, std::memory_order_release);
}

}  // namespace detail

bool help_served() { return detail::Help_Serving.load(std::memory_order_acquire) > 0; }

void serve_help(bool (*done)(const void* arg), const void* arg) {
  detail::Help_Serving.fetch_add(1, std::memory_order_acq_rel);
  for (unsigned k = 1;; ++k) {
    if (detail::Take_Piece()) {
      k = 0;
      continue;
    }
    if (done(arg)) break;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if (k % 256 == 0) std::this_thread::yield();
  }
  detail::Help_Serving.fetch_sub(1, std::memory_order_acq_rel);
}

}  // namespace plat::threads
