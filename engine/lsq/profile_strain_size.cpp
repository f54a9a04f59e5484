// Strain- and size-model parameters of a phase in a pattern in the cycle
// listing, the summary and the keyword-record file: additional strain
// parameters, S_HKL coefficients by Laue class, general and
// spherical-harmonics strain, the Lorentzian strain mixing, size classes
// with hkl conditions, quadratic-form or spherical-harmonics size and the
// generalized size parameters.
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

// A row of S_HKL coefficients: its slots, its labels on ".out" and ".sum",
// and the edit descriptors of its ".sum" values and standard deviations.
struct Strain_Row {
  // Inclusive slot range, used alike for the listing, the summary and the keyword records.
  int first, last;
  // The listing label is the wider one, since each coefficient there has three numbers below it;
  // in the summary it has one number per line.
  std::string_view out_label, sum_label;
  // An edit for one number, without a repeat count: Sum_Group puts the count of the row in front
  // of it.
  const char* sum_values = "F12.6";
  const char* sum_sigmas = "F12.6";
};

constexpr std::string_view OUT_400_TRICLINIC =
    " =>           S_400                      S_040                      S_004                      S_220                        S_202 ";
constexpr std::string_view SUM_400_LOW = " =>    S_400       S_040       S_004       S_220       S_202 ";
constexpr std::string_view OUT_022_TRICLINIC =
    " =>           S_022                      S_211                      S_121                      S_112                        S_310";
constexpr std::string_view SUM_022_TRICLINIC = " =>    S_022       S_211       S_121       S_112       S_310";
constexpr std::string_view OUT_301_TRICLINIC =
    " =>           S_301                      S_130                      S_103                      S_013                        S_031";
constexpr std::string_view SUM_301_TRICLINIC = " =>    S_301       S_130       S_103       S_013       S_031";
constexpr std::string_view OUT_400_B_AXIS =
    " =>           S_400                      S_040                      S_004                      S_220                      S_202 ";
constexpr std::string_view OUT_022_B_AXIS =
    " =>           S_022                      S_121                      S_301                      S_103";
constexpr std::string_view SUM_022_B_AXIS = " =>    S_022       S_121       S_301       S_103";
constexpr std::string_view OUT_022_C_AXIS =
    " =>           S_022                      S_112                      S_310                      S_130";
constexpr std::string_view SUM_022_C_AXIS = " =>    S_022       S_112       S_310       S_130";
constexpr std::string_view OUT_ORTHO =
    " =>            S_400                       S_040                       S_004                       S_220"
    "S_202                       S_022";
constexpr std::string_view SUM_ORTHO = " =>    S_400       S_040       S_004       S_220       S_202       S_022";
constexpr std::string_view OUT_TETRA =
    " =>             S_400                        S_004                        S_220                        S_202";
constexpr std::string_view SUM_TETRA = " =>    S_400       S_004       S_220       S_202";
constexpr std::string_view OUT_RHOMB =
    " =>             S_400                        S_004                        S_112                        S_211";
constexpr std::string_view SUM_RHOMB = " =>    S_400       S_004       S_112       S_211";
constexpr std::string_view OUT_HEXA =
    " =>             S_400                        S_004                        S_112";
constexpr std::string_view SUM_HEXA = " =>    S_400       S_004       S_112";
constexpr std::string_view OUT_CUBIC = " =>             S_400                        S_220";
constexpr std::string_view SUM_CUBIC = " =>    S_400       S_220";

