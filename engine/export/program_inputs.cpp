// Inputs of outside programs for the first phase: the SHELX instruction
// file, the Fourier-synthesis template, and the Superflip and EDMA inputs
// (which share the unit-cell composition and the symmetry block).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/export/program_inputs.h"
#include "engine/export/structure_exports.h"
#include "engine/prepare/prepare_atoms.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/scattering_store.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/symmetry/cell_adp.h"
#include "quarzel/symmetry/symmetry_site.h"

namespace engine::exports {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;
namespace qsym = quarzel::symmetry;
// The helpers of this file, apart from those of the sources compiled with it.
namespace program_inputs {
namespace {

// These must be the units that Open_Job_File connects for files 17, 25 and 26, since the writers
// below use them without asking for a unit. INS_UNIT serves both the SHELX file and the Fourier
// template, so each has to close it before the other is written.
constexpr int INS_UNIT = 21;
constexpr int SPF_UNIT = 31;
constexpr int EDMA_UNIT = 32;
// Divides an isotropic B to give U, as B = 8 pi^2 U: a B of 0.7896 becomes 0.01.
constexpr float EIGHT_PI2 = 78.95683f;

// Open failures are read from the shared error flag, so this has to be called straight after
// Open_Job_File and before the first write.
void Stop_On_Open_Error() {
  if (st::Open_Error_Flag) st::Stop_Warning(st::Open_Error_Text, 1);
}

void Put(int unit, std::string_view text) { io::write_record(unit, text); }

// The job title without trailing blanks, from its fifth character on when
// it starts with "COMM".
std::string Title_Text() {
  // The test is case-sensitive, and the blank after the keyword stays: "COMM LaMnO3" gives "
  // LaMnO3". The size is checked first so that a shorter title is returned whole.
  const std::string_view t = plat::trimmed(st::Job_Title);
  if (t.size() >= 4 && t.substr(0, 4) == "COMM") return std::string(t.substr(4));
  return std::string(t);
}

// The chemical species of atom a in the pattern: 1 to MAX_SPECIES, else 0.
int Species_Of(int a, int pattern) {
  // The sign of the stored number is dropped. Callers must treat 0 as "no species" and not use it
  // as an index.
  const int s = std::abs(st::ATOM_SPECIES(1, a, pattern));
  return s <= st::MAX_SPECIES ? s : 0;
}

std::string Species_Symbol(int s, int pattern) {
  // Species 0 gives four blanks without touching the symbol table.
  return plat::fixed(s > 0 ? std::string_view(st::SCAT_SYMBOL(s, pattern)) : std::string_view(), 4);
}

// The element symbol of a species text ("FE+3" gives "Fe"): its leading
// letters, the first in upper case, at most two.
std::string Element_Symbol(std::string_view text) {
  std::string out;
  // Reading stops at the first character that is not a letter, so charges and numbers fall away:
  // "MN3+" gives "Mn" and "O-2" gives "O". A text such as "2H" gives an empty result, which the
  // callers replace by "X".
  for (char c : plat::stripped(text)) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter || out.size() == 2) break;
    out += out.empty() ? plat::upper(c) : plat::lower(c);
  }
  return out;
}

// The number of lattice-centring vectors of the phase's group (a
// rhombohedral group on rhombohedral axes has a primitive cell, whatever the
// first letter of its symbol).
int Centring_Vectors(int phase) { return std::max(1, st::Phase_Space_Group(phase).Centring_Count); }

// Unit-cell content of phase 1 by species, in the order of first
// appearance.
struct Composition {
  // The three lists are parallel: entry k of each describes the same species, so they must grow
  // together.
  std::vector<int> species;   // species numbers (0 for an atom without one)
  std::vector<float> counts;  // atoms in the cell
  // Lets Write_Shelx_Ins fall back on the type of this atom when the species number is 0.
  std::vector<int> first_atom;
  // Gives the place counted from 1, or 0 when the species is absent. Write_Shelx_Ins writes this
  // place as the scattering-factor number of an atom, so the order of the list must match its SFAC
  // line.
  int Place(int s) const {
    for (std::size_t k = 0; k < species.size(); ++k)
      if (species[k] == s) return static_cast<int>(k) + 1;
    return 0;
  }
};

Composition Cell_Content(int pattern) {
  Composition c;
  // Number of general positions in the cell. The occupancy in xl(5, a) already contains the share
  // of a special site, so the product is the number of atoms: 2 * 1 * 4 = 8 positions with 0.5
  // give 4 atoms.
  const float factor = static_cast<float>(st::Cen(1) * Centring_Vectors(1) * st::Nsym(1));
  for (int a = 1; a <= st::Nat(1); ++a) {
    const int s = Species_Of(a, pattern);
    int k = c.Place(s);
    // A species met for the first time is added with a count of 0, and its place is the new length
    // of the list; the sum below then treats new and known species alike.
    if (k == 0) {
      c.species.push_back(s);
      c.counts.push_back(0.0f);
      c.first_atom.push_back(a);
      k = static_cast<int>(c.species.size());
    }
    c.counts[static_cast<std::size_t>(k - 1)] += factor * st::xl(5, a);
  }
  return c;
}

// ---- Superflip and EDMA shared blocks ----------------------------------------------

// "composition   Fe12  O18", or the comment line for a phase without atoms.
std::string Composition_Line(int pattern) {
  const Composition c = Cell_Content(pattern);
  std::string text;
  for (std::size_t k = 0; k < c.species.size(); ++k) {
    const std::string sym(plat::trimmed(Species_Symbol(c.species[k], pattern)));
    std::string name;
    if (sym.size() > 1) {
      name += plat::upper(sym[0]);
      for (std::size_t i = 1; i < sym.size(); ++i) name += plat::lower(sym[i]);
    } else {
      for (char ch : sym) name += plat::upper(ch);
    }
    // The count is rounded to a whole number and left-adjusted, so that it follows the symbol
    // without a gap: "FE" with 11.98 atoms gives "Fe12".
    const std::string count = plat::adjustl(fio::format("(i4)", {plat::nint(c.counts[k])}));
    text += "  " + name + std::string(plat::trimmed(count));
  }
  // The limit of 80 characters applies to the species list, before the keyword is put in front.
  if (text.size() > 80) text.resize(80);
  if (plat::is_blank(text)) return "#composition C62 H46 N14 (cell content !)";
  return "composition " + std::string(plat::trimmed(text));
}

void Symmetry_Block(int unit) {
  Put(unit, "symmetry");
  const auto& sg = st::Phase_Space_Group(1);
  // All operators of the group are listed, those from centring and inversion included, unlike the
  // SYMM lines of the SHELX file, where LATT stands for these.
  for (int k = 1; k <= sg.Multiplicity; ++k) {
    // Substitute_Text keeps the length of its text, so the operator is padded to 48 first: each
    // comma turned into two blanks needs one more column. "x,y,z" becomes "x  y  z", and without
    // the padding its end would be cut off.
    std::string op = plat::fixed(plat::trimmed(sg.Op_Symbols(k)), 48);
    Substitute_Text(op, ",", "  ");
    Put(unit, op);
  }
  Put(unit, "endsymmetry");
}

std::string Cell_Line() {
  const auto& cell = st::Phase_Cell_Record(1);
  return fio::format("(a,6f10.4)", {"cell ", cell.Edges(1), cell.Edges(2), cell.Edges(3), cell.Angles(1),
                                    cell.Angles(2), cell.Angles(3)});
}

std::string Group_Line() {
  // The "#" makes this a remark for the reader; the symmetry itself is given by the operator list.
  return "# Space group  " + std::string(plat::trimmed(st::Phase_Space_Group(1).HM_Symbol));
}

// The cell, the group and its operators, each followed by a blank line but
// the last.
void Crystal_Block(int unit) {
  Put(unit, Cell_Line());
  Put(unit, "");
  Put(unit, Group_Line());
  Put(unit, "");
  Symmetry_Block(unit);
}

// The pattern suffix "_n" of a multi-pattern job.
std::string Pattern_Suffix(int pattern) {
  // Both the Fourier template and the Superflip input build the name of the reflection file with
  // this, so they must agree: job "test" gives "test.fou" with one pattern, and "test_2.fou" for
  // pattern 2 of several.
  return st::N_Patterns != 1 ? "_" + std::to_string(pattern) : std::string();
}

// ---- SHELX names ----------------------------------------------------------------------

// Atom names of at most four characters, unique without case: the label
// when it fits and is free, else the element and a running number.
std::vector<std::string> Shelx_Names(int pattern) {
  const int nat = st::Nat(1);
  auto lower = [](std::string s) {
    for (char& ch : s) ch = plat::lower(ch);
    return s;
  };
  // An empty name marks an atom still to be named by the second pass. The maximum keeps a negative
  // atom count from becoming a huge size.
  std::vector<std::string> names(static_cast<std::size_t>(std::max(nat, 0)));
  // Holds the names in lower case, the form in which they are compared, so "Fe1" and "FE1" count
  // as the same.
  std::vector<std::string> taken;
  auto free = [&](const std::string& n) {
    return std::find(taken.begin(), taken.end(), lower(n)) == taken.end();
  };
  // Labels that fit keep their names first.
  for (int a = 1; a <= nat; ++a) {
    const std::string label(plat::stripped(st::Atom_Label(a)));
    if (!label.empty() && label.size() <= 4 && label.find(' ') == std::string::npos && free(label)) {
      names[static_cast<std::size_t>(a - 1)] = label;
      taken.push_back(lower(label));
    }
  }
  // Runs after all fitting labels are reserved, so a made-up name cannot take the label of a later
  // atom. With labels "Fe1", "FE1" and "Fe2", the second atom finds Fe1 and Fe2 taken and becomes
  // Fe3.
  for (int a = 1; a <= nat; ++a) {
    auto& name = names[static_cast<std::size_t>(a - 1)];
    if (!name.empty()) continue;
    const int s = Species_Of(a, pattern);
    // The atom type stands in when there is no species number.
    std::string element = Element_Symbol(s > 0 ? Species_Symbol(s, pattern) : st::Typ(a));
    if (element.empty()) element = "X";
    for (int n = 1;; ++n) {
      const std::string candidate = element + std::to_string(n);
      if (candidate.size() > 4) {  // every short name of the element is taken
        element = "X";
        // The loop increment turns this 0 into 1. A two-letter element gets here after Fe99, since
        // "Fe100" has five characters, and the numbering starts again at X1.
        n = 0;
        continue;
      }
      if (free(candidate)) {
        name = candidate;
        break;
      }
    }
    taken.push_back(lower(name));
  }
  return names;
}

// The SHELX code of the lattice of the phase's group: P 1, I 2, R 3, F 4,
// A 5, B 6, C 7; 0 for another lattice.
int Shelx_Lattice_Code(int phase) {
  switch (st::Phase_Space_Group(phase).Lattice_Type) {
    case 'P': return 1;
    case 'A': return 5;
    case 'B': return 6;
    case 'C': return 7;
    case 'I': return 2;
    case 'R': return 3;
    case 'F': return 4;
    default: return 0;
  }
}

}  // namespace
}  // namespace program_inputs

