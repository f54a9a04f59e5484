/*
 * Builds the reflection entries of one phase and stores them in the shared tables, either by
 * generating indices from the cell and symmetry or by reading them from a file. Every route first
 * derives limits in sin(theta)/lambda and on the pattern axis, then shifts each index triple by
 * the propagation vectors, tests it, and writes identity, multiplicity, vector number and position
 * under one running entry number. The entries of a phase follow directly on those of the phases
 * before it, so phases have to be handled in ascending order with their counts already set. Each
 * route ends by storing the phase's count and sorting its entries. The route by d-spacing range
 * works on pattern 1 alone and also mirrors its sorted entries to the top of the arrays, where
 * they serve as observations.
 */
#include "engine/profile/reflection_sources.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/data/integrated_data.h"
#include "engine/prepare/prepare_phase_setup.h"
#include "engine/profile/preferred_orientation.h"
#include "engine/profile/reflection_sort.h"
#include "engine/profile/reflection_values.h"
#include "engine/profile/voigt_widths.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_files.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/read_refusals.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/atoms/reflections_generate.h"
#include "quarzel/atoms/reflections_hkl.h"
#include "quarzel/atoms/reflections_magnetic.h"
#include "quarzel/math/math_trig.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_group_utils.h"

namespace engine::profile {

namespace st = engine::state;
namespace fio = plat::fio;
namespace qr = quarzel::reflections;
namespace qy = quarzel::symmetry;

// The helpers of this file, apart from those of the sources compiled with it.
namespace reflection_sources {
namespace {

constexpr int LISTING = 7;
constexpr int HKL_UNIT = 15;
constexpr float PI = 3.14159265f;

void Out(std::string_view line) { plat::io::write_record(LISTING, line); }

// The packed identity of indices (h, k, l), wavelength w, phase t.
// The group that generates the reflections of a phase given by the whole
// list of its operators (not magnetic): the group of its symbol when that
// is the same group, else the group closed from the list, which carries its
// lattice, Laue class and (where the table has it) setting.  False when the
// phase has no such list or it does not close.
bool Group_Of_Operators(int t, qy::Space_Group_Type& group) {
  const int ajbt = std::abs(st::Jbt(t));
  // The sign of Jbt is dropped first, so 1 and -1, 5 and -5 and so on are refused alike; the
  // caller then has to take its group from somewhere else.
  if (!st::Explicit_Operator_List(t) || ajbt == 1 || ajbt == 5 || ajbt == 10 || ajbt == 15) return false;
  const qy::Space_Group_Type& own = st::Phase_Space_Group(t);
  // The multiplicity is passed on below as the number of operators to take from Op_Symbols, so it
  // may not exceed the length of that array.
  if (own.Multiplicity < 1 || own.Multiplicity > static_cast<int>(own.Op_Symbols.size())) return false;
  // The error flag is shared state. It is cleared before each attempt so that an old error is not
  // taken for a failure of this one, and again at the end so that a failure reaches the caller
  // through the return value alone.
  qy::Clear_Symmetry_Error();
  qy::Set_SpaceGroup(st::Space_Group_Symbol(t), group);
  // A symbol that builds without error may still describe another group or setting than the
  // operator list, so it is accepted only after the comparison; otherwise the second attempt
  // closes the group from the operators themselves.
  if (!qy::Error_Flag && qy::Same_Space_Group(group, own)) return true;
  qy::Clear_Symmetry_Error();
  qy::Set_SpaceGroup(" ", group, &own.Op_Symbols, own.Multiplicity, "GEN");
  const bool ok = !qy::Error_Flag && group.Multiplicity >= 1;
  qy::Clear_Symmetry_Error();
  return ok;
}

// Lays out l, k and h in one byte each, offset by 128, then w from bit 24 and the phase from bit
// 27. For (1, 0, -2), w = 1, t = 1 this gives 126 + 32768 + 8454144 + 16777216 + 134217728 =
// 159481982. Above phase 8 the phase field holds t - 8 and the whole value is negated, so phase 9
// gives the negative of what phase 1 gives.
int Pack_Identity(int h, int k, int l, int w, int t) {
  const int body = (l + 128) + 256 * (k + 128) + 65536 * (h + 128) + (w << 24);
  return t <= 8 ? body + (t << 27) : -(body + ((t - 8) << 27));
}

// The range in which an index plus 128 stays within 0 .. 255. Outside it, the packed index would
// carry into the field of its neighbour and change another index, the wavelength or the phase.
bool Index_In_Byte(int h) { return h >= -128 && h <= 127; }

// Sums the stored counts of phases 1 .. t-1 in pattern p, which is the offset of the first entry
// of phase t. With 120 and 80 entries in phases 1 and 2, phase 3 starts at entry 201. A stale
// count of an earlier phase would make the new entries overlap or leave a gap.
int Entries_Before(int t, int p) {
  int n = 0;
  for (int q = 1; q < t; ++q) n += st::Nrefl_Phase(q, p);
  return n;
}

void Too_Many_Reflections(int p, bool listing, bool pattern_line) {
  if (listing) Out(fio::format("(a,i4,a)", {" ", st::MaxREFLX, "  Too many reflections"}));
  st::Write_Line_Value(" Too many reflections", st::MaxREFLX, 0.0f, 1);
  if (pattern_line) st::Write_Line_Value(" For pattern number: ", p, 0.0f, 1);
  st::Stop_Warning(" Too many reflections ", 1);
}

// Special reflections of phase t in pattern p matching (h, k, l, ivk): the
// last match sets SPEC_REF and ICOD of entry n.
void Mark_Special(int t, int p, int n, int h, int k, int l, int ivk) {
  const int count = st::Nsp_Ref(t, p);
  if (count < 1 || !st::Spec_Refl_HKL.allocated()) return;
  // Special reflections are numbered through all phases of the pattern, so those of the earlier
  // phases are counted first; a negative count adds nothing.
  int before = 0;
  for (int q = 1; q < t; ++q) before += std::max(st::Nsp_Ref(q, p), 0);
  for (int m = 1; m <= count && m <= st::Spec_Refl_HKL.extent(2); ++m) {
    const int diff = std::abs(st::Spec_Refl_HKL(1, m, t, p) - h) +
                     std::abs(st::Spec_Refl_HKL(2, m, t, p) - k) +
                     std::abs(st::Spec_Refl_HKL(3, m, t, p) - l) +
                     std::abs(st::Spec_Refl_HKL(4, m, t, p) - ivk);
    // The four absolute differences are integers, so a sum below 1 means that the indices and the
    // vector number all agree. The loop runs on after a match, which is why a later duplicate
    // overrides an earlier one.
    if (diff < 1) {
      st::SPEC_REF(n, p) = true;
      // Each special reflection takes five consecutive slots after the last slot of the phase, and
      // the code points at the first of them. With 3 special reflections in earlier phases and m =
      // 2, the offset is 5 * (3 + 2 - 1) + 1 = 21.
      st::ICOD(n, p) = st::Phase_Last_Slot(t) + 5 * (before + m - 1) + 1;
    }
  }
}

// A denominator of exactly zero returns the numerator unchanged, so a starting intensity never
// becomes infinite through a zero scale or correction.
float Safe_Ratio(float num, float den) { return den != 0.0f ? num / den : num; }

// ---- Limits of the generation with satellites ------------------------------------------

struct Generation_Limits {
  // smin and smax are in sin(theta)/lambda, that is 1/(2d); dmin and dmax are the matching
  // spacings, xmin and xmax the range on the axis of the pattern, and rho0 the factor put on the
  // reflection density of each entry. smin_gen is the lower end given to the generator; it differs
  // from smin at time of flight, where it is 0.
  float smin = 0.0f, smax = 0.0f, smin_gen = 0.0f;
  float dmin = 0.0f, dmax = 0.0f, xmin = 0.0f, xmax = 0.0f, rho0 = 0.0f;
};

// Turns the pattern's range into generation limits according to Uni: 0 is an angle 2theta in
// degrees, 1 a time of flight, 2 an energy, and 3 and 4 are scattering variables proportional to
// 1/d. The upper end is widened in the first three cases, because a peak centred outside the
// pattern can still have its tail inside.
Generation_Limits Satellite_Limits(int p, int t) {
  Generation_Limits g;
  auto P = [&](int slot) { return st::Phase_Param(t, slot, p); };
  const float vc = st::Phase_Cell_Record(t).Direct_Volume;
  const int np = st::N_Points(p);
  // The mean step over the whole pattern, from its first and last point; a pattern of one point
  // gets 0 instead of a division by zero.
  const float delta = np > 1 ? (st::TXV(np, p) - st::TXV(1, p)) / static_cast<float>(np - 1) : 0.0f;
  const float l1 = st::Wavelength(1, p), l2 = st::Wavelength(2, p);
  const float dlim = st::Phase_Dlim(t, p);
  const float dtt1 = st::Dtt1_Total(p);
  switch (st::Uni(p)) {
    case 0: {
      // Thmin is 2theta in degrees, so PI/360 both halves it and converts it to radians. With 10
      // degrees and a wavelength of 1.54, smin is sin(5 deg)/1.54 = 0.0566. The floor of 0.001
      // keeps dmax = 0.5/smin at 500 or less when the pattern starts at zero angle.
      g.smin = std::max(std::sin(st::Thmin(p) * PI / 360.0f) / l1, 0.001f);
      const float thm = st::Thmax(p) * PI / 360.0f;
      const float tt = std::tan(thm), c = std::cos(thm);
      // The squared width at the top angle is a quadratic in tan(theta) plus a term in 1/cos^2.
      // Refined coefficients can make it negative there, so a tiny width replaces the square root
      // in that case.
      const float h2 = P(3) * tt * tt + P(4) * tt + P(5) + P(34) / (c * c);
      float h = h2 >= 1.0e-20f ? std::sqrt(h2) : 1.0e-10f;
      if (st::Phase_Npr(t, p) == 7) {
        float total = 0.0f, eta = 0.0f;
        TCH_Fwhm_Eta(h, P(15) * tt + P(16) / c, total, eta);
        h = total;
      }
      // The margin in degrees 2theta is a multiple of the peak width, doubled when there are
      // propagation vectors. A width of 0.2 with Wdt = 10 gives 0.2 * 10 * 3 = 6 degrees, or 12
      // with vectors; short wavelengths then halve it and long ones triple it.
      float e = h * st::Wdt(p) * (st::Nvk(t) != 0 ? 6.0f : 3.0f);
      if (l1 < 0.5f) e *= 0.5f;
      if (l1 > 2.5f) e *= 3.0f;
      if (std::abs(st::Jbt(t)) == 2 && st::Nat(t) == 0) e = 0.0f;
      // The half angle is held at 1.56905103 rad, about 89.9 degrees. Past 90 degrees the sine
      // would fall again and a wider margin would give a smaller smax.
      g.smax = std::sin(std::min(thm + e * PI / 360.0f, 1.56905103f)) / l1;
      // Only a second wavelength that makes entries widens the range.
      if (Wavelength_Components(p) == 2) {
        // The same angle means a smaller sin(theta)/lambda for a longer wavelength, so a longer
        // second one lowers smin and a shorter one raises smax. For 1.5406 and 1.5444 smin is
        // multiplied by 0.9975.
        if (l2 > l1) g.smin *= l1 / l2;
        if (l2 > 0.0f && l2 < l1) g.smax *= l1 / l2;
      }
      // Since s = 1/(2d), a user limit of d = 1 keeps smax at 0.5 or below. The spacings are
      // derived afterwards, so they already include this limit and the change for the second
      // wavelength.
      if (dlim > 0.001f) g.smax = std::min(g.smax, 0.5f / dlim);
      g.smin_gen = g.smin;
      g.dmin = 0.5f / g.smax;
      g.dmax = 0.5f / g.smin;
      g.xmin = st::Thmin(p);
      g.xmax = std::min(st::Thmax(p) + e, 179.0f);
      g.rho0 = 0.877298176f * vc * delta / (l1 * l1 * l1);
      break;
    }
    case 1: {
      float x0 = st::Thmin(p);
      // When the pattern starts inside its first excluded region, the useful range begins at the
      // end of that region.
      if (st::Nex(p) > 0 && st::Excl_Low(1, p) <= x0 && x0 < st::Excl_High(1, p)) x0 = st::Excl_High(1, p);
      g.dmax = st::Thmax(p) / (st::Npr(p) == 10 ? st::Dtt1t_Total(p) : dtt1);
      const float d0 = x0 / dtt1;
      // The margin below the shortest spacing grows with the spacing: 0.55 becomes 0.47 and 1.0
      // becomes 0.85. The result is then kept at 0.1 or above, so that smax = 0.5/dmin stays at 5
      // or less.
      float dmin = d0 < 0.5f ? d0 - 0.05f : d0 < 0.6f ? d0 - 0.08f : d0 < 0.7f ? d0 - 0.1f : d0 - 0.15f;
      dmin = std::max(dmin, 0.1f);
      if (dlim > 0.001f) dmin = std::max(dmin, dlim);
      g.dmin = dmin;
      g.smin = 0.5f / g.dmax;
      g.smax = 0.5f / g.dmin;
      // The generator starts from the origin here; entries of the satellite pass are still tested
      // against smin one by one.
      g.smin_gen = 0.0f;
      g.xmin = dtt1 * g.dmin;
      g.xmax = st::Thmax(p);
      g.rho0 = 4.0f * PI * vc * delta / dtt1;
      break;
    }
    case 2: {
      float top = st::Thmax(p);
      const int ne = st::Nex(p);
      // If the last excluded region covers the top of the pattern, the useful range ends where
      // that region begins. The test against MAX_EXCLUDED comes first because ne is used as an
      // index.
      if (ne > 0 && ne <= st::MAX_EXCLUDED && st::Excl_Low(ne, p) < top && top < st::Excl_High(ne, p))
        top = st::Excl_Low(ne, p);
      // The list is built once: as at constant wavelength, the top end is
      // widened by the peak widths there, so that a reflection just outside
      // that a refined calibration brings inside has its entry; by a tenth
      // of the top energy at most, whatever widths the job gives.
      const float h2 = P(5) + P(34) + (P(3) * top + P(4)) * top;
      float h = h2 >= 1.0e-20f ? std::sqrt(h2) : 0.0f;
      if (st::Phase_Npr(t, p) == 7) {
        float total = 0.0f, eta = 0.0f;
        TCH_Fwhm_Eta(h, P(16) + P(15) * top, total, eta);
        h = total;
      }
      float e = h * st::Wdt(p) * (st::Nvk(t) != 0 ? 6.0f : 3.0f);
      if (std::abs(st::Jbt(t)) == 2 && st::Nat(t) == 0) e = 0.0f;
      // With a top energy of 100, a computed margin of 30 is cut to 10. A margin that is infinite,
      // not a number or not positive becomes 0, so bad widths cannot spoil the limits.
      e = std::isfinite(e) && e > 0.0f ? std::min(e, 0.1f * std::fabs(top)) : 0.0f;
      top += e;
      // Energy and spacing are inversely related, so the highest energy gives the smallest d and
      // the lowest energy the largest.
      g.dmin = dtt1 / top;
      g.dmax = dtt1 / st::Thmin(p);
      g.smin = 0.5f / g.dmax;
      g.smax = 0.5f / g.dmin;
      if (dlim > 0.001f) {
        g.smax = std::min(g.smax, 0.5f / dlim);
        g.dmin = 0.5f / g.smax;
      }
      g.smin_gen = g.smin;
      g.xmin = st::Thmin(p);
      g.xmax = st::Thmax(p) + e;
      g.rho0 = 4.0f * PI * vc * delta / dtt1;
      break;
    }
    case 3:
    case 4: {
      // Uni 3 counts 4 pi sin(theta)/lambda, which is divided by 4 pi; Uni 4 counts 1/d, which is
      // halved. An upper end of 2 with Uni 4 therefore gives smax = 1.
      const float f = st::Uni(p) == 3 ? 1.0f / (4.0f * PI) : 0.5f;
      g.smin = g.smin_gen = st::Thmin(p) * f;
      g.smax = st::Thmax(p) * f;
      g.xmin = st::Thmin(p);
      g.xmax = st::Thmax(p);
      g.rho0 = vc;
      break;
    }
    default:
      break;
  }
  return g;
}

// The Laue-class text that a lattice letter is followed by to build the
// group of a magnetic phase from its lattice conditions alone.
std::string Laue_Text(std::string_view laue) {
  // The text is appended to a lattice letter, so each result starts with a blank: 'I' and "4/mmm"
  // give "I 4/m m m". A class that is not listed falls back to -1, which joins nothing beyond h
  // and -h.
  const std::string l(plat::trimmed(laue));
  if (l == "-1") return " -1";
  if (l == "2/m") return " 2/m";
  if (l == "mmm") return " m m m";
  if (l == "4/m") return " 4/m";
  if (l == "4/mmm") return " 4/m m m";
  if (l == "-3") return " -3";
  if (l == "-3m") return " -3 m";
  if (l == "6/m") return " 6/m";
  if (l == "6/mmm") return " 6/m m m";
  if (l == "m-3") return " m -3";
  if (l == "m-3m") return " m -3 m";
  return " -1";
}

std::string Laue_Line(const qy::Space_Group_Type& g, int p) {
  return fio::format("(a,a5,a,i3)", {" => Laue symmetry ", g.Laue_Class,
                                     " will be used to generate HKL for pattern# ", p});
}

// The maximum of the scattering variable comes as its own argument; the satellite generation calls
// this before it cuts its range by the user's d limit, so the value printed is the uncut one.
void Generation_Report(const Generation_Limits& g, int n, float xmax) {
  Out(fio::format("(a,f8.4,a,f8.4,a)", {" => Reflections generated between S(1/d)min:", 1.0f / g.dmax,
                                        " A-1 and S(1/d)max:", 1.0f / g.dmin, " A-1"}));
  Out(fio::format("(a,f8.4,a,f8.4,a)", {" =>                                    dmax:", g.dmax,
                                        " A   and      dmin:", g.dmin, " A"}));
  Out(fio::format("(a,i6)", {" => The number of reflections generated is: ", n}));
  Out(fio::format("(a,f14.4)", {" => The max. scatt. variable (gen.ref.) is: ", xmax}));
}

// A zero wavelength gives infinite limits and undefined input gives NaN; both are caught here
// before an index box is computed from them. The upper bound also refuses finite limits that are
// absurdly large.
bool Limits_Usable(float smin, float smax) {
  return std::isfinite(smin) && std::isfinite(smax) && smax < 1.0e3f;
}

// Whether the generation up to smax can fit the reflection arrays: the
// generator walks at least the positive octant of its index box, and the
// lattice points between smin and smax (5 % more on the outer sphere), of
// which a class of equivalents holds at most 48, are its candidates.  A box
// of more than 64 points per reflection place (and more than 2^21 points)
// or more candidate classes than places cannot end in a list that fits.
bool Index_Box_Fits(const quarzel::cell::Cell_Type& cell, float smax, int capacity) {
  // The box holds the indices 0 .. maximum on each axis. For a capacity of 10000, 64 points per
  // place make 640000, so the floor of 2097152 decides; maxima of 127 on each axis give 128^3 =
  // 2097152, which just passes. Doubles are used because the product could overflow an int.
  const auto upper = qr::Reflection_Index_Maxima(cell, smax);
  double box = 1.0;
  for (int i = 1; i <= 3; ++i) box *= static_cast<double>(upper(i)) + 1.0;
  return !(box > std::max(64.0 * static_cast<double>(std::max(capacity, 1)), 2097152.0));
}

bool Generation_Fits(const quarzel::cell::Cell_Type& cell, float smin, float smax, int capacity) {
  if (!Index_Box_Fits(cell, smax, capacity)) return false;
  const double places = static_cast<double>(std::max(capacity, 1));
  const double s1 = std::max(static_cast<double>(smin), 0.0), s2 = static_cast<double>(smax);
  // In reciprocal space the radius is 2s, hence the factor 8 on the cubes; the shell volume times
  // the cell volume is the number of lattice points. A cell of 1000 with s from 0 to 0.5 gives
  // 1.05 * 4.19 * 1000 = about 4398 points, or at least 92 classes of 48.
  const double shell = 8.0 * (1.05 * s2 * s2 * s2 - s1 * s1 * s1) * 4.0 * 3.14159265358979 / 3.0;
  return !(shell * static_cast<double>(cell.Direct_Volume) / 48.0 > places);
}

// The stop for a generation that cannot fit: the phase, the pattern and the
// sin(theta)/lambda limit that asked for it.
void Generation_Too_Large(int p, int t, float smax, int capacity) {
  const std::string where = fio::format("(a,i3,a,i3,a,f12.4)", {" => Phase", t, " in pattern", p,
                                                                ": reflections up to sin(theta)/lambda =", smax});
  Out(where);
  Out(fio::format("(a,i8,a)", {"    need more room than the", capacity, " reflections of the work arrays"}));
  st::Write_Line(where);
  st::Write_Line_Value(" Too many reflections", capacity, 0.0f, 1);
  st::Stop_Warning(" Too many reflections: check the range of the pattern ", 1);
}

}  // namespace
}  // namespace reflection_sources

// ---- Generation with the satellites of the propagation vectors ------------------------------

void Generate_Satellite_Reflections(int p, int max_reflections, int iph) {
  // Works in stages: limits, choice of the symmetry, generation of a list of independent
  // reflections, then one call of the entry lambda for each fundamental and satellite vector. The
  // entry lambda does the duplicate and range tests and writes the tables; N is the last entry
  // used and n0 the offset of this phase.
  const int t = iph;
  const int cap = std::max(max_reflections, 1);
  const int n0 = reflection_sources::Entries_Before(t, p);
  int s0 = 0;
  for (int q = 1; q < t; ++q) s0 += std::max(st::Nsp_Ref(q, p), 0);
  (void)s0;
  const int nvk = std::max(st::Nvk(t), 0);
  const bool vectors = nvk != 0;
  const bool not_equiv = st::Nvk_Was_Negative(t) == 'Y';
  const bool eff = st::Eff_Moment(t);
  // Two vectors whose components all differ by less than this count as equal. It is tighter when
  // equal vectors are kept, in the case where k and -k are treated as distinct and Eff_Moment is
  // set.
  const float tol = (not_equiv && eff) ? 1.0e-5f : 1.0e-4f;
  const float kf = Vector_Count_Factor(t);
  Mark_Entries_Source(t, p, false);
  const bool shubnikov = st::Magnetic_Group_Phase(t);
  const int uni = st::Uni(p);
  const float dlim = st::Phase_Dlim(t, p);
  const quarzel::cell::Cell_Type& cell = st::Phase_Cell_Record(t);

  reflection_sources::Generation_Limits g = reflection_sources::Satellite_Limits(p, t);
  if (!reflection_sources::Limits_Usable(g.smin_gen, g.smax)) {
    st::Stop_Warning(" => The limits of the reflection generation are not defined: check the "
                     "wavelength and the range of the pattern",
                     1);
    return;
  }

  // Symmetry used for the generation.
  qy::Space_Group_Type group;
  // The sources of the symmetry are tried in order: the full operator list, the space group
  // symbol, the lattice letter with the Laue class, and the group already stored. For a Shubnikov
  // group the variable stays unset, because that generator takes the magnetic group instead.
  const int ajbt = std::abs(st::Jbt(t));
  if (st::Isy(t) != 0 && !shubnikov && reflection_sources::Group_Of_Operators(t, group)) {
    reflection_sources::Out("");
    reflection_sources::Out(reflection_sources::Laue_Line(group, p));
  } else if (st::Isy(t) != 0 && !shubnikov) {
    if (ajbt == 1 || ajbt == 5 || ajbt == 10) {
      const std::string sym(plat::trimmed(st::Space_Group_Symbol(t)));
      // A three-character symbol such as "P 1" is rewritten to "P -1", so that h and -h are
      // generated as one reflection. The change goes into the shared symbol table and stays there
      // after the call.
      if (sym.size() == 3 && sym[1] == ' ' && sym[2] == '1' &&
          std::string_view("PABCIFR").find(sym[0]) != std::string_view::npos)
        st::Space_Group_Symbol(t) = plat::fixed(std::string(1, sym[0]) + " -1", st::SPACE_GROUP_SYMBOL_LENGTH);
    }
    qy::Set_SpaceGroup(st::Space_Group_Symbol(t), group);
    reflection_sources::Out("");
    reflection_sources::Out(reflection_sources::Laue_Line(group, p));
  } else if ((ajbt == 10 || ajbt == 15) && st::Magnetic_Below_Flag(t) == 1) {
    const qy::Space_Group_Type& own = st::Phase_Space_Group(t);
    const std::string symbol = std::string(1, own.Lattice_Type) + reflection_sources::Laue_Text(own.Laue_Class);
    qy::Set_SpaceGroup(plat::fixed(symbol, st::SPACE_GROUP_SYMBOL_LENGTH), group);
    reflection_sources::Out("");
    reflection_sources::Out(reflection_sources::Laue_Line(group, p));
    reflection_sources::Out(" => Only Lattice reflection conditions are considered (magnetic phase)");
  } else if (shubnikov) {
    reflection_sources::Out(" => Full List of symmetry operators for the Shubnikov group " +
        std::string(plat::trimmed(st::Phase_Magnetic_Group(t).BNS_Symbol)) +
        " will be used to generate HKL for pattern# " + fio::format("(i3)", {p}));
  } else {
    group = st::Phase_Space_Group(t);
    reflection_sources::Out("");
    reflection_sources::Out(reflection_sources::Laue_Line(group, p));
  }

  // Generation. A satellite h +- k falls inside the range also when h lies
  // beyond it: the list reaches the range's ends widened by the longest
  // propagation vector, and every entry is then tested on its own.
  float reach = 0.0f;
  for (int n = 1; n <= nvk && n <= st::MAX_KVECTORS; ++n)
    reach = std::max(reach, qr::Hkl_Sin_Theta_Lambda(
                                plat::FVec<float, 3>{{st::Kvec(1, n, t), st::Kvec(2, n, t),
                                                      st::Kvec(3, n, t)}},
                                cell));
  const float gen_min = std::max(g.smin_gen - reach, 0.0f), gen_max = g.smax + reach;
  // The extra 0.1 matches the upper limit that the magnetic generator is given below; the size has
  // to be tested with the limit really used, before the list is allocated.
  if (!reflection_sources::Generation_Fits(cell, gen_min, shubnikov ? gen_max + 0.1f : gen_max, cap)) {
    reflection_sources::Generation_Too_Large(p, t, gen_max, cap);
    return;
  }
  plat::FArray<qr::Reflection_Type, 1> list(cap);
  int count = 0;
  if (shubnikov) {
    qr::Generate_Magnetic_Reflections(cell, st::Phase_Magnetic_Group(t), gen_max + 0.1f, count, list);
    // The count is held to the length of the list, since the loop below indexes the list up to it.
    count = std::min(count, std::min(cap, static_cast<int>(list.size())));
  } else {
    qr::Generate_Reflection_List(cell, group, true, gen_min, gen_max, count,
                                 plat::Vector_View<qr::Reflection_Type>(list));
  }
  Generation_Report(g, count, g.xmax);

  // Notices.
  if (st::Isy(t) != 0) {
    if (!shubnikov && st::Irf(t, p) == 0) {
      reflection_sources::Out(" => A new file with relevant HKLs for the present model will be written");
      reflection_sources::Out("    because isym/=0");
    } else if (st::Irf(t, p) < 0) {
      reflection_sources::Out(" => (hkl) progenitors generated from space group symbol");
      reflection_sources::Out("     a file with hkl-satellites relevant to the present model");
      reflection_sources::Out("     will be written");
    }
  }
  // The d limit is carried over to the axis of the pattern. For an angle this is Bragg's law:
  // wavelength 1.54 and d = 1 give 2 * asin(0.77) = 100.7 degrees. Small d lies at high angle and
  // high energy but at short time of flight, so there the lower end moves instead.
  if (dlim > 0.001f) {
    reflection_sources::Out(fio::format("(a,f14.6,a)", {" => Generation of reflections limited by user to d > dmin: ", dlim,
                                    " Angstroms"}));
    if (uni == 0) {
      g.xmax = std::min(g.xmax, 2.0f * quarzel::math::Asin_Deg(st::Wavelength(1, p) / (2.0f * dlim)));
      reflection_sources::Out(fio::format("(a,f14.6,a)", {"                                         2Theta(max) = ", g.xmax,
                                      " degrees "}));
    } else if (uni == 1) {
      g.xmin = std::max(g.xmin, st::Dtt1_Total(p) * dlim);
      reflection_sources::Out(fio::format("(a,f14.6,a)", {"                                         T.O.F.(min) = ", g.xmin,
                                      " micro-seconds "}));
    } else if (uni == 2) {
      g.xmax = std::min(g.xmax, st::Dtt1_Total(p) / dlim);
      reflection_sources::Out(fio::format("(a,f14.6,a)", {"                                         Energy(max) = ", g.xmax,
                                      " KeV "}));
    }
  }

  // Entries.
  const Metric_Record q = Phase_Metric(t, p);
  const int nw = Wavelength_Components(p);
  const float scale = st::Phase_Param(t, 1, p);
  // The vectors of the entries accepted so far, filled when the phase has propagation vectors.
  // Duplicates are looked up here before the loop over wavelengths, so the second wavelength of a
  // reflection is not rejected because of the first.
  std::vector<std::array<float, 3>> kept;
  int N = n0;
  bool pure_done = false;

  // One candidate vector v with its identity indices and vector number.
  auto entry = [&](const float v[3], int ih, int ik, int il, int ivk, int mult, int extra,
                   bool satellite_pass) {
    // Drops a vector already present, or present with opposite sign. With k = (0.5, 0, 0), (1 0 0)
    // + k gives 1.5 0 0, and a later -(2 0 0) + k gives -1.5 0 0, which is the same reflection and
    // is skipped. An equal vector is kept when k and -k are distinct and Eff_Moment is set; an
    // opposite one is dropped in any case.
    if (satellite_pass && vectors && !kept.empty()) {
      for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        const auto& u = *it;
        const bool same = std::abs(v[0] - u[0]) < tol && std::abs(v[1] - u[1]) < tol &&
                          std::abs(v[2] - u[2]) < tol;
        const bool opposite = std::abs(v[0] + u[0]) < tol && std::abs(v[1] + u[1]) < tol &&
                              std::abs(v[2] + u[2]) < tol;
        if (opposite || (same && !(not_equiv && eff))) return;
      }
    }
    const plat::FVec<float, 3> vv{{v[0], v[1], v[2]}};
    const float s = qr::Hkl_Sin_Theta_Lambda(vv, cell);
    // Pure propagation vectors come with satellite_pass false and skip both the duplicate and the
    // range test, so they are kept wherever they lie.
    if (satellite_pass) {
      if (s > g.smax || s < g.smin) return;
      // Two places have to be left, one for each wavelength of a doublet, so that a reflection is
      // not stored with its second entry missing.
      if (N >= cap - 1) reflection_sources::Too_Many_Reflections(p, true, false);
    }
    for (int w = 1; w <= nw; ++w) {
      const Entry_Geometry e = Entry_Position(p, t, w, v, s, std::max(N, 1), q);
      if (!e.valid) continue;
      // Without propagation vectors an entry must also lie inside the pattern's axis range, tested
      // for each wavelength. With vectors the limits in sin(theta)/lambda alone decide.
      if (!vectors && (e.x > g.xmax || e.x < g.xmin)) continue;
      if (N >= cap) reflection_sources::Too_Many_Reflections(p, true, false);
      const int i = ++N;
      if (vectors) {
        if (static_cast<int>(kept.size()) >= cap) {
          st::Write_Line_Value(" Too many reflections", st::MaxREFLX, 0.0f, 1);
          st::Stop_Warning(" Too many reflections ", 1);
        }
        kept.push_back({v[0], v[1], v[2]});
      }
      // The identity holds the integer indices before the shift, so a satellite shares them with
      // its parent reflection; the vector number in IHKL tells them apart. For a Shubnikov group
      // IHKL holds the generator's contribution code instead.
      st::IREFS(i, p) = reflection_sources::Pack_Identity(ih, ik, il, w, t);
      st::MLT(i, p) = mult;
      st::IHKL(i, p) = shubnikov ? extra : ivk;
      reflection_sources::Mark_Special(t, p, i, ih, ik, il, ivk);
      float f = 1.0f, rho = 0.0f;
      Entry_Values(Values_Source::Generation, p, t, w, i, v, e, q, f, rho);
      rho *= g.rho0;
      st::REFS(i, 3, p) = f * kf * Layer_Multiplier(t, v);
      if (ajbt == 2) {
        if (st::Nat(t) == 0) {
          float j = 0.0f;
          const Hkl_Vector hv{{v[0], v[1], v[2]}};
          if (uni == 0)
            Preferred_Orientation_Deriv(p, w, i, t, e.q2, 0.25f * e.q2, hv, q, e.sin2, j, 0);
          else if (uni == 1)
            Preferred_Orientation_TOF(p, i, t, e.q2, 0.25f * e.q2, hv, q, j, 0);
          else if (uni == 2)
            Preferred_Orientation_Value(p, i, t, e.q2, 0.25f * e.q2, hv, q, j, 0);
          const int k = Point_At(p, e.x);
          // The starting intensity comes from the measured height above background at the entry's
          // position. Where reflections crowd, rho exceeds 1 and shares the height out: a height
          // of 500, REFS(i, 1) = 0.2 and rho = 4 give 25. The floor of 0.001 keeps the result
          // positive, and the next line divides by the factors that the calculated intensity
          // carries.
          const float yb = std::abs(st::Y(k, p) - st::BK(k, p)) * st::REFS(i, 1, p) / std::max(1.0f, rho);
          st::FF(i, p) = reflection_sources::Safe_Ratio(std::max(yb, 0.001f), f * scale * st::CORR(i, p) * static_cast<float>(st::MLT(i, p)));
        } else {
          // A phase with atoms starts from its structure: job preparation
          // sets it once the scattering species of the pattern are set up.
          st::FF(i, p) = 0.0f;
        }
      }
    }
  };

