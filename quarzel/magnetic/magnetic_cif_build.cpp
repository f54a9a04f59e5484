// Building of the cell, the magnetic group and the magnetic atoms from the
// lines that the pass over a magnetic CIF file collected.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "quarzel/magnetic/magnetic_cif_reader.h"
#include "quarzel/magnetic/magnetic_cif_work.h"
#include "quarzel/magnetic/magnetic_ff_label.h"
#include "quarzel/magnetic/magnetic_op_list.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/strings_fractions.h"
#include "quarzel/math/strings_numbers.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/scattering/magnetic_ff_table.h"
#include "quarzel/symmetry/symmetry_optext.h"

namespace quarzel::magnetic::mcif {

namespace {

// Turns the text lines collected in Work into a cell, a magnetic group and a list of magnetic
// atoms. Build_Records drives the work: the cell comes first, then the operators from one of two
// line layouts, then their reduction, and after that the representations, propagation vectors and
// atoms. The atom steps depend on their order, because occupancies use the final group
// multiplicity, constraints act on moments already stored, and form factors look up scattering
// symbols that may have been replaced. A step that fails sets the magnetic error and ends the
// building, so records of later steps stay unfilled. Words and columns count from 1, and column 0
// means that the file lacks the item.
constexpr float EIGHT_PI2 = 78.95683f;

// Sizes the matrices and both texts together with Multiplicity, so that one index from 1 to n is
// valid in all four arrays. The texts start as blanks of the fixed operator length.
void allocate_ops(Magnetic_Space_Group_Type& g, int n) {
  g.Multiplicity = n;
  g.Ops.resize(n);
  g.Mag_Ops.resize(n);
  g.Op_Symbols.reshape({plat::Bounds{1, n}}, std::string(MAG_OP_TEXT_LENGTH, ' '));
  g.Mag_Op_Symbols.reshape({plat::Bounds{1, n}}, std::string(MAG_OP_TEXT_LENGTH, ' '));
}

// The integer of a free-format text; false when it cannot be read.
bool read_int(std::string_view text, int& n) {
  if (plat::is_blank(text)) return false;
  // The number is read into a local, so the caller's n keeps its value when the text cannot be
  // read.
  int v = 0;
  if (plat::fio::read_list_text(text, {&v}) != 0) return false;
  n = v;
  return true;
}

// The first value of text with its standard deviation (0, 0 when none can
// be read).
void value_esd(std::string_view text, float& v, float& sigma) {
  // The text may hold several numbers. There is room for five, and the first is the one handed
  // back.
  plat::FArray<float, 1> values(5), sigmas(5);
  int count = 0;
  v = 0.0f;
  sigma = 0.0f;
  if (plat::is_blank(text)) return;
  strings::Read_Values_With_Esd(text, values, sigmas, count);
  if (count >= 1) {
    v = values(1);
    sigma = sigmas(1);
  }
}

// The moment matrix of a text such as -mx,my,-mz (every "m" dropped).
FMat<int, 3> moment_matrix(std::string_view text) {
  std::string t(text);
  // Without the letter m the text is an ordinary operator: -mx,my,-mz becomes -x,y,-z and gives
  // the diagonal -1, 1, -1. The blanks left behind are removed before the parsing.
  for (char& c : t)
    if (c == 'm') c = ' ';
  FMat<int, 3> rot{};
  symmetry::Op_From_Text(strings::Remove_Blanks(t), 1, rot);
  return rot;
}

// The moment text in mx, my, mz of a moment matrix.
std::string moment_text(const FMat<int, 3>& rot) {
  std::string t(MAG_OP_TEXT_LENGTH, ' ');
  // The zero translation keeps the text to its rotation part, and the loop below puts an m before
  // each axis letter. This is the reverse of moment_matrix: the diagonal -1, 1, -1 gives -x,y,-z
  // and then -mx,my,-mz.
  symmetry::Op_To_Text(rot, FVec<float, 3>{}, t);
  std::string out;
  for (char c : plat::trimmed(t)) {
    if (c == 'x' || c == 'y' || c == 'z') out += 'm';
    out += c;
  }
  return out;
}

// Shared by the operator and centring loops, so that a bad time inversion is reported with the
// whole line it came from.
std::string time_error(std::string_view line) {
  return " Error reading the time inversion in line: " + std::string(plat::trimmed(line));
}

// Old form: identifier, operator, moment operator, time inversion.
bool old_form_ops(const Work& w, Magnetic_Space_Group_Type& g) {
  const int n = w.n_old_ops;
  allocate_ops(g, n);
  Words words;
  for (int i = 1; i <= n; ++i) {
    const std::string& line = w.op_lines[static_cast<std::size_t>(i - 1)];
    words.split(line);
    plat::assign(g.Op_Symbols(i), words(2));
    plat::assign(g.Mag_Op_Symbols(i), words(3));
    int s = 0;
    std::string rest;
    // The time inversion is taken from the fourth word on. A line with fewer than four words
    // leaves rest empty, which read_int rejects, so the missing sign becomes an error and not a
    // zero.
    for (int k = 4; k <= words.count && k <= MAX_WORDS; ++k) rest += std::string(words(k)) + " ";
    if (!read_int(rest, s)) {
      Set_Magnetic_Error(time_error(line));
      return false;
    }
    // Phase carries the time inversion as a float. In this form the moment matrix comes from its
    // own column and is not multiplied by the sign again.
    g.Mag_Ops(i).Phase = static_cast<float>(s);
    symmetry::Op_From_Text(words(2), 1, g.Ops(i).Rot, &g.Ops(i).Tr);
    g.Mag_Ops(i).Rot = moment_matrix(words(3));
  }
  return true;
}

// Splits "x,y,z,+1" into the operator and the time inversion.
bool operator_and_time(std::string_view word, std::string& op, int& s) {
  // The last comma separates the sign, since the operator has commas of its own: "x,-y,z+1/2,-1"
  // splits into "x,-y,z+1/2" and -1. A word without a comma is rejected.
  const std::size_t comma = word.rfind(',');
  if (comma == std::string_view::npos) return false;
  op = std::string(word.substr(0, comma));
  return read_int(word.substr(comma + 1), s);
}

// New form: identifier, operator with its time inversion, optional moment
// operator; then the centring copies.
bool new_form_ops(const Work& w, Magnetic_Space_Group_Type& g) {
  // Lines counted as n_old_ops are accepted here too, because some loops counted that way also
  // write the time inversion inside the operator word. New lines win when both counts are set.
  const bool new_lines = w.n_new_ops > 0;
  const int n = new_lines ? w.n_new_ops : w.n_old_ops;
  const int c = static_cast<int>(w.centring_lines.size());
  // The centring count includes the null translation, so 8 operators with 4 centring lines make 32
  // in all, and no centring loop leaves the 8. The limit is tested before anything is allocated.
  const long total = c > 0 ? static_cast<long>(n) * c : n;
  if (total > MCIF_MAX_OPERATORS) {
    Set_Magnetic_Error(" Too many magnetic operators in the MCIF file: " + std::to_string(total) +
                       " (at most " + std::to_string(MCIF_MAX_OPERATORS) + ")");
    return false;
  }
  allocate_ops(g, static_cast<int>(total));
  Words words;
  for (int i = 1; i <= n; ++i) {
    const std::string& line = w.op_lines[static_cast<std::size_t>(i - 1)];
    words.split(line);
    std::string op;
    int s = 0;
    if (!operator_and_time(words(2), op, s)) {
      Set_Magnetic_Error(time_error(line));
      return false;
    }
    g.Mag_Ops(i).Phase = static_cast<float>(s);
    plat::assign(g.Op_Symbols(i), op);
    symmetry::Op_From_Text(op, 1, g.Ops(i).Rot, &g.Ops(i).Tr);
    if (words.count >= 3) {
      plat::assign(g.Mag_Op_Symbols(i), words(3));
      g.Mag_Ops(i).Rot = moment_matrix(words(3));
    } else {
      const int d = math3d::Determinant_Int3(g.Ops(i).Rot);
      // A magnetic moment is an axial vector, so its matrix is the rotation times the determinant
      // and the time inversion. For x,-y,z with +1 the determinant is -1, and the diagonal 1, -1,
      // 1 becomes -1, 1, -1, written -mx,my,-mz.
      for (int r = 1; r <= 3; ++r)
        for (int k = 1; k <= 3; ++k) g.Mag_Ops(i).Rot(r, k) = d * s * g.Ops(i).Rot(r, k);
      plat::assign(g.Mag_Op_Symbols(i), moment_text(g.Mag_Ops(i).Rot));
    }
  }

  // Centring copies; the first centring line is the null translation.
  int p = n;
  for (int j = 2; j <= c; ++j) {
    const std::string& line = w.centring_lines[static_cast<std::size_t>(j - 1)];
    words.split(line);
    std::string text;
    int s = 0;
    if (!operator_and_time(words(2), text, s)) {
      Set_Magnetic_Error(time_error(line));
      return false;
    }
    FMat<int, 3> rot{};
    FVec<float, 3> tc{};
    // Op_From_Text needs a matrix to write to, but a centring line contributes just its
    // translation and its time inversion. The rotation is not used afterwards.
    symmetry::Op_From_Text(text, 1, rot, &tc);
    for (int i = 1; i <= n; ++i) {
      ++p;
      g.Ops(p).Rot = g.Ops(i).Rot;
      for (int k = 1; k <= 3; ++k) g.Ops(p).Tr(k) = g.Ops(i).Tr(k) + tc(k);
      // The translation is reduced before the text is made below, so the operator's matrix and its
      // text describe the same translation. Adding 1/2 to 1/2, for example, gives 1 before the
      // reduction.
      g.Ops(p).Tr = math::Reduce_To_Cell(g.Ops(p).Tr);
      for (int r = 1; r <= 3; ++r)
        for (int k = 1; k <= 3; ++k) g.Mag_Ops(p).Rot(r, k) = s * g.Mag_Ops(i).Rot(r, k);
      // The centring sign multiplies both the phase and the moment matrix. A centring line with -1
      // turns an operator of phase 1 into a copy of phase -1 whose moment matrix has the opposite
      // sign.
      g.Mag_Ops(p).Phase = static_cast<float>(s) * g.Mag_Ops(i).Phase;
      std::string t(MAG_OP_TEXT_LENGTH, ' ');
      symmetry::Op_To_Text(g.Ops(p).Rot, g.Ops(p).Tr, t);
      plat::assign(g.Op_Symbols(p), t);
      plat::assign(g.Mag_Op_Symbols(p), moment_text(g.Mag_Ops(p).Rot));
    }
  }
  return true;
}

// Copies the representation rows into the group. Without any rows N_Irreps is 0 and the arrays are
// left as they are.
void read_irreps(const Work& w, Magnetic_Space_Group_Type& g) {
  const int n = static_cast<int>(w.irrep_lines.size());
  g.N_Irreps = n;
  if (n == 0) return;
  g.Irrep_Dimension.resize(n);
  g.Small_Irrep_Dimension.resize(n);
  g.Irrep_Modes_Number.resize(n);
  g.Irrep_Id.reshape({plat::Bounds{1, n}}, std::string(15, ' '));
  g.Irrep_Direction_Type.reshape({plat::Bounds{1, n}}, std::string(20, ' '));
  g.Irrep_Action.reshape({plat::Bounds{1, n}}, std::string(20, ' '));
  Words words;
  // A column that is absent from the loop or a word that is no integer counts as 0, so incomplete
  // representation data does not stop the reading.
  const auto integer = [&words](int column) {
    int v = 0;
    if (column > 0 && read_int(words(column), v)) return v;
    return 0;
  };
  for (int h = 1; h <= n; ++h) {
    words.split(w.irrep_lines[static_cast<std::size_t>(h - 1)]);
    plat::assign(g.Irrep_Id(h), words(1));
    // A question mark is the CIF placeholder for an unknown value. One such row discards the whole
    // list through N_Irreps, though the arrays keep their size, so users must go by the count and
    // not by the array length.
    if (plat::trimmed(g.Irrep_Id(h)) == "?") {
      g.N_Irreps = 0;
      return;
    }
    g.Irrep_Dimension(h) = integer(w.irrep_dimension);
    g.Small_Irrep_Dimension(h) = integer(w.irrep_small_dimension);
    g.Irrep_Modes_Number(h) = integer(w.irrep_modes);
    if (w.irrep_direction > 0) plat::assign(g.Irrep_Direction_Type(h), words(w.irrep_direction));
    if (w.irrep_action > 0) plat::assign(g.Irrep_Action(h), words(w.irrep_action));
  }
}

// The three fields of a propagation-vector text.
std::vector<std::string> kvec_fields(std::string_view text, bool kxkykz) {
  std::string t(plat::stripped(text));
  // In the kxkykz form the vector is one bracketed word, and its first and last characters are
  // dropped whatever they are: [1/2,0,0] leaves 1/2,0,0.
  if (kxkykz) t = t.size() >= 2 ? t.substr(1, t.size() - 2) : std::string();
  std::vector<std::string> fields;
  if (kxkykz && t.find(',') != std::string::npos) {
    plat::FArray<int, 1> pos(3);
    int count = 0;
    strings::Delimited_Field_Positions(t, ",", pos, count);
    std::size_t from = 0;
    for (int i = 1; i <= std::min(count, 2); ++i) {
      // The positions count from 1 and the string from 0. For 1/2,0,0 the commas are at 4 and 6,
      // so the fields are the 3 characters from 0, the 1 character from 4 and the remainder from
      // 6.
      const std::size_t at = static_cast<std::size_t>(pos(i) - 1);
      fields.emplace_back(t.substr(from, at - from));
      from = at + 1;
    }
    fields.emplace_back(t.substr(std::min(from, t.size())));
  } else {
    Words words;
    words.split(t);
    for (int i = 1; i <= std::min(words.count, 3); ++i) fields.emplace_back(words(i));
  }
  // Padding to three entries lets the caller index them without a test. A blank entry must become
  // "0", since the axis letter is appended later and a bare "a" would stand for one times a.
  fields.resize(3);
  for (std::string& f : fields)
    if (plat::is_blank(f)) f = "0";
  return fields;
}

// Relies on N_Kvec and the label and vector arrays having been set from the same lines when the
// loop was stored.
void read_kvecs(const Work& w, Magnetic_Space_Group_Type& g) {
  if (w.kvec_lines.empty() || g.N_Kvec < 1) {
    g.N_Kvec = 0;
    return;
  }
  Words words;
  for (int e = 1; e <= g.N_Kvec; ++e) {
    const std::string line = plat::adjustl(w.kvec_lines[static_cast<std::size_t>(e - 1)]);
    words.split(line);
    plat::assign(g.Kvec_Label(e), words(1));
    // The line was left-adjusted above, so the first blank is the one behind the label, and the
    // rest holds the vector alone.
    const std::size_t blank = line.find(' ');
    const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank);
    const std::vector<std::string> f = kvec_fields(rest, w.kvec_kxkykz);
    // Appending the axis letters lets the triplet parser handle fractions. The fields 1/2, 0 and
    // 1/3 become 1/2a,0b,1/3c, and the components are then read from the diagonal of the matrix.
    const std::string expr = strings::Remove_Blanks(f[0] + "a," + f[1] + "b," + f[2] + "c");
    FMat<float, 3> m{};
    strings::Parse_Triplet_Expressions(expr, m, {'a', 'b', 'c'});
    g.Kvec(1, e) = m(1, 1);
    g.Kvec(2, e) = m(2, 2);
    g.Kvec(3, e) = m(3, 3);
  }
}

// At most two characters are used, and a digit or sign in second place is dropped: FE3+ gives Fe,
// O1 gives O and MN gives Mn. An empty word gives an empty symbol.
std::string chemical_symbol(std::string_view word) {
  std::string s;
  if (word.empty()) return s;
  s += static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
  if (word.size() >= 2 && std::string_view("1234567890+-").find(word[1]) == std::string_view::npos)
    s += static_cast<char>(std::tolower(static_cast<unsigned char>(word[1])));
  return s;
}

// Fills the list with one atom per collected line. The x, y and z columns need no test, because
// atom_columns refuses a loop that lacks one of them; the other columns are optional and have
// defaults.
void read_atoms(const Work& w, const Magnetic_Space_Group_Type& g, atoms::Magnetic_Atom_List_Type& list) {
  const int m = static_cast<int>(w.atom_lines.size());
  atoms::Make_Magnetic_Atom_List(m, list);
  Words words;
  for (int a = 1; a <= m; ++a) {
    atoms::Magnetic_Atom_Type& at = list.Atoms(a);
    words.split(w.atom_lines[static_cast<std::size_t>(a - 1)]);
    plat::assign(at.Label, words(1));
    if (w.atom_type > 0) {
      plat::assign(at.Scattering_Symbol, words(w.atom_type));
      plat::assign(at.Chemical_Symbol, chemical_symbol(words(w.atom_type)));
    } else {
      plat::assign(at.Chemical_Symbol, chemical_symbol(words(1)));
      plat::assign(at.Scattering_Symbol, at.Chemical_Symbol);
    }
    value_esd(words(w.atom_x), at.X(1), at.X_Sigma(1));
    value_esd(words(w.atom_y), at.X(2), at.X_Sigma(2));
    value_esd(words(w.atom_z), at.X(3), at.X_Sigma(3));
    // U takes precedence over B when the loop has both. They are tied by B = 8 pi^2 U, so U = 0.01
    // gives B of about 0.79, and the standard deviation is scaled by the same factor.
    if (w.atom_u > 0) {
      float u = 0.0f, su = 0.0f;
      value_esd(words(w.atom_u), u, su);
      at.Ueq = u;
      at.Biso = EIGHT_PI2 * u;
      at.Biso_Sigma = EIGHT_PI2 * su;
    } else if (w.atom_b > 0) {
      value_esd(words(w.atom_b), at.Biso, at.Biso_Sigma);
      at.Ueq = at.Biso / EIGHT_PI2;
    } else {
      at.Ueq = at.Biso = at.Biso_Sigma = 0.0f;
    }
    at.Aniso_Kind = "u_ij";
    if (w.atom_occupancy > 0) {
      value_esd(words(w.atom_occupancy), at.Occupancy, at.Occupancy_Sigma);
    } else {
      at.Occupancy = 1.0f;
      at.Occupancy_Sigma = 0.0f;
    }
    int mult = 0;
    // Without a readable multiplicity in the file, the size of the orbit of the position under the
    // magnetic group is used. A group of one operator needs no orbit and keeps 1.
    if (!(w.atom_multiplicity > 0 && read_int(words(w.atom_multiplicity), mult))) {
      mult = 1;
      if (g.Multiplicity >= 2) {
        plat::FArray<float, 2> orbit;
        Magnetic_Orbit(at.X, g, mult, orbit);
      }
    }
    at.Multiplicity = mult;
    // The chemical occupancy is weighted by the share of the general multiplicity: a full site of
    // multiplicity 4 in a group of 8 operators is stored as 0.5. The group must have its final
    // operator list by now.
    at.Occupancy = at.Occupancy * static_cast<float>(mult) / static_cast<float>(g.Multiplicity);
    if (w.atom_wyckoff > 0 && !words(w.atom_wyckoff).empty()) at.Wyckoff_Letter = words(w.atom_wyckoff).substr(0, 1);
  }
}

// Puts the moments into the first Fourier set of the atoms. A label that matches no atom is passed
// over without an error, while a line with the wrong number of words ends the reading.
bool read_moments(const Work& w, atoms::Magnetic_Atom_List_Type& list) {
  Words words;
  for (std::size_t k = 0; k < w.moment_lines.size(); ++k) {
    const std::string& line = w.moment_lines[k];
    words.split(line);
    if (words.count != w.moment_words) {
      Set_Magnetic_Error(" Error reading magnetic moment #" + plat::fio::format("(I4)", {static_cast<int>(k) + 1}) +
                         " -> 4-5 items expected in this line: 'Label mx my mz', read: " +
                         std::string(plat::trimmed(line)));
      return false;
    }
    // The label is brought to a fixed width of 10 characters before it is compared with the atom
    // labels.
    const std::string label = plat::fixed(words(1), 10);
    for (int a = 1; a <= list.N_Atoms; ++a) {
      atoms::Magnetic_Atom_Type& at = list.Atoms(a);
      // The search goes on after a match, so atoms sharing a label all receive the moment.
      if (!plat::text_eq(at.Label, label)) continue;
      for (int i = 1; i <= 3; ++i) {
        value_esd(words(i + 1), at.Fourier_Re(i, 1), at.Fourier_Re_Sigma(i, 1));
        at.Fourier_Re_Code(i, 1) = 0.0f;
        at.Fourier_Re_Param(i, 1) = 0;
      }
      at.Moment = 99.0f;
    }
  }
  return true;
}

// Applies each symmetry constraint to the moments already stored, which is why it has to follow
// read_moments.
void read_constraints(const Work& w, atoms::Magnetic_Atom_List_Type& list) {
  Words words;
  for (const std::string& raw : w.constraint_lines) {
    const std::string line = plat::adjustl(raw);
    words.split(line);
    const std::string label = plat::fixed(words(1), 10);
    const std::size_t blank = line.find(' ');
    std::string text(plat::stripped(blank == std::string::npos ? std::string_view{}
                                                               : std::string_view(line).substr(blank)));
    // Constraints may be written with blanks in place of commas. The fields are then joined, so
    // that mx -mx 0 becomes mx,-mx,0 as the parser expects.
    if (text.find(',') == std::string::npos) {
      Words fields;
      fields.split(text);
      std::string joined;
      for (int i = 1; i <= fields.count && i <= MAX_WORDS; ++i) joined += std::string(fields(i)) + (i < 3 ? "," : "");
      text = joined;
    }
    for (char& c : text)
      if (c == 'm') c = ' ';
    FMat<float, 3> c{};
    strings::Parse_Triplet_Expressions(strings::Remove_Blanks(text), c, {'x', 'y', 'z'});
    for (int a = 1; a <= list.N_Atoms; ++a) {
      atoms::Magnetic_Atom_Type& at = list.Atoms(a);
      if (!plat::text_eq(at.Label, label)) continue;
      for (int k = 1; k <= atoms::MAX_FOURIER_SETS; ++k) {
        // The old components are copied first, because every new component may depend on all
        // three. With mx,-mx,0 the moment 1.5, 0, 0 becomes 1.5, -1.5, 0.
        const FVec<float, 3> v{at.Fourier_Re(1, k), at.Fourier_Re(2, k), at.Fourier_Re(3, k)};
        for (int i = 1; i <= 3; ++i) at.Fourier_Re(i, k) = c(i, 1) * v(1) + c(i, 2) * v(2) + c(i, 3) * v(3);
      }
      plat::assign(at.Info, plat::trimmed(raw));
      at.Moment = 99.0f;
      // Unlike read_moments, a constraint line acts on the first atom with its label and then
      // stops.
      break;
    }
  }
}

// Replaces the scattering symbol of all atoms of a chemical element by the second word of its type
// line. This must precede form_factors, which starts from that symbol.
void read_atom_types(const Work& w, atoms::Magnetic_Atom_List_Type& list) {
  Words words;
  for (const std::string& line : w.atom_type_lines) {
    words.split(line);
    for (int a = 1; a <= list.N_Atoms; ++a) {
      atoms::Magnetic_Atom_Type& at = list.Atoms(a);
      if (!plat::text_eq(at.Chemical_Symbol, words(1))) continue;
      plat::assign(at.Scattering_Symbol, words(2));
      if (words(2) != ".") at.Moment = 99.0f;
    }
  }
}

// Stores the table row of each atom's form factor. Names are compared over four characters and the
// first matching row is taken; without a match the index slot keeps its value.
void form_factors(atoms::Magnetic_Atom_List_Type& list) {
  scattering::Fill_Magnetic_FF_Tables();
  for (int a = 1; a <= list.N_Atoms; ++a) {
    atoms::Magnetic_Atom_Type& at = list.Atoms(a);
    const std::string name = Magnetic_Form_Factor_Label(at.Scattering_Symbol).substr(0, 4);
    for (int r = 1; r <= scattering::MAGNETIC_J0_ROWS; ++r) {
      if (scattering::Magnetic_FF_J0_Table(r).Symbol.substr(0, 4) == name) {
        at.Index(MAGNETIC_FF_INDEX_SLOT) = r;
        break;
      }
    }
  }
}

}  // namespace

