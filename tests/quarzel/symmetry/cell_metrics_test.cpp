// The cell record: worked examples, the two Cartesian frames, the frame
// derivatives and the volume deviations against finite differences, and
// the refusal of angles that cannot close a cell.  Agreement of the
// matrices, tensors and volumes with an independent crystallographic
// library over cells of every crystal system is checked by oracle_cell.py.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/ftext.h"
#include "quarzel/atoms/reflections_hkl.h"
#include "quarzel/symmetry/cell_metrics.h"

// The names of this file, apart from those of the tests compiled with it.
namespace cell_metrics_test {

namespace qc = quarzel::cell;
using plat::FMat;
using plat::FVec;

namespace {

using V3 = FVec<float, 3>;

qc::Cell_Type build(V3 e, V3 a, std::optional<std::string_view> frame = std::nullopt) {
  qc::Cell_Type c;
  qc::Set_Cell_Metrics(e, a, c, frame);
  return c;
}

void expect_matrix_near(const FMat<float, 3>& m, const FMat<float, 3>& want, float tol, const char* what) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(m(i, j), want(i, j), tol) << what << " (" << i << "," << j << ")";
}

FMat<float, 3> diag(float d) { return FMat<float, 3>::from_rows({{d, 0, 0}, {0, d, 0}, {0, 0, d}}); }

TEST(CellMetrics, CubicCellInFrameA) {
  const qc::Cell_Type c = build(V3{{5, 5, 5}}, V3{{90, 90, 90}}, "A");
  EXPECT_FALSE(qc::Error_Flag);
  EXPECT_NEAR(c.Direct_Volume, 125.0f, 1.0E-4f);
  EXPECT_NEAR(c.Reciprocal_Volume, 0.008f, 1.0E-8f);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NEAR(c.Rec_Edges(i), 0.2f, 1.0E-7f);
    EXPECT_NEAR(c.Rec_Angles(i), 90.0f, 1.0E-5f);
  }
  expect_matrix_near(c.GD, diag(25), 1.0E-5f, "GD");
  expect_matrix_near(c.GR, diag(0.04f), 1.0E-8f, "GR");
  expect_matrix_near(c.Cr_Orth_cel, diag(5), 1.0E-6f, "Cr_Orth_cel");
  expect_matrix_near(c.Orth_Cr_cel, diag(0.2f), 1.0E-7f, "Orth_Cr_cel");
  expect_matrix_near(c.BL_M, diag(0.2f), 1.0E-7f, "BL_M");
  expect_matrix_near(c.BL_Minv, diag(5), 1.0E-5f, "BL_Minv");
  EXPECT_EQ(c.Cartesian_Frame_Letter, 'A');
}

// A rhombohedral cell with alpha 24 degrees closes to 0.0217 only: in
// single precision the closure 1 - 3 cos^2 + 2 cos^3 loses the digits that
// the volume, the reciprocal cell and every d-spacing need.  Values from
// cctbx (uctbx.unit_cell((10.47,) * 3 + (24,) * 3)); the record keeps
// single precision, so the volume and reciprocal cell hold to a few parts in
// 10^7, and a d-spacing summed from the stored metric (whose terms cancel to
// a fortieth for 1 1 1) to 2 parts in 10^6.
TEST(CellMetrics, SmallRhombohedralAngleKeepsItsDigits) {
  for (const char* frame : {"A", "C"}) {
    SCOPED_TRACE(frame);
    const qc::Cell_Type c = build(V3{{10.47f, 10.47f, 10.47f}}, V3{{24, 24, 24}}, std::string_view(frame));
    EXPECT_FALSE(qc::Error_Flag);
    EXPECT_NEAR(c.Direct_Volume, 166.8390655607478, 166.84 * 3.0e-7);
    for (int i = 1; i <= 3; ++i) {
      EXPECT_NEAR(c.Rec_Edges(i), 0.26724458523602485, 0.2672 * 3.0e-7);
      EXPECT_NEAR(c.Rec_Angles(i), 118.51637170040168, 2.0e-5);
    }
    const struct {
      float h, k, l;
      double d;
    } cases[] = {{1, 1, 1, 10.163796051269427}, {2, 1, 2, 3.2069446168984372},
                 {1, 0, 0, 3.7418905947778915}, {1, -1, 0, 2.1768354028619505},
                 {3, 2, 1, 2.0009872059990066}, {4, 4, 3, 2.2333331105402285}};
    for (const auto& r : cases) {
      const double d = 0.5 / quarzel::reflections::Hkl_Sin_Theta_Lambda(V3{{r.h, r.k, r.l}}, c);
      EXPECT_NEAR(d, r.d, r.d * 2.0e-6) << r.h << " " << r.k << " " << r.l;
    }
  }
}

