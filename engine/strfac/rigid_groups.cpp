// Standard rigid-body groups: label rule, group table, set-up of a phase and
// the squared structure factor of one reflection.
#include "engine/strfac/rigid_groups.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/prepare/prepare_scattering.h"
#include "engine/state/job_state.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/scattering_store.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/group_molecules.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "quarzel/math/math3d_geometry.h"
#include "quarzel/symmetry/symmetry_operators.h"

namespace engine::strfac {

namespace st = engine::state;
namespace m3 = quarzel::math3d;

// The atoms of a phase are grouped by label, the members are placed from their internal
// coordinates, and the structure factor is summed over atoms and operators. RBG_Structure_Factor
// drives it: on the first reflection of a phase in a cycle it calls Setup_Rigid_Groups, which
// writes the fractional positions of standard and satellite members into the atom slots that the
// sum then reads. The tables here are shared by all phases, with groups and molecules numbered
// through from one phase to the next. Group order matters, since a satellite takes its origin from
// atoms already placed.
FVec<Rigid_Group_Type, MAX_RIGID_GROUPS> Rigid_Groups{};
// Phase iph owns the groups Groups_Before + 1 to Groups_After; the two are equal when it has none.
st::Phase_Table<int> Groups_Before{}, Groups_After{};
st::Phase_Table<int> Molecule_Group_Count{};
st::Phase_Table<bool> Groups_Set_Up{};
// The set-up flags of the phases hold only for this cycle number; a different one makes all of
// them stale.
int Setup_Cycle = NO_SETUP_CYCLE;
// Indexed by the running molecule number over all phases, not by group number.
FVec<int, MAX_RIGID_GROUPS> Molecule_First_Atom{}, Molecule_Atom_Count{};
FVec<std::string, st::MAX_ATOMS> Atom_Prefix = [] {
  FVec<std::string, st::MAX_ATOMS> p;
  for (auto& s : p.v) s = std::string(GROUP_PREFIX_LENGTH, ' ');
  return p;
}();
// The number read from the atom's label; 0 marks a free atom that belongs to no group.
FVec<int, st::MAX_ATOMS> Atom_Sequence{};
plat::FArray<float, 2> Atom_Spherical(3, st::MAX_ATOMS);
plat::FArray<float, 2> Atom_Cartesian_Offset(3, st::MAX_ATOMS);

// The helpers of this file, apart from those of the sources compiled with it.
namespace rigid_groups {
namespace {

constexpr double TWO_PI = 6.283185307179586;
// Slots of a group atom.
constexpr int P6 = 6, THETA = 7, PHI = 8, X0 = 12, CHI = 15, P16 = 16;

FMat<float, 3> rot_z(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return FMat<float, 3>::from_rows({{c, -s, 0.0f}, {s, c, 0.0f}, {0.0f, 0.0f, 1.0f}});
}

FMat<float, 3> rot_y(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return FMat<float, 3>::from_rows({{c, 0.0f, s}, {0.0f, 1.0f, 0.0f}, {-s, 0.0f, c}});
}

FMat<float, 3> product(const FMat<float, 3>& a, const FMat<float, 3>& b) {
  FMat<float, 3> c;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) c(i, j) = a(i, 1) * b(1, j) + a(i, 2) * b(2, j) + a(i, 3) * b(3, j);
  return c;
}

// The plain product m x, not the transposed one, so Orth_Cr_cel used here takes Cartesian
// coordinates to fractional ones.
FVec<float, 3> apply(const FMat<float, 3>& m, const FVec<float, 3>& x) {
  FVec<float, 3> y;
  for (int i = 1; i <= 3; ++i) y(i) = m(i, 1) * x(1) + m(i, 2) * x(2) + m(i, 3) * x(3);
  return y;
}

FVec<float, 3> slots(int iat, int first) {
  return {{st::xl(first, iat), st::xl(first + 1, iat), st::xl(first + 2, iat)}};
}

void stop_with(const std::string& text) { st::Stop_Warning(text, 1); }

void label_error(const std::string& prefix) {
  st::Write_Line(" =>PB : Atoms in a group must have the same label i.e \"" +
                 plat::fixed(prefix, GROUP_PREFIX_LENGTH) + "\"");
  stop_with("  Atoms in a group must have the same label");
}

void satellite_error(int g) {
  st::Write_Line(plat::fio::format("(A,I2,A)", {" => The satellite group No", g,
                                                " has not a reference group"}));
  st::Write_Line("   or the reference group is not correct");
  stop_with(" Satellite group without ref. group");
}

// Satellite g of phase iph: its reference must be an earlier group holding
// the pivot atom; the direction atom (when not 0) must be an atom of the
// phase.
void check_reference(int g, int iph, int atom_count, int offset) {
  Rigid_Group_Type& grp = Rigid_Groups(g);
  bool found = false;
  // The count starts from the groups of earlier phases, so it is comparable with the running group
  // number in Reference.
  int count = Groups_Before(iph);
  if (grp.Reference >= 1) {
    for (int j = 1; j <= atom_count; ++j) {
      std::string prefix;
      int number = 0;
      // Labels are split again here because Atom_Sequence is filled only up to the atom now being
      // set up, while this loop runs over the whole phase.
      Split_Group_Label(st::Atom_Label(offset + j), prefix, number);
      if (number == 1) ++count;
      // count is the group last opened at this atom, so both conditions together say that the
      // pivot lies in the referenced group.
      if (count == grp.Reference && offset + j == grp.Pivot_Atom) {
        found = true;
        break;
      }
    }
  }
  const bool direction_ok =
      grp.Direction_Atom == 0 ||
      (grp.Direction_Atom > offset && grp.Direction_Atom <= offset + atom_count);
  if (!found || !direction_ok) satellite_error(g);
  // The search above also accepts a pivot in this group or a later one. Those have to be refused,
  // since their positions and angles are not ready when the satellite is opened.
  if (g <= grp.Reference) stop_with("Put Main Group before its satellites");
}

// Opens group g at the group atom iat.
void open_group(int g, int iat, int iph, int atom_count, int offset, int& molecules) {
  Rigid_Group_Type& grp = Rigid_Groups(g);
  grp = Rigid_Group_Type{};
  grp.Prefix = Atom_Prefix(iat);
  if (std::abs(st::Cry) >= 2) st::xl(P6, iat) = std::abs(st::xl(P6, iat));
  const float p6 = st::xl(P6, iat);
  // Slot 6 packs two numbers: 2.03 gives kind 2 and subcode 3, and -2.03 gives kind -2 and the
  // same subcode. As the kind is rounded, the subcode has to stay below 50: 2.60 would read as
  // kind 3 with subcode 40.
  grp.Kind = plat::nint(p6);
  grp.Subcode = std::abs(plat::nint((p6 - static_cast<float>(grp.Kind)) * 100.0f));
  // A zero kind means a standard group, and the slot is rewritten so that later readers see the
  // same.
  if (grp.Kind == 0) {
    grp.Kind = 1;
    st::xl(P6, iat) = 1.0f;
  }
  float theta = st::xl(THETA, iat), phi = st::xl(PHI, iat);
  switch (grp.Kind) {
    case 1:
    case -1:
      grp.Chi = st::xl(CHI, iat);
      break;
    case 2:
    case -2: {
      grp.Reference = grp.Subcode;
      const float p16 = st::xl(P16, iat);
      grp.Pivot_Atom = plat::nint(p16);
      // Packed like slot 6: 12.15 means pivot atom 12 and direction atom 15, both numbered over
      // all phases.
      grp.Direction_Atom = plat::nint((p16 - static_cast<float>(grp.Pivot_Atom)) * 100.0f);
      check_reference(g, iph, atom_count, offset);
      // The pivot's slots hold its final position only because its group was placed earlier in the
      // same set-up.
      grp.Pivot_Position = slots(grp.Pivot_Atom, 1);
      for (int i = 1; i <= 3; ++i) st::xl(X0 + i - 1, iat) = grp.Pivot_Position(i);
      if (grp.Direction_Atom != 0) {
        grp.Direction_Position = slots(grp.Direction_Atom, 1);
        FVec<float, 3> d;
        for (int i = 1; i <= 3; ++i) d(i) = grp.Pivot_Position(i) - grp.Direction_Position(i);
        // The difference is in fractional coordinates, so it goes to the Cartesian frame before
        // its length and angles are taken. The satellite's z axis then points from the direction
        // atom to the pivot.
        const FVec<float, 3> dc = apply(st::Phase_Cell_Record(iph).Cr_Orth_cel, d);
        float r = 0.0f;
        m3::Point_Cartesian_To_Spherical(dc, r, theta, phi);
      } else {
        // Without a direction atom the satellite keeps the orientation of its reference group.
        theta = Rigid_Groups(grp.Reference).Theta;
        phi = Rigid_Groups(grp.Reference).Phi;
      }
      st::xl(THETA, iat) = theta;
      st::xl(PHI, iat) = phi;
      break;
    }
    case 4:
    case -4:
      ++molecules;
      Molecule_First_Atom(molecules) = iat;
      // The count starts at 0 although this atom belongs to the molecule, because the loop in
      // Setup_Rigid_Groups counts the opening atom too.
      Molecule_Atom_Count(molecules) = 0;
      break;
    default:
      break;
  }
  grp.Theta = theta;
  grp.Phi = phi;
  // This takes the group's z axis to polar angle theta and azimuth phi, both in radians. Here
  // theta turns about y and phi about z, the reverse of the naming in Object_Orientation. Chi is
  // kept apart, and place_member adds it to each member's azimuth.
  grp.Rotation = product(rot_z(phi), rot_y(theta));
  grp.Chi_Rotation = rot_z(grp.Chi);
  // The origin is in fractional coordinates, like the positions it is added to.
  grp.Origin = std::abs(grp.Kind) == 2 ? grp.Pivot_Position : slots(iat, X0);
}

// Places member atom iat of a standard or satellite group g.
void place_member(int g, int iat, int iph) {
  // Slots 9 to 11 hold the member's internal coordinates: Cartesian for kind 1, cylindrical for
  // kind 2 and spherical otherwise. All are brought to spherical form so that Chi can be applied
  // as a simple shift of phi.
  const Rigid_Group_Type& grp = Rigid_Groups(g);
  float r = st::xl(9, iat), theta = st::xl(10, iat), phi = st::xl(11, iat);
  const int kind = st::Mag(iat);
  if (kind == 1 || kind == 2) {
    FVec<float, 3> v{{r, theta, phi}};
    if (kind == 2) m3::Point_Cylindrical_To_Cartesian(r, theta, phi, v);
    m3::Point_Cartesian_To_Spherical(v, r, theta, phi);
  }
  // Stored before Chi is added, so these values describe the member within the group itself.
  Atom_Spherical(1, iat) = r;
  Atom_Spherical(2, iat) = theta;
  Atom_Spherical(3, iat) = phi;
  const float st_ = std::sin(theta);
  const FVec<float, 3> u{{r * st_ * std::cos(phi + grp.Chi), r * st_ * std::sin(phi + grp.Chi),
                          r * std::cos(theta)}};
  const FVec<float, 3> x = apply(st::Phase_Cell_Record(iph).Orth_Cr_cel, apply(grp.Rotation, u));
  // Slots 1 to 3 are results for such members: whatever they held is overwritten at every set-up,
  // and a change has to be made in slots 9 to 11 or in the group's own parameters.
  for (int i = 1; i <= 3; ++i) st::xl(i, iat) = x(i) + grp.Origin(i);
}

}  // namespace
}  // namespace rigid_groups

