// Operating-system services: environment, arguments, working directory,
// dates and clocks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::os {

// The separator of the parts of a file path on this operating system.
#ifdef _WIN32
inline constexpr char PATH_SEPARATOR = '\\';
#else
inline constexpr char PATH_SEPARATOR = '/';
#endif

// Value of an environment variable; nullopt when it is not set.
std::optional<std::string> getenv(std::string_view name);

// The program's command-line arguments (argument 0 is the program).  The
// front ends store them once at start-up.
void set_arguments(int argc, char** argv);
int argument_count();                    // without argument 0
std::string argument(int i);             // "" beyond the count
std::string command_line();              // arguments 1.. joined by one blank

std::string current_directory();
bool change_directory(std::string_view path);

// Local date and time: year, month, day, offset from UTC in minutes, hour,
// minute, second, millisecond.
struct DateTime {
  int year, month, day, utc_offset_min, hour, minute, second, millisecond;
};
DateTime now();

// Processor time of the process and elapsed wall-clock time, in seconds.
double cpu_seconds();
double wall_seconds();

// Identifier of the running process.
int process_id();
// Lets the memory allocator keep freed blocks up to the largest size it
// serves from its own heap (32 MB) for the next requests instead of
// returning them to the system: the work matrices a refinement cycle
// allocates and frees again then do not come back as fresh pages, which
// the system must clear one by one.  The largest resident set is that of
// the largest request either way.  Idempotent; nothing where the
// allocator has no such setting.
void keep_freed_memory();
// Forces the contents of a closed file out to the disk; false when the file
// cannot be opened or synchronised.
bool sync_file(std::string_view path);

}  // namespace plat::os