// ---- Substitute_Text ---------------------------------------------------------------------

void Substitute_Text(std::string& text, std::string_view searched, std::string_view replacement) {
  // Works on fixed-width text: the length never changes, blanks fill the end after a shorter
  // replacement, and characters pushed past the end by a longer one are lost. An empty searched
  // text would match at every position, so it is refused.
  if (searched.empty()) return;
  const std::size_t length = text.size();
  // Trailing blanks of the searched text must match but are not removed: for "BOX " three
  // characters are replaced and the blank stays.
  const std::size_t skip = plat::len_trim(searched);
  std::size_t from = 0;
  for (;;) {
    const std::size_t p = text.find(searched, from);
    // A match that begins in the trailing padding ends the search, so the padding is not itself
    // rewritten.
    if (p == std::string::npos || p >= plat::len_trim(text)) return;
    std::string next = text.substr(0, p);
    next += replacement;
    next += text.substr(std::min(length, p + skip));
    // Restores the original width; "x,y,z" in eight columns goes to "x  y,z  " and then to "x  y
    // z ".
    next.resize(length, ' ');
    text = next;
    // The search goes on after the inserted text, so a replacement that
    // holds the searched text is not searched again.
    from = p + replacement.size();
    if (from >= length) return;
  }
}

// ---- SHELX instruction file ------------------------------------------------------------------