  for (int r = 1; r <= count; ++r) {
    const qr::Reflection_Type& ref = list(r);
    const int h = ref.H(1), k = ref.H(2), l = ref.H(3);
    // The limit is 127 rather than -128 .. 127 because the mirrored pass stores -h, -k, -l as
    // well, and the negative of -128 would not fit its byte.
    if (std::abs(h) > 127 || std::abs(k) > 127 || std::abs(l) > 127) continue;
    const int la = st::Layer_Axis(t);
    if (la >= 1 && la <= 3) {
      const int idx[3] = {h, k, l};
      const int m = std::max(st::Layer_Order(t), 1);
      // On the layer axis, with the other two indices zero, just the multiples of the layer order
      // remain. With axis 3 and order 2, (0 0 3) is skipped and (0 0 4) kept.
      if (idx[la % 3] == 0 && idx[(la + 1) % 3] == 0 && idx[la - 1] % m != 0) continue;
    }
    // The propagation vectors alone are entered once, ahead of all satellites, so that they are in
    // the kept list when later vectors are compared. Multiplicity 2 covers k and -k together, and
    // 1 applies when the two are distinct. A zero vector is left out, and an empty generated list
    // gives no such entries.
    if (vectors && !pure_done) {
      pure_done = true;
      for (int n = 1; n <= nvk && n <= st::MAX_KVECTORS; ++n) {
        const float v[3] = {st::Kvec(1, n, t), st::Kvec(2, n, t), st::Kvec(3, n, t)};
        if (std::abs(v[0]) + std::abs(v[1]) + std::abs(v[2]) < 1.0e-5f) continue;
        entry(v, 0, 0, 0, n, not_equiv ? 1 : 2, ref.Contribution, false);
      }
    }
    // Vector number 0 stands for the unshifted reflection; Irf = -1 leaves it out and keeps the
    // satellites alone.
    const int first = st::Irf(t, p) == -1 ? 1 : 0;
    for (int n = first; n <= nvk && n <= st::MAX_KVECTORS; ++n) {
      float v[3] = {static_cast<float>(h), static_cast<float>(k), static_cast<float>(l)};
      if (n > 0)
        for (int c = 0; c < 3; ++c) v[c] += st::Kvec(c + 1, n, t);
      entry(v, h, k, l, n, ref.Mult, ref.Contribution, true);
    }
    // The list holds one of h and -h, so -h + k has to be tried too; it is the opposite of h - k,
    // the other satellite. For h = (1, 0, 0) and k = (0.25, 0, 0) the two passes give 1.25 and
    // -0.75.
    if (vectors) {
      for (int n = 1; n <= nvk && n <= st::MAX_KVECTORS; ++n) {
        float v[3] = {-static_cast<float>(h), -static_cast<float>(k), -static_cast<float>(l)};
        for (int c = 0; c < 3; ++c) v[c] += st::Kvec(c + 1, n, t);
        entry(v, -h, -k, -l, n, ref.Mult, ref.Contribution, true);
      }
    }
  }

