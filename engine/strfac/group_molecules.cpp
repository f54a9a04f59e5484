// Molecule groups: records, Z-matrix to Cartesian and fractional
// conversions, the listing and the set-up of the molecule groups of a phase.
#include "engine/strfac/group_molecules.h"

#include <cmath>
#include <string>

#include "engine/state/job_state.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "quarzel/formats/geometry_primitives.h"
#include "quarzel/math/math3d_geometry.h"
#include "quarzel/math/math_trig.h"

namespace engine::strfac {

namespace st = engine::state;
namespace fio = plat::fio;

// Turns the internal coordinates of a phase's molecule groups into fractional atom positions.
// Setup_Group_Molecules fills one table record per group from the parameter array st::xl, checks
// it, and converts a working copy first to Cartesian and then to fractional coordinates. The steps
// must run in that order, because both conversions work in place on Coordinates and rely on what
// the previous step left there. Between them the Cartesian and spherical offsets of the atoms are
// saved, and at the end the fractional positions go back to slots 1 to 3 of st::xl. In the first
// cycle each of the three stages is listed.
FVec<Group_Molecule_Type, MAX_RIGID_GROUPS> Group_Molecule_Table{};

namespace {

constexpr double DEG_PER_RAD = 57.29577951308232;
constexpr double RAD_PER_DEG = 0.017453292519943295;

FVec<float, 3> column(const plat::FArray<float, 2>& a, int j) {
  return {{a(1, j), a(2, j), a(3, j)}};
}

void set_column(plat::FArray<float, 2>& a, int j, const FVec<float, 3>& v) {
  for (int i = 1; i <= 3; ++i) a(i, j) = v(i);
}

FVec<float, 3> apply(const FMat<float, 3>& m, const FVec<float, 3>& x) {
  FVec<float, 3> y;
  for (int i = 1; i <= 3; ++i) y(i) = m(i, 1) * x(1) + m(i, 2) * x(2) + m(i, 3) * x(3);
  return y;
}

// A local copy of m: sized by Init_Group_Molecule, then every field copied.
Group_Molecule_Type local_copy(const Group_Molecule_Type& m) {
  Group_Molecule_Type w;
  Init_Group_Molecule(w, m.N_Atoms);
  w = m;
  return w;
}

// The product is formed in double and rounded to float once, so 1.5707964 gives 90 to float
// accuracy.
float to_deg(float x) { return static_cast<float>(static_cast<double>(x) * DEG_PER_RAD); }

// The reference k of atom j may be used: 1 <= k < j.
bool earlier(int k, int j) { return k >= 1 && k < j; }

}  // namespace

// Sizes the per-atom arrays for n atoms, blank or zero filled, and leaves the other fields alone,
// so a table record can be resized without losing them. With n of 0 or less the arrays stay
// cleared and N_Atoms keeps its former value.
void Allocate_Group_Molecule(Group_Molecule_Type& m, int n) {
  m.Label.clear();
  m.Species.clear();
  m.Coordinates.clear();
  m.Biso.clear();
  m.Occupancy.clear();
  m.Connectivity.clear();
  if (n <= 0) return;
  m.N_Atoms = n;
  m.Label.reshape({plat::Bounds{1, n}}, plat::blank(GROUP_ATOM_LABEL_LENGTH));
  m.Species.reshape({plat::Bounds{1, n}}, plat::blank(GROUP_ATOM_SPECIES_LENGTH));
  m.Coordinates.reshape({plat::Bounds{1, 3}, plat::Bounds{1, n}}, 0.0f);
  m.Biso.reshape({plat::Bounds{1, n}}, 0.0f);
  m.Occupancy.reshape({plat::Bounds{1, n}}, 0.0f);
  m.Connectivity.reshape({plat::Bounds{1, 3}, plat::Bounds{1, n}}, 0);
}

// Unlike Allocate_Group_Molecule alone, this first puts every field back to its default, so
// nothing of the old contents of m survives.
void Init_Group_Molecule(Group_Molecule_Type& m, int n) {
  m = Group_Molecule_Type{};
  Allocate_Group_Molecule(m, n);
}

// Places the atoms one after another in a frame set by the first three: atom 1 at the origin, atom
// 2 on the x axis, atom 3 in the xy plane. The work is done on a copy, and m changes only when the
// last atom is done.
void Group_Zmatrix_To_Cartesian(Group_Molecule_Type& m) {
  Group_Molecule_Type w = local_copy(m);
  const int n = w.N_Atoms;
  auto& x = w.Coordinates;
  auto& c = w.Connectivity;
  auto set_conn = [&](int j, int a, int b, int d) {
    c(1, j) = a;
    c(2, j) = b;
    c(3, j) = d;
  };
  if (n >= 1) {
    set_column(x, 1, {});
    set_conn(1, 0, 0, 0);
  }
  if (n >= 2) {
    set_column(x, 2, {{x(1, 2), 0.0f, 0.0f}});
    set_conn(2, 1, 0, 0);
  }
  if (n >= 3) {
    // Distance and angle are read before set_column overwrites them, since x holds internal
    // coordinates on entry and Cartesian ones afterwards.
    const float d = x(1, 3), theta = x(2, 3);
    // If atom 3 is bound to atom 1, theta is the angle at the origin from the x axis: d = 1 and
    // theta = 120 give (-0.5, 0.866, 0). Any other first reference counts as a bond to atom 2.
    if (c(1, 3) == 1) {
      set_conn(3, 1, 2, 0);
      set_column(x, 3, {{d * quarzel::math::Cos_Deg(theta), d * quarzel::math::Sin_Deg(theta), 0.0f}});
    } else {
      set_conn(3, 2, 1, 0);
      // The angle at atom 2 is measured from the direction back to atom 1, which is -x, hence the
      // supplement. With atom 2 at x = 1.5, d = 1 and theta = 120, a is 60 and atom 3 lands at
      // (2.0, 0.866, 0).
      const float a = 180.0f - theta;
      set_column(x, 3, {{x(1, 2) + d * quarzel::math::Cos_Deg(a), d * quarzel::math::Sin_Deg(a), 0.0f}});
    }
  }
  for (int j = 4; j <= n; ++j) {
    const int n1 = c(1, j), n2 = c(2, j), n3 = c(3, j);
    // The references must be earlier atoms because only their columns are already Cartesian. An
    // atom with a reference outside 1 to j - 1 is passed over and its column stays as it is.
    if (!earlier(n1, j) || !earlier(n2, j) || !earlier(n3, j)) continue;
    FVec<float, 3> p;
    Group_Zmatrix_Atom_Position(column(x, j), p, column(x, n1), column(x, n2), column(x, n3));
    set_column(x, j, p);
  }
  w.Coordinate_Type = "C";
  m = std::move(w);
}

// Expects Cartesian coordinates relative to the molecule's own origin; the type letter is not
// checked, so a second call would transform fractional values again.
void Group_Cartesian_To_Fractional(Group_Molecule_Type& m, const quarzel::cell::Cell_Type& cell) {
  Group_Molecule_Type w = local_copy(m);
  for (int j = 1; j <= w.N_Atoms; ++j) {
    // The rotation acts first, in the Cartesian frame, then the cell matrix converts to fractions;
    // Centre is already fractional and is therefore added last. In a cubic cell of edge 10 with no
    // rotation, x = 2 and a centre at 0.5 give 0.2 + 0.5 = 0.7.
    const FVec<float, 3> f = apply(cell.Orth_Cr_cel, apply(w.Euler, column(w.Coordinates, j)));
    set_column(w.Coordinates, j, {{f(1) + w.Centre(1), f(2) + w.Centre(2), f(3) + w.Centre(3)}});
  }
  w.Coordinate_Type = "F";
  m = std::move(w);
}

void Write_Group_Molecule(const Group_Molecule_Type& m, std::optional<int> unit) {
  const int u = unit.value_or(6);
  const std::string name(plat::trimmed(m.Name));
  fio::write(u, "(/,/,A,A)", {" =>  MOLECULE of name :  ", name});
  // Only the first letter, in either case, selects the headings; an empty or unrecognised type is
  // listed as UNKNOWN with neutral column titles.
  const char type = m.Coordinate_Type.empty() ? ' ' : m.Coordinate_Type[0];
  const char* kind = "UNKNOWN ";
  const char* header = "Atom    Type      Coor1       Coor2       Coor3   N1  N2  N3      Biso        Occ ";
  switch (type) {
    case 'C':
    case 'c':
      kind = "CARTESIAN COORDINATES";
      header = "Atom    Type        XC          YC          ZC    N1  N2  N3      Biso        Occ ";
      break;
    case 'F':
    case 'f':
      kind = "FRACTIONAL COORDINATES";
      header = "Atom    Type        X           Y           Z     N1  N2  N3      Biso        Occ ";
      break;
    case 'S':
    case 's':
      kind = "SPHERICAL COORDINATES";
      header = "Atom    Type    distance      Theta       Phi     N1  N2  N3      Biso        Occ ";
      break;
    case 'Z':
    case 'z':
      kind = "Z-MATRIX";
      header = "Atom    Type    distance  Bond-Angle Torsion-Ang  N1  N2  N3      Biso        Occ ";
      break;
    default:
      break;
  }
  fio::write(u, "(A)", {std::string("            Type of Molecular description: ") + kind});
  fio::write(u, "(A,I3)", {"                          Number of atoms: ", m.N_Atoms});
  fio::write(u, "(A,3F11.5)",
             {"         Fractional coordinates of centre: ", m.Centre(1), m.Centre(2), m.Centre(3)});
  auto rad = [](float a) { return static_cast<float>(static_cast<double>(a) * RAD_PER_DEG); };
  fio::write(u, "(A,3F11.5,A,3F9.5,A)",
             {"   Orientation POLAR angles (PHI,THE,CHI): ", m.Orientation(1), m.Orientation(2),
              m.Orientation(3), " (radians:", rad(m.Orientation(1)), rad(m.Orientation(2)),
              rad(m.Orientation(3)), ")"});
  // Padding to three characters keeps the indexing below valid for a shorter string. Each letter
  // counts only in its own place: "TLS" lists all three tensors, while "ISO" lists none, its S
  // being in second place.
  const std::string flags = plat::fixed(m.Tensor_Flags, 3);
  if (flags[0] == 'T')
    fio::write(u, "(A,6F11.5)", {"       T-tensor (T11,T22,T33,T12,T13,T23): ", m.T(1), m.T(2),
                                 m.T(3), m.T(4), m.T(5), m.T(6)});
  if (flags[1] == 'L')
    fio::write(u, "(A,6F11.5)", {"       L-tensor (L11,L22,L33,L12,L13,L23): ", m.L(1), m.L(2),
                                 m.L(3), m.L(4), m.L(5), m.L(6)});
  if (flags[2] == 'S') {
    const char* rows[3] = {"       S-tensor             (S11,S12,S13): ",
                           "     + Refinement codes     (S21,S22,S23): ",
                           "                            (S31,S32,S33): "};
    for (int i = 1; i <= 3; ++i)
      fio::write(u, "(A,3F11.5)", {rows[i - 1], m.S(i, 1), m.S(i, 2), m.S(i, 3)});
  }
  fio::write(u, "(T29,A)", {header});
  FVec<float, 3> sum{};
  for (int j = 1; j <= m.N_Atoms; ++j) {
    fio::write(u, "(T29,A,TR2,A,3F12.5,3I4,2F12.5)",
               {m.Label(j), m.Species(j), m.Coordinates(1, j), m.Coordinates(2, j),
                m.Coordinates(3, j), m.Connectivity(1, j), m.Connectivity(2, j),
                m.Connectivity(3, j), m.Biso(j), m.Occupancy(j)});
    if (plat::stripped(m.Species(j)) != "ZE")
      for (int i = 1; i <= 3; ++i) sum(i) += m.Coordinates(i, j);
  }
  // A mean position is meaningful only for Cartesian or fractional columns, not for distances and
  // angles.
  if (type == 'C' || type == 'c' || type == 'F' || type == 'f') {
    const float n = static_cast<float>(m.N_Atoms);
    fio::write(u, "(/,/,A,3F10.5)",
               {"  => Geometrical centre of molecule ( " + name + " ):", sum(1) / n, sum(2) / n,
                sum(3) / n});
  }
  fio::write(u, "(/,A)", {"  => Euler Matrix of molecule ( " + name + " ):"});
  for (int i = 1; i <= 3; ++i)
    fio::write(u, "(T29,3F10.5)", {m.Euler(i, 1), m.Euler(i, 2), m.Euler(i, 3)});
}

void Setup_Group_Molecules(int iph) {
  const int mol = Groups_Of_Earlier_Phases(iph).molecules;
  const bool first_cycle = Setup_Cycle == 1;
  for (int k = 1; k <= Molecule_Group_Count(iph); ++k) {
    // The molecule table runs through all phases, so the groups of the earlier phases are skipped.
    const int m = mol + k;
    const int ia = Molecule_First_Atom(m);
    const int n = Molecule_Atom_Count(m);
    Group_Molecule_Type& rec = Group_Molecule_Table(m);
    // A record keeps its arrays from one cycle to the next; a later job may
    // bring a molecule of another size.
    if (!rec.Label.allocated() || rec.N_Atoms != n) Allocate_Group_Molecule(rec, n);

    std::string prefix;
    int number = 0;
    Split_Group_Label(st::Atom_Label(ia), prefix, number);
    rec.Name = plat::fixed("RGB_" + prefix, GROUP_MOLECULE_NAME_LENGTH);
    rec.Connectivity_Known = true;
    rec.Coordinate_Type = "Z";
    rec.Tensor_Flags = "ISO";
    rec.Centre = {{st::xl(12, ia), st::xl(13, ia), st::xl(14, ia)}};
    // The first atom carries the data of the whole group: the centre in slots 12 to 14 and the
    // angles, in radians, in slots 7, 8 and 15. The record keeps degrees in the order phi, theta,
    // chi that the listing names, while the matrix is built from the radians.
    const float theta = st::xl(7, ia), phi = st::xl(8, ia), chi = st::xl(15, ia);
    rec.Orientation = {{to_deg(phi), to_deg(theta), to_deg(chi)}};
    rec.Euler = quarzel::geometry::Euler_Angles_To_Matrix(phi, theta, chi);
    for (int j = 1; j <= n; ++j) {
      const int iat = ia + j - 1;
      rec.Label(j) = plat::fixed(st::Atom_Label(iat), GROUP_ATOM_LABEL_LENGTH);
      rec.Species(j) = plat::fixed(st::Typ(iat), GROUP_ATOM_SPECIES_LENGTH);
      rec.Coordinates(1, j) = st::xl(9, iat);
      rec.Coordinates(2, j) = to_deg(st::xl(10, iat));
      rec.Coordinates(3, j) = to_deg(st::xl(11, iat));
      rec.Biso(j) = st::xl(4, iat);
      rec.Occupancy(j) = st::xl(5, iat);
      // References are stored as reals in slots 6 to 8, so they are rounded to the nearest
      // integer.
      for (int i = 1; i <= 3; ++i) rec.Connectivity(i, j) = plat::nint(st::xl(5 + i, iat));
    }
    // In the first atom slots 7 and 8 are the angles theta and phi, not references; without this
    // reset a theta of 1.2 would be taken for a reference to atom 1.
    if (n >= 1)
      for (int i = 1; i <= 3; ++i) rec.Connectivity(i, 1) = 0;

    // Every molecule needs three atoms, and every reference of atoms 4 on
    // must name an earlier atom (0: the atom keeps its values).
    const std::string group_name(plat::trimmed(rec.Name));
    if (n < 3)
      st::Stop_Warning(" Molecule group " + group_name + " has fewer than three atoms", 1);
    // Atoms 1 to 3 need no check, as the conversion sets their references itself. For atom 5 the
    // values 0 to 4 pass, while 5 or 7 is reported.
    for (int j = 4; j <= n; ++j)
      for (int i = 1; i <= 3; ++i) {
        const int r = rec.Connectivity(i, j);
        if (r != 0 && !earlier(r, j))
          st::Stop_Warning(" Molecule group " + group_name +
                               ": wrong connectivity of atom " +
                               std::string(plat::trimmed(rec.Label(j))),
                           1);
      }

    // Only the copy is converted, so the table record keeps its Z-matrix form.
    Group_Molecule_Type w = local_copy(rec);
    if (first_cycle) Write_Group_Molecule(w, 7);
    Group_Zmatrix_To_Cartesian(w);
    if (first_cycle) Write_Group_Molecule(w, 7);
    // This has to run while w is still Cartesian. The Cartesian offset is taken after the
    // molecule's rotation, the spherical one before it, in the molecule's own frame.
    for (int j = 1; j <= n; ++j) {
      const int iat = ia + j - 1;
      const FVec<float, 3> v = column(w.Coordinates, j);
      const FVec<float, 3> e = apply(w.Euler, v);
      for (int i = 1; i <= 3; ++i) Atom_Cartesian_Offset(i, iat) = e(i);
      float r = 0.0f, t = 0.0f, p = 0.0f;
      quarzel::math3d::Point_Cartesian_To_Spherical(v, r, t, p);
      Atom_Spherical(1, iat) = r;
      Atom_Spherical(2, iat) = t;
      Atom_Spherical(3, iat) = p;
    }
    Group_Cartesian_To_Fractional(w, st::Phase_Cell_Record(iph));
    // Only slots 1 to 3 are overwritten; the internal coordinates in slots 9 to 11 stay, and the
    // next cycle starts from them again.
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= 3; ++i) st::xl(i, ia + j - 1) = w.Coordinates(i, j);
    if (first_cycle) Write_Group_Molecule(w, 7);
  }
}

}  // namespace engine::strfac
