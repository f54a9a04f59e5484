/*
 * Locates the magnetic block of a QRL input between its "mag_structure" and "end_mag" lines and
 * turns it into a symmetry record, a magnetic atom list and, on request, domains and a Shubnikov
 * group. A counting pass first sizes the arrays; a second pass then dispatches on the keyword that
 * opens a line. Handlers that consume a run of lines move the shared line index to the last one
 * taken. Operators are held as text during that pass, then parsed, doubled by inversion and
 * combined with the lattice centrings. Order matters in the input: coefficients attach to the atom
 * read last, and basis function lines to the operator read last. Failures are reported through the
 * shared magnetic error state, and a false return ends the reading.
 */
#include "quarzel/magnetic/magnetic_structure_qrl.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/magnetic/magnetic_cif_reader.h"
#include "quarzel/math/math3d_geometry.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/scattering/magnetic_ff_table.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_magnetic_text.h"
#include "quarzel/symmetry/symmetry_optext.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace quarzel::magnetic {

// The helpers of this file, apart from those of the sources compiled with it.
namespace magnetic_structure_qrl {
namespace {

using plat::fio::InItem;

// Width to which a line is padded or cut, so column ranges may run up to it without a length test;
// text beyond it is ignored.
constexpr int WORK_LENGTH = 132;
// Ceiling on the operator count taken by first_pass, and so on the second dimension of the
// magnetic operator arrays.
constexpr int MAX_MSYM_COUNTED = 8;
// Bounds both the number of coefficient lines in a run and the set index written on them, since
// that index addresses the atom's arrays directly.
constexpr int MAX_ATOM_SETS = 12;

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = plat::lower(c);
  return r;
}

// A plain prefix test, so "magdomt" also matches the key "magdom". A line shorter than the key
// compares unequal instead of throwing.
bool starts(std::string_view s, std::string_view key) { return s.substr(0, key.size()) == key; }
bool contains(std::string_view s, std::string_view key) { return s.find(key) != std::string_view::npos; }

// Builds the edit descriptor from the width: v = 7 with w = 3 uses "(i3)" and gives two blanks and
// a 7.
std::string i_text(int v, int w) { return plat::fio::format("(i" + std::to_string(w) + ")", {v}); }

std::string too_many(std::string_view what, int limit) {
  return " Too many " + std::string(what) + ", the maximum allowed is " + std::to_string(limit) + "! ";
}

// List-directed read for item counts known only at run time. The items point at the caller's
// variables, which must outlive the call; a nonzero result means failure.
int read_items(std::string_view text, std::vector<InItem>& items) {
  return plat::fio::read_list_text(text, plat::fio::InList(items.data(), items.size()));
}

// Carries the state of one block from line to line. read() must come first, because it sets the
// block limits that next_line depends on. The caller's objects are held by reference or pointer
// and must outlive the reader.
class Reader {
 public:
  Reader(const formats::File_Lines_Type& file, Magnetic_Symmetry_Type& mag, atoms::Magnetic_Atom_List_Type& atoms,
         Magnetic_Domain_Type* domains, const cell::Cell_Type* cell)
      : file_(file), mag_(mag), atoms_(atoms), domains_(domains), cell_(cell) {}

  // Steps after the block search; false after a failure.
  bool read(int start, int end);
  bool shubnikov_read() const { return shubnikov_read_; }
  const Shubnikov_Group_Type& shubnikov() const { return shubnikov_; }

 private:
  // The stored line i (blank outside the file).
  std::string line(int i) const {
    // Both limits are tested because Nlines and the size of the stored array may differ.
    if (i < 1 || i > file_.Nlines || i > static_cast<int>(file_.Line.size())) return std::string();
    return file_.Line(i);
  }
  // Left-adjusted, case kept, 132 characters.
  std::string kept(int i) const { return plat::fixed(plat::adjustl(line(i)), WORK_LENGTH); }
  // Left-adjusted, lower case, 132 characters.
  std::string work(int i) const { return lower(kept(i)); }
  // The blank test comes first, so w[0] is looked at only when the line has a character.
  static bool skipped(std::string_view w) { return plat::is_blank(w) || w[0] == '!' || w[0] == '#'; }
  // The next line after i that is neither blank nor a comment, or 0.
  int next_line(int i) const {
    // Stops short of end_, so a handler following a run of lines cannot read past the closing line
    // of the block.
    for (int j = i + 1; j < end_; ++j)
      if (!skipped(work(j))) return j;
    // Line numbers start at 1, which leaves 0 free as the end signal that the run loops test.
    return 0;
  }
  // Returns false so that a handler can record the message and leave in a single statement.
  bool fail(std::string_view msg) {
    Set_Magnetic_Error(msg);
    return false;
  }

