#include "engine/search/global_search.h"

#include "engine/state/messages.h"

namespace engine::search {

void Simulated_Annealing(int, int) {
  engine::state::Stop_Warning("Simulated_Annealing is not available yet", 1);
}

}  // namespace engine::search
