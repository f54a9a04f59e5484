// The magnetic part of the cycle results of a phase: domain populations,
// the magnetic slots of every magnetic atom moved with their range rules and
// helix constraints, the lines of the phase's moment description, the moment
// restraint summary and the magnetization per unit cell.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/lsq/cycle_listings.h"
#include "engine/lsq/magnetic_results_detail.h"
#include "engine/lsq/phase_results.h"
#include "engine/lsq/slot_shift.h"
#include "engine/lsq/soft_restraints.h"
#include "engine/prepare/prepare_symmetry.h"
#include "engine/state/code_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::lsq {

namespace st = engine::state;
namespace fio = plat::fio;
namespace io = plat::io;
using namespace magnetic_detail;

namespace {

// ---- Headers ------------------------------------------------------------------------------

void Lines(int unit, std::initializer_list<const char*> lines) {
  // The list is walked in order and each entry becomes one record, so an empty string in a header
  // gives a blank line.
  for (const char* l : lines) io::write_record(unit, l);
}

// The header of the phase's moment description; returns the last slot moved.
int Headers(int f, int spherical, bool listing, bool final) {
  // The tests run from the special kinds to the general one and the first match returns, so a
  // conical phase does not reach the later headers. The result is the upper limit of the slot loop
  // in Move_Slots: 15 for the conical and basis-function kinds, 12 for the others, whose slots 13
  // to 15 therefore stay unmoved.
  const int jbt = st::Jbt(f);
  if (std::abs(jbt) == 5) {
    if (listing)
      Lines(LISTING, {"", " =>   Magnetic Parameters of the Conical Structure:",
                      " Atom       Moment      dmom     Sigmom   ConeAng  dConeAng  SigConeAng  MagPh    dMagPh   SigMagPh",
                      "             PhiAx    dPhiAx   SigPhiAx   ThetaAx  dThetaAx  SigThetaAx   (First atom only)", ""});
    if (final)
      Lines(SUMMARY, {"", " ==>  Magnetic Parameters of the Conical Structure:", "",
                      " Atom        Moment   ConeAng     MagPh     PhiAx   ThetaAx",
                      "              Sigma     Sigma     Sigma     Sigma     Sigma", ""});
    return 15;
  }
  if (spherical != 0 && st::Hel(f) == 2) {
    if (listing)
      Lines(LISTING, {"", "", " => Magnetic moment parameters, shifts, and standard deviations",
                      "  Atom     Mr       dMr       sMr        Mi       dMi       sMi       Chi      dChi      sChi",
                      "          Phi      dPhi      sPhi      Theta     dThet    sTheta      Phas    dPhas     sPhas"});
    if (final && listing)
      Lines(SUMMARY, {"", "", " => Magnetic moment parameters and standard deviations",
                      "   Atom       Mr        Mi       Chi       Phi     Theta      Phas",
                      "             sMr       sMi      sChi      sPhi    sTheta     sPhas"});
    return 12;
  }
  if (spherical != 0) {
    if (listing)
      Lines(LISTING, {"", "", " => Magnetic moment parameters, shifts, and standard deviations", "",
                      " Atom         Mom     dMo     sMo      Ph      dPh     sPh     Tet      dTe     sTe   MPhas dMPhas sMPhas "});
    if (final && listing)
      Lines(SUMMARY, {"", " ==> MAGNETIC MOMENT PARAMETERS:", "",
                      "  Name        Mom     sMo     Phi     sPhi     Tet     sTet     MPhas   sMPhas",
                      "          Mx      sMx      My      sMy      Mz      sMz", ""});
    return 12;
  }
  if (st::Isy(f) == -2) {
    if (listing)
      Lines(LISTING, {"", " =>   Coefficients of basis vectors, shifts, and standard deviations:",
                      " Atom        C1       dC1       sC1       C2       dC2       sC2        C3       dC3       sC3",
                      "             C4       dC4       sC4       C5       dC5       sC5        C6       dC6       sC6",
                      "             C7       dC7       sC7       C8       dC8       sC8        C9       dC9       sC9",
                      "          MPhas     dMPhas   sMPhas", ""});
    if (final) {
      Lines(SUMMARY, {"", "", " ==>  COEFFICIENTS OF BASIS VECTORS: ", "",
                      "  =>  Real(0)-Imaginary(1) indicators of basis functions coefficients"});
      // The count is clamped to the table before Ci_Indicator is read. Each function adds five
      // items, one repeat group of the format, so two functions with indicators 0 and 1 print as
      // C1:0 and C2:1. With no function a blank record takes the place of the line.
      const int n = std::clamp(st::N_Bas(f), 0, st::MAX_BASIS_FUNCTIONS);
      std::vector<fio::OutItem> items;
      for (int i = 1; i <= n; ++i) {
        items.emplace_back("  C");
        items.emplace_back(i);
        items.emplace_back(":");
        items.emplace_back(st::Ci_Indicator(i, f));
        items.emplace_back("  ");
      }
      if (n > 0)
        fio::write(SUMMARY, "(6X,9(A,I1,A,I1,A))", items);
      else
        io::write_record(SUMMARY, "      ");
      io::write_record(SUMMARY, " ");
    }
    return 15;
  }
  // A phase of this kind is listed by Mode_Components and skips the atom loop, so the slot
  // returned here is not used for it.
  if (jbt == -6 && st::Magnetic_Amplitudes_Refined(f)) {
    const char* title = " => Magnetic Moment Components and Standard Deviations";
    const char* columns = " Atom        Mx     sMx       My     sMy       Mz     sMz       M        sM";
    if (listing) Lines(LISTING, {"", "", title, "", columns});
    if (final) Lines(SUMMARY, {"", title, "", columns, ""});
    return 12;
  }
  if (listing)
    Lines(LISTING, {"", "", " => Magnetic moment parameters, shifts, and standard deviations", "",
                    " Atom        Mx     dMx    sMx     My     dMy    sMy     Mz     dMz    sMz      M         sM   MPhas dMPhas sMPhas"});
  if (final)
    Lines(SUMMARY, {"", " ==> MAGNETIC MOMENT PARAMETERS:", "",
                    "  Name     Mx   sMx    My    sMy    Mz    sMz       M    sM     MPhas   sMPhas", ""});
  return 12;
}

// ---- Linked mode phase ----------------------------------------------------------------------

struct Linked_Phase {
  // Stays 0 when no phase is linked; the caller tests this before it touches a position.
  int phase = 0;
  // Runs parallel to positions: entry i of both belongs to the same atom.
  std::vector<std::string> labels;
  std::vector<Vec3> positions;
};

// Finds a lower-numbered phase of kind 6 or -6 whose name carries the key of phase f, and works
// out its atom positions with the displacement modes added. The caller copies these into the
// magnetic atoms of f by label. Without modes or without a match the result keeps phase 0.
Linked_Phase Link_Mode_Phase(int f) {
  Linked_Phase link;
  if (!st::Modes_Present) return link;
  // A one-digit number is followed by a blank so that it cannot match the start of a longer one:
  // phase 1 looks for "magph1 ", which is not found in "magph12".
  const std::string key = "magph" + (f < 10 ? fio::format("(I1)", {f}) + " " : fio::format("(I2)", {f}));
  int j = 0;
  // The search stops at the first match, so with several matching names the lowest phase number
  // wins.
  for (int k = 1; k < f && j == 0; ++k)
    if (std::abs(st::Jbt(k)) == 6 && st::Phase_Name(k).find(key) != std::string::npos) j = k;
  if (j == 0) return link;
  link.phase = j;
  const int offset = Atom_Offset(j);
  const auto& modes = st::Vector_Modes;
  // The declared number of modes is cut to the allocated table. An unallocated table, or a phase
  // beyond it, gives 0 modes, and the positions are then the plain coordinates.
  const int n_modes =
      modes.allocated() && j <= modes.extent(2) ? std::min(st::N_vector_modes(j), static_cast<int>(modes.extent(1))) : 0;
  // The second condition keeps the atom index inside the atom tables even if the count of the
  // phase runs past their end.
  for (int i = 1; i <= st::Nat(j) && offset + i <= st::MAX_ATOMS; ++i) {
    const int a = offset + i;
    // Works on a copy, so the stored coordinates of the linked phase stay as they are and the
    // displacements are not added again on the next call.
    Vec3 p{{st::xl(1, a), st::xl(2, a), st::xl(3, a)}};
    const std::string_view label = plat::trimmed(st::Atom_Label(a));
    for (int r = 1; r <= n_modes; ++r) {
      const st::Vector_Mode_Type& md = modes(r, j);
      if (plat::trimmed(md.Atm) != label) continue;
      // Amplitude Nm lives in phase parameter slot 97 + Nm, so the first one is in slot 98. A
      // number that leads outside the parameter table is skipped.
      const int slot = 97 + md.Nm;
      if (slot < 1 || slot > st::PHASE_PARAM_SLOTS) continue;
      // Each mode adds coefficient times amplitude along its vector. With x = 0.25, a coefficient
      // of 0.5, an amplitude of 0.02 and a vector component of 1, the coordinate becomes 0.26.
      const float t = md.Coeff * st::Phase_Param(j, slot, 1);
      for (int c = 1; c <= 3; ++c) p(c) += t * md.V(c);
    }
    link.labels.emplace_back(label);
    link.positions.push_back(p);
  }
  return link;
}

// Sums the scalar modes of phase f onto the stored occupancies. The result has one entry for each
// of the nat atoms, touched by a mode or not, so atom k is at index k - 1; it is empty when the
// phase has no occupational amplitudes.
std::vector<float> Mode_Occupancies(int f, int nat, int offset) {
  std::vector<float> occ;
  if (st::N_occupational_amplitudes(f) <= 0) return occ;
  const auto& modes = st::Scalar_Modes;
  const int n_modes =
      modes.allocated() && f <= modes.extent(2) ? std::min(st::N_scalar_modes(f), static_cast<int>(modes.extent(1))) : 0;
  // The occupational amplitudes follow the displacement and magnetic ones in the parameter slots.
  // With 4 and 3 of those the base is 104, and mode number 1 reads slot 105.
  const int base = 97 + st::N_amplitudes(f) + st::N_magnetic_amplitudes(f);
  for (int k = 1; k <= nat; ++k) {
    const int a = offset + k;
    float o = st::xl(5, a);
    const std::string_view label = plat::trimmed(st::Atom_Label(a));
    for (int r = 1; r <= n_modes; ++r) {
      const st::Scalar_Mode_Type& md = modes(r, f);
      if (plat::trimmed(md.Atm) != label) continue;
      const int slot = base + md.No;
      if (slot >= 1 && slot <= st::PHASE_PARAM_SLOTS) o += md.Occ_funct * st::Phase_Param(f, slot, 1);
    }
    occ.push_back(o);
  }
  return occ;
}

// ---- Slots and their rules --------------------------------------------------------------------

float Reduce_360(float v) { return std::fmod(v, 360.0f); }

// The range rules after refined slot s of atom a has moved.
void Range_Rules(int f, int a, int s, int spherical) {
  // Holds a reference into the atom table, so the reductions below change the stored value itself.
  // Reduce_360 keeps the sign: 370 becomes 10 and -370 becomes -10.
  float& v = st::xl(s, a);
  if (st::Hel(f) == 2) {
    // Both moduli are kept off zero after a move of any refined slot, not just their own. A value
    // within 1.0e-4 of zero on either side becomes +1.0e-4.
    for (int t : {6, 7})
      if (std::abs(st::xl(t, a)) < 1.0e-4f) st::xl(t, a) = 1.0e-4f;
    if (s >= 8 && s <= 10) v = Reduce_360(v);
    return;
  }
  // With spherical moments these slots hold angles in degrees. Slots 6, 9 and 12 are left out
  // here.
  if (spherical == 1 && (s == 7 || s == 8 || s == 10 || s == 11 || s >= 13)) v = Reduce_360(v);
  // For the negative kinds slot 6 is held at 0.001 or more in size, so the modulus does not
  // vanish.
  if (st::Jbt(f) < 0 && std::abs(st::xl(6, a)) < 0.001f) st::xl(6, a) = 0.001f;
  if (st::Jbt(f) == 5) {
    // Returns before the slot 12 rule below, because for this kind slot 12 is reduced as an angle
    // and not as a fraction of a turn.
    if (s == 7 || s >= 9) v = Reduce_360(v);
    return;
  }
  // The phase is counted in turns, so whole turns are dropped with the sign kept: 1.25 becomes
  // 0.25 and -1.25 becomes -0.25.
  if (s == 12) v = v - std::trunc(v);
}

// Moves slots 6 to last of one atom and applies the range rules after each. The shifts and sigmas
// land in scratch entries numbered by slot alone, so the lines of an atom must be written before
// the next atom is moved.
void Move_Slots(int f, int a, int last, int spherical) {
  for (int s = 6; s <= last; ++s) {
    const int n = st::Xl_Code(s, a);
    const float mult = st::Xl_Mult(s, a);
    // The flag of the parameter is read before Apply_Slot_Shift is called, so the answer describes
    // the state before this slot moved. Fixed slots (code 0) and slots with a multiplier of zero
    // or below do not record.
    const bool records = n >= 1 && mult > 0.0f && Recorded_Flags.allocated() && n <= Recorded_Flags.ubound() &&
                         !Recorded_Flags(n);
    Apply_Slot_Shift(st::xl(s, a), n, mult, st::R_at, s);
    // A fixed slot keeps its value as entered; the range rules are for refined slots.
    if (n == 0) continue;
    Range_Rules(f, a, s, spherical);
    // Stored after the range rules, so VALX holds the reduced value that the atom table holds too.
    if (records && st::VALX.allocated() && n <= st::VALX.ubound()) st::VALX(n) = st::xl(s, a);
  }
}

// Keeps the real and imaginary vectors of a helix perpendicular by recomputing one component of
// the imaginary vector. It needs the moved values of both vectors, so it runs after Move_Slots,
// and before the lines are written so that they show the constrained value.
void Helix_Constraints(const Moment_Call& call, int f, int a) {
  if (st::Hel(f) != 1 || std::abs(st::Isy(f)) == 2) return;
  auto x = [&](int s) -> float& { return st::xl(s, a); };
  const float ca = call.cos_angles(1), cb = call.cos_angles(2), cg = call.cos_angles(3);
  // Component form: slots 6 to 8 are the real vector and 9 to 11 the imaginary one. Their scalar
  // product in the oblique cell is set to zero and solved for slot 11. With right angles, (1, 0,
  // 2) and (2, 1, x) give x = -2/2 = -1.
  if (st::Jbt(f) == 1 && st::Xl_Code(8, a) != 0) {
    const float den = x(8) + x(6) * cb + x(7) * ca;
    // Along the singular direction the constraint fixes nothing.
    if (std::abs(den) >= 1.0e-6f)
      x(11) = -(x(6) * x(9) + x(7) * x(10) + (x(6) * x(10) + x(7) * x(9)) * cg + x(8) * (x(9) * cb + x(10) * ca)) / den;
  } else if (st::Jbt(f) == -1 && st::Xl_Code(7, a) != 0) {
    // Angle form: slots 7 and 8 are azimuth and polar angle of the real vector, 10 and 11 those of
    // the imaginary one.
    const float tr = x(8), ti = x(11);
    // With polar angles more than 90 degrees apart the imaginary vector is put in the same
    // azimuth, 90 degrees further on in polar angle, which is perpendicular by construction.
    if (std::abs(tr - ti) > 90.0f) {
      x(10) = x(7);
      x(11) = tr + 90.0f;
      return;
    }
    const float sr = std::sin(tr * DEG), si = std::sin(ti * DEG);
    // A vector along the polar axis has no usable azimuth and would make the division below blow
    // up, so the angles are left alone.
    if (std::abs(sr) < 1.0e-6f || std::abs(si) < 1.0e-6f) return;
    // Perpendicular vectors need cos(difference of azimuths) = -cot(tr) cot(ti). For 60 and 60
    // degrees this is -0.333, a difference of 109.47 degrees.
    const float arg = -(std::cos(tr * DEG) / sr) * (std::cos(ti * DEG) / si);
    // Beyond 1 no azimuth makes the vectors perpendicular. Written as a negation so that a NaN is
    // turned away too, before it reaches acos.
    if (!(std::abs(arg) <= 1.0f)) return;
    x(10) = x(7) + std::acos(arg) / DEG;
  }
}

// ---- Lines of the basis-function, helical and conical kinds ----------------------------------

int Tenths_Of_Thousandths(float sigma) { return plat::nint(sigma * 10000.0f); }

void Basis_Lines(const Moment_Call& call, int a) {
  auto v = [&](int s) { return st::xl(s, a); };
  const std::string label = Label(a);
  // Nine coefficients in three rows. Slot 12 is passed over because it holds the phase, which gets
  // its own line, so C7 is in slot 13.
  const int rows[3][3] = {{6, 7, 8}, {9, 10, 11}, {13, 14, 15}};
  if (call.listing) {
    for (int r = 0; r < 3; ++r) {
      std::vector<fio::OutItem> items;
      if (r == 0) items.emplace_back(label);
      for (int s : rows[r]) {
        items.emplace_back(v(s));
        items.emplace_back(Slot_Shift(s));
        items.emplace_back(Slot_Sigma(s));
      }
      fio::write(LISTING, r == 0 ? "(3X,A,9F10.6)" : "(9X,9F10.6)", items);
    }
    fio::write(LISTING, "(9X,3F10.6)", {v(12), Slot_Shift(12), Slot_Sigma(12)});
  }
  if (call.final) {
    for (int r = 0; r < 3; ++r) {
      std::vector<fio::OutItem> items;
      if (r == 0) items.emplace_back(label);
      for (int i = 0; i < 3; ++i) {
        const int s = rows[r][i];
        // The number printed is 3r + i + 1, so row 2 starts with C7. The sigma goes in brackets as
        // an integer in units of the fourth decimal, the last one printed for the value: 0.0123
        // shows as 123.
        for (fio::OutItem it : {fio::OutItem("C"), fio::OutItem(3 * r + i + 1), fio::OutItem("="), fio::OutItem(v(s)),
                                fio::OutItem("("), fio::OutItem(Tenths_Of_Thousandths(Slot_Sigma(s))), fio::OutItem(")")})
          items.push_back(it);
      }
      fio::write(SUMMARY, r == 0 ? "(3X,A,3(1X,A,I1,A,F9.4,A,I4,A))" : "(9X,3(1X,A,I1,A,F9.4,A,I4,A))", items);
    }
    fio::write(SUMMARY, "(10X,A,F9.4,A,I4,A)",
               {"Phase/2pi=", v(12), "(", Tenths_Of_Thousandths(Slot_Sigma(12)), ")"});
  }
}

// Appends value, shift and sigma for each slot in the order given. The shifts and sigmas are those
// of the atom moved last, so atom a must be that atom.
void Triples(std::vector<fio::OutItem>& items, int a, std::initializer_list<int> slots) {
  for (int s : slots) {
    items.emplace_back(st::xl(s, a));
    items.emplace_back(Slot_Shift(s));
    items.emplace_back(Slot_Sigma(s));
  }
}

void Helical_Lines(const Moment_Call& call, int a) {
  const std::string label = Label(a);
  if (call.listing) {
    std::vector<fio::OutItem> first{fio::OutItem(label)}, second;
    Triples(first, a, {6, 7, 8});
    // Slot 11 is not part of this description; the sixth quantity is the phase in slot 12.
    Triples(second, a, {9, 10, 12});
    fio::write(LISTING, "(1X,A,9F10.6)", first);
    fio::write(LISTING, "(9X,9F10.6)", second);
  }
  if (call.final) {
    const int slots[6] = {6, 7, 8, 9, 10, 12};
    std::vector<fio::OutItem> values{fio::OutItem(label)}, sigmas;
    // Value and sigma are added in the same pass, so the two lines keep the same column order.
    for (int s : slots) values.emplace_back(st::xl(s, a)), sigmas.emplace_back(Slot_Sigma(s));
    fio::write(SUMMARY, "(1X,A,6(1X,F9.4))", values);
    fio::write(SUMMARY, "(9X,6(1X,F9.4))", sigmas);
  }
}

// The slots 9 and 10 of the cone axis are written only when axis is set, which the caller does for
// the first atom of the phase.
void Conical_Lines(const Moment_Call& call, int a, bool axis) {
  const std::string label = Label(a);
  if (call.listing) {
    std::vector<fio::OutItem> first{fio::OutItem(label)};
    Triples(first, a, {6, 7, 8});
    fio::write(LISTING, "(1X,A,2X,9F10.6)", first);
    if (axis) {
      std::vector<fio::OutItem> second;
      Triples(second, a, {9, 10});
      fio::write(LISTING, "(9X,6F10.6)", second);
    }
  }
  if (call.final) {
    std::vector<fio::OutItem> values{fio::OutItem(label)}, sigmas;
    for (int s = 6; s <= (axis ? 10 : 8); ++s) values.emplace_back(st::xl(s, a)), sigmas.emplace_back(Slot_Sigma(s));
    fio::write(SUMMARY, axis ? "(1X,A,2X,5(1X,F9.4))" : "(1X,A,2X,3(1X,F9.4))", values);
    fio::write(SUMMARY, axis ? "(9X,5(1X,F9.4))" : "(9X,3(1X,F9.4))", sigmas);
  }
}

// ---- The rest of the call -------------------------------------------------------------------------

// Opposite-vector flag of atom a of phase f.
bool Opposite_Vector(int f, int a) {
  const int v = st::Vek(a);
  if (v == 0) return false;
  int n = v;
  // A negative number points from a vector to its partner. The partner lies half the list further
  // on when the list was given with a negative count, otherwise it is the next vector. With 4
  // vectors, -1 means vector 3 in the first case and 2 in the second.
  if (v < 0) n = std::abs(v) + (st::Nvk_Was_Negative(f) == 'Y' ? st::Nvk(f) / 2 : 1);
  // A partner outside the vector list is not equivalent to anything.
  if (n < 1 || n > st::Nvk(f) || n > st::MAX_KVECTORS) return false;
  const auto& flag = engine::prepare::K_Equiv_Flag;
  if (!flag.allocated() || n > flag.extent(1) || f > flag.extent(2)) return false;
  return flag(n, f) == 1;
}

// Takes the cell angles of the first active pattern to which the phase contributes, and those of
// the phase's own cell record when there is none. Entries 4 to 6 of Pattern_Cell are the angles.
Vec3 Atom_Line_Cosines(int f) {
  int p = 0;
  for (int k = 1; k <= st::N_Patterns && k <= st::MAX_PATTERNS && p == 0; ++k)
    if (st::Patt_Flag(k) == 1 && st::Contrib(f, k) != 0) p = k;
  Vec3 c{};
  for (int i = 1; i <= 3; ++i) {
    const float angle = p > 0 ? st::Pattern_Cell(3 + i, f, p) : st::Phase_Cell_Record(f).Angles(i);
    c(i) = std::cos(angle * DEG);
  }
  return c;
}

void Restraint_Summary(int f, bool listing, bool final) {
  // The conditional yields a copy, which the const reference keeps alive to the end of the
  // function. Without a table entry for the phase the defaults are used.
  const Soft_Constraint_Stats_Type& stats = Soft_Constraint_Stats.allocated() && f <= Soft_Constraint_Stats.extent(2)
                                                ? Soft_Constraint_Stats(SOFT_MOMENT, f)
                                                : Soft_Constraint_Stats_Type{};
  const int n = stats.N_Applied;
  const float m = stats.Mean_WDev2;
  // The mean is turned back into a sum and scaled by Chi2. With 4 restraints, a mean of 0.5 and a
  // Chi2 of 2.5, SM is 5; against an S2 of 200 the ratio is 0.025. A zero S2 gives a ratio of 0
  // instead of a division by zero.
  const float sm = static_cast<float>(n) * st::Chi2_Global * m;
  const float s2 = st::Cycle_S2;
  const float ratio = s2 != 0.0f ? sm / s2 : 0.0f;
  for (int unit : {LISTING, SUMMARY}) {
    if ((unit == LISTING && !listing) || (unit == SUMMARY && !final)) continue;
    io::write_record(unit, "");
    io::write_record(unit, " => Restraints(mag):");
    fio::write(unit, "(A,I2,A,G12.3,4X,A,F12.5)", {"         Sum{W(Mobs-Mcal)**2}/", n, " =", m, " SM/S2 =", ratio});
    fio::write(unit, "(A,G12.3)", {"    SM=Chi2*Sum{W(Mobs-Mcal)**2} =", sm});
    fio::write(unit, "(A,G12.3)", {"    S2=     Sum{w(yobs-ycal)**2} =", s2});
    fio::write(unit, "(A,I2,A,F10.4)", {"   Rms=Sqrt{Sum[Mobs-Mcal]**2/", n, "}=", stats.Rms_Dev});
  }
}

}  // namespace

