// The per-reflection and per-point routines of the other profile paths: the
// fast constant-wavelength modes (1 and 5, 10 and above: fast_cw_paths.h),
// time of flight and energy-dispersive patterns (profile_tof_ed.h).
#pragma once

namespace engine::profile {

void Reflection_Terms_Simple(int j, int p, int& neg_g, int& neg_l);
void Profile_Point_Simple(int i, int p, float x);
void Reflection_Terms_General(int j, int p, int& neg_g, int& neg_l);
void Profile_Point_General(int i, int p, float x);
void Peak_Parameters_TOF(int j, int p, int& neg_g, int& neg_l);
void Profile_Values_TOF(int i, int p, float x);
void Peak_Parameters_ED(int j, int p, int& neg_g, int& neg_l);
void Profile_Values_ED(int i, int p, float x);

}  // namespace engine::profile
