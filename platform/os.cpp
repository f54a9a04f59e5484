/*
 * Wraps POSIX and C library calls so that callers get plain values: failure comes back as nullopt,
 * an empty string or false, without the errno behind it. The arguments are copied into one
 * process-wide vector that no lock guards, so set_arguments has to run before the queries and not
 * alongside them. Wall time counts from the initialisation of g_wall_start, not from the first
 * call.
 */
#include "platform/os.h"

#include <fcntl.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>

namespace plat::os {
namespace {
std::vector<std::string> g_args;
const auto g_wall_start = std::chrono::steady_clock::now();
}  // namespace

std::optional<std::string> getenv(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

void set_arguments(int argc, char** argv) {
  g_args.clear();
  if (argc <= 0 || !argv) return;
  for (int i = 0; i < argc; ++i) g_args.emplace_back(argv[i] ? argv[i] : "");
}
// No stored arguments and a lone program name both give 0; three stored strings give 2.
int argument_count() { return g_args.empty() ? 0 : static_cast<int>(g_args.size()) - 1; }
std::string argument(int i) {
  if (i < 0 || i >= static_cast<int>(g_args.size())) return {};
  return g_args[static_cast<std::size_t>(i)];
}
std::string command_line() {
  std::string s;
  for (std::size_t i = 1; i < g_args.size(); ++i) {
    if (i > 1) s += ' ';
    s += g_args[i];
  }
  return s;
}

std::string current_directory() {
  std::string buf(4096, '\0');
  // Tries 4096 bytes, then doubles; a path that does not fit in 1 MiB gives "".
  while (!::getcwd(buf.data(), buf.size())) {
    // Deep directories need a longer buffer.
    if (errno != ERANGE || buf.size() >= (std::size_t{1} << 20)) return {};
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}
bool change_directory(std::string_view path) { return ::chdir(std::string(path).c_str()) == 0; }

DateTime now() {
  const auto tp = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(tp);
  std::tm lt{};
  ::localtime_r(&t, &lt);
  // Taken from the same instant as the calendar fields, so seconds and milliseconds agree.
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count() % 1000;
  // tm counts years from 1900 and months from 0; tm_gmtoff is in seconds, so 5400 becomes 90.
  return DateTime{lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday,
                  static_cast<int>(lt.tm_gmtoff / 60), lt.tm_hour, lt.tm_min, lt.tm_sec,
                  static_cast<int>(ms)};
}

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }
double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_wall_start).count();
}

int process_id() { return static_cast<int>(::getpid()); }

void keep_freed_memory() {
#if defined(__GLIBC__)
  // The static's initialiser runs once, even when threads call together.
  static const bool done = [] {
    constexpr int LARGEST = 32 * 1024 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, LARGEST);
    ::mallopt(M_TRIM_THRESHOLD, 2 * LARGEST);
    return true;
  }();
  (void)done;
#endif
}

bool sync_file(std::string_view path) {
  const std::string name(path);
  const int fd = ::open(name.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  // The descriptor is closed even after a failed fsync, and both calls must succeed.
  return ::close(fd) == 0 && ok;
}

}  // namespace plat::os