// The S_HKL rows of a Laue class code (-2: monoclinic with unique axis c);
// empty for other codes.
std::vector<Strain_Row> Strain_Rows(int model) {
  // Coefficients are packed from slot 18 without gaps, and lower classes use fewer: 15 for code 1
  // (18 to 32), 9 for 2 and -2, 6 for 3, 4 for 4 to 7, 3 for 8 to 12 and 2 for 13 and 14. The same
  // slot thus holds a different coefficient from class to class: slot 19 is S_040 for code 3 but
  // S_004 for code 4.
  switch (model) {
    case 1:
      // Only this class departs from the default edits, and only in the summary: five decimals for
      // the standard deviations of the first row and for the values of the second.
      return {{18, 22, OUT_400_TRICLINIC, SUM_400_LOW, "F12.6", "F12.5"},
              {23, 27, OUT_022_TRICLINIC, SUM_022_TRICLINIC, "F12.5", "F12.6"},
              {28, 32, OUT_301_TRICLINIC, SUM_301_TRICLINIC}};
    case 2: return {{18, 22, OUT_400_B_AXIS, SUM_400_LOW}, {23, 26, OUT_022_B_AXIS, SUM_022_B_AXIS}};
    case -2: return {{18, 22, OUT_400_TRICLINIC, SUM_400_LOW}, {23, 26, OUT_022_C_AXIS, SUM_022_C_AXIS}};
    case 3: return {{18, 23, OUT_ORTHO, SUM_ORTHO}};
    case 4:
    case 5: return {{18, 21, OUT_TETRA, SUM_TETRA}};
    case 6:
    case 7: return {{18, 21, OUT_RHOMB, SUM_RHOMB}};
    case 8:
    case 9:
    case 10:
    case 11:
    case 12: return {{18, 20, OUT_HEXA, SUM_HEXA}};
    case 13:
    case 14: return {{18, 19, OUT_CUBIC, SUM_CUBIC}};
    // Without rows List_Strain_Model writes its headings and no coefficients or keyword records.
    default: return {};
  }
}

// The repeat count of an edit for an inclusive slot range: 18 and 22 give "5".
std::string Count(int first, int last) { return std::to_string(last - first + 1); }

// The values of slots first..last on one line and their standard
// deviations on the next (".sum" group).
void Sum_Group(int pattern, int phase, int first, int last, const char* values, const char* sigmas) {
  // Slots 18 to 22 with F12.6 build the edit "(5F12.6,/,5F12.6)". The count comes from the same
  // range that fills the items, so both halves of the edit match them.
  Items it;
  Values_Then_Sigmas(it, pattern, phase, first, last);
  const std::string k = Count(first, last);
  fio::write(SUMMARY, "(" + k + values + ",/," + k + sigmas + ")", it);
}

// The ".rpa" record pair "GSTR " values / "SIGM " standard deviations.
void Rpa_Group(int pattern, int phase, int first, int last, const char* edit) {
  // The two tags are items among the numbers, each taken by its own A edit: slots 18 to 22 with
  // F12.6 give "(A,5F12.6,/,A,5F12.6)". Tags and numbers must stay in this order.
  Items it{"GSTR "};
  for (int s = first; s <= last; ++s) it.emplace_back(Value(pattern, phase, s));
  it.emplace_back("SIGM ");
  // The standard deviation is looked up by slot alone, without phase or pattern: it is the working
  // value of the current call, so the record has to be written before another phase or pattern is
  // processed.
  for (int s = first; s <= last; ++s) it.emplace_back(Slot_Sigma(s));
  const std::string k = Count(first, last);
  fio::write(RPA, "(A," + k + edit + ",/,A," + k + edit + ")", it);
}

// General or spherical-harmonics strain: two groups of five, slots 18 to 27.
void Ten_Strain(int pattern, int phase, bool out_flag, bool sum_flag, const char* out_heading,
                const char* sum_heading, const char* out_edit, const char* sum_edit, bool record) {
  // The ten parameters go out as two lines of five. out_edit formats single numbers of the
  // listing, while sum_edit serves both the summary and the keyword records.
  if (out_flag) {
    fio::write(LISTING, "(/,/,A,/,/)", {out_heading});
    Triple_Line(pattern, phase, 18, 22, out_edit);
    fio::write(LISTING, "(/,/)", Items{});
    Triple_Line(pattern, phase, 23, 27, out_edit);
  }
  if (sum_flag) {
    fio::write(SUMMARY, "(/,A,/)", {sum_heading});
    Sum_Group(pattern, phase, 18, 22, sum_edit, sum_edit);
    Sum_Group(pattern, phase, 23, 27, sum_edit, sum_edit);
    io::write_record(SUMMARY, " ");
    // Records need the caller's consent as well as Rpa above 0: List_Strain_Model passes true for
    // generalized strain and false for spherical harmonics.
    if (record && st::Rpa > 0) {
      Rpa_Group(pattern, phase, 18, 22, sum_edit);
      Rpa_Group(pattern, phase, 23, 27, sum_edit);
    }
  }
}

}  // namespace