  void first_pass();
  bool model(const std::string& w);
  bool field(const std::string& w);
  bool lattice(const std::string& w);
  bool kvectors(int& i);
  bool magnetic_domains(int& i);
  bool irreps(const std::string& w);
  bool indicators(int& i);
  bool operator_group(int& i);
  bool basis_functions(int& i);
  bool atom(int i);
  bool fourier(int& i);
  bool susceptibility(const std::string& w);
  bool basis_coefficients(int& i);
  bool applied_field_group();
  void form_factors();
  bool operators();
  void centrosymmetric_completion();
  void centrings();
  FVec<float, 3> crystal_components(const FVec<float, 3>& s) const;

  const formats::File_Lines_Type& file_;
  Magnetic_Symmetry_Type& mag_;
  atoms::Magnetic_Atom_List_Type& atoms_;
  Magnetic_Domain_Type* domains_;
  // May be null; spherical components are then stored without conversion.
  const cell::Cell_Type* cell_;
  Shubnikov_Group_Type shubnikov_;

  int start_ = 0;
  int end_ = 0;
  int msym_room_ = 0;  // magnetic operators per operator counted in the first pass
  // Also the index of the current operator, to which the "basr" lines that follow belong.
  int n_symops_ = 0;
  // Taken from the latest "symm" line that had "msym" lines after it, and applied to the whole
  // operator list.
  int n_msym_ = 0;
  int n_kvec_ = 0;
  int n_atom_ = 0;
  // Restarts at each stored "symm" line, so the n-th "basr" line after an operator belongs to
  // irrep n.
  int basr_count_ = 0;
  // Set once a run of "kvect" lines has been read; a later, separate run is ignored. domains_done_
  // does the same for "magdom".
  bool kvect_done_ = false;
  bool domains_done_ = false;
  bool irreps_read_ = false;
  bool shubnikov_read_ = false;
};

// Sizes the arrays before anything is stored. Keywords are matched anywhere in a line, comments
// included, so the counts are upper bounds on the lines that the second pass will take.
void Reader::first_pass() {
  int ns = 0, nm = 0, first_symm = 0, natoms = 0;
  for (int i = start_ + 1; i < end_; ++i) {
    const std::string w = lower(line(i));
    if (contains(w, "symm")) {
      ++ns;
      if (first_symm == 0) first_symm = i;
    }
    if (contains(w, "matom")) ++natoms;
  }
  // Only the unbroken run of "msym" lines right below the first "symm" line is counted. If it has
  // two, a later operator followed by three makes operator_group fail.
  if (first_symm != 0)
    for (int j = first_symm + 1; j < end_ && nm < MAX_MSYM_COUNTED && contains(lower(line(j)), "msym"); ++j) ++nm;
  msym_room_ = nm;
  // Twice the count, because centrosymmetric_completion puts the inverted copies in the upper
  // half: 4 "symm" lines give 8 slots, of which 5 to 8 wait for the copies.
  mag_.Symop_Symbols.reshape({plat::Bounds{1, 2 * ns}}, plat::blank(MAG_OP_TEXT_LENGTH));
  mag_.Symops.reshape({plat::Bounds{1, 2 * ns}});
  if (nm > 0) {
    mag_.Msymop_Symbols.reshape({plat::Bounds{1, 2 * ns}, plat::Bounds{1, nm}}, plat::blank(MAG_OP_TEXT_LENGTH));
    mag_.Msymops.reshape({plat::Bounds{1, 2 * ns}, plat::Bounds{1, nm}});
  }
  atoms::Make_Magnetic_Atom_List(natoms, atoms_);
}

bool Reader::model(const std::string& w) {
  std::string name(50, ' ');
  // The text comes from the lowered line, so the case of the model name is not kept.
  if (plat::fio::read_list_text(plat::cols(w, 8, WORK_LENGTH), {&name}) != 0)
    return fail(" Error reading magnetic model name in magnetic phase");
  plat::assign(mag_.Model_Name, name);
  return true;
}

bool Reader::field(const std::string& w) {
  float strength = 0.0f;
  FVec<float, 3> d{};
  if (plat::fio::read_list_text(plat::cols(w, 10, WORK_LENGTH), {&strength, &d(1), &d(2), &d(3)}) != 0)
    return fail(" Error reading magnetic field in magnetic phase");
  atoms_.Field_Strength = strength;
  atoms_.Field_Direction = d;
  // A strength of 0.0001 or less is stored but leaves the flag alone. The flag makes read() call
  // applied_field_group once the block is finished.
  if (strength > 0.0001f) atoms_.Field_Applied = true;
  return true;
}

bool Reader::lattice(const std::string& w) {
  std::string word(20, ' ');
  if (plat::fio::read_list_text(plat::cols(w, 9, WORK_LENGTH), {&word}) != 0)
    return fail(" Error reading lattice type in magnetic phase");
  // A leading minus stands for a centre of symmetry: "-c" gives Centre_Code 2 and letter C, while
  // "c" gives 1 and C. The letter is raised again because the line was lowered, and centrings
  // compares capitals.
  if (word[0] == '-') {
    mag_.Centre_Code = 2;
    mag_.Lattice_Letter.assign(1, plat::upper(word[1]));
  } else {
    mag_.Centre_Code = 1;
    mag_.Lattice_Letter.assign(1, plat::upper(word[0]));
  }
  return true;
}

// Takes the whole run of "kvect" lines, passing over blanks and comments between them. i ends on
// the last line consumed, so the loop in read() resumes just after it.
bool Reader::kvectors(int& i) {
  for (int j = i; j != 0 && starts(work(j), "kvect"); j = next_line(j)) {
    if (n_kvec_ >= MAX_STRUCTURE_KVEC) return fail(too_many("propagation vectors", MAX_STRUCTURE_KVEC));
    FVec<float, 3> k{};
    if (plat::fio::read_list_text(plat::cols(work(j), 6, WORK_LENGTH), {&k(1), &k(2), &k(3)}) != 0)
      return fail(" Error reading propagation vectors");
    ++n_kvec_;
    for (int c = 1; c <= 3; ++c) mag_.Kvec(c, n_kvec_) = k(c);
    i = j;
  }
  kvect_done_ = true;
  return true;
}

// Needs a non-null domains_, which read() checks. The first domain read overwrites the identity
// domain that read() put there as a default.
bool Reader::magnetic_domains(int& i) {
  Magnetic_Domain_Type& d = *domains_;
  int n = 0, label = 0;
  const auto two_digits = [](int v) { return plat::fio::format("(i2.2)", {v}); };
  for (int j = i; j != 0 && starts(work(j), "magdom"); j = next_line(j)) {
    const std::string w = work(j);
    if (n >= MAX_DOMAINS) return fail(too_many("magnetic domains", MAX_DOMAINS));
    ++n;
    // The word may stand anywhere on the line, and the flag holds for the whole record, not for
    // this domain alone.
    if (contains(w, "twin")) d.Twin = true;
    // The colon parts the operator from the populations, so a line without one is rejected.
    const int c = plat::index_of(w, ":");
    if (c == 0) return fail(" Error reading magnetic S-domains");
    float v = 0.0f;
    FMat<int, 3> rot{};
    FVec<float, 3> tr{};
    if (starts(w, "magdomt")) {
      std::string text(plat::cols(w, 9, c - 1));
      plat::FArray<int, 1> commas(4);
      int nc = 0;
      strings::Delimited_Field_Positions(text, ",", commas, nc);
      // A third comma means that a chirality value follows the operator. In "x,y,z+1/2,1" the
      // commas are at 2, 4 and 10: the value is read from "1" and the text is cut to "x,y,z+1/2".
      // With two commas, v stays 0.
      if (nc == 3) {
        if (plat::fio::read_list_text(text.substr(static_cast<std::size_t>(commas(3))), {&v}) != 0) v = 0.0f;
        text.resize(static_cast<std::size_t>(commas(3) - 1));
      }
      symmetry::Op_From_Text(text, 1, rot, &tr);
      d.Translations_Given = true;
    } else {
      symmetry::Magnetic_Op_From_Text(plat::cols(w, 8, c - 1), rot, v);
      d.Translations_Given = false;
    }
    // Covers both branches above, since either parser reports through this flag.
    if (symmetry::Error_Flag) return fail(" Error reading magnetic S-domains");
    for (int r = 1; r <= 3; ++r) {
      d.Domain_Translation(r, n) = tr(r);
      for (int s = 1; s <= 3; ++s) d.Domain_Matrix(r, s, n) = rot(r, s);
    }
    // A chirality value above 0.001 means two populations after the colon instead of one, and two
    // labels. Two such lines in a row are labelled magdom01 to magdom04.
    d.Chirality = v > 0.001f;
    float p1 = 0.0f, p2 = 0.0f;
    const std::string rest(plat::cols(w, c + 1, WORK_LENGTH));
    const int st = d.Chirality ? plat::fio::read_list_text(rest, {&p1, &p2}) : plat::fio::read_list_text(rest, {&p1});
    if (st != 0) return fail(" Error reading magnetic S-domains");
    d.Population(1, n) = p1;
    plat::assign(d.Domain_Label(1, n), "magdom" + two_digits(++label));
    if (d.Chirality) {
      d.Population(2, n) = p2;
      plat::assign(d.Domain_Label(2, n), "magdom" + two_digits(++label));
    }
    i = j;
  }
  d.N_Domains = n;
  domains_done_ = true;
  return true;
}

// Reads the text twice: the number of irreps alone, then that number again with as many basis
// function counts. "irreps 2 3 -1" gives n = 2 and counts 3 and -1.
bool Reader::irreps(const std::string& w) {
  const std::string text(plat::cols(w, 7, WORK_LENGTH));
  int n = 0;
  if (plat::fio::read_list_text(text, {&n}) != 0 || n < 0)
    return fail(" Error reading number of irreducible representations");
  // Tested before the item list is built, because nb has only MAX_IRREPS places.
  if (n > MAX_IRREPS) return fail(too_many("irreducible representations", MAX_IRREPS));
  std::vector<InItem> items{&n};
  FVec<int, MAX_IRREPS> nb{};
  for (int r = 1; r <= n; ++r) items.emplace_back(&nb(r));
  if (read_items(text, items) != 0)
    return fail(" Error reading number of basis functions of irreducible representations");
  // Only the size is limited. The sign is kept, as basis_functions takes a negative count to mean
  // that imaginary parts follow.
  for (int r = 1; r <= n; ++r)
    if (std::abs(nb(r)) > MAX_BASIS_FUNCTIONS) return fail(too_many("basis functions", MAX_BASIS_FUNCTIONS));
  mag_.N_Irreps = n;
  mag_.N_Basis = nb;
  irreps_read_ = true;
  return true;
}

// The r-th line of the run belongs to irrep r and holds one indicator per basis function, so the
// counts from "irreps" must be known; read() skips these lines until then.
bool Reader::indicators(int& i) {
  int r = 0;
  for (int j = i; j != 0 && starts(work(j), "icomp"); j = next_line(j)) {
    if (r >= MAX_IRREPS) return fail(too_many("irreducible representations", MAX_IRREPS));
    ++r;
    const int nb = std::abs(mag_.N_Basis(r));
    FVec<int, MAX_BASIS_FUNCTIONS> kind{};
    std::vector<InItem> items;
    for (int b = 1; b <= nb; ++b) items.emplace_back(&kind(b));
    if (read_items(plat::cols(work(j), 6, WORK_LENGTH), items) != 0)
      return fail(" Error reading real/imaginary indicators of BF coeff. of irreducible representations");
    for (int b = 1; b <= nb; ++b) mag_.Coef_Kind(b, r) = kind(b);
    i = j;
  }
  return true;
}

// Stores the text of a "symm" line and of the "msym" lines after it. Parsing is left to
// operators(), because an applied field may still replace these texts.
bool Reader::operator_group(int& i) {
  if (n_symops_ >= static_cast<int>(mag_.Symop_Symbols.size()))
    return fail(too_many("symmetry operators", static_cast<int>(mag_.Symop_Symbols.size())));
  ++n_symops_;
  basr_count_ = 0;
  plat::assign(mag_.Symop_Symbols(n_symops_), plat::adjustl(plat::cols(work(i), 5, WORK_LENGTH)));
  int count = 0;
  for (int j = next_line(i); j != 0 && starts(work(j), "msym"); j = next_line(j)) {
    // Needed because the second dimension of the magnetic operator array was fixed by first_pass.
    if (count >= msym_room_)
      return fail(too_many("magnetic operators per symmetry operator", msym_room_));
    ++count;
    plat::assign(mag_.Msymop_Symbols(n_symops_, count), plat::adjustl(plat::cols(work(j), 5, WORK_LENGTH)));
    i = j;
  }
  if (count > 0) n_msym_ = count;
  return true;
}

// Reads the functions of one irrep for the current operator, three components each. A count of -2
// needs six numbers on the "basr" line and six more on a "basi" line; a count of 2 needs the first
// six only.
bool Reader::basis_functions(int& i) {
  if (n_symops_ < 1) return true;
  if (basr_count_ >= MAX_IRREPS) return fail(too_many("irreducible representations", MAX_IRREPS));
  if (n_symops_ > MAX_BASIS_OPERATORS)
    return fail(too_many("symmetry operators with basis functions", MAX_BASIS_OPERATORS));
  const int r = ++basr_count_;
  const int nb = std::abs(mag_.N_Basis(r));
  const std::string where = i_text(r, 3) + " for symmetry operator # " + i_text(n_symops_, 3);
  FMat<float, 3, MAX_BASIS_FUNCTIONS> part{};
  std::vector<InItem> items;
  for (int b = 1; b <= nb; ++b)
    for (int c = 1; c <= 3; ++c) items.emplace_back(&part(c, b));
  if (read_items(plat::cols(work(i), 5, WORK_LENGTH), items) != 0)
    return fail(" Error reading basis fuctions (BASR) of irrep " + where);
  for (int b = 1; b <= nb; ++b)
    for (int c = 1; c <= 3; ++c) mag_.Basis_Functions(c, b, n_symops_, r) = {part(c, b), 0.0f};
  if (mag_.N_Basis(r) >= 0) return true;

  const int j = next_line(i);
  if (j == 0 || !starts(work(j), "basi")) return fail(" Lacking BASI keyword of irrep " + where);
  // Cleared in place, since items still point into it; no real component can then be left over as
  // an imaginary one.
  part = {};
  if (read_items(plat::cols(work(j), 5, WORK_LENGTH), items) != 0)
    return fail(" Error reading basis fuctions (BASI) of irrep " + where);
  for (int b = 1; b <= nb; ++b)
    for (int c = 1; c <= 3; ++c) mag_.Basis_Functions(c, b, n_symops_, r).imag(part(c, b));
  // Steps over the "basi" line, which has been used here.
  i = j;
  return true;
}

bool Reader::atom(int i) {
  // Lines beyond the size of the list are passed over without an error.
  if (n_atom_ >= atoms_.N_Atoms) return true;
  atoms::Magnetic_Atom_Type& at = atoms_.Atoms(++n_atom_);
  std::string label(10, ' '), code(4, ' ');
  FVec<float, 3> x{};
  float b = 0.0f, occ = 0.0f;
  // Read from the line with its case kept, so the label and scattering symbol are stored as typed.
  if (plat::fio::read_list_text(plat::cols(kept(i), 6, WORK_LENGTH), {&label, &code, &x(1), &x(2), &x(3), &b, &occ}) !=
      0)
    return fail(" Error reading magnetic atom #" + i_text(n_atom_, 4));
  at.Label = label;
  at.Scattering_Symbol = code;
  at.X = x;
  at.Biso = b;
  at.Occupancy = occ;
  return true;
}

// Goes from spherical to Cartesian, then to the cell axes. The product with row r is multiplied by
// edge r, so the result is in moment units along that axis: 0.4 with an edge of 5 gives 2.0. Needs
// a cell.
FVec<float, 3> Reader::crystal_components(const FVec<float, 3>& s) const {
  FVec<float, 3> p{}, v{};
  math3d::Point_Spherical_To_Cartesian(s(1), s(2), s(3), p, "D");
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 3; ++c) v(r) += cell_->Orth_Cr_cel(r, c) * p(c);
    v(r) *= cell_->Edges(r);
  }
  return v;
}

