/*
 * Builds the full record of a space group from a number, a Hermann-Mauguin or Hall symbol, or a
 * list of operators. The input first selects a settings row and a mode; the mode decides which
 * routine puts the reduced operators into the shared Generator_Workspace. From there they are
 * copied into the record and expanded by the inversion and the centring vectors, and texts,
 * classes and Wyckoff orbits are derived from the expanded list. The settings and Wyckoff tables
 * are filled on first use, and the last few sets of orbits are kept for reuse. Failures are
 * reported through the symmetry error state.
 */
#include "quarzel/symmetry/symmetry_build.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/strings_numbers.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/symmetry/sg_tables.h"
#include "quarzel/symmetry/symmetry_classes.h"
#include "quarzel/symmetry/symmetry_closure.h"
#include "quarzel/symmetry/symmetry_hall.h"
#include "quarzel/symmetry/symmetry_hm.h"
#include "quarzel/symmetry/symmetry_identify.h"
#include "quarzel/symmetry/symmetry_lattice.h"
#include "quarzel/symmetry/symmetry_optext.h"
#include "quarzel/symmetry/wyckoff_table.h"

namespace quarzel::symmetry {

// Scratch shared by all the ways of building a group. Each call of Set_SpaceGroup that reaches
// step 4 may overwrite it, and steps 6 to 8 read the reduced operators back from it, so nothing
// may write to it in between.
Generator_Workspace_Type Generator_Workspace;

namespace {

namespace sgt = quarzel::sgtables;

constexpr int SYMBOL_LENGTH = 20;

// Settings whose HM symbol the HM rules read as another setting of the
// group; they are built from their Hall symbols.
constexpr std::string_view BUILT_FROM_HALL[] = {"P N M 21",  "P 21 N M", "P M 21 N",  "B A M B",
                                                "C 4 2 21",  "C -4 B 2", "F -4 D 2",  "P -4 21 M",
                                                "P -4 21 C"};

// Generators of the groups read from their HM symbols, by number.
int generators_by_number(int n) {
  // The limits are the last group numbers of crystal systems or of Laue classes within them: 15
  // ends monoclinic, 74 orthorhombic, 88 the 4/m class, 142 tetragonal. Number 62 thus gives 2,
  // number 85 gives 1 and number 225 gives 3.
  if (n <= 2) return 0;
  if (n <= 15) return 1;
  if (n <= 74) return 2;
  if (n <= 88) return 1;
  if (n <= 142) return 2;
  if (n <= 148) return 1;
  if (n <= 167) return 2;
  if (n <= 176) return 1;
  if (n <= 194) return 2;
  return 3;
}

// g must be a valid row of the filled settings table; callers test g > 0 first.
bool built_from_hall(int g) {
  const std::string& hm = sgt::Space_Group_Settings(g).HM_Symbol;
  for (std::string_view s : BUILT_FROM_HALL)
    if (plat::text_eq(hm, s)) return true;
  return false;
}

// A symbol as the settings table writes it: the suffix joined to the symbol
// without blanks ("P N N N :1" is "P N N N:1").
std::string settings_form(std::string_view w) {
  std::string t(plat::trimmed(w));
  const std::size_t c = t.find(':');
  if (c != std::string::npos) {
    std::string head = t.substr(0, c), tail = t.substr(c + 1);
    while (!head.empty() && head.back() == ' ') head.pop_back();
    tail.erase(0, tail.find_first_not_of(' ') == std::string::npos ? tail.size() : tail.find_first_not_of(' '));
    t = head + ":" + tail;
  }
  // The table's HM_Symbol has 12 characters, so the key is cut or padded to the same length for
  // the plain string comparison in row_by_hm.
  return plat::fixed(t, 12);
}

int row_by_hm(std::string_view w) {
  const std::string key = settings_form(w);
  for (int r = 1; r <= sgt::NUM_SETTINGS; ++r)
    if (sgt::Space_Group_Settings(r).HM_Symbol == key) return r;
  // The table writes origin choice 2 and hexagonal axes without their
  // suffix; ":2" names the row of origin choice 2 whatever its cell choice
  // ("2", "2cab", "2bca"), ":H" the row of hexagonal axes.
  const std::size_t c = key.find(':');
  if (c == std::string::npos) return -1;
  const std::string suffix(plat::trimmed(key.substr(c + 1)));
  if (suffix != "2" && suffix != "H") return -1;
  // Cutting off the suffix shortens the key, so the base is padded again to match the field. For
  // "P N N N:2" the base is "P N N N" and the row must also have a note beginning with "2".
  const std::string base = plat::fixed(key.substr(0, c), 12);
  for (int r = 1; r <= sgt::NUM_SETTINGS; ++r) {
    const sgt::Space_Group_Setting_Type& s = sgt::Space_Group_Settings(r);
    const std::string_view note = plat::trimmed(s.Setting_Note);
    if (s.HM_Symbol == base && (suffix == "2" ? note.substr(0, 1) == "2" : note == suffix)) return r;
  }
  return -1;
}

// w must already be in upper case, because only the table's side is raised in the comparison.
// Symbols come in 20 characters here, of which the first 16 are compared.
int row_by_hall(std::string_view w) {
  const std::string key = plat::fixed(plat::cols(w, 1, 16), 16);
  for (int r = 1; r <= sgt::NUM_SETTINGS; ++r) {
    const std::string& h = sgt::Space_Group_Settings(r).Hall_Symbol;
    bool same = h.size() == key.size();
    for (std::size_t i = 0; same && i < key.size(); ++i) same = plat::upper(h[i]) == key[i];
    if (same) return r;
  }
  return -1;
}

// A number selects the first tabulated setting of its group; the table order therefore decides
// which setting a bare number means.
int row_by_number(int n) {
  for (int r = 1; r <= sgt::NUM_SETTINGS; ++r)
    if (sgt::Space_Group_Settings(r).Number == n) return r;
  return -1;
}

// Reads n operator texts into the workspace; false, with the reader's
// error standing, at the first text it refuses.
bool read_operators(const plat::FArray<std::string, 1>& gen, int n) {
  Generator_Workspace_Type& ws = Generator_Workspace;
  for (int k = 1; k <= n; ++k) {
    FMat<int, 3> r;
    FVec<float, 3> t;
    Op_From_Text(gen(k), 1, r, &t);
    if (Error_Flag) {
      // The reader's message is copied before the new error is set, so that the final message
      // holds both the cause and the operator text.
      std::string msg(plat::trimmed(Error_Message));
      Set_Symmetry_Error(msg + " in the operator: " + std::string(plat::trimmed(gen(k))));
      return false;
    }
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) ws.Rot(i, j, k) = r(i, j);
      ws.Tr(i, k) = t(i);
    }
  }
  return true;
}

