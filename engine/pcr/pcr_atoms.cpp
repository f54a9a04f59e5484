// Atom block of a PCR phase: the choice of layout by the phase type, the
// common and magnetic layouts, the pieces shared by every layout, and what
// the block carries after the atoms (mode blocks, multiple-cell lines, and
// the normalised connection directives of the atom comments).
#include "engine/pcr/pcr_atoms.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/pcr/pcr_lines.h"
#include "engine/pcr/pcr_reader.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/math/strings_findfmt.h"
#include "quarzel/math/strings_text.h"

namespace engine::pcr {

namespace st = engine::state;
namespace qs = quarzel::strings;
using namespace detail;
using plat::fio::InItem;

// ---- Shared pieces ---------------------------------------------------------------------------

namespace atoms {

namespace {

// Builds one read list for a whole line: the first items point straight into the table, the rest
// into scratch storage. With six slots and fields = 8, the last two numbers are read and dropped;
// fields below the slot count has no effect.
bool Slot_Line(plat::FArray<float, 2>& table, int a, const std::vector<int>& slots, int fields) {
  const int n = std::max(fields, static_cast<int>(slots.size()));
  // Sized once before its addresses are taken, because growing the vector later would leave the
  // stored pointers dangling.
  std::vector<float> extra(static_cast<std::size_t>(n), 0.0f);
  std::vector<InItem> items;
  for (int k = 0; k < n; ++k) {
    if (k < static_cast<int>(slots.size()))
      items.emplace_back(&table(slots[static_cast<std::size_t>(k)], a));
    else
      items.emplace_back(&extra[static_cast<std::size_t>(k)]);
  }
  return Data_Line(std::string(static_cast<std::size_t>(n), 'f'), items);
}

// Both ends are included; a last below first gives an empty list.
std::vector<int> Range(int first, int last) {
  std::vector<int> r;
  for (int s = first; s <= last; ++s) r.push_back(s);
  return r;
}

// A warning made of a fixed text, the stored label and a fixed ending.
void Warn(std::string_view text, int a, std::string_view ending) {
  st::Write_Line(std::string(text) + st::Atom_Label(a) + std::string(ending));
}

}  // namespace

bool Value_Line(int a, std::initializer_list<int> slots, int fields) {
  return Slot_Line(st::xl, a, std::vector<int>(slots), fields);
}
bool Code_Line(int a, std::initializer_list<int> slots, int fields) {
  return Slot_Line(st::Xl_Mult, a, std::vector<int>(slots), fields);
}
bool Value_Range(int a, int first, int last, int fields) {
  return Slot_Line(st::xl, a, Range(first, last), fields);
}
bool Code_Range(int a, int first, int last, int fields) {
  return Slot_Line(st::Xl_Mult, a, Range(first, last), fields);
}

void Store_Names(int a, std::string_view label, std::string_view type) {
  st::Atom_Label(a) = plat::fixed(label, st::ATOM_LABEL_LENGTH);
  st::Typ(a) = plat::fixed(type, st::ATOM_TYPE_LENGTH);
}

// Must run before the next data line is read, since it looks at the current line. The stored text
// starts at the "#" itself, and the entry is blanked first so that a line without a comment leaves
// no older text behind.
void Take_Atom_Info(int a) {
  const std::string& line = Current_Line();
  const int k = plat::index_of(line, "#");
  st::Atom_Info(a) = plat::blank(st::ATOM_INFO_LENGTH);
  if (k > 0) plat::assign(st::Atom_Info(a), std::string_view(line).substr(static_cast<std::size_t>(k - 1)));
}

// Each group takes a value line and then its code line before the next group starts. Group 1 fills
// slots 19 to 25 and group 2 fills 26 to 32.
bool Read_Form_Factor_Groups(int a, int n) {
  for (int g = 1; g <= n; ++g)
    if (!Value_Range(a, 12 + 7 * g, 18 + 7 * g) || !Code_Range(a, 12 + 7 * g, 18 + 7 * g)) return false;
  return true;
}

bool Read_Betas(int a, int code_fields) {
  if (!Value_Range(a, 13, 18)) return false;
  Warn_Betas(a);
  return Code_Range(a, 13, 18, code_fields);
}

// The comparison is exact, case included, and relies on Store_Names having filled the species.
bool Is_Sash(int a) { return st::Typ(a) == "SASH"; }

// Reads two lines: type, term count and nine axis components, then the terms. The table limit,
// count and type are checked before an object number is taken, so a rejected header leaves
// Sash_Count and the atom's Spc unchanged.
bool Read_Sash_Object(int iph, int a) {
  if (st::Sash_Count >= st::MAX_SASH_OBJECTS) {
    Set_Error({Free_Format_Line(
        {" Too many SASH objects in phase: ", iph, " # limited to: ", st::MAX_SASH_OBJECTS})});
    return false;
  }
  std::string type = plat::blank(st::SASH_TYPE_LENGTH);
  int count = 0;
  plat::FMat<float, 3, 3> axes{};
  std::vector<InItem> items{&type, &count};
  for (float& x : axes.v) items.emplace_back(&x);  // column by column
  if (!Data_Line("4ifffffffff", items)) return false;
  if (count > st::SASH_TERMS) {
    Limit_Error(" Too many terms in the SASH object of atom " +
                    std::string(plat::trimmed(st::Atom_Label(a))) + ":",
                count, st::SASH_TERMS);
    return false;
  }
  float sum = 0.0f;
  for (float x : axes.v) sum += std::fabs(x);
  // Axes left out or nearly zero get ones on the diagonal, so nine zeros become the identity
  // matrix; off-diagonal values stay as read.
  if (sum < 1.0f)
    for (int i = 1; i <= 3; ++i) axes(i, i) = 1.0f;
  for (char& c : type) c = plat::lower(c);
  const bool ylmp = plat::text_eq(type, "ylmp");
  if (!ylmp && !plat::text_eq(type, "klj")) {
    Set_Error({" Error in the type of SASH! allowed types: ylmp or klj ! "});
    return false;
  }
  // The increment comes first, so object numbers start at 1. This number replaces the Spc value
  // read on the atom's position line.
  const int n = ++st::Sash_Count;
  st::Spc(a) = n;
  st::Sash_Object& object = st::Sash_Table(n);
  object.Type = type;
  object.Count = count;
  object.Axes = axes;
  object.Terms = {};
  // The term line is read at full width whatever the count, and only the first count terms are
  // stored below.
  int terms[3 * st::SASH_TERMS] = {};
  std::vector<InItem> t;
  for (int& i : terms) t.emplace_back(&i);
  if (!Data_Line(std::string(3 * st::SASH_TERMS, 'i'), t)) return false;
  for (int k = 1; k <= count; ++k) {
    // A ylmp term takes three integers and a klj term two, packed without gaps. Term 2 therefore
    // starts at terms[3] for ylmp and at terms[2] for klj, whose third entry keeps its cleared
    // value.
    if (ylmp) {
      for (int i = 1; i <= 3; ++i) object.Terms(i, k) = terms[3 * (k - 1) + i - 1];
    } else {
      object.Terms(1, k) = terms[2 * (k - 1)];
      object.Terms(2, k) = terms[2 * (k - 1) + 1];
    }
  }
  return true;
}

// A nonzero layer axis silences all three coordinates, not just the one along that axis. Otherwise
// each coordinate beyond 1.2 in magnitude gives its own warning, and reading goes on.
void Warn_Coordinates(int iph, int a, bool layer, bool spelled) {
  if (layer && st::Layer_Axis(iph) != 0) return;
  const char* text = spelled ? " Warning!!, Fractional coordinate of atom "
                             : " Warning!!, Fractional coordidate of atom ";
  for (int s = 1; s <= 3; ++s)
    if (std::fabs(st::xl(s, a)) > 1.2f) Warn(text, a, " exceeds 1.2!");
}

// The order matters: the warnings print the stored label, and the comment must be taken from the
// value line before the code line is read.
bool Finish_Position_Line(int iph, int a, std::string_view label, std::string_view type) {
  Store_Names(a, label, type);
  Take_Atom_Info(a);
  Warn_Coordinates(iph, a);
  Warn_Biso_Occ(a);
  return Code_Range(a, 1, 5);
}

// Slot 4 may go down to -1.0 without a warning, while slot 5 is reported as soon as it is below
// zero.
void Warn_Biso_Occ(int a) {
  if (st::xl(4, a) < -1.0f)
    Warn(" Warning!!, Isotropic temperature factor of atom ", a, " is strongly negative !");
  if (st::xl(5, a) < 0.0f) Warn(" Warning!!, Occupation factor of atom ", a, " is negative !");
}

void Warn_Betas(int a) {
  for (int s = 13; s <= 18; ++s)
    if (std::fabs(st::xl(s, a)) > 0.5f) Warn(" Warning!!, Some anisotropic Beta of atom ", a, " exceeds 0.5!");
}

void Warn_Moments(int a) {
  for (int s = 6; s <= 11; ++s)
    if (std::fabs(st::xl(s, a)) > 14.0f)
      Warn(" Warning!!, Some magnetic moment component of atom ", a, " exceeds 14 muB!");
}

// A nonmagnetic atom passes without setting a flag. Vek 0 and Vek 1 both mark vector 1, and a
// negative number or one above MAX_KVECTORS stops the reading.
bool Mark_Moment_Vector(int iph, int a) {
  if (st::Mag(a) == 0) return true;
  const int k = st::Vek(a) == 0 ? 1 : st::Vek(a);
  if (k < 0 || k > st::MAX_KVECTORS) {
    Limit_Error(" Propagation vector number out of range for atom " +
                    std::string(plat::trimmed(st::Atom_Label(a))) + ":",
                st::Vek(a), st::MAX_KVECTORS);
    return false;
  }
  st::Kvec_Moment_Flag(k, iph) = 1;
  return true;
}

void Limit_Error(const std::string& what, int value, int limit) {
  Set_Error({Free_Format_Line({what, value, " # limited to: ", limit})});
}

}  // namespace atoms

using namespace atoms;

// ---- Common layout ----------------------------------------------------------------------------

bool Read_Atoms_Common(int iph, int nat, int offset) {
  // N_t decides which lines follow the position and code lines. With N_t = 5 there are two groups
  // of two lines, then a beta line and its codes, eight lines in all, or ten for a SASH atom.
  for (int a = offset + 1; a <= offset + nat; ++a) {
    std::string label = plat::blank(st::ATOM_LABEL_LENGTH), type = plat::blank(st::ATOM_TYPE_LENGTH);
    if (!Data_Line("64fffffiiii", {&label, &type, &st::xl(1, a), &st::xl(2, a), &st::xl(3, a),
                                   &st::xl(4, a), &st::xl(5, a), &st::In(a), &st::Fin(a),
                                   &st::N_t(a), &st::Spc(a)}))
      return false;
    if (!Finish_Position_Line(iph, a, label, type)) return false;
    const int nt = st::N_t(a);
    if ((nt == 2 || nt == 3) && !Read_Betas(a)) return false;
    if (nt == 4 || nt == 5 || nt == -4 || nt == -5) {
      if (!Read_Form_Factor_Groups(a, 2)) return false;
      // The object lines come after the form-factor groups and before the betas, so this call
      // cannot move without misreading the lines that follow.
      if (Is_Sash(a) && !Read_Sash_Object(iph, a)) return false;
      if (nt == 5 && !Read_Betas(a)) return false;
    }
    // The code lines of these phase types are still read, to keep the place in the file, and then
    // every code word of the atom is cleared.
    if (std::abs(st::Jbt(iph)) == 2)
      for (int s = 1; s <= st::ATOM_SLOTS; ++s) st::Xl_Mult(s, a) = 0.0f;
  }
  return true;
}

// ---- Magnetic layout --------------------------------------------------------------------------

bool Read_Atoms_Magnetic(int iph, int nat, int offset) {
  // Each atom takes four lines: values and codes of slots 1 to 8, then values and codes of seven
  // more slots.
  for (int a = offset + 1; a <= offset + nat; ++a) {
    st::N_t(a) = 1;
    std::string label = plat::blank(st::ATOM_LABEL_LENGTH), type = plat::blank(st::ATOM_TYPE_LENGTH);
    std::vector<InItem> items{&label, &type, &st::Mag(a), &st::Vek(a)};
    for (int s = 1; s <= 8; ++s) items.emplace_back(&st::xl(s, a));
    if (!Data_Line("64iiffffffff", items)) return false;
    Store_Names(a, label, type);
    Take_Atom_Info(a);
    // Without propagation vectors the number read is dropped. This comes before
    // Mark_Moment_Vector, which then marks vector 1 for a magnetic atom instead of rejecting a
    // stray number.
    if (st::Nvk(iph) == 0) st::Vek(a) = 0;
    if (!Code_Range(a, 1, 8)) return false;
    // Slot 12 is the last number on the line, after slots 13 to 15, so the list follows the file's
    // order and not the table's.
    if (!Value_Line(a, {9, 10, 11, 13, 14, 15, 12}) || !Code_Line(a, {9, 10, 11, 13, 14, 15, 12}))
      return false;
    if (!Mark_Moment_Vector(iph, a)) return false;
    Warn_Coordinates(iph, a);
    Warn_Biso_Occ(a);
    if (st::Jbt(iph) == 1) Warn_Moments(a);
    Warn_Betas(a);
  }
  return true;
}

// ---- After the atoms ---------------------------------------------------------------------------

namespace {

// The identity matrix and a zero origin are set first, so a phase without these lines still has a
// defined cell. When |Jdi| is 2, three lines follow, each with one matrix row and the matching
// origin component.
bool Read_Multi_Cell(int iph) {
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) st::Multi_Cell_Matrix(i, j, iph) = i == j ? 1.0f : 0.0f;
    st::Multi_Cell_Origin(i, iph) = 0.0f;
  }
  if (std::abs(st::Jdi(iph)) != 2) return true;
  for (int i = 1; i <= 3; ++i)
    if (!Data_Line("ffff", {&st::Multi_Cell_Matrix(i, 1, iph), &st::Multi_Cell_Matrix(i, 2, iph),
                            &st::Multi_Cell_Matrix(i, 3, iph), &st::Multi_Cell_Origin(i, iph)}))
      return false;
  return true;
}

