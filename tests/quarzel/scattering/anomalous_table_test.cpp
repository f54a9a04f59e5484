// The anomalous-dispersion table: rows by atomic number, the rows given in
// full, the zero rows, the choice of the radiation column from a wavelength,
// and the fill and release.
#include <gtest/gtest.h>

#include "quarzel/scattering/anomalous_table.h"
#include "quarzel/scattering/xray_table.h"

// The names of this file, apart from those of the tests compiled with it.
namespace anomalous_table_test {

namespace qs = quarzel::scattering;

namespace {

// Symbols here are lower case and blank-padded to two characters, so hydrogen is "h " and not "h".
// The comparisons are exact, so a table value must be the same float as the literal, not merely
// close to it.
TEST(AnomalousTable, RowsGivenInFull) {
  struct Case {
    int row;
    const char* key;
    float fp[5], fpp[5];
  };
  const Case cases[] = {
      {1, "h ", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {2, "he", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {6, "c ", {0.035f, 0.026f, 0.017f, 0.002f, 0}, {0.021f, 0.015f, 0.009f, 0.002f, 0.001f}},
      {8, "o ", {0.09f, 0.069f, 0.047f, 0.008f, 0.003f}, {0.073f, 0.052f, 0.032f, 0.006f, 0.004f}},
      {26, "fe", {-1.339f, -2.095f, -1.179f, 0.301f, 0.244f},
       {0.764f, 0.566f, 3.204f, 0.845f, 0.545f}},
      {29, "cu", {-0.795f, -1.129f, -2.019f, 0.263f, 0.265f},
       {1.196f, 0.888f, 0.589f, 1.266f, 0.826f}},
      {42, "mo", {-0.063f, -0.012f, -0.191f, -1.825f, -1.416f},
       {5.353f, 4.043f, 2.735f, 0.688f, 3.103f}},
      {47, "ag", {-0.924f, -0.259f, -0.06f, -1.085f, -1.834f},
       {8.235f, 6.271f, 4.282f, 1.101f, 0.717f}},
      {92, "u ", {-10.93f, -7.126f, -5.359f, -10.673f, -6.735f},
       {23.121f, 18.879f, 13.409f, 9.654f, 10.637f}},
      {97, "bk", {-14.827f, -10.539f, -6.498f, -7.99f, -7.485f},
       {26.801f, 21.942f, 16.317f, 4.908f, 7.931f}},
      {98, "ze", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
  };
  qs::Fill_Anomalous_Table();
  // A wrong bound ends the test here, before the loops index rows up to 98.
  ASSERT_EQ(qs::Anomalous_Table.ubound(), 98);
  for (const Case& c : cases) {
    const qs::Anomalous_Type& r = qs::Anomalous_Table(c.row);
    EXPECT_EQ(r.Symbol, c.key) << c.row;
    for (int k = 0; k < 5; ++k) {
      // The arrays count from 0 while the radiation columns count from 1, so the message prints k
      // + 1: Dfp[2] is reported as column 3.
      EXPECT_EQ(r.Dfp[k], c.fp[k]) << c.key << " f' " << k + 1;
      EXPECT_EQ(r.Dfpp[k], c.fpp[k]) << c.key << " f'' " << k + 1;
    }
  }
  // Every row from lithium to berkelium holds corrections: f'' at Cr K-alpha,
  // the longest wavelength, is above zero.
  for (int i = 3; i <= 97; ++i) EXPECT_GT(qs::Anomalous_Table(i).Dfpp[0], 0.0f) << i;
}

TEST(AnomalousTable, ColumnFromWavelength) {
  struct Case {
    float lambda;
    int column;
  };
  const Case cases[] = {
      {1.5406f, 3}, {1.54051f, 3}, {1.44f, 4}, {2.2f, 1}, {2.28962f, 1}, {2.0f, 2},
      {1.93597f, 2}, {0.70926f, 4}, {0.61f, 4}, {0.5f, 5}, {0.0f, 5}, {3.0f, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(qs::Anomalous_Column(c.lambda), c.column) << c.lambda;
}

// The X-ray table has its own row order, so its row number must not index the anomalous table; the
// Z stored in the row does. Rows 52 and 54, fe and fe+3, both lead to the iron row: 1.5406 picks
// column 3 with f' -1.179, and 0.71073 picks column 4 with 0.301.
TEST(AnomalousTable, ReadThroughTheXrayAtomicNumber) {
  qs::Fill_Xray_FF_Table();
  qs::Fill_Anomalous_Table();
  struct Case {
    int xray_row;  // fe, fe+3, cf, d, ze
    float lambda;
    float fp, fpp;
  };
  const Case cases[] = {
      {52, 1.5406f, -1.179f, 3.204f}, {54, 0.71073f, 0.301f, 0.845f}, {211, 1.5406f, 0, 0},
      {214, 2.29f, 0, 0},             {213, 0.56f, 0, 0},
  };
  for (const Case& c : cases) {
    const int z = qs::Xray_FF_Table(c.xray_row).Z;
    const int k = qs::Anomalous_Column(c.lambda);
    EXPECT_EQ(qs::Anomalous_Table(z).Dfp[k - 1], c.fp) << c.xray_row;
    EXPECT_EQ(qs::Anomalous_Table(z).Dfpp[k - 1], c.fpp) << c.xray_row;
  }
}

TEST(AnomalousTable, FillAndFreeLifecycle) {
  qs::Free_Anomalous_Table();
  EXPECT_FALSE(qs::Anomalous_Table.allocated());
  qs::Free_Anomalous_Table();
  qs::Fill_Anomalous_Table();
  const qs::Anomalous_Type* storage = qs::Anomalous_Table.data();
  // Spoiling one iron entry shows that a second fill rewrites the rows, since -1.179 must come
  // back, while the unchanged address shows that it reuses the storage.
  qs::Anomalous_Table(26).Dfp[2] = 0.0f;
  qs::Fill_Anomalous_Table();
  EXPECT_EQ(qs::Anomalous_Table.data(), storage);
  EXPECT_EQ(qs::Anomalous_Table(26).Dfp[2], -1.179f);
  qs::Free_Anomalous_Table();
  EXPECT_FALSE(qs::Anomalous_Table.allocated());
  qs::Fill_Anomalous_Table();
  EXPECT_EQ(qs::Anomalous_Table.size(), 98u);
}

}  // namespace

}  // namespace anomalous_table_test
