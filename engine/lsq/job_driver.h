// The job driver: one job from its PCR file to its last line of output,
// and the least-squares cycles it runs.
#pragma once

#include <optional>

namespace engine::lsq {

// Runs one job.  input_mode 1 reads the job from "<code>.new", any other
// value from "<code>.pcr"; plot_request is handed to the PCR reader.
// Returns 0 after a normal end, JOB_FAILED when the cycles ended in error
// (strong divergence, singular matrix) and the final output was skipped;
// the programs make it their exit status.  Fatal errors end the program
// inside the job with the stop status.
inline constexpr int JOB_FAILED = 1;
int Run_Job(int input_mode, std::optional<int> plot_request = std::nullopt);

namespace detail {
// The run of a prepared job by its kind |Cry|: 3 the simulated annealing,
// 2 the Monte Carlo search, any other the least-squares cycles (which may
// set cycle_status to 1).
void Dispatch_Job(int& cycle_status);
}  // namespace detail

}  // namespace engine::lsq
