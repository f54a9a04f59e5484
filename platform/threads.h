// The one pool of worker threads of the program.
//
// The threads start once, at the first loop that asks for more than one,
// and live until the program ends.  A loop hands the pool a number of
// tasks; the calling thread takes part as worker 0 and the others as
// workers 1 .. count() - 1; each worker takes the next task not yet taken,
// in increasing order, until none is left.  What a task computes must not
// depend on the worker that runs it: the callers split their work into
// pieces of a size of their own (never of the thread count) and put the
// pieces' results together in the order of the pieces.
#pragma once

#include <type_traits>
#include <utility>

namespace plat::threads {

// The number of threads the loops use: DALVERIN_THREADS when it holds a
// whole number of at least 1 (1: everything runs on the calling thread),
// else the processors the process may run on (its CPU affinity, so that
// taskset or a batch system's allocation limits it); at least 1.  Read
// from the environment at the first call.
int count();
// Sets the count from now on (at least 1), for the tests; 0 goes back to
// the environment's.
void set_count(int n);

// The worker running the calling code: 0 outside a loop and on the thread
// that called run, 1 .. count() - 1 on the others.
int worker();
// True while the calling thread runs a task of a loop that other threads
// share (the calling thread of run included).
bool in_loop();
// The serial number of the last loop started on the threads.
long loop_number();

// The most threads a loop ran on since the last forget_most_used (1 when
// every loop ran on the calling thread), for the listings.
int most_used();
void forget_most_used();
// While one lives, the loops that its thread starts leave most_used as it
// is: work beside the calculation (the formatting of a listing's lines).
class Uncounted_Loops {
 public:
  Uncounted_Loops();
  ~Uncounted_Loops();
  Uncounted_Loops(const Uncounted_Loops&) = delete;
  Uncounted_Loops& operator=(const Uncounted_Loops&) = delete;
};

// Thrown by a program's end routine when it is called within a loop's task
// (in_loop: a task that stops the program): the loop's caller ends the
// program with the status once every thread has left the loop.  A loop hands out no further task after a
// task has thrown.
struct End_Request {
  int status = 0;
};

// While an Awake_Stretch lives, the workers that have served a loop watch
// for the next one instead of sleeping: for a stretch of many short loops
// close together (the walks of the patterns of a cycle), where waking a
// sleeping worker would cost much of each loop.  Outside such stretches
// they sleep at once.  What the loops compute does not depend on it.
class Awake_Stretch {
 public:
  Awake_Stretch();
  ~Awake_Stretch();
  Awake_Stretch(const Awake_Stretch&) = delete;
  Awake_Stretch& operator=(const Awake_Stretch&) = delete;
};

namespace detail {
using Task_Body = void (*)(void* body, int task, int worker);
void run(int tasks, int workers, Task_Body call, void* body);
using Piece_Body = void (*)(void* body, int piece);
void offer_help(int pieces, Piece_Body call, void* body);
}  // namespace detail

// Help at the end of a loop, where the last tasks run on a few threads
// while the others have none left: a task may then share out pieces of its
// own work among the threads that serve help.  offer_help(pieces, body)
// runs body(piece) for piece = 0 .. pieces - 1, on the calling thread and
// on the threads serving, and returns when every piece has run; with no
// thread serving, or while another offer is open, the calling thread runs
// them all.  What a piece computes must not depend on the thread that runs
// it.  help_served() tells whether any thread serves (so that a caller
// cuts its work into pieces only then).
bool help_served();
template <typename Body>
void offer_help(int pieces, Body&& body) {
  using B = std::remove_reference_t<Body>;
  detail::offer_help(
      pieces, [](void* b, int piece) { (*static_cast<B*>(b))(piece); },
      const_cast<void*>(static_cast<const void*>(&body)));
}
// Serves the offers of other threads until done(arg) is true (asked
// whenever no piece is left to take).
void serve_help(bool (*done)(const void* arg), const void* arg);

// Runs body(task, worker) for task = 0 .. tasks - 1 on at most `workers`
// threads (count() when 0 or more than count()) and returns when every
// task has run.  A loop started within a task runs wholly on its worker.
// An exception thrown by a task is thrown again here, after the other
// tasks have run.
//
// DALVERIN_THREADS_CALLER_WAITS=1 (for the tests) makes the calling thread
// leave every task of a loop on several threads to the others, so that
// what it computes after the loop cannot lean unnoticed on state of its
// own that a task left behind: run serially, that thread ran every task.
template <typename Body>
void run(int tasks, int workers, Body&& body) {
  using B = std::remove_reference_t<Body>;
  detail::run(
      tasks, workers, [](void* b, int task, int w) { (*static_cast<B*>(b))(task, w); },
      const_cast<void*>(static_cast<const void*>(&body)));
}

}  // namespace plat::threads