void Reset_Rigid_Groups() {
  for (int i = 1; i <= st::MAX_PHASES; ++i) {
    Groups_Before(i) = 0;
    Groups_After(i) = 0;
    Molecule_Group_Count(i) = 0;
    Groups_Set_Up(i) = false;
  }
  Setup_Cycle = NO_SETUP_CYCLE;
}

// The label is cut at its first digit: "C12" gives the prefix C, padded with blanks, and the
// number 12. A label without digits gives number 0, a free atom. If the digits cannot be read,
// number is 0 too and only ok tells the two cases apart.
void Split_Group_Label(std::string_view label, std::string& prefix, int& number, bool* ok) {
  if (ok) *ok = true;
  const std::string text = plat::fixed(label, 6);
  const std::size_t d = text.find_first_of("0123456789");
  number = 0;
  if (d == std::string::npos) {
    prefix = text.substr(0, GROUP_PREFIX_LENGTH);
    return;
  }
  prefix = plat::fixed(text.substr(0, d), GROUP_PREFIX_LENGTH);
  int n = 0;
  if (plat::fio::read_list_text(text.substr(d), {&n}) != 0) {
    if (ok) *ok = false;
    return;
  }
  number = n;
}

// The count is made from the labels and not from Groups_After, because earlier phases need not
// have been set up yet in this cycle. Phases of other types add no groups, but their atoms still
// move the offset.
Group_Counts Groups_Of_Earlier_Phases(int iph) {
  Group_Counts n;
  int offset = 0;
  for (int i = 1; i < iph && i <= st::MAX_PHASES; ++i) {
    const int count = std::max(st::Nat(i), 0);
    if (std::abs(st::Jbt(i)) == 4) {
      for (int iat = offset + 1; iat <= std::min(offset + count, st::MAX_ATOMS); ++iat) {
        std::string prefix;
        int number = 0;
        bool ok = true;
        Split_Group_Label(st::Atom_Label(iat), prefix, number, &ok);
        if (!ok || number != 1) continue;
        ++n.groups;
        if (std::abs(plat::nint(st::xl(rigid_groups::P6, iat))) == MOLECULE_GROUP) ++n.molecules;
      }
    }
    offset += count;
  }
  return n;
}