// Reads the run of "skp" lines of the current atom. Each line names its own set, so sets may come
// in any order; repeating a set overwrites it, while N_Fourier still counts both lines.
bool Reader::fourier(int& i) {
  atoms::Magnetic_Atom_Type& at = atoms_.Atoms(n_atom_);
  // Taken from the frame as it stands now, so a "spherical" line has to come before the
  // coefficients it applies to.
  const bool spherical = plat::trimmed(mag_.Moment_Frame) == "Spherical_Frame";
  int count = 0;
  for (int j = i; j != 0 && starts(work(j), "skp"); j = next_line(j)) {
    if (count >= MAX_ATOM_SETS) return fail(too_many("Fourier Coefficients", MAX_ATOM_SETS));
    ++count;
    int set = 0, kv = 0;
    FVec<float, 3> re{}, im{};
    float phase = 0.0f;
    if (plat::fio::read_list_text(plat::cols(work(j), 4, WORK_LENGTH),
                                  {&set, &kv, &re(1), &re(2), &re(3), &im(1), &im(2), &im(3), &phase}) != 0 ||
        set < 1 || set > MAX_ATOM_SETS)
      return fail(" Error reading Fourier Coefficient #" + i_text(count, 3));
    at.Mag_Matrix(set) = kv;
    at.Phase(set) = phase;
    FVec<float, 3> cre = re, cim = im;
    // The spherical values are kept beside the converted ones. Without a cell, the main arrays
    // receive the numbers as typed.
    if (spherical) {
      for (int c = 1; c <= 3; ++c) {
        at.Fourier_Re_Spherical(c, set) = re(c);
        at.Fourier_Im_Spherical(c, set) = im(c);
      }
      if (cell_ != nullptr) {
        cre = crystal_components(re);
        cim = crystal_components(im);
      }
    }
    for (int c = 1; c <= 3; ++c) {
      at.Fourier_Re(c, set) = cre(c);
      at.Fourier_Im(c, set) = cim(c);
    }
    i = j;
  }
  at.N_Fourier = count;
  return true;
}

