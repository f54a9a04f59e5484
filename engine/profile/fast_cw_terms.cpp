// Per-reflection terms of the fast constant-wavelength paths and the
// simple crystal structure factor.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/profile/derivative_entries.h"
#include "engine/profile/fast_cw_paths.h"
#include "engine/profile/metric_record.h"
#include "engine/profile/microstructure.h"
#include "engine/profile/other_profile_paths.h"
#include "engine/profile/peak_parameters_cw.h"
#include "engine/profile/point_support.h"
#include "engine/profile/preferred_orientation.h"
#include "engine/profile/voigt_widths.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/scattering_store.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/form_factor_models.h"
#include "platform/fio.h"
#include "platform/io.h"

namespace engine::profile {

namespace st = engine::state;

namespace detail {

// Index 0 is kept besides the Ring_Slots() usable ones, and an index out of range is clamped to
// the nearest entry. The vector grows on demand, and growth moves the entries, so a reference must
// not be held across a change in the number of slots.
Fast_Slot& Fast_Ring(int r) {
  static std::vector<Fast_Slot> ring;
  const std::size_t n = static_cast<std::size_t>(Ring_Slots()) + 1;
  if (ring.size() < n) ring.resize(n);
  return ring[static_cast<std::size_t>(std::clamp(r, 0, static_cast<int>(n) - 1))];
}

}  // namespace detail

namespace {

using detail::Fast_Kind;
constexpr int LISTING_UNIT = 7;
constexpr float TWO_DEG = 114.59155f;  // 360/pi
constexpr float TWO_PI = 6.28318530717958647692f;

bool Listing_Open() { return plat::io::is_connected(LISTING_UNIT); }

// A list-directed line of the listing, kept for the walk in the order of
// the reflections where the reflection is prepared on a thread that keeps
// its lines (Reflection_Lines).
void Listing_Items(std::initializer_list<plat::fio::OutItem> items) {
  // Without a line buffer the text goes straight to the listing if that unit is connected; with
  // one, it is formatted into records and appended, and the unit is not touched.
  if (Reflection_Lines == nullptr) {
    if (Listing_Open()) plat::fio::write_list(LISTING_UNIT, items);
    return;
  }
  std::vector<std::string> records;
  plat::fio::write_list_records(plat::fio::OutList(items.begin(), items.size()), records);
  for (std::string& record : records) Reflection_Lines->push_back(std::move(record));
}

// The kinds of the refined parameters of one reflection, a later rule
// replacing an earlier one, and the rules by slot.
struct Kind_Row {
  // Indexed by refined-parameter number, with entry 0 unused. The rules hold the same information
  // by slot, which is needed when several slots share one parameter but drive different
  // quantities.
  std::vector<unsigned char> k;
  std::vector<detail::Slot_Rule> rules;
  int n = 0;
  void Start() {
    n = std::max(st::N_Refined, 0);
    // Parameters that no rule mentions stay K_ONE, so their row entry is taken as the finished
    // intensity derivative.
    k.assign(static_cast<std::size_t>(n) + 1, detail::K_ONE);
    rules.clear();
  }
  void Set(int code, Fast_Kind kind) {
    // Codes of 0 or below and codes beyond the refined count are ignored, so callers can pass the
    // code of any slot.
    if (code > 0 && code <= n) k[static_cast<std::size_t>(code)] = kind;
  }
  // Records the kind twice: per parameter, where the last call wins, and as a slot rule. The order
  // of the calls in the Kinds_ functions therefore decides the own kind of a parameter shared by
  // several slots.
  void Phase(int t, int p, int first, int last, Fast_Kind kind) {
    for (int s = first; s <= last; ++s) Set(st::Phase_Param_Code(t, s, p), kind);
    rules.push_back({first, last, static_cast<float>(kind)});
  }
  void Pattern(int p, Fast_Kind kind) {
    // These are the pattern slots for which the terms routines add entries: the three position
    // corrections and the wavelength. The offset keeps their ids apart from the phase slots.
    for (int s : {1, 2, 3, 9}) {
      Set(st::Pattern_Param_Code(s, p), kind);
      rules.push_back({detail::PATTERN_SLOT_ID + s, detail::PATTERN_SLOT_ID + s, static_cast<float>(kind)});
    }
  }
  void Kvec(int t, Fast_Kind kind) {
    const int nv = std::clamp(st::Nvk(t), 0, st::MAX_KVECTORS);
    for (int v = 1; v <= nv; ++v)
      for (int m = 1; m <= 3; ++m) Set(st::Kvec_Code(m, v, t), kind);
    // The components of all vectors form one run of ids: two propagation vectors cover offsets 1
    // to 6.
    if (nv > 0)
      rules.push_back({detail::KVEC_SLOT_ID + 1, detail::KVEC_SLOT_ID + 3 * nv, static_cast<float>(kind)});
  }
  // The kind of slot id.
  unsigned char Slot_Kind(int id) const {
    return static_cast<unsigned char>(detail::Rule_Value(rules, id, static_cast<float>(detail::K_ONE)));
  }
  void Asym(int t, int p, bool sl_dl) {
    if (sl_dl) {
      Phase(t, p, 41, 41, detail::K_SL);
      Phase(t, p, 42, 42, detail::K_DL);
    }
    // Slots 14 and 36 both multiply the first odd term and 35 and 37 the second; the different
    // tangents are already in the row, so each pair can share a kind.
    Phase(t, p, 14, 14, detail::K_A1);
    Phase(t, p, 36, 36, detail::K_A1);
    Phase(t, p, 35, 35, detail::K_A2);
    Phase(t, p, 37, 37, detail::K_A2);
  }
};
// Scratch for one reflection on one thread. A Kinds_ function has to fill it before Store_Row
// reads it, otherwise the kinds of the previous reflection would be used.
thread_local Kind_Row Kinds;

// Rules of a profile function 7 reflection (both paths): the order of the
// general chain rule.
void Kinds_Tch(int t, int p, bool asym, int special, bool no_size) {
  using namespace detail;
  Kinds.Start();
  Kinds.Phase(t, p, 3, 5, K_WIDTH);
  Kinds.Phase(t, p, 18, 32, K_STRAIN);
  Kinds.Phase(t, p, 34, 34, K_WIDTH);
  Kinds.Phase(t, p, 43, 45, K_WIDTH);
  Kinds.Phase(t, p, 15, 15, K_X);
  Kinds.Phase(t, p, 16, 16, K_LOR);
  // The size slots are left out when the row has no size entries; the simple path always asks for
  // this, and the general path uses the same condition as for adding them.
  if (!no_size) Kinds.Phase(t, p, 51, 59, K_LOR);
  Kinds.Phase(t, p, 6, 11, K_CELL);
  Kinds.Kvec(t, K_CELL);
  Kinds.Phase(t, p, 33, 33, K_LORSTR);
  Kinds.Pattern(p, K_POS);
  Kinds.Phase(t, p, 95, 97, K_POS);
  Kinds.Phase(t, p, 38, 40, K_POS);
  if (st::Sol(t) != 0 || st::ModS(t) != 0) Kinds.Phase(t, p, 64, 84, K_POS);
  if (special > 0) {
    // The order matches the five special-reflection values: Gaussian constant, Lorentzian
    // constant, shift, Gaussian tan^2 term and Lorentzian 1/cos term.
    const Fast_Kind g[5] = {K_WIDTH, K_LOR, K_POS, K_WIDTH, K_LOR};
    for (int m = 0; m < 5; ++m) Kinds.Phase(t, p, special + m, special + m, g[m]);
  }
  if (asym) Kinds.Asym(t, p, true);
}

// Rules of a profile function 5 reflection of the simple path.
void Kinds_Pv(int t, int p, bool asym) {
  using namespace detail;
  Kinds.Start();
  Kinds.Phase(t, p, 3, 5, K_WIDTH);
  Kinds.Phase(t, p, 18, 32, K_WIDTH);
  Kinds.Phase(t, p, 34, 34, K_WIDTH);
  Kinds.Phase(t, p, 43, 45, K_WIDTH);
  Kinds.Pattern(p, K_POS);
  Kinds.Phase(t, p, 95, 97, K_POS);
  Kinds.Phase(t, p, 38, 40, K_POS);
  Kinds.Phase(t, p, 64, 84, K_POS);
  if (asym) Kinds.Asym(t, p, false);
  Kinds.Phase(t, p, 6, 11, K_CELL);
  Kinds.Kvec(t, K_CELL);
  Kinds.Phase(t, p, 33, 33, K_ZERO);
  // Coming last, the eta kind replaces the K_ZERO just given to slot 33, and wins for a parameter
  // these slots share with a width, position or cell slot.
  for (int s : {17, 15, 33}) Kinds.Phase(t, p, s, s, K_ETA);
}

// Rules of a profile function 12 reflection of the simple path.
void Kinds_Asym_Pv(int t, int p, bool asym) {
  using namespace detail;
  Kinds.Start();
  Kinds.Phase(t, p, 3, 5, K_WIDTH);
  Kinds.Phase(t, p, 18, 32, K_WIDTH);
  Kinds.Phase(t, p, 34, 34, K_WIDTH);
  Kinds.Phase(t, p, 43, 45, K_WIDTH);
  Kinds.Phase(t, p, 6, 11, K_CELL);
  Kinds.Kvec(t, K_CELL);
  for (int s : {17, 15, 33}) Kinds.Phase(t, p, s, s, K_ETA);
  // Set after the eta slots here, so a parameter shared between the two counts as a position
  // parameter, the reverse of the order for function 5.
  Kinds.Pattern(p, K_POS);
  Kinds.Phase(t, p, 95, 97, K_POS);
  Kinds.Phase(t, p, 38, 40, K_POS);
  if (st::Sol(t) != 0 || st::ModS(t) != 0) Kinds.Phase(t, p, 64, 84, K_POS);
  if (asym) Kinds.Asym(t, p, true);
}

// Scales the row by the phase's scale, adds the scale's own entry, copies
// the row to the ring and keeps its non-zero entries with their kinds; the
// slot terms of a parameter whose slots are of other kinds than its own
// become extra entries.
void Store_Row(const detail::Deriv_Entries& e, int r, int t, int p, float I) {
  const int maxp = static_cast<int>(st::DERIV.extent());
  const int n = std::min(st::N_Refined, maxp);
  // Scaling has to come before the slot terms are closed and the row is copied, so that the ring
  // holds entries that already include the phase's scale.
  e.Scale_Row(st::Phase_Param(t, 1, p), I);
  detail::Slot_Terms_Close(r);
  detail::Fast_Slot& slot = detail::Fast_Ring(r);
  slot.extra.clear();
  for (const detail::Slot_Term& term : detail::Slot_Terms(r)) {
    if (term.code > n) continue;
    const unsigned char own = term.code < static_cast<int>(Kinds.k.size())
                                  ? Kinds.k[static_cast<std::size_t>(term.code)]
                                  : static_cast<unsigned char>(detail::K_ONE);
    const unsigned char kind =
        term.id == 0 ? static_cast<unsigned char>(detail::K_ONE) : Kinds.Slot_Kind(term.id);
    if (kind == own) continue;
    // The first entry adds the term under the slot's kind and the second removes it from the
    // parameter's own kind, where the summed row entry has counted it.
    slot.extra.push_back({term.code, kind, term.value});
    slot.extra.push_back({term.code, own, -term.value});
  }
  slot.index.clear();
  slot.kind.clear();
#ifndef NDEBUG
  if (n >= 1) Check_Row_Support(&st::DERIV(1), n, r);
#endif
  const auto store = [&](int m) {
    const float v = st::DERIV(m);
    // Zeros are written to DERSTO as well, but only non-zero entries are listed. Index and kind
    // are appended together so that they stay parallel.
    st::DERSTO(r, m) = v;
    if (v != 0.0f) {
      slot.index.push_back(m);
      slot.kind.push_back(m < static_cast<int>(Kinds.k.size()) ? Kinds.k[static_cast<std::size_t>(m)]
                                                               : static_cast<unsigned char>(detail::K_ONE));
    }
  };
  // Within a walk with a support the row is 0 elsewhere; the points read
  // the slot's listed entries alone, so the entries of DERSTO outside the
  // support are left as they were.
  const std::span<const int> support = Point_Support();
  if (!support.empty()) {
    for (const int m : support) {
      // Leaving the loop at the first number above n relies on the support being in ascending
      // order.
      if (m > n) break;
      store(m);
    }
    return;
  }
  for (int m = 1; m <= n; ++m) store(m);
}

// Peak position with the pattern's zero and displacement terms, as the
// point routines of the general path form it.
float Corrected_Position(int p, float p2) {
  constexpr float RAD = 57.2957993f;
  // The displacement term follows cos(2theta) for a perpendicular shift and cos(theta) otherwise.
  // At 60 degrees with parameters 0.01, 0.02 and 0.03 and no flag, the result is 60 + 0.01 +
  // 0.0173 + 0.0260 = 60.053. The pattern entries of the rows are the slopes of this expression
  // and must change with it.
  const float cs = st::Perpendicular_Shift_Flag(p) ? std::cos(p2 / RAD) : std::cos(p2 / (2.0f * RAD));
  return p2 + st::Pattern_Param(1, p) + st::Pattern_Param(2, p) * cs +
         st::Pattern_Param(3, p) * std::sin(p2 / RAD);
}

// Number of atoms in the phases before t, as atoms of all phases share one numbering. With 3 and 5
// atoms in the first two phases, phase 3 gets 8 and its atoms start at 9.
int First_Atom(int t) {
  int offset = 0;
  for (int q = 1; q < t; ++q) offset += st::Nat(q);
  return offset;
}

}  // namespace

// ---- Simple structure factor --------------------------------------------------------

void StrFac_Simple(int p, int j, int phase, int n_ops, int nat, int first_atom, int c,
                   const plat::FVec<float, 3>& hkl, float s2, float& f2) {
  const auto& group = st::Phase_Space_Group(phase);
  n_ops = std::clamp(n_ops, 0, group.Multiplicity);
  nat = std::max(nat, 0);
  // With any other value of c the sine sums and their slopes stay zero, and only the cosine parts
  // contribute.
  const bool sine = c == 1;
  const bool derivs = st::N_Refined > 0 && std::abs(st::Cry) != 2 && nat > 0;

  // Rotated indices and h.t of every operator.
  static thread_local std::vector<float> hr, ht;
  // The buffers are kept per thread and reused between calls, so they are refilled here for each
  // reflection.
  hr.resize(3 * static_cast<std::size_t>(std::max(n_ops, 1)));
  ht.resize(static_cast<std::size_t>(std::max(n_ops, 1)));
  for (int k = 1; k <= n_ops; ++k) {
    const auto& op = group.Ops(k);
    float* h = &hr[3 * static_cast<std::size_t>(k - 1)];
    // The indices multiply the rotation from the left, so h.(R x) can be formed below as h' . x
    // without rotating each atom.
    for (int i = 1; i <= 3; ++i)
      h[i - 1] = hkl(1) * static_cast<float>(op.Rot(1, i)) + hkl(2) * static_cast<float>(op.Rot(2, i)) +
                 hkl(3) * static_cast<float>(op.Rot(3, i));
    ht[static_cast<std::size_t>(k - 1)] = hkl(1) * op.Tr(1) + hkl(2) * op.Tr(2) + hkl(3) * op.Tr(3);
  }

  // Per atom: the operator sums and, for the derivatives, their slopes
  // with respect to x, y, z (3 each) and the six betas.
  struct Atom_Sums {
    float f = 0, fpp = 0, t = 1, occ = 0, cs = 0, sn = 0;
    float dcx[3] = {0, 0, 0}, dsx[3] = {0, 0, 0}, dcb[6] = {0, 0, 0, 0, 0, 0},
          dsb[6] = {0, 0, 0, 0, 0, 0};
  };
  static thread_local std::vector<Atom_Sums> atoms;
  atoms.assign(static_cast<std::size_t>(nat), Atom_Sums{});
  float A1 = 0, B1 = 0, A2 = 0, B2 = 0;
  for (int n = 1; n <= nat; ++n) {
    const int a = first_atom + n;
    Atom_Sums& at = atoms[static_cast<std::size_t>(n - 1)];
    const float* x = &st::xl(1, a);
    const int sp = st::ATOM_SPECIES(1, a, p);
    // An atom whose species number is out of range keeps zero form factors and so adds nothing to
    // F.
    if (sp >= 1 && sp <= st::MAX_SPECIES) at.f = engine::strfac::Species_Form_Factor(p, phase, sp, s2, at.fpp);
    at.t = std::exp(-x[3] * s2);
    at.occ = x[4];
    // x starts at slot 1, so x[12] to x[17] are slots 13 to 18, the same ones that receive the
    // beta derivatives at the end.
    const float b11 = x[12], b22 = x[13], b33 = x[14], b12 = x[15], b13 = x[16], b23 = x[17];
    const bool aniso = b11 != 0 || b22 != 0 || b33 != 0 || b12 != 0 || b13 != 0 || b23 != 0;
    for (int k = 1; k <= n_ops; ++k) {
      const float* h = &hr[3 * static_cast<std::size_t>(k - 1)];
      // The cross products are doubled because each off-diagonal beta stands for two equal terms
      // of the quadratic form.
      const float q[6] = {h[0] * h[0], h[1] * h[1], h[2] * h[2], 2 * h[0] * h[1], 2 * h[0] * h[2],
                          2 * h[1] * h[2]};
      const float ta = aniso ? std::exp(-(b11 * q[0] + b22 * q[1] + b33 * q[2] + b12 * q[3] +
                                          b13 * q[4] + b23 * q[5]))
                             : 1.0f;
      const float phi = TWO_PI * (h[0] * x[0] + h[1] * x[1] + h[2] * x[2] + ht[static_cast<std::size_t>(k - 1)]);
      const float tc = ta * std::cos(phi);
      at.cs += tc;
      const float ts = sine ? ta * std::sin(phi) : 0.0f;
      at.sn += ts;
      if (!derivs) continue;
      for (int i = 0; i < 3; ++i) {
        // The sine is computed afresh because the slope of the cosine sum needs it even when ts
        // was set to 0.
        at.dcx[i] -= TWO_PI * h[i] * ta * std::sin(phi);
        if (sine) at.dsx[i] += TWO_PI * h[i] * tc;
      }
      for (int b = 0; b < 6; ++b) {
        at.dcb[b] -= q[b] * tc;
        if (sine) at.dsb[b] -= q[b] * ts;
      }
    }
    const float w = at.f * at.occ * at.t, v = at.fpp * at.occ * at.t;
    // A1 and B1 collect the part with the real form factor, A2 and B2 the part with f''. Together
    // F = (A1 - B2) + i (A2 + B1).
    A1 += w * at.cs;
    B1 += w * at.sn;
    A2 += v * at.cs;
    B2 += v * at.sn;
  }

  const float L = st::Lattice_Factor(phase);
  const int irf = st::Irf(phase, p);
  const bool slot_ok = st::ASFA.allocated() && j >= 1 && j <= st::ASFA.extent(1) && p >= 1 &&
                       p <= st::ASFA.extent(2);
  if (irf == 3 || irf == -4) {
    if (slot_ok && L != 0.0f) {
      // The stored parts carry the lattice factor while the sums here do not, so they are divided
      // by it before being added. A zero factor leaves them out.
      A1 += st::ASFA(j, p) / L;
      B1 += st::BSFA(j, p) / L;
    }
  } else if (slot_ok) {
    st::ASFA(j, p) = (A1 - B2) * L;
    st::BSFA(j, p) = (A2 + B1) * L;
  }
  // This is the term that tells a reflection from its Friedel mate. With A1 = 3, B1 = 1, A2 = 1
  // and B2 = 2 the squares give 15 and cross is -10, so this reflection has |F|^2 = 5 and its mate
  // 25; without cross S is their mean.
  const float cross = 2.0f * (A2 * B1 - B2 * A1);
  float S = A1 * A1 + B1 * B1 + A2 * A2 + B2 * B2;
  const int ipow = st::iPow.allocated() ? st::iPow(phase, p) : 0;
  const bool single = std::abs(irf) == 4 && ipow >= -1 && ipow <= 1;
  if (single) S += cross;
  if (st::Fou(p) != 0 && st::PHASEN.allocated() && j >= 1 && j <= st::PHASEN.extent(1)) {
    const float sf = A1 * A1 + B1 * B1 + A2 * A2 + B2 * B2 + cross;
    float sn = std::abs(sf) >= 1.0E-5f ? (A2 + B1) / std::sqrt(sf) : 0.0f;
    sn = std::clamp(sn, -1.0f, 1.0f);
    float phi = std::abs(sf) >= 1.0E-7f ? std::asin(sn) : 0.0f;
    // asin only returns angles from -pi/2 to pi/2, so a negative real part is reflected about
    // pi/2. With both parts equal to -1, -pi/4 becomes 5 pi/4. The next two lines bring the phase
    // into the range from 0 up to 2 pi.
    if (A1 - B2 < 0.0f) phi = 3.14159265f - phi;
    if (phi < 0.0f) phi += TWO_PI;
    if (phi >= TWO_PI) phi = 0.0f;
    st::PHASEN(j, p) = phi;
  }
  const float L2 = static_cast<float>(st::Intensity_Factor(phase));
  f2 = S * L2;
  if (!derivs) return;

  // dS = gA1 dA1 + gB1 dB1 + gA2 dA2 + gB2 dB2.
  const float gA1 = 2 * A1 - (single ? 2 * B2 : 0.0f), gB1 = 2 * B1 + (single ? 2 * A2 : 0.0f);
  const float gA2 = 2 * A2 + (single ? 2 * B1 : 0.0f), gB2 = 2 * B2 - (single ? 2 * A1 : 0.0f);
  const int maxp = static_cast<int>(st::DERIV.extent());
  for (int n = 1; n <= nat; ++n) {
    const int a = first_atom + n;
    const Atom_Sums& at = atoms[static_cast<std::size_t>(n - 1)];
    // Slopes of S per unit change of the atom's cosine and sine sums, at
    // unit occupancy.
    const float pc = (gA1 * at.f + gA2 * at.fpp) * at.t * L2;
    const float ps = (gB1 * at.f + gB2 * at.fpp) * at.t * L2;
    const float per_occ = pc * at.cs + ps * at.sn;
    auto put = [&](int slot, float d) {
      const int code = st::Xl_Code(slot, a);
      if (code > maxp) return;
      st::Add_Slot_Derivative(code, st::Xl_Mult(slot, a), d);
    };
    for (int i = 0; i < 3; ++i) put(i + 1, at.occ * (pc * at.dcx[i] + ps * at.dsx[i]));
    // The isotropic factor is exp(-B s2), so its slope is -s2 times the atom's whole contribution.
    put(4, -s2 * at.occ * per_occ);
    put(5, per_occ);
    if (st::N_t(a) >= 2)
      for (int b = 0; b < 6; ++b) put(13 + b, at.occ * (pc * at.dcb[b] + ps * at.dsb[b]));
  }
}

// ---- Simple path ---------------------------------------------------------------------

void Reflection_Terms_Simple(int j, int p, int& neg_g, int& neg_l) {
  detail::Clear_Deriv();
  const int r = Ring_Slot(j);
  // Released before any early return, so that a reflection that is skipped cannot be mistaken for
  // one that is ready. Ring_Claim marks it again only once its position, widths and intensity are
  // set.
  Ring_Release(r);
  const Reflection_Identity id = Decode_Reflection(st::IREFS(j, p));
  const int t = id.phase;
  if (t < 1 || t > st::MAX_PHASES || st::Contrib(t, p) == 0) return;
  const int w = id.wavelength == 2 ? 2 : 1;
  auto P = [&](int slot) { return st::Phase_Param(t, slot, p); };
  const int npr = st::Phase_Npr(t, p);

  const Metric_Record q = Phase_Metric(t, p);
  const float h = static_cast<float>(id.h), k = static_cast<float>(id.k), l = static_cast<float>(id.l);
  const float hkl_v[3] = {h, k, l};
  const float Q = detail::Metric_Q(q, hkl_v);
  const float lambda = st::Wavelength(w, p);
  const float sn2 = 0.25f * lambda * lambda * Q;
  // sn2 is sin^2(theta), so a reflection beyond the reach of the wavelength is dropped: with
  // lambda 1.54 and Q 1.8 it would be 1.067. The negated comparisons also drop NaN.
  if (!(sn2 <= 1.0f) || !(Q > 0.0f)) return;

  const float c2 = 1.0f - sn2;
  const float t2 = sn2 / c2;
  const float tn = std::sqrt(t2);
  st::TANN(r) = tn;
  const float theta = std::atan(tn);
  const float tan2 = std::tan(2.0f * theta);
  st::TANN2(r) = tan2;
  const float cos2t = std::cos(2.0f * theta), sin2t = std::sin(2.0f * theta);
  const float cost = std::cos(theta);
  const float p2 = TWO_DEG * theta;
  st::REFS(j, 2, p) = p2;
  st::REFS(j, 4, p) = std::sqrt(1.0f / Q);
  const bool asym = p2 <= st::AsyLim(p);

  const int uvw = detail::Width_Slot(w, p);
  const float U = P(uvw), V = P(uvw + 1), W = P(uvw + 2), IG = P(34);
  // HG squared is W + V tan + U tan^2 plus the size term over cos^2. With U 0.1, V -0.1, W 0.05,
  // IG 0 and tan 0.5 it is 0.025, so HG is 0.158. A negative value is reported and replaced by a
  // tiny width so that the root exists.
  const float hg2 = W + IG / c2 + (V + U * tn) * tn;
  if (hg2 >= 0.0f) {
    st::HALFG(j, p) = std::sqrt(hg2);
  } else {
    neg_g = -1;
    st::HALFG(j, p) = 1.0E-10f;
    Listing_Items({" => Square of FWHM(G) < 0 at 2theta: ", p2, " for phase no. ", t,
                   "  Fixing to HG=1.0e-10"});
  }
  float gH = 1.0f, lH = 0.0f;
  detail::Fast_Slot& slot = detail::Fast_Ring(r);
  slot.phase = t;
  if (npr == 7) {
    // The square root is 1/cos(theta), so this is X tan + Y / cos plus the reflection's own term
    // from CCI.
    float hl = P(15) * tn + st::CCI(j, p) + P(16) * std::sqrt(1.0f + t2);
    if (hl < 0.0f) {
      neg_l = -1;
      hl = 1.0E-10f;
      Listing_Items({" => Lorentzian FWHM <0 at 2theta: ", p2, " for phase no. ", t,
                     "  Fixing to HL=1.0e-10"});
    }
    st::HALFL(j, p) = hl;
    float H = 0.0f, qq = 0.0f, eta = 0.0f;
    TCH_Fwhm_Eta_Mode(0, st::HALFG(j, p), hl, H, qq, &eta);
    st::GAM(j, p) = eta;
    st::REFS(j, 1, p) = H;
    TCH_Fwhm_Eta_Mode(1, st::HALFG(j, p), hl, H, qq, nullptr, &gH, &lH);
    TCH_Derivatives(st::HALFG(j, p), hl, H, slot.dh_dhg, slot.dh_dhl, slot.de_dhg, slot.de_dhl);
  } else {
    st::REFS(j, 1, p) = st::HALFG(j, p);
  }
  slot.pos = Corrected_Position(p, p2);

  float f2 = st::FF(j, p);
  const plat::FVec<float, 3> hv{{h, k, l}};
  // For other phase types the F^2 already in FF is kept and used as it is.
  if (st::Jbt(t) == 0)
    StrFac_Simple(p, j, t, st::Nsym(t), st::Nat(t), First_Atom(t), st::Cen(t), hv, 0.25f * Q, f2);
  st::FF(j, p) = f2;
  float I = f2;
  const Hkl_Vector hkl{{h, k, l}};
  Preferred_Orientation_Deriv(p, w, j, t, Q, 0.25f * Q, hkl, q, sn2, I, st::N_Refined != 0 ? 1 : 0);
  // Claimed before the return below because the points need the reflection even when nothing is
  // refined; in that case no row is stored.
  Ring_Claim(r, j, p);
  if (st::N_Refined <= 0) return;

  const detail::Deriv_Entries e(t, p);
  auto add = [&](int s, float v) { e.Add(s, v); };
  auto addp = [&](int s, float v) { e.Addp(s, v); };
  // The slope of 2theta in degrees per unit of Q is lambda^2 / 4 times TWO_DEG / sin(2theta). G is
  // twice that times I, and the factor K_CELL carries the compensating half.
  const float G = 0.25f * lambda * lambda * TWO_DEG * I / (0.5f * sin2t);
  e.Cell(hkl_v, G);
  const float g = npr == 7 ? gH : 1.0f;
  // The entries are slopes of HG squared, not of HG; the point factors supply the step from there
  // to the width.
  add(uvw, t2 * g * I);
  add(uvw + 1, tn * g * I);
  add(uvw + 2, g * I);
  add(34, g * I / c2);
  if (npr == 7) {
    add(15, 2.0f * I * lH * tn);
    add(16, 2.0f * I * lH / cost);
  } else {
    // Eta is slot 17 plus slot 15 times 2theta for these functions, hence the slopes 2theta and 1.
    add(15, p2 * I);
    add(17, I);
  }
  if (asym) {
    // SL_asym and DL_asym do not act on the symmetric pseudo-Voigt.
    if (npr != 5) {
      add(41, I);
      add(42, I);
    }
    // The asymmetry factor is 1 minus the sum of the odd terms over the tangents. The sign and the
    // tangent go into the row here, and the odd term over A is applied at the point.
    add(14, -I / tn);
    add(35, -I / tn);
    add(36, -I / tan2);
    add(37, -I / tan2);
  }
  addp(1, I);
  addp(2, I * (st::Perpendicular_Shift_Flag(p) ? cos2t : cost));
  addp(3, I * sin2t);
  addp(9, I * TWO_DEG * tn / st::Wavelength(1, p));

  if (npr == 7)
    Kinds_Tch(t, p, asym, 0, true);
  else if (npr == 12)
    Kinds_Asym_Pv(t, p, asym);
  else
    Kinds_Pv(t, p, asym);
  // The width entries of a profile 7 reflection carry dH/dHG and dH/dHL,
  // which its point factors divide back out.
  slot.g_scale = npr == 7 ? gH : 1.0f;
  slot.l_scale = npr == 7 ? 2.0f * lH : 1.0f;
  slot.x_factor = 1.0f;
  // Needs the kinds and the slot's scales set just above, and is the last step because it copies
  // the finished row to the ring.
  Store_Row(e, r, t, p, I);
}

// ---- Pseudo-Voigt path ---------------------------------------------------------------

void Reflection_Terms_General(int j, int p, int& neg_g, int& neg_l) {
  // Runs the same sequence as the simple routine, release, geometry, widths, intensity, claim and
  // row, but adds satellites, special reflections and the strain, size and shift models.
  detail::Clear_Deriv();
  const int r = Ring_Slot(j);
  Ring_Release(r);
  const Reflection_Identity id = Decode_Reflection(st::IREFS(j, p));
  const int t = id.phase;
  if (t < 1 || t > st::MAX_PHASES || st::Contrib(t, p) == 0) return;
  const int w = id.wavelength == 2 ? 2 : 1;
  auto P = [&](int slot) { return st::Phase_Param(t, slot, p); };

  const Metric_Record q = Phase_Metric(t, p);
  const int uvw = detail::Width_Slot(w, p);
  const float U = P(uvw), V = P(uvw + 1), W = P(uvw + 2), IG = P(34);
  float d[5];
  // When c is above 0 it is the first of five consecutive slots of the special reflection, whose
  // values in d enter the position and both widths below.
  const int c = detail::Special_Slots(j, p, t, d);

  float hv[3];
  int iv = 0;
  float ksign = 1.0f;
  // From here on the geometry uses the shifted, possibly fractional indices in hv instead of the
  // integer ones in id.
  detail::Shifted_Indices(t, st::IHKL(j, p), id.h, id.k, id.l, hv, iv, ksign);
  const float Q = detail::Metric_Q(q, hv);
  const float lambda = st::Wavelength(w, p);
  const float sn2 = 0.25f * lambda * lambda * Q;
  if (!(sn2 <= 1.0f) || !(Q > 0.0f)) return;

  const float c2 = 1.0f - sn2;
  const float t2 = sn2 / c2;
  const float tn = std::sqrt(t2);
  st::TANN(r) = tn;
  const float theta = std::atan(tn);
  const float tan2 = std::tan(2.0f * theta);
  st::TANN2(r) = tan2;
  const float sin2t = std::sin(2.0f * theta), cos2t = std::cos(2.0f * theta);
  const float cost = std::cos(theta);

  Micro_Derivs der_s{}, der_z{}, der_h{};
  float Ws = 0.0f, Wz = 0.0f, Wh = 0.0f;
  STRAIN(p, j, hv[0], hv[1], hv[2], t, Ws, Q, q, &der_s);
  Size_Broadening(p, j, w, hv[0], hv[1], hv[2], t, Wz, Q, q, &der_z);
  // The absolute value allows a root for a negative strain term, while HG squared below uses Ws
  // with its sign. The root is kept in HSS for the point factors.
  const float root = std::sqrt(std::abs(Ws));
  st::HSS(r) = root;
  Peak_Shift(p, j, w, hv[0], hv[1], hv[2], t, tn, Wh, Q, q, &der_h);
  const float xi = P(33);

  const float p2 = d[2] + Wh + TWO_DEG * theta;
  st::REFS(j, 2, p) = p2;
  st::REFS(j, 4, p) = std::sqrt(1.0f / Q);
  const bool asym = p2 <= st::AsyLim(p);

  const float hg2 = W + st::GGI(j, p) + d[0] + IG / c2 + (V + (U + d[3] + (1.0f - xi) * (1.0f - xi) * Ws) * tn) * tn;
  if (hg2 >= 0.0f) {
    st::HALFG(j, p) = std::sqrt(hg2);
  } else {
    neg_g = -1;
    st::HALFG(j, p) = 1.0E-10f;
    Listing_Items({" => Square of FWHM(G) < 0 at 2theta: ", p2, " for phase no. ", t,
                   " -> Fixing to HG=1.0e-10"});
  }
  // The size terms share the 1/cos dependence with Y, and the Lorentzian part of the strain shares
  // the tangent with X.
  float hl = d[1] + st::CCI(j, p) + (P(16) + Wz + d[4]) / cost + (P(15) + xi * root) * tn;
  if (hl < 0.0f) {
    neg_l = -1;
    hl = 1.0E-10f;
    Listing_Items({" => Lorentzian FWHM < 0 at 2theta: ", p2, " for phase no. ", t,
                   " -> Fixing to HL=1.0e-10"});
  }
  st::HALFL(j, p) = hl;
  float H = 0.0f, eta = 0.0f;
  TCH_Fwhm_Eta(st::HALFG(j, p), hl, H, eta);
  st::GAM(j, p) = eta;
  st::REFS(j, 1, p) = H;
  detail::Fast_Slot& slot = detail::Fast_Ring(r);
  slot.phase = t;
  TCH_Derivatives(st::HALFG(j, p), hl, H, slot.dh_dhg, slot.dh_dhl, slot.de_dhg, slot.de_dhl);
  slot.pos = Corrected_Position(p, p2);
  // Rows of this path carry no width slopes, so there is nothing to divide out. The X entry is
  // stored without its tangent, and x_factor supplies it at the point.
  slot.g_scale = slot.l_scale = 1.0f;
  slot.x_factor = tn;

  const float f2 = Reflection_Structure_Factor(j, p, t, hv, 0.25f * Q);
  st::FF(j, p) = f2;
  float I = f2;
  const Hkl_Vector hkl{{hv[0], hv[1], hv[2]}};
  Preferred_Orientation_Deriv(p, w, j, t, Q, 0.25f * Q, hkl, q, sn2, I, st::N_Refined != 0 ? 1 : 0);
  Ring_Claim(r, j, p);
  if (st::N_Refined <= 0) return;

  const detail::Deriv_Entries e(t, p);
  auto add = [&](int s, float v) { e.Add(s, v); };
  auto addp = [&](int s, float v) { e.Addp(s, v); };
  e.Shifts_CW(der_h, I);
  const float G = 0.25f * lambda * lambda * TWO_DEG * I / (0.5f * sin2t);
  e.Cell(hv, G);
  e.Kvec(q, hv, iv, ksign, G);
  add(uvw, I * t2);
  add(uvw + 1, I * tn);
  add(uvw + 2, I);
  add(34, I / c2);
  // The 15 strain coefficients sit in slots 18 to 32. One half and one tangent are common to the
  // Gaussian and Lorentzian effects; K_STRAIN provides the rest.
  for (int m = 1; m <= 15; ++m) add(17 + m, 0.5f * I * tn * der_s(m));
  add(33, root * I * tn);
  add(15, I);
  add(16, I / cost);
  if (st::Size_Model(t) != 0 || st::Str(t) >= 2)
    for (int m = 1; m <= 9; ++m) add(50 + m, der_z(m) * I / cost);
  if (asym) {
    add(41, I);
    add(42, I);
  }
  if (c > 0) {
    add(c, I);
    add(c + 1, I);
    add(c + 2, I);
    add(c + 3, t2 * I);
    add(c + 4, I / cost);
  }
  addp(1, I);
  addp(2, I * (st::Perpendicular_Shift_Flag(p) ? cos2t : cost));
  addp(3, I * sin2t);
  // The slope of 2theta per unit wavelength is 2 tan(theta) / lambda, here in degrees. Wavelength
  // 1 is the divisor for both lines, which fits a second wavelength that changes in proportion to
  // the first.
  addp(9, I * TWO_DEG * tn / st::Wavelength(1, p));
  if (asym) {
    add(14, -I / tn);
    add(35, -I / tn);
    add(36, -I / tan2);
    add(37, -I / tan2);
  }
  Kinds_Tch(t, p, asym, c, st::Size_Model(t) == 0 && st::Str(t) < 2);
  Store_Row(e, r, t, p, I);
}

}  // namespace engine::profile
