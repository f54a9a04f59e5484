/*
 * Turns lines of PCR text into a magnetic space group. Read_PCR_Magnetic_Group resets the group,
 * copies the lines into a 1-based list of fixed width and picks a reader by the mode or by markers
 * in the text. The database reader collects symbol, setting and parent, and leaves the building to
 * Magnetic_Group_From_BNS. The explicit reader takes counts, translations and reduced operators in
 * that order, then expands them to the full list. Failures go through Set_Magnetic_Error and an
 * early return that can leave the group half filled, so the error state must be tested before the
 * group is used.
 */
#include "quarzel/magnetic/magnetic_pcr.h"

#include <array>
#include <cmath>
#include <vector>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/magnetic/magnetic_bns.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/strings_fractions.h"
#include "quarzel/math/strings_numbers.h"
#include "quarzel/math/strings_state.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/symmetry/symmetry_magnetic_text.h"
#include "quarzel/symmetry/symmetry_optext.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace quarzel::magnetic {

namespace {

using plat::FMat;
using plat::FVec;

// Width given to each line before it is read; it also serves as the "to the end of the line" bound
// in calls of columns.
constexpr int PCR_COLUMNS = 132;
constexpr int MAX_PCR_OPERATORS = 96;
constexpr int MAX_PCR_TRANSLATIONS = 96;

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = plat::lower(c);
  return r;
}

// Columns i..j (1-based, j included) of a line, empty when out of range.
std::string columns(std::string_view s, int i, int j) {
  // Both ends are clamped before the test for an empty range, so callers may pass bounds past the
  // line or an end before the start: columns("abcdef", 5, 9) is "ef" and columns(s, 8, 7) is "".
  if (i < 1) i = 1;
  if (j > static_cast<int>(s.size())) j = static_cast<int>(s.size());
  if (j < i) return "";
  return std::string(s.substr(static_cast<std::size_t>(i - 1), static_cast<std::size_t>(j - i + 1)));
}