TEST(CellMetrics, SmallAnglesAreRightAnglesAndSigmasNeedBothTriples) {
  qc::Cell_Type zero = build(V3{{4, 5, 6}}, V3{{0, -3, 0}}, "A");
  const qc::Cell_Type right = build(V3{{4, 5, 6}}, V3{{90, 90, 90}}, "A");
  EXPECT_EQ(zero.Angles, (V3{{90, 90, 90}}));
  EXPECT_EQ(zero.Cr_Orth_cel, right.Cr_Orth_cel);
  EXPECT_EQ(zero.GR, right.GR);
  EXPECT_EQ(zero.Direct_Volume, right.Direct_Volume);

  qc::Cell_Type kept;
  qc::Set_Cell_Metrics(V3{{4, 5, 6}}, V3{{1.0E-5f, 90, 90}}, kept);
  EXPECT_EQ(kept.Angles(1), 1.0E-5f);

  qc::Cell_Type s;
  s.Edge_Sigmas = V3{{7, 7, 7}};
  s.Reserved_Slots.fill(3.0f);
  qc::Set_Cell_Metrics(V3{{4, 5, 6}}, V3{{90, 90, 90}}, s, "A", V3{{0.1f, 0.1f, 0.1f}});
  EXPECT_EQ(s.Edge_Sigmas, (V3{{0, 0, 0}}));
  EXPECT_EQ(s.Angle_Sigmas, (V3{{0, 0, 0}}));
  EXPECT_EQ(s.Reserved_Slots[0], 0.0f);
  qc::Set_Cell_Metrics(V3{{4, 5, 6}}, V3{{90, 90, 90}}, s, "A", V3{{0.1f, 0.2f, 0.3f}},
                       V3{{0.01f, 0.02f, 0.03f}});
  EXPECT_EQ(s.Edge_Sigmas, (V3{{0.1f, 0.2f, 0.3f}}));
  EXPECT_EQ(s.Angle_Sigmas, (V3{{0.01f, 0.02f, 0.03f}}));
}

TEST(CellMetrics, DefaultFrameHasZAlongC) {
  const V3 e{{5.1f, 6.2f, 7.3f}}, a{{81, 97, 103}};
  const qc::Cell_Type c = build(e, a);
  EXPECT_EQ(c.Cartesian_Frame_Letter, 'C');
  EXPECT_EQ(c.Cr_Orth_cel(1, 2), 0.0f);
  EXPECT_EQ(c.Cr_Orth_cel(1, 3), 0.0f);
  EXPECT_EQ(c.Cr_Orth_cel(2, 3), 0.0f);
  EXPECT_EQ(c.Cr_Orth_cel(3, 3), 7.3f);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(c.BL_M(i, j), c.Orth_Cr_cel(j, i));

  // Both frames give the same Busing-Levy matrix (x along a*, z along c).
  const qc::Cell_Type x = build(e, a, "a");
  EXPECT_EQ(x.Cartesian_Frame_Letter, 'a');
  expect_matrix_near(x.BL_M, c.BL_M, 2.0E-6f, "BL_M of both frames");
  expect_matrix_near(x.BL_Minv, c.BL_Minv, 2.0E-5f, "BL_Minv of both frames");
  // The metric follows from either frame: M^T M = GD.
  for (const qc::Cell_Type* k : {&c, &x})
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) {
        double s = 0;
        for (int l = 1; l <= 3; ++l) s += double(k->Cr_Orth_cel(l, i)) * k->Cr_Orth_cel(l, j);
        EXPECT_NEAR(s, k->GD(i, j), 1.0E-4) << i << j;
      }
  // Any other letter is the z // c frame, stored as given.
  const qc::Cell_Type q = build(e, a, "Q");
  EXPECT_EQ(q.Cartesian_Frame_Letter, 'Q');
  EXPECT_EQ(q.Cr_Orth_cel, c.Cr_Orth_cel);
  expect_matrix_near(q.BL_M, c.BL_M, 2.0E-6f, "BL_M of frame Q");
}