bool Is_Charge_Sign(char c) { return c == '+' || c == '-'; }

// The first two chemical symbols after "CONN" in the atom's comment: upper
// case first letter, lower case second letter, charges blanked.
void Normalise_Connection(std::string& info) {
  // The search runs on an uppercase copy, so "conn" is found too, while the edits go to the
  // original text. Positions count from 1 and 0 means not found.
  const int k = plat::index_of(qs::Uppercase_Copy(info), "CONN");
  if (k == 0) return;
  const int last = static_cast<int>(plat::len_trim(info));
  const int size = static_cast<int>(info.size());
  // Reads past the end give a blank and writes there are ignored, so the look-ahead of up to three
  // characters below needs no checks of its own.
  auto at = [&info, size](int i) -> char { return i <= size ? info[static_cast<std::size_t>(i - 1)] : ' '; };
  auto put = [&info, size](int i, char c) {
    if (i <= size) info[static_cast<std::size_t>(i - 1)] = c;
  };
  int found = 0;
  // Starts just after the four letters of the keyword and stops after two symbols, leaving later
  // text such as distances untouched. "CONN FE+3 o-2" becomes "CONN Fe   O  ".
  for (int i = k + 4; i <= last && found < 2;) {
    const char c = at(i);
    if (c == ' ') {
      ++i;
      continue;
    }
    const char next = at(i + 1);
    put(i, plat::upper(c));
    ++found;
    if (next == ' ') {
      i += 1;
    } else if (Is_Charge_Sign(next)) {
      // A charge is taken as a sign and one character after it; both are blanked, which keeps the
      // positions of the rest of the comment.
      put(i + 1, ' ');
      put(i + 2, ' ');
      i += 3;
    } else {
      put(i + 1, plat::lower(next));
      if (Is_Charge_Sign(at(i + 2))) {
        put(i + 2, ' ');
        put(i + 3, ' ');
        i += 4;
      } else {
        i += 2;
      }
    }
  }
}