void Setup_Rigid_Groups(int iph, int atom_count, int offset) {
  Groups_Set_Up(iph) = true;
  if (atom_count > st::MAX_ATOMS || offset < 0 || offset + atom_count > st::MAX_ATOMS)
    rigid_groups::stop_with(plat::fio::format("(A,I3)", {" Number of atoms greater than the maximum:",
                                           st::MAX_ATOMS}));
  const Group_Counts before = Groups_Of_Earlier_Phases(iph);
  Groups_Before(iph) = before.groups;
  int g = Groups_Before(iph);
  int molecules = before.molecules;
  const int first_molecule = molecules;

  for (int k = 1; k <= atom_count; ++k) {
    const int iat = offset + k;
    bool ok = true;
    Split_Group_Label(st::Atom_Label(iat), Atom_Prefix(iat), Atom_Sequence(iat), &ok);
    if (!ok) rigid_groups::label_error(g > Groups_Before(iph) ? Rigid_Groups(g).Prefix : "  ");
    const int number = Atom_Sequence(iat);
    // A free atom is passed over without closing the open group, so members with the same prefix
    // may follow it.
    if (number == 0) continue;
    // Number 1 opens a new group even if the prefix is unchanged. The same atom then runs on
    // through the tests below and is placed as the first member.
    if (number == 1) {
      if (g + 1 > MAX_RIGID_GROUPS)
        rigid_groups::stop_with(plat::fio::format("(A,I3)", {"  Number of groups greater than maximum: ",
                                               MAX_RIGID_GROUPS}));
      ++g;
      rigid_groups::open_group(g, iat, iph, atom_count, offset, molecules);
    }
    // A member needs an open group of this phase with its prefix.
    if (g == Groups_Before(iph)) rigid_groups::label_error("  ");
    // Only the prefix is checked here; the numbers of the members after the first need not be
    // consecutive.
    if (Atom_Prefix(iat) != Rigid_Groups(g).Prefix) rigid_groups::label_error(Rigid_Groups(g).Prefix);
    switch (Rigid_Groups(g).Kind) {
      case 1:
      case -1:
      case 2:
      case -2:
        rigid_groups::place_member(g, iat, iph);
        break;
      case 4:
      case -4:
        ++Molecule_Atom_Count(molecules);
        break;
      default:
        break;
    }
  }
  Groups_After(iph) = g;
  Molecule_Group_Count(iph) = molecules - first_molecule;
}