// 1-based column of key in s, 0 when absent.
int at(std::string_view s, std::string_view key) {
  const std::size_t p = s.find(key);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

// How the operator lines write the moment part. With XYZ the moment matrix is computed from the
// rotation and the time inversion; with UVW and MXYZ it is read from the text in u,v,w or
// mx,my,mz.
enum class Notation { XYZ, UVW, MXYZ };

// The line without a comment that starts at column 2 or later.
std::string without_comment(std::string_view line) {
  const std::size_t p = line.find('!', 1);
  return std::string(line.substr(0, p));
}

// Leading blanks are ignored. A blank line is not a comment line, so among the operator lines it
// counts as an operator line.
bool comment_line(std::string_view line) {
  const std::string_view s = plat::stripped(line);
  return !s.empty() && s[0] == '!';
}

int count_words(std::string_view line, plat::FArray<std::string, 1>& words) {
  int n = 0;
  strings::Split_Quoted_Words(line, words, n);
  return n;
}

// The IT number of a parent group: a whole number from 1 to 230 and nothing
// else; false (with the error naming the line) for any other text.
bool parent_number(std::string_view text, std::string_view line, int& n) {
  const std::string t(plat::stripped(text));
  n = 0;
  std::string rest(8, ' ');
  // The second item is there only to catch surplus text: the read must run out of input after n.
  // "62" ends that way and is accepted, while "62 x" fills both items and is refused. Comma and
  // slash are excluded separately because list-directed input treats them as separator and
  // terminator, not as bad characters.
  const int st = plat::fio::read_list_text(t, {&n, &rest});
  if (t.empty() || st != plat::io::IOSTAT_END || t.find_first_of(",/") != std::string::npos || n < 1 || n > 230) {
    Set_Magnetic_Error(" Error reading the IT number of the parent group (1 to 230) in line: " +
                       std::string(plat::trimmed(line)));
    return false;
  }
  return true;
}

// A transformation "a,b,c;0,0,0" that gives a basis and an origin of
// finite numbers; false (with the error naming the line) otherwise.
bool transformation_reads(std::string_view text, std::string_view line) {
  // The parsed matrix and origin are discarded; only whether they read matters here, as the
  // callers go on using the text itself.
  FMat<float, 3> m{};
  FVec<float, 3> origin{};
  strings::Parse_Setting_Text(text, m, origin, std::array<char, 4>{'a', 'b', 'c', ';'});
  bool ok = !strings::Error_Flag;
  for (int i = 1; ok && i <= 3; ++i) {
    ok = std::isfinite(origin(i));
    for (int j = 1; ok && j <= 3; ++j) ok = std::isfinite(m(i, j));
  }
  // The result is already held in ok, so the shared error state of the strings module is cleared
  // and the failure is reported only as a magnetic error.
  strings::Clear_String_Error();
  if (!ok) Set_Magnetic_Error(" Error in the transformation of the line: " + std::string(plat::trimmed(line)));
  return ok;
}

// Takes its lines by position: symbol at first, setting at first + 1, and optionally the parent
// group at first + 2 and the transformation from it at first + 3. The first two are required; an
// optional line without its label is passed over.
void read_database_form(const std::vector<std::string>& l, int first, int last, Magnetic_Space_Group_Type& group) {
  const std::string& head = l[static_cast<std::size_t>(first)];
  if (at(head, "Magnetic Space") == 0) {
    Set_Magnetic_Error(" The Magnetic Space Group symbol is not provided in the PCR file! ");
    return;
  }
  const std::string h = plat::adjustl(head);
  std::string symbol = h.substr(0, h.find(' '));
  if (symbol.size() > 40) symbol.resize(40);
  const std::string second = first + 1 <= last ? l[static_cast<std::size_t>(first + 1)] : "";
  if (at(second, "Transform to standard:") == 0) {
    Set_Magnetic_Error(" The transformation to standard is needed even if it is: a,b,c;0,0,0 ");
    return;
  }
  // With an arrow the value is everything before it, inner blanks included. Without one only the
  // first word is taken, so that trailing remarks do not become part of the value.
  const auto up_to_arrow = [](const std::string& line, int from) {
    const int arrow = at(line, "<--");
    if (arrow == 0) {
      const std::string rest = plat::adjustl(columns(line, from, PCR_COLUMNS));
      return rest.substr(0, rest.find(' '));
    }
    return std::string(plat::stripped(columns(line, from, arrow - 1)));
  };
  // "Transform to standard:" has 22 characters, so the value starts at column 23. This holds only
  // when the label begins in column 1, as the fixed columns 20 and 23 used for the parent lines
  // also require.
  const std::string setting = up_to_arrow(second, 23);
  std::string parent;
  if (first + 2 <= last) {
    const std::string& line = l[static_cast<std::size_t>(first + 2)];
    const int q = at(line, "IT_number:");
    if (at(line, "Parent space group:") != 0 && q != 0) {
      const int arrow = at(line, "<--");
      // The number is the text between the label and the arrow. Without an arrow the range ends
      // before it starts and gives an empty number, which is accepted: the parent then keeps its
      // symbol alone.
      const std::string number(plat::trimmed(columns(line, q + 10, arrow == 0 ? q + 9 : arrow - 1)));
      int n = 0;
      if (!plat::is_blank(number) && !parent_number(number, line, n)) return;
      parent = std::string(plat::stripped(columns(line, 20, q - 1))) + " " + number;
    }
  }
  if (first + 3 <= last) {
    const std::string& line = l[static_cast<std::size_t>(first + 3)];
    if (at(line, "Transform from Parent:") != 0) {
      const int arrow = at(line, "<--");
      const std::string text(plat::trimmed(columns(line, 23, arrow == 0 ? 22 : arrow - 1)));
      if (!plat::is_blank(text) && !transformation_reads(text, line)) return;
      // Symbol, number and transformation travel as one string, joined in this order, to
      // Magnetic_Group_From_BNS.
      parent = std::string(plat::trimmed(parent)) + "  " + text;
    }
  }
  // A blank parent is passed as nullopt, not as an empty text, so that "no parent given" stays
  // distinct.
  if (plat::is_blank(parent)) Magnetic_Group_From_BNS(symbol, setting, group, std::nullopt, std::nullopt, true);
  else Magnetic_Group_From_BNS(symbol, setting, group, std::string_view(parent), std::nullopt, true);
}

// Reads the labelled header lines, the counts, the translations and the N_Reduced_Ops operators,
// then generates the other operators from them. uvw_wanted keeps the moment texts in u,v,w even
// when the lines are written in mx,my,mz.
void read_explicit_form(const std::vector<std::string>& l, int first, int last, Magnetic_Space_Group_Type& group,
                        bool uvw_wanted) {
  const std::string head = plat::adjustl(l[static_cast<std::size_t>(first)]);
  const int ms = at(head, "Magnetic Space");
  if (ms == 0) {
    Set_Magnetic_Error(" The Magnetic Space Group symbol is not provided in the PCR file! ");
    return;
  }
  // The symbol stands before "number:" and the number after it, up to the three characters of
  // "<--" ahead of "Magnetic Space". In "Pnma number: 62.441 <--Magnetic Space" b is 6 and ms is
  // 24, so columns 13 to 20 hold the number.
  const int b = at(head, "number:");
  if (b != 0 && b < ms) {
    plat::assign(group.BNS_Symbol, columns(head, 1, b - 1));
    plat::assign(group.BNS_Number, columns(head, b + 7, ms - 4));
  }

  // The labelled lines may come in any order, but only those above the N_Clat header are seen,
  // since the scan stops there. The counts are on the line after that header.
  int counts_line = 0;
  for (int i = first + 1; i <= last; ++i) {
    const std::string& line = l[static_cast<std::size_t>(i)];
    // The transformations and the parent's IT number must read: a value
    // that does not would reach the listing and the CIF files as it stands.
    const auto transform = [&](int p) {
      const int arrow = at(line, "<--");
      const std::string text(plat::stripped(columns(line, p, arrow > p ? arrow - 1 : PCR_COLUMNS)));
      return plat::is_blank(text) || transformation_reads(text, line);
    };
    if (int p = at(line, "Transform to standard:")) {
      if (!transform(p + 22)) return;
      plat::assign(group.Trn_To_Standard, plat::adjustl(columns(line, p + 22, PCR_COLUMNS)));
    }
    if (int p = at(line, "Parent Space Group:")) {
      if (int q = at(line, "IT_number:")) {
        plat::assign(group.Parent_Symbol, plat::adjustl(columns(line, p + 19, q - 1)));
        int n = 0;
        const int arrow = at(line, "<--");
        if (!parent_number(columns(line, q + 10, arrow > q ? arrow - 1 : PCR_COLUMNS), line, n)) return;
        group.Parent_Number = n;
      } else {
        plat::assign(group.Parent_Symbol, plat::adjustl(columns(line, p + 19, PCR_COLUMNS)));
      }
    }
    if (int p = at(line, "Transform from Parent:")) {
      if (!transform(p + 22)) return;
      plat::assign(group.Trn_From_Parent, plat::adjustl(columns(line, p + 22, PCR_COLUMNS)));
    }
    if (at(line, "N_Clat") != 0) {
      counts_line = i + 1;
      break;
    }
  }
  int nop = 0, c = 0, nc = 0, na = 0;
  if (counts_line == 0 || counts_line > last) {
    Set_Magnetic_Error(" The number of symmetry operators is not provided in the PCR file! ");
    return;
  }
  const std::string& cline = l[static_cast<std::size_t>(counts_line)];
  if (plat::fio::read_list_text(cline, {&nop, &c, &nc, &na}) != 0) {
    Set_Magnetic_Error(" Error reading the counts of the magnetic group in line: " + std::string(plat::trimmed(cline)));
    return;
  }
  if (nop == 0) {
    Set_Magnetic_Error(" The number of symmetry operators is not provided in the PCR file! ");
    return;
  }
  // These limits must hold before any array is sized or any product formed. At the extremes the
  // list has 2 * (97 + 96) * 96 = 37056 operators.
  if (nop < 0 || nop > MAX_PCR_OPERATORS || nc < 0 || nc > MAX_PCR_TRANSLATIONS || na < 0 ||
      na > MAX_PCR_TRANSLATIONS || c < 0 || c > 2) {
    Set_Magnetic_Error(" Counts of the magnetic group out of range in line: " + std::string(plat::trimmed(cline)));
    return;
  }
  // The file lists only the nonzero centring translations; column 1 is kept for the null one.
  // Hence the size nc + 1, and the column offset of 1 when the vectors are read below.
  group.N_Centring = nc + 1;
  group.Centring_Vectors.resize(3, nc + 1);
  if (na >= 1) {
    group.Anti_Centring_Vectors.resize(3, na);
    group.N_Anti_Centring = na;
    group.Magnetic_Type = 4;
  }
  // Both 0 and 1 are stored as 1, because Centred is a factor of Multiplicity. With nop = 4, c =
  // 2, nc = 1 and na = 0 the list has 2 * (2 + 0) * 4 = 16 operators.
  group.Centred = c > 1 ? c : 1;
  group.N_Reduced_Ops = nop;
  group.Multiplicity = group.Centred * (group.N_Centring + group.N_Anti_Centring) * nop;
  const int mult = group.Multiplicity;
  group.Ops.resize(mult);
  group.Mag_Ops.resize(mult);
  group.Op_Symbols.reshape({plat::Bounds{1, mult}}, std::string(MAG_OP_TEXT_LENGTH, ' '));
  group.Mag_Op_Symbols.reshape({plat::Bounds{1, mult}}, std::string(MAG_OP_TEXT_LENGTH, ' '));

  // Last line used so far. Each search starts after it, so the centring block has to stand above
  // the anti-centring block, and the operators below both.
  int last_read = counts_line;
  // The translations of n lines after the header that contains key.
  const auto translations = [&](std::string_view key, int n, plat::FArray<float, 2>& v, int col0,
                                const char* missing) {
    int h = 0;
    for (int i = last_read + 1; i <= last && h == 0; ++i)
      if (at(l[static_cast<std::size_t>(i)], key) != 0) h = i;
    if (h == 0) {
      Set_Magnetic_Error(missing);
      return false;
    }
    for (int j = 1; j <= n; ++j) {
      const int i = h + j;
      if (i > last || plat::fio::read_list_text(l[static_cast<std::size_t>(i)],
                                                {&v(1, col0 + j), &v(2, col0 + j), &v(3, col0 + j)}) != 0) {
        Set_Magnetic_Error(" Error reading the translations after the line: " +
                           std::string(plat::trimmed(l[static_cast<std::size_t>(h)])));
        return false;
      }
    }
    last_read = h + n;
    return true;
  };
  if (nc >= 1 && !translations("Centring vectors", nc, group.Centring_Vectors, 1,
                               " 'Centring vectors' line is not provided in the PCR file! "))
    return;
  if (na >= 1 && !translations("Anti-Centring vectors", na, group.Anti_Centring_Vectors, 0,
                               " 'Anti-Centring vectors' line is not provided in the PCR file! "))
    return;

  // The form and the notation from the first operator line.
  plat::FArray<std::string, 1> words(10);
  // The words are given their full width before the split and are trimmed wherever they are used.
  for (int i = 1; i <= 10; ++i) words(i).assign(PCR_COLUMNS, ' ');
  int start = 0;
  for (int i = last_read + 1; i <= last && start == 0; ++i)
    if (!comment_line(l[static_cast<std::size_t>(i)])) start = i;
  int form = 0;
  Notation notation = Notation::XYZ;
  if (start != 0) {
    const std::string line = without_comment(l[static_cast<std::size_t>(start)]);
    // The count includes the leading label of the line: 2 for "1 x,y,z,1", 3 for "1 x,y,z
    // mx,my,mz", 4 for "1 x,y,z mx,my,mz 1". Form and notation found here are applied to all
    // following operator lines.
    form = count_words(line, words);
    if (form < 2 || form > 4) {
      Set_Magnetic_Error(" Error in Shubnikov operator: " + std::string(plat::trimmed(line)));
      return;
    }
    if (line.find_first_of("uU") != std::string::npos) notation = Notation::UVW;
    else if (line.find("mx") != std::string::npos || line.find("MX") != std::string::npos) notation = Notation::MXYZ;
  }
  const bool mxyz_texts = notation == Notation::MXYZ && !uvw_wanted;
  group.Mxyz_Notation = mxyz_texts;

  int k = 0;
  for (int i = start; start != 0 && i <= last; ++i) {
    const std::string& whole = l[static_cast<std::size_t>(i)];
    if (comment_line(whole)) continue;
    std::string line = plat::adjustl(without_comment(whole));
    // Drops the leading label, so that words(1) is the operator from here on.
    const std::size_t blank = line.find(' ');
    line = blank == std::string::npos ? std::string() : plat::adjustl(line.substr(blank));
    // Counted before the test, so lines beyond the nop-th are ignored, while k < nop after the
    // loop means that some are lacking.
    ++k;
    if (k > nop) break;
    const int nw = count_words(line, words);
    std::string op_text, moment_text;
    Magnetic_Operator_Type& mop = group.Mag_Ops(k);
    mop.Phase = 1.0f;  // the three-word form in x, y, z carries none
    bool time_given = false;
    std::string time_text;
    if (form == 2) {
      const std::string w = nw >= 1 ? std::string(plat::trimmed(words(1))) : std::string();
      // The time inversion follows the last comma: "x,y,-z,-1" splits into "x,y,-z" and "-1".
      const std::size_t comma = w.rfind(',');
      op_text = w.substr(0, comma == std::string::npos ? 0 : comma);
      time_text = comma == std::string::npos ? std::string() : w.substr(comma + 1);
      time_given = true;
    } else {
      op_text = nw >= 1 ? std::string(plat::trimmed(words(1))) : std::string();
      moment_text = nw >= 2 ? std::string(plat::trimmed(words(2))) : std::string();
      if (form == 4) {
        time_text = nw >= 3 ? std::string(plat::trimmed(words(3))) : std::string();
        time_given = true;
      }
    }
    if (time_given) {
      int s = 0;
      if (plat::is_blank(time_text) || plat::fio::read_list_text(time_text, {&s}) != 0) {
        Set_Magnetic_Error(" Error reading the time inversion in line: " + std::string(plat::trimmed(whole)));
        return;
      }
      mop.Phase = static_cast<float>(s);
    }
    plat::assign(group.Op_Symbols(k), op_text);
    symmetry::Symmetry_Operator_Type& op = group.Ops(k);
    symmetry::Clear_Symmetry_Error();
    symmetry::Op_From_Text(op_text, 1, op.Rot, &op.Tr);
    bool finite = true;
    for (int a = 1; a <= 3; ++a) finite = finite && std::isfinite(op.Tr(a));
    if (symmetry::Error_Flag || !finite) {
      symmetry::Clear_Symmetry_Error();
      Set_Magnetic_Error(" Error in Shubnikov operator: " + std::string(plat::trimmed(whole)));
      return;
    }
    FMat<int, 3> m{};
    float value = 0.0f;
    if (notation == Notation::XYZ) {
      // A moment is an axial vector, so its matrix is det(R) * s * R. For -x,-y,-z with s = 1 this
      // is (-1) * 1 * (-1) = 1 on the diagonal: inversion leaves the moment unchanged. With s = -1
      // the moment is reversed.
      const int d = math3d::Determinant_Int3(op.Rot);
      const int s = static_cast<int>(std::lround(mop.Phase));
      for (int a = 1; a <= 3; ++a)
        for (int bb = 1; bb <= 3; ++bb) m(a, bb) = d * s * op.Rot(a, bb);
    } else {
      // mx,my,mz is rewritten as u,v,w before parsing: "-mx,my,-mz" becomes "- u, v,- w" and, with
      // the blanks removed, "-u,v,-w". The ",0.0" appended below supplies a further field, whose
      // value is not used here.
      std::string t = moment_text;
      if (notation == Notation::MXYZ) {
        for (char& ch : t) {
          if (ch == 'm' || ch == 'M') ch = ' ';
          else if (ch == 'x' || ch == 'X') ch = 'u';
          else if (ch == 'y' || ch == 'Y') ch = 'v';
          else if (ch == 'z' || ch == 'Z') ch = 'w';
        }
        t = strings::Remove_Blanks(t);
      }
      symmetry::Magnetic_Op_From_Text(t + ",0.0", m, value);
    }
    mop.Rot = m;
    std::string text(PCR_COLUMNS, ' ');
    int ti = 1;
    symmetry::Magnetic_Op_Symbols(op.Rot, m, op.Tr, text, mxyz_texts ? std::optional<bool>(true) : std::nullopt, &ti);
    // The phase kept is the one returned through ti; the one read from the line serves only to
    // form the matrix in the XYZ notation.
    mop.Phase = static_cast<float>(ti);
    // Only the moment half of the text is kept, since Op_Symbols(k) already holds the operator as
    // the file writes it.
    std::string op_dummy(MAG_OP_TEXT_LENGTH, ' ');
    Split_Magnetic_Op_Text(text, op_dummy, group.Mag_Op_Symbols(k));
  }
  if (k < nop) {
    Set_Magnetic_Error(" Fewer operator lines than symmetry operators in the PCR file! ");
    return;
  }

  // The inversions, the centred copies and the anti-centred copies.
  const auto new_entry = [&](int e) {
    // Writes both texts of a generated operator, so its matrices must be complete before the call.
    // The moment matrix is written as an x,y,z operator without translation and its letters are
    // then renamed.
    std::string t(MAG_OP_TEXT_LENGTH, ' ');
    symmetry::Op_To_Text(group.Ops(e).Rot, group.Ops(e).Tr, t);
    plat::assign(group.Op_Symbols(e), t);
    std::string mt(MAG_OP_TEXT_LENGTH, ' ');
    symmetry::Op_To_Text(group.Mag_Ops(e).Rot, FVec<float, 3>{}, mt);
    plat::assign(group.Mag_Op_Symbols(e), Moment_Op_Text(mt, group.Mxyz_Notation));
  };
  // Size of the block that each translation copies: nop, or 2 * nop once the inversion copies are
  // in. They must therefore be made before the translations are applied.
  int d0 = nop;
  if (c == 2) {
    for (int j = 1; j <= nop; ++j) {
      const int e = nop + j;
      for (int a = 1; a <= 3; ++a)
        for (int bb = 1; bb <= 3; ++bb) group.Ops(e).Rot(a, bb) = -group.Ops(j).Rot(a, bb);
      for (int a = 1; a <= 3; ++a) group.Ops(e).Tr(a) = -group.Ops(j).Tr(a);
      group.Ops(e).Tr = math::Reduce_To_Cell(group.Ops(e).Tr);
      // The moment matrix is copied unchanged: R and det(R) both change sign under inversion, and
      // the two signs cancel.
      group.Mag_Ops(e) = group.Mag_Ops(j);
      new_entry(e);
    }
    d0 = 2 * nop;
  }
  // e runs on through both loops and ends at Multiplicity: for d0 = 8 and one centring vector it
  // goes from 9 to 16. The null translation is skipped by starting at j = 2, as its block is
  // already there.
  int e = d0;
  for (int j = 2; j <= group.N_Centring; ++j)
    for (int q = 1; q <= d0; ++q) {
      ++e;
      group.Ops(e).Rot = group.Ops(q).Rot;
      for (int a = 1; a <= 3; ++a) group.Ops(e).Tr(a) = group.Ops(q).Tr(a) + group.Centring_Vectors(a, j);
      // The sum can leave the cell, as 3/4 + 1/2 = 5/4 does, so it is reduced before the text is
      // written.
      group.Ops(e).Tr = math::Reduce_To_Cell(group.Ops(e).Tr);
      group.Mag_Ops(e) = group.Mag_Ops(q);
      new_entry(e);
    }
  for (int j = 1; j <= group.N_Anti_Centring; ++j)
    for (int q = 1; q <= d0; ++q) {
      ++e;
      group.Ops(e).Rot = group.Ops(q).Rot;
      for (int a = 1; a <= 3; ++a) group.Ops(e).Tr(a) = group.Ops(q).Tr(a) + group.Anti_Centring_Vectors(a, j);
      group.Ops(e).Tr = math::Reduce_To_Cell(group.Ops(e).Tr);
      // An anti-centring translation carries time reversal: the rotation stays, while the moment
      // matrix and the phase change sign together and must remain consistent.
      for (int a = 1; a <= 3; ++a)
        for (int bb = 1; bb <= 3; ++bb) group.Mag_Ops(e).Rot(a, bb) = -group.Mag_Ops(q).Rot(a, bb);
      group.Mag_Ops(e).Phase = -group.Mag_Ops(q).Phase;
      new_entry(e);
    }
}

}  // namespace