bool Reader::susceptibility(const std::string& w) {
  atoms::Magnetic_Atom_Type& at = atoms_.Atoms(n_atom_);
  FVec<float, 6> chi{};
  if (plat::fio::read_list_text(plat::cols(w, 4, WORK_LENGTH), {&chi(1), &chi(2), &chi(3), &chi(4), &chi(5), &chi(6)}) !=
      0)
    return fail(" Error reading Local Susceptibility Coefficient for atom #" + i_text(n_atom_, 3));
  at.Chi = chi;
  // Isotropic needs the first three values equal within 1.0e-5 and the last three summing in size
  // to less than that. 1 1 1 0 0 0 is "isotr"; 1 1 1.2 0 0 0 is "aniso".
  const bool aniso = std::fabs(chi(1) - chi(2)) >= 1.0e-5f || std::fabs(chi(2) - chi(3)) >= 1.0e-5f ||
                     std::fabs(chi(4)) + std::fabs(chi(5)) + std::fabs(chi(6)) >= 1.0e-5f;
  at.Chi_Kind = aniso ? "aniso" : "isotr";
  return true;
}

// Reads a run of "bfcoef" lines. Set and irrep come first, because the irrep fixes how many
// coefficients stand before the phase; the line is then read again in full.
bool Reader::basis_coefficients(int& i) {
  atoms::Magnetic_Atom_Type& at = atoms_.Atoms(n_atom_);
  int count = 0;
  int j = i;
  for (;;) {
    if (count >= MAX_ATOM_SETS) return fail(too_many("sets of Coefficients", MAX_ATOM_SETS));
    ++count;
    const std::string text(plat::cols(work(j), 7, WORK_LENGTH));
    const std::string error = " Error reading Coefficient of Basis Functions #" + i_text(count, 3);
    int set = 0, rep = 0;
    // The irrep is checked before it is used as an index into N_Basis.
    if (plat::fio::read_list_text(text, {&set, &rep}) != 0 || set < 1 || set > MAX_ATOM_SETS || rep < 1 ||
        rep > MAX_IRREPS)
      return fail(error);
    const int nb = std::abs(mag_.N_Basis(rep));
    FVec<float, MAX_BASIS_FUNCTIONS> coef{};
    float phase = 0.0f;
    std::vector<InItem> items{&set, &rep};
    for (int b = 1; b <= nb; ++b) items.emplace_back(&coef(b));
    items.emplace_back(&phase);
    if (read_items(text, items) != 0) return fail(error);
    // Holds the irrep number here, whereas fourier stores its second integer in the same field.
    at.Mag_Matrix(set) = rep;
    at.Phase(set) = phase;
    for (int b = 1; b <= nb; ++b) at.Basis_Coef(b, set) = coef(b);
    i = j;
    // The lines that follow are echoed as they are looked at.
    j = next_line(j);
    if (j == 0) break;
    plat::fio::write(6, "(i6,a)", {j, "  -> " + std::string(plat::trimmed(line(j)))});
    // Tested after the echo, so the line that ends the run is printed too.
    if (!starts(work(j), "bfcoef")) break;
  }
  at.N_Fourier = count;
  return true;
}

