/*
 * Rebuilds the calculated intensity of one phase at each point of a pattern and writes it as a
 * text file, and evaluates single reflections at single points. Phase_Contributions gets its
 * values from Phase_Point_Sum, leaves the bare sums in VAR and writes a local copy that may have
 * the background added. The two reflection routines take position, width and intensity factor from
 * REFS and hand part of the shape constants over in shared state, which must be set before the
 * shape call.
 */
#include "engine/output/phase_contributions.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/output/phase_profile_sum.h"
#include "engine/profile/peak_parameters_cw.h"
#include "engine/profile/peak_shape_state.h"
#include "engine/profile/peak_shapes.h"
#include "engine/profile/point_lists.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math_trig.h"
#include "quarzel/profiles/tof_shapes.h"
#include "quarzel/profiles/tof_state.h"

namespace engine::output {

namespace st = engine::state;
namespace ep = engine::profile;
namespace io = plat::io;
namespace fio = plat::fio;

namespace {

constexpr int SUB_UNIT = 23;

std::string Name30(int f) { return plat::fixed(st::Phase_Name(f), 30); }

}  // namespace

void Phase_Contributions(int pattern, int phase, bool tail_f2) {
  const int p = pattern, f = phase;
  st::Open_Job_File(19, p, f);
  if (st::Open_Error_Flag) {
    st::Stop_Warning(st::Open_Error_Text, 1);
    return;
  }
  // With a constant step the heading carries start, step and end, and the data lines hold
  // intensities alone; otherwise each data line also carries its abscissa.
  const bool constant = st::Const_Step_Flag(p) == 1;
  const float zero = st::Pattern_Param(1, p);
  if (constant) {
    fio::write(SUB_UNIT, "(F10.4,F10.6,F10.4,A,I3,1X,A30)",
               {st::Thmin(p) - zero, st::Step(p), st::Thmax(p) - zero, "   ! Phase No: ", f, Name30(f)});
  } else {
    fio::write(SUB_UNIT, "(A,I3,1X,A30)", {"! Phase No.: ", f, Name30(f)});
  }
  st::Write_Line_Value(" Contribution to Yi for phase: ", f, 0.0f, 1);

  const int n = st::N_Points(p);
  Structure_Term_Source source;
  source.tail = tail_f2;
  for (int k = 1; k <= n; ++k) st::VAR(k, p) = Phase_Point_Sum(p, k, f, source);

  std::vector<float> c(static_cast<std::size_t>(n) + 1, 0.0f);
  // Element 0 stays unused so that c counts from 1 like the points. The background goes into this
  // copy alone, and not at all when Ipr is 2, because VAR has to keep the bare phase sum.
  for (int k = 1; k <= n; ++k)
    c[static_cast<std::size_t>(k)] = st::Ipr(p) == 2 ? st::VAR(k, p) : st::VAR(k, p) + ep::Background_At_Point(k, p);

  if (constant) {
    std::vector<fio::OutItem> items;
    items.reserve(static_cast<std::size_t>(n));
    // Whole numbers are written here: 1234.6 becomes 1235, and 25 points take lines of 10, 10 and
    // 5.
    for (int k = 1; k <= n; ++k) items.emplace_back(plat::nint(c[static_cast<std::size_t>(k)]));
    fio::write(SUB_UNIT, "(10I8)", items);
  } else if (st::Uni(p) == 0) {
    const float sycos = st::Pattern_Param(2, p), sysin = st::Pattern_Param(3, p);
    for (int k = 1; k <= n; ++k) {
      const float x = st::TXV(k, p);
      // The flag selects the full angle instead of half of it: at x = 60 the cosine is 0.5 with
      // the flag and 0.866 without.
      const float cs = st::Perpendicular_Shift_Flag(p) ? quarzel::math::Cos_Deg(x) : quarzel::math::Cos_Deg(0.5f * x);
      const float corrected = x - (zero + sycos * cs + sysin * quarzel::math::Sin_Deg(0.5f * x));
      fio::write(SUB_UNIT, "(F14.6,F14.4)", {corrected, c[static_cast<std::size_t>(k)]});
    }
  } else if (st::Uni(p) == 1) {
    for (int k = 1; k <= n; ++k)
      fio::write(SUB_UNIT, "(F14.6,F14.4)", {st::TXV(k, p) - zero, c[static_cast<std::size_t>(k)]});
  }
  io::close(SUB_UNIT);
}

// Repeats the position and asymmetry steps of Phase_Point_Sum for one reflection, but leaves out
// the scale factor, the squared structure factor and the cut-off at Wdt widths.
void Reflection_Point_Value_CW(int k, int a, int p, float& value) {
  ep::Peak_Shape_State_Type& ps = ep::Peak_Shape_State;
  const float x = st::TXV(k, p);
  const int f = ep::Decode_Reflection(st::IREFS(a, p)).phase;
  auto PP = [&](int slot) { return st::Phase_Param(f, slot, p); };
  ps.Asym_Params(3) = x;
  ps.Current_Phase = f;
  const float P = st::REFS(a, 2, p), theta = 0.5f * P, H = st::REFS(a, 1, p);
  const bool asym = P <= st::AsyLim(p);
  ps.Asym_Flag = asym ? -1 : 0;
  ps.Fwhm = H;
  const float c = st::Perpendicular_Shift_Flag(p) ? quarzel::math::Cos_Deg(2.0f * theta)
                                                 : quarzel::math::Cos_Deg(theta);
  const float shift =
      (st::Pattern_Param(2, p) + PP(96)) * c + (st::Pattern_Param(3, p) + PP(97)) * quarzel::math::Sin_Deg(2.0f * theta);
  const float X = P + st::Pattern_Param(1, p) + PP(95) + shift;
  const float delta = x - X;
  const float q = delta * delta / (H * H);
  ps.Asym_Params(4) = X;
  ps.Delta = delta;
  ps.Asym_Params(1) = PP(41) + st::SL_I(a, p);
  ps.Asym_Params(2) = PP(42) + st::DL_I(a, p);
  // Shape_Eta has one entry per phase while GAM has one per reflection, so the entry is stored
  // anew before each Profile_Function call.
  ep::Shape_Eta(f, p) = st::GAM(a, p);
  float A = 1.0f;
  if (asym) {
    const float t = quarzel::math::Sin_Deg(theta) / quarzel::math::Cos_Deg(theta);
    float z1 = 0.0f, z2 = 0.0f;
    ep::Gauss_Odd_Terms(delta / H, z1, z2);
    const float t2 = std::tan(2.0f * std::atan(t));
    A = 1.0f - (PP(14) * z1 + PP(35) * z2) / t - (PP(36) * z1 + PP(37) * z2) / t2;
    // A correction larger than 1 would turn the peak negative: 1 - 1.3 = -0.3 becomes 0.0001
    // instead.
    if (A <= 0.0f) A = 1.0e-4f;
  }
  value = A * st::REFS(a, 3, p) * ep::Profile_Function(p, st::Phase_Npr(f, p), q, X) * st::CORR(a, p);
}

void Reflection_Point_Value_TOF(int k, int a, int p, float& value) {
  namespace tof = quarzel::tof_shapes;
  const float x = st::TXV(k, p);
  const int f = ep::Decode_Reflection(st::IREFS(a, p)).phase;
  const float d = st::REFS(a, 4, p), alpha = st::REFS(a, 5, p), beta = st::REFS(a, 6, p);
  const float H = st::REFS(a, 1, p), eta = st::GAM(a, p);
  // The flag is shared and would otherwise still describe the reflection evaluated before: a HALFL
  // of 0.002 sets it, 0.0005 clears it.
  tof::Tof_Lorentz_Flag = st::HALFL(a, p) > 0.001f;
  // Distance from the fully corrected peak position, used by functions 9 and 13. Function 10
  // subtracts the tabulated position alone, without zero or d-squared term.
  const float shifted = x - st::REFS(a, 2, p) - st::Pattern_Param(1, p) - st::Dtt2_Total(p) * d * d - st::Zero_i(p);
  float omega = 0.0f;
  switch (st::Phase_Npr(f, p)) {
    case 10:
      tof::Tof_Peak_Gauss(x - st::REFS(a, 2, p), alpha, beta, H, eta, omega);
      break;
    case 9:
      tof::Tof_Peak_Gauss(shifted, alpha, beta, H, eta, omega);
      break;
    case 13:
      tof::Tof_Peak_Voigt(shifted, d, alpha, beta, H, eta, st::Beta1_i(p) + st::Phase_Param(f, 37, p),
                          st::Pattern_Param(9, p), omega);
      break;
    default:
      // No time-of-flight shape for this profile function.
      value = 0.0f;
      return;
  }
  value = st::REFS(a, 3, p) * omega * st::CORR(a, p);
}

}  // namespace engine::output
