#include "engine/profile/pattern_walk.h"

#include <algorithm>

#include "engine/profile/other_profile_paths.h"
#include "engine/profile/peak_parameters_cw.h"
#include "engine/profile/point_reach.h"
#include "engine/profile/point_support.h"
#include "engine/profile/profile_values_cw.h"
#include "engine/profile/reflection_sort.h"
#include "engine/profile/ring_rows.h"
#include "engine/state/job_tables.h"
#include "engine/state/work_arrays.h"

namespace engine::profile {

namespace st = engine::state;

namespace detail {
void (*Point_Observer)(int i, int p) = nullptr;
}  // namespace detail

void Pattern_Routines(int p, Reflection_Routine& reflection, Point_Routine& point) {
  const int mode = st::Pattern_Calc_Mode(p);
  if (st::Uni(p) == 1) {
    reflection = Peak_Parameters_TOF;
    point = Profile_Values_TOF;
  } else if (st::Uni(p) == 2) {
    reflection = Peak_Parameters_ED;
    point = Profile_Values_ED;
  } else if (mode == 1 || mode == 5) {
    reflection = Reflection_Terms_Simple;
    point = Profile_Point_Simple;
  } else if (mode >= 10) {
    reflection = Reflection_Terms_General;
    point = Profile_Point_General;
  } else {
    reflection = Peak_Parameters_CW;
    point = Profile_Values_CW;
  }
}

void Pattern_Profile_Walk(int p, int& neg_g, int& neg_l, Pattern_Walk_Counts& counts) {
  counts = Pattern_Walk_Counts{};
  Reflection_Routine reflection;
  Point_Routine point;
  Pattern_Routines(p, reflection, point);
  Check_Magnetic_Tail(p);
  ++Point_Terms_Generation;
  const int R = st::MaxREFLX;
  const int n = std::min(st::N_Points(p), st::MaxPOINT);
  const bool background = Background_Derivative_Switch(p);
  int reached = 0;
  for (int i = 1; i <= n; ++i)
    if (st::KR(i, p) != R) reached = std::max(reached, (st::KR(i, p) / R) % R);
  detail::Hint_Ring_Slots(reached >= 1 ? Ring_Slot(std::min(reached, st::MaxOVERL)) : 0);
  // The support is left however the walk ends.
  struct Support_Guard {
    explicit Support_Guard(int p) { Begin_Point_Support(p); }
    ~Support_Guard() { End_Point_Support(); }
    Support_Guard(const Support_Guard&) = delete;
    Support_Guard& operator=(const Support_Guard&) = delete;
  } guard(p);
  int next = 1;
  for (int i = 1; i <= n; ++i) {
    const int kr = st::KR(i, p);
    if (kr == R) continue;
    ++counts.Points_In_Range;
    const int first = kr % R, last = (kr / R) % R;
    Point_First_Refl = first;
    Point_Last_Refl = last;
    if (first == 0 || last == 0) {
      if (!background) continue;
    } else {
      ++counts.Points_Fitted;
      for (int j = next; j <= last; ++j) reflection(j, p, neg_g, neg_l);
      next = std::max(next, last + 1);
    }
    point(i, p, st::TXV(i, p));
    if (detail::Point_Observer != nullptr) detail::Point_Observer(i, p);
  }
}

}  // namespace engine::profile