// Replaces the operators of the block by those of the space group named on the first "spg" or
// "spaceg" line. The search covers the whole file, not just the block; without such a line the
// symmetry read before stays.
bool Reader::applied_field_group() {
  for (int i = 1; i <= file_.Nlines; ++i) {
    const std::string w = work(i);
    if (!starts(w, "spg") && !starts(w, "spaceg")) continue;
    const std::string k = kept(i);
    const int b = plat::index_of(k, " ");
    symmetry::Space_Group_Type sg;
    symmetry::Set_SpaceGroup(plat::cols(k, b + 1, WORK_LENGTH), sg);
    if (symmetry::Error_Flag) return fail(plat::trimmed(symmetry::Error_Message));
    mag_.Centre_Code = sg.Centre_Code;
    mag_.Lattice_Letter.assign(1, sg.HM_Symbol[0]);
    mag_.Mag_Centre_Code = 1;
    n_kvec_ = 1;
    n_msym_ = 1;
    const int n = sg.Num_Reduced_Ops;
    // Leaves space for the inverted copies, as first_pass does.
    const int room = sg.Centre_Code == 2 ? 2 * n : n;
    mag_.Symop_Symbols.reshape({plat::Bounds{1, room}}, plat::blank(MAG_OP_TEXT_LENGTH));
    mag_.Symops.reshape({plat::Bounds{1, room}});
    mag_.Msymop_Symbols.reshape({plat::Bounds{1, room}, plat::Bounds{1, 1}}, plat::blank(MAG_OP_TEXT_LENGTH));
    mag_.Msymops.reshape({plat::Bounds{1, room}, plat::Bounds{1, 1}});
    for (int op = 1; op <= n; ++op) {
      plat::assign(mag_.Symop_Symbols(op), sg.Op_Symbols(op));
      // The moment operator is the rotation alone, in u, v, w.
      std::string t(MAG_OP_TEXT_LENGTH, ' ');
      // The zero translation keeps shifts out of the text. Renaming the axes turns -x,y,-z into
      // -u,v,-w.
      symmetry::Op_To_Text(sg.Ops(op).Rot, FVec<float, 3>{}, t);
      for (char& c : t) {
        if (c == 'x') c = 'u';
        else if (c == 'y') c = 'v';
        else if (c == 'z') c = 'w';
      }
      // The added 0.0 is the phase, so that operators() can parse this text like one typed in the
      // block.
      plat::assign(mag_.Msymop_Symbols(op, 1), std::string(plat::trimmed(t)) + ", 0.0");
    }
    n_symops_ = n;
    return true;
  }
  return true;
}