// A label given to an earlier atom of the same phase (compared without
// case, as the CIF files compare them): the PCR file keeps it, the CIF files
// number the repeats.
void Warn_Repeated_Labels(int iph, int nat, int offset) {
  auto key = [](int a) {
    std::string t(plat::stripped(st::Atom_Label(a)));
    for (char& c : t) c = plat::upper(c);
    return t;
  };
  // Starts at the second atom, as the first has none before it to compare with.
  for (int a = offset + 2; a <= offset + nat; ++a) {
    for (int b = offset + 1; b < a; ++b) {
      if (key(a) != key(b)) continue;
      st::Write_Line(" Warning!!, Atom " + std::to_string(a - offset) + " of phase " + std::to_string(iph) +
                     " has the label " + std::string(plat::stripped(st::Atom_Label(a))) + " of atom " +
                     std::to_string(b - offset) + ": the CIF files make it unique");
      // One warning per atom is enough, and it names the earliest atom with that label.
      break;
    }
  }
}

}  // namespace

// Reads the whole atom block of one phase, then the lines that follow it. It returns nothing, so
// failure shows only in the shared error state. The Nat values of all earlier phases must already
// be set, because they fix where this phase's atoms start: with counts 4 and 6, phase 3 begins at
// atom 11.
void Read_PCR_Atoms(int iph, int nat) {
  int offset = 0;
  for (int p = 1; p < iph; ++p) offset += st::Nat(p);
  // Checked before any reader runs, since the readers write straight into the atom tables. A count
  // of zero passes and reads no atom lines.
  if (nat < 0 || offset < 0 || offset + nat > st::MAX_ATOMS) {
    Set_Error({Free_Format_Line({" Too many atoms in phase: ", iph, " # limited to: ", st::MAX_ATOMS})});
    return;
  }
  bool ok = false;
  switch (st::Jbt(iph)) {
    case 0:
    case 2:
    case -2:
    case 6:
      ok = Read_Atoms_Common(iph, nat, offset);
      break;
    case 10:
    case -10:
    case -6:
      ok = Read_Atoms_Multipole(iph, nat, offset);
      break;
    case 15:
    case -15:
      ok = Read_Atoms_Displacive(iph, nat, offset);
      break;
    case 4:
    case -4:
      ok = Read_Atoms_Molecule(iph, nat, offset);
      break;
    default:
      ok = Read_Atoms_Magnetic(iph, nat, offset);
  }
  // The error code is tested as well, because a reader can return true while an error stands. The
  // count is named only when there is an error to attach it to.
  if (!ok || qs::Input_Error_Code != 0) {
    if (qs::Input_Error_Code != 0) Name_Count("Nat", nat, "atoms of phase " + std::to_string(iph));
    return;
  }
  // The mode block comes before the multiple-cell lines in the file, so these two reads must keep
  // this order.
  if (std::abs(st::Jbt(iph)) == 6) {
    Read_PCR_Modes(iph);
    if (qs::Input_Error_Code != 0) return;
  }
  if (!Read_Multi_Cell(iph)) return;
  // Runs once all lines are read, as it changes only stored comments; an atom without the
  // directive is left as it was.
  for (int a = offset + 1; a <= offset + nat; ++a) Normalise_Connection(st::Atom_Info(a));
  Warn_Repeated_Labels(iph, nat, offset);
}

}  // namespace engine::pcr
