#include "engine/profile/reflection_sources.h"

#include "engine/state/messages.h"

namespace engine::profile {

void Generate_Reflections(int, int, const plat::FMat<float, 3>*) {
  engine::state::Stop_Warning("Generate_Reflections is not available yet", 1);
}

void Generate_Satellite_Reflections(int, int, int) {
  engine::state::Stop_Warning("Generate_Satellite_Reflections is not available yet", 1);
}

void Read_Reflection_List(int, int, int) {
  engine::state::Stop_Warning("Read_Reflection_List is not available yet", 1);
}

}  // namespace engine::profile
