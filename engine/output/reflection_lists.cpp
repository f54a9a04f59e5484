/*
 * Shares the observed profile of a pattern out among its calculated reflections and writes the
 * resulting intensities, squared structure factors and R-factors to the listing and the job's
 * reflection files. Phase_Reflection_Lists drives one phase: it opens the heads, lets
 * Share_Out_Ahead form values on the threads, then hands each reflection in a Line_Context to the
 * line writers and sums the agreement factors into tables. Weight_Fractions turns scale, volume
 * and ATZ into phase fractions with propagated deviations. Pattern_Agreement_Block prints from
 * those tables, so it has to come after both. The shape code works through the shared
 * Peak_Shape_State, which must be prepared for a reflection before its shape is evaluated.
 */
#include "engine/output/reflection_lists.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/lsq/normal_equations.h"
#include "engine/output/dysnomia_files.h"
#include "engine/output/final_results.h"
#include "engine/output/final_small_files.h"
#include "engine/output/microstructure_files.h"
#include "engine/pcr/pcr_codes.h"
#include "engine/profile/derivative_chain.h"
#include "engine/profile/peak_parameters_cw.h"
#include "engine/profile/peak_shape_state.h"
#include "engine/profile/peak_shapes.h"
#include "engine/profile/point_lists.h"
#include "engine/profile/pattern_walk.h"
#include "engine/profile/pow_cdr_files.h"
#include "engine/profile/reflection_values.h"
#include "engine/state/code_tables.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "platform/threads.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/profiles/tof_state.h"

