// VESTA file of one irreducible representation of a phase described by
// symmetry modes: the parent structure imported from "<job>_parent.cif",
// the bonds and polyhedra of the atoms of phase 1, and one arrow per
// displacement and per moment.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/export/structure_exports.h"
#include "engine/export/viewer_detail.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_text.h"

namespace engine::exports {

namespace st = engine::state;
namespace fio = plat::fio;
namespace io = plat::io;
using viewer_detail::Cut;
using viewer_detail::Upper;

// The helpers of this file, apart from those of the sources compiled with it.
namespace mode_vesta {
namespace {

void Put(int unit, std::string_view text) { fio::write(unit, "(a)", {text}); }
std::string Trim(std::string_view s) { return std::string(plat::trimmed(s)); }

// Text up to the first blank of s (all of it when there is none).
std::string First_Word(const std::string& s) {
  // A text that starts with a blank gives an empty word, so both callers left-adjust it first.
  const std::size_t b = s.find(' ');
  return b == std::string::npos ? s : s.substr(0, b);
}

}  // namespace
}  // namespace mode_vesta

// Takes vectors and styles as parallel lists: entry j of one belongs to entry j of the other. With
// phase 2 the name "irrep" gives the file "irrep2.vesta", without a phase "irrep.vesta".
void Write_Mode_Vesta_File(std::string_view name, const std::vector<std::string>& vectors,
                           const std::vector<std::string>& styles, int count, float scale,
                           std::optional<int> phase) {
  std::string file = mode_vesta::Trim(name);
  if (phase) file += std::to_string(*phase);
  file += ".vesta";
  int unit = -1;
  quarzel::strings::Free_Logical_Unit(unit);
  // The open is tried only with a positive unit. A failure here ends the export with a message
  // before a line is written.
  if (unit <= 0 || io::open(unit, {file, io::Status::Replace, io::Action::Write}) != 0) {
    st::Write_Line(" => Error opening the file: " + file + " (not written)");
    return;
  }
  for (std::string_view s : {"#VESTA_FORMAT_VERSION 3.1.9", " ", " ", "CRYSTAL", "TITLE"}) mode_vesta::Put(unit, s);
  mode_vesta::Put(unit, "  Symmetry Modes: " + mode_vesta::Trim(name));
  mode_vesta::Put(unit, " ");
  mode_vesta::Put(unit, "IMPORT_STRUCTURE");
  mode_vesta::Put(unit, mode_vesta::Trim(st::Job_Code) + "_parent.cif");
  for (std::string_view s : {" ", "IMPORT_DENSITY 1", " ", "BOUND"}) mode_vesta::Put(unit, s);
  // Keywords are sought in the upper-case copy but the text is cut from the original, which works
  // because both have the same columns. In "BOX 0 1 0 1 0 1 MULTCELL" BOX is at 1 and MULTCELL at
  // 17, so columns 4 to 16 are written.
  const std::string cell = plat::fixed(st::Cell_Info(1), st::CELL_INFO_LENGTH);
  const std::string up_cell = Upper(cell);
  const int box = plat::index_of(up_cell, "BOX"), mult = plat::index_of(up_cell, "MULTCELL");
  if (box > 0)
    mode_vesta::Put(unit, Cut(cell, box + 3, mult > 0 ? mult - 1 : st::CELL_INFO_LENGTH));
  else
    mode_vesta::Put(unit, "    -0.1      1.1      -0.1      1.1      -0.1     1.1 ");
  mode_vesta::Put(unit, "  0   0   0   0  0");

  // Bonds from CONN, polyhedron species from POLY, over the atoms of phase 1.
  mode_vesta::Put(unit, "SBOND");
  // Without a phase nat is 0, and the bond section holds just its closing line of zeros.
  const int nat = st::Nph >= 1 ? std::max(st::Nat(1), 0) : 0;
  std::vector<std::string> bonds, poly_species;
  int poly_flag = 0;
  for (int g = 1; g <= nat; ++g) {
    const std::string info = plat::fixed(st::Atom_Info(g), st::ATOM_INFO_LENGTH);
    if (plat::is_blank(info)) continue;
    const std::string up = Upper(info);
    if (const int k = plat::index_of(up, "CONN"); k > 0) {
      // Splits the text after CONN into two species and a rest that is passed on unread: "Fe O 0.0
      // 2.5" becomes "Fe  O   0.0 2.5". The first species is cut or padded to two characters.
      std::string t = plat::adjustl(Cut(info, k + 4, st::ATOM_INFO_LENGTH));
      const std::string s1 = plat::fixed(mode_vesta::First_Word(t), 2);
      const std::size_t b = t.find(' ');
      t = b == std::string::npos ? std::string() : plat::adjustl(t.substr(b));
      const std::size_t b2 = t.find(' ');
      const std::string s2 = b2 == std::string::npos ? t + " " : t.substr(0, b2 + 1);
      const std::string rest = b2 == std::string::npos ? std::string() : t.substr(b2 + 1);
      bonds.push_back(s1 + "  " + s2 + "  " + rest);
    }
    if (const int k = plat::index_of(up, "POLY"); k > 0) {
      poly_species.push_back(plat::fixed(plat::adjustl(Cut(info, k + 4, st::ATOM_INFO_LENGTH)), 2));
      poly_flag = 1;
    }
  }
  for (std::size_t j = 0; j < bonds.size(); ++j) {
    const std::string first = mode_vesta::First_Word(plat::adjustl(bonds[j]));
    // The polyhedron flag depends on the first species of the bond alone: with POLY Fe, a bond
    // from Fe to O gets 1 and one from O to Fe gets 0.
    int p = 0;
    for (const std::string& s : poly_species)
      if (!first.empty() && mode_vesta::Trim(s) == first) p = 1;
    fio::write(unit, "(i3,a,5i3)", {static_cast<int>(j + 1), "  " + mode_vesta::Trim(bonds[j]), 0, 1, p, 0, 1});
  }
  mode_vesta::Put(unit, "  0 0 0 0");
  mode_vesta::Put(unit, " ");

  // The count is held to the shorter list, so the two loops below stay in range: 5 asked with 3
  // vectors and 4 styles gives 3, a negative count 0.
  const int n = std::clamp(count, 0, static_cast<int>(std::min(vectors.size(), styles.size())));
  mode_vesta::Put(unit, "VECTR");
  for (int j = 0; j < n; ++j) {
    const std::string l = mode_vesta::Trim(vectors[static_cast<std::size_t>(j)]);
    // The last word of a vector text is its atom number and goes on a line of its own: "1 0.5 0.0
    // 0.0 12" gives "1 0.5 0.0 0.0 " and then atom 12. Trailing blanks must be gone first, or the
    // last blank would not stand before the number.
    const std::size_t b = l.rfind(' ');
    const std::size_t cut = b == std::string::npos ? 0 : b + 1;
    mode_vesta::Put(unit, l.substr(0, cut));
    int atom = 0;
    // std::stoi throws on a word without a leading number or on one too large; the atom is then 0
    // and the file is still completed.
    try {
      atom = std::stoi(l.substr(cut));
    } catch (...) {
      atom = 0;
    }
    fio::write(unit, "(i3,a)", {atom, "  0  0  0  0"});
    mode_vesta::Put(unit, "  0  0  0  0  0");
  }
  // This second line of zeros closes the section; the one inside the loop closes the atom list of
  // a single vector.
  mode_vesta::Put(unit, "  0  0  0  0  0");
  mode_vesta::Put(unit, " ");
  mode_vesta::Put(unit, "VECTT");
  // Same n and same order as the vectors above, which keeps each style with its arrow.
  for (int j = 0; j < n; ++j) mode_vesta::Put(unit, mode_vesta::Trim(styles[static_cast<std::size_t>(j)]));
  mode_vesta::Put(unit, "  0  0  0  0  0");
  for (std::string_view s : {" ", "STYLE", "MODEL   2  1  0", "SURFS   0  1  1", "SECTS  96  0"}) mode_vesta::Put(unit, s);
  fio::write(unit, "(a,i1)", {"POLYS  ", poly_flag});
  fio::write(unit, "(a,f10.5)", {"VECTS  ", scale});
  io::close(unit);
}

}  // namespace engine::exports