TEST(CellMetrics, MonoclinicColumnC) {
  const qc::Cell_Type c = build(V3{{5, 6, 7}}, V3{{90, 110, 90}}, "A");
  const double b = 110 * 0.017453292519943295;
  EXPECT_NEAR(c.Cr_Orth_cel(1, 3), 7 * std::cos(b), 2.0E-6);
  EXPECT_NEAR(c.Cr_Orth_cel(2, 3), 0.0, 2.0E-6);
  EXPECT_NEAR(c.Cr_Orth_cel(3, 3), 7 * std::sin(b), 2.0E-6);
  EXPECT_NEAR(c.Direct_Volume, 5 * 6 * 7 * std::sin(b), 1.0E-4);
}

TEST(CellMetrics, FailuresSetTheCellError) {
  qc::Cell_Type c = build(V3{{0, 5, 5}}, V3{{90, 90, 90}}, "A");
  EXPECT_TRUE(qc::Error_Flag);
  EXPECT_EQ(qc::Error_Message, plat::fixed(" Bad cell parameters ", 150));
  c = build(V3{{5, 5, 5}}, V3{{90, 90, 90}}, "A");
  EXPECT_FALSE(qc::Error_Flag);
  EXPECT_EQ(qc::Error_Message, std::string(150, ' '));

  // Angles whose sum or differences cannot close a cell: no square roots of
  // negative numbers, no NaN in the record.
  for (V3 bad : {V3{{60, 60, 130}}, V3{{120, 120, 130}}, V3{{30, 100, 40}}, V3{{180, 90, 90}}}) {
    for (auto frame : {std::optional<std::string_view>{}, std::optional<std::string_view>{"A"}}) {
      qc::Cell_Type r;
      qc::Set_Cell_Metrics(V3{{5, 6, 7}}, bad, r, frame);
      EXPECT_TRUE(qc::Error_Flag) << bad(1) << " " << bad(2) << " " << bad(3);
      EXPECT_EQ(plat::trimmed(qc::Error_Message), " Bad cell parameters: the angles do not close a cell");
      for (float x : r.Cr_Orth_cel.v) EXPECT_FALSE(std::isnan(x));
      EXPECT_FALSE(std::isnan(r.Direct_Volume));
    }
  }
  float v = 1, s = 1;
  qc::Clear_Cell_Error();
  qc::Volume_Sigma_Of(V3{{5, 6, 7}}, V3{{60, 60, 130}}, V3{{0.1f, 0, 0}}, V3{{0, 0, 0}}, v, s);
  EXPECT_TRUE(qc::Error_Flag);
  EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(s, 0.0f);
}

TEST(CellMetrics, RotationAboutAxis) {
  const FMat<float, 3> id = qc::Rotation_About_Axis(V3{{1, 2, 3}}, 0.0f);
  expect_matrix_near(id, diag(1), 0.0f, "angle 0");
  const FMat<float, 3> z = qc::Rotation_About_Axis(V3{{0, 0, 0}}, 90.0f);
  expect_matrix_near(z, FMat<float, 3>::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}), 1.0E-7f, "null axis");
  // 120 degrees about (1,1,1) takes x to y, y to z, z to x.
  const FMat<float, 3> t = qc::Rotation_About_Axis(V3{{2, 2, 2}}, 120.0f);
  expect_matrix_near(t, FMat<float, 3>::from_rows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}), 1.0E-6f, "threefold");
  // With a cell the axis is fractional: c of a monoclinic cell in frame A
  // lies in the xz plane at beta from x.
  const qc::Cell_Type c = build(V3{{5, 6, 7}}, V3{{90, 120, 90}}, "A");
  const FMat<float, 3> r = qc::Rotation_About_Axis(V3{{0, 0, 1}}, 180.0f, &c);
  // A half turn about u is 2 u u^T - I with u = (cos 120, 0, sin 120).
  const double cb = -0.5, sb = std::sqrt(0.75);
  expect_matrix_near(r, FMat<float, 3>::from_rows({{float(2 * cb * cb - 1), 0, float(2 * cb * sb)},
                                                   {0, -1, 0},
                                                   {float(2 * cb * sb), 0, float(2 * sb * sb - 1)}}),
                     2.0E-6f, "half turn about c");
}

