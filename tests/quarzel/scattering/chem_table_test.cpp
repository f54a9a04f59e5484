// The chemical element table: its fixed rows and zero entries, the look-ups
// by symbol with their two forms of the symbol and their not-found values,
// the label-to-symbol conversion and the table's lifecycle.  The rows drawn
// from the neutron compilation are checked against it by
// oracle_scattering_tables.py.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/ftext.h"
#include "quarzel/scattering/chem_table.h"

// The names of this file, apart from those of the tests compiled with it.
namespace chem_table_test {

namespace qs = quarzel::scattering;

namespace {

// The row whose symbol is key (two characters), or nullptr.
const qs::Chem_Element_Type* row_of(const std::string& key) {
  // Filling on every call lets a test use this helper whatever an earlier one released or changed.
  // A repeated fill keeps the storage, so a pointer returned before stays valid until the table is
  // freed.
  qs::Fill_Chem_Table();
  // The match is exact, so key must be upper case and blank-padded: "H " finds hydrogen, while "H"
  // or "h " finds nothing.
  for (int i = 1; i <= qs::CHEM_TABLE_ROWS; ++i)
    if (qs::Chem_Table(i).Symbol == key) return &qs::Chem_Table(i);
  return nullptr;
}

void expect_neutron(const qs::Chem_Element_Type& r, float coherent, float incoherent,
                    float absorption) {
  EXPECT_EQ(r.Coherent_Length, coherent) << r.Symbol;
  EXPECT_EQ(r.Incoherent_XS, incoherent) << r.Symbol;
  EXPECT_EQ(r.Absorption_XS, absorption) << r.Symbol;
}

bool in(const std::set<std::string>& s, const std::string& key) { return s.count(key) != 0; }

// Rows 1 to 105 are indexed by atomic number, but the last three are extra scatterers placed after
// them: BS in row 106 has Z 5, and ZE and D in rows 107 and 108 have Z 1. Code that holds a Z can
// therefore index the table directly, but a row number is not always a Z.
TEST(ChemTable, RowOrderAndSpecialRows) {
  qs::Fill_Chem_Table();
  ASSERT_EQ(qs::Chem_Table.lbound(), 1);
  ASSERT_EQ(qs::Chem_Table.ubound(), 108);
  std::set<std::string> symbols;
  for (int i = 1; i <= 108; ++i) {
    const qs::Chem_Element_Type& r = qs::Chem_Table(i);
    symbols.insert(r.Symbol);
    // Symbols and names are blank-padded to fixed widths of 2 and 12. The exact comparisons in
    // these tests depend on that padding, as in "S " for sulfur.
    ASSERT_EQ(r.Symbol.size(), 2u);
    ASSERT_EQ(r.Name.size(), 12u);
    if (i <= 105) {
      EXPECT_EQ(r.Z, i) << r.Symbol;
    }
  }
  // A set drops duplicates, so 108 entries mean that no two rows share a symbol and a search by
  // symbol can match one row at most.
  EXPECT_EQ(symbols.size(), 108u);
  struct Case {
    int row;
    const char* symbol;
    const char* name;
    int z;
  };
  const Case cases[] = {
      {1, "H ", "Hydrogen    ", 1},      {13, "AL", "Aluminum    ", 13},
      {16, "S ", "Sulfur      ", 16},    {55, "CS", "Cesium      ", 55},
      {59, "PR", "Praseodymium", 59},    {91, "PA", "Protactinium", 91},
      {103, "LR", "Lawrencium  ", 103},  {104, "KU", "            ", 104},
      {105, "HA", "            ", 105},  {106, "BS", "Boron-11    ", 5},
      {107, "ZE", "Zero-scatter", 1},    {108, "D ", "Deuterium   ", 1},
  };
  for (const Case& c : cases) {
    const qs::Chem_Element_Type& r = qs::Chem_Table(c.row);
    EXPECT_EQ(r.Symbol, c.symbol) << c.row;
    EXPECT_EQ(r.Name, c.name) << c.row;
    EXPECT_EQ(r.Z, c.z) << c.row;
  }
}

TEST(ChemTable, RowsGivenInFull) {
  struct Case {
    const char* symbol;
    float weight, covalent, vdw, volume;
    int states[5];
    float radii[5];
    float coherent, incoherent, absorption;
  };
  const Case cases[] = {
      {"H ", 1.00797f, 0.32f, 1.33f, 14.1f, {-1, 1}, {2.08f, 0}, -0.3739f, 80.26f, 0.3326f},
      {"N ", 14.0067f, 0.75f, 1.7f, 17.3f, {2, -3, 3, 4, 5}, {0, 1.71f, 0, 0, 0.11f},
       0.936f, 0.5f, 1.9f},
      {"O ", 15.9994f, 0.73f, 1.5f, 14.0f, {-2, 6}, {1.4f, 0.09f}, 0.5803f, 0.0f, 0.00019f},
      {"FE", 55.847f, 1.17f, 2.44f, 7.1f, {2, 3}, {0.76f, 0.64f}, 0.945f, 0.4f, 2.56f},
      {"U ", 238.029f, 1.42f, 2.68f, 12.5f, {3, 4, 5, 6}, {1.11f, 0.97f, 0, 0}, 0.8417f, 0.005f,
       7.57f},
      {"ES", 254.0f, 0, 0, 0, {}, {}, 0, 0, 0},
      {"FM", 257.0f, 0, 0, 0, {}, {}, 0, 0, 0},
      {"MD", 258.0f, 0, 0, 0, {}, {}, 0, 0, 0},
      {"NO", 255.0f, 0, 0, 0, {}, {}, 0, 0, 0},
      {"LR", 260.0f, 0, 0, 0, {}, {}, 0, 0, 0},
      {"KU", 261.0f, 0, 0, 0, {4}, {0}, 0, 0, 0},
      {"HA", 262.0f, 0, 0, 0, {}, {}, 0, 0, 0},
      {"BS", 10.81f, 0.82f, 1.93f, 4.6f, {3}, {0.2f}, 0.665f, 1.7f, 767.0f},
      {"ZE", 0.0f, 0.82f, 1.93f, 4.6f, {}, {}, 0, 0, 0},
      {"D ", 2.00797f, 0.32f, 1.33f, 14.1f, {-1, 1}, {2.08f, 0}, 0.6671f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const qs::Chem_Element_Type* r = row_of(c.symbol);
    ASSERT_NE(r, nullptr) << c.symbol;
    EXPECT_EQ(r->Atomic_Weight, c.weight) << c.symbol;
    EXPECT_EQ(r->Covalent_Radius, c.covalent) << c.symbol;
    EXPECT_EQ(r->Vdw_Radius, c.vdw) << c.symbol;
    EXPECT_EQ(r->Atomic_Volume, c.volume) << c.symbol;
    // States and radii are parallel arrays: slot k of one belongs to slot k of the other. For
    // nitrogen, slot 2 pairs state -3 with radius 1.71 and slot 5 pairs state 5 with 0.11, so
    // reordering one array alone would give wrong radii.
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(r->Oxidation_States[k], c.states[k]) << c.symbol << " slot " << k + 1;
      EXPECT_EQ(r->Ionic_Radii[k], c.radii[k]) << c.symbol << " slot " << k + 1;
    }
    expect_neutron(*r, c.coherent, c.incoherent, c.absorption);
  }
}

TEST(ChemTable, NeutronRowsOutsideTheCompilation) {
  struct Case {
    const char* symbol;
    float coherent, incoherent, absorption;
  };
  const Case cases[] = {
      {"TC", 0.68f, 0.5f, 20.0f},    {"PM", 1.26f, 1.3f, 168.4f}, {"RA", 1.0f, 0.0f, 12.8f},
      {"PA", 0.91f, 0.1f, 200.6f},   {"NP", 1.055f, 0.5f, 175.9f}, {"PU", 1.41f, 0.0f, 558.0f},
      {"AM", 0.83f, 0.3f, 75.3f},    {"CM", 0.95f, 0.0f, 16.2f},
  };
  for (const Case& c : cases) {
    const qs::Chem_Element_Type* r = row_of(c.symbol);
    ASSERT_NE(r, nullptr) << c.symbol;
    expect_neutron(*r, c.coherent, c.incoherent, c.absorption);
  }
  // Entries that differ from the compilation.
  EXPECT_EQ(row_of("CR")->Incoherent_XS, 1.837f);
  EXPECT_EQ(row_of("GE")->Incoherent_XS, 0.17f);
  // A zero here is a stored value and not a sign of a missing element, since the coherent length
  // of GD is 0.65.
  EXPECT_EQ(row_of("GD")->Incoherent_XS, 0.0f);
  EXPECT_EQ(row_of("BI")->Absorption_XS, 0.034f);
}

// Each set names the rows allowed to have a gap of one kind. Most checks compare two booleans, so
// they fail in both directions: when a listed row gains a value and when an unlisted row loses
// one. A change to the table data must be matched in these sets.
TEST(ChemTable, ZeroEntriesAndListedStates) {
  const std::set<std::string> no_neutron = {"PO", "AT", "RN", "FR", "AC", "BK", "CF", "ES",
                                            "FM", "MD", "NO", "LR", "KU", "HA", "ZE"};
  const std::set<std::string> no_covalent = {"YB", "AT", "RN", "FR", "RA", "AC", "PA",
                                             "NP", "PU", "AM", "CM", "BK", "CF"};
  const std::set<std::string> no_volume = {"TC", "PM", "AT", "RN", "FR",
                                           "AC", "PU", "CM", "BK", "CF"};
  // KU is absent from this set although it is one of the zero rows, because it lists state 4; it
  // appears among the states without radii instead.
  const std::set<std::string> no_states = {"HE", "NE", "AR", "KR", "XE", "RN", "ES",
                                           "FM", "MD", "NO", "LR", "HA", "ZE"};
  const std::set<std::string> states_no_radii = {"TC", "RE", "PO", "AT", "CM", "BK", "CF", "KU"};
  const std::set<std::string> all_zero_rows = {"ES", "FM", "MD", "NO", "LR", "KU", "HA"};
  qs::Fill_Chem_Table();
  for (int i = 1; i <= 108; ++i) {
    const qs::Chem_Element_Type& r = qs::Chem_Table(i);
    const std::string& s = r.Symbol;
    if (in(no_neutron, s)) {
      EXPECT_EQ(r.Coherent_Length, 0.0f) << s;
      EXPECT_EQ(r.Incoherent_XS, 0.0f) << s;
      EXPECT_EQ(r.Absorption_XS, 0.0f) << s;
    } else {
      // Only the coherent length has to be nonzero. The other two may be zero in a row that has
      // neutron data, such as the incoherent cross section of O or the absorption of D.
      EXPECT_NE(r.Coherent_Length, 0.0f) << s;
    }
    const bool zero_row = in(all_zero_rows, s);
    EXPECT_EQ(r.Covalent_Radius == 0.0f, zero_row || in(no_covalent, s)) << s;
    EXPECT_EQ(r.Vdw_Radius == 0.0f, zero_row) << s;
    EXPECT_EQ(r.Atomic_Volume == 0.0f, zero_row || in(no_volume, s)) << s;
    // ZE is the one row with zero weight. Its limit of -1 lets 0 pass, while the other rows, the
    // zero rows included, need a weight strictly above 0.
    EXPECT_GT(r.Atomic_Weight, s == "ZE" ? -1.0f : 0.0f) << s;
    bool any_state = false;
    bool any_radius = false;
    for (int k = 0; k < 5; ++k) {
      any_state = any_state || r.Oxidation_States[k] != 0;
      any_radius = any_radius || r.Ionic_Radii[k] != 0.0f;
      // A radius only where a state is listed.
      if (r.Oxidation_States[k] == 0) {
        EXPECT_EQ(r.Ionic_Radii[k], 0.0f) << s << k;
      }
    }
    EXPECT_EQ(any_state, !in(no_states, s)) << s;
    // A row without states must have no radius, and a row with states must have at least one
    // unless it is listed as an exception. KU has state 4 but is listed, so false is expected; FE
    // has states and is not listed, so true is expected.
    EXPECT_EQ(any_radius, any_state && !in(states_no_radii, s)) << s;
  }
}

// A symbol that is not found gives 0, except for the covalent radius, which gives 1.4. That
// fallback belongs to missing symbols only: YB is found with a stored zero and returns 0. For
// "O1", weight and volume search for "O1" and find nothing, while the others search for "O " and
// return 0.73 and 0.5803.
TEST(ChemTable, SingleQuantityLookUps) {
  constexpr float SKIP = -99.0f;  // not checked in this case
  struct Case {
    const char* symbol;
    float weight, volume, covalent, coherent;
  };
  // Weight and volume use the upper-cased symbol as it stands; the others
  // blank a second character that is not a letter.
  const Case cases[] = {
      {"fe", 55.847f, 7.1f, 1.17f, 0.945f},
      {"Fe", 55.847f, 7.1f, 1.17f, 0.945f},
      {"Fe3+", 55.847f, 7.1f, 1.17f, 0.945f},  // the first two characters
      {"O1", 0.0f, 0.0f, 0.73f, 0.5803f},
      {"O-", 0.0f, 0.0f, 0.73f, 0.5803f},
      {"o ", 15.9994f, 14.0f, 0.73f, 0.5803f},
      {"o", 15.9994f, 14.0f, 0.73f, 0.5803f},  // a short text is blank-padded
      {"Xx", 0.0f, 0.0f, 1.4f, 0.0f},
      {" O", 0.0f, 0.0f, 1.4f, 0.0f},          // a leading blank finds nothing
      {"YB", SKIP, SKIP, 0.0f, SKIP},          // a found zero covalent radius
      {"d", 2.00797f, 14.1f, 0.32f, 0.6671f},
      {"H", 1.00797f, 14.1f, 0.32f, -0.3739f},
      {"GD", SKIP, SKIP, SKIP, 0.65f},         // the real part only
      {"ze", 0.0f, 4.6f, 0.82f, 0.0f},
      {"", 0.0f, 0.0f, 1.4f, 0.0f},
  };
  for (const Case& c : cases) {
    // No expected result is -9, so a look-up that left its output unwritten would fail, even for
    // an unknown symbol.
    float weight = -9.0f, volume = -9.0f, covalent = -9.0f, coherent = -9.0f;
    qs::Atomic_Weight_Of_Symbol(c.symbol, weight);
    qs::Atomic_Volume_Of_Symbol(c.symbol, volume);
    qs::Covalent_Radius_Of_Symbol(c.symbol, covalent);
    qs::Neutron_Length_Of_Symbol(c.symbol, coherent);
    if (c.weight != SKIP) {
      EXPECT_EQ(weight, c.weight) << '"' << c.symbol << '"';
    }
    if (c.volume != SKIP) {
      EXPECT_EQ(volume, c.volume) << '"' << c.symbol << '"';
    }
    if (c.covalent != SKIP) {
      EXPECT_EQ(covalent, c.covalent) << '"' << c.symbol << '"';
    }
    if (c.coherent != SKIP) {
      EXPECT_EQ(coherent, c.coherent) << '"' << c.symbol << '"';
    }
  }
  float xs = -9.0f;
  qs::Incoherent_XS_Of_Symbol("Cr", xs);
  EXPECT_EQ(xs, 1.837f);
  qs::Incoherent_XS_Of_Symbol("H1", xs);
  EXPECT_EQ(xs, 80.26f);
  // xs still holds 80.26 from the call before, so reading 0 proves that a failed look-up
  // overwrites its output.
  qs::Incoherent_XS_Of_Symbol("Qq", xs);
  EXPECT_EQ(xs, 0.0f);
  qs::Absorption_XS_Of_Symbol("bi", xs);
  EXPECT_EQ(xs, 0.034f);
  qs::Absorption_XS_Of_Symbol("Fe2+", xs);
  EXPECT_EQ(xs, 2.56f);
  qs::Absorption_XS_Of_Symbol("zz", xs);
  EXPECT_EQ(xs, 0.0f);
}

// The charge is matched against the listed states and the radius comes from the same slot: Fe with
// charge 3 matches slot 2 and gives 0.64. A result of 0 has two meanings: the charge is not
// listed, as for Fe 4, or it is listed without a radius, as for U 5. Callers cannot tell these
// apart from the value alone.
TEST(ChemTable, IonicRadiusByCharge) {
  struct Case {
    const char* symbol;
    int charge;
    float radius;
  };
  const Case cases[] = {
      {"Fe", 2, 0.76f}, {"Fe", 3, 0.64f}, {"Fe", 4, 0.0f},  {"Fe", 0, 0.0f},
      {"N ", -3, 1.71f}, {"N ", 2, 0.0f}, {"N1", 5, 0.11f}, {"O-", -2, 1.4f},
      {"U ", 4, 0.97f}, {"U ", 5, 0.0f},  {"Xx", 2, 0.0f},  {"HE", 0, 0.0f},
  };
  for (const Case& c : cases) {
    float r = -9.0f;
    qs::Ionic_Radius_Of_Symbol(c.symbol, c.charge, r);
    EXPECT_EQ(r, c.radius) << c.symbol << ' ' << c.charge;
  }
}

// Unlike the look-ups above, this conversion skips leading blanks, so "  fe3+" gives "Fe". It
// writes the first letter in upper case and the second in lower case, and blanks a second
// character that is not a letter. The second letter is kept even when no element matches: "Ow1"
// becomes "Ow" and does not fall back to oxygen.
TEST(ChemTable, AtomicNumberOfLabel) {
  struct Case {
    const char* label;
    const char* symbol;
    int z;  // -7: left as passed
  };
  const Case cases[] = {
      {"  fe3+", "Fe", 26}, {"O2-", "O ", 8},  {"Cl1", "Cl", 17}, {"cl", "Cl", 17},
      {"FE", "Fe", 26},     {"D1", "D ", 1},   {"Bs", "Bs", 5},   {"Ow1", "Ow", -7},
      {"", "  ", -7},       {"   ", "  ", -7}, {"Ze", "Ze", 1},   {"H.5", "H ", 1},
      {"u", "U ", 92},      {"Xx", "Xx", -7},
  };
  for (const Case& c : cases) {
    // The '#' filling shows that both characters are written, including the blanks for an empty
    // label, and -7 shows that z stays untouched when no row matches.
    std::string symbol(2, '#');
    int z = -7;
    qs::Atomic_Number_Of_Symbol(c.label, symbol, &z);
    EXPECT_EQ(symbol, c.symbol) << '"' << c.label << '"';
    EXPECT_EQ(z, c.z) << '"' << c.label << '"';
  }
  // The symbol keeps its own length.
  std::string longer(4, '#');
  int z = 0;
  qs::Atomic_Number_Of_Symbol("Mn4+", longer, &z);
  EXPECT_EQ(longer, "Mn  ");
  EXPECT_EQ(z, 25);
  // In place on a copy of the symbol, as the file readers normalise.
  std::string sym = "fe";
  // The copy keeps the input text separate from the output, so writing sym cannot change the label
  // while it is being read.
  qs::Atomic_Number_Of_Symbol(std::string(sym), sym, &z);
  EXPECT_EQ(sym, "Fe");
  // Without the atomic number the table is left alone.
  qs::Free_Chem_Table();
  std::string only(2, ' ');
  qs::Atomic_Number_Of_Symbol("Ni2+", only);
  EXPECT_EQ(only, "Ni");
  // Conversion alone needs no table, so leaving out the number pointer must not create one.
  EXPECT_FALSE(qs::Chem_Table.allocated());
}

TEST(ChemTable, FillAndFreeLifecycle) {
  qs::Free_Chem_Table();
  EXPECT_FALSE(qs::Chem_Table.allocated());
  qs::Free_Chem_Table();  // releasing an absent table does nothing
  EXPECT_FALSE(qs::Chem_Table.allocated());

  qs::Fill_Chem_Table();
  const qs::Chem_Element_Type* storage = qs::Chem_Table.data();
  // Both a number and the symbol are spoiled, so the checks below show that a second fill restores
  // the whole row and not just missing entries.
  qs::Chem_Table(26).Atomic_Weight = 1.0f;
  qs::Chem_Table(26).Symbol = "XX";
  qs::Fill_Chem_Table();  // same storage, rows rewritten
  EXPECT_EQ(qs::Chem_Table.data(), storage);
  EXPECT_EQ(qs::Chem_Table.size(), 108u);
  EXPECT_EQ(qs::Chem_Table(26).Atomic_Weight, 55.847f);
  EXPECT_EQ(qs::Chem_Table(26).Symbol, "FE");

  // A look-up after the release creates the table again.
  qs::Free_Chem_Table();
  // Look-ups fill an absent table themselves, so callers need no fill beforehand. It stays
  // allocated afterwards until it is freed.
  float w = 0.0f;
  qs::Atomic_Weight_Of_Symbol("Fe", w);
  EXPECT_TRUE(qs::Chem_Table.allocated());
  EXPECT_EQ(w, 55.847f);
  // The release is repeated because the ionic radius look-up must create the table by itself, not
  // find the one left by the weight look-up.
  qs::Free_Chem_Table();
  float r = 0.0f;
  qs::Ionic_Radius_Of_Symbol("Fe", 3, r);
  EXPECT_TRUE(qs::Chem_Table.allocated());
  EXPECT_EQ(r, 0.64f);
}

}  // namespace

}  // namespace chem_table_test
