// The probe commands, chosen by the name the program was started under
// (or, started as dalverin_probes, by its first argument).
//
// Started as `dalverin_probes --serve`, the program runs commands one after
// another on the requests it reads from its standard input, each in a child
// process forked from the program as it stands before its first command.
// The oracle scripts (support/oracle_util.py) thus pay the program's start
// (loading, the checkers' set-up, the tables made at start-up) once, while
// every command still runs in a process of its own, from the same state,
// with its own exit status and the leak check at its exit.
//
// A request: the line "<bytes> <argc> <envc> <input bytes>\n", then <bytes>
// bytes: the working folder, the argc arguments (the program path first)
// and the envc "NAME=value" texts, each ended by a NUL, then the command's
// standard input.  The reply: the line "<wait status> <out bytes> <err
// bytes>\n", then what the command wrote to its standard output and to its
// standard error.  The server ends at the end of its input.  The server
// itself takes nothing from the heap (its buffers are mapped on their own),
// so that each command's process holds what a fresh start holds.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "probe_table.h"

namespace {

int run_named(int argc, char** argv) {
  const char* name = std::strrchr(argv[0], '/');
  name = name ? name + 1 : argv[0];
  if (std::strcmp(name, "dalverin_probes") == 0 && argc > 1) {
    --argc;
    ++argv;
    name = argv[0];
  }
  for (const Probe& p : probes)
    if (std::strcmp(p.name, name) == 0) return p.run(argc, argv);
  std::fprintf(stderr, "dalverin_probes: no probe named %s\n", name);
  return 2;
}

#if defined(__linux__)
bool read_all(int fd, char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t got = ::read(fd, p, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

// The header line of a request; false at the end of the input.
bool read_line(int fd, char* line, std::size_t size) {
  std::size_t n = 0;
  while (n + 1 < size) {
    char c = 0;
    if (!read_all(fd, &c, 1)) return false;
    if (c == '\n') {
      line[n] = '\0';
      return true;
    }
    line[n++] = c;
  }
  return false;
}

// A file in memory holding the bytes given, read from its start.
int memory_file(const char* name, const char* p, std::size_t n) {
  const int fd = ::memfd_create(name, 0);
  if (fd < 0) return -1;
  if (!write_all(fd, p, n) || ::lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends the bytes of a memory file whole.
bool send_file(int to, int fd, std::size_t n) {
  if (n == 0) return true;
  void* p = ::mmap(nullptr, n, PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return false;
  const bool ok = write_all(to, static_cast<const char*>(p), n);
  ::munmap(p, n);
  return ok;
}

std::size_t file_size(int fd) {
  const off_t end = ::lseek(fd, 0, SEEK_END);
  return end > 0 ? static_cast<std::size_t>(end) : 0;
}

// Runs one request; false when the input ends or the requests cannot be
// served.
bool serve_one(int requests, int replies) {
  char line[128];
  if (!read_line(requests, line, sizeof line)) return false;
  unsigned long bytes = 0, argc = 0, envc = 0, input = 0;
  if (std::sscanf(line, "%lu %lu %lu %lu", &bytes, &argc, &envc, &input) != 4 || argc == 0 ||
      input > bytes)
    return false;
  // The request, then the argument and environment pointers.
  const std::size_t table = (argc + envc + 2) * sizeof(char*);
  const std::size_t size = (bytes + 1 + 15) / 16 * 16 + table;
  void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return false;
  char* text = static_cast<char*>(block);
  bool ok = read_all(requests, text, bytes);
  text[bytes] = '\0';
  char** argv = reinterpret_cast<char**>(text + (bytes + 1 + 15) / 16 * 16);
  char** envp = argv + argc + 1;
  const char* cwd = text;
  char* at = text + std::strlen(text) + 1;
  const char* end = text + (bytes - input);
  for (unsigned long i = 0; ok && i < argc + envc; ++i) {
    if (at >= end) {
      ok = false;
      break;
    }
    (i < argc ? argv[i] : envp[i - argc]) = at;
    at += std::strlen(at) + 1;
  }
  argv[argc] = nullptr;
  envp[envc] = nullptr;
  int in = -1, out = -1, err = -1;
  if (ok) {
    in = memory_file("probe_input", end, input);
    out = ::memfd_create("probe_output", 0);
    err = ::memfd_create("probe_errors", 0);
    ok = in >= 0 && out >= 0 && err >= 0;
  }
  pid_t child = -1;
  if (ok) child = ::fork();
  if (child == 0) {
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::close(in);
    ::close(out);
    ::close(err);
    ::close(requests);
    ::close(replies);
    if (::chdir(cwd) != 0) {
      std::fprintf(stderr, "dalverin_probes: cannot work in %s\n", cwd);
      std::exit(127);
    }
    environ = envp;
    std::exit(run_named(static_cast<int>(argc), argv));
  }
  int status = 0;
  if (child > 0) {
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  } else {
    ok = false;
  }
  if (ok) {
    const std::size_t out_bytes = file_size(out), err_bytes = file_size(err);
    const int n = std::snprintf(line, sizeof line, "%d %zu %zu\n", status, out_bytes, err_bytes);
    ok = write_all(replies, line, static_cast<std::size_t>(n)) && send_file(replies, out, out_bytes) &&
         send_file(replies, err, err_bytes);
  }
  for (int fd : {in, out, err})
    if (fd >= 0) ::close(fd);
  ::munmap(block, size);
  return ok;
}

int serve() {
  // The requests and replies keep descriptors of their own; the commands'
  // are given theirs.
  const int requests = ::dup(0);
  const int replies = ::dup(1);
  if (requests < 0 || replies < 0) return 2;
  while (serve_one(requests, replies)) {
  }
  return 0;
}
#else
int serve() {
  std::fprintf(stderr, "dalverin_probes: --serve needs Linux\n");
  return 2;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--serve") == 0) return serve();
  return run_named(argc, argv);
}
