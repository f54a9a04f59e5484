#include "engine/profile/other_profile_paths.h"

#include "engine/state/messages.h"

namespace engine::profile {

namespace {
void Unavailable(const char* text) { engine::state::Stop_Warning(text, 1); }
}  // namespace

void Reflection_Terms_Simple(int, int, int&, int&) {
  Unavailable("Reflection_Terms_Simple is not available yet");
}
void Profile_Point_Simple(int, int, float) { Unavailable("Profile_Point_Simple is not available yet"); }
void Reflection_Terms_General(int, int, int&, int&) {
  Unavailable("Reflection_Terms_General is not available yet");
}
void Profile_Point_General(int, int, float) {
  Unavailable("Profile_Point_General is not available yet");
}
void Peak_Parameters_TOF(int, int, int&, int&) {
  Unavailable("Peak_Parameters_TOF is not available yet");
}
void Profile_Values_TOF(int, int, float) { Unavailable("Profile_Values_TOF is not available yet"); }
void Peak_Parameters_ED(int, int, int&, int&) {
  Unavailable("Peak_Parameters_ED is not available yet");
}
void Profile_Values_ED(int, int, float) { Unavailable("Profile_Values_ED is not available yet"); }

}  // namespace engine::profile