  // Stored without the offset, because the starting place of later phases is found by adding these
  // counts.
  st::Nrefl_Phase(t, p) = N - n0;
  if (dlim > 0.001f)
    reflection_sources::Out(fio::format("(a,i8)", {" => The effective number of generated reflections is: ", N}));
  Sort_Reflections(p, st::MaxREFLX, t);
}

// ---- Generation by d-spacing range for integrated intensities -------------------------------

void Generate_Reflections(int max_reflections, int iph, const plat::FMat<float, 3>* ub) {
  // Uses pattern 1 and a single wavelength, the one stored for the phase. Unlike the satellite
  // generation, it ends the list quietly once half of the capacity is used, since the other half
  // is needed for the mirrored copies.
  const int t = iph, p = 1;
  const int cap = std::max(max_reflections, 1);
  const float lambda = st::Lambda(t, p);
  Mark_Entries_Source(t, p, false);
  float smin = std::max(std::sin(st::Thmin(p) * reflection_sources::PI / 360.0f) / lambda, 0.001f);
  float smax = std::sin(st::Thmax(p) * reflection_sources::PI / 360.0f) / lambda;
  // A zero wavelength has already been divided by above, giving infinite or undefined limits; they
  // are refused here before anything uses them. The negated comparison also catches a wavelength
  // that is not a number.
  if (!(lambda > 0.0f) || !reflection_sources::Limits_Usable(smin, smax)) {
    st::Stop_Warning(" => The limits of the reflection generation are not defined: check the "
                     "wavelength and the range of the pattern",
                     1);
    return;
  }
  const float dmax = 0.5f / smin;
  float dmin = 0.5f / smax;
  const float dlim = st::Phase_Dlim(t, p);
  if (dlim > 0.001f) {
    reflection_sources::Out(fio::format("(a,f14.6,a)", {" => Generation of reflections limited by user to d > dmin: ", dlim,
                                    " Angstroms"}));
    smax = std::min(smax, 0.5f / dlim);
    dmin = 0.5f / smax;
  }
  qy::Space_Group_Type group;
  if (st::Isy(t) != 0) {
    if (!reflection_sources::Group_Of_Operators(t, group)) qy::Set_SpaceGroup(st::Space_Group_Symbol(t), group);
  } else
    group = st::Phase_Space_Group(t);
  reflection_sources::Out("");
  reflection_sources::Out(reflection_sources::Laue_Line(group, p));

  const quarzel::cell::Cell_Type& cell = st::Phase_Cell_Record(t);
  // Just the index box is tested here: a list with too many entries is cut later by the
  // half-capacity limit and needs no refusal.
  if (!reflection_sources::Index_Box_Fits(cell, smax, cap)) {
    reflection_sources::Generation_Too_Large(p, t, smax, cap);
    return;
  }
  plat::FArray<qr::Reflection_Type, 1> list(cap);
  int m = 0;
  qr::Generate_Reflection_List(cell, group, true, smin, smax, m,
                               plat::Vector_View<qr::Reflection_Type>(list));
  reflection_sources::Out(fio::format("(a,f8.4,a,f8.4,a)", {" => Reflections generated between S(1/d)min:", 1.0f / dmax,
                                        " A-1 and S(1/d)max:", 1.0f / dmin, " A-1"}));
  reflection_sources::Out(fio::format("(a,f8.4,a,f8.4,a)", {" =>                                    dmax:", dmax,
                                        " A   and      dmin:", dmin, " A"}));
  reflection_sources::Out(fio::format("(a,i6)", {" => The number of primary reflections generated is: ", m}));
  reflection_sources::Out(fio::format("(a,f10.4)", {" => The maximum sinTheta/Lambda (gen.ref.) is: ", smax}));
  reflection_sources::Out(fio::format("(a,f10.4)", {" => The wavelength used for getting limits is: ", lambda}));

  // The phases before this one keep the first entries; every phase counts
  // against half the capacity, so that the copies at the top never meet
  // the entries below.
  const int n0 = reflection_sources::Entries_Before(t, p);
  // With a capacity of 1000 this is 498. A candidate is still stored while the count is at 498, so
  // the last one is entry 499; its copy goes to 502 when the arrays hold 1000, and the two halves
  // do not touch.
  const int half = cap / 2 - 2;
  const int nvk = std::max(st::Nvk(t), 0);
  const bool vectors = nvk != 0;
  const bool not_equiv = st::Nvk_Was_Negative(t) == 'Y';
  std::vector<plat::FVec<float, 3>> kept;
  float um[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // m1 .. m9 in storage order (column after column), so that u = M h.
  if (ub)
    for (int c = 0; c < 9; ++c) um[c] = (*ub)(c % 3 + 1, c / 3 + 1);
  int n = 0;
  bool pure_done = false;

  // Writes one entry without any range or duplicate test, which the callers have to do. The vector
  // is recorded for later comparisons when the phase has propagation vectors, and the count n
  // rises before the entry number is formed.
  auto store = [&](const plat::FVec<float, 3>& v, int ih, int ik, int il, int j, int mult) {
    const float s = qr::Hkl_Sin_Theta_Lambda(v, cell);
    if (vectors) {
      if (static_cast<int>(kept.size()) >= cap) {
        st::Write_Line_Value(" Too many reflections", st::MaxREFLX, 0.0f, 1);
        st::Stop_Warning(" Too many reflections ", 1);
      }
      kept.push_back(v);
    }
    const int i = n0 + (++n);
    st::IREFS(i, p) = reflection_sources::Pack_Identity(ih, ik, il, 1, t);
    st::MLT(i, p) = mult;
    st::IHKL(i, p) = j;
    st::REFS(i, 4, p) = s;
    st::REFS(i, 2, p) = 2.0f * quarzel::math::Asin_Deg(s * lambda);
    float gam = 1.0f;
    if (ub) {
      const float u1 = um[0] * v(1) + um[3] * v(2) + um[6] * v(3);
      const float u2 = um[1] * v(1) + um[4] * v(2) + um[7] * v(3);
      const float u3 = um[2] * v(1) + um[5] * v(2) + um[8] * v(3);
      const float uu = u1 * u1 + u2 * u2 + u3 * u3;
      // The squared sine of the angle between the rotated vector and the third axis: for u = (0,
      // 3, 4) it is 1 - 16/25 = 0.36. A zero vector gets 1, the same value as without a matrix.
      gam = uu > 0.0f ? 1.0f - u3 * u3 / uu : 1.0f;
    }
    st::GAM(i, p) = gam;
  };
  // A satellite candidate; false once the list is full.
  auto candidate = [&](const plat::FVec<float, 3>& v, int ih, int ik, int il, int j, int mult) {
    // Here a vector is dropped when any operation of the group carries it onto a kept one, a wider
    // test than the plain sign comparison of the satellite generation. A rejected candidate
    // returns true, since the search has to go on; false is kept for the full list.
    if (vectors)
      for (const auto& u : kept)
        if (qr::Hkl_Equivalent_Real(v, u, group)) return true;
    const float s = qr::Hkl_Sin_Theta_Lambda(v, cell);
    if (s > smax || s < smin) return true;
    if (n0 + n > half) return false;
    if (j == 0 && st::Irf(t, p) == -1) return true;
    store(v, ih, ik, il, j, mult);
    return true;
  };

  for (int r = 1; r <= m; ++r) {
    const qr::Reflection_Type& ref = list(r);
    const int h = ref.H(1), k = ref.H(2), l = ref.H(3);
    if (std::abs(h) > 127 || std::abs(k) > 127 || std::abs(l) > 127) continue;
    const bool zero = h == 0 || k == 0 || l == 0;
    // As in the other generation, the propagation vectors alone are entered once and without a
    // range test. They do not pass through the candidate lambda, so the capacity is tested here.
    if (vectors && !pure_done) {
      pure_done = true;
      for (int j = 1; j <= nvk && j <= st::MAX_KVECTORS; ++j) {
        const plat::FVec<float, 3> v{{st::Kvec(1, j, t), st::Kvec(2, j, t), st::Kvec(3, j, t)}};
        if (std::abs(v(1)) + std::abs(v(2)) + std::abs(v(3)) < 1.0e-5f) continue;
        if (n0 + n >= cap) break;
        store(v, 0, 0, 0, j, not_equiv ? 1 : 2);
      }
    }
    bool open = true;
    // Once a candidate finds the list full, the remaining vectors of this reflection are skipped,
    // including the mirrored pass.
    for (int j = 0; j <= nvk && j <= st::MAX_KVECTORS && open; ++j) {
      plat::FVec<float, 3> v{{static_cast<float>(h), static_cast<float>(k), static_cast<float>(l)}};
      if (j > 0)
        for (int c = 1; c <= 3; ++c) v(c) += st::Kvec(c, j, t);
      open = candidate(v, h, k, l, j, ref.Mult);
    }
    // The mirrored vectors -h + k are tried when at least one index is zero; the kept list removes
    // those equivalent to a satellite already stored.
    if (vectors && zero)
      for (int j = 1; j <= nvk && j <= st::MAX_KVECTORS && open; ++j) {
        plat::FVec<float, 3> v{{-static_cast<float>(h), -static_cast<float>(k), -static_cast<float>(l)}};
        for (int c = 1; c <= 3; ++c) v(c) += st::Kvec(c, j, t);
        open = candidate(v, -h, -k, -l, j, ref.Mult);
      }
  }

  st::Nrefl_Phase(t, p) = n;
  // The copies at the top are the phase's observations for the simulation.
  st::Nobs_Phase(t, p) = n;
  // The sort has to come before the copying, so that the copies follow the final order of the
  // entries.
  Sort_Reflections(p, st::MaxREFLX, t);
  for (int j = 1; j <= n; ++j) {
    // The copies run downward from the top, with from + to = MaxREFLX + 1. For MaxREFLX = 1000 and
    // 200 entries in earlier phases, entry 201 goes to 800 and entry 202 to 799.
    const int from = n0 + j, to = st::MaxREFLX - n0 - j + 1;
    st::IREFS(to, p) = st::IREFS(from, p);
    for (int c = 1; c <= 4; ++c) st::REFS(to, c, p) = st::REFS(from, c, p);
    st::IHKL(to, p) = st::IHKL(from, p);
    st::GAM(to, p) = st::GAM(from, p);
    st::ICOD(to, p) = 1;
    // The lambda/2 companions of the simulation are those a file would get
    // (their codes are kept with the point arrays).
    const plat::FVec<int, 3> h = engine::data::Unpack_Intensity_Indices(st::IREFS(to, p));
    const int iww = st::Nvk(t) == 0 ? engine::data::Lambda2_Companion_Code(p, t, h, 1) : 0;
    // IWW has the length of the point arrays, which may be shorter than the reflection arrays. A
    // zero code that finds no place can be left out, but a real companion would be lost, so that
    // case stops.
    if (to <= st::IWW.extent(1))
      st::IWW(to, p) = iww;
    else if (iww != 0)
      st::Stop_Warning(fio::format("(a,i8,a,i8,a)", {" The lambda/2 companions need MaxPOINT (", st::MaxPOINT,
                                                     ") >= MaxREFLX (", st::MaxREFLX, "): increase MaxPOINT"}),
                       1);
    st::SIGM(to, p) = 0.1f;
  }
  reflection_sources::Out(fio::format("(a,i6)", {" => The final number of reflections is: ", n}));
  st::Int_Stats_Type& stats = st::Int_Stats(t, p);
  stats.Nobserv = stats.Nobs = n;
  stats.SumF = stats.SumF2 = stats.SumF2w = 1.0f;
}

// ---- Reflection-list files --------------------------------------------------------------------

namespace reflection_sources {
namespace {

// The reflection file being read: its name for the messages, and the lines
// read so far (for the number of the line that a message names).
struct Hkl_File {
  std::string name;
  int line = 0;

  // The next line; false at the end of the file or on a read error.
  bool next(std::string& text) {
    // The line number rises after a successful read only, so at the end of the file it still names
    // the last line that exists.
    const int status = plat::io::read_record(HKL_UNIT, text);
    if (status != 0) return false;
    ++line;
    return true;
  }
  // The stop of a heading line: at the end of the file (no text), or one
  // whose read from text (after its column offset) failed with status.
  [[noreturn]] void header_error(std::string_view what, int status = plat::io::IOSTAT_END, std::string_view text = {},
                                 int offset = 0) {
    const std::string message = " Error reading the " + std::string(what) + " in the reflection file";
    if (text.empty()) st::Refusal_Stop(HKL_UNIT, status, "the reflection file", message);
    st::Refusal_Stop(HKL_UNIT, status, "the reflection file", message, {line, text, offset});
  }
  // The stop of a reflection line that reads but cannot be right.
  [[noreturn]] void line_error(std::string_view what, const std::string& text) {
    st::Refusal_Stop(HKL_UNIT, 0, "the reflection file", " " + std::string(what) + " in the reflection file",
                     {line, text});
  }
};

// Whether a line after the end of a phase's block reads as a reflection
// line of the items; the position in the file is kept.
bool Reflections_Follow(fio::InList items) {
  // Reads ahead with the raw record calls and not through Hkl_File, so the line count stays at the
  // line being judged. The search ends at the first line that reads as a reflection, or at the
  // heading of another phase or pattern, whose reflections do not belong to this table.
  int read = 0;
  bool found = false;
  for (std::string rec; !found && plat::io::read_record(HKL_UNIT, rec) == 0;) {
    ++read;
    if (plat::index_of(rec, "Phase No.:") > 0 || plat::index_of(rec, "Pattern#") > 0) break;
    found = !plat::is_blank(rec) && fio::read_list_text(rec, items) == 0;
  }
  // One step back for each record read, which returns the file to the line after the one being
  // judged.
  for (; read > 0; --read) plat::io::backspace(HKL_UNIT);
  return found;
}

// The values of one reflection line, read list-directed: a line with too
// few values continues on the next one.  False at the end of the file or at
// a line that does not read, the end of the phase's block; a value that is
// not a finite number, or a line that does not read with reflection lines
// after it, stops, naming the file, the line and the value; so does a file
// that ends inside a line of too few values.
bool Read_Reflection_Line(Hkl_File& f, fio::InList items, std::string& text) {
  // Collects lines until they supply all items: with h, k, l and a multiplicity wanted, "1 0 0"
  // followed by "6" is one reflection. After a false return the items may be partly filled and
  // must not be used.
  std::vector<std::string> records;
  std::string line;
  while (true) {
    if (!f.next(line)) {
      // A line of too few values at the end of the file: cut inside it.
      for (std::size_t k = 0; k < records.size(); ++k)
        if (!plat::is_blank(records[k]))
          st::Refusal_Stop(HKL_UNIT, 0, "the reflection file", " The reflection file ends inside a reflection line:",
                           {f.line - static_cast<long>(records.size() - k) + 1, records[k]});
      return false;
    }
    records.push_back(line);
    const int status = fio::read_list_records(records, items);
    if (status == 0) {
      text = records.front();
      return true;
    }
    // The end status here means that the text held too few values, not that the file ended, so
    // another line is added and the whole set is read again.
    if (status == plat::io::IOSTAT_END) continue;
    // The refused field counts its line from 1 within the collected records; adding the number of
    // the first record in the file, less one, gives the line to name in the message.
    const long first = f.line - static_cast<long>(records.size()) + 1;
    const plat::fio::Refused_Field& r = plat::fio::last_refused_field();
    const long at = first + r.line - 1;
    const std::string held = records[static_cast<std::size_t>(r.line - 1)];
    // A non-finite number is an error wherever it stands. Any other unreadable line is taken as
    // the end of the table unless further reflection lines follow it, in which case stopping
    // avoids silently losing them.
    if (status == plat::io::IOSTAT_NONFINITE || Reflections_Follow(items))
      st::Refusal_Stop(HKL_UNIT, status, "the reflection file", " Unreadable reflection line in the file",
                       {at, held, 0});
    // A line of a reflection's values with one that does not read ends the
    // table too, but is said: it may be the last reflection spoilt.
    if (const std::string bad = st::Unreadable_Item(held, static_cast<int>(items.size())); !bad.empty()) {
      const std::string warning = " => WARNING! The reflection file " + st::Place_Text(f.name, at) + " holds '" +
                                  std::string(plat::stripped(held)) + "', of which '" + bad +
                                  "' does not read: the reflections of the phase end before it";
      st::Write_Line(warning);
      Out(warning);
    }
    return false;
  }
}

struct File_Limits {
  float smax = 0.0f, xmin = 0.0f, xmax = 0.0f, density = 0.0f;
};

// The counterpart of Satellite_Limits for reflections read from a file. It has no lower limit in
// sin(theta)/lambda, because the reader tests the low end on the pattern axis with xmin.
File_Limits List_Limits(int p, int t) {
  File_Limits f;
  const quarzel::cell::Cell_Type& cell = st::Phase_Cell_Record(t);
  using quarzel::math::Cos_Deg;
  const float ca = Cos_Deg(cell.Angles(1)), cb = Cos_Deg(cell.Angles(2)), cg = Cos_Deg(cell.Angles(3));
  // The general cell volume from edges and angles; with right angles the root is 1 and the product
  // of the edges remains. The clamp at 0 keeps rounding or impossible angles from giving the root
  // of a negative number.
  const float vol = cell.Edges(1) * cell.Edges(2) * cell.Edges(3) *
                    std::sqrt(std::max(0.0f, 1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg));
  const int np = st::N_Points(p);
  const float step = np > 1 ? (st::TXV(np, p) - st::TXV(1, p)) / static_cast<float>(np - 1) : 0.0f;
  const float l1 = st::Wavelength(1, p), l2 = st::Wavelength(2, p);
  const float dlim = st::Phase_Dlim(t, p);
  const float dtt1 = st::Dtt1_Total(p);
  const auto& ww = engine::prepare::Working_Widths(p);
  switch (st::Uni(p)) {
    case 0: {
      const float thm = st::Thmax(p) * PI / 360.0f;
      const float tt = std::tan(thm);
      const float h = std::sqrt(std::abs(ww.UVW(1, 1) * tt * tt + ww.UVW(2, 1) * tt + ww.UVW(3, 1)));
      // The margin is a multiple of the width, at most 10 degrees in 2theta, and is turned into a
      // half angle in radians to be added to thm.
      float delta = std::min(h * st::Wdt(p), 10.0f) * PI / 360.0f;
      if (std::abs(st::Jbt(t)) == 2 && st::Nat(t) == 0) delta = 0.0f;
      // The half angle is held at about 89.5 degrees, so xmax, converted back two lines below,
      // does not pass 179 degrees in 2theta.
      const float th = std::min(thm + delta, 1.56206965f);
      f.smax = std::sin(th) / l1;
      f.xmax = th / (PI / 360.0f);
      f.xmin = st::Thmin(p);
      if (dlim > 0.001f) f.smax = std::min(f.smax, 0.5f / dlim);
      if (Wavelength_Components(p) == 2 && l2 > 0.0f && l2 < l1) f.smax *= l1 / l2;
      f.density = 0.877298176f * vol * step / (l1 * l1 * l1);
      break;
    }
    case 1: {
      float dmin = st::Thmin(p) / dtt1;
      dmin = dmin < 0.5f ? dmin - 0.05f : dmin < 0.6f ? dmin - 0.08f : dmin < 0.7f ? dmin - 0.1f : dmin - 0.15f;
      dmin = std::max(dmin, 0.1f);
      if (dlim > 0.001f) dmin = std::max(dmin, dlim);
      f.smax = 0.5f / dmin;
      f.xmin = dmin * dtt1;
      f.xmax = st::Thmax(p);
      f.density = 4.0f * PI * vol * step / dtt1;
      break;
    }
    case 2:
      // With d = dtt1/E, 1/(2d) is 0.5 * E/dtt1, so the highest energy sets the largest
      // sin(theta)/lambda.
      f.smax = 0.5f * st::Thmax(p) / dtt1;
      f.xmin = st::Thmin(p);
      f.xmax = st::Thmax(p);
      f.density = 4.0f * PI * vol * step / dtt1;
      break;
    case 3:
    case 4:
      f.smax = st::Uni(p) == 3 ? st::Thmax(p) / (4.0f * PI) : 0.5f * st::Thmax(p);
      f.xmin = st::Thmin(p);
      f.xmax = st::Thmax(p);
      break;
    default:
      break;
  }
  if (dlim > 0.001f) {
    Out(fio::format("(a,f14.6,a)", {" => Reading of reflections limited by user to d > ", dlim, " Angtroms"}));
    if (st::Uni(p) == 0) {
      f.xmax = std::min(f.xmax, 2.0f * quarzel::math::Asin_Deg(0.5f * l1 / dlim));
      Out(fio::format("(a,f14.6,a)", {"                                2Theta(max) = ", f.xmax, " degrees "}));
    } else if (st::Uni(p) == 1) {
      f.xmin = std::max(f.xmin, dlim * dtt1);
      Out(fio::format("(a,f14.6,a)", {"                                T.O.F.(min) = ", f.xmin, " micro-seconds "}));
    } else if (st::Uni(p) == 2) {
      f.xmax = std::min(f.xmax, dtt1 / dlim);
      Out(fio::format("(a,f14.6,a)", {"                                Energy(max) = ", f.xmax, " KeV "}));
    }
  }
  return f;
}

// The header of the phase's block: the heading line (ATZ), the count and
// the propagation vectors, the skipped lines.
void Read_Hkl_Header(Hkl_File& f, int t, int p, bool named) {
  // With a file named by the user, lines are skipped until the block with this phase's number is
  // found, so one file can serve several phases. Otherwise the first line is taken as a title. The
  // lines that follow have a fixed order, and leaving one unread would shift all later reads.
  std::string line;
  if (named) {
    while (true) {
      if (!f.next(line))
        f.header_error("phase number (\"Phase No.:\" " + std::to_string(st::Phase_File_Number(t)) + ")");
      const int k = plat::index_of(line, "Phase No.:");
      if (k < 1) continue;
      int number = 0;
      // index_of counts from 1 and the keyword has 10 characters. For a keyword at column 1 the
      // number is read from offset 10, and the same offset lets an error message point at the
      // right column.
      const int after = k - 1 + 10;  // the columns up to the keyword's end
      if (const int s = fio::read_list_text(line.substr(static_cast<std::size_t>(after)), {&number}); s != 0)
        f.header_error("phase number after \"Phase No.:\"", s, line, after);
      if (number == st::Phase_File_Number(t)) break;
    }
  } else if (!f.next(line)) {
    f.header_error("title line");
  }
  std::string heading;
  if (!f.next(heading)) f.header_error("heading line");
  // A line that starts with '!' is passed over and the next one is the heading; one such line is
  // allowed for.
  if (!heading.empty() && heading[0] == '!' && !f.next(heading)) f.header_error("heading line");
  const int a = plat::index_of(heading, "ATZ:");
  if (a > 0) {
    float atz = 0.0f;
    const int after = a - 1 + 4;  // the columns up to the keyword's end
    const int status = fio::read_list_text(heading.substr(static_cast<std::size_t>(after)), {&atz});
    // The ATZ value is optional: text that does not read leaves the stored value as it was, but a
    // number that is not finite stops the run.
    if (status == plat::io::IOSTAT_NONFINITE)
      st::Refusal_Stop(HKL_UNIT, status, "the reflection file", {}, {f.line, heading, after});
    if (status == 0) st::ATZ(t) = atz;
  }
  const int nvk = st::Nvk(t);
  const int irf = st::Irf(t, p);
  // These layouts carry an extra line just before the reflections, and a second one after the
  // vector count when there are propagation vectors.
  const bool magnetic_skip = irf == 1 && (std::abs(st::Jbt(t)) == 1 || std::abs(st::Jbt(t)) == 10);
  if (nvk != 0) {
    int count = 0;
    if (!f.next(line)) f.header_error("number of propagation vectors");
    // The count is read from fixed columns, three characters after the first 31, so shifting the
    // text of that line changes the number read.
    if (const int s = fio::read_text(line, "(31x,i3)", {&count}); s != 0)
      f.header_error("number of propagation vectors", s, line);
    if (count != nvk) {
      st::Write_Line(" => Header: " + plat::fixed(heading, 132));
      plat::io::close(HKL_UNIT);
      st::Stop_Warning(" Wrong number of k-vectors!! ", 1);
      return;
    }
    if (magnetic_skip && !f.next(line)) f.header_error("line after the number of propagation vectors");
    for (int i = 1; i <= nvk && i <= st::MAX_KVECTORS; ++i) {
      int ivk = 0;
      float k[3] = {0, 0, 0};
      if (!f.next(line)) f.header_error("propagation vectors");
      if (const int s = fio::read_list_text(line, {&ivk, &k[0], &k[1], &k[2]}); s != 0)
        f.header_error("propagation vectors", s, line);
      // A vector in the file that differs from the job's gives a warning once and nothing more.
      // Positions are computed with the job's vectors, not with those of the file.
      for (int c = 0; c < 3; ++c)
        if (std::abs(k[c] - st::Kvec(c + 1, i, t)) >= 1.0e-4f) {
          st::Write_Line_Value(" Warning! difference between read and supplied K-vectors:", ivk, 0.0f, 1);
          break;
        }
    }
  }
  if (magnetic_skip && !f.next(line)) f.header_error("line before the reflections");
}

}  // namespace
}  // namespace reflection_sources

void Read_Reflection_List(int p, int bound, int iph) {
  const fio::Largest_Value limit(st::LARGEST_DATA_VALUE);
  const int t = iph;
  const reflection_sources::File_Limits lim = reflection_sources::List_Limits(p, t);
  // Entries are appended after those of the earlier phases; n is the last entry used, and n_start
  // is needed at the end to get the count of this phase.
  const int n_start = reflection_sources::Entries_Before(t, p);
  int n = n_start;
  Mark_Entries_Source(t, p, true);
  reflection_sources::Out("");
  reflection_sources::Out(" => Given Laue symmetry " + plat::fixed(st::Phase_Space_Group(t).Laue_Class, 5) +
      " Indices are read from file");

  reflection_sources::Hkl_File f;
  const std::string given(plat::trimmed(st::Hkl_File_Name(t, p)));
  // Without a given name the job's own file is opened; with one, the same name test later makes
  // the header search for the phase's block.
  if (given.empty()) {
    st::Open_Job_File(6, p, t);
    if (st::Open_Error_Flag) {
      st::Stop_Warning(plat::fixed(st::Open_Error_Text, st::FILE_CODE_LENGTH), 1);
      return;
    }
    f.name = std::string(plat::trimmed(st::Open_File_Name));
  } else {
    plat::io::OpenSpec spec;
    spec.file = given;
    spec.status = plat::io::Status::Old;
    spec.action = plat::io::Action::Read;
    spec.position = plat::io::Position::Rewind;
    if (plat::io::open(reflection_sources::HKL_UNIT, spec) != 0) {
      st::Stop_Warning(" => Error opening the file " + given, 1);
      return;
    }
    f.name = given;
    reflection_sources::Out(" => Reflections file name: " + given);
  }
  Read_Hkl_Header(f, t, p, !given.empty());

  const int nvk = st::Nvk(t);
  const int irf = st::Irf(t, p);
  const int airf = std::abs(irf);
  const int jbt = st::Jbt(t);
  const bool sol = st::Sol(t) == 1;
  const quarzel::cell::Cell_Type& cell = st::Phase_Cell_Record(t);
  const Metric_Record q = Phase_Metric(t, p);
  const int nw = Wavelength_Components(p);
  const float scale = st::Phase_Param(t, 1, p);
  const int uni = st::Uni(p);

  // The first line after the header. It is kept so that an empty table can be told from a file
  // that ends before its table.
  const int table_line = f.line + 1;
  int lines_read = 0;
  while (true) {
    int h = 0, k = 0, l = 0, ivk = 0, mult = 0;
    float x = 0.0f, y = 0.0f, a = 0.0f, b = 0.0f;
    // The columns depend on the job: h k l, the vector number if there are vectors, the
    // multiplicity, then one value for Irf of 1 with Sol or of 2, or two values for 3. The
    // variables are declared anew for each line, so a column that is not read counts as 0.
    std::vector<fio::InItem> items = {&h, &k, &l};
    if (nvk != 0) items.emplace_back(&ivk);
    items.emplace_back(&mult);
    if (airf == 1 && sol) items.emplace_back(&x);
    if (airf == 2) items.emplace_back(&y);
    if (airf == 3) {
      items.emplace_back(&a);
      items.emplace_back(&b);
    }
    std::string text;
    if (!Read_Reflection_Line(f, fio::InList(items.data(), items.size()), text)) break;
    ++lines_read;
    // The checks have to come before packing and before the vector number is used as an index into
    // Kvec.
    if (!reflection_sources::Index_In_Byte(h) || !reflection_sources::Index_In_Byte(k) || !reflection_sources::Index_In_Byte(l))
      f.line_error("Miller index outside -128 .. 127", text);
    if (ivk < 0 || ivk > nvk || ivk > st::MAX_KVECTORS) f.line_error("Propagation-vector number outside 0 .. Nvk", text);
    if (mult < 1) f.line_error("Multiplicity below 1", text);

    float v[3] = {static_cast<float>(h), static_cast<float>(k), static_cast<float>(l)};
    if (ivk != 0)
      for (int c = 0; c < 3; ++c) v[c] += st::Kvec(c + 1, ivk, t);
    const plat::FVec<float, 3> vv{{v[0], v[1], v[2]}};
    const float s = qr::Hkl_Sin_Theta_Lambda(vv, cell);
    // A propagation vector alone (indices 0 0 0) is kept wherever it lies,
    // as generation keeps it: its tail may reach the pattern.
    const bool pure_vector = h == 0 && k == 0 && l == 0 && ivk != 0;
    // The line was already counted as read, so a table that lies wholly outside the range leaves
    // the phase without entries but is not reported as empty.
    if (s > lim.smax && !pure_vector) continue;
    // Leaves room for both wavelengths of a doublet: with a bound of 1000 the last reflection
    // accepted starts at n = 998 and fills 999 and 1000. The file is closed before the stop.
    if (n > bound - 2) {
      plat::io::close(reflection_sources::HKL_UNIT);
      reflection_sources::Too_Many_Reflections(p, true, true);
    }
    for (int j = 1; j <= nw; ++j) {
      const Entry_Geometry e = Entry_Position(p, t, j, v, s, std::max(n, 1), q);
      if (!e.valid || (!pure_vector && (e.x > lim.xmax || e.x < lim.xmin))) continue;
      const int i = ++n;
      st::IREFS(i, p) = reflection_sources::Pack_Identity(h, k, l, j, t);
      st::MLT(i, p) = mult;
      st::IHKL(i, p) = ivk;
      reflection_sources::Mark_Special(t, p, i, h, k, l, ivk);
      float L = 1.0f, rho = 0.0f;
      Entry_Values(Values_Source::File, p, t, j, i, v, e, q, L, rho);
      rho *= lim.density;
      st::REFS(i, 3, p) = Layer_Multiplier(t, v) * L;
      const float R = j == 2 ? st::Wavelength_Weight(2, p) : 1.0f;
      const float fm = static_cast<float>(mult);
      if (std::abs(jbt) == 2 || std::abs(jbt) == 3) {
        // In these cases the file value is an amplitude and is squared. For the positive types
        // below it is an intensity, from which the multiplicity and the correction factors are
        // divided out.
        if (jbt == -3 || (jbt == -2 && airf == 2)) st::FF(i, p) = y * y;
        float jj = 0.0f;
        const Hkl_Vector hv{{v[0], v[1], v[2]}};
        if (uni == 0)
          Preferred_Orientation_Deriv(p, j, i, t, e.q2, 0.25f * e.q2, hv, q, e.sin2, jj, 0);
        else if (uni == 1)
          Preferred_Orientation_TOF(p, i, t, e.q2, 0.25f * e.q2, hv, q, jj, 0);
        else if (uni == 2)
          Preferred_Orientation_Value(p, i, t, e.q2, 0.25f * e.q2, hv, q, jj, 0);
      } else if (airf == 2) {
        // For the other phase types the value read replaces the layer multiplier that was stored
        // just before, so this assignment has to come second.
        st::REFS(i, 3, p) = y * L;
      }
      if (airf == 3) {
        st::ASFA(i, p) = a;
        st::BSFA(i, p) = b;
      }
      if (sol && airf == 1) st::PHASEN(i, p) = x;
      // With y = 1200, R = 0.5, multiplicity 6, L = 2 and a correction of 1, the result is 600/12
      // = 50. The second form divides by the phase scale too, so a scale of 0.1 gives 500.
      if (jbt == 3)
        st::FF(i, p) = reflection_sources::Safe_Ratio(y * R, fm * L * st::CORR(i, p));
      else if (jbt == 2 && airf == 2)
        st::FF(i, p) = reflection_sources::Safe_Ratio(y * R, fm * L * scale * st::CORR(i, p));
      // With no intensity in the file, the starting value is taken from the measured height above
      // background, shared out where rho exceeds 1, as in the generation.
      if (std::abs(jbt) == 2 && airf == 1) {
        const int pt = Point_At(p, e.x);
        float val = std::abs(st::Y(pt, p) - st::BK(pt, p)) * st::REFS(i, 1, p) / std::max(1.0f, rho);
        val = std::max(val, 0.001f);
        st::FF(i, p) = reflection_sources::Safe_Ratio(val * R, fm * L * scale);
      }
    }
  }

  // A table without a line that reads gives the phase no reflection; the
  // file may end before it.
  if (lines_read == 0 && f.line < table_line)
    st::Refusal_Stop(reflection_sources::HKL_UNIT, plat::io::IOSTAT_END, "the reflection file",
                     " No reflection in the table of the reflection file:");
  if (lines_read == 0)
    st::Refusal_Stop(reflection_sources::HKL_UNIT, 0, "the reflection file", " No reflection in the table of the reflection file",
                     {table_line});
  st::Nrefl_Phase(t, p) = n - n_start;
  reflection_sources::Out("");
  reflection_sources::Out(fio::format("(a,i3,a,i3,a,i6)", {" => The Number of Reflections read for phase ", t, " and pattern# ", p,
                                       " is: ", n - n_start}));
  plat::io::close(reflection_sources::HKL_UNIT);
  // Sorted after the count is stored and the file closed; the entries of the phase may be
  // renumbered here, so no entry number from the loop above stays valid.
  Sort_Reflections(p, bound, t);
}

}  // namespace engine::profile
