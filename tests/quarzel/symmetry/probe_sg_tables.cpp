// Prints the space-group tables for oracle_sg_tables.py, one record per line,
// fields separated by "|":
//   G|n|flag|generator list of Get_Group_Generators(n)
//   S|row|number|HM|Hall|laue|point group|l1 l2 l3 u1 u2 u3|note
//   E|n|Schoenflies|ML|KO|BC|ZA
//   W|row|symbol|count|text1|text2|...
#include <cstdio>
#include <string>

#include "platform/ftext.h"
#include "quarzel/symmetry/sg_tables.h"
#include "quarzel/symmetry/wyckoff_table.h"

namespace sg = quarzel::sgtables;

// Dumps the tables in a fixed order. The generator lists are fetched one by one through the
// lookup, which leaves its outcome in the shared error flag, so each "G" record prints the flag
// straight after its own call. The other tables are read directly and must be filled first.
int main() {
  for (int n = 1; n <= 230; ++n) {
    // The lookup writes into the caller's string and fails if the list does not fit, so the buffer
    // is made wide and blank, and the padding is trimmed on printing.
    std::string result(130, ' ');
    sg::Get_Group_Generators(std::to_string(n), result);
    std::printf("G|%d|%d|%s\n", n, sg::Error_Flag ? 1 : 0, std::string(plat::trimmed(result)).c_str());
  }
  sg::Fill_Settings_Table();
  for (int i = 1; i <= sg::NUM_SETTINGS; ++i) {
    const auto& r = sg::Space_Group_Settings(i);
    const auto& l = r.Asym_Limits;
    std::printf("S|%d|%d|%s|%s|%d|%d|%d %d %d %d %d %d|%s\n", i, r.Number, r.HM_Symbol.c_str(),
                r.Hall_Symbol.c_str(), r.Laue_Code, r.Point_Group_Code, l[0], l[1], l[2], l[3],
                l[4], l[5], r.Setting_Note.c_str());
  }
  sg::Fill_Setting_Equivalents();
  for (int n = 1; n <= 230; ++n) {
    const auto& e = sg::Setting_Equivalents(n);
    std::printf("E|%d|%s|%s|%s|%s|%s\n", n, e.Schoenflies.c_str(), e.ML.c_str(), e.KO.c_str(),
                e.BC.c_str(), e.ZA.c_str());
  }
  sg::Fill_Wyckoff_Table();
  for (int i = 1; i <= sg::NUM_WYCKOFF_ROWS; ++i) {
    const auto& w = sg::Wyckoff_Table(i);
    std::printf("W|%d|%s|%d", i, w.Symbol.c_str(), w.Num_Orbits);
    // Orbit texts count from 1; a row with a count of zero ends after the count.
    for (int k = 1; k <= w.Num_Orbits; ++k) std::printf("|%s", w.Orbit_Text(k).c_str());
    std::printf("\n");
  }
  return 0;
}
