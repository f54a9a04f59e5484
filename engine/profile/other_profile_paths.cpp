/*
 * Supplies the reflection and point routines that Pattern_Routines selects when Uni(p) is 1 or 2;
 * each one only passes a message with its own name to Stop_Warning.
 */
#include "engine/profile/other_profile_paths.h"

#include "engine/state/messages.h"

namespace engine::profile {

namespace {
void Unavailable(const char* text) { engine::state::Stop_Warning(text, 1); }
}  // namespace

// Both reference arguments stay unwritten, so the caller's width flags keep their values.
void Peak_Parameters_TOF(int, int, int&, int&) {
  Unavailable("Peak_Parameters_TOF is not available yet");
}
void Profile_Values_TOF(int, int, float) { Unavailable("Profile_Values_TOF is not available yet"); }
void Peak_Parameters_ED(int, int, int&, int&) {
  Unavailable("Peak_Parameters_ED is not available yet");
}
void Profile_Values_ED(int, int, float) { Unavailable("Profile_Values_ED is not available yet"); }

}  // namespace engine::profile