void Write_Shelx_Ins(int pattern) {
  const int nat = st::Nat(1);
  // Both refusals come before the file is opened, so a phase that cannot be written does not touch
  // the file.
  const int latt = program_inputs::Shelx_Lattice_Code(1);
  if (latt == 0) {
    st::Write_Line(" => SHELX file not written: the lattice of phase 1 is not P, A, B, C, I, R or F");
    return;
  }
  // The occupancy of the first atom is a divisor in the scale factor f further down.
  if (nat > 0 && st::xl(5, 1) == 0.0f) {
    st::Write_Line(" => SHELX file not written: the first atom of phase 1 has occupancy 0");
    return;
  }
  st::Open_Job_File(17, 0, 0);
  program_inputs::Stop_On_Open_Error();
  const int u = program_inputs::INS_UNIT;
  const auto& cell = st::Phase_Cell_Record(1);
  program_inputs::Put(u, "TITL " + program_inputs::Title_Text());
  const float lambda = (std::abs(st::Irf(1, pattern)) == 4 || st::Cry == 4) ? st::Lambda(1, pattern)
                                                                            : st::Wavelength(1, pattern);
  fio::write(u, "(a,f8.4,6f10.4)", {"CELL ", lambda, cell.Edges(1), cell.Edges(2), cell.Edges(3), cell.Angles(1),
                                    cell.Angles(2), cell.Angles(3)});
  // Nominal values, not results of the refinement: one formula unit per cell, errors of 0.001 on
  // the edges and 0 on the angles.
  fio::write(u, "(a,i4,6f10.4)", {"ZERR ", 1, 0.001f, 0.001f, 0.001f, 0.0f, 0.0f, 0.0f});
  // In SHELX a negative LATT means a structure without a centre of symmetry: primitive without a
  // centre gives -1, face-centred with one gives 4.
  fio::write(u, "(a,i3)", {"LATT ", st::Cen(1) == 1 ? -latt : latt});
  const auto& sg = st::Phase_Space_Group(1);
  // SHELX takes the identity for granted, so the list starts at the second operator; the first
  // must therefore be the identity. Inversion and centring come from LATT. The second bound keeps
  // the index within the operators the group holds.
  for (int k = 2; k <= st::Nsym(1) && k <= sg.Multiplicity; ++k)
    program_inputs::Put(u, "SYMM " + plat::fixed(sg.Op_Symbols(k), qsym::OP_SYMBOL_LENGTH));

  const program_inputs::Composition c = program_inputs::Cell_Content(pattern);
  std::string sfac = "SFAC";
  std::string unit = "UNIT ";
  // SFAC and UNIT are filled in one loop because SHELX pairs them by position: the k-th count
  // belongs to the k-th element. The same position is the number written on the atom lines.
  for (std::size_t k = 0; k < c.species.size(); ++k) {
    const int s = c.species[k];
    std::string element = program_inputs::Element_Symbol(s > 0 ? program_inputs::Species_Symbol(s, pattern) : st::Typ(c.first_atom[k]));
    if (element.empty()) element = "X";
    sfac += "  " + element;
    unit += fio::format("(i4)", {plat::nint(c.counts[k])});
  }
  program_inputs::Put(u, sfac);
  program_inputs::Put(u, unit);
  for (const char* line : {"OMIT  ", "L.S.  3 ", "WGHT  0.000 ", "FMAP  2  -3  28  60  0 ",
                           "GRID -2  -2  -2   2   2   2", "FVAR  1.0"})
    program_inputs::Put(u, line);

  const std::vector<std::string> names = program_inputs::Shelx_Names(pattern);
  // Scales the occupancies so that the first atom fills its site completely. With 8 operators, a
  // first site of multiplicity 4 and a stored 0.25, f is 4 / (8 * 0.25) = 2: the first atom gets
  // 0.5, and another with a stored 0.5 gets 1.
  float f = 1.0f;
  if (nat > 0 && sg.Multiplicity > 0)
    f = static_cast<float>(engine::prepare::Atom_Multiplicity(1)) / (static_cast<float>(sg.Multiplicity) * st::xl(5, 1));
  for (int a = 1; a <= nat; ++a) {
    const std::string& name = names[static_cast<std::size_t>(a - 1)];
    const std::string label(plat::trimmed(st::Atom_Label(a)));
    // A remark keeps the link to the original label when Shelx_Names had to change it.
    if (name != label) program_inputs::Put(u, "REM " + name + " is " + label);
    // Cannot be 0: Cell_Content went through the same atoms with the same pattern.
    const int sfac_place = c.Place(program_inputs::Species_Of(a, pattern));
    // Adding 10 tells SHELX to hold the value fixed, so an occupancy of 0.5 is written as 10.5.
    const float sof = 10.0f + st::xl(5, a) * f;
    const std::string head = plat::fixed(name, 6);
    // Anisotropic atoms have their six beta values in xl(13, a) to xl(18, a), and these are
    // converted to U with the cell. Other atoms, and the whole phase when Jbt is 4 or -4, take the
    // isotropic line.
    if (st::N_t(a) == 2 && std::abs(st::Jbt(1)) != 4) {
      quarzel::cell::Tensor6 beta{};
      for (int k = 1; k <= 6; ++k) beta(k) = st::xl(12 + k, a);
      const auto uij = quarzel::cell::Convert_Beta_To_U(beta, cell);
      fio::write(u, "(a,1x,i2,1x,6f12.5,a)",
                 {head, sfac_place, st::xl(1, a), st::xl(2, a), st::xl(3, a), sof, uij(1), uij(2), " = "});
      // The "=" above continues the atom on this line, which SHELX expects to begin with a blank.
      // SHELX wants U33, U23, U13, U12 here, while the tensor stores 12, 13, 23 in places 4 to 6,
      // hence the reversed indices.
      fio::write(u, "(a,4f12.5)", {plat::blank(10), uij(3), uij(6), uij(5), uij(4)});
    } else {
      fio::write(u, "(a,1x,i2,1x,5f12.5)",
                 {head, sfac_place, st::xl(1, a), st::xl(2, a), st::xl(3, a), sof, st::xl(4, a) / program_inputs::EIGHT_PI2});
    }
  }
  // HKLF 3 announces reflection data given as F rather than F squared.
  program_inputs::Put(u, "HKLF 3");
  program_inputs::Put(u, "END  ");
  io::close(u);
}