// Brings a translation into the range from 0 up to but not including 1: -0.25 becomes 9.75 - 9 =
// 0.75, and 1.5 becomes 0.5. Adding 10 also absorbs tiny rounding errors: in single precision
// -1e-8 + 10 is 10, which gives 0 and not a value just below 1.
float reduced(float x) { return x + 10.0f - std::floor(x + 10.0f) + 0.0f; }

int wyckoff_row(const std::string& key) {
  for (int r = 1; r <= sgt::NUM_WYCKOFF_ROWS; ++r)
    if (sgt::Wyckoff_Table(r).Symbol == key) return r;
  // Zero means no row here, while the row_by functions return -1.
  return 0;
}

// The Wyckoff row of the group's setting: the row of its symbol, else the
// row of another symbol of the same setting (the short symbol of a
// monoclinic group written in full: "P 21/C" for "P 1 21/C 1"), found
// through the Hall symbol that the settings table gives both.
int wyckoff_row_of_setting(const std::string& key) {
  const int row = wyckoff_row(key);
  if (row > 0) return row;
  const int g = row_by_hm(key);
  if (g < 1) return 0;
  const std::string& hall = sgt::Space_Group_Settings(g).Hall_Symbol;
  for (int r = 1; r <= sgt::NUM_SETTINGS; ++r) {
    const sgt::Space_Group_Setting_Type& s = sgt::Space_Group_Settings(r);
    if (r == g || s.Hall_Symbol != hall) continue;
    const int w = wyckoff_row(s.HM_Symbol);
    if (w > 0) return w;
  }
  return 0;
}

// The operators of one centring block, inversion images included: 192 operators with 4 centring
// vectors give 48. In an expanded group these are the first entries of sg.Ops, as step 8 writes
// whole blocks one after the other.
int operators_per_centring(const Space_Group_Type& sg) {
  return sg.Centring_Count > 0 ? sg.Multiplicity / sg.Centring_Count : sg.Multiplicity;
}

