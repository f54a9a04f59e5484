// The magnetic form-factor tables: the <j0> key search, the parallel row
// positions of the four tables, the rows given in full, the values at zero
// and at s = 0.5, and the fill and release of the four tables.  The rows
// drawn from the compilation are compared with it by
// oracle_scattering_tables.py.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/ftext.h"
#include "quarzel/scattering/magnetic_ff_table.h"

// The names of this file, apart from those of the tests compiled with it.
namespace magnetic_ff_table_test {

namespace qs = quarzel::scattering;

namespace {

// The first <j0> row whose key equals the code byte for byte; 0 when none.
int find_j0(const std::string& code) {
  // The table is scanned from row 1 upwards, so a repeated key gives its lowest row: JHO2 stands
  // in rows 111 and 112 and the search answers 111. The code is brought to the width of the stored
  // keys, four characters, before the comparison, so "MV0" meets the stored "MV0 ".
  for (int i = 1; i <= qs::MAGNETIC_J0_ROWS; ++i)
    if (qs::Magnetic_FF_J0_Table(i).Symbol == plat::fixed(code, 4)) return i;
  // Rows are numbered from 1, which leaves 0 free to mean "no such key".
  return 0;
}

// Sum of three Gaussians in s and a constant. Coeff alternates amplitude and exponent in its first
// six places, with the constant last. At s = 0 the exponentials are 1, so the value is c[0] + c[2]
// + c[4] + c[6]; for MSC0 that is 0.2512 + 0.329 + 0.4235 - 0.0043 = 0.9994.
double j0_at(const qs::Magnetic_FF_Type& r, double s) {
  const float* c = r.Coeff;
  const double s2 = s * s;
  return c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) + c[4] * std::exp(-c[5] * s2) +
         c[6];
}
// The higher orders use the same seven-coefficient sum multiplied by s squared, so they vanish at
// s = 0 whatever the coefficients are.
double jl_at(const qs::Magnetic_FF_Type& r, double s) { return s * s * j0_at(r, s); }

TEST(MagneticFFTables, KeySearchAndParallelRows) {
  // Each test fills the tables itself, because the lifecycle test releases and alters these shared
  // globals and the tests may run alone or in another order.
  qs::Fill_Magnetic_FF_Tables();
  // The sizes are asserted, not merely expected: the loops below index up to these bounds and must
  // not start on a shorter table.
  ASSERT_EQ(qs::Magnetic_FF_J0_Table.ubound(), 119);
  ASSERT_EQ(qs::Magnetic_FF_J2_Table.ubound(), 97);
  ASSERT_EQ(qs::Magnetic_FF_J4_Table.ubound(), 97);
  ASSERT_EQ(qs::Magnetic_FF_J6_Table.ubound(), 39);
  struct Case {
    const char* code;
    int row;
  };
  // The last four codes must find nothing: the search respects case, needs the leading letter of
  // the <j0> key, and does not match an unlisted ion or an empty code.
  const Case cases[] = {
      {"MSC0", 1},  {"MMN2", 20}, {"MMN5", 23}, {"MFE3", 27}, {"MV0", 8},   {"MY0", 44},
      {"MCE2", 59}, {"MHO3", 73}, {"MU3", 80},  {"MPR3", 97}, {"MO1", 98},  {"MXX1", 99},
      {"MXX2", 100}, {"JCE2", 101}, {"JHO2", 111}, {"JHO3", 113}, {"JO1", 119},
      {"mfe3", 0},  {"FE3", 0},   {"MFE9", 0},  {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(find_j0(c.code), c.row) << c.code;

  // Same ion at the same position: <j0> "M" + key of <j2> and <j4>, and of
  // <j6> 58 rows earlier for the rare earths and actinides.
  for (int r = 1; r <= 97; ++r) {
    // Dropping the first letter leaves three characters, and the added blank restores the width of
    // four: "MFE3" becomes "FE3 ", as stored in the other tables.
    const std::string ion = qs::Magnetic_FF_J0_Table(r).Symbol.substr(1) + " ";
    EXPECT_EQ(qs::Magnetic_FF_J0_Table(r).Symbol[0], 'M') << r;
    EXPECT_EQ(qs::Magnetic_FF_J2_Table(r).Symbol, ion) << r;
    EXPECT_EQ(qs::Magnetic_FF_J4_Table(r).Symbol, ion) << r;
    if (r >= 59) {
      // Row 59 maps to <j6> row 1 and row 97 to row 39, the last one, so the offset covers that
      // table exactly.
      EXPECT_EQ(qs::Magnetic_FF_J6_Table(r - 58).Symbol, ion) << r;
    }
  }
  EXPECT_EQ(qs::Magnetic_FF_J2_Table(27).Symbol, "FE3 ");
  EXPECT_EQ(qs::Magnetic_FF_J6_Table(15).Symbol, "HO3 ");
  EXPECT_EQ(qs::Magnetic_FF_J6_Table(39).Symbol, "PR3 ");
}

TEST(MagneticFFTables, RowsGivenInFull) {
  struct Case {
    int table;  // 0, 2, 4, 6
    int row;
    const char* key;
    float c[7];
  };
  const Case cases[] = {
      {0, 1, "MSC0", {0.2512f, 90.0296f, 0.329f, 39.4021f, 0.4235f, 14.3222f, -0.0043f}},
      {0, 20, "MMN2", {0.422f, 17.684f, 0.5948f, 6.005f, 0.0043f, -0.609f, -0.0219f}},
      {0, 23, "MMN5", {0.7405f, 5.07409f, 0.29237f, 11.66547f, -1.78834f, 0.00593f, 1.75568f}},
      {0, 27, "MFE3", {0.3972f, 13.2442f, 0.6295f, 4.9034f, -0.0314f, 0.3496f, 0.0044f}},
      {0, 73, "MHO3", {0.0566f, 18.3176f, 0.3365f, 7.688f, 0.6317f, 2.9427f, -0.0248f}},
      {0, 97, "MPR3", {0.0504f, 24.9989f, 0.2572f, 12.0377f, 0.7142f, 5.0039f, -0.0219f}},
      {0, 98, "MO1 ",
       {0.115285f, 85.1973f, 0.556229f, 25.2522f, 0.332476f, 6.36207f, -0.00460676f}},
      {0, 104, "JND2",
       {0.089354f, 2.282004f, 0.206157f, 1.708607f, 0.669916f, 2.297662f, 0.04839f}},
      {0, 110, "JDY3",
       {0.146536f, 12.639305f, 0.375822f, 5.511785f, 0.515731f, 2.090789f, 0.093576f}},
      {0, 118, "JYB3",
       {0.09238f, 2.046342f, 0.258408f, 7.471918f, 0.609716f, 1.913869f, 0.038824f}},
      {2, 1, "SC0 ", {10.8172f, 54.327f, 4.7353f, 14.847f, 0.6071f, 4.218f, 0.0011f}},
      {2, 23, "MN5 ", {-0.11904f, 6.59893f, -0.23941f, 10.73086f, 0.35048f, 1.49116f, 0.00776f}},
      {2, 26, "FE2 ", {1.649f, 16.559f, 1.9064f, 6.133f, 0.5206f, 2.137f, 0.0035f}},
      {2, 37, "NI3 ", {1.1612f, 7.7f, 1.0027f, 3.263f, 0.2719f, 1.378f, 0.0025f}},
      {2, 38, "NI4 ", {1.1612f, 7.7f, 1.0027f, 3.263f, 0.2719f, 1.378f, 0.0025f}},
      {2, 97, "PR3 ", {0.8734f, 18.9876f, 1.5594f, 6.0872f, 0.8142f, 2.415f, 0.0111f}},
      {4, 23, "MN5 ", {0.19236f, 0.32487f, 1.67062f, 6.65663f, -1.82036f, 6.19424f, -0.04334f}},
      {4, 26, "FE2 ", {-0.5401f, 17.227f, 0.2865f, 3.742f, 0.2658f, 1.424f, 0.0076f}},
      {4, 97, "PR3 ", {-0.397f, 10.9919f, 0.0818f, 5.9897f, 0.3656f, 1.5021f, 0.011f}},
      {6, 1, "CE2 ", {-0.1212f, 7.994f, -0.0639f, 4.024f, 0.1519f, 1.096f, 0.0078f}},
      {6, 19, "TM3 ", {-0.0727f, 4.073f, 0.0243f, 0.689f, 3.9459f, 0.002f, -3.9076f}},
      {6, 39, "PR3 ", {-0.0224f, 7.9931f, -0.1202f, 3.9406f, 0.1299f, 0.8938f, 0.0051f}},
  };
  qs::Fill_Magnetic_FF_Tables();
  for (const Case& c : cases) {
    // The operands are tables of one type, so the selection yields the table itself and the
    // reference binds to it without a copy.
    const auto& table = c.table == 0   ? qs::Magnetic_FF_J0_Table
                        : c.table == 2 ? qs::Magnetic_FF_J2_Table
                        : c.table == 4 ? qs::Magnetic_FF_J4_Table
                                       : qs::Magnetic_FF_J6_Table;
    const qs::Magnetic_FF_Type& r = table(c.row);
    EXPECT_EQ(r.Symbol, c.key) << "j" << c.table << " row " << c.row;
    // Exact equality is intended: both sides are floats, so a changed digit that alters the stored
    // float is caught, where a tolerance could hide it.
    for (int k = 0; k < 7; ++k) EXPECT_EQ(r.Coeff[k], c.c[k]) << c.key << " coefficient " << k + 1;
  }
  // Equal rows: the two JHO2, JO1 and MO1.
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(qs::Magnetic_FF_J0_Table(111).Coeff[k], qs::Magnetic_FF_J0_Table(112).Coeff[k]);
    EXPECT_EQ(qs::Magnetic_FF_J0_Table(119).Coeff[k], qs::Magnetic_FF_J0_Table(98).Coeff[k]);
    EXPECT_EQ(qs::Magnetic_FF_J0_Table(99).Coeff[k], 0.0f);
    EXPECT_EQ(qs::Magnetic_FF_J0_Table(100).Coeff[k], 0.0f);
  }
}

TEST(MagneticFFTables, ValuesAtZeroAndAtHalf) {
  qs::Fill_Magnetic_FF_Tables();
  for (int r = 1; r <= 119; ++r) {
    const qs::Magnetic_FF_Type& row = qs::Magnetic_FF_J0_Table(r);
    const std::string key(plat::trimmed(row.Symbol));
    const double at0 = j0_at(row, 0.0);
    if (key == "MXX1" || key == "MXX2") {
      for (double s : {0.0, 0.4, 1.5}) EXPECT_EQ(j0_at(row, s), 0.0) << key;
    } else if (key == "JND2") {
      // The amplitudes and constant of this row add up to 0.089354 + 0.206157 + 0.669916 + 0.04839
      // = 1.013817, too far from 1 for the general tolerance below.
      EXPECT_NEAR(at0, 1.0138, 5.0e-5);
    } else if (key == "JDY3") {
      // Likewise 0.146536 + 0.375822 + 0.515731 + 0.093576 = 1.131665.
      EXPECT_NEAR(at0, 1.1317, 5.0e-5);
    } else {
      // A <j0> form factor is normalised to 1 at s = 0; the margin leaves room for the rounding of
      // the tabulated coefficients.
      EXPECT_NEAR(at0, 1.0, 0.003) << key;
    }
  }
  for (const auto* t : {&qs::Magnetic_FF_J2_Table, &qs::Magnetic_FF_J4_Table, &qs::Magnetic_FF_J6_Table})
    for (int r = 1; r <= t->ubound(); ++r) EXPECT_EQ(jl_at((*t)(r), 0.0), 0.0);
  // Worked by hand from the printed coefficients.
  EXPECT_NEAR(j0_at(qs::Magnetic_FF_J0_Table(27), 0.5), 0.17488, 5.0e-6);
  // With s squared = 0.25 the sum is about 0.02626 + 0.41146 + 0.30513 + 0.0035 = 0.74636, and a
  // quarter of it is 0.18659.
  EXPECT_NEAR(jl_at(qs::Magnetic_FF_J2_Table(26), 0.5), 0.18659, 5.0e-6);
}

TEST(MagneticFFTables, FillAndFreeLifecycle) {
  qs::Free_Magnetic_FF_Tables();
  EXPECT_FALSE(qs::Magnetic_FF_J0_Table.allocated());
  EXPECT_FALSE(qs::Magnetic_FF_J6_Table.allocated());
  // A second release, with the tables already gone, must be harmless.
  qs::Free_Magnetic_FF_Tables();

  qs::Fill_Magnetic_FF_Tables();
  // The addresses are kept and two entries spoiled, to show that a repeated fill reuses the
  // storage yet writes the contents afresh.
  const qs::Magnetic_FF_Type* j0 = qs::Magnetic_FF_J0_Table.data();
  const qs::Magnetic_FF_Type* j6 = qs::Magnetic_FF_J6_Table.data();
  qs::Magnetic_FF_J0_Table(27).Coeff[0] = 9.0f;
  qs::Magnetic_FF_J6_Table(1).Symbol = "XXXX";
  qs::Fill_Magnetic_FF_Tables();
  EXPECT_EQ(qs::Magnetic_FF_J0_Table.data(), j0);
  EXPECT_EQ(qs::Magnetic_FF_J6_Table.data(), j6);
  EXPECT_EQ(qs::Magnetic_FF_J0_Table(27).Coeff[0], 0.3972f);
  EXPECT_EQ(qs::Magnetic_FF_J6_Table(1).Symbol, "CE2 ");

  // A partly present set: the fill completes it, the release frees what exists.
  qs::Magnetic_FF_J4_Table.clear();
  qs::Free_Magnetic_FF_Tables();
  EXPECT_FALSE(qs::Magnetic_FF_J0_Table.allocated());
  EXPECT_FALSE(qs::Magnetic_FF_J2_Table.allocated());
  EXPECT_FALSE(qs::Magnetic_FF_J6_Table.allocated());
  // Only <j2> exists now, with its full size but no rows set here; the fill must write into it as
  // well as allocate the other three.
  qs::Magnetic_FF_J2_Table.resize(97);
  qs::Fill_Magnetic_FF_Tables();
  EXPECT_EQ(qs::Magnetic_FF_J0_Table.size(), 119u);
  EXPECT_EQ(qs::Magnetic_FF_J2_Table(23).Symbol, "MN5 ");
  EXPECT_EQ(qs::Magnetic_FF_J4_Table.size(), 97u);
  EXPECT_EQ(qs::Magnetic_FF_J6_Table.size(), 39u);
}

}  // namespace

}  // namespace magnetic_ff_table_test
