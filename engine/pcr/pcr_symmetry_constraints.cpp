// The last step of a PCR reading: the opposite propagation vectors of the
// phases that ask for them, the d-spacing limits of "DLIM", and, in a job
// with automatic numbering, the refinement keywords of each phase (VARY,
// FIX, FIX_, SAME) applied to its cell, position, displacement and moment
// code words, the cell codes tied by the Laue class and every atom's code
// words made to obey its site symmetry.  The whole pass is traced in the
// file named after the job with "_debug.inf".
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pcr/pcr_codes.h"
#include "engine/pcr/pcr_codes_slots.h"
#include "engine/pcr/pcr_lines.h"
#include "engine/pcr/pcr_phase_profile.h"
#include "engine/pcr/pcr_reader.h"
#include "engine/pcr/pcr_symmetry_constraints.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/magnetic/moment_constraints.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/math_state.h"
#include "quarzel/math/strings_numbers.h"
#include "quarzel/math/strings_state.h"
#include "quarzel/symmetry/symmetry_lattice.h"
#include "quarzel/symmetry/symmetry_site.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace engine::pcr {

namespace st = engine::state;
namespace qm = quarzel::math;
namespace qy = quarzel::symmetry;
using plat::FArray;
using plat::FVec;

namespace {

constexpr int TRACE_UNIT = 98;
constexpr int MAX_LABELS = 48;
constexpr int MAX_FIX_SPECIES = 10;
constexpr int MAX_SAME_WORDS = 20;
constexpr int LABEL_LENGTH = st::ATOM_LABEL_LENGTH;

// Slots of an atom.
constexpr int BISO = 4, MOMENT = 6, BETA = 13;

struct Label_List {
  std::vector<std::string> labels;  // LABEL_LENGTH characters each
  void add(std::string_view label) {
    if (static_cast<int>(labels.size()) < MAX_LABELS) labels.push_back(plat::fixed(label, LABEL_LENGTH));
  }
  bool has(std::string_view label) const {
    const std::string l = plat::fixed(label, LABEL_LENGTH);
    for (const std::string& x : labels)
      if (x == l) return true;
    return false;
  }
};

// The label lists of one kind of keyword: "xyz_", "x_", "y_", " z_", "b_".
enum Label_Kind { XYZ, X, Y, Z, B, LABEL_KINDS };
constexpr std::array<std::string_view, LABEL_KINDS> LABEL_KEYS = {"xyz_", "x_", "y_", " z_", "b_"};

// The refinement keywords of one phase.
struct Keyword_State {
  bool Vary_Xyz = false, Vary_Moment = false, Vary_B = false, Vary_Cell = false;
  bool Fix_Xyz = false, Fix_Moment = false, Fix_B = false, Fix_Cell = false;
  float Mult_Xyz = 0.0f, Mult_Moment = 0.0f, Mult_B = 0.0f;
  std::array<Label_List, LABEL_KINDS> Vary_Labels, Fix_Labels;
  std::vector<std::string> Fix_Species;  // 4 characters each
  std::vector<std::string> Same_Words;   // 12 characters each
  std::vector<int> Same_Numbers;         // one per pair of words
};

int& L() { return st::Maximum_Lcode; }

bool tracing = false;

void Trace(std::string_view line) {
  if (tracing) plat::io::write_record(TRACE_UNIT, line);
}

std::string f(std::string_view fmt, std::initializer_list<plat::fio::OutItem> items) {
  return plat::fio::format(fmt, items);
}

// 0-based position of the first occurrence of w in s at or after from.
std::size_t Find(std::string_view s, std::string_view w, std::size_t from = 0) {
  return from > s.size() ? std::string_view::npos : s.find(w, from);
}

// The real read free-format from text starting two characters after the
// keyword that ends just before position end (0-based); 1.0 when none can
// be read.  skip 0 reads from the character right after the keyword.
float Number_After_Keyword(std::string_view text, std::size_t end, std::size_t skip = 1) {
  float v = 1.0f;
  const std::size_t from = end + skip;
  if (from >= text.size()) return 1.0f;
  if (plat::fio::read_list_text(text.substr(from), {&v}) != 0) return 1.0f;
  return v;
}

// The first "b" of text standing as a word of its own or as the start of a
// "b_" label keyword (never a letter inside a longer word such as an atom
// label "Rb1" or "xyz_b1"); npos when there is none.
std::size_t Find_B(std::string_view text) {
  auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
  for (std::size_t p = text.find('b'); p != std::string_view::npos; p = text.find('b', p + 1)) {
    if (p > 0 && word_char(text[p - 1])) continue;
    if (p + 1 < text.size() && std::isalnum(static_cast<unsigned char>(text[p + 1]))) continue;
    return p;
  }
  return std::string_view::npos;
}

bool Followed_By_Underscore(std::string_view text, std::size_t p, std::size_t len) {
  return p + len < text.size() && text[p + len] == '_';
}

// "DLIM" at position p (0-based) of text: the pattern number and the limit
// read from two characters after the word.
void Apply_Dlim(int iph, std::string_view text, std::size_t p) {
  int n_pat = 0;
  float dlim = 0.0f;
  const std::size_t from = p + 5;
  const bool ok = from < text.size() && plat::fio::read_list_text(text.substr(from), {&n_pat, &dlim}) == 0;
  st::Write_Line(" Values of n_pat and dlim: " + f("(I4,F12.5)", {n_pat, dlim}));
  if (!ok || n_pat < 1 || n_pat > st::MAX_PATTERNS) {
    st::Write_Line(" => W A R N I N G: Dlim not applied!");
    return;
  }
  st::Phase_Dlim(iph, n_pat) = dlim;
}

// Every "DLIM" of text from position from on.
void Dlim_From(int iph, std::string_view text, std::size_t from) {
  for (std::size_t p = Find(text, "DLIM", from); p != std::string_view::npos; p = Find(text, "DLIM", p + 4))
    Apply_Dlim(iph, text, p);
}

// Keywords of the phase name.
void Name_Keywords(int iph, Keyword_State& k) {
  const std::string name = st::Phase_Name(iph);
  const std::size_t iv = name.find("VARY"), ifx = name.find("FIX");
  std::string_view vary, fix;
  if (iv != std::string::npos) {
    if (ifx == std::string::npos)
      vary = std::string_view(name).substr(iv);
    else if (ifx > iv)
      vary = std::string_view(name).substr(iv, ifx - iv + 1);
  }
  if (ifx != std::string::npos) fix = std::string_view(name).substr(ifx);
  const std::size_t vary_at = iv == std::string::npos ? 0 : iv;
  const std::size_t fix_at = ifx == std::string::npos ? 0 : ifx;

  if (const std::size_t p = vary.find("xyz"); p != std::string_view::npos) {
    k.Vary_Xyz = true;
    k.Mult_Xyz = Number_After_Keyword(name, vary_at + p + 3);
  }
  if (const std::size_t p = vary.find("mxmymz"); p != std::string_view::npos) {
    k.Vary_Moment = true;
    k.Mult_Moment = Number_After_Keyword(name, vary_at + p + 6);
  }
  if (const std::size_t p = Find_B(vary); p != std::string_view::npos) {
    k.Vary_B = true;
    k.Mult_B = Number_After_Keyword(name, vary_at + p + 1);
  }
  if (vary.find("cell") != std::string_view::npos) k.Vary_Cell = true;
  if (fix.find("xyz") != std::string_view::npos) k.Fix_Xyz = true;
  if (fix.find("mxmymz") != std::string_view::npos) k.Fix_Moment = true;
  if (Find_B(fix) != std::string_view::npos) k.Fix_B = true;
  if (fix.find("cell") != std::string_view::npos) k.Fix_Cell = true;

  if (tracing) {
    const std::string_view trimmed = plat::trimmed(name);
    auto at = [](std::size_t p) { return p == std::string::npos ? 0 : static_cast<int>(p) + 1; };
    Trace(" => Positions of VARY and FIX: " + f("(2I5)", {at(iv), at(ifx)}));
    Trace("  " + std::string(trimmed));
    const std::size_t px = fix.find(" xyz"), pm = fix.find(" mxmymz");
    Trace(" => " + std::string(trimmed) + f("(I5)", {px == std::string_view::npos ? 0 : static_cast<int>(fix_at + px) + 1}) +
          " <-- Position of xyz");
    Trace(" => " + std::string(trimmed) + f("(I5)", {pm == std::string_view::npos ? 0 : static_cast<int>(fix_at + pm) + 1}) +
          " <-- Position of mxmymz");
  }
}

// Every label keyword of line adds the label after it (up to its first
// blank, at most six characters) to the lists of its kind.
void Label_Keywords(std::string_view line, std::array<Label_List, LABEL_KINDS>& lists) {
  for (int kind = 0; kind < LABEL_KINDS; ++kind) {
    const std::string_view key = LABEL_KEYS[static_cast<std::size_t>(kind)];
    for (std::size_t p = line.find(key); p != std::string_view::npos; p = line.find(key, p + key.size())) {
      std::string_view rest = line.substr(p + key.size());
      rest = rest.substr(0, std::min(rest.find(' '), std::size_t{LABEL_LENGTH}));
      lists[static_cast<std::size_t>(kind)].add(rest);
    }
  }
}

// The words of text, each cut to len characters, at most max of them.
std::vector<std::string> Words(std::string_view text, int max, int len) {
  FArray<std::string, 1> dire(max);
  for (int i = 1; i <= max; ++i) dire(i) = plat::blank(static_cast<std::size_t>(len));
  int n = 0;
  quarzel::strings::Split_Quoted_Words(text, dire, n);
  quarzel::strings::Clear_String_Error();
  n = std::min(n, max);
  std::vector<std::string> words;
  for (int i = 1; i <= n; ++i) words.push_back(dire(i));
  return words;
}

// A "SAME" line: the pairs of species and values, one new parameter number
// per pair, and the minus signs of the negative values blanked in the
// stored line (so that a rewritten file does not set the values again).
// A "-" inside a species name ("O-2") stays.
void Same_Line(std::string& stored, std::string_view line, std::size_t lead, Keyword_State& k) {
  const std::string_view text = line.size() > 9 ? line.substr(9) : std::string_view();
  k.Same_Words = Words(text, MAX_SAME_WORDS, 12);
  const int q = static_cast<int>(k.Same_Words.size()) / 2;
  k.Same_Numbers.clear();
  for (int i = 1; i <= q; ++i) k.Same_Numbers.push_back(L() + i);
  L() += q;

  // Positions of the words in the stored line, in order.
  std::size_t from = lead + 9;
  for (std::size_t w = 0; w < k.Same_Words.size(); ++w) {
    const std::string word(plat::trimmed(k.Same_Words[w]));
    const std::size_t p = word.empty() ? std::string::npos : Find(stored, word, from);
    if (p == std::string::npos) break;
    if (w % 2 == 1 && stored[p] == '-') stored[p] = ' ';
    from = p + word.size();
  }
}

// The command lines of the phase.
void Command_Keywords(int iph, Keyword_State& k) {
  for (int c = 1; c <= st::N_Commands(iph); ++c) {
    std::string& stored = st::Phase_Commands(c, iph);
    const std::size_t lead = std::min(stored.find_first_not_of(' '), stored.size());
    const std::string line = plat::adjustl(stored);
    const std::string_view head = std::string_view(line).substr(0, 4);
    if (head == "DLIM") {
      Apply_Dlim(iph, line, 0);
      Dlim_From(iph, line, 5);
    } else if (head == "VARY") {
      if (const std::size_t p = line.find("xyz"); p != std::string::npos && !Followed_By_Underscore(line, p, 3)) {
        k.Vary_Xyz = true;
        k.Mult_Xyz = Number_After_Keyword(line, p + 3);
      }
      if (const std::size_t p = line.find("mxmymz"); p != std::string::npos && !Followed_By_Underscore(line, p, 6)) {
        k.Vary_Moment = true;
        k.Mult_Moment = Number_After_Keyword(line, p + 6, 0);
      }
      if (const std::size_t p = Find_B(line); p != std::string::npos && !Followed_By_Underscore(line, p, 1)) {
        k.Vary_B = true;
        k.Mult_B = Number_After_Keyword(line, p + 1);
      }
      if (line.find("cell") != std::string::npos) k.Vary_Cell = true;
      Label_Keywords(line, k.Vary_Labels);
    } else if (head == "FIX_") {
      k.Fix_Species = Words(line.size() > 7 ? std::string_view(line).substr(7) : std::string_view(),
                            MAX_FIX_SPECIES, 4);
    } else if (head == "SAME") {
      Same_Line(stored, line, lead, k);
    } else if (head == "FIX ") {
      if (const std::size_t p = line.find("xyz"); p != std::string::npos && !Followed_By_Underscore(line, p, 3))
        k.Fix_Xyz = true;
      if (const std::size_t p = Find_B(line); p != std::string::npos && !Followed_By_Underscore(line, p, 1))
        k.Fix_B = true;
      if (line.find("cell") != std::string::npos) k.Fix_Cell = true;
      Label_Keywords(line, k.Fix_Labels);
    }
  }
}

// Opposite propagation vectors of a phase whose Nvk was given negative.
void Opposite_Vectors(int iph) {
  const int n = std::clamp(st::Nvk(iph), 0, st::MAX_KVECTORS);
  for (int kv = 1; kv <= n; ++kv) {
    for (int j = 1; j <= 3; ++j) {
      float& c = st::Kvec_Mult(j, kv, iph);
      if (st::Aut_Flag && detail::Code_Number(c) == 0 && std::fabs(c) > 1.0E-4f) {
        ++L();
        c = detail::Code_Word(L(), c);
      }
    }
    if (n + kv > st::MAX_KVECTORS) continue;
    for (int j = 1; j <= 3; ++j) {
      st::Kvec(j, n + kv, iph) = -st::Kvec(j, kv, iph);
      st::Kvec_Mult(j, n + kv, iph) = -st::Kvec_Mult(j, kv, iph);
    }
  }
  st::Nvk(iph) = std::min(2 * n, st::MAX_KVECTORS);
}

// The cell code words of the phase in every pattern.
void Cell_Codes(int iph, const Keyword_State& k) {
  for (int ip = 1; ip <= std::clamp(st::N_Patterns, 0, st::MAX_PATTERNS); ++ip) {
    for (int s = 6; s <= 11; ++s) {
      float& c = st::Phase_Param_Mult(iph, s, ip);
      if (k.Vary_Cell && std::fabs(c) < 0.001f) c = 1.0f;
      if (k.Fix_Cell) c = 0.0f;
    }
    CELL_const(iph, ip, &L());
  }
}

bool Below(float c) { return std::fabs(c) < 0.001f; }

// A new parameter number with multiplier 1 for each B code word of the atom
// that is not refined (the six betas of an anisotropic atom, else Biso).
void Vary_B_Codes(int a, bool aniso) {
  const int first = aniso ? BETA : BISO, last = aniso ? BETA + 5 : BISO;
  for (int s = first; s <= last; ++s)
    if (Below(st::Xl_Mult(s, a))) st::Xl_Mult(s, a) = 10.0f * static_cast<float>(++L()) + 1.0f;
}

FVec<float, 3> Position(int a) { return {{st::xl(1, a), st::xl(2, a), st::xl(3, a)}}; }

// A position code word the site changed in a code word that carried a
// number, which the job gave: the atom, the coordinate and the two words.
struct Site_Change {
  int atom, coordinate;
  float before, after;
};
std::vector<Site_Change> Site_Changes;

std::string Code_Text(float c) { return std::string(plat::trimmed(plat::adjustl(f("(F10.2)", {c})))); }

// Says, on the screen and in the listing, which position code words of
// atom a the site symmetry changed, and keeps them for the numbering check.
// With automatic numbering only the words that carried a number count (the
// program numbers the others itself).
void Report_Site_Codes(int a, const FVec<float, 3>& before, const FVec<float, 3>& after) {
  static constexpr std::array<char, 3> XYZ_NAMES = {'x', 'y', 'z'};
  const std::string label(plat::trimmed(st::Atom_Label(a)));
  for (int i = 1; i <= 3; ++i) {
    if (after(i) == before(i) || (st::Aut_Flag && detail::Code_Number(before(i)) < 1)) continue;
    const char c = XYZ_NAMES[static_cast<std::size_t>(i - 1)];
    std::string why = std::string("its site fixes ") + c;
    const int n = detail::Code_Number(after(i));
    for (int j = 1; j <= 3 && n >= 1; ++j)
      if (j != i && detail::Code_Number(after(j)) == n) {
        why = std::string("its site ties ") + c + " to " + XYZ_NAMES[static_cast<std::size_t>(j - 1)];
        break;
      }
    st::Write_Line_Listed(" => Atom " + label + ": " + why + ", the code " + Code_Text(before(i)) + " of " + c +
                          " is set to " + Code_Text(after(i)));
    Site_Changes.push_back({a, i, before(i), after(i)});
  }
}

// The position code words of the atoms of phase iph in a job whose
// parameters are numbered by hand: coordinates the site fixes are not
// refined, coordinates it ties follow their leader.
void Numbered_Site_Codes(int iph, int offset) {
  const qy::Space_Group_Type& group = st::Phase_Space_Group(iph);
  const int nat = std::clamp(st::Nat(iph), 0, std::max(st::MAX_ATOMS - offset, 0));
  for (int a = offset + 1; a <= offset + nat; ++a) {
    FVec<float, 3> codes{{st::Xl_Mult(1, a), st::Xl_Mult(2, a), st::Xl_Mult(3, a)}};
    if (detail::Code_Number(codes(1)) < 1 && detail::Code_Number(codes(2)) < 1 && detail::Code_Number(codes(3)) < 1)
      continue;
    const FVec<float, 3> before = codes;
    Numbered_Position_Codes(Position(a), group, codes);
    Report_Site_Codes(a, before, codes);
    for (int i = 1; i <= 3; ++i) st::Xl_Mult(i, a) = codes(i);
  }
}

// How many code words carry each parameter number 1 to top.
std::vector<int> Number_Counts(int top) {
  std::vector<int> count(static_cast<std::size_t>(std::max(top, 0)) + 1, 0);
  detail::For_Each_Code_Slot([&](const detail::Code_Slot& s) {
    const int n = detail::Code_Number(*s.Word);
    if (n >= 1 && n <= top) ++count[static_cast<std::size_t>(n)];
  });
  return count;
}

// A parameter number that the site changes left without any code word
// would be a hole in the normal matrix: the numbers above it move down and
// the count of refined parameters with them.  A job whose limit or
// linear-restraint lines name parameters by number is refused instead,
// naming the atoms and coordinates.
void Close_Site_Holes(const std::vector<int>& used_before) {
  const int top = static_cast<int>(used_before.size()) - 1;
  const std::vector<int> used = Number_Counts(top);
  std::vector<int> freed;
  for (int k = 1; k <= top; ++k)
    if (used_before[static_cast<std::size_t>(k)] > 0 && used[static_cast<std::size_t>(k)] == 0) freed.push_back(k);
  if (freed.empty()) return;
  if (st::Nre > 0 || st::NLI > 0) {
    for (const Site_Change& c : Site_Changes) {
      const int n = detail::Code_Number(c.before);
      if (std::find(freed.begin(), freed.end(), n) == freed.end()) continue;
      detail::Set_Error({" => Atom " + std::string(plat::trimmed(st::Atom_Label(c.atom))) + ": the code " +
                     Code_Text(c.before) + " of " + "xyz"[c.coordinate - 1] + " refines parameter " +
                     std::to_string(n) + ", which its site fixes",
                 " => Set the code to 0 and number the parameters again: limit and linear-restraint lines name "
                 "them by number"});
      return;
    }
  }
  std::vector<int> new_number(static_cast<std::size_t>(top) + 1);
  for (int k = 1, gone = 0; k <= top; ++k) {
    if (std::find(freed.begin(), freed.end(), k) != freed.end()) ++gone;
    new_number[static_cast<std::size_t>(k)] = k - gone;
  }
  bool moved = false;
  detail::For_Each_Code_Slot([&](const detail::Code_Slot& s) {
    const int n = detail::Code_Number(*s.Word);
    if (n < 1 || n > top || new_number[static_cast<std::size_t>(n)] == n) return;
    *s.Word = detail::Code_Word(new_number[static_cast<std::size_t>(n)], detail::Code_Multiplier(*s.Word, n));
    moved = true;
  });
  const int given = st::N_Refined;
  for (int k : freed)
    if (k <= given) --st::N_Refined;
  if (st::N_Refined != given)
    st::Write_Line_Listed(" => Number of refined parameters: " + std::to_string(st::N_Refined) + " instead of " +
                          std::to_string(given) +
                          (moved ? ", the parameters above a freed number numbered one lower for each" : ""));
  Highest_Code_Number(L());
}

// The constraints and keywords on atom a (the s-th of phase iph, whose
// first atom follows the first offset atoms of the job).
void Atom_Steps(int iph, int offset, int s, const Keyword_State& k) {
  const int a = offset + s;
  auto code = [a](int slot) -> float& { return st::Xl_Mult(slot, a); };
  int& nt = st::N_t(a);

  // Step 1: betas from an isotropic B.
  if (nt == -2 || nt == -3 || nt == -5) {
    nt = -nt;
    FVec<float, 6> beta{}, codes{};
    Biso_To_Betas(iph, st::xl(BISO, a), code(BISO), beta, codes);
    for (int j = 1; j <= 6; ++j) {
      st::xl(BETA + j - 1, a) = beta(j);
      code(BETA + j - 1) = codes(j);
    }
    st::xl(BISO, a) = 0.0f;
    code(BISO) = 0.0f;
  }
  const bool aniso = nt == 2 || nt == 3 || nt == 5;
  const std::string& label = st::Atom_Label(a);

  // Steps 2 and 3.
  if (k.Vary_B) Vary_B_Codes(a, aniso);
  if (k.Vary_Labels[B].has(label)) Vary_B_Codes(a, aniso);

  // Step 4: an earlier atom of the phase at the same place.
  const FVec<float, 3> x = Position(a);
  for (int e = a - 1; e > offset; --e) {
    const FVec<float, 3> y = Position(e);
    if (st::N_t(e) != nt || !qm::Real_Vectors_Close(x, y, 3)) continue;
    for (int i = 1; i <= 3; ++i) {
      st::xl(i, a) = st::xl(i, e);
      code(i) = st::Xl_Mult(i, e);
    }
    if (st::N_t(e) == 0)
      code(BISO) = st::Xl_Mult(BISO, e);
    else
      for (int j = BETA; j <= BETA + 5; ++j) code(j) = st::Xl_Mult(j, e);
    return;
  }

  // Step 5: the site stabilizer.
  const qy::Space_Group_Type& group = st::Phase_Space_Group(iph);
  int order = 0;
  FArray<int, 1> ops(quarzel::magnetic::MAX_STABILIZER);
  FArray<float, 2> trans(3, quarzel::magnetic::MAX_STABILIZER);
  qy::Site_Stabilizer(qm::Reduce_To_Cell(x), group, order, ops, trans);

  // Steps 6 to 9: VARY.
  if (k.Vary_Labels[XYZ].has(label))
    for (int i = 1; i <= 3; ++i)
      if (Below(code(i))) code(i) = 1.0f;
  for (int i = 1; i <= 3; ++i)
    if (k.Vary_Labels[X + i - 1].has(label) && Below(code(i))) code(i) = 1.0f;
  if (k.Vary_Xyz)
    for (int i = 1; i <= 3; ++i)
      if (Below(code(i))) code(i) = k.Mult_Xyz;
  if (k.Vary_Moment && (nt == 1 || nt == 3))
    for (int i = MOMENT; i <= MOMENT + 2; ++i)
      if (Below(code(i))) code(i) = k.Mult_Moment;

  // Steps 10 and 11: FIX_ and SAME by species.
  const std::string typ = plat::fixed(st::Typ(a), 4);
  for (const std::string& w : k.Fix_Species)
    if (plat::fixed(w, 4) == typ) {
      for (int slot = 1; slot <= st::ATOM_SLOTS; ++slot) code(slot) = 0.0f;
      break;
    }
  for (std::size_t p = 0; p < k.Same_Numbers.size(); ++p) {
    if (plat::fixed(k.Same_Words[2 * p], 4) != typ) continue;
    float v = 0.0f;
    if (plat::fio::read_list_text(k.Same_Words[2 * p + 1], {&v}) == 0 && v < 0.0f) st::xl(BISO, a) = std::fabs(v);
    code(BISO) = 10.0f * static_cast<float>(k.Same_Numbers[p]) + 1.0f;
    break;
  }

  // Steps 12 to 17: FIX.
  if (k.Fix_Labels[XYZ].has(label))
    for (int i = 1; i <= 3; ++i) code(i) = 0.0f;
  for (int i = 1; i <= 3; ++i)
    if (k.Fix_Labels[X + i - 1].has(label)) code(i) = 0.0f;
  if (k.Fix_Labels[B].has(label)) {
    if (aniso)
      for (int j = BETA; j <= BETA + 5; ++j) code(j) = 0.0f;
    else
      code(BISO) = 0.0f;
  }
  if (k.Fix_Xyz)
    for (int i = 1; i <= 3; ++i) code(i) = 0.0f;
  if (k.Fix_Moment)
    for (int i = MOMENT; i <= MOMENT + 2; ++i) code(i) = 0.0f;
  if (k.Fix_B) {
    code(BISO) = 0.0f;
    if (aniso)
      for (int j = BETA; j <= BETA + 5; ++j) code(j) = 0.0f;
  }

  // Steps 18 to 20: the site symmetry.
  const std::optional<int> unit = tracing ? std::optional<int>(TRACE_UNIT) : std::nullopt;
  FVec<float, 3> pos{{code(1), code(2), code(3)}};
  const FVec<float, 3> given = pos;
  Get_atompos_ctr(x, group, L(), pos, order, &ops, &trans, unit);
  Report_Site_Codes(a, given, pos);
  for (int i = 1; i <= 3; ++i) code(i) = pos(i);
  if (aniso) {
    FVec<float, 6> beta{}, codes{};
    for (int j = 1; j <= 6; ++j) {
      beta(j) = st::xl(BETA + j - 1, a);
      codes(j) = code(BETA + j - 1);
    }
    get_atombet_ctr(x, beta, group, L(), codes, order, &ops, &trans, unit);
    for (int j = 1; j <= 6; ++j) {
      st::xl(BETA + j - 1, a) = beta(j);
      code(BETA + j - 1) = codes(j);
    }
  }
  if ((nt == 1 || (nt == 3 && st::Magnetic_Group_Phase(iph))) && st::Jbt(iph) != -10) {
    FVec<float, 3> moment{{st::xl(MOMENT, a), st::xl(MOMENT + 1, a), st::xl(MOMENT + 2, a)}};
    FVec<float, 3> codes{{code(MOMENT), code(MOMENT + 1), code(MOMENT + 2)}};
    quarzel::magnetic::Moment_Site_Constraints(x, moment, st::Phase_Magnetic_Group(iph), L(), codes, order, &ops,
                                               &trans, unit);
    for (int i = 0; i < 3; ++i) {
      st::xl(MOMENT + i, a) = moment(i + 1);
      code(MOMENT + i) = codes(i + 1);
    }
  }
}

void Phase_Pass(int iph, int offset) {
  if (st::Nvk_Was_Negative(iph) == 'Y') Opposite_Vectors(iph);

  const qy::Space_Group_Type& group = st::Phase_Space_Group(iph);
  Trace("    Space Group        of phase: " + f("(I3,2X,A)", {iph, group.HM_Symbol}));
  Trace("    Space Group number of phase: " + f("(I3,A,I4)", {iph, " -> ", group.Number}));
  Trace("    Hall Symbol of Space Group : " + group.Hall_Symbol);
  Trace("    Maximum_Lcode before CELL_const: " + f("(I6)", {L()}));

  Dlim_From(iph, st::Phase_Name(iph), 0);
  const int jbt = st::Jbt(iph);
  const bool atoms = jbt == 0 || std::abs(jbt) == 6 || std::abs(jbt) == 10;
  if (!st::Aut_Flag) {
    // Codes numbered by hand obey the site symmetry too: none are refined
    // in a job whose count of refined parameters is 0, and the searches of
    // starting structures (Cry 2 and 3) move their atoms from a start that
    // is no site.
    if (atoms && st::N_Refined > 0 && st::Cry != 2 && st::Cry != 3) {
      qy::Set_Lattice_From_Symbol(std::string(1, group.Lattice_Type));
      qy::Clear_Symmetry_Error();
      Numbered_Site_Codes(iph, offset);
    }
    return;
  }

  Keyword_State k;
  Name_Keywords(iph, k);
  Command_Keywords(iph, k);
  Trace("    Multiplier for    xyz: " + f("(F10.4)", {k.Mult_Xyz}));
  Trace("    Multiplier for      b: " + f("(F10.4)", {k.Mult_B}));
  Trace("    Multiplier for mxmymz: " + f("(F10.4)", {k.Mult_Moment}));

  Cell_Codes(iph, k);
  Trace("    Maximum_Lcode  after CELL_const: " + f("(I6)", {L()}));

  if (!atoms) return;
  qy::Set_Lattice_From_Symbol(std::string(1, group.Lattice_Type));
  qy::Clear_Symmetry_Error();
  const int nat = std::clamp(st::Nat(iph), 0, std::max(st::MAX_ATOMS - offset, 0));
  for (int s = 1; s <= nat; ++s) Atom_Steps(iph, offset, s, k);
  Trace("    Maximum_Lcode after Get_atompos_ctr/get_atombet_ctr: " + f("(I6)", {L()}));
}

}  // namespace