// Renames the letters of an x,y,z text for moments and drops blanks: "-x,y,-z" gives "-mx,my,-mz"
// or "-u,v,-w". Signs, digits and commas pass through; capital letters are not renamed.
std::string Moment_Op_Text(std::string_view text, bool mxyz) {
  std::string r;
  const std::size_t n = plat::len_trim(text);
  for (std::size_t i = 0; i < n; ++i) {
    const char ch = text[i];
    if (ch == ' ') continue;
    if (ch == 'x') r += mxyz ? "mx" : "u";
    else if (ch == 'y') r += mxyz ? "my" : "v";
    else if (ch == 'z') r += mxyz ? "mz" : "w";
    else r += ch;
  }
  // The result has the length of the input, so with mxyz the text needs spare blanks: "x,y,z"
  // grows from 5 to 8 characters.
  return plat::fixed(r, text.size());
}

void Read_PCR_Magnetic_Group(std::span<const std::string> lines, int first, int last,
                             Magnetic_Space_Group_Type& group, std::string_view mode,
                             std::optional<std::string_view> notation) {
  // Nothing from an earlier use of group survives, even when the read fails.
  group = Magnetic_Space_Group_Type{};
  Init_Magnetic_Space_Group(group);
  if (first < 1) first = 1;
  if (last > static_cast<int>(lines.size())) last = static_cast<int>(lines.size());
  if (last < first) {
    Set_Magnetic_Error(" The Magnetic Space Group symbol is not provided in the PCR file! ");
    return;
  }
  // Lines cut to 132 columns, indexed from 1.
  std::vector<std::string> l(static_cast<std::size_t>(last) + 1);
  for (int i = first; i <= last; ++i)
    l[static_cast<std::size_t>(i)] = plat::fixed(lines[static_cast<std::size_t>(i - 1)], PCR_COLUMNS);
  // Eight characters are just enough for "database", the longest mode; case does not matter.
  std::string m = lower(plat::fixed(mode, 8));
  // The text can overrule the mode: when both markers occur, in any case and on any lines of the
  // range, the database form is read even if "pcr" was asked for.
  if (plat::trimmed(m) != "database") {
    bool standard = false, nonmagnetic = false;
    for (int i = first; i <= last; ++i) {
      const std::string s = lower(l[static_cast<std::size_t>(i)]);
      if (s.find("transform to standard:") != std::string::npos) standard = true;
      if (s.find("<--nonmagnetic") != std::string::npos) nonmagnetic = true;
      if (standard && nonmagnetic) {
        m = "database";
        break;
      }
    }
  }
  const std::string_view mm = plat::trimmed(m);
  if (mm == "pcr") {
    // Only the presence of notation counts; its text is not looked at.
    read_explicit_form(l, first, last, group, notation.has_value());
  } else if (mm == "qrl") {
    plat::io::write_record(6, " => QRL file not yet implemented!");
  } else if (mm == "database") {
    read_database_form(l, first, last, group);
  }
}

}  // namespace quarzel::magnetic