// Sets up the call, moves and lists the populations, writes the header, then moves and lists atom
// by atom. An invalid phase returns before anything is written or clamp_count is touched.
void Output_Magnetic_Parameters(int nat, int phase, int atom_offset, int& clamp_count, int spherical_moments,
                                bool listing, bool final_flag) {
  const int f = phase;
  if (f < 1 || f > st::MAX_PHASES) return;
  // Keeps atom_offset + k within the atom tables for k up to nat; an offset beyond the end leaves
  // no atoms.
  nat = std::clamp(nat, 0, std::max(st::MAX_ATOMS - atom_offset, 0));
  // The running count is handed to the shared counter here and copied back at the end, so an early
  // return added in between would lose the clamps of this call.
  Clamp_Count = clamp_count;

  Moment_Call call;
  call.phase = f;
  call.listing = listing;
  call.final = final_flag;
  const auto& cell = st::Phase_Cell_Record(f);
  call.edges = cell.Edges;
  call.cr_orth = cell.Cr_Orth_cel;
  call.orth_cr = cell.Orth_Cr_cel;
  call.cos_angles = Atom_Line_Cosines(f);

  // Done before the atoms because the populations use the same scratch entries for shifts and
  // sigmas, and so that their block precedes the moment header.
  if (st::Domain_Set_Index(f) != 0) Domain_Populations(f, listing, final_flag);
  const int last = Headers(f, spherical_moments, listing, final_flag);
  const Linked_Phase link = Link_Mode_Phase(f);
  call.mode_occupancy = Mode_Occupancies(f, nat, atom_offset);

  const int jbt = st::Jbt(f);
  int counted = 0;
  if (jbt == -6 && st::Magnetic_Amplitudes_Refined(f)) {
    counted = Mode_Components(call, nat, atom_offset);
  } else {
    for (int k = 1; k <= nat; ++k) {
      const int a = atom_offset + k;
      // Atoms with N_t 0 or 2 are passed over: they are neither moved nor counted, so entry
      // numbers run without gaps over the remaining atoms.
      if (st::N_t(a) == 0 || st::N_t(a) == 2) continue;
      const int c = ++counted;
      const bool opposite = Opposite_Vector(f, a);
      if (link.phase != 0) {
        const std::string_view label = plat::trimmed(st::Atom_Label(a));
        // Takes the position of the first atom with the same label in the linked phase. An atom
        // without a match keeps its own coordinates.
        for (std::size_t i = 0; i < link.labels.size(); ++i)
          if (link.labels[i] == label) {
            for (int s = 1; s <= 3; ++s) st::xl(s, a) = link.positions[i](s);
            break;
          }
      }
      Move_Slots(f, a, last, spherical_moments);
      // The order of the tests matters: a conical phase is listed as such whatever its Hel value,
      // and the helix constraints are reached only by the kinds left over.
      if (std::abs(jbt) == 5) {
        Conical_Lines(call, a, k == 1);
      } else if (st::Hel(f) == 2) {
        Helical_Lines(call, a);
      } else if (std::abs(jbt) == 1 && st::Isy(f) == -2) {
        Basis_Lines(call, a);
      } else {
        Helix_Constraints(call, f, a);
        if (spherical_moments == 1)
          Spherical_Lines(call, a, c, opposite);
        else
          Cartesian_Lines(call, a, c, opposite);
      }
    }
  }
  if (st::Mom(f) != 0) Restraint_Summary(f, listing, final_flag);
  // The magnetization is written only to the summary, after the loop, since it needs the entries
  // of all counted atoms.
  const bool magnetic_group = (std::abs(jbt) == 10 && st::Isy(f) == 2) || jbt == -6;
  if (magnetic_group && final_flag) Magnetization(call, counted);
  clamp_count = Clamp_Count;
}

}  // namespace engine::lsq