// Links each atom to the first table row whose symbol matches; without a match the slot keeps its
// value.
void Reader::form_factors() {
  scattering::Fill_Magnetic_FF_Tables();
  for (int a = 1; a <= atoms_.N_Atoms; ++a) {
    atoms::Magnetic_Atom_Type& at = atoms_.Atoms(a);
    // The comparison is exact over four characters, so a shorter symbol is padded and raised to
    // capitals first.
    std::string code = plat::fixed(at.Scattering_Symbol, 4);
    for (char& c : code) c = plat::upper(c);
    for (int r = 1; r <= scattering::MAGNETIC_J0_ROWS; ++r) {
      if (scattering::Magnetic_FF_J0_Table(r).Symbol.substr(0, 4) == code) {
        at.Index(MAGNETIC_FF_INDEX_SLOT) = r;
        break;
      }
    }
  }
}

// Copies the counts to the record and parses the stored texts. It runs after applied_field_group,
// which can change both.
bool Reader::operators() {
  mag_.N_Msym = n_msym_;
  mag_.N_Symops = n_symops_;
  mag_.N_Kvec = n_kvec_;
  for (int k = 1; k <= n_symops_; ++k) {
    const std::string& text = mag_.Symop_Symbols(k);
    symmetry::Op_From_Text(text, 1, mag_.Symops(k).Rot, &mag_.Symops(k).Tr);
    if (symmetry::Error_Flag) return fail(" Error reading symmetry: " + std::string(plat::trimmed(text)));
    for (int j = 1; j <= n_msym_; ++j) {
      const std::string& mt = mag_.Msymop_Symbols(k, j);
      Magnetic_Operator_Type& op = mag_.Msymops(k, j);
      symmetry::Magnetic_Op_From_Text(mt, op.Rot, op.Phase);
      if (symmetry::Error_Flag) return fail(" Error reading symmetry: " + std::string(plat::trimmed(mt)));
    }
  }
  return true;
}

