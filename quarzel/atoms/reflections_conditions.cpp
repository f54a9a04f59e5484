/*
 * Finds the reflection conditions of a space group by trial. Each table row names a family of
 * reflections, a rule and the classes of group it concerns; the rule is accepted when Hkl_Absent
 * reports as absent every tested reflection that breaks it. One template runs the integral, zonal
 * and serial tables and prints the accepted conditions by their text numbers.
 * Get_Reflection_Conditions sends the same three listings to a scratch unit and reads them back as
 * lines. The texts are shared by all searches and are filled before the first one prints.
 */
#include "quarzel/atoms/reflections_conditions.h"

#include <functional>
#include <string_view>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/atoms/reflections_hkl.h"
#include "quarzel/atoms/reflections_texts_data.h"
#include "quarzel/math/strings_text.h"

namespace quarzel::reflections {

// Every entry has its full length from the start, but stays blank until
// Fill_Reflection_Condition_Texts has run.
std::array<std::string, NUM_REFLECTION_CONDITIONS> Reflection_Condition_Texts = [] {
  std::array<std::string, NUM_REFLECTION_CONDITIONS> t;
  for (auto& s : t) s.assign(CONDITION_TEXT_LENGTH, ' ');
  return t;
}();
bool Condition_Texts_Filled = false;

void Fill_Reflection_Condition_Texts() {
  for (int i = 0; i < NUM_REFLECTION_CONDITIONS; ++i)
    Reflection_Condition_Texts[static_cast<std::size_t>(i)] =
        plat::fixed(Reflection_Condition_Source_Texts[static_cast<std::size_t>(i)], CONDITION_TEXT_LENGTH);
  // Later searches see the flag and skip the copying, so an entry changed after this point stays
  // changed until this function is called again.
  Condition_Texts_Filled = true;
}

namespace {

using Hkl = FVec<int, 3>;
using quarzel::symmetry::Space_Group_Type;

// These 13 consecutive values contain every remainder for the divisors 2, 3, 4 and 6 used by the
// rules.
constexpr int RANGE = 6;  // running indices take -6 .. 6

// Which groups test a condition.
enum Groups : unsigned {
  // One bit per class, so that a row can name several classes and a group can belong to several. A
  // row is tested when the two sets share a bit; group_class always sets ANY, so rows marked ANY
  // are tested for every group.
  MONO = 1, ORTHO = 2, TETRA = 4, CUBIC = 8, HEX_FAMILY = 16, HEX_6M = 32, ANY = 64
};

// The remainder is compared with 0 and not with 1 because % keeps the sign of a negative index: -3
// % 2 is -1, which still has to count as odd.
bool odd(int x) { return x % 2 != 0; }
bool not4(int x) { return x % 4 != 0; }
bool not3(int x) { return x % 3 != 0; }
bool not6(int x) { return x % 6 != 0; }

// One tested condition: the number of running indices (1 to 3), the indices
// made from them, and whether a reflection breaks the rule.
struct Condition {
  // Place of the condition's text in Reflection_Condition_Texts, counted from 1.
  int number;
  unsigned groups;
  int running;
  Hkl (*index)(int a, int b, int c);
  // Receives the finished reflection made by index, not the running values, so h(1) to h(3) are
  // its true h, k and l.
  bool (*breaks)(const Hkl& h);
  // Conditions printed after this one when it holds (0 ends the list).
  std::array<int, 2> also;
};

// These functions all take three arguments so that one pointer type fits every row. Those with
// fewer running indices ignore the rest, and the row's running count must match the number they
// use.
Hkl hkl(int a, int b, int c) { return {{a, b, c}}; }
Hkl zone_0kl(int a, int b, int) { return {{0, a, b}}; }
Hkl zone_h0l(int a, int b, int) { return {{a, 0, b}}; }
Hkl zone_hk0(int a, int b, int) { return {{a, b, 0}}; }
Hkl zone_hmhl(int a, int b, int) { return {{a, -a, b}}; }
Hkl zone_hhl(int a, int b, int) { return {{a, a, b}}; }
// For example, a = 1 and b = 3 give the reflection (-2, 1, 3).
Hkl zone_m2kkl(int a, int b, int) { return {{-2 * a, a, b}}; }
Hkl zone_hm2hl(int a, int b, int) { return {{a, -2 * a, b}}; }
Hkl zone_hkk(int a, int b, int) { return {{a, b, b}}; }
Hkl zone_hkh(int a, int b, int) { return {{a, b, a}}; }
Hkl zone_hkmk(int a, int b, int) { return {{a, b, -b}}; }
Hkl zone_hkmh(int a, int b, int) { return {{a, b, -a}}; }
Hkl row_h00(int a, int, int) { return {{a, 0, 0}}; }
Hkl row_0k0(int a, int, int) { return {{0, a, 0}}; }
Hkl row_00l(int a, int, int) { return {{0, 0, a}}; }

constexpr unsigned MOTC = MONO | ORTHO | TETRA | CUBIC;
constexpr unsigned OC = ORTHO | CUBIC;
constexpr unsigned TC = TETRA | CUBIC;

// With three running indices each row is tried over 13 x 13 x 13 = 2197 reflections. In row 4, (1,
// 0, 0) has the odd sum 1 and breaks the rule, while (1, 1, 0) keeps it.
const Condition INTEGRAL[] = {
    {1, ANY, 3, hkl, [](const Hkl& h) { return odd(h(1) + h(2)); }, {}},
    {2, ANY, 3, hkl, [](const Hkl& h) { return odd(h(2) + h(3)); }, {}},
    {3, ANY, 3, hkl, [](const Hkl& h) { return odd(h(1) + h(3)); }, {}},
    {4, ANY, 3, hkl, [](const Hkl& h) { return odd(h(1) + h(2) + h(3)); }, {}},
    {5, ANY, 3, hkl,
     [](const Hkl& h) {
       const bool e1 = !odd(h(1)), e2 = !odd(h(2)), e3 = !odd(h(3));
       // The three parities must agree: (1, 1, 3) and (2, 0, 4) keep the rule, (1, 1, 2) breaks
       // it.
       return !(e1 == e2 && e2 == e3);
     },
     {}},
    {6, ANY, 3, hkl, [](const Hkl& h) { return not3(-h(1) + h(2) + h(3)); }, {}},
};

// More than one row can hold for the same zone. Where k + l = 4n holds (row 10), k + l = 2n (row
// 9) holds too, since a reflection with an odd sum breaks both. Rows 25 to 27 are open to every
// group, so a cubic group that satisfies row 28 also prints the identical rule of row 25.
const Condition ZONAL[] = {
    {7, MOTC, 2, zone_0kl, [](const Hkl& h) { return odd(h(2)); }, {}},
    {8, MOTC, 2, zone_0kl, [](const Hkl& h) { return odd(h(3)); }, {}},
    {9, MOTC, 2, zone_0kl, [](const Hkl& h) { return odd(h(2) + h(3)); }, {}},
    {10, OC, 2, zone_0kl, [](const Hkl& h) { return not4(h(2) + h(3)); }, {}},
    {11, MOTC, 2, zone_h0l, [](const Hkl& h) { return odd(h(1)); }, {}},
    {12, MOTC, 2, zone_h0l, [](const Hkl& h) { return odd(h(3)); }, {}},
    {13, MOTC, 2, zone_h0l, [](const Hkl& h) { return odd(h(1) + h(3)); }, {}},
    {14, OC, 2, zone_h0l, [](const Hkl& h) { return not4(h(1) + h(3)); }, {}},
    {15, MOTC, 2, zone_hk0, [](const Hkl& h) { return odd(h(1)); }, {}},
    {16, MOTC, 2, zone_hk0, [](const Hkl& h) { return odd(h(2)); }, {}},
    {17, MOTC, 2, zone_hk0, [](const Hkl& h) { return odd(h(1) + h(2)); }, {}},
    {18, OC, 2, zone_hk0, [](const Hkl& h) { return not4(h(1) + h(2)); }, {}},
    {19, HEX_FAMILY, 2, zone_hmhl, [](const Hkl& h) { return odd(h(3)); }, {}},
    {20, HEX_FAMILY, 2, zone_0kl, [](const Hkl& h) { return odd(h(3)); }, {}},
    {21, HEX_FAMILY, 2, zone_h0l, [](const Hkl& h) { return odd(h(3)); }, {}},
    {22, HEX_FAMILY, 2, zone_hhl, [](const Hkl& h) { return odd(h(3)); }, {}},
    {23, HEX_FAMILY, 2, zone_m2kkl, [](const Hkl& h) { return odd(h(3)); }, {}},
    {24, HEX_FAMILY, 2, zone_hm2hl, [](const Hkl& h) { return odd(h(3)); }, {}},
    {25, ANY, 2, zone_hhl, [](const Hkl& h) { return odd(h(3)); }, {}},
    {26, ANY, 2, zone_hkk, [](const Hkl& h) { return odd(h(1)); }, {}},
    {27, ANY, 2, zone_hkh, [](const Hkl& h) { return odd(h(2)); }, {}},
    {28, TC, 2, zone_hhl, [](const Hkl& h) { return odd(h(3)); }, {}},
    {29, TC, 2, zone_hhl, [](const Hkl& h) { return not4(2 * h(1) + h(3)); }, {}},
    {30, TC, 2, zone_hmhl, [](const Hkl& h) { return odd(h(3)); }, {}},
    {31, TC, 2, zone_hmhl, [](const Hkl& h) { return not4(2 * h(1) + h(3)); }, {}},
    {32, CUBIC, 2, zone_hkk, [](const Hkl& h) { return odd(h(1)); }, {}},
    {33, CUBIC, 2, zone_hkk, [](const Hkl& h) { return not4(2 * h(2) + h(1)); }, {}},
    {34, CUBIC, 2, zone_hkmk, [](const Hkl& h) { return odd(h(1)); }, {}},
    {35, CUBIC, 2, zone_hkmk, [](const Hkl& h) { return not4(2 * h(2) + h(1)); }, {}},
    {36, CUBIC, 2, zone_hkh, [](const Hkl& h) { return odd(h(2)); }, {}},
    {37, CUBIC, 2, zone_hkh, [](const Hkl& h) { return not4(2 * h(1) + h(2)); }, {}},
    {38, CUBIC, 2, zone_hkmh, [](const Hkl& h) { return odd(h(2)); }, {}},
    {39, CUBIC, 2, zone_hkmh, [](const Hkl& h) { return not4(2 * h(1) + h(2)); }, {}},
};

// Texts 43, 47, 51, 54, 55, 56 and 58 have no row of their own; they are printed as companions of
// rows 42, 46, 50, 53 and 57. A cubic group with h = 2n on h00 satisfies both row 40 and row 41.
const Condition SERIAL[] = {
    {40, MOTC, 1, row_h00, [](const Hkl& h) { return odd(h(1)); }, {}},
    {41, CUBIC, 1, row_h00, [](const Hkl& h) { return odd(h(1)); }, {}},
    {42, CUBIC, 1, row_h00, [](const Hkl& h) { return not4(h(1)); }, {43, 0}},
    {44, MOTC, 1, row_0k0, [](const Hkl& h) { return odd(h(2)); }, {}},
    {45, CUBIC, 1, row_0k0, [](const Hkl& h) { return odd(h(2)); }, {}},
    {46, CUBIC, 1, row_0k0, [](const Hkl& h) { return not4(h(2)); }, {47, 0}},
    {48, MONO | ORTHO | CUBIC, 1, row_00l, [](const Hkl& h) { return odd(h(3)); }, {}},
    {49, TC, 1, row_00l, [](const Hkl& h) { return odd(h(3)); }, {}},
    {50, TC, 1, row_00l, [](const Hkl& h) { return not4(h(3)); }, {51, 0}},
    {52, HEX_FAMILY, 1, row_00l, [](const Hkl& h) { return odd(h(3)); }, {}},
    // 55 and 56 follow 54 in groups of Laue class 6/m or 6/mmm.
    {53, HEX_FAMILY, 1, row_00l, [](const Hkl& h) { return not3(h(3)); }, {54, 0}},
    {57, HEX_6M, 1, row_00l, [](const Hkl& h) { return not6(h(3)); }, {58, 0}},
};

unsigned group_class(const Space_Group_Type& g) {
  unsigned c = ANY;
  const std::string sys = plat::fixed(g.Crystal_System, 12);
  if (sys.compare(0, 10, "Monoclinic") == 0) c |= MONO;
  if (sys.compare(0, 10, "Tetragonal") == 0) c |= TETRA;
  if (sys.compare(0, 12, "Orthorhombic") == 0) c |= ORTHO;
  if (sys.compare(0, 5, "Cubic") == 0) c |= CUBIC;
  // The test is for a lower-case h, and padding to one character makes the index valid for an
  // empty symbol too.
  if (plat::fixed(g.Lattice_Symbol, 1)[0] == 'h') {
    c |= HEX_FAMILY;
    // Cutting the text to three characters makes "6/mmm" count here as well as "6/m".
    if (plat::fixed(g.Laue_Class, 3) == "6/m") c |= HEX_6M;
  }
  return c;
}

// Only reflections that break the rule are examined; one of them that is not absent is enough to
// reject the condition. For row 40 these are h = -5, -3, -1, 1, 3 and 5, so all six must be
// absent. The reflection (0, 0, 0) keeps every rule in the tables and is never passed to
// Hkl_Absent.
bool holds(const Condition& c, const Space_Group_Type& g) {
  int tested = 0, absent = 0;
  // An index that does not run stays at 0, so its loop makes one pass and no reflection is tested
  // repeatedly; a zonal row takes 13 x 13 = 169 combinations.
  const int rb = c.running >= 2 ? RANGE : 0, rc = c.running >= 3 ? RANGE : 0;
  for (int a = -RANGE; a <= RANGE; ++a)
    for (int b = -rb; b <= rb; ++b)
      for (int d = -rc; d <= rc; ++d) {
        const Hkl h = c.index(a, b, d);
        if (!c.breaks(h)) continue;
        ++tested;
        if (Hkl_Absent(h, g)) ++absent;
      }
  return tested == absent;
}

void free_line(std::optional<int> ch, std::string_view text) {
  if (ch) plat::fio::write(*ch, "(a)", {" " + std::string(text)});
}

void condition_line(std::optional<int> ch, int number) {
  if (ch)
    plat::fio::write(*ch, "(a,i2,a,a)",
                     {"     #", number, ": ", Reflection_Condition_Texts[static_cast<std::size_t>(number - 1)]});
}

template <std::size_t N>
void search(const Space_Group_Type& g, std::optional<int> ch, std::string_view title, int dashes,
            const Condition (&conditions)[N], std::string_view none) {
  // Each public search can be the first call, so the texts are filled here before condition_line
  // reads them.
  if (!Condition_Texts_Filled) Fill_Reflection_Condition_Texts();
  free_line(ch, " ");
  free_line(ch, title);
  free_line(ch, std::string(static_cast<std::size_t>(dashes), '-'));
  free_line(ch, " ");
  const unsigned cls = group_class(g);
  bool any = false;
  for (const Condition& c : conditions) {
    if ((c.groups & cls) == 0) continue;
    if (!holds(c, g)) continue;
    any = true;
    condition_line(ch, c.number);
    for (int more : c.also)
      if (more > 0) condition_line(ch, more);
    // These two depend on the class of the group, which the fixed list of a row cannot express. A
    // group with the HEX_6M bit therefore prints 53, 54, 55 and 56 in that order.
    if (c.number == 53 && (cls & HEX_6M)) {
      condition_line(ch, 55);
      condition_line(ch, 56);
    }
  }
  if (!any) free_line(ch, none);
}

}  // namespace

void Search_Integral_Conditions(const Space_Group_Type& group, std::optional<int> channel) {
  search(group, channel, " >>> Integral reflections conditions for centred lattices:", 58, INTEGRAL,
         "     =====>>> no general reflection condition");
}

void Search_Zonal_Conditions(const Space_Group_Type& group, std::optional<int> channel) {
  search(group, channel, " >>> Zonal reflections conditions for glide planes:", 51, ZONAL,
         "     =====>>> no zonal reflection condition");
}

void Search_Serial_Conditions(const Space_Group_Type& group, std::optional<int> channel) {
  search(group, channel, " >>> Serial reflections conditions for screw axes:", 51, SERIAL,
         "     =====>>> no serial reflection condition");
}

void Search_Reflection_Conditions(const Space_Group_Type& group, std::optional<int> channel) {
  if (!Condition_Texts_Filled) Fill_Reflection_Condition_Texts();
  Search_Integral_Conditions(group, channel);
  Search_Zonal_Conditions(group, channel);
  Search_Serial_Conditions(group, channel);
}

void Get_Reflection_Conditions(const Space_Group_Type& group, int& n,
                               plat::Vector_View<std::string> lines) {
  // The count and the lines are cleared first, so the early returns below, taken when no unit is
  // free or the scratch file cannot be opened, leave an empty result.
  n = 0;
  for (int i = 1; i <= lines.extent(); ++i) lines(i).assign(lines(i).size(), ' ');
  if (!Condition_Texts_Filled) Fill_Reflection_Condition_Texts();
  int unit = -1;
  quarzel::strings::Free_Logical_Unit(unit);
  if (unit < 0) return;
  plat::io::OpenSpec spec;
  spec.status = plat::io::Status::Scratch;
  if (plat::io::open(unit, spec) != 0) return;
  // The searches write whole listings, headings and blank lines included. A group without any
  // condition still gives 15 lines: four heading lines and one closing remark from each of the
  // three searches.
  Search_Integral_Conditions(group, unit);
  Search_Zonal_Conditions(group, unit);
  Search_Serial_Conditions(group, unit);
  // Writing leaves the unit positioned after the last record, so without the rewind the loop would
  // find nothing to read.
  plat::io::rewind(unit);
  std::string record;
  // The room in lines is checked before a record is read, so n never exceeds the extent and
  // listing lines beyond it are dropped.
  while (n < lines.extent() && plat::io::read_record(unit, record) == 0) {
    ++n;
    plat::assign(lines(n), plat::trimmed(std::string_view(record).substr(0, 132)));
  }
  plat::io::close(unit);
}

}  // namespace quarzel::reflections