TEST(CellMetrics, CartesianVectorsHaveTheLatticeLengths) {
  const qc::Cell_Type c = build(V3{{5.1f, 6.2f, 7.3f}}, V3{{81, 97, 103}}, "A");
  auto len = [](V3 v) { return std::sqrt(v(1) * v(1) + v(2) * v(2) + v(3) * v(3)); };
  EXPECT_NEAR(len(qc::Cartesian_Vector_Of("R", V3{{1, 0, 0}}, c)), c.Rec_Edges(1), 1.0E-6f);
  EXPECT_NEAR(len(qc::Cartesian_Vector_Of("r", V3{{0, 0, 1}}, c)), c.Rec_Edges(3), 1.0E-6f);
  EXPECT_NEAR(len(qc::Cartesian_Vector_Of("D", V3{{1, 0, 0}}, c)), 5.1f, 1.0E-5f);
  EXPECT_NEAR(len(qc::Cartesian_Vector_Of("d ", V3{{0, 1, 0}}, c)), 6.2f, 1.0E-5f);
  EXPECT_NEAR(len(qc::Cartesian_Vector_Of("BL", V3{{0, 1, 0}}, c)), c.Rec_Edges(2), 1.0E-6f);
  EXPECT_NEAR(len(qc::Cartesian_Vector_Of("bld", V3{{0, 0, 1}}, c)), 7.3f, 2.0E-5f);
  EXPECT_EQ(qc::Cartesian_Vector_Of("Bl", V3{{1, 0, 0}}, c), (V3{{0, 0, 0}}));
  EXPECT_NEAR(len(qc::Cartesian_Unit_Vector_Of("D", V3{{1, 2, 3}}, c)), 1.0f, 1.0E-6f);
  EXPECT_EQ(qc::Cartesian_Unit_Vector_Of("D", V3{{0, 0, 0}}, c), (V3{{0, 0, 0}}));
}

// Volume from the parameters in double precision.
double volume(const double p[6]) {
  const double k = 0.017453292519943295;
  const double ca = std::cos(p[3] * k), cb = std::cos(p[4] * k), cg = std::cos(p[5] * k);
  return p[0] * p[1] * p[2] * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
}