// Writes the product of the inversion with operators 1 to n into n+1 to 2n. N_Symops stays at n;
// centrings accounts for the doubling in the multiplicity.
void Reader::centrosymmetric_completion() {
  if (mag_.Centre_Code != 2) return;
  const int n = n_symops_;
  for (int k = 1; k <= n; ++k) {
    symmetry::Symmetry_Operator_Type& op = mag_.Symops(n + k);
    const symmetry::Symmetry_Operator_Type& src = mag_.Symops(k);
    for (int r = 1; r <= 3; ++r)
      for (int c = 1; c <= 3; ++c) op.Rot(r, c) = -src.Rot(r, c);
    FVec<float, 3> t;
    for (int r = 1; r <= 3; ++r) t(r) = -src.Tr(r);
    op.Tr = math::Reduce_To_Cell(t);
    std::string text(MAG_OP_TEXT_LENGTH, ' ');
    // The symbol is written from the operator just derived, with its reduced translation, so text
    // and matrix agree.
    symmetry::Op_To_Text(op.Rot, op.Tr, text);
    mag_.Symop_Symbols(n + k) = text;
    for (int j = 1; j <= n_msym_; ++j) {
      Magnetic_Operator_Type m = mag_.Msymops(k, j);
      // With code 1 the copy gets the opposite moment matrix and phase; with code 2, set by
      // "magcent", both are taken over unchanged.
      if (mag_.Mag_Centre_Code == 1) {
        for (int& e : m.Rot.v) e = -e;
        m.Phase = -m.Phase;
      }
      mag_.Msymops(n + k, j) = m;
    }
  }
}

// Turns the lattice letter into centring vectors. Other letters, or an empty one, leave just the
// zero vector.
void Reader::centrings() {
  const float h = 0.5f, t1 = 1.0f / 3.0f, t2 = 2.0f / 3.0f;
  std::vector<FVec<float, 3>> v;
  switch (mag_.Lattice_Letter.empty() ? ' ' : mag_.Lattice_Letter[0]) {
    case 'A': v = {{{0.0f, h, h}}}; break;
    case 'B': v = {{{h, 0.0f, h}}}; break;
    case 'C': v = {{{h, h, 0.0f}}}; break;
    case 'I': v = {{{h, h, h}}}; break;
    case 'R': v = {{{t2, t1, t1}}, {{t1, t2, t2}}}; break;
    case 'F': v = {{{0.0f, h, h}}, {{h, 0.0f, h}}, {{h, h, 0.0f}}}; break;
    default: break;
  }
  mag_.Lattice_Vectors = {};
  mag_.N_Lattice_Vectors = 1 + static_cast<int>(v.size());
  // Column 1 stays zero for the lattice point at the origin, so the centrings start at column 2.
  for (std::size_t n = 0; n < v.size(); ++n)
    for (int c = 1; c <= 3; ++c) mag_.Lattice_Vectors(c, static_cast<int>(n) + 2) = v[n](c);
  // Four operators with letter C and a centre give 4 * 2 * 2 = 16.
  mag_.Multiplicity = mag_.N_Symops * mag_.N_Lattice_Vectors * (mag_.Centre_Code == 2 ? 2 : 1);
}

