// The simulated-intensity file read back by the program's own reader of
// integrated intensities: a phase without and one with a propagation vector
// (whose records carry the vector number and the reals after the code in
// eight columns).
#include <cmath>
#include <vector>

#include "engine/sxtal/intensity_statistics.h"
#include "tests/engine/data/integrated_fixture.h"

namespace integrated_test {
namespace {

struct Simulated {
  int h, k, l, ivk;
  float gcalc, corr, q;
};

class Simulated_Int_File : public Intensity_File {
 protected:
  // Fills the block of phase 1 top down, writes "job.int", empties the
  // block and reads the file back as the data of pattern 1.
  void Round_Trip(const std::vector<Simulated>& list) {
    const int n = static_cast<int>(list.size());
    st::Nobs_Phase(1, 1) = n;
    st::Lambda(1, 1) = 0.8405f;
    st::Itypdata(1, 1) = 0;
    st::iPow(1, 1) = 0;
    plat::assign(st::Job_Title, "Simulated intensities");
    for (int k = 1; k <= n; ++k) {
      const Simulated& r = list[static_cast<std::size_t>(k - 1)];
      st::IREFS(top(k), 1) = dt::Pack_Intensity_Indices(plat::FVec<int, 3>{{r.h, r.k, r.l}}, 1);
      st::IHKL(top(k), 1) = r.ivk;
      st::FOBS(top(k), 1) = r.gcalc;
      st::CORR(top(k), 1) = r.corr;
      st::GAM(top(k), 1) = r.q;
    }
    engine::sxtal::Write_Simulated_Int_File(1, 1);
    plat::io::close(dt::INT_UNIT);
    for (int k = 1; k <= n; ++k) {
      st::IREFS(top(k), 1) = 0;
      st::IHKL(top(k), 1) = -1;
      st::FOBS(top(k), 1) = -1.0f;
      for (int c = 1; c <= 3; ++c) st::REFS(top(k), c, 1) = -1.0f;
    }
    st::Nobs_Phase(1, 1) = 0;
    st::UB_mat.fill(0.0f);
    st::UB_Flag(1) = false;
    plat::assign(st::Data_File_Code(1), "job");
    dt::Read_Integrated_Intensities(1, 1);
  }

  // The reflections read agree with the written ones to the digits of the
  // file: Gcalc f13.4, correction and q f8.4.
  void Expect_Read(const std::vector<Simulated>& want) {
    ASSERT_EQ(st::Nobs_Phase(1, 1), static_cast<int>(want.size()));
    for (int k = 1; k <= static_cast<int>(want.size()); ++k) {
      const Simulated& r = want[static_cast<std::size_t>(k - 1)];
      const auto h = dt::Unpack_Intensity_Indices(st::IREFS(top(k), 1));
      EXPECT_EQ(h(1), r.h) << k;
      EXPECT_EQ(h(2), r.k) << k;
      EXPECT_EQ(h(3), r.l) << k;
      if (st::Nvk(1) != 0) {
        EXPECT_EQ(st::IHKL(top(k), 1), r.ivk) << k;
      }
      EXPECT_NEAR(st::FOBS(top(k), 1), r.gcalc, 5.0e-5f * std::max(1.0f, std::fabs(r.gcalc))) << k;
      EXPECT_NEAR(refs(k, 1), r.corr, 5.1e-5f) << k;
      EXPECT_NEAR(refs(k, 2), r.q, 5.1e-5f) << k;
    }
  }
};

TEST_F(Simulated_Int_File, WithoutPropagationVector) {
  // q outside (0, 1) leaves the reflection out of the file.
  const std::vector<Simulated> written{{1, 0, 0, 0, 1234.5678f, 0.9876f, 0.25f},
                                       {1, 1, 0, 0, 0.0123f, 1.0f, 1.0f},
                                       {-2, 1, 3, 0, 98765.4321f, 0.5f, 0.7071f},
                                       {3, -2, 1, 0, 7.5f, 0.8123f, 0.0f},
                                       {0, 0, 4, 0, 0.0f, 1.0f, 0.5f}};
  Round_Trip(written);
  Expect_Read({written[0], written[2], written[4]});
}

TEST_F(Simulated_Int_File, WithPropagationVector) {
  st::Nvk(1) = 2;
  const float kv[2][3] = {{0.5f, 0.0f, 0.0f}, {0.0f, 0.25f, 0.125f}};
  for (int i = 1; i <= 2; ++i)
    for (int c = 1; c <= 3; ++c) st::Kvec(c, i, 1) = kv[i - 1][c - 1];
  const std::vector<Simulated> written{{1, 0, 0, 0, 512.25f, 0.9876f, 1.0f},
                                       {1, 0, 0, 1, 33.3333f, 0.875f, 0.6667f},
                                       {-1, 2, 0, 2, 0.0625f, 1.0f, 0.125f},
                                       {2, 1, -1, 1, 4321.0f, 0.5f, 0.0f}};
  Round_Trip(written);
  Expect_Read(written);
  // The file carries the vectors it was written with.
  for (int i = 1; i <= 2; ++i)
    for (int c = 1; c <= 3; ++c) EXPECT_FLOAT_EQ(st::Kvec(c, i, 1), kv[i - 1][c - 1]);
}

TEST_F(Simulated_Int_File, SimulationOrientationMatrixReadsBack) {
  // A simulation job gives its orientation matrix on the PCR data-set line;
  // the phase itself has read none.
  st::Cry = 4;
  st::UB_Given = true;
  const float ub[3][3] = {{0.1234f, -0.0567f, 0.0012f},
                          {0.0456f, 0.1789f, -0.0345f},
                          {-0.0078f, 0.0234f, 0.1456f}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) st::UB_matrix(i, j) = ub[i - 1][j - 1];
  st::UB_Flag(1) = false;
  const std::vector<Simulated> written{{1, 0, 0, 0, 250.5f, 0.95f, 0.5f}};
  Round_Trip(written);
  Expect_Read(written);
  EXPECT_TRUE(st::UB_Flag(1));
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_FLOAT_EQ(st::UB_mat(i, j, 1), ub[i - 1][j - 1]) << i << j;
  EXPECT_TRUE(has(listing(), " -> Orientation Matrix (UB):   0.12340 -0.05670  0.00120"));
  st::Cry = 0;
  st::UB_Given = false;
}

}  // namespace
}  // namespace integrated_test