// Slots 21 to 25 also lie within the ranges List_Strain_Model reads. The step conditions keep the
// two uses apart: this step runs for Str = 0, the other for Str 1, 3 or 4.
void List_Additional_Strain(int pattern, int phase, bool out_flag, bool sum_flag) {
  if (out_flag) {
    fio::write(LISTING, "(/,/,A,/,/)", {" => Additional strain parameters:"});
    Triple_Line(pattern, phase, 21, 25, "F8.2");
    fio::write(LISTING, "(/,/)", Items{});
  }
  if (sum_flag) {
    fio::write(SUMMARY, "(/,A,/)", {" => Additional strain parameters ==>"});
    Sum_Group(pattern, phase, 21, 25, "F10.5", "F10.5");
  }
}

void List_Strain_Model(int pattern, int phase, bool out_flag, bool sum_flag) {
  // Str is examined before the strain model. With Str 4 the model is not looked at; with Str 1 or
  // 3, model 0 means ten general parameters and any other model selects S_HKL rows by Laue class.
  const int str = st::Str(phase);
  const int model = st::Strain_Model(phase);
  if (str == 4) {
    Ten_Strain(pattern, phase, out_flag, sum_flag, " => Spherical harmonics strain parameters:",
               " => Spherical harmonics strain parameters ==>", "F12.6", "F12.6", false);
    return;
  }
  // Keeps a call with any other Str from writing anything, whatever the flags.
  if (str != 1 && str != 3) return;
  if (model == 0) {
    Ten_Strain(pattern, phase, out_flag, sum_flag, " => Generalized strain parameters:",
               " => Generalized strain parameters ==>", "F8.2", "F10.5", true);
    return;
  }
  // One table of rows drives all three outputs, so they cannot disagree about which slots a class
  // has.
  const std::vector<Strain_Row> rows = Strain_Rows(model);
  if (out_flag) {
    fio::write(LISTING, "(/,A,/)", {" => Generalized S_HKL strain parameters:"});
    for (const Strain_Row& row : rows) {
      io::write_record(LISTING, row.out_label);
      Triple_Line(pattern, phase, row.first, row.last, "F12.6");
    }
  }
  if (sum_flag) {
    fio::write(SUMMARY, "(/,A,/)", {" => Generalized S_HKL strain parameters ==>"});
    for (const Strain_Row& row : rows) {
      io::write_record(SUMMARY, row.sum_label);
      Sum_Group(pattern, phase, row.first, row.last, row.sum_values, row.sum_sigmas);
    }
    // The records follow after the whole summary block, one GSTR/SIGM pair per row: model 2 gives
    // a pair of five values and a pair of four. They use F12.6 throughout, not the summary edits
    // of the row.
    if (st::Rpa > 0)
      for (const Strain_Row& row : rows) Rpa_Group(pattern, phase, row.first, row.last, "F12.6");
  }
}

// Slot 33 follows directly on the last S_HKL slot of the largest class (32), so the mixing
// parameter can be listed beside any of those models.
void List_Strain_Mixing(int pattern, int phase, bool out_flag, bool sum_flag) {
  constexpr const char* heading = " =>   Lorentzian-Anisotropic-Strain Mixing Parameter";
  if (out_flag) {
    fio::write(LISTING, "(/,A)", {heading});
    Items it;
    Triple(it, pattern, phase, 33);
    fio::write(LISTING, "(5X,3F12.6)", it);
  }
  if (sum_flag) {
    fio::write(SUMMARY, "(/,A)", {heading});
    Items it;
    Pair(it, pattern, phase, 33);
    fio::write(SUMMARY, "(5X,2F12.6)", it);
  }
}