// The orbits of Wyckoff row row under the operators of sg, into sg.Wyckoff
// (blank on entry).  Returns whether the symmetry error was cleared.
bool work_out_wyckoff_positions(Space_Group_Type& sg, int row) {
  bool cleared = false;
  const sgt::Wyckoff_Row_Type& w = sgt::Wyckoff_Table(row);
  sg.Wyckoff.Num_Orbits = w.Num_Orbits;
  const int nblock = operators_per_centring(sg);
  for (int k = 1; k <= w.Num_Orbits && k <= MAX_ORBITS; ++k) {
    Wyckoff_Orbit_Type& orbit = sg.Wyckoff.Orbit(k);
    orbit.Orbit_Positions.v.fill(plat::Text<40>::blank());
    orbit.Orbit_Size = 0;
    const std::string& rep = w.Orbit_Text(k);
    if (plat::is_blank(rep)) {
      // A blank representative leaves the orbit with size and multiplicity 0 but keeps its place
      // in the numbering.
      orbit.Orbit_Multiplicity = 0;
      continue;
    }
    orbit.Orbit_Size = 1;
    orbit.Orbit_Positions(1) = plat::fixed(plat::adjustl(rep), 40);
    FMat<int, 3> r0i;
    FVec<float, 3> t0;
    Op_From_Text(rep, 1, r0i, &t0, false);
    // An error in reading the representative is dropped. The return value records the clearing so
    // that a later hit in the memo leaves the error state as the full calculation does.
    Clear_Symmetry_Error();
    cleared = true;
    FMat<float, 3> r0;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) r0(i, j) = static_cast<float>(r0i(i, j));
    // Compares texts, so two images count as the same position when Real_Op_To_Text writes them
    // alike.
    auto listed = [&](const std::string& text) {
      for (int p = 1; p <= orbit.Orbit_Size; ++p)
        if (orbit.Orbit_Positions(p) == text) return true;
      return false;
    };
    // Operator 1 is taken as the identity, whose image is the representative already stored, so
    // the loop begins at 2.
    for (int i = 2; i <= nblock; ++i) {
      const Symmetry_Operator_Type& op = sg.Ops(i);
      FMat<float, 3> m{};
      FVec<float, 3> t{};
      // Composes the operator with the representative: m = Rot R0 and t = Rot t0 + Tr. For the
      // position 0,y,1/4 and the operator -x,y+1/2,-z, the translation is (0, 1/2, -1/4), reduced
      // to (0, 1/2, 3/4), so the image is 0,y+1/2,3/4.
      for (int a = 1; a <= 3; ++a) {
        float s = 0.0f;
        for (int b = 1; b <= 3; ++b) {
          float e = 0.0f;
          for (int c = 1; c <= 3; ++c) e += static_cast<float>(op.Rot(a, c)) * r0(c, b);
          m(a, b) = e + 0.0f;
          s += static_cast<float>(op.Rot(a, b)) * t0(b);
        }
        t(a) = reduced(s + op.Tr(a));
      }
      std::string text(40, ' ');
      Real_Op_To_Text(m, t, text);
      bool seen = listed(text);
      // An image that differs from a listed one by a centring vector is the same position of the
      // orbit and is left out; vector 1 is covered by the direct comparison above.
      for (int k2 = 2; k2 <= sg.Centring_Count && !seen; ++k2) {
        FVec<float, 3> tc;
        for (int a = 1; a <= 3; ++a) tc(a) = reduced(t(a) + sg.Centring_Vectors(a, k2));
        std::string tt(40, ' ');
        Real_Op_To_Text(m, tc, tt);
        seen = listed(tt);
      }
      if (seen || orbit.Orbit_Size >= MAX_ORBIT_POSITIONS) continue;
      ++orbit.Orbit_Size;
      orbit.Orbit_Positions(orbit.Orbit_Size) = plat::fixed(plat::adjustl(text), 40);
    }
    // The list holds one position per centring class, so the count is scaled back: 6 listed
    // positions with 4 centring vectors give 24.
    orbit.Orbit_Multiplicity = sg.Centring_Count * orbit.Orbit_Size;
  }
  return cleared;
}

// The special positions of the last groups worked out, with all they were
// worked out from: the Wyckoff row, and the rotations, translations and
// centring vectors of the group (floats kept by their bits).  Every PCR
// reading builds the groups of its phases again; a group built as before
// takes its orbits from here instead of writing every position anew.
struct Wyckoff_Memo {
  // Zero marks a slot that is empty or being filled; it matches no lookup, since wyckoff_positions
  // returns before the search when its row is 0.
  int row = 0;
  std::vector<int> rotations;
  std::vector<std::uint32_t> translations;
  Wyckoff_Type wyckoff{};
  bool cleared = false;
};
constexpr int WYCKOFF_MEMOS = 4;
std::array<Wyckoff_Memo, WYCKOFF_MEMOS> wyckoff_memos;
// Slot to be overwritten next. The slots are used in rotation, so a miss replaces the set that was
// worked out longest ago.
int wyckoff_memo_next = 0;

