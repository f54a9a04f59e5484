#include "engine/lsq/job_driver.h"

#include "engine/state/messages.h"

namespace engine::lsq {

void Run_Job(int, std::optional<int>) {
  engine::state::Stop_Warning("Run_Job is not available yet", 1);
}

}  // namespace engine::lsq
