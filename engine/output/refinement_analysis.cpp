#include "engine/output/refinement_analysis.h"

#include "engine/state/messages.h"

namespace engine::output {

void Refinement_Analysis(int, int, int, std::span<float>, std::span<float>, std::span<float>, std::span<float>) {
  engine::state::Stop_Warning("Refinement_Analysis is not available yet", 1);
}

}  // namespace engine::output