void Symmetry_Constraints_Pcr(bool trace) {
  Highest_Code_Number(L());
  qm::Set_Tolerance(0.001f);

  tracing = false;
  if (trace) {
    const std::string file = std::string(plat::trimmed(st::Job_Code)) + "_debug.inf";
    tracing = plat::io::open(TRACE_UNIT, {.file = file,
                                          .status = plat::io::Status::Replace,
                                          .action = plat::io::Action::Write}) == 0;
  }
  const std::string dashes = "    " + std::string(65, '-');
  Trace(dashes);
  Trace("    Debug symmetry constraints on PCR-file: " + std::string(plat::trimmed(st::Job_Code)) + ".pcr");
  Trace(dashes);

  Site_Changes.clear();
  const std::vector<int> used_before = st::Aut_Flag ? std::vector<int>() : Number_Counts(L());
  int offset = 0;
  for (int iph = 1; iph <= std::clamp(st::Nph, 0, st::MAX_PHASES); ++iph) {
    Phase_Pass(iph, offset);
    offset = std::min(offset + std::max(st::Nat(iph), 0), st::MAX_ATOMS);
  }
  if (!st::Aut_Flag) Close_Site_Holes(used_before);

  qm::Reset_Tolerance();
  if (tracing) plat::io::close(TRACE_UNIT);
  tracing = false;
}

}  // namespace engine::pcr