void wyckoff_key(const Space_Group_Type& sg, std::vector<int>& rotations,
                 std::vector<std::uint32_t>& translations) {
  const int nblock = operators_per_centring(sg);
  // The counts lead the key, so groups with different numbers of operators or centring vectors
  // cannot compare equal through their flattened lists.
  rotations.assign({nblock, sg.Centring_Count, sg.Multiplicity});
  translations.clear();
  auto bits = [&](float x) {
    std::uint32_t u;
    // Bits are compared and not values: 0.0 and -0.0 count as different, which costs a new
    // calculation but cannot return orbits of other input.
    std::memcpy(&u, &x, sizeof u);
    translations.push_back(u);
  };
  // Operator 1 and centring vector 1 are left out of the key because the orbit calculation does
  // not read them either.
  for (int i = 2; i <= nblock; ++i) {
    const Symmetry_Operator_Type& op = sg.Ops(i);
    for (int a = 1; a <= 3; ++a) {
      for (int b = 1; b <= 3; ++b) rotations.push_back(op.Rot(a, b));
      bits(op.Tr(a));
    }
  }
  for (int k = 2; k <= sg.Centring_Count; ++k)
    for (int a = 1; a <= 3; ++a) bits(sg.Centring_Vectors(a, k));
}

void wyckoff_positions(Space_Group_Type& sg) {
  // The row search is sensitive to case, so this has to run before Set_SpaceGroup puts the symbol
  // into lower case.
  const std::string key = plat::fixed(plat::cols(sg.HM_Symbol, 1, 12), 12);
  const int row = wyckoff_row_of_setting(key);
  if (row == 0) return;
  std::vector<int> rotations;
  std::vector<std::uint32_t> translations;
  wyckoff_key(sg, rotations, translations);
  for (const Wyckoff_Memo& m : wyckoff_memos) {
    if (m.row != row || m.rotations != rotations || m.translations != translations) continue;
    sg.Wyckoff = m.wyckoff;
    if (m.cleared) Clear_Symmetry_Error();
    return;
  }
  Wyckoff_Memo& m = wyckoff_memos[static_cast<std::size_t>(wyckoff_memo_next)];
  wyckoff_memo_next = (wyckoff_memo_next + 1) % WYCKOFF_MEMOS;
  // The row is cleared before the slot is refilled and set again last, so a calculation cut short
  // by an exception cannot leave a half-written entry that matches.
  m.row = 0;
  m.cleared = work_out_wyckoff_positions(sg, row);
  m.wyckoff = sg.Wyckoff;
  m.rotations = std::move(rotations);
  m.translations = std::move(translations);
  m.row = row;
}

}  // namespace