TEST(CellMetrics, VolumeSigmasAgreeWithFiniteDifferences) {
  struct Case {
    double p[6];
    float se[3];
    float sa[3];
  };
  const Case cases[] = {
      {{5.1, 6.2, 7.3, 81, 97, 103}, {0.002f, 0.003f, 0.004f}, {0.05f, 0.03f, 0.02f}},
      {{10.5, 10.5, 10.5, 60.5, 60.5, 60.5}, {0, 0, 0}, {0.1f, 0.1f, 0.1f}},
      {{4, 5, 6, 90, 120, 90}, {0.01f, 0, 0}, {0, 0.2f, 0}},
      {{7, 8, 9, 75, 85, 95}, {0.001f, 0.001f, 0.001f}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    double var = 0;
    for (int k = 0; k < 6; ++k) {
      double hi[6], lo[6];
      std::copy(c.p, c.p + 6, hi);
      std::copy(c.p, c.p + 6, lo);
      const double h = k < 3 ? 1.0E-5 : 1.0E-4;
      hi[k] += h;
      lo[k] -= h;
      const double d = (volume(hi) - volume(lo)) / (2 * h);
      const double s = k < 3 ? c.se[k] : c.sa[k - 3];
      var += d * d * s * s;
    }
    const double want = std::sqrt(var);
    const V3 e{{float(c.p[0]), float(c.p[1]), float(c.p[2])}};
    const V3 a{{float(c.p[3]), float(c.p[4]), float(c.p[5])}};
    const V3 se{{c.se[0], c.se[1], c.se[2]}}, sa{{c.sa[0], c.sa[1], c.sa[2]}};
    qc::Cell_Type cell;
    qc::Set_Cell_Metrics(e, a, cell, "A", se, sa);
    EXPECT_NEAR(qc::Cell_Volume_Sigma(cell), want, 2.0E-5 * want + 1.0E-6) << c.p[3];
    float v = 0, s = 0;
    qc::Volume_Sigma_Of(e, a, se, sa, v, s);
    EXPECT_NEAR(v, volume(c.p), 1.0E-5 * volume(c.p));
    EXPECT_NEAR(s, want, 2.0E-5 * want + 1.0E-6) << c.p[3];
  }
  qc::Cell_Type none;
  qc::Set_Cell_Metrics(V3{{5, 6, 7}}, V3{{80, 90, 100}}, none, "A");
  EXPECT_EQ(qc::Cell_Volume_Sigma(none), 0.0f);
}

TEST(CellMetrics, FrameDerivativesAgreeWithFiniteDifferences) {
  const float p0[6] = {5.1f, 6.2f, 7.3f, 81, 97, 103};
  for (const char* frame : {"A", "C"}) {
    qc::Cell_Type c;
    qc::Set_Cell_Metrics(V3{{p0[0], p0[1], p0[2]}}, V3{{p0[3], p0[4], p0[5]}}, c, frame);
    plat::FArray<float, 3> de;
    qc::Cr_Orth_Derivatives(c, de, frame);
    ASSERT_EQ(de.extent(3), 6);
    for (int k = 0; k < 6; ++k) {
      float hi[6], lo[6];
      std::copy(p0, p0 + 6, hi);
      std::copy(p0, p0 + 6, lo);
      const float h = k < 3 ? 0.01f : 0.2f;
      hi[k] += h;
      lo[k] -= h;
      FMat<float, 3> mh, ml;
      qc::Cartesian_Frame_Matrix(V3{{hi[0], hi[1], hi[2]}}, V3{{hi[3], hi[4], hi[5]}}, mh, frame);
      qc::Cartesian_Frame_Matrix(V3{{lo[0], lo[1], lo[2]}}, V3{{lo[3], lo[4], lo[5]}}, ml, frame);
      const double step = k < 3 ? 2 * h : 2 * h * 0.017453292519943295;
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
          EXPECT_NEAR(de(i, j, k + 1), (mh(i, j) - ml(i, j)) / step, 2.0E-3)
              << frame << " parameter " << k + 1 << " element (" << i << "," << j << ")";
    }
  }
}

TEST(CellMetrics, HelpersOfTheCellRecord) {
  const V3 e{{5.1f, 6.2f, 7.3f}}, a{{81, 97, 103}};
  const qc::Cell_Type c = build(e, a, "A");
  EXPECT_EQ(qc::Metric_Tensor_Of(e, a), c.GD);
  V3 re, ra;
  float v = 0, rv = 0;
  qc::Reciprocal_Cell_Of(e, a, re, ra, v, rv);
  EXPECT_EQ(re, c.Rec_Edges);
  EXPECT_EQ(ra, c.Rec_Angles);
  EXPECT_EQ(v, c.Direct_Volume);
  EXPECT_EQ(rv, c.Reciprocal_Volume);
  // GD GR = I.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      double s = 0;
      for (int l = 1; l <= 3; ++l) s += double(c.GD(i, l)) * c.GR(l, j);
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 2.0E-6);
    }
  qc::Reciprocal_Cell_Of(V3{{0, 1, 1}}, a, re, ra, v, rv);
  EXPECT_TRUE(qc::Error_Flag);
  EXPECT_EQ(rv, 0.0f);
}

}  // namespace

}  // namespace cell_metrics_test
