/*
 * Parses molecule blocks and free-atom lists from text lines into molecule and atom records.
 * read_block holds the grammar of a molecule block and draws its lines from a source object, an
 * open unit or an array in memory, which the two molecule readers set up after resetting the
 * molecule and the error state. Lines are consumed strictly in order: header, placement and
 * tensors for MOLEX, then each atom with its optional code line. A failure sets the module's error
 * message and stops, leaving in the output what was stored until then. Read_Free_Atoms has its own
 * simpler loop over shorter lines.
 */
#include "quarzel/molecules/molecule_io.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_numbers.h"
#include "quarzel/math/strings_text.h"

namespace quarzel::molecules {

namespace {

constexpr std::size_t LINE_LENGTH = 150;  // working line of the block readers
constexpr std::size_t FREE_LINE_LENGTH = 80;
constexpr int MAX_WORDS = 10;    // words of one split line
constexpr int MAX_NUMBERS = 10;  // numbers of one line
// Three coordinates, three references, Biso and occupancy.
constexpr int MAX_ATOM_NUMBERS = 8;

constexpr std::string_view MSG_INFO = "Error reading Molecule information! ";
constexpr std::string_view MSG_COUNT = "Error reading the number of atoms in a molecule: ";
constexpr std::string_view MSG_COORD_TYPE = "Coordinates Type for Molecule Unknown! ";
constexpr std::string_view MSG_POSITION = "Error reading the position and angles of the molecule: ";
constexpr std::string_view MSG_VARY_ALONE = "Error reading Molecule information (II)! ";
constexpr std::string_view MSG_ATOMS = "Error reading the atoms in the molecule: ";
constexpr std::string_view MSG_ZMATRIX = "The Z-matrix connectivity is wrong: ";
constexpr std::string_view MSG_ATOM_CODES =
    "Error reading the refinement codes of atoms in the molecule: ";

void fail(std::string_view msg, std::string_view appended = {}) {
  std::string m(msg);
  m += plat::trimmed(appended);
  Set_Molecule_Error(m);
}

// Text from the first "!" on replaced by blanks.
void drop_comment(std::string& line) {
  // Blanks instead of a cut keep the line at its working length.
  const std::size_t p = line.find('!');
  if (p != std::string::npos) std::fill(line.begin() + static_cast<long>(p), line.end(), ' ');
}

// Numbers of one line in the working lists.
struct Numbers {
  plat::FArray<float, 1> reals{MAX_NUMBERS};
  plat::FArray<int, 1> ints{MAX_NUMBERS};
  int count = 0;
  // Each number is used from the list that suits its place: an atom line takes its coordinates
  // from reals 1 to 3 and its references from ints 4 to 6.
  void read(std::string_view line) { strings::GETNUM(line, reals, ints, count); }
};

// Lines of an open file: each cut to the working length, then left-adjusted.
struct Unit_Source {
  int unit;
  std::string record;
  bool next(std::string& line) {
    if (plat::io::read_record(unit, record) != 0) return false;
    line = plat::adjustl(plat::fixed(record, LINE_LENGTH));
    return true;
  }
  // One line per atom at least: the bytes left must hold a line end each.
  bool room_for(int n_atoms) const {
    std::int64_t left = 0;
    // Checked before the arrays are allocated, so a count of 1000000 with 5000 bytes left is
    // refused without claiming memory for it.
    return plat::io::bytes_left(unit, left) == 0 && left >= n_atoms;
  }
  static constexpr std::string_view not_found = "Molecule not found in file! ";
  static constexpr std::string_view not_four =
      "Instruction: MOLE[X] N_Atoms Molecule_Name Coordinates_Type, not found in file! ";
  static constexpr bool torsion_in_range = true;
};

// Lines held in memory: each left-adjusted over its whole length, then cut.
// Line numbers run from 1 whatever the array's bounds; the walk never goes
// beyond the last line of the array.
struct Lines_Source {
  const plat::FArray<std::string, 1>& lines;
  // Refers to the caller's variable and holds the number of the last line taken, which is how the
  // caller learns where the block ended. When the lines run out it stands one past n_end.
  int& n_ini;
  int n_end;  // already cut to the array
  bool next(std::string& line) {
    ++n_ini;
    if (n_ini > n_end) return false;
    const std::string& src = lines(lines.lbound() + n_ini - 1);
    line = plat::fixed(plat::stripped(src), LINE_LENGTH);
    return true;
  }
  bool room_for(int n_atoms) const { return n_end - n_ini >= n_atoms; }
  static constexpr std::string_view not_found = "Not found Molecule";
  static constexpr std::string_view not_four =
      "Instruction: MOLE[X] N_Atoms Molecule_Name Coordinates_Type, not found! ";
  static constexpr bool torsion_in_range = false;
};

// Next line that is not a "!" line, its comment dropped; false when the
// lines run out.
template <typename Source>
bool data_line(Source& src, std::string& line) {
  for (;;) {
    if (!src.next(line)) return false;
    // Lines arrive left-adjusted, so an indented "!" is recognised too. A blank line is not
    // skipped; it counts as data and fails the number checks where numbers are required.
    if (line[0] == '!') continue;
    drop_comment(line);
    return true;
  }
}

// A data line of exactly n numbers into values(1..n), by the filler.
template <typename Source, typename Store>
bool numbers_line(Source& src, std::string& line, Numbers& num, int n, std::string_view msg,
                  const std::string& name, Store store) {
  if (!data_line(src, line)) {
    fail(MSG_INFO);
    return false;
  }
  num.read(line);
  // Too many numbers are refused as well as too few, so a line out of step with the expected order
  // is not taken silently.
  if (num.count != n) {
    fail(msg, name);
    return false;
  }
  for (int k = 1; k <= n; ++k) store(k, num.reals(k));
  return true;
}

template <typename Source>
void read_block(Source& src, Molecule_Type& m) {
  std::string line;
  for (;;) {
    if (!src.next(line)) {
      fail(Source::not_found);
      return;
    }
    // Only four letters are compared, in either case, so a text line starting with "Molecular" is
    // also taken as the header and then has to pass the four-word test.
    if (strings::Uppercase_Copy(line.substr(0, 4)) == "MOLE") break;
  }
  const bool molex = strings::Uppercase_Copy(line.substr(0, 5)) == "MOLEX";
  drop_comment(line);

  plat::FArray<std::string, 1> dire({plat::Bounds{1, MAX_WORDS}}, std::string(20, ' '));
  int nw = 0;
  strings::Split_Quoted_Words(line, dire, nw);
  if (nw != 4) {
    fail(Source::not_four);
    return;
  }
  int n_atoms = 0;
  // The order of the tests matters: room_for is asked only about a count that was read and is
  // positive.
  if (plat::fio::read_list_text(dire(2), {&n_atoms}) != 0 || n_atoms <= 0 ||
      !src.room_for(n_atoms)) {
    fail(MSG_COUNT, line);
    return;
  }
  Allocate_Molecule(m, n_atoms);
  plat::assign(m.Molecule_Name, dire(3));
  const std::string name(plat::trimmed(m.Molecule_Name));
  // Only the first letter of the word decides, so "cart" is taken as C.
  const char ctype = plat::upper(dire(4)[0]);
  if (ctype != 'C' && ctype != 'F' && ctype != 'S' && ctype != 'Z') {
    fail(MSG_COORD_TYPE);
    return;
  }
  m.Coordinates_Type = std::string(1, ctype);

  Numbers num;
  if (molex) {
    if (!data_line(src, line)) {
      fail(MSG_INFO);
      return;
    }
    strings::Split_Quoted_Words(line, dire, nw);
    // Three centre coordinates, three angles, the angle type and the thermal type.
    if (nw != 8) {
      fail(MSG_POSITION, name);
      return;
    }
    for (int group = 0; group < 2; ++group) {
      const int w = 3 * group + 1;
      // Words 1 to 3, then 4 to 6, are joined again so that one read converts a group; a word that
      // is not a number shows up as a count other than 3.
      num.read(dire(w) + "   " + dire(w + 1) + "   " + dire(w + 2));
      if (num.count != 3) {
        fail(MSG_POSITION, name);
        return;
      }
      for (int k = 1; k <= 3; ++k) (group == 0 ? m.Centre : m.Orientation)(k) = num.reals(k);
    }
    m.Angles_Type = std::string(1, plat::upper(plat::adjustl(dire(7))[0]));
    m.Thermal_Type = strings::Uppercase_Copy(plat::adjustl(dire(8)).substr(0, 3));

    if (!data_line(src, line)) {
      fail(MSG_INFO);
      return;
    }
    num.read(line);
    if (num.count != 6) {
      fail(MSG_POSITION, name);
      return;
    }
    for (int k = 1; k <= 3; ++k) {
      m.Centre_Codes(k) = num.reals(k);
      m.Orientation_Codes(k) = num.reals(k + 3);
    }
    m.In_Crystal = true;
    // The type has to be settled before the next call, which builds the matrix from it.
    if (m.Angles_Type != "E") m.Angles_Type = "P";
    Euler_Rotation_Matrix(m.Angles_Type, m.Orientation(1), m.Orientation(2), m.Orientation(3),
                          m.Euler_Matrix);
    m.Euler_Computed = true;

    auto vec6 = [](auto& v) { return [&v](int k, float x) { v(k) = x; }; };
    // Fills row by row: k = 4 goes to (2, 1) and k = 6 to (2, 3).
    auto mat9 = [](auto& s) { return [&s](int k, float x) { s((k - 1) / 3 + 1, (k - 1) % 3 + 1) = x; }; };
    // Each letter of Thermal_Type is tested at its own position and announces a value line and a
    // code line. "TLS" therefore takes six lines here and "ISO" none. The || stops at the first
    // failing line, whose message is already set.
    if (m.Thermal_Type[0] == 'T') {
      if (!numbers_line(src, line, num, 6, "Error reading the tensor T of the molecule: ", name,
                        vec6(m.T_Tensor)) ||
          !numbers_line(src, line, num, 6, "Error reading the codes of tensor T of the molecule: ",
                        name, vec6(m.T_Codes)))
        return;
    }
    if (m.Thermal_Type[1] == 'L') {
      if (!numbers_line(src, line, num, 6, "Error reading the tensor L of the molecule: ", name,
                        vec6(m.L_Tensor)) ||
          !numbers_line(src, line, num, 6,
                        "Error reading the codes of the tensor L of the molecule: ", name,
                        vec6(m.L_Codes)))
        return;
    }
    if (m.Thermal_Type[2] == 'S') {
      if (!numbers_line(src, line, num, 9, "Error reading the tensor S of the molecule: ", name,
                        mat9(m.S_Tensor)) ||
          !numbers_line(src, line, num, 9, "Error reading the code of tensor S of the molecule: ",
                        name, mat9(m.S_Codes)))
        return;
    }
  }

  // Stays true unless an atom of a molecule that is not a Z-matrix has incomplete or forward
  // references; in a Z-matrix the same condition ends the reading.
  m.Connectivity_Valid = true;
  const bool zmatrix = m.Coordinates_Type == "Z";
  std::string numbers_part;
  for (int i = 1; i <= n_atoms; ++i) {
    if (!data_line(src, line)) {
      fail(MSG_INFO);
      return;
    }
    // Each call takes one word off the front of line, so the label must be cut before the species,
    // and only the numbers and a possible VARY remain.
    strings::Cut_First_Word(line, nullptr, &m.Atom_Label(i));
    strings::Cut_First_Word(line, nullptr, &m.Atom_Species(i));
    numbers_part = line;

    bool has_codes = false;
    strings::Split_Quoted_Words(numbers_part, dire, nw);
    if (nw > MAX_WORDS) {
      fail(MSG_ATOMS, name);
      return;
    }
    // The word count is checked first because dire(nw) exists only for 1 to MAX_WORDS.
    if (nw > 0 && strings::Uppercase_Copy(plat::adjustl(dire(nw)).substr(0, 4)) == "VARY") {
      has_codes = true;
      const std::string_view t = plat::trimmed(numbers_part);
      const std::size_t last_blank = t.rfind(' ');
      // Without a blank the text is VARY alone, with no numbers before it.
      if (last_blank == std::string_view::npos) {
        fail(MSG_VARY_ALONE);
        return;
      }
      numbers_part = plat::fixed(t.substr(0, last_blank + 1), LINE_LENGTH);
    }

    num.read(numbers_part);
    if (num.count > MAX_ATOM_NUMBERS) {
      fail(MSG_ATOMS, name);
      return;
    }
    for (int k = 1; k <= 3; ++k) {
      m.Atom_Coordinates(k, i) = num.reals(k);
      m.Atom_Connectivity(k, i) = num.ints(k + 3);
    }
    m.Atom_Biso(i) = num.count >= 7 ? num.reals(7) : 0.5f;
    m.Atom_Occupancy(i) = num.count >= 8 ? num.reals(8) : 1.0f;

    // Every reference must name an earlier atom; atom 3 needs two of them,
    // later atoms all three.
    const int n1 = num.ints(4), n2 = num.ints(5), n3 = num.ints(6);
    // For atom 1 only zeros pass, for atom 2 zeros or 1. A Cartesian list of three or more atoms
    // written with zero references is accepted, but clears Connectivity_Valid.
    bool wrong = n1 < 0 || n2 < 0 || n3 < 0 || n1 >= i || n2 >= i || n3 >= i;
    if (i == 3 && (n1 == 0 || n2 == 0)) wrong = true;
    if (i >= 4 && (n1 == 0 || n2 == 0 || n3 == 0)) wrong = true;
    if (zmatrix) {
      // wrong was worked out from the numbers as read, so filling in the reference to atom 1 does
      // not affect it.
      if (i == 2 && n1 == 0 && n2 == 0 && n3 == 0) m.Atom_Connectivity(1, i) = 1;
      if (Source::torsion_in_range) {
        float& torsion = m.Atom_Coordinates(3, i);
        // At most one turn is added or taken off: 270 becomes -90 and -200 becomes 160.
        if (torsion > 180.0f) torsion -= 360.0f;
        if (torsion < -180.0f) torsion += 360.0f;
      }
      if (wrong) {
        fail(MSG_ZMATRIX, numbers_part);
        return;
      }
    } else if (wrong) {
      m.Connectivity_Valid = false;
    }

    m.Coordinates_Codes(1, i) = m.Coordinates_Codes(2, i) = m.Coordinates_Codes(3, i) = 0.0f;
    m.Biso_Codes(i) = 0.0f;
    m.Occupancy_Codes(i) = 0.0f;
    if (!has_codes) continue;
    if (!data_line(src, line)) {
      fail(MSG_ATOM_CODES, name);
      return;
    }
    num.read(line);
    // Biso and occupancy codes come as a pair, so four numbers are refused; with three, both keep
    // the zero set above.
    if (num.count != 3 && num.count != 5) {
      fail(MSG_ATOM_CODES, name);
      return;
    }
    for (int k = 1; k <= 3; ++k) m.Coordinates_Codes(k, i) = num.reals(k);
    if (num.count == 5) {
      m.Biso_Codes(i) = num.reals(4);
      m.Occupancy_Codes(i) = num.reals(5);
    }
  }
}

}  // namespace

void Read_Molecule_From_Unit(int unit, Molecule_Type& molecule) {
  molecule = Molecule_Type{};
  Clear_Molecule_Error();
  Unit_Source src{unit, {}};
  read_block(src, molecule);
}

void Read_Molecule_From_Lines(const plat::FArray<std::string, 1>& lines, int& n_ini, int n_end,
                              Molecule_Type& molecule) {
  molecule = Molecule_Type{};
  Clear_Molecule_Error();
  // Lines outside the array are never taken.
  const int n_last = std::min(n_end, static_cast<int>(lines.extent()));
  if (n_ini < 1) n_ini = 1;
  --n_ini;
  Lines_Source src{lines, n_ini, n_last};
  read_block(src, molecule);
}

void Read_Free_Atoms(int unit, plat::FArray<atoms::Atom_Type, 1>& atoms, int& count) {
  Clear_Molecule_Error();
  count = 0;

  std::string record, line;
  auto next = [&]() {
    if (plat::io::read_record(unit, record) != 0) return false;
    // Unlike the molecule sources this keeps leading blanks, so the tests on the first characters
    // below adjust the line themselves.
    line = plat::fixed(record, FREE_LINE_LENGTH);
    return true;
  };

  for (;;) {
    if (!next()) {
      Set_Molecule_Error("Atoms Information not found in file! ");
      return;
    }
    if (strings::Uppercase_Copy(plat::adjustl(line).substr(0, 4)) == "ATOM") break;
  }
  Numbers num;
  strings::Cut_First_Word(line);
  num.read(line);
  if (num.count != 1) {
    Set_Molecule_Error("Number of Free atoms not found in file! ");
    return;
  }
  const int n = num.ints(1);
  if (n < 1) {
    count = n;
    return;
  }
  // Tested while count is still 0, so an oversized list leaves count at 0.
  if (n > atoms.extent()) {
    Set_Molecule_Error("Number of Free atoms (" + std::to_string(n) +
                       ") exceeds the size of the atom array (" + std::to_string(atoms.extent()) +
                       ")! ");
    return;
  }
  // Set before the atoms are read: after a later failure count is the announced number, not the
  // number of atoms completed.
  count = n;

  std::string label(6, ' '), species(2, ' ');
  for (int i = 1; i <= n; ++i) {
    // Atom lines are taken as they come, so no comment line may stand between them; "!" lines are
    // skipped only before a code line.
    if (!next()) {
      Set_Molecule_Error("Free atoms Information was incomplete ");
      return;
    }
    strings::Cut_First_Word(line, nullptr, &label);
    strings::Cut_First_Word(line, nullptr, &species);
    // Label and species were cut off before this, so they keep their case; only the search for
    // VARY and the numbers use capitals.
    std::string rest = strings::Uppercase_Copy(line);
    const std::size_t vary = rest.find("VARY");
    if (vary != std::string::npos) rest.resize(vary);
    // Numbers after the fifth are not used.
    num.read(rest);
    atoms::Atom_Type& a = atoms(atoms.lbound() + i - 1);
    plat::assign(a.Label, label);
    plat::assign(a.Chemical_Symbol, species);
    // The coordinates are taken together or not at all: with only two numbers on the line all
    // three become 0.
    for (int k = 1; k <= 3; ++k) a.X(k) = num.count >= 3 ? num.reals(k) : 0.0f;
    a.Biso = num.count >= 4 ? num.reals(4) : 0.0f;
    a.Occupancy = num.count >= 5 ? num.reals(5) : 1.0f;

    // Without VARY the codes already in the atom stay as they are.
    if (vary == std::string::npos) continue;
    do {
      if (!next()) {
        Set_Molecule_Error("Error reading the refinement codes of free atoms ");
        return;
      }
    } while (plat::adjustl(line)[0] == '!');
    num.read(line);
    if (num.count != 3 && num.count != 5) {
      Set_Molecule_Error("Error reading the refinement codes of free atoms  ");
      return;
    }
    for (int k = 1; k <= 3; ++k) a.X_Code(k) = num.reals(k);
    // With three numbers the Biso and occupancy codes keep their earlier values, whereas
    // read_block sets them to zero.
    if (num.count == 5) {
      a.Biso_Code = num.reals(4);
      a.Occupancy_Code = num.reals(5);
    }
  }
}

}  // namespace quarzel::molecules
