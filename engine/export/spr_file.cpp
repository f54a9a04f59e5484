// The ".spr" file of a pattern: the profile points nearest to the peaks of
// the profile-matching phases (constant scale), each with the reflections
// of the phase that reach it and the share each of them takes of the
// calculated profile there.  The shares are the profile's own
// per-reflection values, taken from the peak positions and widths stored
// by the last profile calculation.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/export/structure_exports.h"
#include "engine/output/frame_tools.h"
#include "engine/profile/peak_parameters_cw.h"
#include "engine/profile/peak_shape_state.h"
#include "engine/profile/peak_shapes.h"
#include "engine/profile/point_lists.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/math_trig.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/profiles/asym_shapes.h"
#include "quarzel/profiles/tof_shapes.h"
#include "quarzel/profiles/tof_state.h"

namespace engine::exports {

namespace {

namespace st = engine::state;
namespace ep = engine::profile;
namespace io = plat::io;
namespace fio = plat::fio;
namespace tof = quarzel::tof_shapes;

constexpr float RAD = 57.2957993f;
// Must equal the repeat count of the (24x,8f12.4) format that writes the contributions.
constexpr int PER_RECORD = 8;

// The phase and the kind code of reflection j of pattern p.
ep::Reflection_Identity Identity(int j, int p) { return ep::Decode_Reflection(st::IREFS(j, p)); }

// Peak position of reflection j (phase t) with the pattern's zero and
// displacement corrections, in the units of the abscissa.
float Corrected_Position(int j, int p, int t) {
  const float x = st::REFS(j, 2, p);
  auto PP = [&](int slot) { return st::Phase_Param(t, slot, p); };
  switch (st::Uni(p)) {
    case 0: {
      // The cosine takes theta, half the stored 2theta, unless the flag asks for the full angle,
      // while the sine below takes 2theta in both cases: x = 60 gives cos 30 and sin 60.
      float a = st::Perpendicular_Shift_Flag(p) ? x : 0.5f * x;
      return x + st::Pattern_Param(1, p) + (st::Pattern_Param(2, p) + PP(96)) * quarzel::math::Cos_Deg(a) +
             (st::Pattern_Param(3, p) + PP(97)) * quarzel::math::Sin_Deg(a) + PP(95);
    }
    case 1: {
      // Shape 10 keeps the stored position because Value_TOF also measures its distance from the
      // uncorrected REFS(j, 2).
      if (st::Phase_Npr(t, p) == 10) return x;
      const float d = st::REFS(j, 4, p);
      return x + st::Pattern_Param(1, p) + st::Zero_i(p) + st::Dtt2_Total(p) * d * d;
    }
    default: {
      const float d = st::REFS(j, 4, p);
      // A zero d-spacing would divide by zero, so such a reflection keeps its stored position
      // without the zero shift.
      return d != 0.0f ? x + st::Pattern_Param(1, p) + st::Dtt2_Total(p) / (d * d) : x;
    }
  }
}

bool Excluded(int p, float x) {
  const int nex = std::clamp(st::Nex(p), 0, st::MAX_EXCLUDED);
  for (int r = 1; r <= nex; ++r)
    if (engine::output::In_Range(x, st::Excl_Low(r, p), st::Excl_High(r, p))) return true;
  return false;
}

// The point nearest to abscissa x (possibly outside 1..n).
int Nearest_Point(int p, int n, float x) {
  if (st::Const_Step_Flag(p) == 1) {
    // Adds 1 for the 1-based numbering and 0.5 so that the cast rounds to the nearest point: Thmin
    // 10, step 0.5 and x = 11.2 give 2.4 + 1.5 = 3.9, hence point 3 at 11.0.
    const double r = (static_cast<double>(x) - st::Thmin(p)) / st::Step(p) + 1.5;
    if (!std::isfinite(r)) return 0;
    // Clamping before the cast keeps a far-off position within the range of int; the limits -1 and
    // n + 1 still lie outside 1..n, so the caller drops the reflection.
    return static_cast<int>(std::clamp(r, -1.0, static_cast<double>(n) + 1.0));
  }
  if (n < 1 || std::isnan(x)) return 0;
  // The view starts at the pattern's first point and spans n values, so the abscissas of a pattern
  // must lie next to each other in TXV.
  return quarzel::math::Bisect_Real_Table(plat::Vector_View<const float>(&st::TXV(1, p), n), n, x);
}

// The normalised peak value of reflection k of a constant-wavelength
// pattern at abscissa x times its asymmetry factor and REFS(k, 3), as the
// point calculation forms it.
float Value_CW(int k, int p, int t, float x) {
  // This state is shared with Profile_Function, which gets only the pattern, shape, squared
  // distance and position as arguments. Widths, asymmetry values and the current phase must
  // therefore be stored here for each reflection before that call.
  ep::Peak_Shape_State_Type& ps = ep::Peak_Shape_State;
  auto PP = [&](int slot) { return st::Phase_Param(t, slot, p); };
  // tan(theta) and tan(2 theta) of the reflection from its d-spacing.
  const int w = Identity(k, p).wavelength == 2 ? 2 : 1;
  const float lambda = st::Wavelength(w, p), d = st::REFS(k, 4, p);
  if (!(d > 0.0f)) return 0.0f;
  // Bragg's law gives sin(theta) squared: lambda = 1.5 and d = 1.5 give 0.25, so tn = 0.577 (30
  // degrees) and tn2 = 1.732. A value of 1 or more has no diffraction angle and contributes zero.
  const float s2 = 0.25f * lambda * lambda / (d * d);
  if (!(s2 < 1.0f)) return 0.0f;
  const float tn = std::sqrt(s2 / (1.0f - s2));
  const float tn2 = std::tan(2.0f * std::atan(tn));

  ps.Asym_Params(3) = x;
  ps.Current_Phase = t;
  const float p2 = st::REFS(k, 2, p), H = st::REFS(k, 1, p);
  const int npr = st::Phase_Npr(t, p);
  switch (npr) {
    case 5:
    case 11:
    case 12:
      ep::Shape_Eta(t, p) = PP(17) + PP(15) * p2 + PP(33) * H;
      if (npr == 11) {
        ep::Shape_Eta_Right(t, p) = PP(49) + PP(50) * p2;
        ps.Fwhm_Right = st::HALFL(k, p);
      }
      break;
    case 6:
      // The shape value is a series in 1/2theta, scaled by 100 and 10000: at 2theta = 100 both
      // factors are 1. It is stored before Pearson_VII is called, since that call passes on
      // nothing but the pattern.
      ep::Shape_Eta(t, p) = PP(17) + 100.0f * PP(15) / p2 + 10000.0f * PP(16) / (p2 * p2);
      ep::Pearson_VII(p);
      break;
    case 7:
      ep::Shape_Eta(t, p) = st::GAM(k, p);
      break;
    default:
      break;
  }
  if (npr == 7 || npr == 12) {
    ps.Asym_Params(1) = st::SL_I(k, p) + PP(41);
    ps.Asym_Params(2) = st::DL_I(k, p) + PP(42);
  }
  // The limit is compared with the stored position, before the zero and displacement corrections.
  ps.Asym_Flag = p2 <= st::AsyLim(p) ? -1 : 0;
  ps.Fwhm = H;
  const float cs = st::Perpendicular_Shift_Flag(p) ? std::cos(p2 / RAD) : std::cos(p2 / (2.0f * RAD));
  // Same sum as the case 0 branch of Corrected_Position; the two must change together, or the
  // chosen points would no longer sit at the peaks evaluated here.
  const float pos = p2 + st::Pattern_Param(1, p) + PP(95) + (st::Pattern_Param(2, p) + PP(96)) * cs +
                    (st::Pattern_Param(3, p) + PP(97)) * std::sin(p2 / RAD);
  ps.Asym_Params(4) = pos;
  const float D = x - pos;
  ps.Delta = D;
  float s;
  if (npr == 11) {
    // The split shape has its own width on each side: HALFL above the peak position, H below it.
    const float hs = D > 0.0f ? st::HALFL(k, p) : H;
    s = D * D / (hs * hs);
  } else {
    s = D * D / (H * H);
  }
  // s is the squared distance in units of the width, so the cut-off is squared too: D = 1 and H =
  // 0.2 give 25, which a Wdt of 4 (squared 16) rejects.
  if (s > st::Wdt(p) * st::Wdt(p)) return 0.0f;
  if (npr == 4) {
    ps.Tri_D = PP(41) * 57.29578f * tn;
    ps.Tri_X = PP(15);
    ps.Tri_Y = PP(16) + PP(42) * tn;
    ep::Shape_Eta(t, p) = PP(17);
  }
  float A = 1.0f;
  if (ps.Asym_Flag != 0) {
    float fa = 0.0f, fb = 0.0f;
    ep::Gauss_Odd_Terms(D / H, fa, fb);
    // Dividing by tan(theta) and tan(2 theta) makes the correction strongest at low angles; near
    // 2theta = 90 the second part vanishes.
    A = 1.0f - ((PP(14) * fa + PP(35) * fb) / tn + (PP(36) * fa + PP(37) * fb) / tn2);
    // A strong correction could turn the factor zero or negative; the small floor keeps the sign
    // of the contribution.
    if (A <= 0.0f) A = 1.0E-4f;
  }
  return ep::Profile_Function(p, npr, s, pos) * st::REFS(k, 3, p) * A;
}

// The same for a time-of-flight pattern.
float Value_TOF(int j, int p, int t, float x) {
  const int npr = st::Phase_Npr(t, p);
  const float hl = st::HALFL(j, p), H = st::REFS(j, 1, p);
  const float eta = st::GAM(j, p), d = st::REFS(j, 4, p);
  const float alpha = st::REFS(j, 5, p), beta = st::REFS(j, 6, p);
  // Set anew for each reflection, so that the setting of the previous one does not carry over into
  // the shape calls below.
  tof::Tof_Lorentz_Flag = hl > 0.001f;
  const float pos = st::Pattern_Param(1, p) + st::Zero_i(p) + st::REFS(j, 2, p) + st::Dtt2_Total(p) * d * d;
  float omega = 0.0f;
  switch (npr) {
    case 10:
      tof::Tof_Peak_Gauss(x - st::REFS(j, 2, p), alpha, beta, H, eta, omega);
      break;
    case 9:
      tof::Tof_Peak_Gauss(x - pos, alpha, beta, H, eta, omega);
      break;
    case 13:
      tof::Tof_Peak_Voigt(x - pos, d, alpha, beta, H, eta, st::Beta1_i(p) + st::Phase_Param(t, 37, p),
                          st::Pattern_Param(9, p), omega);
      break;
    case 7: {
      float d_pos = 0.0f, d_h = 0.0f, d_eta = 0.0f, d_sl = 0.0f, d_dl = 0.0f;
      // Called with both asymmetry values zero; only omega is used, and the derivative outputs are
      // discarded.
      quarzel::asym_shapes::Asym_Pseudo_Voigt(eta, H, 0.0f, 0.0f, x, pos, d_pos, d_h, d_eta, d_sl, d_dl, omega,
                                              false, false);
      break;
    }
    default:
      return 0.0f;
  }
  return st::REFS(j, 3, p) * omega;
}

}  // namespace

void Write_Spr_File(int pattern, int n_points) {
  const int p = pattern;
  const int n = std::clamp(n_points, 0, st::MaxPOINT);
  std::string name(plat::trimmed(st::Spr_File_Name(p)));
  if (name.find('.') == std::string::npos) name += ".spr";
  int u = 0;
  quarzel::strings::Free_Logical_Unit(u);
  if (u < 0 || io::open(u, {.file = name, .status = io::Status::Replace, .action = io::Action::Write,
                            .position = io::Position::Rewind}) != 0) {
    st::Stop_Warning(" => Error opening file: " + name, 1);
    return;
  }

  // KR packs the reflection range of a point as first + R * last: with R = 1000, 12005 means
  // reflections 5 to 12.
  const int R = st::MaxREFLX;
  int n_refl = 0;
  for (int t = 1; t <= std::min(st::Nph, st::MAX_PHASES); ++t) n_refl += std::max(st::Nrefl_Phase(t, p), 0);
  n_refl = std::min(n_refl, R);

  // Ordinals of the reflections of each profile-matching phase, and the
  // points nearest to their peaks.
  std::vector<int> ordinal(static_cast<std::size_t>(n_refl) + 1, 0);
  std::vector<int> points;
  int phase = 0;
  for (int t = 1; t <= std::min(st::Nph, st::MAX_PHASES); ++t) {
    if (st::Jbt(t) != 2) continue;
    phase = t;
    int count = 0;
    for (int j = 1; j <= n_refl; ++j) {
      const ep::Reflection_Identity id = Identity(j, p);
      if (id.phase != t || id.wavelength != 1) continue;
      // Counted before the range and exclusion tests, so a reflection without a point of its own
      // still takes its number; the count restarts with each phase.
      ordinal[static_cast<std::size_t>(j)] = ++count;
      const float x = Corrected_Position(j, p, t);
      if (x > st::Thmax(p) || Excluded(p, x)) continue;
      const int i = Nearest_Point(p, n, x);
      if (i < 1 || i > n) continue;
      bool known = false;
      // Reflections that share a nearest point give one record. The scan runs back from the newest
      // point and stops at the first one below i, so with rising points it looks only at the tail.
      for (auto it = points.rbegin(); it != points.rend() && *it >= i; ++it)
        if (*it == i) {
          known = true;
          break;
        }
      if (!known) points.push_back(i);
    }
  }

  const int listed = std::max(static_cast<int>(points.size()) - 1, 0);
  int last_reflection = 0;
  // The second header number is the last reflection reaching the last listed point; the guard
  // avoids a negative index when nothing is listed.
  if (listed >= 1) last_reflection = (st::KR(points[static_cast<std::size_t>(listed - 1)], p) / R) % R;
  fio::write(u, "(a)", {"! Npoi  Neff x-unit"});
  fio::write(u, "(3i6)", {listed, last_reflection, st::Uni(p)});
  const int uni = st::Uni(p);
  // For other abscissa units the file ends after its two header records.
  if (uni != 0 && uni != 1) {
    io::close(u);
    return;
  }
  const std::string heads = "!    N   (i)  NRef1  NRef2   yobs(i)   sigma2(i)     ycal(i)    backg(i)      ";
  fio::write(u, "(a,a)", {heads, uni == 0 ? "2theta     2theta1     2theta2" : "   TOF        TOF1        TOF2"});
  fio::write(u, "(a)", {"!            jLPC_x_Omega(i)(Nref1:Nref2)   ->       Blocks of eight contributions"});

  const int max_stored = std::max(st::MaxOVERL, 0);
  std::vector<float> values;
  values.reserve(static_cast<std::size_t>(max_stored));
  for (int m = 1; m <= listed; ++m) {
    const int i = points[static_cast<std::size_t>(m - 1)];
    const int kr = st::KR(i, p);
    const int first = kr % R, last = (kr / R) % R;
    const float x = st::TXV(i, p);
    values.clear();
    int nref1 = 0, j1 = 0, j2 = 0;
    float ycal = 0.0f;
    // A first reflection of 0 means that none reaches the point, and the loop is then skipped.
    for (int j = std::max(first, 1); first > 0 && j <= std::min(last, n_refl); ++j) {
      const ep::Reflection_Identity id = Identity(j, p);
      if (id.phase != phase || id.wavelength != 1 || phase == 0) continue;
      const float c = (uni == 0 ? Value_CW(j, p, phase, x) : Value_TOF(j, p, phase, x)) * st::CORR(j, p);
      // Summed before the storage test, so ycal includes contributions beyond the MaxOVERL values
      // that are kept.
      ycal += c * st::Phase_Param(phase, 1, p) * st::FF(j, p);
      if (static_cast<int>(values.size()) >= max_stored) continue;
      if (values.empty()) {
        nref1 = ordinal[static_cast<std::size_t>(j)];
        // j1 and j2 index the list of all reflections, to fetch the stored positions, whereas
        // nref1 counts within the phase.
        j1 = j;
      }
      j2 = j;
      values.push_back(c);
    }
    // The filter above is the one that numbered the ordinals, so the stored values have
    // consecutive numbers: three values from 7 give 7 to 9. Without values the pair is 0 and -1.
    const int nref2 = nref1 + static_cast<int>(values.size()) - 1;
    const float bk = ep::Background_At_Point(i, p);
    // Columns in the order of the heading (and of the reader): net observed
    // intensity, variance, calculated intensity, background.
    fio::write(u, "(4i6,7f12.3)", {m, i, nref1, nref2, std::max(0.0f, st::Y(i, p) - bk), st::VAR(i, p), ycal, bk, x,
                                   j1 > 0 ? st::REFS(j1, 2, p) : 0.0f, j2 > 0 ? st::REFS(j2, 2, p) : 0.0f});
    // Splits the values into records of eight, the last one shorter: 19 values give 8, 8 and 3.
    for (std::size_t a = 0; a < values.size(); a += PER_RECORD) {
      std::vector<fio::OutItem> items;
      for (std::size_t b = a; b < std::min(values.size(), a + PER_RECORD); ++b) items.emplace_back(values[b]);
      fio::write(u, "(24x,8f12.4)", fio::OutList(items));
    }
  }
  io::close(u);
}

}  // namespace engine::exports
