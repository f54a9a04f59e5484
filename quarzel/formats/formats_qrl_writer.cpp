/*
 * Writes a crystal structure as the lines of a QRL text, record by record through Fortran-style
 * formats, to a unit that is already open. The two Write_QRL overloads first send the title, cell
 * and space group, then hand over to the atom section or to the crystal content, which are also
 * callable alone. Numbers with a deviation become text before they are laid out, so the formats
 * place them as strings. No state is kept between calls; the order of the records in the output is
 * simply the order of the calls.
 */
#include "quarzel/formats/formats_qrl_writer.h"

#include <algorithm>
#include <string>

#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "quarzel/math/strings_numbers.h"
#include "quarzel/symmetry/cell_adp.h"

namespace quarzel::formats {

namespace {

constexpr int STANDARD_OUTPUT = 6;
// Wider than the 16 or 14 columns of the formats that print these texts; an "a" edit narrower than
// its text keeps the leftmost characters, so the tail is what gets cut.
constexpr std::size_t VALUE_TEXT_LENGTH = 30;

using plat::fio::write;

// "value(deviation)" in a 30-character text.
std::string value_text(float value, float deviation) {
  std::string text(VALUE_TEXT_LENGTH, ' ');
  strings::Value_Esd_To_String(value, deviation, text);
  return text;
}

// The six texts of a tensor and its deviations after "key", format fmt.
void tensor_line(int unit, std::string_view fmt, std::string_view key,
                 const plat::FVec<float, 6>& v, const plat::FVec<float, 6>& s) {
  std::string t[6];
  // The vectors count from 1 and the text array from 0, hence the shift.
  for (int k = 0; k < 6; ++k) t[k] = value_text(v(k + 1), s(k + 1));
  write(unit, fmt, {key, t[0], t[1], t[2], t[3], t[4], t[5]});
}

// A template with two blank columns (col and col + 1, counted from 1) that
// receive the integer n: one digit in the first column, or two digits.
std::string built_format(std::string templ, std::size_t col, int n) {
  const std::string digits = std::to_string(n);
  // The digits overwrite blanks, so the template keeps its length. With n = 5 and col = 5, "(a,a
  // ,tr2" becomes "(a,a5 ,tr2"; the blank left over is ignored in a Fortran format. A number of
  // three or more digits leaves the template unchanged.
  if (digits.size() <= 2) templ.replace(col - 1, digits.size(), digits);
  return templ;
}

void header(int unit, const cell::Cell_Type& cell, const symmetry::Space_Group_Type& group,
            std::optional<std::string_view> title) {
  // A title that is present but blank still gives a "TITLE" record; only an absent one gives none.
  if (title) write(unit, "(a)", {"TITLE " + std::string(plat::trimmed(*title))});
  write(unit, "(a)", {"!  Automatically generated QRL file (Write_QRL)"});
  write(unit, "(a)",
        {"!         a               b               c            alpha           beta            gamma"});
  std::string t[6];
  for (int k = 1; k <= 3; ++k) {
    // Edges fill t[0] to t[2] and angles t[3] to t[5], which yields the order a, b, c, alpha,
    // beta, gamma that the "Cell" line needs.
    t[k - 1] = value_text(cell.Edges(k), cell.Edge_Sigmas(k));
    t[k + 2] = value_text(cell.Angles(k), cell.Angle_Sigmas(k));
  }
  write(unit, "(a,6a16)", {"Cell ", t[0], t[1], t[2], t[3], t[4], t[5]});
  write(unit, "(a,i3)", {"!     Space Group # ", group.Number});
  write(unit, "(a,a)", {"Spgr  ", plat::fixed(group.HM_Symbol, 20)});
}

// The atom section of atoms(1..n).
void atom_section(int unit, const plat::FArray<atoms::Atom_Type, 1>& atoms, int n,
                  const cell::Cell_Type* cell) {
  // The stated count is limited to the entries the array really has, and an unallocated array
  // counts as empty, so its bounds are not asked for below.
  if (atoms.allocated()) n = std::min<int>(n, static_cast<int>(atoms.extent()));
  else n = 0;
  if (n <= 0) {
    write(unit, "(a)", {"!  No atoms ..."});
    return;
  }
  // Indexing starts from the array's own lower bound, which need not be 1.
  const long lo = atoms.lbound();
  int width = 4;
  for (int i = 0; i < n; ++i)
    width = std::max(width, static_cast<int>(plat::len_trim(atoms(lo + i).Label)));
  // Both formats follow the longest label. If it has 6 characters, the heading skips 3 columns
  // (tr3) and labels are printed with a7, right-aligned with at least one blank before them; at
  // the minimum width of 4 these are tr1 and a5.
  const std::string head_fmt = built_format("(a,tr  ,a)", 6, width - 3);
  const std::string atom_fmt = built_format("(a,a  ,tr2,a,tr3,5a14,2f8.2,tr3,a)", 5, width + 1);

  write(unit, head_fmt,
        {"!     ", "Atom  Type     x/a           y/b           z/c           Biso          "
               "Occ           Spin    Charge    Info"});
  for (int i = 0; i < n; ++i) {
    const atoms::Atom_Type& a = atoms(lo + i);
    const std::string x = value_text(a.X(1), a.X_Sigma(1));
    const std::string y = value_text(a.X(2), a.X_Sigma(2));
    const std::string z = value_text(a.X(3), a.X_Sigma(3));
    const std::string b = value_text(a.Biso, a.Biso_Sigma);
    const std::string occ = value_text(a.Occupancy, a.Occupancy_Sigma);
    write(unit, atom_fmt,
          {"Atom   ", plat::trimmed(a.Label), plat::fixed(a.Chemical_Symbol, 2), x, y, z, b, occ,
           a.Moment, a.Charge, "# " + plat::fixed(a.Info, 40)});
    // Other atoms end with their main line; the tensor is looked at only for "aniso".
    if (a.Thermal_Kind != "aniso") continue;
    if (a.Aniso_Kind == "u_ij") {
      tensor_line(unit, "(a,6a14)", "U_ij  ", a.U, a.U_Sigma);
      // The converted terms begin with "!", so a reader takes them as a comment and the tensor
      // counts only once.
      if (cell)
        tensor_line(unit, "(a,6a14)", "!Beta  ", cell::Convert_U_To_Beta(a.U, *cell),
                    cell::Convert_U_To_Beta(a.U_Sigma, *cell));
    } else if (a.Aniso_Kind == "beta") {
      // The 1x brings the 6-character key to the 7 characters of "!U_ij  ", so the columns of both
      // lines agree.
      tensor_line(unit, "(a,1x,6a14)", "Beta  ", a.U, a.U_Sigma);
      if (cell)
        tensor_line(unit, "(a,6a14)", "!U_ij  ", cell::Convert_Beta_To_U(a.U, *cell),
                    cell::Convert_Beta_To_U(a.U_Sigma, *cell));
    }
  }
}

std::string_view atom_header(std::string_view type) {
  // Only the first letter decides, in either case. An empty type is replaced by a blank before
  // type[0] is touched and so gets the neutral heading.
  switch (type.empty() ? ' ' : plat::upper(type[0])) {
    case 'C':
      return "!Atom   Type        XC          YC          ZC    N1  N2  N3      Biso        Occ ";
    case 'F':
      return "!Atom   Type        X           Y           Z     N1  N2  N3      Biso        Occ ";
    case 'S':
      return "!Atom   Type    distance      Theta       Phi     N1  N2  N3      Biso        Occ ";
    case 'Z':
      return "!Atom   Type    distance  Bond-Angle Torsion-Ang  N1  N2  N3      Biso        Occ ";
    default:
      return "!Atom   Type      Coor1       Coor2       Coor3   N1  N2  N3      Biso        Occ ";
  }
}

// Atoms that a per-atom array holds (its last extent).
template <typename T, int Rank>
long room(const plat::FArray<T, Rank>& a) {
  // The last dimension runs over the atoms: for coordinates indexed (1..3, atom) this is the
  // second extent. An unallocated array has room for none.
  return a.allocated() ? a.extent(Rank) : 0L;
}

// Integer form of a refinement code.
int code_of(float c) { return plat::nint(c); }

void molecule_block(int unit, const molecules::Molecule_Type& m) {
  // The leading slash puts an empty line before each block.
  write(unit, "(/,a,2x,i3,2x,a,2x,a)",
        {"MOLEX", m.N_Atoms, plat::trimmed(m.Molecule_Name), plat::fixed(m.Coordinates_Type, 1)});
  write(unit, "(a)",
        {"!    Xc         Yc          Zc        Phi        Theta      Chi     TypeAngles TypeThermal"});
  write(unit, "(6f11.5,6x,a,10x,a)",
        {m.Centre(1), m.Centre(2), m.Centre(3), m.Orientation(1), m.Orientation(2),
         m.Orientation(3), plat::fixed(m.Angles_Type, 1), plat::fixed(m.Thermal_Type, 3)});
  write(unit, "(t1,6i10,2x,a)",
        {code_of(m.Centre_Codes(1)), code_of(m.Centre_Codes(2)), code_of(m.Centre_Codes(3)),
         code_of(m.Orientation_Codes(1)), code_of(m.Orientation_Codes(2)),
         code_of(m.Orientation_Codes(3)), " ! Refinemencodes"});
  write(unit, "(a)", {atom_header(m.Coordinates_Type)});

  // Every per-atom array must hold the atom.
  long n = m.N_Atoms;
  // The smallest array sets the limit: with N_Atoms = 10 but only 8 occupancies, 8 atom lines are
  // written, and none if one of the arrays is unallocated.
  n = std::min({n, room(m.Atom_Label), room(m.Atom_Species), room(m.Atom_Coordinates),
                room(m.Atom_Connectivity), room(m.Atom_Biso), room(m.Atom_Occupancy)});
  for (long i = 1; i <= n; ++i)
    write(unit, "(a,2x,a,3f12.5,3i4,2f12.5)",
          {plat::fixed(m.Atom_Label(i), 20), plat::fixed(m.Atom_Species(i), 4),
           m.Atom_Coordinates(1, i), m.Atom_Coordinates(2, i), m.Atom_Coordinates(3, i),
           m.Atom_Connectivity(1, i), m.Atom_Connectivity(2, i), m.Atom_Connectivity(3, i),
           m.Atom_Biso(i), m.Atom_Occupancy(i)});
}

}  // namespace

void Write_QRL(int unit, const cell::Cell_Type& cell, const symmetry::Space_Group_Type& group,
               const atoms::Atom_List_Type& atoms, std::optional<std::string_view> title) {
  header(unit, cell, group, title);
  // Passing the cell makes the atom section add the converted tensor lines.
  Write_QRL_Atom_List(atoms, unit, &cell);
}

void Write_QRL(int unit, const molecules::Molecular_Crystal_Type& crystal,
               std::optional<std::string_view> title) {
  header(unit, crystal.Cell, crystal.Space_Group, title);
  Write_QRL_Crystal_Content(crystal, unit);
}

void Write_QRL_Atom_List(const atoms::Atom_List_Type& atoms, std::optional<int> unit,
                         const cell::Cell_Type* cell) {
  atom_section(unit.value_or(STANDARD_OUTPUT), atoms.Atoms, atoms.N_Atoms, cell);
}

void Write_QRL_Free_Atoms(const molecules::Molecular_Crystal_Type& crystal,
                          std::optional<int> unit) {
  atom_section(unit.value_or(STANDARD_OUTPUT), crystal.Free_Atoms, crystal.N_Free, &crystal.Cell);
}

void Write_QRL_Crystal_Content(const molecules::Molecular_Crystal_Type& crystal,
                               std::optional<int> unit) {
  const int u = unit.value_or(STANDARD_OUTPUT);
  // Tested here because the atom section would otherwise write its "No atoms" comment for a
  // crystal made of molecules alone.
  if (crystal.N_Free > 0 && crystal.Free_Atoms.allocated() && crystal.Free_Atoms.extent() > 0)
    Write_QRL_Free_Atoms(crystal, u);
  if (!crystal.Molecules.allocated()) return;
  // N_Mol may be smaller or larger than the array; the lesser of the two is used, counted from the
  // array's lower bound.
  const long n = std::min<long>(crystal.N_Mol, crystal.Molecules.extent());
  const long lo = crystal.Molecules.lbound();
  for (long k = 0; k < n; ++k) molecule_block(u, crystal.Molecules(lo + k));
}

}  // namespace quarzel::formats
