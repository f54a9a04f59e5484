/*
 * Converts between the magnetic space-group record and the structure description, and computes the
 * moments that a susceptibility tensor gives under a field. A conversion to a structure first
 * resets the target, then checks that the group holds what the chosen mode needs, and then copies
 * the group into it. The opposite direction turns the stored operators into a generator list and
 * hands that to the symmetry module. Failed checks set the magnetic error state and return with
 * the target at its defaults.
 */
#include "quarzel/magnetic/magnetic_structure.h"

#include <utility>

#include "platform/fio.h"
#include "platform/io.h"
#include "quarzel/atoms/atom_tensor.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/strings_fractions.h"
#include "quarzel/math/strings_state.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/symmetry/symmetry_build.h"

namespace quarzel::magnetic {

// The operator arrays are moved into a default-built record and that record is moved back, so the
// defaults come from the member initialisers alone. An operator array added to the type needs its
// own line here, or a reset will empty it.
void Init_Magnetic_Structure(Magnetic_Symmetry_Type& mag) {
  Magnetic_Symmetry_Type fresh;
  fresh.Symop_Symbols = std::move(mag.Symop_Symbols);
  fresh.Symops = std::move(mag.Symops);
  fresh.Msymop_Symbols = std::move(mag.Msymop_Symbols);
  fresh.Msymops = std::move(mag.Msymops);
  mag = std::move(fresh);
}

// The helpers of this file, apart from those of the sources compiled with it.
namespace magnetic_structure {
namespace {

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = plat::lower(c);
  return r;
}

// The moment text of an operator in mx, my, mz written with u, v, w and a
// null phase: "mx,-my,mz" gives "u,-v,w, 0.0".
std::string uvw_text(std::string_view text) {
  std::string t(text);
  for (char& c : t) {
    // The m is blanked and removed later together with the other blanks. The phase is appended
    // after that removal, so its own blank stays. Upper-case letters pass through unchanged.
    if (c == 'm') c = ' ';
    else if (c == 'x') c = 'u';
    else if (c == 'y') c = 'v';
    else if (c == 'z') c = 'w';
  }
  return plat::fixed(std::string(plat::trimmed(strings::Remove_Blanks(t))) + ", 0.0", MAG_OP_TEXT_LENGTH);
}

void fill_from_group(const Magnetic_Space_Group_Type& g, std::string_view model, std::string_view letter,
                     Magnetic_Symmetry_Type& mag) {
  plat::assign(mag.Model_Name, model);
  plat::assign(mag.Moment_Frame, "Crystal_Frame");
  // Padding the first number to 15 characters makes the second start at column 16 even when the
  // first is short.
  plat::assign(mag.Info_Text_1, plat::fixed(g.BNS_Number, 15) + plat::fixed(g.OG_Number, 15));
  plat::assign(mag.Info_Symbol_1, g.BNS_Symbol);
  plat::assign(mag.Info_Symbol_2, g.OG_Symbol);
  mag.Info_Number_1 = g.Magnetic_Type;
  mag.Info_Number_2 = g.Parent_Number;
  plat::assign(mag.Info_Text_2, g.Parent_Symbol);
  plat::assign(mag.Lattice_Letter, letter);
  mag.N_Irreps = 0;
  mag.N_Msym = 1;
  // The group lists its operators in full, so no centre or centring may multiply them again: 16
  // operators give a multiplicity of 16 x 1 x 1.
  mag.Centre_Code = 1;
  mag.Mag_Centre_Code = 1;
  mag.N_Kvec = 1;
  mag.Kvec = {};
  mag.N_Lattice_Vectors = 1;
  mag.Lattice_Vectors = {};
  // A negative multiplicity gives empty arrays, while the two counts below keep the group's value.
  const int n = g.Multiplicity < 0 ? 0 : g.Multiplicity;
  mag.N_Symops = g.Multiplicity;
  mag.Multiplicity = g.Multiplicity;

  // Entries start blank and the copy stops at the shorter of the two lists, so operators without a
  // text in the group keep a blank one.
  mag.Symop_Symbols.reshape({plat::Bounds{1, n}}, plat::blank(MAG_OP_TEXT_LENGTH));
  for (int i = 1; i <= n && i <= static_cast<int>(g.Op_Symbols.size()); ++i)
    plat::assign(mag.Symop_Symbols(i), g.Op_Symbols(i));
  if (g.Ops.allocated()) mag.Symops = g.Ops;
  else mag.Symops.clear();
  mag.Msymops.reshape({plat::Bounds{1, n}, plat::Bounds{1, 1}});
  for (int i = 1; i <= n && i <= static_cast<int>(g.Mag_Ops.size()); ++i) mag.Msymops(i, 1) = g.Mag_Ops(i);
  mag.Msymop_Symbols.reshape({plat::Bounds{1, n}, plat::Bounds{1, 1}}, plat::blank(MAG_OP_TEXT_LENGTH));
  for (int i = 1; i <= n && i <= static_cast<int>(g.Mag_Op_Symbols.size()); ++i) {
    if (g.Mxyz_Notation) plat::assign(mag.Msymop_Symbols(i, 1), uvw_text(g.Mag_Op_Symbols(i)));
    else plat::assign(mag.Msymop_Symbols(i, 1), g.Mag_Op_Symbols(i));
  }
}

}  // namespace
}  // namespace magnetic_structure

