// The X-ray form-factor table: key order and search by lowercased species
// symbol, the rows given in full, f(0) against the electron count of every
// species, and the fill and release.  Rows 1 to 211 are compared with the
// compilation itself by oracle_scattering_tables.py.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/ftext.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/scattering/xray_table.h"

// The names of this file, apart from those of the tests compiled with it.
namespace xray_table_test {

namespace qs = quarzel::scattering;

namespace {

// The first row whose key equals the lowercased four-character symbol, as
// the scattering-data builder scans the table; 0 when none does.
int find_species(const std::string& symbol) {
  const std::string key = quarzel::strings::Lowercase_Copy(plat::fixed(symbol, 4));
  for (int i = 1; i <= qs::XRAY_FF_TABLE_ROWS; ++i)
    if (qs::Xray_FF_Table(i).Symbol == key) return i;
  return 0;
}

double f_at(const qs::Xray_FF_Type& r, double s) {
  double f = r.C;
  for (int k = 0; k < 4; ++k) f += r.A[k] * std::exp(-r.B[k] * s * s);
  return f;
}

TEST(XrayTable, SearchByLowercasedKey) {
  qs::Fill_Xray_FF_Table();
  ASSERT_EQ(qs::Xray_FF_Table.ubound(), 214);
  struct Case {
    const char* symbol;
    int row;
  };
  const Case cases[] = {
      {"h", 1},     {"H-1", 2},  {"cv", 10},  {"O", 12},    {"o-1", 13}, {"Si", 23},
      {"SIV", 24},  {"Si+4", 25}, {"sc+3", 36}, {"Fe", 52},   {"FE+3", 54}, {"Mo+6", 89},
      {"cf", 211},  {"o-2", 212}, {"ze", 213},  {"D", 214},   {"Fe3+", 0},  {"ox", 0},
      {"fe+0", 0},  {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(find_species(c.symbol), c.row) << c.symbol;
}

TEST(XrayTable, RowsGivenInFull) {
  struct Case {
    int row;
    const char* key;
    int z;
    float a[4], b[4], c;
  };
  const Case cases[] = {
      {1, "h   ", 1, {0.493002f, 0.322912f, 0.140191f, 0.04081f},
       {10.5109f, 26.1257f, 3.14236f, 57.7997f}, 0.003038f},
      {13, "o-1 ", 8, {4.1916f, 1.63969f, 1.52673f, -20.307f},
       {12.8573f, 4.17236f, 47.0179f, -0.01404f}, 21.9412f},
      {36, "sc+3", 21, {13.4008f, 8.0273f, 1.65943f, 1.57936f},
       {0.29854f, 7.9629f, -0.28604f, 16.0662f}, -6.6667f},
      {54, "fe+3", 26, {11.1764f, 7.3863f, 3.3948f, 0.0724f},
       {4.6147f, 0.3005f, 11.6729f, 38.5566f}, 0.9707f},
      {212, "o-2 ", 8, {4.758f, 3.637f, 0, 0}, {7.831f, 30.05f, 0, 0}, 1.594f},
      {213, "ze  ", 1, {0, 0, 0, 0}, {0, 0, 0, 0}, 0.0f},
      {214, "d   ", 1, {0.493002f, 0.322912f, 0.140191f, 0.04081f},
       {10.5109f, 26.1257f, 3.14236f, 57.7997f}, 0.003038f},
  };
  qs::Fill_Xray_FF_Table();
  for (const Case& c : cases) {
    const qs::Xray_FF_Type& r = qs::Xray_FF_Table(c.row);
    EXPECT_EQ(r.Symbol, c.key) << c.row;
    EXPECT_EQ(r.Z, c.z) << c.row;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(r.A[k], c.a[k]) << c.row << " a" << k + 1;
      EXPECT_EQ(r.B[k], c.b[k]) << c.row << " b" << k + 1;
    }
    EXPECT_EQ(r.C, c.c) << c.row;
  }
  EXPECT_EQ(qs::Xray_FF_Table(211).Z, 98);
}

TEST(XrayTable, FormFactorAtZeroAngle) {
  qs::Fill_Xray_FF_Table();
  // Sums in single precision, as the scattering-data builder forms them.
  auto f0 = [](int row) {
    const qs::Xray_FF_Type& r = qs::Xray_FF_Table(row);
    return r.A[0] + r.A[1] + r.A[2] + r.A[3] + r.C;
  };
  EXPECT_NEAR(f0(36), 18.0002f, 1.0e-4f);
  EXPECT_NEAR(f0(1), 1.0000f, 1.0e-4f);
  EXPECT_NEAR(f0(212), 9.989f, 1.0e-4f);
  for (double s : {0.0, 0.3, 1.2}) EXPECT_EQ(f_at(qs::Xray_FF_Table(213), s), 0.0);

  // Every other species: f(0) is Z minus the charge of its key within 0.06.
  int negative_c = 0, negative_a = 0, negative_b = 0;
  for (int i = 1; i <= 214; ++i) {
    const qs::Xray_FF_Type& r = qs::Xray_FF_Table(i);
    int charge = 0;
    const int sign_at = plat::scan(r.Symbol, "+-");
    if (sign_at > 0) {
      charge = r.Symbol[sign_at] - '0';
      if (r.Symbol[sign_at - 1] == '-') charge = -charge;
    }
    if (i != 213) {
      EXPECT_NEAR(f0(i), static_cast<float>(r.Z - charge), 0.06f) << r.Symbol;
    }
    EXPECT_TRUE(r.Z >= 1 && r.Z <= 98) << r.Symbol;
    negative_c += r.C < 0.0f;
    negative_a += (r.A[0] < 0 || r.A[1] < 0 || r.A[2] < 0 || r.A[3] < 0);
    negative_b += (r.B[0] < 0 || r.B[1] < 0 || r.B[2] < 0 || r.B[3] < 0);
  }
  EXPECT_EQ(negative_c, 16);
  EXPECT_EQ(negative_a, 8);
  EXPECT_EQ(negative_b, 12);
}

TEST(XrayTable, FillAndFreeLifecycle) {
  qs::Free_Xray_FF_Table();
  EXPECT_FALSE(qs::Xray_FF_Table.allocated());
  qs::Free_Xray_FF_Table();
  qs::Fill_Xray_FF_Table();
  const qs::Xray_FF_Type* storage = qs::Xray_FF_Table.data();
  qs::Xray_FF_Table(52).A[0] = 0.0f;
  qs::Fill_Xray_FF_Table();
  EXPECT_EQ(qs::Xray_FF_Table.data(), storage);
  EXPECT_EQ(qs::Xray_FF_Table(52).A[0], 11.7695f);
  qs::Free_Xray_FF_Table();
  EXPECT_FALSE(qs::Xray_FF_Table.allocated());
  qs::Fill_Xray_FF_Table();
  EXPECT_EQ(qs::Xray_FF_Table.size(), 214u);
  EXPECT_EQ(qs::Xray_FF_Table(54).Symbol, "fe+3");
}

}  // namespace

}  // namespace xray_table_test