void RBG_Structure_Factor(int ip, int refl, int iph, int op_count, int atom_count, int offset,
                          int centric, const FVec<float, 3>& h, float s2, float& f2) {
  // A new cycle may bring new parameters, so the flags of all phases are dropped together and each
  // phase is set up again at its first reflection.
  if (st::ICYCLE != Setup_Cycle) {
    for (int i = 1; i <= st::MAX_PHASES; ++i) Groups_Set_Up(i) = false;
    Setup_Cycle = st::ICYCLE;
  }
  if (!Groups_Set_Up(iph)) {
    Setup_Rigid_Groups(iph, atom_count, offset);
    if (Molecule_Group_Count(iph) > 0) Setup_Group_Molecules(iph);
  }

  // The operators: rotation (from the rotation table) and translation.
  const int nop = std::clamp(op_count, 0, st::MAX_SYM_OPS);
  // The rotated indices and translation phases are the same for every atom, so they are worked out
  // once per reflection.
  std::vector<FVec<float, 3>> hr(static_cast<std::size_t>(nop));
  std::vector<double> ht(static_cast<std::size_t>(nop));
  for (int n = 1; n <= nop; ++n) {
    // The sign of the code multiplies the whole matrix, so one table entry serves a rotation and
    // its product with the inversion. An index outside 1 to 36 leaves the rotated indices at 0.
    const int code = st::Sym_Rot_Index(iph, n);
    const int sign = code < 0 ? -1 : 1;
    const int index = std::abs(code);
    FVec<float, 3> hp{};
    if (index >= 1 && index <= 36) {
      const FMat<int, 3> r = quarzel::symmetry::Rotation_Table.matrix(index);
      for (int j = 1; j <= 3; ++j)
        hp(j) = static_cast<float>(sign) *
                (h(1) * static_cast<float>(r(1, j)) + h(2) * static_cast<float>(r(2, j)) +
                 h(3) * static_cast<float>(r(3, j)));
    }
    hr[static_cast<std::size_t>(n - 1)] = hp;
    double t = 0.0;
    for (int j = 1; j <= 3; ++j)
      t += static_cast<double>(h(j)) * static_cast<double>(st::Sym_Translation(iph, n, j));
    ht[static_cast<std::size_t>(n - 1)] = t;
  }

  float s1 = 0.0f, s2p = 0.0f, s3 = 0.0f, s4 = 0.0f;
  for (int k = 1; k <= atom_count; ++k) {
    const int iat = offset + k;
    const bool free_atom = Atom_Sequence(iat) == 0;
    float ak = 0.0f, bk = 0.0f;
    for (int n = 1; n <= nop; ++n) {
      const FVec<float, 3>& p = hr[static_cast<std::size_t>(n - 1)];
      float t = 0.0f;
      // Slots 13 to 18 are anisotropic displacement terms only for free atoms. For the atom
      // opening a group, slots 12 to 16 can hold the origin, Chi and the satellite code, which
      // must not enter the exponent.
      if (free_atom)
        t = -(st::xl(13, iat) * p(1) * p(1) + st::xl(14, iat) * p(2) * p(2) +
              st::xl(15, iat) * p(3) * p(3) + 2.0f * st::xl(16, iat) * p(1) * p(2) +
              2.0f * st::xl(17, iat) * p(1) * p(3) + 2.0f * st::xl(18, iat) * p(2) * p(3));
      const double hx = static_cast<double>(p(1) * st::xl(1, iat) + p(2) * st::xl(2, iat) +
                                            p(3) * st::xl(3, iat));
      const float arg = static_cast<float>(rigid_groups::TWO_PI * (hx + ht[static_cast<std::size_t>(n - 1)]));
      const float e = std::exp(t);
      ak += e * std::cos(arg);
      // For any other value of centric the sine sums stay 0, and so do the terms s3 and s4 built
      // from them.
      if (centric == 1) bk += e * std::sin(arg);
    }
    const float w = st::xl(5, iat) * std::exp(-st::xl(4, iat) * s2);

    // Scattering factor of the atom's species; a species outside the store
    // scatters as a point of unit strength.
    const int isp = st::ATOM_SPECIES(1, iat, ip);
    float f = 1.0f, fpp = 0.0f;
    if (isp >= 1 && isp <= st::MAX_SPECIES) {
      // A negative count marks species whose scattering factor is interpolated from a table at
      // 2000 times sqrt(s2): s2 = 0.0625 asks for the value at 500.
      if (st::Nsc(ip) < 0 && isp <= std::abs(st::Nsc(ip))) {
        float v = 0.0f;
        engine::prepare::Interpolate_Scattering_Table(ip, 2000.0f * std::sqrt(s2), isp, v);
        f = v + st::SCAT_FP(isp, ip);
      } else {
        f = st::SCAT_VALUES(9, isp, ip) + st::SCAT_FP(isp, ip);
        for (int i = 1; i <= 4; ++i)
          f += st::SCAT_VALUES(2 * i - 1, isp, ip) * std::exp(-st::SCAT_VALUES(2 * i, isp, ip) * s2);
        // The conversion works on f with its real anomalous term already added, and it divides by
        // s2, which must not be 0 for this type.
        if (std::abs(st::Jtyp(iph, ip)) == 4) f = 0.023934f * (st::SCAT_VALUES(11, isp, ip) - f) / s2;
      }
      fpp = st::SCAT_FPP(isp, ip);
    }
    // With (f + i fpp)(ak + i bk) the real part is s1 - s4 and the imaginary part s2p + s3. The
    // four sums are kept apart because the squared result below combines them in two ways.
    s1 += f * w * ak;
    s2p += fpp * w * ak;
    s3 += f * w * bk;
    s4 += fpp * w * bk;
  }

  const float sf = st::Lattice_Factor(iph);
  const int irf = st::Irf(iph, ip);
  // In these two cases ASFA and BSFA are read as a given contribution and added before squaring.
  // The division undoes the factor sf that is applied again at the end. Otherwise they receive the
  // result of this phase.
  if (irf == 3 || irf == -4) {
    s1 += st::ASFA(refl, ip) / sf;
    s3 += st::BSFA(refl, ip) / sf;
  } else {
    st::ASFA(refl, ip) = (s1 - s4) * sf;
    st::BSFA(refl, ip) = (s2p + s3) * sf;
  }
  // This is the mean for a reflection and its Friedel mate, whose cross terms have opposite signs.
  // The next line adds the cross term to get the single reflection. With s1 = 3, s2p = 1, s3 = 2,
  // s4 = 1 and sf = 1 the mean is 15, and the cross term -2 gives 13 = (3 - 1)^2 + (1 + 2)^2.
  f2 = sf * sf * (s1 * s1 + s2p * s2p + s3 * s3 + s4 * s4);
  if (std::abs(irf) == 4 && std::abs(st::ipow) < 2) f2 += sf * sf * 2.0f * (s2p * s3 - s1 * s4);
}

}  // namespace engine::strfac
