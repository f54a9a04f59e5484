/*
 * Prepares one constant-wavelength reflection for the point routine and keeps the tables that tell
 * which reflection owns which ring row. Peak_Parameters_CW unpacks the reflection, forms its
 * position and widths, takes its structure factor, stores the terms that its points need and fills
 * its row of derivative entries. A ring row is released first and claimed only once the terms are
 * stored, so a reflection that drops out early leaves the row without an owner. Reflections of a
 * pattern must come in increasing order, because a step back counts as a new pass. Preparation on
 * several threads goes between Begin_Threaded_Reflections and End_Threaded_Reflections.
 */
#include "engine/profile/peak_parameters_cw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/profile/derivative_entries.h"
#include "engine/profile/fast_cw_paths.h"
#include "engine/profile/metric_record.h"
#include "engine/profile/microstructure.h"
#include "engine/profile/point_reach.h"
#include "engine/profile/preferred_orientation.h"
#include "engine/profile/ring_rows.h"
#include "engine/profile/slot_terms.h"
#include "engine/profile/voigt_widths.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/crystal_strfac.h"
#include "engine/strfac/group_strfac.h"
#include "engine/strfac/magnetic_strfac.h"
#include "engine/strfac/tls_groups.h"
#include "platform/fio.h"
#include "platform/io.h"