// The mode argument forces a way of building; without it the text is tried as a number, then as an
// HM symbol, then as a Hall symbol, and last the given generators are used. The record is reset on
// entry, and after an error it is incomplete, so callers must test the symmetry error state before
// using it.
void Set_SpaceGroup(std::string_view space_gen, Space_Group_Type& sg,
                    const plat::FArray<std::string, 1>* gen, std::optional<int> ngen,
                    std::optional<std::string_view> mode_arg, bool prefer_hall) {
  // 1. Preparation.
  static const Space_Group_Type blank_record{};
  sg = blank_record;
  Clear_Symmetry_Error();
  for (int i = 1; i <= 3; ++i) sg.Asym_Unit(i, 2) = 1.0f;
  plat::assign(sg.Generalized_Hall, "");
  // The row searches below index both tables directly, so they must be filled before step 2.
  if (!sgt::Space_Group_Settings.allocated()) sgt::Fill_Settings_Table();
  if (!sgt::Wyckoff_Table.allocated()) sgt::Fill_Wyckoff_Table();
  std::string mode = "   ";
  // w is the upper-case, 20-character form for table searches. The original space_gen is kept
  // alongside it, since the HM rules and the lattice letter of a fixed list are read from that.
  std::string w = strings::Uppercase_Copy(plat::fixed(plat::adjustl(space_gen), SYMBOL_LENGTH));
  const bool have_gen = gen != nullptr && ngen.has_value();
  int g = -1;

  // 2, 3. Table row and mode.
  if (mode_arg) {
    mode = strings::Uppercase_Copy(plat::fixed(plat::adjustl(*mode_arg), 3));
    if (mode == "HMS") {
      g = row_by_hm(w);
    } else if (mode == "ITC") {
      // The first word decides between number and symbol, with commas counted as blanks: "14,1"
      // gives the word "14" and a search by number, while "P 21/c" gives "P" and a search by HM
      // symbol. A lone sign is not a number.
      std::string item(plat::cols(w, 1, 12));
      for (char& c : item)
        if (c == ',') c = ' ';
      item = plat::adjustl(item);
      const std::size_t e = item.find(' ');
      const std::string word = item.substr(0, e);
      bool integer = !word.empty();
      for (std::size_t i = 0; i < word.size(); ++i)
        integer = integer && ((word[i] >= '0' && word[i] <= '9') || (i == 0 && (word[i] == '-' || word[i] == '+') && word.size() > 1));
      if (!integer) {
        g = row_by_hm(w);
      } else {
        // strtol saturates on overflow, so a long row of digits still fails the range test below.
        const long n = std::strtol(word.c_str(), nullptr, 10);
        if (n < 1 || n > 230) {
          Set_Symmetry_Error(" The number of the space group should be in the interval [1,230]");
          return;
        }
        g = row_by_number(static_cast<int>(n));
      }
    } else if (mode == "HAL") {
      g = row_by_hall(w);
    }
  } else {
    // A text of 20 characters cannot hold more than 20 numbers, so these arrays are large enough.
    plat::FArray<float, 1> reals(SYMBOL_LENGTH);
    plat::FArray<int, 1> ints(SYMBOL_LENGTH);
    int count = 0;
    strings::GETNUM(w, reals, ints, count);
    if (count == 1) {
      const int n = ints(1);
      // The comparison with the real value refuses a fraction such as 14.5. An accepted number is
      // built from the Hall symbol of the group's first tabulated setting.
      if (n < 1 || n > 230 || reals(1) != static_cast<float>(n)) {
        Set_Symmetry_Error(" Number of Space Group out of limits");
        return;
      }
      g = row_by_number(n);
      w = plat::fixed(sgt::Space_Group_Settings(g).Hall_Symbol, SYMBOL_LENGTH);
      mode = "HAL";
    } else {
      g = row_by_hm(w);
      if (g > 0) {
        mode = "HMS";
        if (prefer_hall || built_from_hall(g)) {
          mode = "HAL";
          w = plat::fixed(sgt::Space_Group_Settings(g).Hall_Symbol, SYMBOL_LENGTH);
        }
      } else {
        g = row_by_hall(w);
        // Generators are the fallback only for a symbol found in neither column. Without them the
        // text goes to the Hall reader, which can accept a symbol that is not tabulated.
        mode = g > 0 ? "HAL" : (have_gen ? "GEN" : "HAL");
      }
    }
  }

  // 4. The group.
  Generator_Workspace_Type& ws = Generator_Workspace;
  int crystal = 0, centre_code = 1, lattice_index = 0, nred = 0, ngens = 0;
  std::string bravais(2, ' ');
  std::string letter(1, ' ');
  FVec<float, 3> centre{};
  // Copies what the building routine returned, together with the centring held in
  // Lattice_Centring_State. It must run after that routine and, where a settings row is copied,
  // after Copy_Setting_Row, so that the calculated values stand.
  auto common = [&]() {
    const Lattice_Centring_Type& st = Lattice_Centring_State;
    sg.Lattice_Type = st.Lattice_Letter;
    plat::assign(sg.Lattice_Symbol, bravais);
    sg.Centring_Count = st.Centring_Count;
    sg.Centring_Vectors.resize(3, st.Centring_Count > 0 ? st.Centring_Count : 0);
    for (int k = 1; k <= st.Centring_Count; ++k)
      for (int i = 1; i <= 3; ++i) sg.Centring_Vectors(i, k) = st.Centring_Vectors(i, k);
    if (st.Lattice_Index >= 1 && st.Lattice_Index <= 8)
      plat::assign(sg.Centring_Text, Lattice_Centring_Texts(st.Lattice_Index));
    if (centre_code >= 0 && centre_code <= 2)
      plat::assign(sg.Centrosymmetry, Centrosymmetry_Texts[static_cast<std::size_t>(centre_code)]);
    sg.Centre_Code = centre_code;
    sg.Centre = centre;
    sg.Num_Reduced_Ops = nred;
  };
  auto crystal_name = [&]() {
    if (crystal >= 1 && crystal <= 7) plat::assign(sg.Crystal_System, Crystal_System_Names(crystal));
  };
  const bool fix = mode == "FIX";
  if (fix || mode == "GEN") {
    if (!have_gen) {
      Set_Symmetry_Error(fix ? " Generators should be provided if FIX option is Used"
                             : " Generators should be provided in GEN calling Set_SpaceGroup");
      return;
    }
    const int n = *ngen;
    // Both limits matter: the operators are stored in the fixed workspace and read from the
    // caller's array, which may be shorter than ngen says.
    if (n < 0 || n > GENERATOR_WORKSPACE_SIZE || n > static_cast<int>(gen->size())) {
      Set_Symmetry_Error(" Too many generators in Set_SpaceGroup");
      return;
    }
    // Only GEN checks the texts beforehand; a fixed list goes straight to the operator reader.
    if (!fix) {
      for (int k = 1; k <= n; ++k) {
        bool ok = false;
        Check_Generator_Text((*gen)(k), ok);
        if (!ok) {
          // A message left by the checker is kept and only the flag is raised; the general text is
          // used when there is none.
          if (plat::is_blank(Error_Message))
            Set_Symmetry_Error(" Wrong generator: " + std::string(plat::trimmed((*gen)(k))));
          else
            Error_Flag = true;
          return;
        }
      }
    }
    if (!read_operators(*gen, n)) return;
    if (fix) {
      if (!plat::is_blank(space_gen)) {
        Lattice_Of_Operators(crystal, centre_code, lattice_index, n, ws.Rot, ws.Tr, bravais, centre,
                             letter, space_gen.substr(0, 1));
      } else {
        Lattice_Of_Operators_Fixed(crystal, centre_code, lattice_index, n, ws.Rot, ws.Tr, bravais,
                                   centre, letter);
      }
      if (Error_Flag) return;
      plat::assign(sg.HM_Symbol, "unknown");
      plat::assign(sg.Hall_Symbol, "unknown");
      plat::assign(sg.Laue_Class, "");
      plat::assign(sg.Setting_Choice, "Fixed symmetry operators (no info)");
      // A fixed list is taken as the whole group, so all n operators count as reduced and none are
      // added later.
      nred = n;
      common();
      sg.Num_Generators = n - 1 > 0 ? n - 1 : 0;
      plat::assign(sg.Setting_Type, "Non-Conventional (user-given operators)");
      plat::assign(sg.Crystal_System, "");
    } else {
      // nred goes in as the number of generators and comes back as the number of reduced operators
      // of the group they generate.
      nred = n;
      Group_From_Generators(crystal, centre_code, lattice_index, nred, ws.Rot, ws.Tr, bravais, centre,
                            ngens, letter);
      if (!Error_Flag) {
        plat::assign(sg.HM_Symbol, "unknown");
        crystal_name();
        plat::assign(sg.Setting_Type, "Non-Conventional (user-given operators)");
        common();
        sg.Num_Generators = ngens > 0 ? ngens : 0;
      }
    }
  } else if (mode == "HAL") {
    Generators_From_Hall(crystal, centre_code, lattice_index, nred, ws.Rot, ws.Tr, bravais, centre, ngens, w);
    if (!Error_Flag) {
      // A Hall symbol outside the table has no row to copy, so just the symbol itself is recorded,
      // cut to the 16 characters of the field.
      if (g < 1) plat::assign(sg.Hall_Symbol, plat::cols(w, 1, 16));
      else Copy_Setting_Row(g, sg);
      crystal_name();
      plat::assign(sg.Setting_Type, "Generated from Hall symbol");
      common();
      sg.Num_Generators = ngens > 0 ? ngens : 0;
    }
  } else if (mode == "HMS") {
    const int c = plat::index_of(space_gen, ":");
    // A suffix that names no tabulated setting is refused: the symbol before
    // it would give another setting.
    if (c > 0 && g < 1) {
      Set_Symmetry_Error("Error in the provided symbol/number of the space group");
      return;
    }
    // A setting with a suffix, or one that the HM rules read with another
    // origin, is built from the row's Hall symbol.
    const bool by_hall = g > 0 && (c > 0 || built_from_hall(g));
    if (by_hall) {
      w = plat::fixed(sgt::Space_Group_Settings(g).Hall_Symbol, SYMBOL_LENGTH);
      Generators_From_Hall(crystal, centre_code, lattice_index, nred, ws.Rot, ws.Tr, bravais, centre, ngens, w);
    } else {
      const std::string_view s = c > 0 ? space_gen.substr(0, static_cast<std::size_t>(c - 1)) : space_gen;
      Generators_From_HM(crystal, centre_code, lattice_index, nred, ws.Rot, ws.Tr, bravais, s);
      // The HM routine returns no centre position, so the origin is used.
      centre = FVec<float, 3>{};
    }
    if (!Error_Flag) {
      if (g < 1) {
        plat::assign(sg.HM_Symbol, space_gen.substr(0, std::min<std::size_t>(space_gen.size(), SYMBOL_LENGTH)));
        sg.Num_Generators = 0;
      } else {
        Copy_Setting_Row(g, sg);
      }
      crystal_name();
      if (by_hall) {
        plat::assign(sg.Setting_Type, "Generated from Hall symbol");
        sg.Num_Generators = ngens > 0 ? ngens : 0;
      } else {
        plat::assign(sg.Setting_Type, "IT (Generated from Hermann-Mauguin symbol)");
        if (g > 0) sg.Num_Generators = generators_by_number(sg.Number);
      }
      common();
    }
  } else if (mode == "ITC") {
    // Columns 12 to 120 make 109 characters, so 130 are enough for any row and the lookup cannot
    // fail for lack of room.
    std::string list(130, ' ');
    sgt::Get_Group_Generators(w, list);
    if (sgt::Error_Flag) {
      Set_Symmetry_Error(" Problems in SpaceGroup: " + std::string(plat::trimmed(w)) +
                         " => the HM symbol or the number is incorrect ");
      return;
    }
    int n = 0;
    std::size_t from = 0;
    for (;;) {
      // Cuts the list at each ";". The last item has none after it, so it runs to the end of the
      // text and ends the loop: two separators give three generators.
      const std::size_t to = list.find(';', from);
      const std::string item = list.substr(from, to == std::string::npos ? std::string::npos : to - from);
      ++n;
      FMat<int, 3> r;
      FVec<float, 3> t;
      Op_From_Text(plat::fixed(item, SYMBOL_LENGTH), 1, r, &t);
      if (Error_Flag) return;
      for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) ws.Rot(i, j, n) = r(i, j);
        ws.Tr(i, n) = t(i);
      }
      if (to == std::string::npos) break;
      from = to + 1;
    }
    nred = n;
    Group_From_Generators(crystal, centre_code, lattice_index, nred, ws.Rot, ws.Tr, bravais, centre, ngens, letter);
    if (!Error_Flag) {
      if (g < 1) {
        plat::assign(sg.HM_Symbol, space_gen.substr(0, std::min<std::size_t>(space_gen.size(), SYMBOL_LENGTH)));
      } else {
        Copy_Setting_Row(g, sg);
        plat::assign(sg.Setting_Type, "Generated from explicit IT generators");
      }
      crystal_name();
      common();
      sg.Num_Generators = ngens > 0 ? ngens : 0;
    }
  } else {
    Set_Symmetry_Error(" Problems in SpaceGroup");
    return;
  }

  // 5. Error check.
  if (Error_Flag) {
    // Errors of the building routines arrive here, and a flag raised without a message gets a
    // general one. The steps below rely on a filled workspace.
    if (plat::is_blank(Error_Message)) Set_Symmetry_Error("Error in the provided symbol/number of the space group");
    return;
  }

  // 6. Hexagonal axes.
  const int n = sg.Num_Reduced_Ops;
  for (int k = 2; k <= n; ++k) {
    // Sums the absolute entries of the first two columns. The threefold -y,x-y,z has -1 and -1 in
    // column 2, a sum of 2, and so marks hexagonal axes; the fourfold -y,x,z and the cubic or
    // rhombohedral z,x,y have sums of 1 and do not.
    const int c1 = std::abs(ws.Rot(1, 1, k)) + std::abs(ws.Rot(2, 1, k)) + std::abs(ws.Rot(3, 1, k));
    const int c2 = std::abs(ws.Rot(1, 2, k)) + std::abs(ws.Rot(2, 2, k)) + std::abs(ws.Rot(3, 2, k));
    if (c1 > 1 || c2 > 1) sg.Hexagonal = true;
  }
  Hexagonal_Flag = sg.Hexagonal;

  // 7, 8. Multiplicity and operators.
  const bool centric = sg.Centre_Code == 0 || sg.Centre_Code == 2;
  // A fixed list is complete as given. Otherwise 24 reduced operators with an inversion and 4
  // centring vectors make 2 * 4 * 24 = 192.
  if (fix) sg.Multiplicity = n;
  else sg.Multiplicity = (centric ? 2 : 1) * sg.Centring_Count * n;
  sg.Ops.resize(sg.Multiplicity);
  sg.Op_Symbols.reshape({plat::Bounds{1, sg.Multiplicity}}, std::string(OP_SYMBOL_LENGTH, ' '));
  for (int k = 1; k <= n; ++k)
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) sg.Ops(k).Rot(i, j) = ws.Rot(i, j, k);
      sg.Ops(k).Tr(i) = ws.Tr(i, k);
    }
  if (!fix) {
    int m = n;
    if (centric) {
      for (int k = 1; k <= n; ++k)
        for (int i = 1; i <= 3; ++i) {
          for (int j = 1; j <= 3; ++j) sg.Ops(n + k).Rot(i, j) = -sg.Ops(k).Rot(i, j);
          // Inversion through c takes x to 2c - x, so the operator (R, t) becomes (-R, 2c - t).
          // With c = 1/8 and t = 1/2 this is 1/4 - 1/2 = -1/4, reduced to 3/4.
          const float t = (sg.Centre_Code == 0 ? 2.0f * sg.Centre(i) : 0.0f) - sg.Ops(k).Tr(i);
          sg.Ops(n + k).Tr(i) = reduced(t);
        }
      m = 2 * n;
    }
    for (int c = 2; c <= sg.Centring_Count; ++c)
      for (int j = 1; j <= m; ++j) {
        // Each centring vector gets a block of m operators in the order of the first block: with m
        // = 48, operator 5 under vector 3 lands at 2 * 48 + 5 = 101. The orbit calculation depends
        // on this order.
        Symmetry_Operator_Type& o = sg.Ops((c - 1) * m + j);
        o.Rot = sg.Ops(j).Rot;
        for (int i = 1; i <= 3; ++i) o.Tr(i) = reduced(sg.Ops(j).Tr(i) + sg.Centring_Vectors(i, c));
      }
  }

  // 9. Texts.
  for (int k = 1; k <= sg.Multiplicity; ++k) Op_To_Text(sg.Ops(k).Rot, sg.Ops(k).Tr, sg.Op_Symbols(k));

  // 10. Classes of a group that no table row describes.
  // A trigonal class "-3m" (or "-3" on rhombohedral axes) is named as the
  // reflection and multiplicity tables name it, by its axes.
  if (g < 1) {
    if (fix) {
      // A fixed list holds the centring copies and inversion images of its
      // operators: the classes are those of one operator per rotation, the
      // inversion images left out.
      Space_Group_Type classes;
      classes.Centre_Code = sg.Centre_Code;
      classes.Hexagonal = sg.Hexagonal;
      classes.Ops.resize(sg.Multiplicity);
      int m = 0;
      for (int k = 1; k <= sg.Multiplicity; ++k) {
        const FMat<int, 3>& r = sg.Ops(k).Rot;
        bool seen = false;
        for (int j = 1; j <= m && !seen; ++j) {
          const FMat<int, 3>& q = classes.Ops(j).Rot;
          bool minus = true;
          for (int i = 1; i <= 3; ++i)
            for (int l = 1; l <= 3; ++l) minus = minus && q(i, l) == -r(i, l);
          // With an inversion in the group, a rotation and its negative count as one. Without it
          // they stay apart, since both may be real operators of the group.
          seen = q == r || (sg.Centre_Code != 1 && minus);
        }
        if (!seen) classes.Ops(++m) = sg.Ops(k);
      }
      classes.Num_Reduced_Ops = m;
      Point_Group_Of_Ops(classes, sg.Laue_Class, sg.Point_Group);
    } else {
      // Here the first Num_Reduced_Ops entries of sg.Ops are already the reduced operators, so no
      // filtering is needed.
      Point_Group_Of_Ops(sg, sg.Laue_Class, sg.Point_Group);
    }
    const std::string_view laue = plat::trimmed(sg.Laue_Class);
    if (laue == "-3m") plat::assign(sg.Laue_Class, sg.Hexagonal ? "-3m1" : "-3m R");
    else if (laue == "-3" && !sg.Hexagonal) plat::assign(sg.Laue_Class, "-3 R");
  }

  // 11. Inversion off the origin.
  if (sg.Centre_Code == 0 && n + 1 <= sg.Multiplicity) {
    // Operator n + 1 is the inversion image of operator 1, the identity, and so the inversion
    // itself with its translation; its text must already have been written in step 9.
    const std::string t = std::string(plat::trimmed(sg.Centrosymmetry)) + "  Gen(-1):" +
                          std::string(plat::trimmed(sg.Op_Symbols(n + 1)));
    plat::assign(sg.Centrosymmetry, t);
  }

  // 12. Identification of a group built from generators.
  if (mode == "GEN") Complete_SpaceGroup_Info(sg);

  // 13, 14. Special positions.
  if (plat::is_blank(sg.HM_Symbol)) return;
  wyckoff_positions(sg);

  // 15.
  sg.HM_Symbol = sg.HM_Symbol.substr(0, 1) + strings::Lowercase_Copy(sg.HM_Symbol.substr(1));
}

// Looks the group up by its Hall symbol and returns an empty string when that is blank or not
// tabulated.
std::string Tabulated_HM_Symbol(const Space_Group_Type& group) {
  if (plat::is_blank(group.Hall_Symbol)) return "";
  if (!sgt::Space_Group_Settings.allocated()) sgt::Fill_Settings_Table();
  std::string hall = group.Hall_Symbol;
  // row_by_hall raises only the table's side, so the symbol must be raised here.
  for (char& c : hall) c = plat::upper(c);
  // When several rows share the Hall symbol, the first one supplies the HM symbol.
  const int row = row_by_hall(hall);
  if (row < 1) return "";
  std::string hm(plat::trimmed(sgt::Space_Group_Settings(row).HM_Symbol));
  const std::size_t colon = hm.find(':');
  // The lattice letter and anything from the colon on keep their case: "P N N N:1" becomes "P n n
  // n:1". Without a colon, find returns npos and the loop runs to the end.
  for (std::size_t i = 1; i < hm.size() && i < colon; ++i) hm[i] = plat::lower(hm[i]);
  return hm;
}

}  // namespace quarzel::symmetry
