/*
 * Turns molecule records into fixed-column text and writes it line by line to a numbered output
 * channel. The crystal listing settles the channel once, lets the cell and space-group reports
 * write their parts, then calls the free-atom and molecule listings with the same number. Column
 * alignment rests only on the widths of the captions, blanks and number formats joined into each
 * line. Records are only read, and their arrays must hold as many entries as their counts say.
 */
#include "quarzel/molecules/molecule_listing.h"

#include <cmath>
#include <string>
#include <string_view>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math_trig.h"
#include "quarzel/symmetry/cell_report.h"
#include "quarzel/symmetry/symmetry_report.h"

namespace quarzel::molecules {

namespace {

namespace fio = plat::fio;

constexpr int STANDARD_OUTPUT = 6;
constexpr int LABEL_WIDTH = 6;  // label field of the atom rows
const std::string INDENT(28, ' ');  // tables of a molecule start in column 29

void put(int unit, std::string_view line) { plat::io::write_record(unit, line); }

// A caption followed by n values in the real format given.
template <typename Vec>
std::string values(std::string_view caption, const Vec& v, int n, std::string_view fmt = "F11.5") {
  // The format comes without parentheses, which are added here for each value. v is read from
  // index 1 to n, so it needs at least n elements; three values in the default format take 33
  // columns.
  std::string line(caption);
  for (int k = 1; k <= n; ++k) line += fio::format("(" + std::string(fmt) + ")", {v(k)});
  return line;
}

struct Description {
  std::string_view kind, long_header, short_header;
};

// The letter is folded to upper case, so 'f' and 'F' choose the same texts, while a blank or
// unlisted letter gets the neutral headings. The views point at string literals and stay valid
// after the return.
Description description(char type) {
  switch (plat::upper(type)) {
    case 'C':
      return {"CARTESIAN COORDINATES",
              "Atom    Type        XC          YC          ZC    N1  N2  N3      Biso        Occ ",
              "Atom    Type        XC          YC          ZC    N1  N2  N3 "};
    case 'F':
      return {"FRACTIONAL COORDINATES",
              "Atom    Type        X           Y           Z     N1  N2  N3      Biso        Occ ",
              "Atom    Type        X           Y           Z     N1  N2  N3 "};
    case 'S':
      return {"SPHERICAL COORDINATES",
              "Atom    Type    distance      Theta       Phi     N1  N2  N3      Biso        Occ ",
              "Atom    Type    distance      Theta       Phi     N1  N2  N3 "};
    case 'Z':
      return {"Z-MATRIX",
              "Atom    Type    distance  Bond-Angle Torsion-Ang  N1  N2  N3      Biso        Occ ",
              "Atom    Type    distance  Bond-Angle Torsion-Ang  N1  N2  N3 "};
    default:
      return {"UNKNOWN ",
              "Atom    Type      Coor1       Coor2       Coor3   N1  N2  N3      Biso        Occ ",
              "Atom    Type      Coor1       Coor2       Coor3   N1  N2  N3 "};
  }
}

// Rows of the S tensor: the tensor row and the codes row side by side.
std::string s_row(std::string_view caption, const Molecule_Type& m, int i) {
  // The codes stand to the right after five blanks, so S needs no separate codes rows as T and L
  // do.
  std::string line(caption);
  for (int j = 1; j <= 3; ++j) line += fio::format("(F11.5)", {m.S_Tensor(i, j)});
  line += "     ";
  for (int j = 1; j <= 3; ++j) line += fio::format("(F11.5)", {m.S_Codes(i, j)});
  return line;
}

}  // namespace

void Write_Free_Atoms(const plat::FArray<atoms::Atom_Type, 1>& atoms, int n,
                      std::optional<int> unit_arg) {
  const int unit = unit_arg.value_or(STANDARD_OUTPUT);
  put(unit, " ");
  put(unit, fio::format("(A,I4)", {" => Number of Free Atoms: ", n}));
  put(unit, " ");
  put(unit, "     Atom      Chem        x/a        y/b        z/c       Occ     Biso");
  put(unit, "    ====================================================================");
  for (int i = 1; i <= n; ++i) {
    const atoms::Atom_Type& a = atoms(atoms.lbound() + i - 1);
    // Label in columns 5-24, overwritten by the symbol in 16-17 and by the
    // numbers from column 21.
    std::string line(4, ' ');
    line += plat::fixed(a.Label, 20);
    // Index 15 is column 16, where the twelfth label character stood, so longer labels lose
    // characters to the symbol. The cut to 20 then drops the last four label places, and the first
    // number fills columns 21-31.
    line.replace(15, 2, plat::fixed(a.Chemical_Symbol, 2));
    line.resize(20);
    line += fio::format("(5F11.4)", {a.X(1), a.X(2), a.X(3), a.Occupancy, a.Biso});
    put(unit, line);
  }
}

void Write_Molecule(const Molecule_Type& m, std::optional<int> unit_arg) {
  const int unit = unit_arg.value_or(STANDARD_OUTPUT);
  const std::string name(plat::trimmed(m.Molecule_Name));
  // Indexing needs at least one character; the blank used for an empty type selects the unknown
  // description.
  const char ctype = m.Coordinates_Type.empty() ? ' ' : m.Coordinates_Type[0];
  const Description d = description(ctype);

  put(unit, "");
  put(unit, "");
  put(unit, " =>  MOLECULE of name :  " + name);
  put(unit, "            Type of Molecular description: " + std::string(d.kind));
  put(unit, fio::format("(A,I3)", {"                          Number of atoms: ", m.N_Atoms}));

  // Padded to the 43 characters of the value captions, so each code is printed right under its
  // value.
  const std::string codes_caption = "                         Refinement codes: ";
  if (m.In_Crystal) {
    put(unit, values("         Fractional coordinates of centre: ", m.Centre, 3));
    put(unit, values(codes_caption, m.Centre_Codes, 3));
    // Only a capital E counts as Euler, the same test that Euler_Rotation_Matrix applies to its
    // mode.
    const bool euler = !m.Angles_Type.empty() && m.Angles_Type[0] == 'E';
    std::string line = values(euler ? "   Orientation EULER angles (alp,bet,gam): "
                                    : "   Orientation POLAR angles (PHI,THE,CHI): ",
                              m.Orientation, 3);
    line += " (radians:";
    // The angles are stored in degrees and repeated in radians: 90 gives 1.57080.
    for (int k = 1; k <= 3; ++k)
      line += fio::format("(F9.5)", {static_cast<double>(m.Orientation(k)) * math::TO_RAD});
    put(unit, line + ")");
    put(unit, values(codes_caption, m.Orientation_Codes, 3));
    // Fixing the length at three keeps the indexed tests below valid for a shorter text. Place
    // matters as well as letter: "T S" prints T and S, while "S  " prints no tensor.
    const std::string th = plat::fixed(m.Thermal_Type, 3);
    if (th[0] == 'T') {
      put(unit, values("       T-tensor (T11,T22,T33,T12,T13,T23): ", m.T_Tensor, 6));
      put(unit, values(codes_caption, m.T_Codes, 6));
    }
    if (th[1] == 'L') {
      put(unit, values("       L-tensor (L11,L22,L33,L12,L13,L23): ", m.L_Tensor, 6));
      put(unit, values(codes_caption, m.L_Codes, 6));
    }
    if (th[2] == 'S') {
      put(unit, s_row("       S-tensor             (S11,S12,S13): ", m, 1));
      put(unit, s_row("     + Refinement codes     (S21,S22,S23): ", m, 2));
      put(unit, s_row("                            (S31,S32,S33): ", m, 3));
    }
  }

  put(unit, INDENT + std::string(m.In_Crystal ? d.long_header : d.short_header));

  float sum[3] = {0.0f, 0.0f, 0.0f};
  const std::string_view dummy = m.In_Crystal ? "ZE" : "DU";
  for (int j = 1; j <= m.N_Atoms; ++j) {
    // The label is cut to six characters, so the text part fills 28 + 6 + 2 + 4 = 40 columns.
    // Coordinates follow in columns 41-76, references in 77-88 and, in a crystal, Biso and
    // occupancy in 89-112.
    std::string line = INDENT + plat::fixed(m.Atom_Label(j), LABEL_WIDTH) + "  " +
                       plat::fixed(m.Atom_Species(j), 4);
    for (int k = 1; k <= 3; ++k) line += fio::format("(F12.5)", {m.Atom_Coordinates(k, j)});
    for (int k = 1; k <= 3; ++k) line += fio::format("(I4)", {m.Atom_Connectivity(k, j)});
    if (m.In_Crystal) {
      line += fio::format("(2F12.5)", {m.Atom_Biso(j), m.Atom_Occupancy(j)});
      put(unit, line);
      // A codes row appears only if at least one of the atom's five codes exceeds 1.0E-5 in size;
      // the absolute value lets negative codes count.
      bool coded = false;
      for (int k = 1; k <= 3; ++k) coded = coded || std::abs(m.Coordinates_Codes(k, j)) > 1.0E-5f;
      coded = coded || std::abs(m.Biso_Codes(j)) > 1.0E-5f || std::abs(m.Occupancy_Codes(j)) > 1.0E-5f;
      if (coded) {
        // These 40 blanks replace indent, label and species, and the 12 added below replace the
        // references, which have no codes, so each code lands under its number.
        std::string codes(40, ' ');
        for (int k = 1; k <= 3; ++k) codes += fio::format("(F12.5)", {m.Coordinates_Codes(k, j)});
        codes += std::string(12, ' ');
        codes += fio::format("(2F12.5)", {m.Biso_Codes(j), m.Occupancy_Codes(j)});
        put(unit, codes);
      }
    } else {
      put(unit, line);
    }
    if (!plat::text_eq(m.Atom_Species(j), dummy))
      for (int k = 0; k < 3; ++k) sum[k] += m.Atom_Coordinates(k + 1, j);
  }

  // Spherical and Z-matrix triples mix distances with angles, whose averages give no position, so
  // those types get no centre line.
  if (plat::upper(ctype) == 'C' || plat::upper(ctype) == 'F') {
    // A molecule without atoms has its centre at zero.
    const float n = static_cast<float>(m.N_Atoms);
    std::string line = "  => Geometrical centre of molecule ( " + name + " ):";
    for (int k = 0; k < 3; ++k)
      line += fio::format("(F10.5)", {m.N_Atoms > 0 ? sum[k] / n : 0.0f});
    put(unit, "");
    put(unit, "");
    put(unit, line);
  }

  put(unit, "");
  put(unit, "  => Euler Matrix of molecule ( " + name + " ):");
  // The matrix is printed as stored, whatever Euler_Computed says, so a freshly reset record shows
  // zeros.
  for (int i = 1; i <= 3; ++i)
    put(unit, INDENT + fio::format("(3F10.5)", {m.Euler_Matrix(i, 1), m.Euler_Matrix(i, 2),
                                                m.Euler_Matrix(i, 3)}));
}

void Write_Molecular_Crystal(const Molecular_Crystal_Type& crystal, std::optional<int> unit_arg) {
  // Resolved once and passed on, so the nested listings do not fall back to their own default.
  const int unit = unit_arg.value_or(STANDARD_OUTPUT);
  put(unit, "");
  put(unit, "");
  put(unit, "      Molecular Crystal Information  ");
  put(unit, "      ----------------------------- ");
  put(unit, " ");
  cell::Write_Cell_Info(crystal.Cell, unit);
  put(unit, " ");
  put(unit, " ");
  symmetry::Write_SpaceGroup_Info(crystal.Space_Group, unit);
  put(unit, " ");
  if (crystal.N_Free > 0) {
    put(unit, " ");
    Write_Free_Atoms(crystal.Free_Atoms, crystal.N_Free, unit);
    put(unit, " ");
  }
  for (int i = 1; i <= crystal.N_Mol; ++i) {
    put(unit, " ");
    Write_Molecule(crystal.Molecules(crystal.Molecules.lbound() + i - 1), unit);
    put(unit, " ");
  }
}

}  // namespace quarzel::molecules
