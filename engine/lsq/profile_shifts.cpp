// Peak-shift and special-reflection parameters of a phase in a pattern in
// the cycle listing: the phase zero and shift coefficients, the additional
// shift parameters by shift model, and the corrections refined for single
// reflections chosen by the user.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lsq/profile_items.h"
#include "engine/lsq/profile_parameters.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/phase_profile_tables.h"

namespace engine::lsq {

namespace st = engine::state;
namespace fio = plat::fio;
namespace io = plat::io;
using namespace items;

namespace {

// A label line of the quadratic and quartic shift coefficients and the
// slots listed under it.
struct Shift_Row {
  // Written as it stands, as a record of its own, above the numbers of the row.
  std::string_view label;
  // Both ends are inclusive, so {64, 69} is six coefficients and {75, 75} is one.
  int first, last;
};

// In the listing each coefficient takes three numbers (value, shift, standard deviation), so the
// names are spaced to stand over groups of three. The order of names must follow the slot order of
// the row that uses the label.
constexpr std::string_view D2_TRICLINIC =
    " =>        D2_200              D2_020              D2_002              D2_011              D2_101              D2_110";
constexpr std::string_view D4_400 =
    " =>        D4_400                   D4_040                   D4_004                   D4_220                     D4_202";
constexpr std::string_view D4_022_TRICLINIC =
    " =>        D4_022                   D4_211                   D4_121                   D4_112                     D4_310";
constexpr std::string_view D4_301_TRICLINIC =
    " =>        D4_301                   D4_130                   D4_103                   D4_013                     D4_031";
constexpr std::string_view D2_B_AXIS = " =>        D2_200              D2_020              D2_002              D2_101";
constexpr std::string_view D4_B_AXIS =
    " =>        D4_022                   D4_121                   D4_301                   D4_103";
constexpr std::string_view D2_C_AXIS = " =>        D2_200              D2_020              D2_002              D2_110";
constexpr std::string_view D4_C_AXIS =
    " =>        D4_022                   D4_112                   D4_310                   D4_130";
constexpr std::string_view D2_ORTHO = " =>        D2_200              D2_020              D2_002";
constexpr std::string_view D4_ORTHO = " =>        D4_022";
constexpr std::string_view D2_AXIAL = " =>        D2_200              D2_002";
constexpr std::string_view D4_TETRA =
    " =>        D4_400                   D4_004                   D4_220                     D4_202";
constexpr std::string_view D4_RHOMB =
    " =>        D4_400                   D4_004                   D4_112                    D4_211";
constexpr std::string_view D4_HEXA = " =>        D4_400                   D4_004                   D4_112";
constexpr std::string_view D2_CUBIC = " =>        D2_200";
constexpr std::string_view D4_CUBIC = " =>        D4_400                   D4_220";

// The rows of a quadratic/quartic shift model (100 + Laue class code; -102
// the monoclinic class with unique axis c); empty for other models.
std::vector<Shift_Row> Shift_Rows(int mods) {
  // Quadratic coefficients start at slot 64 and quartic ones at slot 70 in every model. Model 101
  // fills both ranges: 6 quadratic (64 to 69) and 15 quartic (70 to 84). Model 102 has 4 and 9, so
  // slots 68 and 69 are left out of its rows.
  switch (mods) {
    case 101:
      return {{D2_TRICLINIC, 64, 69}, {D4_400, 70, 74}, {D4_022_TRICLINIC, 75, 79}, {D4_301_TRICLINIC, 80, 84}};
    case 102: return {{D2_B_AXIS, 64, 67}, {D4_400, 70, 74}, {D4_B_AXIS, 75, 78}};
    // Same slots as 102; only the names of the mixed coefficients differ. The value -102 is below
    // the -10 limit of Class_Model, so it does reach this table.
    case -102: return {{D2_C_AXIS, 64, 67}, {D4_400, 70, 74}, {D4_C_AXIS, 75, 78}};
    case 103: return {{D2_ORTHO, 64, 66}, {D4_400, 70, 74}, {D4_ORTHO, 75, 75}};
    case 104:
    case 105: return {{D2_AXIAL, 64, 65}, {D4_TETRA, 70, 73}};
    case 106:
    case 107: return {{D2_AXIAL, 64, 65}, {D4_RHOMB, 70, 73}};
    case 108:
    case 109:
    case 110:
    case 111:
    case 112: return {{D2_AXIAL, 64, 65}, {D4_HEXA, 70, 72}};
    case 113:
    case 114: return {{D2_CUBIC, 64, 64}, {D4_CUBIC, 70, 71}};
    // With no rows the caller's loop does nothing, and only the heading and the closing blank
    // lines are listed.
    default: return {};
  }
}

// The negated model number is the number of reflection classes, 2 to 10.
bool Class_Model(int mods) { return mods <= -2 && mods >= -10; }

// The condition n1 h + n2 k + n3 l = n4 n +/- n5 of reflection class m.
void Class_Condition(Items& it, int phase, int m) {
  // Numbers and texts alternate to fit the edit 5(I3,A). Conditions 1, 0, 0, 2, 1 give "  1H +
  // 0K +   0L =   2n +/-   1   Shift-param:", after which the caller appends the parameter of the
  // class.
  static constexpr const char* texts[5] = {"H + ", "K + ", "L = ", "n +/- ", "   Shift-param:"};
  for (int i = 1; i <= 5; ++i) {
    it.emplace_back(st::Shift_Conditions(i, m, phase));
    it.emplace_back(texts[i - 1]);
  }
}

}  // namespace

// Slots 95, 96 and 97 hold the three terms, in the order of the texts. The listing shows value,
// shift and standard deviation; the summary leaves out the shift.
void List_Phase_Shifts(int pattern, int phase, bool out_flag, bool sum_flag) {
  static constexpr const char* texts[3] = {"       Zero_Ph: ", "      SyCos_Ph: ", "      SySin_Ph: "};
  constexpr const char* heading = " =>  Phase-dependent shift parameters ";
  if (out_flag) {
    fio::write(LISTING, "(/,/,A)", {heading});
    for (int i = 0; i < 3; ++i) {
      Items it{texts[i]};
      Triple(it, pattern, phase, 95 + i);
      fio::write(LISTING, "(A,3F14.6)", it);
    }
  }
  if (sum_flag) {
    fio::write(SUMMARY, "(/,/,A)", {heading});
    for (int i = 0; i < 3; ++i) {
      Items it{texts[i]};
      Pair(it, pattern, phase, 95 + i);
      fio::write(SUMMARY, "(A,2F14.6)", it);
    }
  }
}

void List_Additional_Shifts(int pattern, int phase, bool out_flag, bool sum_flag) {
  // The model number decides what the slots mean: 1 and 2 use slots 38 to 40, the class models use
  // slots from 64 up, and the quadratic/quartic models use the same region for their coefficients.
  // The tests below must therefore agree with whatever filled the slots.
  const int mods = st::ModS(phase);
  constexpr const char* heading = " => Additional Shift Parameters";
  if (out_flag) {
    fio::write(LISTING, "(/,/,A,/)", {heading});
    if (mods == 1 || mods == 2) {
      io::write_record(LISTING, "    Shift1   delta   Sigma   Shift2   delta   Sigma   Shift3   delta   Sigma ");
      Items it;
      Triples(it, pattern, phase, {38, 39, 40});
      fio::write(LISTING, "(1X,3(3F8.4,1X))", it);
    } else if (Class_Model(mods)) {
      // Class m has its parameter in slot 63 + m, so model -3 lists slots 64 to 66 and model -10
      // ends at slot 73.
      for (int m = 1; m <= -mods; ++m) {
        Items it;
        Class_Condition(it, phase, m);
        Triple(it, pattern, phase, 63 + m);
        fio::write(LISTING, "(3X,5(I3,A),3F12.5)", it);
      }
    } else {
      for (const Shift_Row& row : Shift_Rows(mods)) {
        io::write_record(LISTING, row.label);
        // The six quadratic coefficients of the triclinic class are narrower.
        const char* edit = (mods == 101 && row.first == 64) ? "F7.3" : "F8.4";
        Triple_Line(pattern, phase, row.first, row.last, edit);
      }
    }
    fio::write(LISTING, "(/,/)", Items{});
  }
  if (sum_flag) {
    fio::write(SUMMARY, "(/,A,/)", {heading});
    if (mods == 1 || mods == 2) {
      fio::write(SUMMARY, "(22X,A)", {" Shift1    Shift2    Shift3"});
      Items it;
      // The six items are the three values followed by their three standard deviations, which the
      // edit splits into two lines of three.
      Values_Then_Sigmas(it, pattern, phase, 38, 40);
      fio::write(SUMMARY, "(22X,3F10.5,/,22X,3F10.5)", it);
    } else if (Class_Model(mods)) {
      for (int m = 1; m <= -mods; ++m) {
        Items it;
        Class_Condition(it, phase, m);
        Pair(it, pattern, phase, 63 + m);
        fio::write(SUMMARY, "(3X,5(I3,A),2F12.5)", it);
      }
    }
  }
}

// Slots of special reflections lie after the ordinary slots of the phase, five for each
// reflection. The second and third strings of the heading form one line, naming the five value and
// standard deviation pairs.
void List_Special_Reflections(int pattern, int phase) {
  fio::write(LISTING, "(/,/,A,/,A,A)",
             {" => Parameters of special reflections selected by the user:",
              "   h   k   l  nvk      D-HG^2      Sigma       D-HL       Sigma       Shift       Sigma",
              "     Del_U/sig1    Sigma     Del_Y/gam2    Sigma"});
  // The reflections of the phases before this one come first (a negative
  // count stands for none, as the file reader places them).
  int before = 0;
  // Counts of 2 and -1 in phases 1 and 2 give 2 for phase 3; adding the -1 would move every later
  // block five slots too low.
  for (int k = 1; k < phase; ++k) before += std::max(st::Nsp_Ref(k, pattern), 0);
  const int base = st::Phase_Last_Slot(phase);
  const auto& hkl = st::Spec_Refl_HKL;
  // Both edits take four integers and ten reals. For Uni 1 the first pair gets three decimals
  // instead of five.
  const char* fmt = st::Uni(pattern) == 1 ? "(3i4,i5,2f12.3,8f12.5)" : "(3i4,i5,10f12.5)";
  for (int j = 1; j <= st::Nsp_Ref(phase, pattern); ++j) {
    // The slot just before the block of reflection j. With base 100 and two reflections before
    // this phase, j = 1 gives 110, so its values are in slots 111 to 115.
    const int b = base + 5 * (before + j - 1);
    // The allocation test comes first so that the bounds are asked only of an allocated table.
    const bool indexed = hkl.allocated() && j <= hkl.ubound(2) && phase <= hkl.ubound(3) && pattern <= hkl.ubound(4);
    // A block that ends exactly on PHASE_SLOTS is still listed. Past that, or without indices, the
    // listing ends here; the lines already written stay.
    if (b + 5 > PHASE_SLOTS || !indexed) {
      Count_Warning(" WARNING, special reflections beyond the phase-parameter slots: listing stopped", true, false);
      return;
    }
    Items it;
    for (int c = 1; c <= 4; ++c) it.emplace_back(hkl(c, j, phase, pattern));
    // Five pairs make the ten reals of the edit, so a change of the block size needs both edits
    // and the factor 5 above changed with it.
    for (int s = b + 1; s <= b + 5; ++s) Pair(it, pattern, phase, s);
    fio::write(LISTING, fmt, it);
  }
}

}  // namespace engine::lsq