void List_Size_Model(int pattern, int phase, bool out_flag, bool sum_flag) {
  // Negative models give one size per reflection class, and models above 14 give nine coefficients
  // of one form. Both store them from slot 51 on, so the model number alone tells how to read the
  // slots.
  const int model = st::Size_Model(phase);
  if (model >= -9 && model <= -2) {
    constexpr const char* heading = " => Size-broadening parameters + hkl-conditions:";
    static constexpr const char* texts[5] = {" H + ", " K + ", " L = ", " n +/- ", "   Size-param:"};
    // Both units share the heading, the conditions and the slots; triples only adds the shift to
    // each line.
    auto lines = [&](int unit, bool triples) {
      fio::write(unit, "(/,A)", {heading});
      // The negated model is the number of classes, and class u has slot 50 + u: model -3 lists
      // slots 51 to 53, and -9 reaches slot 59.
      for (int u = 1; u <= -model; ++u) {
        Items it;
        for (int i = 1; i <= 5; ++i) {
          // These conditions are written as reals (F6.2), unlike the integer conditions of the
          // shift classes.
          it.emplace_back(st::Size_Cond_Real(i, u, phase));
          it.emplace_back(texts[i - 1]);
        }
        if (triples)
          Triple(it, pattern, phase, 50 + u);
        else
          Pair(it, pattern, phase, 50 + u);
        // The edit has to follow the choice made just above: three reals after the condition for a
        // triple, two for a pair.
        fio::write(unit, triples ? "(3X,5(F6.2,A),3F12.5)" : "(3X,5(F6.2,A),2F12.5)", it);
      }
    };
    if (out_flag) lines(LISTING, true);
    if (sum_flag) lines(SUMMARY, false);
    return;
  }
  // Models from -9 to -2 have returned by now, so this ends the call without output for -1 to 14
  // and for anything below -9.
  if (model <= 14) return;
  // Model 30 changes only the heading; the same nine slots are listed for every model that gets
  // here.
  const char* heading = model == 30 ? " => Quadratic form coefficients (size): h2  k2  l2  2hk  2hl  2kl"
                                    : " => Spherical Harmonics coeff.(size):";
  if (out_flag) {
    fio::write(LISTING, "(/,A)", {heading});
    Items it;
    for (int s = 51; s <= 59; ++s) Triple(it, pattern, phase, s);
    // Nine triples are 27 numbers, set as three lines of three triples. Each line group begins
    // with a slash, so a blank line separates the heading from the first numbers.
    fio::write(LISTING, "(3(/,3(1X,3F14.6)))", it);
  }
  if (sum_flag) {
    fio::write(SUMMARY, "(/,A)", {heading});
    Items it;
    for (int s = 51; s <= 59; ++s) Pair(it, pattern, phase, s);
    // Same layout with pairs: 18 numbers as three lines of three pairs.
    fio::write(SUMMARY, "(3(/,3(1X,2F11.5)))", it);
  }
}

// Reads slots 51 to 56, which List_Size_Model uses for its own parameters; the meaning here comes
// from Str 2 or 3.
void List_Generalized_Size(int pattern, int phase, bool out_flag, bool sum_flag) {
  constexpr const char* heading = " => Generalized size parameters ==>";
  if (out_flag) {
    fio::write(LISTING, "(/,/,A,/,/)", {heading});
    Items it;
    for (int s = 51; s <= 56; ++s) Triple(it, pattern, phase, s);
    // Six triples are 18 numbers, so each line of nine holds three parameters.
    fio::write(LISTING, "(2X,9F12.4,/,2X,9F12.4)", it);
  }
  if (sum_flag) {
    fio::write(SUMMARY, "(/,A,/)", {heading});
    Items it;
    Values_Then_Sigmas(it, pattern, phase, 51, 56);
    fio::write(SUMMARY, "(6F12.6,/,6F12.6)", it);
    io::write_record(SUMMARY, " ");
    // The record repeats the summary items and their edit: a line of six values, then a line of
    // their standard deviations, without the GSTR and SIGM tags of the strain records. A change to
    // the items above therefore changes the keyword file too.
    if (st::Rpa > 0) fio::write(RPA, "(6F12.6,/,6F12.6)", it);
  }
}

}  // namespace engine::lsq