// Runs both passes and then the steps that need the whole block. Those have a fixed order: field
// symmetry, parsing, inverted copies, multiplicity. A false return can leave the records partly
// filled.
bool Reader::read(int start, int end) {
  start_ = start;
  end_ = end;
  Init_Magnetic_Structure(mag_);
  first_pass();
  if (domains_ != nullptr) {
    *domains_ = Magnetic_Domain_Type{};
    // One identity domain with population 1, which stands when the block has no "magdom" lines.
    domains_->N_Domains = 1;
    for (int r = 1; r <= 3; ++r) domains_->Domain_Matrix(r, r, 1) = 1;
    domains_->Population(1, 1) = 1.0f;
  }

  // Excludes the two marker lines. i may be moved on by a handler.
  for (int i = start_ + 1; i < end_; ++i) {
    const std::string w = work(i);
    if (skipped(w)) continue;
    bool ok = true;
    // Lines with an unknown keyword fall through without an error, as do coefficient lines that
    // come before the first atom.
    if (starts(w, "magmod")) {
      ok = model(w);
    } else if (starts(w, "mag_field")) {
      ok = field(w);
    } else if (starts(w, "lattice")) {
      ok = lattice(w);
    } else if (starts(w, "spherical")) {
      plat::assign(mag_.Moment_Frame, "Spherical_Frame");
      // The error is recorded but ok stays true, so the rest of the block is still read.
      if (cell_ == nullptr)
        Set_Magnetic_Error(
            " Cell argument is needed when Spherical components are used for Fourier Coefficients!");
    } else if (starts(w, "magcent")) {
      mag_.Mag_Centre_Code = 2;
    } else if (starts(w, "kvect")) {
      if (!kvect_done_) ok = kvectors(i);
    } else if (starts(w, "magdom")) {
      if (domains_ != nullptr && !domains_done_) ok = magnetic_domains(i);
    } else if (starts(w, "irreps")) {
      ok = irreps(w);
    } else if (starts(w, "icomp")) {
      if (irreps_read_) ok = indicators(i);
    } else if (starts(w, "shubnikov")) {
      // Passed with its case kept, unlike most other keywords' text.
      Shubnikov_Group_From_Symbol(plat::fixed(plat::adjustl(plat::cols(kept(i), 10, WORK_LENGTH)), 50), shubnikov_,
                                  mag_);
      if (Error_Flag) return false;
      // From here on, "symm" and "basr" lines are ignored.
      shubnikov_read_ = true;
      n_kvec_ = 0;  // the vectors read before went with the record's reset
    } else if (starts(w, "symm")) {
      if (!shubnikov_read_) ok = operator_group(i);
    } else if (starts(w, "msym")) {
      // Magnetic operators belong to the "symm" line that they follow.
    } else if (starts(w, "basr")) {
      if (!shubnikov_read_) ok = basis_functions(i);
    } else if (starts(w, "matom")) {
      ok = atom(i);
    } else if (n_atom_ > 0 && starts(w, "skp")) {
      ok = fourier(i);
    } else if (n_atom_ > 0 && starts(w, "chi")) {
      ok = susceptibility(w);
    } else if (n_atom_ > 0 && starts(w, "bfcoef")) {
      ok = basis_coefficients(i);
    }
    if (!ok) return false;
  }

  if (atoms_.Field_Applied && !applied_field_group()) return false;
  form_factors();
  if (!operators()) return false;
  centrosymmetric_completion();
  centrings();
  return true;
}

}  // namespace
}  // namespace magnetic_structure_qrl

// first and last are limits on entry, 0 meaning the start or end of the file. On return they hold
// the lines of the two markers, or 0 for one not found. A non-null shubnikov makes the "shubnikov"
// line compulsory.
void Read_QRL_Magnetic_Phase(const formats::File_Lines_Type& file, int& first, int& last, Magnetic_Symmetry_Type& mag,
                             atoms::Magnetic_Atom_List_Type& atoms, Shubnikov_Group_Type* shubnikov,
                             Magnetic_Domain_Type* domains, const cell::Cell_Type* cell) {
  // The outputs are reset before the search, so a failure leaves no data from an earlier call.
  mag = Magnetic_Symmetry_Type{};
  if (shubnikov != nullptr) *shubnikov = Shubnikov_Group_Type{};
  if (domains != nullptr) *domains = Magnetic_Domain_Type{};
  atoms::Free_Magnetic_Atom_List(atoms);
  Clear_Magnetic_Error();

  const int nlines = file.Nlines < static_cast<int>(file.Line.size()) ? file.Nlines : static_cast<int>(file.Line.size());
  const int i1 = first == 0 ? 1 : (first < 1 ? 1 : first);
  const int i2 = last == 0 || last > nlines ? nlines : last;
  int start = 0, end = 0;
  for (int i = i1; i <= i2; ++i) {
    const std::string& l = file.Line(i);
    // A marker line is passed over if it holds either sign anywhere, even in a trailing remark.
    if (magnetic_structure_qrl::contains(l, "!") || magnetic_structure_qrl::contains(l, "#")) continue;
    const std::string w = magnetic_structure_qrl::lower(plat::adjustl(l));
    if (magnetic_structure_qrl::starts(w, "mag_structure")) {
      // No break here, so the last opening line before the first closing one counts. A closing
      // line met first ends the search with start at 0, which is reported as no phase found.
      start = i;
    } else if (magnetic_structure_qrl::starts(w, "end_mag")) {
      end = i;
      break;
    }
  }
  first = start;
  last = end;
  if (start == 0 || end == 0) {
    Set_Magnetic_Error(" No magnetic phase found in file!");
    return;
  }

  magnetic_structure_qrl::Reader reader(file, mag, atoms, domains, cell);
  if (!reader.read(start, end)) return;
  if (shubnikov != nullptr) {
    // Tested after the block has been read, so the symmetry and atoms are already filled when this
    // error is set.
    if (!reader.shubnikov_read()) {
      Set_Magnetic_Error(" Shubnikov Group has not been provided ");
      return;
    }
    *shubnikov = reader.shubnikov();
  }
}

}  // namespace quarzel::magnetic