void Magnetic_Structure_From_Group(const Magnetic_Space_Group_Type& group, std::string_view mode,
                                   Magnetic_Symmetry_Type& mag) {
  mag = Magnetic_Symmetry_Type{};
  Init_Magnetic_Structure(mag);

  const bool parent_known = group.Parent_Number > 0 || !plat::is_blank(group.Parent_Symbol);
  bool parent_ok = false;
  // The parsed matrix and origin are not used further; parsing serves to find out whether the
  // transformation text is readable.
  if (parent_known && !plat::is_blank(group.Trn_From_Parent)) {
    FMat<float, 3> m{};
    FVec<float, 3> origin{};
    strings::Parse_Setting_Text(group.Trn_From_Parent, m, origin, std::array<char, 4>{'a', 'b', 'c', ';'});
    parent_ok = !strings::Error_Flag;
  }

  // Two characters in lower case decide the mode. Any other mode leaves mag at its defaults and
  // sets no error.
  const std::string m = magnetic_structure::lower(plat::cols(mode, 1, 2));
  if (m == "mc") {
    if (!group.Magnetic_Cell_Given) {
      Set_Magnetic_Error(" The magnetic cell in the Magnetic_Space_Group_Type is not provided! Use mode CC!");
      return;
    }
    magnetic_structure::fill_from_group(group, "Using the magnetic cell", "P", mag);
  } else if (m == "cc") {
    if (!parent_ok) {
      Set_Magnetic_Error(
          " This option is available only if the parent group and the transformation has ben provided! "
          "Use mode MC!");
      return;
    }
    magnetic_structure::fill_from_group(group, "Using the crystal cell and k-vectors ", plat::cols(group.Parent_Symbol, 1, 1), mag);
  }
}

void Magnetic_Group_From_Structure(const Magnetic_Symmetry_Type& mag, Magnetic_Space_Group_Type& group) {
  group = Magnetic_Space_Group_Type{};
  Init_Magnetic_Space_Group(group);

  // Room for operators 2 to N_Symops plus the inversion and the A centring: 4 operators need 3 + 2
  // = 5 places, and none or one need 2.
  const int room = (mag.N_Symops > 1 ? mag.N_Symops - 1 : 0) + 2;
  plat::FArray<std::string, 1> gen(room);
  for (int i = 1; i <= room; ++i) gen(i).assign(MAG_OP_TEXT_LENGTH, ' ');
  int ngen = 0;
  for (int i = 2; i <= mag.N_Symops && i <= static_cast<int>(mag.Symop_Symbols.size()); ++i)
    plat::assign(gen(++ngen), mag.Symop_Symbols(i));
  if (mag.Centre_Code == 2) plat::assign(gen(++ngen), "-x,-y,-z");
  if (!mag.Lattice_Letter.empty() && mag.Lattice_Letter[0] == 'A')
    plat::assign(gen(++ngen), "x,y+1/2,z+1/2");
  symmetry::Space_Group_Type work;
  symmetry::Set_SpaceGroup(" ", work, &gen, ngen, "GEN");
}

void Induced_Magnetic_Moments(const cell::Cell_Type& cell, const symmetry::Space_Group_Type& group,
                              float field, const FVec<float, 3>& direction,
                              atoms::Magnetic_Atom_List_Type& atoms, std::optional<int> unit) {
  const float b = math3d::Transformed_Length(cell.Cr_Orth_cel, direction);
  FVec<float, 3> h{};
  // The scaled vector has the Cartesian length field: with orthogonal axes, c = 10, direction
  // (0,0,2) and field 5, b is 20 and h is (0,0,0.5), which is 5 long again. The threshold keeps a
  // null direction from dividing by zero.
  if (b > 1.0e-20f)
    for (int i = 1; i <= 3; ++i) h(i) = field * direction(i) / b;
  if (unit) plat::fio::write(*unit, "(a,3f8.4)", {" => Applied Magnetic Field: ", h(1), h(2), h(3)});

  const int n = atoms.N_Atoms < static_cast<int>(atoms.Atoms.size()) ? atoms.N_Atoms
                                                                     : static_cast<int>(atoms.Atoms.size());
  for (int j = 1; j <= n; ++j) {
    atoms::Magnetic_Atom_Type& at = atoms.Atoms(j);
    FVec<int, 6> codes{{1, 2, 3, 4, 5, 6}};
    FVec<float, 6> mult{{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}};
    int last = 1;
    // This must come before the products below, which read the tensor in the form the site
    // symmetry allows.
    atoms::Tensor_Site_Constraints(at.X, at.Chi, group, last, codes, mult);
    const FVec<float, 6>& c = at.Chi;
    FVec<float, 3> m;
    // The six components are stored in the order 11, 22, 33, 12, 13, 23, so c(4) serves both 12
    // and 21. With chi = (1,2,3,0.5,0,0) and h = (1,0,0) the moment is (1,0.5,0).
    m(1) = c(1) * h(1) + c(4) * h(2) + c(5) * h(3);
    m(2) = c(4) * h(1) + c(2) * h(2) + c(6) * h(3);
    m(3) = c(5) * h(1) + c(6) * h(2) + c(3) * h(3);
    for (int i = 1; i <= 3; ++i) {
      at.Fourier_Re(i, 1) = m(i);
      at.Fourier_Im(i, 1) = 0.0f;
    }
    if (!unit) continue;
    plat::fio::write(*unit, "(a,i3,a,6f8.4)",
                     {" Atom # ", j, " Chi      values: ", c(1), c(2), c(3), c(4), c(5), c(6)});
    plat::fio::write(*unit, "(a,6i4,6f6.2)",
                     {"            Chi constraints: ", codes(1), codes(2), codes(3), codes(4), codes(5), codes(6),
                      mult(1), mult(2), mult(3), mult(4), mult(5), mult(6)});
    plat::fio::write(*unit, "(a,3f8.4)", {"            Induced  Moment: ", m(1), m(2), m(3)});
  }
}

}  // namespace quarzel::magnetic
