// The two global searches against integrated intensities that the job driver
// runs in place of the least-squares cycles: simulated annealing and the
// Monte Carlo search.  Each leaves the job state for the final output and
// never reports an error status to the driver.
#pragma once

namespace engine::search {

// mode 1 from the job driver; n_limits: the job's Nre.
void Simulated_Annealing(int mode, int n_limits);
// The random search against the integrated intensities of pattern ip (the
// job driver passes 1): titled a Monte Carlo search for Cry 2 and a grid
// search for Cry -2, the same draws in both.  Ends with the best solution of
// each searched phase in its slots (scale factors refitted when Nscalef is
// not 0) and the kept solutions written as PCR phase blocks.
void Monte_Carlo_Search(int ip);

}  // namespace engine::search
