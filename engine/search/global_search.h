// The two global searches against integrated intensities that the job driver
// runs in place of the least-squares cycles: simulated annealing and the
// Monte Carlo search.  Each leaves the job state for the final output and
// never reports an error status to the driver.
// Not in this build yet: each routine stops the program with a line naming
// itself.
#pragma once

namespace engine::search {

// mode 1 from the job driver; n_limits: the job's Nre.
void Simulated_Annealing(int mode, int n_limits);
// mode 1 from the job driver.
void Monte_Carlo_Search(int mode);

}  // namespace engine::search