// Expects the finished pass over the file in w. Failure is reported through the magnetic error
// state, and whatever was filled before it stays filled, such as the cell when the operators are
// missing.
void Build_Records(Work& w, cell::Cell_Type& cell, Magnetic_Space_Group_Type& g,
                   atoms::Magnetic_Atom_List_Type& list) {
  // 1. Cell.
  if (g.Magnetic_Cell_Given) {
    cell::Set_Cell_Metrics(w.edges, w.angles, cell);
    cell.Edge_Sigmas = w.edge_sigmas;
    cell.Angle_Sigmas = w.angle_sigmas;
  }

  // 2. - 5. Operators.
  if (w.n_old_ops == 0 && w.n_new_ops == 0) {
    Set_Magnetic_Error(" No symmetry operators have been provided in the MCIF file " + w.file_name);
    return;
  }
  // The two readers treat centring differently: old_form_ops takes the operator lines as the
  // complete list, while new_form_ops multiplies them by the centring lines.
  if (w.centring_without_moments) {
    if (!old_form_ops(w, g)) return;
  } else if (!new_form_ops(w, g)) {
    return;
  }

  // 6. Canonical order.
  Reduce_Magnetic_Op_List(g);
  if (Error_Flag) return;

  // 7. - 8. Representations and propagation vectors.
  read_irreps(w, g);
  read_kvecs(w, g);

  // 9. - 13. Atoms.
  if (w.atom_lines.empty()) {
    // A file without atoms is valid input and not an error; the cell and the group are already
    // complete here.
    list.N_Atoms = 0;
    return;
  }
  read_atoms(w, g, list);
  if (!read_moments(w, list)) return;
  read_constraints(w, list);
  read_atom_types(w, list);
  form_factors(list);
}

}  // namespace quarzel::magnetic::mcif