namespace engine::profile {

namespace st = engine::state;

namespace {

constexpr int LISTING_UNIT = 7;
// Takes theta in radians straight to 2theta in degrees: theta 0.25 gives 28.65.
constexpr float TWO_DEG = 114.59155f;  // 360/pi
constexpr float RAD = 57.2957993f;

// A thread with a line buffer keeps its messages there, so walks running side by side do not mix
// their lines. Without a buffer the line goes to the unit, or is dropped when the unit is not
// connected.
void Listing(const std::string& line) {
  if (Reflection_Lines != nullptr)
    Reflection_Lines->push_back(line);
  else if (plat::io::is_connected(LISTING_UNIT))
    plat::io::write_record(LISTING_UNIT, line);
}

using detail::Owner_Refl;
using detail::Owner_Patt;

// The owner tables follow MaxOVERL, with a negative value taken as 0. A change of size sets every
// owner to 0, so no row counts as held until it is claimed again.
void Ring_Size() {
  const std::size_t n = static_cast<std::size_t>(std::max(st::MaxOVERL, 0)) + 2;
  if (Owner_Refl.size() != n) {
    Owner_Refl.assign(n, 0);
    Owner_Patt.assign(n, 0);
  }
}

// Atoms of the phases lie one after another: with Nat 3 and 5, phase 2 has atoms 4 to 8.
bool Phase_Has_Magnetic_Atoms(int t) {
  int offset = 0;
  for (int q = 1; q < t; ++q) offset += st::Nat(q);
  for (int a = offset + 1; a <= offset + st::Nat(t) && a <= st::MAX_ATOMS; ++a)
    if (st::Mag(a) != 0) return true;
  return false;
}

// The magnetic structure factor of reflection k by the phase's moment
// model: helices (only where helices are allowed), basis functions, or
// Fourier components.  The routines add their derivatives to DERIV.
float Magnetic_Part(int k, int p, int t, int offset, const plat::FVec<float, 3>& hv, float stl2,
                    bool helices) {
  namespace sf = engine::strfac;
  float m = 0.0f;
  // The order of the tests matters: a phase with Hel 2 and Isy -2 takes the helix routine when
  // helices are allowed, and the basis functions otherwise.
  if (helices && st::Hel(t) == 2)
    sf::StrFac_Magnetic_Hel(p, k, t, st::Nsym(t), st::Nat(t), offset, st::Cen(t), hv, stl2, m);
  else if (st::Isy(t) == -2)
    sf::StrFac_Magnetic_Basis(p, k, t, st::Nsym(t), st::Nat(t), offset, st::Cen(t), hv, stl2, m);
  else
    sf::Calc_Strfac_Deriv(p, k, t, st::Nsym(t), st::Nat(t), offset, st::Cen(t), hv, stl2, m);
  return m;
}

// The reflection and pattern of the last point terms stored; set while
// the reflections of a walk are prepared on several threads (the walk
// has started its pass).
int Last_Prepared_Refl = 0, Last_Prepared_Patt = 0;
// A plain flag without a lock, read by every preparing thread, so it may change only while none of
// them is running.
bool Threaded_Reflections = false;

// The point terms of reflection k (phase t, profile function npr) from the
// values of this cycle; the expressions are those the point routine used
// to form at every point.
void Store_Point_Terms(int k, int p, int t, int npr, int wavelength, int c, float side_pos) {
  // Growing the vector moves its entries and would break references held by other threads, hence
  // the sizing in Begin_Threaded_Reflections. Here it can grow only in preparation on one thread.
  if (Reflection_Terms.size() <= static_cast<std::size_t>(k)) {
    Reflection_Terms.resize(static_cast<std::size_t>(std::max(k, st::MaxREFLX)) + 1);
    Reflection_Reach.resize(Reflection_Terms.size());
  }
  Point_Terms& e = Reflection_Terms[static_cast<std::size_t>(k)];
  auto PP = [&](int slot) { return st::Phase_Param(t, slot, p); };
  const float p2 = st::REFS(k, 2, p), H = st::REFS(k, 1, p);
  // p2 is 2theta in degrees, so the first form is cos 2theta and the second cos theta: at p2 60
  // they are 0.5 and 0.866.
  const float cs = st::Perpendicular_Shift_Flag(p) ? std::cos(p2 / RAD) : std::cos(p2 / (2.0f * RAD));
  // The phase's own shifts (95 to 97) add to those of the pattern (1 to 3) as a constant, a cosine
  // and a sine part. REFS(k, 2) itself stays without them.
  e.pos = p2 + st::Pattern_Param(1, p) + PP(95) + (st::Pattern_Param(2, p) + PP(96)) * cs +
          (st::Pattern_Param(3, p) + PP(97)) * std::sin(p2 / RAD);
  e.h_left = H;
  // Only function 11 has a separate right-hand width, which Peak_Parameters_CW has put in HALFL;
  // for the others both sides are equal.
  e.h_right = npr == 11 ? st::HALFL(k, p) : H;
  e.eta = 0.0f;
  e.eta_right = 0.0f;
  // The slots and factors used here must agree with the derivative entries at the end of
  // Peak_Parameters_CW. For function 6 at p2 50, slots 15 and 16 enter with factors 2 and 4.
  switch (npr) {
    case 5:
    case 11:
    case 12:
      e.eta = PP(17) + PP(15) * p2 + PP(33) * H;
      if (npr == 11) e.eta_right = PP(49) + PP(50) * p2;
      break;
    case 6:
      e.eta = PP(17) + 100.0f * PP(15) / p2 + 10000.0f * PP(16) / (p2 * p2);
      break;
    case 7:
      e.eta = st::GAM(k, p);
      break;
    default:
      break;
  }
  e.phase = t;
  e.npr = npr;
  e.wavelength = wavelength;
  e.special = c;
  e.side_pos = side_pos;
  e.ring = Ring_Slot(k);
  // The wider side decides the reach, kept as a square: half widths of 0.1 and 0.3 store 0.09.
  const float wide = std::max(std::abs(e.h_left), std::abs(e.h_right));
  Reflection_Reach[static_cast<std::size_t>(k)] = {e.pos, wide * wide};
  // A pass prepares the reflections of a pattern in increasing order: a
  // reflection that does not follow the last one prepared starts a new
  // pass, after which the refined set may differ.
  if (Threaded_Reflections) return;
  // Going from reflection 3 to 7 continues the pass; going from 500 to 1, repeating the same
  // number or changing the pattern steps the generation.
  if (k <= Last_Prepared_Refl || p != Last_Prepared_Patt) ++Point_Terms_Generation;
  Last_Prepared_Refl = k;
  Last_Prepared_Patt = p;
}

}  // namespace

namespace detail {
std::vector<int> Owner_Refl, Owner_Patt;
}  // namespace detail

std::vector<Point_Terms> Reflection_Terms;
// One pointer per thread, not owning its buffer; null sends the messages straight to the listing
// unit.
thread_local std::vector<std::string>* Reflection_Lines = nullptr;

void Write_Reflection_Lines(const std::vector<std::string>& lines) {
  if (!plat::io::is_connected(LISTING_UNIT)) return;
  for (const std::string& line : lines) plat::io::write_record(LISTING_UNIT, line);
}

// Call this on one thread before the others start, with last the highest reflection to be
// prepared: after it no shared vector has to grow while another thread is writing its entry.
void Begin_Threaded_Reflections(int last, int p) {
  // Every table that a reflection writes its own entry of is sized first.
  if (Reflection_Terms.size() <= static_cast<std::size_t>(last)) {
    Reflection_Terms.resize(static_cast<std::size_t>(std::max(last, st::MaxREFLX)) + 1);
    Reflection_Reach.resize(Reflection_Terms.size());
  }
  Ring_Size();
  detail::Fast_Ring(0);
  detail::Slot_Terms(0);
  detail::Size_Cross_Rows();
  detail::Ring_Rows(std::max(st::N_Refined, 0), detail::Ring_Slots_Hint());
  if (p == 1) engine::strfac::Reserve_Mhv_Pattern_One(last);
  // The walk's pass has begun: the reflections of a pattern follow.
  if (p != Last_Prepared_Patt) ++Point_Terms_Generation;
  // From here on Store_Point_Terms leaves the generation and the last-prepared pair alone, as
  // threads finish reflections in no fixed order and would write them at the same time.
  Threaded_Reflections = true;
}

// Leaves the state that preparing up to last one by one would have left, so a higher reflection
// continues the pass and a lower one starts a new pass.
void End_Threaded_Reflections(int last, int p) {
  Threaded_Reflections = false;
  Last_Prepared_Refl = last;
  Last_Prepared_Patt = p;
}
// Resized together with Reflection_Terms, whose size alone is tested before an entry is written.
std::vector<Point_Reach> Reflection_Reach;
long Point_Terms_Generation = 0;

// The word packs the phase from bit 27 up, the wavelength in three bits, then h, k and l in a byte
// each, offset by 128. For example 293699710 gives phase 2, wavelength 1 and indices 1 0 -2. A
// negative word adds 8 to the phase, so -293699710 is phase 10 with the same indices.
Reflection_Identity Decode_Reflection(int irefs) {
  Reflection_Identity id;
  const int q = irefs / (1 << 27);
  id.phase = irefs < 0 ? 8 - q : q;
  // The absolute value is taken in 64 bits because that of the lowest int does not fit an int.
  const long long a = std::llabs(static_cast<long long>(irefs));
  id.wavelength = static_cast<int>((a >> 24) & 7);
  id.h = static_cast<int>((a >> 16) & 255) - 128;
  id.k = static_cast<int>((a >> 8) & 255) - 128;
  id.l = static_cast<int>(a & 255) - 128;
  return id;
}

// Both numbers must match, since different reflections and patterns use the same row in turn. A
// resize inside Ring_Size clears the owners and makes the answer false.
bool Ring_Holds(int r, int k, int p) {
  Ring_Size();
  return Owner_Refl[static_cast<std::size_t>(r)] == k && Owner_Patt[static_cast<std::size_t>(r)] == p;
}
void Ring_Claim(int r, int k, int p) {
  Ring_Size();
  Owner_Refl[static_cast<std::size_t>(r)] = k;
  Owner_Patt[static_cast<std::size_t>(r)] = p;
}
// Clears the slot's terms along with its owner, so nothing of the former reflection stays for the
// next one.
void Ring_Release(int r) {
  Ring_Size();
  Owner_Refl[static_cast<std::size_t>(r)] = 0;
  Owner_Patt[static_cast<std::size_t>(r)] = 0;
  detail::Slot_Terms_Clear(r);
}

// Points fill BK from the front and magnetic parts its last MaxREFLX places, so the two must not
// meet. With MaxPOINT 30000 and MaxREFLX 5000 a pattern may have 25000 points. Only contributing
// phases of the kinds that store a magnetic part matter, and the first one found ends the search.
void Check_Magnetic_Tail(int p) {
  const int room = st::MaxPOINT - st::MaxREFLX;
  if (st::N_Points(p) <= room) return;
  for (int t = 1; t <= std::min(st::Nph, st::MAX_PHASES); ++t) {
    if (st::Contrib(t, p) == 0) continue;
    const int j = st::Jbt(t);
    if (j == -6 || std::abs(j) == 10 || std::abs(j) == 15) {
      st::Stop_Warning(plat::fio::format(
                           "(a,i3,a,i8,a,i8,a,i8,a)",
                           {" Pattern ", p, " has ", st::N_Points(p),
                            " points: the magnetic parts of its reflections need N_Points <= MaxPOINT - MaxREFLX = ",
                            st::MaxPOINT, " - ", st::MaxREFLX, " (increase MaxPOINT)"}),
                       1);
      return;
    }
  }
}

void Store_Magnetic_Part(int k, int p, float m) {
  if (st::N_Points(p) > st::MaxPOINT - st::MaxREFLX) {
    Check_Magnetic_Tail(p);
    return;
  }
  // With the sizes 30000 and 5000, reflection 1 goes to place 25001 and reflection 5000 to 30000;
  // a higher one is not stored.
  const int i = st::MaxPOINT - st::MaxREFLX + k;
  if (i >= 1 && i <= st::MaxPOINT) st::BK(i, p) = m;
}

// The needs follow the branches of Reflection_Structure_Factor: 1 the
// phase's model, 2 the magnetic part of a fundamental reflection of type
// 10 or -10 (no helices) and the Fourier components of a magnetic satellite
// of type 15 or -15, beside the waves.
int Structure_Factor_Need(int k, int p, int t) {
  // The answer 0 means that the structure factor comes from the crystal model alone or is kept
  // from FF. A new branch in Reflection_Structure_Factor needs its counterpart here and in
  // Structure_Factor_Set_Up.
  switch (st::Jbt(t)) {
    case 1: case -1: case 4: case -4: case 5: case -5: case 6: case -6:
      return 1;
    case 10: case -10:
      if (st::Isy(t) == 2 || st::IHKL(k, p) != 0) return 1;
      return Phase_Has_Magnetic_Atoms(t) && st::Nvk(t) == 0 ? 2 : 0;
    case 15: case -15: {
      const int ivk = st::IHKL(k, p);
      const bool magnetic = ivk >= 1 && ivk <= st::MAX_KVECTORS && st::Kvec_Moment_Flag(ivk, t) != 0 &&
                            st::MagMat(t) > 0;
      return magnetic ? 2 : 1;
    }
    default:
      return 0;
  }
}

bool Structure_Factor_Set_Up(int t, int n, int p) {
  namespace sf = engine::strfac;
  switch (st::Jbt(t)) {
    case 1: case -1:
      return sf::Moments_Set_Up(t, p);
    case 4: case -4:
      return sf::TLS_Groups_Set_Up(t);
    case 5: case -5:
      return sf::Cone_Axis_Set_Up(t);
    case 6:
      return sf::Modes_Set_Up(t, false);
    case -6:
      return sf::Modes_Set_Up(t, true);
    case 10: case -10:
      if (st::Isy(t) == 2) return sf::Group_Moments_Set_Up(t, p);
      // For this kind need 1 is a satellite, whose magnetic part may use helices, and need 2 a
      // fundamental reflection, whose part may not.
      return sf::Moments_Set_Up(t, p, n == 1);
    case 15: case -15:
      // The Fourier components are set up only for need 2, and only after the waves' set-up has
      // returned true.
      return sf::Waves_Set_Up(t) && (n == 1 || sf::Fourier_Components_Set_Up(t, p));
    default:
      return true;
  }
}

// Kinds 2 and 3, and unknown ones, return FF as it stood on entry; since the caller writes the
// result back to FF, their value carries over from cycle to cycle. The magnetic routines add to
// DERIV, so the caller must have cleared it.
float Reflection_Structure_Factor(int k, int p, int t, const float h[3], float stl2) {
  int offset = 0;
  for (int q = 1; q < t; ++q) offset += st::Nat(q);
  const plat::FVec<float, 3> hv{{h[0], h[1], h[2]}};
  float f2 = st::FF(k, p);
  auto crystal = [&]() {
    float n = 0.0f;
    engine::strfac::StrFac_Crystal_Models(p, k, t, st::Nsym(t), st::Nat(t), offset, st::Cen(t), hv,
                                          stl2, n);
    return n;
  };
  switch (st::Jbt(t)) {
    case 0:
      return crystal();
    case 2: case -2: case 3: case -3:
      return f2;
    case 1: case -1:
      return Magnetic_Part(k, p, t, offset, hv, stl2, true);
    case 4: case -4: {
      float n = 0.0f;
      engine::strfac::RBG_TLS_Structure_Factor(p, k, t, st::Nsym(t), st::Nat(t), offset, st::Cen(t),
                                               hv, stl2, n);
      return n;
    }
    case 5: case -5: {
      const Reflection_Identity id = Decode_Reflection(st::IREFS(k, p));
      const plat::FVec<int, 3> hkl{{id.h, id.k, id.l}};
      float m = 0.0f;
      engine::strfac::StrFac_Magnetic_Jbt5(p, k, t, st::Nat(t), offset, hkl, hv, stl2, m);
      return m;
    }
    case 6: {
      float n = 0.0f;
      engine::strfac::StrFac_Mode_Models(p, k, t, st::Nsym(t), st::Nat(t), offset, st::Cen(t), hv,
                                         stl2, n);
      return n;
    }
    case -6: {
      float n = 0.0f, m = 0.0f;
      engine::strfac::StrFac_Mode_Magnetic(p, k, t, st::Nat(t), offset, st::Cen(t), hv, stl2, n, m);
      Store_Magnetic_Part(k, p, m);
      return n + m;
    }
    case 10: case -10: {
      if (st::Isy(t) == 2) {
        float n = 0.0f, m = 0.0f;
        engine::strfac::Magnetic_StrFac(p, k, t, st::Nat(t), offset, st::Cen(t), hv, stl2, n, m);
        Store_Magnetic_Part(k, p, m);
        return n + m;
      }
      // A satellite has no crystal part here: its magnetic part is the whole result and is also
      // stored separately.
      if (st::IHKL(k, p) != 0) {
        const float m = Magnetic_Part(k, p, t, offset, hv, stl2, true);
        Store_Magnetic_Part(k, p, m);
        return m;
      }
      const float n = crystal();
      if (Phase_Has_Magnetic_Atoms(t) && st::Nvk(t) == 0) {
        const float m = Magnetic_Part(k, p, t, offset, hv, stl2, false);
        Store_Magnetic_Part(k, p, m);
        return n + m;
      }
      return n;
    }
    case 15: case -15: {
      float n = 0.0f;
      engine::strfac::StrFac_Displacive(p, k, t, st::Nsym(t), st::Nat(t), offset, st::Cen(t), hv,
                                        stl2, n);
      const int ivk = st::IHKL(k, p);
      // The range test stands first so that the flag table is not read with an index outside 1 to
      // MAX_KVECTORS. The conditions mirror those in Structure_Factor_Need.
      if (ivk < 1 || ivk > st::MAX_KVECTORS || st::Kvec_Moment_Flag(ivk, t) == 0 ||
          st::MagMat(t) <= 0)
        return n;
      float m = 0.0f;
      engine::strfac::Calc_Strfac_Deriv(p, k, t, st::Nsym(t), st::Nat(t), offset, st::Cen(t), hv,
                                        stl2, m);
      Store_Magnetic_Part(k, p, m);
      return n + m;
    }
    default:
      return f2;
  }
}

// neg_g and neg_l are only ever set to -1 here, so the caller must reset them before a cycle. The
// order of the steps is fixed: the widths and position go into REFS, HALFG, HALFL and GAM before
// Store_Point_Terms reads them.
void Peak_Parameters_CW(int k, int pattern, int& neg_g, int& neg_l) {
  const int p = pattern;
  detail::Clear_Deriv();
  const int r = Ring_Slot(k);
  // Comes before the early returns: otherwise a reflection that is skipped would leave the row
  // looking as if its former owner still held valid data.
  Ring_Release(r);
  const Reflection_Identity id = Decode_Reflection(st::IREFS(k, p));
  const int t = id.phase;
  if (t < 1 || t > st::MAX_PHASES || st::Contrib(t, p) == 0) return;
  // Any wavelength number other than 2 uses the first set, while the point terms keep the number
  // as unpacked.
  const int j = id.wavelength == 2 ? 2 : 1;
  auto P = [&](int slot) { return st::Phase_Param(t, slot, p); };
  const int npr = st::Phase_Npr(t, p);

  // Metric, widths and special values.
  const Metric_Record q = Phase_Metric(t, p);
  const int uvw = detail::Width_Slot(j, p);
  float U = P(uvw);
  const float V = P(uvw + 1), W = P(uvw + 2), IG = P(34);
  float d[5];
  // c is the first of five consecutive slots, or not positive when there are none. The values in d
  // add, in order, to the squared Gaussian width, the Lorentzian width, the position, U and the
  // 1/cos term.
  const int c = detail::Special_Slots(k, p, t, d);

  // Indices with the propagation vector.
  float hv[3];
  int iv = 0;
  float ksign = 1.0f;
  detail::Shifted_Indices(t, st::IHKL(k, p), id.h, id.k, id.l, hv, iv, ksign);
  const float Q = detail::Metric_Q(q, hv);
  const float lambda = st::Wavelength(j, p);
  // This is sin squared theta from Bragg's law with Q = 1/d^2: wavelength 1.5 and d 1.5 give 0.25,
  // so theta is 30 degrees.
  const float s2 = 0.25f * lambda * lambda * Q;
  // Beyond 1 no angle exists for this wavelength. The negated tests also turn away a NaN, which
  // would pass the plain opposite comparisons.
  if (!(s2 <= 1.0f) || !(Q > 0.0f)) return;

  const float c2 = 1.0f - s2;
  const float t2 = s2 / c2;
  const float tn = std::sqrt(t2);
  st::TANN(r) = tn;
  const float theta = std::atan(tn);
  const float tan2 = std::tan(2.0f * theta);
  st::TANN2(r) = tan2;
  const float sin2t = std::sin(2.0f * theta), cos2t = std::cos(2.0f * theta);
  const float cost = std::cos(theta);
  const float dsp = 1.0f / std::sqrt(Q);

  // Layer term.
  float L = 0.0f;
  const int la = st::Layer_Axis(t);
  if (la >= 1 && la <= 3) {
    // The two other axes counted from 0: la 3 gives 0 and 1. Their indices are rounded, so a
    // propagation part of 0.3 alone does not bring in the layer term.
    const int o1 = la % 3, o2 = (la + 1) % 3;
    if (std::lround(hv[o1]) != 0 || std::lround(hv[o2]) != 0) {
      const float rec = st::Phase_Cell_Record(t).Rec_Edges(la);
      L = lambda * TWO_DEG * hv[la - 1] * rec * rec * dsp / cost;
    }
  }

  // Strain and size.
  Micro_Derivs der_s{}, der_z{}, der_h{};
  float S = 0.0f, Z = 0.0f;
  STRAIN(p, k, hv[0], hv[1], hv[2], t, S, Q, q, &der_s);
  const float xi = P(33);
  float Xp = 0.0f, Yp = 0.0f;
  if (npr == 7) {
    Size_Broadening(p, k, j, hv[0], hv[1], hv[2], t, Z, Q, q, &der_z);
    st::HSS(r) = std::sqrt(std::abs(S));
    // xi splits the strain between the two widths: S 0.04 and xi 0.25 add 0.0225 to U and 0.05 to
    // Xp.
    U += d[3] + (1.0f - xi) * (1.0f - xi) * S;
    Xp = P(15) + xi * std::sqrt(std::abs(S));
    Yp = P(16) + Z + d[4];
  } else {
    U += S;
  }

  // Position.
  float shift = 0.0f;
  Peak_Shift(p, k, j, hv[0], hv[1], hv[2], t, tn, shift, Q, q, &der_h);
  const float p2 = TWO_DEG * theta + shift + d[2];
  st::REFS(k, 2, p) = p2;
  st::REFS(k, 4, p) = dsp;
  const bool asym = p2 <= st::AsyLim(p);
  const float tan2a = asym ? tan2 : 0.0f;
  const float cs = st::Perpendicular_Shift_Flag(p) ? cos2t : cost;

  // Gaussian width.
  float hg2 = U * t2 + V * tn + W + st::GGI(k, p) + d[0] + IG / c2 + L * L;
  // Decides which side of 90 degrees the reflection lies on for function 11: up to 90 P(41) / t2
  // widens the left side, above it P(42) / t2 widens the right. At 2theta 60, t2 is 1/3 and the
  // term is three times the parameter.
  const float side_pos = p2 + st::Pattern_Param(2, p) * cs + st::Pattern_Param(3, p) * sin2t;
  if (npr == 11 && side_pos <= 90.0f) hg2 += P(41) / t2;
  // The sum can go negative during refinement: U 0.1, V -0.5 and W 0.05 at tan theta 0.5 give
  // -0.175. A tiny width then lets the cycle go on, and neg_g reports it.
  if (hg2 >= 0.0f) {
    st::HALFG(k, p) = std::sqrt(hg2);
  } else {
    neg_g = -1;
    st::HALFG(k, p) = 1.0E-10f;
    Listing(plat::fio::format("(a,f10.4,a,i3,a)", {" => Square of FWHM(G) < 0 at 2theta: ", p2,
                                                     " for phase no. ", t,
                                                     " -> Fixing to HG=1.0e-10"}));
  }
  if (npr == 7) {
    float hl = d[1] + st::CCI(k, p) + Yp / cost + Xp * tn;
    if (hl < 0.0f) {
      neg_l = -1;
      hl = 1.0E-10f;
      Listing(plat::fio::format("(a,f10.4,a,i3,a)", {" => Lorentzian FWHM < 0 at 2theta: ", p2,
                                                       " for phase no. ", t,
                                                       " -> Fixing to HL=1.0e-10"}));
    }
    st::HALFL(k, p) = hl;
    float h = 0.0f, eta = 0.0f;
    // Function 7 works with one total width and a mixing value made from both parts, so REFS(k, 1)
    // gets h here and not the Gaussian width.
    TCH_Fwhm_Eta(st::HALFG(k, p), hl, h, eta);
    st::GAM(k, p) = eta;
    st::REFS(k, 1, p) = h;
  } else if (npr == 11) {
    float hr2 = (P(46) + S) * t2 + P(47) * tn + P(48) + IG / c2;
    if (side_pos > 90.0f) hr2 += P(42) / t2;
    st::HALFL(k, p) = hr2 >= 0.0f ? std::sqrt(hr2) : 1.0E-10f;
    st::REFS(k, 1, p) = st::HALFG(k, p);
  } else {
    st::REFS(k, 1, p) = st::HALFG(k, p);
  }

  // Structure factor and intensity correction.
  const float f2 = Reflection_Structure_Factor(k, p, t, hv, 0.25f * Q);
  st::FF(k, p) = f2;
  // The correction below acts on I, while FF keeps the uncorrected structure factor.
  float I = f2;
  const Hkl_Vector hkl{{hv[0], hv[1], hv[2]}};
  Preferred_Orientation_Deriv(p, j, k, t, Q, 0.25f * Q, hkl, q, s2, I, st::N_Refined != 0 ? 1 : 0);
  Store_Point_Terms(k, p, t, npr, id.wavelength, c, side_pos);
  // Claimed before the return for no refined parameters, because the points need the reflection
  // even when no derivatives are formed.
  Ring_Claim(r, k, p);
  if (st::N_Refined <= 0) return;

  // Derivative entries.
  const detail::Deriv_Entries e(t, p);
  // An entry is the intensity times the change of a position, width or shape term per unit of the
  // parameter in that slot: U enters the squared width as U * t2, so its entry is I * t2.
  auto add = [&](int slot, float v) { e.Add(slot, v); };
  auto addp = [&](int slot, float v) { e.Addp(slot, v); };
  e.Shifts_CW(der_h, I);
  const float sc = sin2t != 0.0f ? 0.5f * sin2t : 0.0f;
  const float K = sc != 0.0f ? 0.25f * lambda * lambda * TWO_DEG * I / sc : 0.0f;
  e.Cell(hv, K);
  e.Kvec(q, hv, iv, ksign, K);
  add(uvw, I * t2);
  add(uvw + 1, I * tn);
  add(uvw + 2, I);
  add(34, I / c2);
  // For function 7 strain enters through sqrt(S), whose change is dS / (2 sqrt(S)); the entry
  // leaves out the division by sqrt(S), which HSS(r) holds.
  for (int m = 1; m <= 15; ++m)
    add(17 + m, npr == 7 ? 0.5f * I * tn * der_s(m) : I * t2 * der_s(m));
  if (npr == 7) {
    add(33, I * tn * st::HSS(r));
    add(15, I);
    add(16, I / cost);
    for (int m = 1; m <= 9; ++m) add(50 + m, I * der_z(m) / cost);
    if (asym) {
      add(41, I);
      add(42, I);
    }
  } else {
    // Outside function 7, slot 33 is the factor of the width H in eta, not the strain mixing.
    add(33, I * st::REFS(k, 1, p));
  }
  if (npr == 11) {
    add(46, I * t2);
    add(47, I * tn);
    add(48, I);
    add(49, I);
    add(50, I * p2);  // eta of the right side moves by P2 per unit
  }
  if (npr == 4 || npr == 5 || npr == 6 || npr == 11 || npr == 12) add(17, I);
  switch (npr) {
    case 4:
      add(15, I);
      add(16, I);
      add(41, I);
      add(42, I);
      break;
    case 5:
    case 12:
      add(15, I * p2);
      if (npr == 12 && asym) {
        add(41, I);
        add(42, I);
      }
      break;
    case 6:
      add(15, 100.0f * I / p2);
      add(16, 10000.0f * I / (p2 * p2));
      break;
    case 11:
      add(15, I * p2);  // eta of the left side moves by P2 per unit
      add(41, I / t2);
      add(42, I / t2);
      break;
    default:
      break;
  }
  // The five entries follow the order of d, each with the factor its term has in the width or
  // position.
  if (c > 0) {
    add(c, I);
    add(c + 1, I);
    add(c + 2, I);
    add(c + 3, I * t2);
    add(c + 4, I / cost);
  }
  addp(1, I);
  addp(2, I * cs);
  addp(3, I * sin2t);
  if (st::Ph_Shift(t, p) != 0) {
    add(95, I);
    add(96, I * cs);
    add(97, I * sin2t);
  }
  // From Bragg's law 2theta moves by 2 tan(theta) / wavelength radians: at theta 30 degrees and
  // wavelength 1.5 that is 44.1 degrees per unit.
  addp(9, I * TWO_DEG * tn / st::Wavelength(1, p));
  if (asym) {
    add(14, -I / tn);
    add(35, -I / tn);
    // tan 2theta is 0 when theta is 0, and the entries would then divide by zero.
    if (tan2a != 0.0f) {
      add(36, -I / tan2a);
      add(37, -I / tan2a);
    }
  }

  // The row carries the scale: every entry times Scale, and FF CORR for
  // the scale itself.
  e.Close_Row(r, P(1), I);
}

}  // namespace engine::profile