namespace engine::output {

namespace st = engine::state;
namespace pf = engine::profile;
namespace io = plat::io;
namespace fio = plat::fio;

namespace {

// Units are addressed by fixed number. PHASE_HKL_UNIT is the one tested for a connection before
// its reflection lines go out, as its opening can fail in Phase_Hkl_Head; the others are written
// to as they stand.
constexpr int RPA_UNIT = 2;
constexpr int LISTING = 7;
constexpr int SUMMARY = 8;
constexpr int FOU_UNIT = 9;
constexpr int HKL_UNIT = 10;
constexpr int PHASE_HKL_UNIT = 16;
// Degrees per radian: angles are kept in degrees and divided by RAD before a sine, cosine or
// tangent.
constexpr float RAD = 57.29578f;
constexpr float TWO_PI = 6.2831853f;
constexpr int HEAD_EVERY = 60;

void Put(int unit, std::string_view fmt, std::initializer_list<fio::OutItem> items) { fio::write(unit, fmt, items); }
void Line(int unit, std::string_view text) { io::write_record(unit, text); }

std::string Name(int k) { return std::string(plat::trimmed(st::Phase_Name(k))); }
std::string Symbol(int k) { return std::string(plat::trimmed(st::Space_Group_Symbol(k))); }

// The counts of the phases are summed over the whole pattern, because reflections of different
// phases share one table and callers have to filter by phase. The sum is capped at the extent of
// IREFS so that a loop to it stays inside the table.
int Pattern_Reflections(int p) {
  int n = 0;
  for (int k = 1; k <= st::Nph; ++k) n += st::Nrefl_Phase(k, p);
  return std::min(n, static_cast<int>(st::IREFS.extent(1)));
}

// Width of point i: the distance to the next point, to the previous one at
// the last point (Step for a pattern of one point).
float Point_Width(int i, int p) {
  const int n = st::N_Points(p);
  if (i < n) return st::TXV(i + 1, p) - st::TXV(i, p);
  if (i > 1) return st::TXV(i, p) - st::TXV(i - 1, p);
  return st::Step(p);
}

// Point index of abscissa x: by the constant step, else by bisection in TXV.
int Point_Index(int p, float x) {
  // Adding 1.5 before truncation rounds to the nearest point and makes the index start at 1. With
  // Thmin 10, step 0.05 and x = 10.12 this is 2.4 + 1.5 = 3.9, so point 3 at 10.10. The result is
  // not clamped: an x outside the pattern gives an index outside 1 to N_Points, which Share_Out
  // limits itself.
  if (st::Const_Step_Flag(p) == 1 && st::Step(p) != 0.0f)
    return plat::itrunc((x - st::Thmin(p)) / st::Step(p) + 1.5f);
  const int n = st::N_Points(p);
  if (n < 1) return 1;
  return quarzel::math::Bisect_Real_Table(plat::Vector_View<const float>(&st::TXV(1, p), n), n, x);
}

// KR marks a point without reflections in two ways, by 0 or by MaxREFLX. Both have to be excluded,
// since the share-out would otherwise count points to which no reflection contributes.
bool Point_Has_Reflections(int i, int p) { return !(st::KR(i, p) == 0 || st::KR(i, p) == st::MaxREFLX); }

// The propagation-vector shift of a reflection: vector number v (signed),
// added to h, k, l of the phase's vector |v|.
void Vector_Indices(int k, int v, const Reflection_Key& r, float out[3]) {
  // The integer indices are set first, so a vector number of 0 or one beyond MAX_KVECTORS returns
  // them unshifted. For h = 1 and a first component of 0.5, v = 1 gives 1.5 and v = -1 gives 0.5.
  out[0] = static_cast<float>(r.h), out[1] = static_cast<float>(r.k), out[2] = static_cast<float>(r.l);
  if (v == 0 || std::abs(v) > st::MAX_KVECTORS) return;
  const float sg = v > 0 ? 1.0f : -1.0f;
  for (int i = 0; i < 3; ++i) out[i] += sg * st::Kvec(i + 1, std::abs(v), k);
}

// ---- Peak shape of a reflection at the points of its range -----------------------

// Sets the peak-shape state for reflection t (phase k) of a constant-
// wavelength or energy pattern as the profile calculation of the cycles
// does, for the position x.
struct Shape_Setup {
  // For Uni 1 Prepare_Shape returns early, leaving the tangents at 0 and asym false. Shape_At
  // divides by the tangents just when asym is set, so the zeros are not reached.
  int npr = 0;
  float H = 0.0f, x = 0.0f, tan1 = 0.0f, tan2 = 0.0f;
  bool asym = false;
};

// Besides the returned setup this writes the shared Peak_Shape_State and Shape_Eta, so the result
// of Shape_At holds for the reflection prepared last. Preparing another reflection between two
// points of the same one would mix their shapes.
Shape_Setup Prepare_Shape(int t, int p, int k, float x) {
  pf::Peak_Shape_State_Type& ps = pf::Peak_Shape_State;
  auto PP = [&](int slot) { return st::Phase_Param(k, slot, p); };
  Shape_Setup s;
  s.npr = st::Phase_Npr(k, p);
  s.H = st::REFS(t, 1, p);
  s.x = x;
  // The stored position without zero shift or displacement. The mixing, the asymmetry limit and
  // the tangents below use it, while the distance to a point is measured from the shifted position
  // x.
  const float p2 = st::REFS(t, 2, p);
  ps.Current_Phase = k;
  ps.Fwhm = s.H;
  ps.Asym_Params(4) = x;
  // Time of flight takes its shape from the two exponential coefficients, the widths and the
  // d-spacing instead of a mixing parameter. The Lorentzian part is switched on above a width of
  // 0.001, and the flag is set either way so that no value from an earlier reflection remains.
  if (st::Uni(p) == 1) {
    const float alpha = st::REFS(t, 5, p), beta = st::REFS(t, 6, p);
    ps.Tof_Params(1) = alpha, ps.Tof_Params(2) = beta, ps.Tof_Params(3) = s.H;
    ps.Tof_Params(4) = st::GAM(t, p), ps.Tof_Params(5) = st::Beta1_i(p) + PP(37);
    ps.Tof_Params(6) = st::REFS(t, 4, p);
    quarzel::tof_shapes::Tof_Lorentz_Flag = st::HALFL(t, p) > 0.001f;
    return s;
  }
  switch (s.npr) {
    case 5:
    case 11:
    case 12:
      // The mixing is linear in position with an extra term in the width. With PP(17) = 0.5,
      // PP(15) = 0.002, PP(33) = 0 and p2 = 50 it is 0.6. Shape 11 has a second mixing and a
      // second width for the side above the peak.
      pf::Shape_Eta(k, p) = PP(17) + PP(15) * p2 + PP(33) * s.H;
      if (s.npr == 11) {
        pf::Shape_Eta_Right(k, p) = PP(49) + PP(50) * p2;
        ps.Fwhm_Right = st::HALFL(t, p);
      }
      break;
    case 6:
      // Here the parameter varies with the inverse position, scaled so that the coefficients apply
      // unchanged at p2 = 100. At p2 = 50 the value is PP(17) + 2 PP(15) + 4 PP(16).
      pf::Shape_Eta(k, p) = PP(17) + 100.0f * PP(15) / p2 + 10000.0f * PP(16) / (p2 * p2);
      pf::Pearson_VII(p);
      break;
    case 7:
      pf::Shape_Eta(k, p) = st::GAM(t, p);
      break;
    case 4:
      pf::Shape_Eta(k, p) = PP(17);
      break;
    default:
      break;
  }
  ps.Asym_Params(1) = st::SL_I(t, p) + PP(41);
  ps.Asym_Params(2) = st::DL_I(t, p) + PP(42);
  const bool cw = st::Uni(p) != 2;
  // The correction applies to reflections at or below AsyLim and is excluded for Uni 2. The flag
  // in the shared state and the member asym must agree, as Profile_Function works with the state
  // and Shape_At with the member.
  s.asym = cw && p2 <= st::AsyLim(p);
  ps.Asym_Flag = s.asym ? -1 : 0;
  // Half of p2 in radians is the Bragg angle theta; the asymmetry terms of Shape_At are divided by
  // tan(theta) and tan(2 theta).
  const float theta = 0.5f * p2 / RAD;
  s.tan1 = std::tan(theta);
  s.tan2 = std::tan(2.0f * theta);
  if (s.npr == 4) {
    ps.Tri_D = PP(41) * RAD * s.tan1;
    ps.Tri_X = PP(15);
    ps.Tri_Y = PP(16) + PP(42) * s.tan1;
  }
  return s;
}

// The normalised shape of the prepared reflection at abscissa xi, with the
// asymmetry factor; q the squared distance in FWHM.
float Shape_At(const Shape_Setup& s, int t, int p, int k, float xi, float& q) {
  pf::Peak_Shape_State_Type& ps = pf::Peak_Shape_State;
  const float delta = xi - s.x;
  ps.Asym_Params(3) = xi;
  ps.Delta = delta;
  float h = s.H;
  // The split shape is wider or narrower above its centre: points with positive delta are measured
  // against HALFL, the others against H.
  if (s.npr == 11 && delta > 0.0f) h = st::HALFL(t, p);
  // A zero width gives a huge squared distance in place of a division by zero, so the cutoff test
  // in Share_Out drops the point.
  q = h != 0.0f ? delta * delta / (h * h) : 1.0e30f;
  if (st::Uni(p) == 1) {
    if (s.npr == 10) ps.Delta = xi - st::REFS(t, 2, p);
    // Shapes other than 9, 10 and 13 contribute nothing in a time-of-flight pattern. Share_Out
    // then finds no area and falls back on its floors.
    if (s.npr != 9 && s.npr != 10 && s.npr != 13) return 0.0f;
    return pf::Profile_Function(p, s.npr, q, s.x);
  }
  const float omega = pf::Profile_Function(p, s.npr, q, s.x);
  if (!s.asym) return omega;
  auto PP = [&](int slot) { return st::Phase_Param(k, slot, p); };
  float z1 = 0.0f, z2 = 0.0f;
  pf::Gauss_Odd_Terms(delta / s.H, z1, z2);
  // The odd Gauss terms change sign across the peak, so the factor raises one flank and lowers the
  // other. Far from the centre it could reach 0 or below; the small floor keeps the shape
  // positive, and the negated comparison catches a NaN as well.
  float a = 1.0f - (PP(14) * z1 + PP(35) * z2) / s.tan1 - (PP(36) * z1 + PP(37) * z2) / s.tan2;
  if (!(a > 0.0f)) a = 1.0e-4f;
  return omega * a;
}

// ---- One reflection ---------------------------------------------------------------

struct Reflection_Values {
  // Position with zero and shifts applied, as Final_Peak_Position gives it; REFS(2) holds the
  // unshifted one.
  float x = 0.0f;             // shifted position
  float iobs = 0.0f, icalc = 0.0f, sigma = 0.0f;
  float fobs = 0.0f, fcalc = 0.0f;
  // Divisor that takes an intensity to F2. The scale, REFS(3) and CORR are in it but the FF factor
  // is not, so term / reduce gives FF back with its sign.
  float reduce = 0.0f;        // S x REFS(3) x CORR
  float term = 0.0f;          // the intensity term S x REFS(3) x FF x CORR
};

// Each point's observed net count is divided among the reflections in proportion to their
// calculated share: the shape times the point width is summed once as it is (area) and once times
// observed over calculated net (shared). With K = 500, area 1 and a ratio of 1.1 throughout, icalc
// is 500 and iobs 550. YC must hold the final calculated profile and the background must be the
// one it was formed with.
Reflection_Values Share_Out(int t, int p, int k, float x, float reference) {
  Reflection_Values r;
  r.x = x;
  const Shape_Setup s = Prepare_Shape(t, p, k, x);
  // Wdt is the reach of a peak in units of its width. The index range is a first cut; the test of
  // q against Wdt squared decides point by point, which matters where the two sides of a split
  // peak differ in width.
  const float range = s.H * st::Wdt(p);
  const int n = st::N_Points(p);
  const int i1 = std::max(1, Point_Index(p, x - range));
  const int i2 = std::min(n, Point_Index(p, x + range));
  const float wdt2 = st::Wdt(p) * st::Wdt(p);
  double area = 0.0, shared = 0.0, var = 0.0;
  for (int i = i1; i <= i2; ++i) {
    if (!Point_Has_Reflections(i, p)) continue;
    float q = 0.0f;
    const float omega = Shape_At(s, t, p, k, st::TXV(i, p), q);
    // Written as a negated comparison so that a NaN distance is skipped too.
    if (!(q <= wdt2)) continue;
    const double c = static_cast<double>(omega) * Point_Width(i, p);
    const float b = pf::Background_At_Point(i, p);
    const double net = static_cast<double>(st::YC(i, p)) - b;
    double ratio = 1.0;
    // Where the calculated net is negligible against the reference, the quotient would be
    // meaningless. Such a point keeps the ratio 1, which counts it as observed equal to
    // calculated, and adds no variance.
    if (std::abs(net) >= 1.0e-6 * reference) {
      ratio = (static_cast<double>(st::Y(i, p)) - b) / net;
      // Variance of c (Y - b) / net with the calculated net taken as exact. For c = 1, net = 200
      // and VAR = 400 it is 0.01.
      var += (c / net) * (c / net) * st::VAR(i, p);
    }
    area += c;
    shared += c * ratio;
  }
  if (area < 1.0e-8) area = 1.0e-8;
  double factor;
  // A vanishing or negative observed share is floored and its relative deviation set to 1, so
  // sigma comes out as large as the intensity itself.
  if (shared <= 1.0e-8) {
    shared = 1.0e-8;
    factor = 1.0;
  } else {
    // Relative deviation of the share. Continuing with var = 0.01, shared = 1.1 and K = 500: 0.1 /
    // 1.1 = 0.0909, and times iobs = 550 sigma is 50.
    factor = std::sqrt(var) / shared;
  }
  const float scale = st::Phase_Param(k, 1, p);
  // An intensity that the least squares of profile matching took below 0
  // is listed with its sign.
  const double K = std::copysign(std::abs(static_cast<double>(scale) * st::REFS(t, 3, p) * st::FF(t, p) *
                                          st::CORR(t, p)),
                                 st::FF(t, p) < 0.0f ? -1.0 : 1.0);
  r.term = static_cast<float>(K);
  r.iobs = static_cast<float>(shared * K);
  r.icalc = static_cast<float>(area * K);
  r.sigma = static_cast<float>(std::abs(r.iobs * factor));
  // CORR is left out of this divisor, so fobs and fcalc still contain it; reduce includes it. The
  // two are therefore not interchangeable, and a zero scale gives 0 for both amplitudes.
  const double sr = static_cast<double>(scale) * st::REFS(t, 3, p);
  r.fobs = sr != 0.0 ? static_cast<float>(std::sqrt(std::abs(r.iobs / sr))) : 0.0f;
  r.fcalc = sr != 0.0 ? static_cast<float>(std::sqrt(std::abs(r.icalc / sr))) : 0.0f;
  r.reduce = static_cast<float>(std::abs(sr * st::CORR(t, p)));
  return r;
}

// The reflections to share out (those of phase k within the pattern, and
// beyond it those that the phase's own list keeps) with their positions,
// and their values shared out ahead on the threads when the pattern is
// large enough: reflections of a fixed number at a time, each one's sums
// formed alone as Share_Out forms them, so the values are those of the
// calling thread to the last bit.  The last one is left to the calling
// thread, whose peak-shape state then ends as it does on one thread.
struct Shared_Ahead {
  std::vector<int> index;          // by reflection: its place below, or -1
  std::vector<Reflection_Values> values;
  // Bytes and not vector<bool>: threads set neighbouring entries at the same time, and packed bits
  // would share a word between them.
  std::vector<unsigned char> ready;
};
// Reflections handed to a thread in one task. It also sets the threshold below, where fewer than
// two full runs are left to the calling thread.
constexpr int SHARE_RUN = 8;
// A point of the share-out costs about what a point of this many
// parameters costs in the walk of the points.
constexpr double SHARE_POINT_WORK = 16.0;

// Selects the reflections by the same tests as the loop in Phase_Reflection_Lists. A reflection
// selected here but skipped there would cost time, and one missed here is formed on demand by
// Shared_Values, so the printed values do not depend on the selection.
Shared_Ahead Share_Out_Ahead(int p, int k, int nref, bool own_list, float reference) {
  Shared_Ahead a;
  std::vector<int> list;
  std::vector<float> xs;
  double work = 0.0;
  // Reflections past the end matter just to the phase's own list, so its file has to be opened
  // before this call.
  const bool beyond = own_list && io::is_connected(PHASE_HKL_UNIT);
  for (int t = 1; t <= nref; ++t) {
    if (Unpack_Reflection(st::IREFS(t, p)).phase != k) continue;
    const float x = Final_Peak_Position(t, p, k, false);
    if (x > st::Thmax(p) && !beyond) continue;
    list.push_back(t);
    xs.push_back(x);
    const float range = st::REFS(t, 1, p) * st::Wdt(p);
    // The estimated work is the number of profile points within reach of the reflections. An
    // inverted range counts as 0 and not as negative work.
    work += std::max(0, Point_Index(p, x + range) - Point_Index(p, x - range) + 1);
  }
  // An empty list gives m = -1, which the next test turns away before any size is taken from it.
  // The returned index is then empty and Shared_Values forms each value when asked.
  const int m = static_cast<int>(list.size()) - 1;  // the last stays
  if (m < 2 * SHARE_RUN || !engine::profile::Worth_Threads(work * SHARE_POINT_WORK) ||
      plat::threads::count() < 2)
    return a;
  // Reflections count from 1, so nref + 1 entries let t be the index directly.
  a.index.assign(static_cast<std::size_t>(nref) + 1, -1);
  a.values.resize(static_cast<std::size_t>(m));
  a.ready.assign(static_cast<std::size_t>(m), 0);
  for (int i = 0; i < m; ++i) a.index[static_cast<std::size_t>(list[static_cast<std::size_t>(i)])] = i;
  // The task count is rounded up: 20 reflections in runs of 8 make 3 tasks, the last with 4. Each
  // task writes its own entries of values and ready, so no lock is needed.
  st::Run_On_Threads((m + SHARE_RUN - 1) / SHARE_RUN, 0, [&](int task, int /*worker*/) {
    for (int i = task * SHARE_RUN; i < std::min(m, (task + 1) * SHARE_RUN); ++i) {
      const auto u = static_cast<std::size_t>(i);
      a.values[u] = Share_Out(list[u], p, k, xs[u], reference);
      a.ready[u] = 1;
    }
  });
  return a;
}

// The values of reflection t shared out: those formed ahead, else formed now.
Reflection_Values Shared_Values(const Shared_Ahead& a, int t, int p, int k, float x, float reference) {
  // The size test covers the case where nothing was formed ahead. The reflection left to the
  // calling thread has index -1 and goes through to Share_Out.
  if (static_cast<std::size_t>(t) < a.index.size()) {
    const int i = a.index[static_cast<std::size_t>(t)];
    if (i >= 0 && a.ready[static_cast<std::size_t>(i)] != 0) return a.values[static_cast<std::size_t>(i)];
  }
  return Share_Out(t, p, k, x, reference);
}

// Value reduced to F2 (0 when the reflection has no intensity factor).
float Reduced(float v, float reduce) { return reduce > 0.0f ? v / reduce : 0.0f; }

// ---- Heads --------------------------------------------------------------------------

bool Nuclear_Magnetic(int k) { return std::abs(st::Jbt(k)) == 10 || st::Jbt(k) == -6; }

// The cases are tested in the order Listing_Line uses: nuclear and magnetic phases first, then
// shape 11, then time of flight. Changing the order in one of them would put a phase under the
// columns of another.
void Listing_Head(int p, int k) {
  const bool tof = st::Uni(p) == 1, vec = st::Nvk(k) != 0;
  const std::string hkl = vec ? "     H   K   L  IVK" : "     H   K   L";
  const std::string tail_v = vec ? "     H1        H2        H3" : "";
  Line(LISTING, "");
  if (Nuclear_Magnetic(k)) {
    Line(LISTING, "    Code=0 -> pure nuclear, Code=1 -> pure magnetic, Code=2 -> nuclear and magnetic ");
    Line(LISTING, "   No.  Code" + hkl + "  Mult     Hw         2theta      Icalc       Iobs       Imag      Sigma"
                  "      HwG     HwL       ETA       d-hkl        CORR" + tail_v);
  } else if (st::Phase_Npr(k, p) == 11) {
    Line(LISTING, "   No.  Code" + hkl + "  Mult   Hw       2theta      Icalc       Iobs      Sigma"
                  "    HwL     HwR     ETAL    ETAR     d-hkl        CORR" + tail_v);
  } else if (tof) {
    Line(LISTING, "   No.  Code" + hkl + "  Mult     Hw     2theta/TOF      Icalc       Iobs      Sigma"
                  "    HwG     HwL     ETA     d-hkl  TOF_alpha  TOF_beta     CORR" + tail_v);
  } else {
    Line(LISTING, "   No.  Code" + hkl + "  Mult     Hw         2theta      Icalc       Iobs      Sigma"
                  "      HwG     HwL       ETA       d-hkl        CORR" + tail_v);
  }
}

// A unit left connected from an earlier phase is closed first. If the opening fails, a warning is
// given and the head is skipped; the writers of the reflection lines test the connection
// themselves and so write nothing.
void Phase_Hkl_Head(int p, int k) {
  if (io::is_connected(PHASE_HKL_UNIT)) io::close(PHASE_HKL_UNIT);
  st::Open_Job_File(10, p, k);
  if (st::Open_Error_Flag) {
    st::Stop_Warning(st::Open_Error_Text, 1);
    return;
  }
  const int u = PHASE_HKL_UNIT;
  Put(u, "(A,I3,A,I3,A,A,A,F10.5,A,6F10.4)",
      {" Pattern#", p, " Phase No.: ", k, " ", Name(k), " Lambda: ", st::Wavelength(1, p), " CELL: ",
       st::Pattern_Cell(1, k, p), st::Pattern_Cell(2, k, p), st::Pattern_Cell(3, k, p), st::Pattern_Cell(4, k, p),
       st::Pattern_Cell(5, k, p), st::Pattern_Cell(6, k, p)});
  Put(u, "(I6,I4,F10.2,A,A,A)",
      {st::Nrefl_Phase(k, p), st::Tsample_Given(p), st::Tsample(p), "  SPGr: ", Symbol(k),
       "  <-- The number of effective reflections may be lower"});
  // Nvk can be negative, so its magnitude is the count. The loop is also limited to MAX_KVECTORS,
  // the range of the vector table.
  const int nvk = std::abs(st::Nvk(k));
  if (nvk > 0) {
    Put(u, "(A,I3)", {" Number of propagation vectors:", nvk});
    for (int v = 1; v <= std::min(nvk, st::MAX_KVECTORS); ++v)
      Put(u, "(I3,3F10.5)", {v, st::Kvec(1, v, k), st::Kvec(2, v, k), st::Kvec(3, v, k)});
  }
}

// The value of Hkl selects both the title lines and the column head. For -2 the title and cell are
// omitted and the column head comes first; Hkl_Line branches on the same value for the data lines.
void Hkl_File_Head(int p, int k) {
  const int hkl = st::Hkl(p), u = HKL_UNIT;
  const int nvk = std::abs(st::Nvk(k));
  if (hkl != -2) {
    Put(u, "(2(A,I3),1X,A15,1X,I6,A,I8,F8.2,A)",
        {" Pattern#", p, " Phase No.:", k, st::Phase_Name(k), st::Nrefl_Phase(k, p), " reflections, N&T: ",
         st::Tsample_Given(p), st::Tsample(p), "    (The # of eff. reflections may be lower)"});
    Put(u, "(A,6F12.5)",
        {"!  SPGR: " + Symbol(k) + ";  CELL: ", st::Pattern_Cell(1, k, p), st::Pattern_Cell(2, k, p),
         st::Pattern_Cell(3, k, p), st::Pattern_Cell(4, k, p), st::Pattern_Cell(5, k, p), st::Pattern_Cell(6, k, p)});
  }
  auto vectors = [&](std::string_view fmt) {
    for (int v = 1; v <= std::min(nvk, st::MAX_KVECTORS); ++v)
      Put(u, fmt, {v, st::Kvec(1, v, k), st::Kvec(2, v, k), st::Kvec(3, v, k)});
  };
  switch (hkl) {
    case 1:
      // The same test on Job stands in Hkl_Line, where it decides between the intensity line and
      // the structure-factor line. The two must change together for head and data to agree.
      if (std::abs(st::Job(p)) < 2 || st::Job(p) == 4)
        Line(u, " Code h   k   l  Mult     D(A)      2T         HW          Iobs       Icalc     io-ic");
      else
        Line(u, "   h   k   l Mult    Intensity    S.Factor      2T         D(A)    Q(A-1 )");
      break;
    case 2:
      Line(u, "   h   k   l    Mult  sinT/lamb    2T       Fwhm         F2      sf2");
      break;
    case -2:
      Line(u, ">  h   k   l          Fwhm         F2 ");
      break;
    case 3:
    case -3:
      Line(u, "   h   k   l    Mult    Freal       Fimag        2T            Intensity  Code");
      break;
    case 4:
      Line(u, nvk > 0 ? "(4i4,2f12.4,i4,3f8.0)" : "(3i4,2f12.4,i4,3f8.4)");
      Put(u, "(F8.4,A)", {st::Wavelength(1, p), "   0   0"});
      if (nvk > 0) {
        Put(u, "(I4)", {nvk});
        vectors("(I3,3F10.5)");
      }
      break;
    case 5:
      if (nvk > 0) {
        Line(u, "   h   k   l ivk Mult     S.Factor        2T             D(A)        Q(A-1)         F^2");
        Put(u, "(A,I3)", {" Number of propagation vectors:", nvk});
        vectors("(I3,2X,3F10.5)");
      } else {
        Put(u, "(A,F15.4)",
            {"   h   k   l  Mult     S.Factor        2T             D(A)        Q(A-1)         F^2    ATZ:", st::ATZ(k)});
      }
      break;
    default:
      break;
  }
}

// ---- Lines of one reflection ------------------------------------------------------------

struct Line_Context {
  // The listed number counts the phase's reflections within the pattern. It stays 0 for a
  // reflection past the end, which goes to Phase_Hkl_Line without a listing line.
  int p = 0, k = 0, t = 0, listed = 0;
  Reflection_Key key;
  Reflection_Values v;
  float sf2 = 0.0f;  // combined deviation reduced to F2
};

// The output items and the format string are built side by side, branch by branch. An item added
// to a branch needs its descriptor in the same place, or the values after it are printed under the
// wrong edit descriptors.
void Listing_Line(const Line_Context& c) {
  const int p = c.p, k = c.k, t = c.t;
  const bool vec = st::Nvk(k) != 0;
  const int ivk = st::IHKL(t, p);
  float hv[3];
  Vector_Indices(k, ivk, c.key, hv);
  const float H = st::REFS(t, 1, p), d = st::REFS(t, 4, p);
  // In a nuclear and magnetic phase the code column tells the kind of contribution; otherwise it
  // repeats the phase number.
  const int code = Nuclear_Magnetic(k) ? c.key.kind : k;
  std::vector<fio::OutItem> items = {c.listed, code, c.key.h, c.key.k, c.key.l};
  std::string head = "(1X,I6,I4,3X,3I4,";
  if (vec) {
    items.emplace_back(ivk);
    head += "I5,";
  }
  items.emplace_back(st::MLT(t, p));
  std::string fmt;
  const bool tof = st::Uni(p) == 1;
  if (Nuclear_Magnetic(k)) {
    // The magnetic share of the reflection, from the magnetic part that the
    // profile calculation keeps in the tail of the background column.
    float imag = c.key.kind == 1 ? c.v.icalc : 0.0f;
    // The last MaxREFLX places of the background column hold one magnetic value per reflection.
    // With 1000 points and 100 reflections as the limits, reflection 3 is at 903.
    const int tail = st::MaxPOINT - st::MaxREFLX + t;
    // A mixed reflection takes the magnetic fraction of its calculated intensity: with icalc 500,
    // a magnetic part of 20 and FF 80 it lists 125. A zero FF leaves the share at 0.
    if (c.key.kind == 2 && tail >= 1 && tail <= st::BK.extent(1) && st::FF(t, p) != 0.0f)
      imag = c.v.icalc * st::BK(tail, p) / st::FF(t, p);
    for (fio::OutItem it : {fio::OutItem(H), fio::OutItem(c.v.x), fio::OutItem(c.v.icalc), fio::OutItem(c.v.iobs),
                            fio::OutItem(imag), fio::OutItem(c.v.sigma), fio::OutItem(st::HALFG(t, p)),
                            fio::OutItem(st::HALFL(t, p)), fio::OutItem(st::GAM(t, p)), fio::OutItem(d),
                            fio::OutItem(st::CORR(t, p))})
      items.push_back(it);
    fmt = "I6,F10.6,F12.3,3F11.1,F11.3,4F10.6,F14.6";
  } else if (st::Phase_Npr(k, p) == 11) {
    auto PP = [&](int slot) { return st::Phase_Param(k, slot, p); };
    const float p2 = st::REFS(t, 2, p);
    // Both mixings are formed again for this reflection with the slots that Prepare_Shape uses,
    // because Shape_Eta holds one value per phase and pattern and not one per reflection.
    const float etal = PP(17) + PP(15) * p2 + PP(33) * H, etar = PP(49) + PP(50) * p2;
    for (fio::OutItem it : {fio::OutItem(H), fio::OutItem(c.v.x), fio::OutItem(c.v.icalc), fio::OutItem(c.v.iobs),
                            fio::OutItem(c.v.sigma), fio::OutItem(H), fio::OutItem(st::HALFL(t, p)),
                            fio::OutItem(etal), fio::OutItem(etar), fio::OutItem(d), fio::OutItem(st::CORR(t, p))})
      items.push_back(it);
    fmt = "I6,F8.3,F12.3,2F11.1,F11.3,4F8.3,F10.6,F14.6";
  } else if (tof) {
    for (fio::OutItem it : {fio::OutItem(H), fio::OutItem(c.v.x), fio::OutItem(c.v.icalc), fio::OutItem(c.v.iobs),
                            fio::OutItem(c.v.sigma), fio::OutItem(st::HALFG(t, p)), fio::OutItem(st::HALFL(t, p)),
                            fio::OutItem(st::GAM(t, p)), fio::OutItem(d), fio::OutItem(st::REFS(t, 5, p)),
                            fio::OutItem(st::REFS(t, 6, p))})
      items.push_back(it);
    fmt = "I6,F10.3,F12.3,2F11.1,F11.3,3F8.3,3F10.6";
  } else {
    for (fio::OutItem it : {fio::OutItem(H), fio::OutItem(c.v.x), fio::OutItem(c.v.icalc), fio::OutItem(c.v.iobs),
                            fio::OutItem(c.v.sigma), fio::OutItem(st::HALFG(t, p)), fio::OutItem(st::HALFL(t, p)),
                            fio::OutItem(st::GAM(t, p)), fio::OutItem(d), fio::OutItem(st::CORR(t, p))})
      items.push_back(it);
    fmt = "I6,F10.6,F12.3,2F11.1,F11.3,3F10.6,F10.6,F14.6";
  }
  // The shifted indices come last, after the columns of the branch, so the four branches can leave
  // them out of their formats.
  if (vec) {
    for (float h : hv) items.emplace_back(h);
    fmt += tof ? ",3F8.4" : ",3F10.4";
  }
  fio::write(LISTING, head + fmt + ")", items);
}

// Apart from the intensity list of Hkl 1, lines are written for kind 1 alone, which keeps one
// entry per reflection where a pattern holds several. The position printed is the stored REFS(2),
// not the shifted x of the listing.
void Hkl_Line(const Line_Context& c) {
  const int p = c.p, k = c.k, t = c.t, u = HKL_UNIT;
  const Reflection_Key& r = c.key;
  const int mult = st::MLT(t, p), ivk = st::IHKL(t, p);
  const float x = st::REFS(t, 2, p), d = st::REFS(t, 4, p), H = st::REFS(t, 1, p), f2 = st::FF(t, p);
  // From the d-spacing follow q = 2 pi / d and s = 1 / (2 d), which equals sin(theta) / lambda.
  // For d = 2 they are 3.1416 and 0.25; a zero d gives 0 for both.
  const float modf = std::sqrt(std::abs(f2)), q = d != 0.0f ? TWO_PI / d : 0.0f, s = d != 0.0f ? 0.5f / d : 0.0f;
  const bool vec = st::Nvk(k) != 0;
  const bool tof = st::Uni(p) == 1;
  switch (st::Hkl(p)) {
    case 1:
      if (std::abs(st::Job(p)) < 2 || st::Job(p) == 4) {
        if (vec) {
          float hv[3];
          Vector_Indices(k, ivk, r, hv);
          Put(u, tof ? "(I3,3F8.4,I8,F9.5,2F10.3,2F9.2)" : "(I3,3F8.4,I8,F9.5,F10.3,F10.6,2F9.2)",
              {ivk, hv[0], hv[1], hv[2], mult, d, x, H, c.v.iobs, c.v.icalc});
        } else {
          Put(u, tof ? "(I3,3I4,I6,F10.6,2F10.3,3F9.1)" : "(I3,3I4,I6,F10.6,F10.3,F10.6,3F12.1)",
              {r.kind, r.h, r.k, r.l, mult, d, x, H, c.v.iobs, c.v.icalc, c.v.iobs - c.v.icalc});
        }
      } else if (r.kind == 1) {
        Put(u, "(3I4,I5,F13.2,F12.4,F12.4,2F10.6)", {r.h, r.k, r.l, mult, c.v.icalc, modf, x, d, q});
      }
      break;
    case 2:
      if (r.kind == 1) Put(u, "(3I4,I8,F10.5,F10.4,F10.5,F12.3,F12.3)", {r.h, r.k, r.l, mult, s, x, H, f2, c.sf2});
      break;
    case -2:
      if (r.kind == 1) Put(u, "(3I4,F15.6,F15.4)", {r.h, r.k, r.l, H, f2});
      break;
    case 3:
    case -3:
      if (r.kind == 1)
        Put(u, "(3I4,I8,3F12.4,F16.4,I5)",
            {r.h, r.k, r.l, mult, st::ASFA(t, p), st::BSFA(t, p), x, c.v.icalc, st::ICOD(t, p)});
      break;
    case 4:
      if (r.kind != 1) break;
      if (vec)
        Put(u, "(4I4,2F14.4,A)", {r.h, r.k, r.l, ivk, f2, c.sf2, "   1"});
      else
        Put(u, "(3I4,2F14.4,A)", {r.h, r.k, r.l, f2, c.sf2, "   1"});
      break;
    case 5:
      if (r.kind != 1) break;
      if (vec)
        Put(u, "(4I4,I5,F14.5,F14.4,2F14.6,F14.5)", {r.h, r.k, r.l, ivk, mult, modf, x, d, q, f2});
      else
        Put(u, "(3I4,I5,F14.5,F14.4,2F14.6,F14.5)", {r.h, r.k, r.l, mult, modf, x, d, q, f2});
      break;
    default:
      break;
  }
}

// The ".fou" line (kind 1 only) and, for |Fou| = 6, the same values on the
// maximum-entropy data set.
void Fou_Line(const Line_Context& c, int mem_unit) {
  const int p = c.p, k = c.k, t = c.t, fou = st::Fou(p);
  const Reflection_Key& r = c.key;
  if (r.kind != 1) return;
  // For |Jbt| 2 or 3 the amplitude is taken from FF; for other phases it is formed from the
  // components ASFA and BSFA. The formats 1 and 2 of either sign write a line just for the former.
  const bool free_phase = std::abs(st::Jbt(k)) == 2 || std::abs(st::Jbt(k)) == 3;
  const float iobs_f2 = Reduced(c.v.iobs, c.v.reduce), icalc_f2 = Reduced(c.v.icalc, c.v.reduce);
  const float fobs = std::sqrt(std::abs(iobs_f2)), fcalc = std::sqrt(std::abs(icalc_f2));
  // From F = sqrt(I) follows sigma(F) = sigma(I) / (2 F). F2 = 100 with deviation 4 gives F = 10
  // with deviation 0.2. At F = 0 the quotient does not exist and the root of the deviation stands
  // in.
  const float sfobs = fobs > 0.0f ? c.sf2 / (2.0f * fobs) : std::sqrt(std::abs(c.sf2));
  const float a = st::ASFA(t, p), b = st::BSFA(t, p), fc = std::sqrt(a * a + b * b);
  const float phi = st::PHASEN(t, p);
  float fp, sfp;
  if (free_phase) {
    fp = std::sqrt(std::abs(st::FF(t, p)));
    sfp = fp > 0.0f ? c.sf2 / (2.0f * fp) : 0.0f;
  } else {
    fp = fc;
    sfp = 0.0f;
  }
  // An amplitude and deviation that are both near 0 would read as an exactly known zero, so the
  // deviation becomes 1.
  if (sfp < 0.01f && fp < 0.01f) sfp = 1.0f;
  const float d = st::REFS(t, 4, p), s = d != 0.0f ? 0.5f / d : 0.0f;
  const int u = FOU_UNIT;
  switch (fou) {
    case 1:
      if (free_phase) Put(u, "(3I5,4F10.4)", {r.h, r.k, r.l, fcalc, phi, fobs, sfobs});
      break;
    case -1:
      if (free_phase) Put(u, "(3I5,4F10.4)", {r.h, r.k, r.l, fp, phi, fp, sfp});
      break;
    case 2:
      if (free_phase) Put(u, "(3I4,2F8.2)", {r.h, r.k, r.l, fobs, sfobs});
      break;
    case -2:
      if (free_phase) Put(u, "(3I4,2F8.2)", {r.h, r.k, r.l, fp, sfp});
      break;
    case 3:
    case -3:
      Put(u, "(3I4,3F12.4,F8.5)", {r.h, r.k, r.l, a, b, fp, s});
      break;
    case 4:
    case -4:
      Put(u, "(3I4,3F12.4)", {r.h, r.k, r.l, fp, fc, phi * RAD});
      // PHASEN is in radians, as the cosines and sines of the cases below require, and is
      // converted to degrees for printing.
      break;
    case -6: {
      // The maximum-entropy data set of -6 holds the difference Fobs - Fcalc
      // with the calculated phase, as for integrated intensities.
      Put(u, "(3I4,3F12.4)", {r.h, r.k, r.l, fp, fc, phi * RAD});
      const float df = fobs - fcalc;
      if (mem_unit > 0) Put(mem_unit, "(3I4,3F14.6)", {r.h, r.k, r.l, df * std::cos(phi), df * std::sin(phi), sfobs});
      break;
    }
    case 6: {
      // The observed amplitude is combined with the calculated phase, since the measurement gives
      // no phase. For fobs = 10 and phi = pi / 3 the parts are 5 and 8.66. The data set gets the
      // same numbers with more digits.
      const float re = fobs * std::cos(phi), im = fobs * std::sin(phi);
      Put(u, "(3I4,3F12.4)", {r.h, r.k, r.l, re, im, sfobs});
      if (mem_unit > 0) Put(mem_unit, "(3I4,3F14.6)", {r.h, r.k, r.l, re, im, sfobs});
      break;
    }
    case 7:
      Put(u, "(3I4,2F8.2)", {r.h, r.k, r.l, fobs, sfobs});
      break;
    default:
      break;
  }
}

// The line of the reflection list of a profile-matching phase, which the
// next run reads with Irf 2: the value is the one that gives back the
// intensity term of the reflection.  For Jbt 2 the reader takes FF = Y R /
// (mult L S CORR), the intensity term S REFS(3) FF CORR being S mult L
// layer FF CORR: Y is the intensity term without the layer multiplier.  For
// Jbt -2 it takes FF = Y^2, with an intensity factor that lacks the vector
// count which generation gives the entries of some phases: Y^2 is F2 times
// the count that the entries hold.  The deviation goes with the value.  A
// line stands for every wavelength of the pattern: the first one's entries
// only.
void Phase_Hkl_Line(const Line_Context& c) {
  const int p = c.p, k = c.k, t = c.t;
  const Reflection_Key& r = c.key;
  if (r.kind != 1) return;
  // The quotient restores the signed FF of the reflection from its intensity term. It is thus the
  // fitted value and not the shared-out observed one that the next run starts from; the observed
  // data enter through the deviation.
  const float f2 = Reduced(c.v.term, c.v.reduce);
  float i, si;
  if (st::Jbt(k) == -2) {
    // Converts between the stored F2 and the reader's square, as the entries of some phases hold
    // several vectors. F2 = 50 with a count of 2 is written as an amplitude of 10, and the
    // deviation follows by the rule for a square root.
    const float kf = engine::profile::Entry_Vector_Count(k, p);
    i = std::sqrt(std::abs(f2 * kf));
    si = i > 0.0f ? c.sf2 * kf / (2.0f * i) : 0.0f;
  } else {
    float v[3] = {static_cast<float>(r.h), static_cast<float>(r.k), static_cast<float>(r.l)};
    const int ivk = st::IHKL(t, p);
    if (ivk > 0 && ivk <= st::MAX_KVECTORS)
      for (int a = 0; a < 3; ++a) v[a] += st::Kvec(a + 1, ivk, k);
    const float layer = engine::profile::Layer_Multiplier(k, v);
    // The layer multiplier is divided out because the reader applies it again. A zero multiplier
    // is replaced by 1 to keep the quotient finite.
    const float g = c.v.reduce / (layer != 0.0f ? layer : 1.0f);
    i = f2 * g;
    si = c.sf2 * g;
  }
  // Keeps the pair printable and positive in the three decimals of the format. An intensity of -5
  // with deviation 3 is raised to 1e-6, its deviation is cut to 2e-6, and the two floors then make
  // them 0.001 and 0.002. The cut at twice the intensity has to come before the floors, or a
  // deviation of 3 would stand beside 0.001.
  i = std::clamp(i, 1.0e-6f, 1.0e10f);
  si = std::min(si, 2.0f * i);
  if (!(i > 0.001f)) i = 0.001f;
  if (!(si > 0.002f)) si = 0.002f;
  const float x = st::REFS(t, 2, p), H = st::REFS(t, 1, p);
  if (st::Nvk(k) != 0)
    Put(PHASE_HKL_UNIT, "(4I4,I5,2F15.3,2(1X,F12.4))",
        {r.h, r.k, r.l, st::IHKL(t, p), st::MLT(t, p), i, si, x, H});
  else
    Put(PHASE_HKL_UNIT, "(3I4,I5,2F15.3,2(1X,F12.4))", {r.h, r.k, r.l, st::MLT(t, p), i, si, x, H});
}

}  // namespace

// ---- Public routines ------------------------------------------------------------------

Reflection_Key Unpack_Reflection(int irefs) {
  // Phases 9 to 16 are stored negated: the engine's one decoding.
  const engine::profile::Reflection_Identity id = engine::profile::Decode_Reflection(irefs);
  Reflection_Key r;
  r.phase = id.phase;
  // Keeps the low three bits of the decoded wavelength number, so 1 to 7 pass unchanged.
  // Listing_Line reads the result as the nuclear or magnetic code, and the file writers take 1 as
  // the entry to print.
  r.kind = id.wavelength & 7;
  r.h = id.h;
  r.k = id.k;
  r.l = id.l;
  return r;
}

// Adds the zero point and the shifts to the stored position without changing REFS. The lists and
// Share_Out_Ahead both call it with energy_term false, so their comparisons with Thmax agree.
float Final_Peak_Position(int t, int p, int phase, bool energy_term) {
  const float p2 = st::REFS(t, 2, p), d = st::REFS(t, 4, p);
  const float zero = st::Pattern_Param(1, p);
  switch (st::Uni(p)) {
    case 1:
      // Profile 10 stores the whole time of flight, zeros included.
      if (phase >= 1 && phase <= st::MAX_PHASES && st::Phase_Npr(phase, p) == 10) return p2;
      // The quadratic term grows with d: the stored position carries the rest, and Dtt2 times d
      // squared is added here with the two zeros.
      return p2 + zero + st::Dtt2_Total(p) * d * d + st::Zero_i(p);
    case 2:
      return p2 + zero + (energy_term && d != 0.0f ? st::Dtt2_Total(p) / (d * d) : 0.0f);
    default: {
      auto PP = [&](int slot) { return st::Phase_Param(phase, slot, p); };
      // The displacement shift goes with cos(theta), or with cos(2 theta) when the perpendicular
      // flag is set. For p2 = 60, a zero of 0.02 and a displacement of 0.1 with the flag off, 0.1
      // times cos(30) adds 0.0866 and the peak lies at 60.1066.
      const float c = st::Perpendicular_Shift_Flag(p) ? std::cos(p2 / RAD) : std::cos(p2 / (2.0f * RAD));
      // The phase's own slots 95 to 97 add to the zero, the displacement and the sin(2 theta) term
      // of the pattern, so a phase can be shifted against the others.
      return p2 + zero + (st::Pattern_Param(2, p) + PP(96)) * c + PP(95) +
             (st::Pattern_Param(3, p) + PP(97)) * std::sin(p2 / RAD);
    }
  }
}

namespace {

// d(ln w)/d(parameter) of a phase's weight w = S V ATZ / B in pattern p: the
// scale through its code, the volume through the codes of the metric
// coefficients; a parameter the phase does not depend on is absent.
void Add_Log_Weight_Gradient(int k, int p, double s, std::map<int, double>& g) {
  const int np = engine::lsq::Covariance_Extent();
  auto add = [&](int slot, double d) {
    const int n = st::Phase_Param_Code(k, slot, p);
    // A slot that is not refined has no parameter number and drops out. The upper limits keep the
    // numbers inside the covariance matrix that Weight_Fractions reads with them.
    if (n < 1 || n > np || n > st::N_Refined) return;
    // Chain rule through the slot's multiplier. The terms are added, not assigned, because several
    // slots can hold the same parameter: cell coefficients tied by symmetry each contribute to the
    // one number.
    g[n] += static_cast<double>(engine::pcr::Slot_Multiplier(st::Phase_Param_Mult(k, slot, p), n)) * d;
  };
  // ln w contains ln S, whose derivative is 1 / S; a zero scale has none and is left out.
  if (s != 0.0) add(1, 1.0 / s);
  plat::FVec<float, 6> coef{};
  for (int i = 1; i <= 6; ++i) coef(i) = st::Phase_Param(k, 5 + i, p);
  std::array<double, 6> dv{};
  // The volume terms are added just when the gradient could be formed from the six metric
  // coefficients in slots 6 to 11.
  if (engine::profile::Log_Volume_Gradient(coef, dv))
    for (int i = 0; i < 6; ++i) add(6 + i, dv[static_cast<std::size_t>(i)]);
}

}  // namespace

void Weight_Fractions(int p) {
  // f(k) = 100 w(k) / sum w: to first order df(k) = f(k) (d ln w(k) - sum_j
  // f(j)/100 d ln w(j)), propagated with the covariance of the refined
  // parameters. The fractions of a job add up to 100, so that a phase alone
  // has 100 without deviation and two phases share one deviation.
  const int nph = st::Nph;
  // A phase left out below keeps the weight 0 and an empty gradient. It then adds nothing to the
  // total or the mean and is given the fraction 0 with deviation 0.
  std::vector<double> w(static_cast<std::size_t>(nph) + 1, 0.0);
  std::vector<std::map<int, double>> grad(w.size());
  for (int k = 1; k <= nph; ++k) {
    Weight_Fraction(k) = 0.0f, Weight_Fraction_Sigma(k) = 0.0f;
    if (st::Phase_Inactive(k)) continue;
    const int jbt = std::abs(st::Jbt(k));
    if (jbt == 1 || jbt == 5) continue;
    // An unset Brindley factor becomes 1 in the table itself. The division below needs it, and
    // Pattern_Agreement_Block prints the corrected value.
    if (st::Brind(k, p) < 1.0e-4f) st::Brind(k, p) = 1.0f;
    if (st::Contrib(k, p) == 0 || (st::Jbt(k) != 0 && jbt != 3 && jbt != 4 && jbt != 6 && jbt != 10)) continue;
    const double s = st::Phase_Param(k, 1, p), vol = st::Phase_Volume(1, k, p);
    const auto kk = static_cast<std::size_t>(k);
    w[kk] = s * vol * st::ATZ(k) / st::Brind(k, p);
    Add_Log_Weight_Gradient(k, p, s, grad[kk]);
  }
  double total = 0.0;
  for (int k = 1; k <= nph; ++k) total += w[static_cast<std::size_t>(k)];
  // Without any weight the divisor becomes 1, so the fractions come out as 0 and not as NaN.
  if (total < 1.0e-11) total = 1.0;
  // The fraction-weighted mean gradient.
  std::map<int, double> mean;
  for (int k = 1; k <= nph; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    for (const auto& [n, d] : grad[kk]) mean[n] += w[kk] / total * d;
  }
  for (int k = 1; k <= nph; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const double f = 100.0 * w[kk] / total;
    Weight_Fraction(k) = static_cast<float>(f);
    if (w[kk] == 0.0) continue;
    std::map<int, double> d = grad[kk];
    // The mean is subtracted over all its parameters, including those this phase does not hold:
    // the index creates a 0 first, leaving minus the mean. That is how the scale of one phase
    // enters the deviation of another.
    for (const auto& [n, m] : mean) d[n] -= m;
    // Quadratic form of the gradient with the covariance, cross terms included. Weights 3 and 1
    // give 75 and 25; with independent scales known to 2 % each, both deviations are 75 x 0.25 x
    // 0.02 x sqrt(2) = 0.53.
    double var = 0.0;
    for (const auto& [n, dn] : d)
      for (const auto& [m, dm] : d) var += dn * dm * engine::lsq::Covariance_Element(n, m);
    // Rounding can take a variance near 0 slightly negative, which the root would turn into a NaN.
    Weight_Fraction_Sigma(k) = static_cast<float>(f * std::sqrt(std::max(var, 0.0)));
  }
}

void Phase_Reflection_Lists(int p, int k) {
  const bool own_list = std::abs(st::Jbt(k)) == 2;
  // Comes before the share-out, because Share_Out_Ahead and the loop ask whether this file is
  // connected when they decide on reflections beyond the pattern.
  if (own_list) Phase_Hkl_Head(p, k);
  Line(LISTING, "");
  const std::string dashes = " " + std::string(110, '-');
  Line(LISTING, dashes);
  Put(LISTING, "(2(A,I3),A,A30)", {" Pattern#", p, " Phase No.: ", k, " Phase name: ", st::Phase_Name(k)});
  Line(LISTING, dashes);
  // Integrated intensities have no profile to share out. The phase's file is closed here, as the
  // closing at the end of the routine is not reached.
  if (std::abs(st::Irf(k, p)) == 4 || st::Cry == 4) {
    if (io::is_connected(PHASE_HKL_UNIT)) io::close(PHASE_HKL_UNIT);
    Integrated_Phase_Statistics(p, k);
    // The CIF files and the series record read the phase's R-factor of its
    // intensities from the table, as they read that of a profile phase.
    Bragg_R_Table(p, k) = st::Phase_R_Bragg(k, p);
    return;
  }
  int mem_unit = 0;
  const bool mem = std::abs(st::Fou(p)) == 6;
  if (mem) Write_Dysnomia_Mem(k, p, mem_unit);
  const bool micro = st::Res(p) != 0;
  Microstructure_Sums ms;
  if (micro) Open_Microstructure_File(p, k);
  if (st::Fou(p) != 0 && std::abs(st::Fou(p)) != 7)
    Put(FOU_UNIT, "(A,I3,1X,A30)", {" Phase No.: ", k, st::Phase_Name(k)});
  if (st::Hkl(p) != 0 && st::Hkl(p) != 10) Hkl_File_Head(p, k);
  if (st::Rpa == 2) Write_Sav_Phase(k);

  const bool tof_table = Tof_Irf_Marked(p);
  // Scale for the test of a negligible calculated net in Share_Out. The fallback of 1 keeps the
  // threshold above 0, so the division there cannot meet a zero net.
  const float reference = Ymax(p) > 0.0f ? Ymax(p) : 1.0f;
  double sum_iobs = 0.0, sum_dif = 0.0, sum_fobs = 0.0, sum_fdif = 0.0, chi2 = 0.0;
  int counted = 0;
  const int nref = Pattern_Reflections(p);
  const Shared_Ahead ahead = Share_Out_Ahead(p, k, nref, own_list, reference);
  for (int t = 1; t <= nref; ++t) {
    Line_Context c;
    c.key = Unpack_Reflection(st::IREFS(t, p));
    if (c.key.phase != k) continue;
    const float x = Final_Peak_Position(t, p, k, false);
    c.p = p, c.k = k, c.t = t;
    if (x > st::Thmax(p)) {
      // Beyond the pattern, its tail still reaches it: the list that the
      // next run reads keeps it.
      if (own_list && io::is_connected(PHASE_HKL_UNIT)) {
        c.v = Shared_Values(ahead, t, p, k, x, reference);
        c.sf2 = Reduced(c.v.sigma, c.v.reduce);
        Phase_Hkl_Line(c);
      }
      continue;
    }
    c.v = Shared_Values(ahead, t, p, k, x, reference);
    c.sf2 = Reduced(c.v.sigma, c.v.reduce);
    // Counted after the test for the end of the pattern, so reflections kept just for the next run
    // enter neither the numbering nor the R-factors.
    ++counted;
    sum_iobs += c.v.iobs;
    sum_dif += std::abs(c.v.iobs - c.v.icalc);
    sum_fobs += c.v.fobs;
    sum_fdif += std::abs(c.v.fobs - c.v.fcalc);
    // A reflection with practically no deviation would dominate the sum or divide by zero, so it
    // is left out of chi2 while still counting in the R-factors.
    if (c.v.sigma > 1.0e-6f) {
      const double e = (static_cast<double>(c.v.iobs) - c.v.icalc) / c.v.sigma;
      chi2 += e * e;
    }
    // The head is repeated before reflections 1, 61, 121 and so on. A phase without reflections in
    // the pattern gets none.
    if ((counted - 1) % HEAD_EVERY == 0) Listing_Head(p, k);
    c.listed = counted;
    Listing_Line(c);
    // Fou_Line and Hkl_Line read BSFA as a structure-factor component, and the end of this loop
    // body overwrites it with the observed F2. They have to run before that.
    if (st::Fou(p) != 0) Fou_Line(c, mem ? mem_unit : 0);
    if (st::Hkl(p) != 0 && st::Hkl(p) != 10) Hkl_Line(c);
    if (own_list && io::is_connected(PHASE_HKL_UNIT)) Phase_Hkl_Line(c);
    if (st::Rpa == 2)
      Write_Sav_Reflection(p, c.key.h, c.key.k, c.key.l, st::MLT(t, p), c.v.iobs, x, st::REFS(t, 4, p));
    if (tof_table) {
      const float d = st::REFS(t, 4, p);
      // The last argument is the position less its linear term in d, which leaves the zero and the
      // higher terms.
      Tof_Irf_Reflection(d, st::HALFG(t, p), st::HALFL(t, p), st::REFS(t, 5, p), st::REFS(t, 6, p),
                         x - st::Dtt1_Total(p) * d);
    }
    if (micro) {
      int no_size = 0, no_strain = 0;
      const float size = Write_Microstructure_Line(p, t, c.v.icalc, c.v.iobs, ms.Size_Sum, ms.Strain_Sum,
                                                   ms.Size_Sum2, ms.Strain_Sum2, no_size, no_strain);
      // A reflection flagged as having no size or no strain is not counted, so the averages are
      // taken over those that have one.
      if (no_size != 1) ++ms.Size_Count;
      if (no_strain != 1) ++ms.Strain_Count;
      // Sizes from 15000 upwards do not enter the maximum.
      if (size < 15000.0f) ms.Size_Max = std::max(ms.Size_Max, size);
    }
    // The observed squared structure factor, for the magnetic
    // structure-factor file written after the lists.
    st::BSFA(t, p) = Reduced(c.v.iobs, c.v.reduce);
  }

  // An empty or vanishing sum is reported and set to 1, and this replaced value is what goes into
  // the table of sums.
  if (std::abs(sum_iobs) < 1.0e-6) {
    st::Write_Line_Value(" Sum(Iobs)=0 for one of the phases: have you really reflections?", 0, 0.0f, 0);
    sum_iobs = 1.0;
  }
  // Sum of the absolute differences over the sum of the observed, in percent. Observed 100 and 200
  // against calculated 90 and 210 give 100 x 20 / 300 = 6.67. The divisor is at least 1, so a
  // small or negative sum cannot inflate the factor or turn its sign.
  Bragg_R_Table(p, k) = static_cast<float>(100.0 * sum_dif / std::max(sum_iobs, 1.0));
  Rf_Table(p, k) = static_cast<float>(100.0 * sum_fdif / std::max(sum_fobs, 1.0));
  Chi2_Sum_Table(p, k) = static_cast<float>(chi2);
  Sum_Iobs_Table(p, k) = static_cast<float>(sum_iobs);

  if (mem && mem_unit > 0 && io::is_connected(mem_unit)) io::close(mem_unit);
  if (st::Hkl(p) == 1) Line(HKL_UNIT, std::string(8, ' '));
  if (micro) Microstructure_File_End(p, k, ms);
  if (io::is_connected(PHASE_HKL_UNIT)) io::close(PHASE_HKL_UNIT);
  // The files of these two shapes are written after the loop, since they need the number of
  // reflections counted in it.
  const int npr = std::abs(st::Phase_Npr(k, p));
  if (npr == 11 || npr == 12) engine::profile::Write_Pow_Cdr_Files(counted, k, p);
}

// Writes the same block to the listing and the summary. The R-factors must have been filled by
// Phase_Reflection_Lists, and the fractions by Weight_Fractions for this same pattern, as the
// fraction tables are indexed by phase alone and hold one pattern at a time.
void Pattern_Agreement_Block(int p) {
  for (int u : {LISTING, SUMMARY}) {
    const std::string dashes = "     " + std::string(53, '-');
    Line(u, "");
    Line(u, dashes);
    Put(u, "(A,I3)", {"     BRAGG R-Factors and weight fractions for Pattern #", p});
    Line(u, dashes);
    for (int k = 1; k <= st::Nph; ++k) {
      if (std::abs(st::Irf(k, p)) == 4) continue;
      const int jbt = std::abs(st::Jbt(k));
      // For |Jbt| 1 and 5 just the magnetic R-factor is printed; Weight_Fractions passes over the
      // same phases, so they have no fraction to show.
      if (jbt == 1 || jbt == 5) {
        Put(u, "(/,\" => Phase:\",I3,5X,A,/,\" => Magnetic R-factor: \",G10.3)", {k, Name(k), Bragg_R_Table(p, k)});
      } else {
        // The second entry of Phase_Volume is a variance, so its root is printed as the deviation
        // of the volume. The items must follow the order of the descriptors in the text above
        // them.
        Put(u,
            "(/,\" => Phase:\",I3,5X,A,/,\" => Bragg R-factor: \",G10.3,\"   Vol:\",F9.3,\"(\",F6.3,\")  "
            "Fract(%): \",F7.2,\"(\",F5.2,\")\",/,\" => Rf-factor=\",G10.3,\"         ATZ:\",F16.3,\"   Brindley: \",F7.4)",
            {k, Name(k), Bragg_R_Table(p, k), st::Phase_Volume(1, k, p),
             std::sqrt(std::abs(st::Phase_Volume(2, k, p))), Weight_Fraction(k), Weight_Fraction_Sigma(k),
             Rf_Table(p, k), st::ATZ(k), st::Brind(k, p)});
      }
    }
  }
  // The same figures in one fixed line per phase, without deviations and without a separate form
  // for magnetic phases.
  if (st::Rpa >= 1) {
    for (int k = 1; k <= st::Nph; ++k) {
      if (std::abs(st::Irf(k, p)) == 4) continue;
      Put(RPA_UNIT, "(\"BRAG\",I1,2F9.3,4F12.3)",
          {k, Bragg_R_Table(p, k), Rf_Table(p, k), st::Phase_Volume(1, k, p), Weight_Fraction(k), st::ATZ(k),
           st::Brind(k, p)});
    }
  }
}

}  // namespace engine::output