// ---- Fourier template ------------------------------------------------------------------------------

void Write_Fourier_Template(int pattern) {
  st::Open_Job_File(17, pattern, 0);
  program_inputs::Stop_On_Open_Error();
  const int u = program_inputs::INS_UNIT;
  const int nat = st::Nat(1);
  const auto& sg = st::Phase_Space_Group(1);
  const auto& cell = st::Phase_Cell_Record(1);
  const int fou = st::Fou(pattern);
  // Has an effect only together with Fou 6, where it changes the synthesis, unless Jbt selects a
  // Patterson map, and the file extension.
  const bool flipping = st::Itypdata(1, pattern) == 2;

  std::vector<float> occ(static_cast<std::size_t>(std::max(nat, 0)));
  for (int a = 1; a <= nat; ++a) {
    const plat::FVec<float, 3> x{st::xl(1, a), st::xl(2, a), st::xl(3, a)};
    const int m = qsym::Site_Multiplicity(x, sg);
    const float ratio = sg.Multiplicity > 0 ? static_cast<float>(m) / static_cast<float>(sg.Multiplicity) : 1.0f;
    // Takes the site share out of the stored occupancy: 0.25 on a site of multiplicity 4 among 8
    // operators gives 0.25 / 0.5 = 0.5. The value stays as stored when the ratio is 0.
    occ[static_cast<std::size_t>(a - 1)] = ratio != 0.0f ? st::xl(5, a) / ratio : st::xl(5, a);
  }
  // Scales all occupancies so that the first site is full. If the second atom lies on the same
  // position, the two share the site and their sum becomes 1: 0.3 and 0.2 give 0.6 and 0.4. Only
  // atom 2 is compared with atom 1, and a sum of 0 leaves the values unscaled.
  if (nat > 0) {
    float t = occ[0];
    if (nat > 1 && std::fabs(st::xl(1, 1) - st::xl(1, 2)) + std::fabs(st::xl(2, 1) - st::xl(2, 2)) +
                           std::fabs(st::xl(3, 1) - st::xl(3, 2)) < 0.001f)
      t += occ[1];
    if (t != 0.0f)
      for (float& v : occ) v /= t;
  }

  program_inputs::Put(u, "  ! Template file to be used with the program FOURIER");
  program_inputs::Put(u, "  ! Title of the job");
  // The slash closing this and later formats adds the blank line between the sections.
  fio::write(u, "(a,2x,a,/)", {"Titl", program_inputs::Title_Text()});
  program_inputs::Put(u, "  ! Cell parameters");
  fio::write(u, "(a,2x,6f10.4,/)", {"Cell", cell.Edges(1), cell.Edges(2), cell.Edges(3), cell.Angles(1),
                                    cell.Angles(2), cell.Angles(3)});
  if (nat > 0) {
    program_inputs::Put(u, "  ! Atoms in the asymmetric unit ");
    for (int a = 1; a <= nat; ++a)
      fio::write(u, "(a,a,4f10.5)", {"Atom  ", plat::fixed(st::Atom_Label(a), st::ATOM_LABEL_LENGTH), st::xl(1, a),
                                     st::xl(2, a), st::xl(3, a), occ[static_cast<std::size_t>(a - 1)]});
  }
  fio::write(u, "(/,a)", {"  ! Space group symbol"});
  fio::write(u, "(a,a,/)", {"Spgr ", plat::fixed(st::Space_Group_Symbol(1), st::SPACE_GROUP_SYMBOL_LENGTH)});
  program_inputs::Put(u, "  ! Type of Fourier synthesis ");
  // The order of the tests decides: a Jbt of 2 or 3, of either sign, selects the Patterson map
  // even when Fou is negative, and a negative Fou comes before the flipping case.
  const char* synthesis = "Fourier Fobs ";
  if (std::abs(st::Jbt(1)) == 2 || std::abs(st::Jbt(1)) == 3)
    synthesis = "Fourier Patt FOSQ";
  else if (fou < 0)
    synthesis = "Fourier Diff ";
  else if (fou == 6 && flipping)
    synthesis = "Fourier Fobs msf";
  fio::write(u, "(a,/)", {synthesis});
  program_inputs::Put(u, "  ! Name of the Fourier-reflection file");
  const std::string file = std::string(plat::trimmed(st::Job_Code)) + program_inputs::Pattern_Suffix(pattern) +
                           (fou == 6 && flipping ? ".msf" : ".fou");
  fio::write(u, "(a,a,/)", {"File  fou ", file});
  program_inputs::Put(u, "  ! Format of the Fourier-reflection file");
  // Stays null for values of Fou without a layout, such as 1 or 2, and the Form line is then left
  // out. The sign is ignored for 3 and 4 but counts for 6: -6 lists fo, fc and phase, 6 lists fo
  // and its error.
  const char* layout = nullptr;
  if (std::abs(fou) == 3)
    layout = "Form    h k l   A  B  fo ";
  else if (std::abs(fou) == 4 || fou == -6)
    layout = "Form    h k l fo fc phase";
  else if (fou == 6)
    layout = "Form    h k l fo sfo";
  if (layout != nullptr) fio::write(u, "(a,/)", {layout});
  program_inputs::Put(u, "  ! List distances");
  fio::write(u, "(a,/)", {"List   dist  0.6  2.6"});
  program_inputs::Put(u, "  ! Standard output binary file");
  fio::write(u, "(a,/)", {"File   bin"});
  program_inputs::Put(u, "  ! Peak search ");
  // Asks for as many peaks as there are atoms, but at least 5: 3 atoms give 5, 12 atoms give 12.
  fio::write(u, "(a,i3,/)", {"Scan ", std::max(5, nat)});
  program_inputs::Put(u, "  ! End of file");
  program_inputs::Put(u, "End ");
  io::close(u);
}

