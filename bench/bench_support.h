// What the in-process benchmarks share: the processor time of the thread
// (on a loaded machine far less disturbed by other programs than the
// wall-clock time) and a fresh working folder for their jobs.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <time.h>
#include <unistd.h>

#include "engine/state/job_files.h"
#include "engine/state/messages.h"

namespace bench {

inline double Thread_Seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1.0E-9 * static_cast<double>(ts.tv_nsec);
}

// Makes and enters a folder of its own under the temporary folder, with the
// screen on unit 6 and the job-file settings of a run from the console.
inline std::filesystem::path Enter_Job_Folder(const std::string& name) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  engine::state::Output_Unit = 6;
  engine::state::Job_File_Options = {.Data_Files_Rewound = true, .Pcr_Existing_Read_Only = false};
  return dir;
}

// Goes back to the folder the benchmark started in; the job folder is
// removed unless DALVERIN_BENCH_KEEP is set, which keeps the last job's
// files for comparing the results of two builds.
inline void Leave_Job_Folder(const std::filesystem::path& start, const std::filesystem::path& dir) {
  std::filesystem::current_path(start);
  if (std::getenv("DALVERIN_BENCH_KEEP") != nullptr)
    std::printf("job files kept in %s\n", dir.c_str());
  else
    std::filesystem::remove_all(dir);
}

}  // namespace bench