// ---- Superflip and EDMA inputs ---------------------------------------------------------------------

void Write_Superflip_Input(int pattern) {
  st::Open_Job_File(25, pattern, 0);
  program_inputs::Stop_On_Open_Error();
  const int u = program_inputs::SPF_UNIT;
  for (const char* line : {"# Superflip input file from Dalverin", ""}) program_inputs::Put(u, line);
  program_inputs::Put(u, "title " + program_inputs::Title_Text());
  // The density file named here is the one Write_Edma_Input gives as its input, so the two names
  // must change together.
  for (const char* line : {"perform CF", "terminal yes", "# keywords describing the file output", "",
                           "outputfile superflip.xplor", "outputformat xplor", "",
                           "# keywords describing crystallographic data", "", "dimension 3", "realdimension 3",
                           "voxel  AUTO"})
    program_inputs::Put(u, line);
  program_inputs::Crystal_Block(u);
  for (const char* line : {"", "# keywords influencing the algorithm", "", "derivesymmetry yes",
                           "searchsymmetry average", "delta AUTO", "weakratio   0.00", "biso        2.500",
                           "randomseed  AUTO", "maxcycles 10000", "normalize no"})
    program_inputs::Put(u, line);
  program_inputs::Put(u, program_inputs::Composition_Line(pattern));
  for (const char* line : {"polish yes", "coverage yes", "convergencemode normal       0.80", "expandedlog no",
                           "bestdensities 1", "repeatmode  1", "", "# Reflection list, as intensities (F**2)", "",
                           "dataformat shelx"})
    program_inputs::Put(u, line);
  // The file name stands on the fbegin line and endf follows at once: the reflections stay in the
  // ".fou" file instead of being copied in. The dataformat line above describes that file.
  program_inputs::Put(u, "fbegin  " + std::string(plat::trimmed(st::Job_Code)) + program_inputs::Pattern_Suffix(pattern) + ".fou");
  program_inputs::Put(u, "endf");
  io::close(u);
}

// Prepares the step after Superflip: EDMA reads the density map and looks for atoms in it.
// Composition, cell and operators come from the same helpers as the Superflip input, so both
// programs get the same crystal.
void Write_Edma_Input(int pattern) {
  st::Open_Job_File(26, pattern, 0);
  program_inputs::Stop_On_Open_Error();
  const int u = program_inputs::EDMA_UNIT;
  for (const char* line : {"# EDMA input file from Dalverin", ""}) program_inputs::Put(u, line);
  program_inputs::Put(u, "title " + program_inputs::Title_Text());
  for (const char* line : {"# keywords describing the file output", "", "inputfile superflip.xplor",
                           "outputbase superflip", "export edma.ins", "centerofcharge yes"})
    program_inputs::Put(u, line);
  program_inputs::Put(u, program_inputs::Composition_Line(pattern));
  // "numberofatoms composition" makes EDMA take the expected number of atoms from the composition
  // line written just before.
  for (const char* line : {"numberofatoms composition", "plimit 1.5 sigma", "",
                           "# keywords describing crystallographic data"})
    program_inputs::Put(u, line);
  program_inputs::Crystal_Block(u);
  io::close(u);
}

}  // namespace engine::exports
