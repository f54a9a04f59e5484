// The reflections of an integrated-intensity file: their place in the
// reflection arrays, packed indices, codes, sigma floors, symmetry tests,
// the half-wavelength companion, the statistics with the summary, and the
// correction columns by data kind.
#include <cmath>

#include "quarzel/magnetic/magnetic_group.h"
#include "tests/engine/data/integrated_fixture.h"

namespace integrated_test {
namespace {

using Intensity_Reflections = Intensity_File;
using plat::FVec;

// Slots are handed out downwards from the last one, 20000. Phase 1 takes 20000 to 19998 and phase
// 2 goes on at 19997, so the second read depends on the count left by the first. Reading the
// phases in the other order would give other slots.
TEST_F(Intensity_Reflections, StoredFromTheTopPhaseAfterPhase) {
  job(20000, 20000);
  read(SX_HEAD + row(-3, 0, 5, 11, 1, 1) + row(1, 0, 0, 12, 1, 1) + row(1, 1, 0, 13, 1, 1));
  read(SX_HEAD + row(-3, 0, 5, 21, 1, 1) + row(2, 0, 0, 22, 1, 1), 2);
  EXPECT_EQ(st::Nobs_Phase(1, 1), 3);
  EXPECT_EQ(st::Nobs_Phase(2, 1), 2);
  EXPECT_EQ(st::Int_Stats(2, 1).Nobs, 2);
  // Observed reflections are counted in Nobs_Phase only. Nrefl_Phase must stay 0 here, because the
  // limit on free slots takes it into account separately.
  EXPECT_EQ(st::Nrefl_Phase(1, 1), 0);
  const int index[] = {20000, 19999, 19998, 19997, 19996};
  const float value[] = {11, 12, 13, 21, 22};
  for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(st::FOBS(index[k], 1), value[k]) << index[k];
  // The word is 2^27 for phase 1, plus 2^24, plus one byte per index, each index shifted by 128.
  // For (-3 0 5) the bytes are 125, 128 and 133: 134217728 + 16777216 + 125 x 65536 + 128 x 256 +
  // 133 = 159219845.
  EXPECT_EQ(st::IREFS(20000, 1), 159219845);
  // 2^24 + 2 x 2^27 + packed indices.
  EXPECT_EQ(st::IREFS(19997, 1), 293437573);
  // The slot just below the last stored reflection must still be empty, which shows that the
  // second read wrote two entries and no more.
  EXPECT_FLOAT_EQ(st::FOBS(19995, 1), 0.0f);
}

// Phase 16 coded directly as 16 x 2^27 plus the rest would exceed a signed 32-bit integer. Phases
// 9 to 16 therefore store the negated word of phase n - 8, and the sign tells the two halves
// apart.
TEST_F(Intensity_Reflections, PackedIndicesWrapForPhasesNineToSixteen) {
  const FVec<int, 3> h{{-3, 0, 5}};
  EXPECT_EQ(dt::Pack_Intensity_Indices(h, 1), 159219845);
  EXPECT_EQ(dt::Pack_Intensity_Indices(h, 9), -159219845);
  // Phase 16 is the negative of phase 8: 159219845 + 7 x 134217728 = 1098743941, which still fits
  // in 31 bits.
  EXPECT_EQ(dt::Pack_Intensity_Indices(h, 16), -1098743941);
  // Indices of -128 and 127 fill a byte with 0 and 255, the two ends of its range. A carry from
  // one index into its neighbour or into the phase part would show up here, and unpacking must
  // return the same indices whatever the sign of the word.
  for (int n = 1; n <= 8; ++n)
    for (const FVec<int, 3>& x : {FVec<int, 3>{{-128, 127, 0}}, FVec<int, 3>{{127, -128, -1}}}) {
      EXPECT_EQ(dt::Pack_Intensity_Indices(x, n + 8), -dt::Pack_Intensity_Indices(x, n)) << n;
      EXPECT_EQ(dt::Unpack_Intensity_Indices(dt::Pack_Intensity_Indices(x, n + 8)), x) << n;
    }

  // Through the reader, for the last phase of a job.
  st::Nph = 16;
  phase(16, "P m -3 m", {5, 5, 5}, {90, 90, 90});
  st::Irf(16, 1) = 4;
  read(SX_HEAD + row(-3, 0, 5, 11, 1, 1), 16);
  EXPECT_EQ(st::IREFS(top(1), 1), -1098743941);
  EXPECT_EQ(st::Nobs_Phase(16, 1), 1);
}

TEST_F(Intensity_Reflections, ValuesSigmasAndCodes) {
  // F given: 10 with sigma 0.5 becomes 100 with sigma 10.
  read("F\n(3i4,2f10.2,i4,3f8.3)\n 1.0 1 0 0 0 0 0 0\n" + row(1, 0, 0, 10, 0.5, 1));
  // The sigma follows from the derivative of the square: 2 x F x sigma(F) = 2 x 10 x 0.5 = 10.
  EXPECT_FLOAT_EQ(st::FOBS(top(1), 1), 100.0f);
  EXPECT_FLOAT_EQ(st::SIGM(top(1), 1), 10.0f);

  // Codes above 24 or below 0 become 0 (a sigma of 0 is refused).
  read(SX_HEAD + row(1, 0, 0, 50, 2, 1) + row(1, 1, 0, 50, 1, 30) + row(1, 1, 1, 50, 1, -2) +
       row(2, 0, 0, 50, 1, 24));
  EXPECT_FLOAT_EQ(st::SIGM(top(1), 1), 2.0f);
  // The codes given were 1, 30, -2 and 24. The upper limit 24 itself is kept, and a reflection
  // whose code is reset to 0 still occupies its slot.
  const int codes[] = {1, 0, 0, 24};
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(st::ICOD(top(k), 1), codes[k - 1]) << k;

  // With n = 3, F2 20 with sigma 10 is stored but counts in no sum.
  st::Int_Nsigma(1, 1) = 3.0f;
  // The threshold is 3 x 10 = 30, above the intensity of 20. Such a reflection raises Nobs but not
  // Nobserv, so both counts are needed to tell stored from observed.
  read(SX_HEAD + row(1, 0, 0, 20, 10, 1));
  const st::Int_Stats_Type& s = st::Int_Stats(1, 1);
  EXPECT_FLOAT_EQ(st::FOBS(top(1), 1), 20.0f);
  EXPECT_EQ(s.Nobs, 1);
  EXPECT_EQ(s.Nobserv, 0);
  EXPECT_EQ(s.SumF2, 0.0f);
  EXPECT_EQ(s.SumF2w, 0.0f);
  EXPECT_EQ(s.SumF, 0.0f);
  // No observation: the mean variance is 0 and the weighted sum is not
  // divided by it.
  st::Iwg(1) = 1;
  read(SX_HEAD + row(1, 0, 0, 20, 10, 1));
  EXPECT_EQ(st::Int_Stats(1, 1).MeanVariance, 0.0f);
  EXPECT_EQ(st::Int_Stats(1, 1).SumF2w, 0.0f);
  EXPECT_TRUE(has(listing(), "    Mean Variance for unit Weighting:         0.0"));
}

TEST_F(Intensity_Reflections, SelectionByDspacingAndTheLimitsOfThePattern) {
  // With a = 5 the spacing is 5 / sqrt(h^2 + k^2 + l^2), so (2 2 2) gives 5 / sqrt(12) = 1.443 and
  // falls below the limit. A skipped line uses no slot: (3 0 0) moves up to the second place.
  st::Phase_Dlim(1, 1) = 1.5f;
  // d = 5, 1.443 (skipped), 1.667.
  read(SX_HEAD + row(1, 0, 0, 10, 1, 1) + row(2, 2, 2, 20, 1, 1) + row(3, 0, 0, 30, 1, 1));
  EXPECT_EQ(st::Nobs_Phase(1, 1), 2);
  EXPECT_FLOAT_EQ(st::FOBS(top(2), 1), 30.0f);
  // Column 4 holds 1 / (2d): 1 / 10 = 0.1 for (1 0 0) and 3 / 10 = 0.3 for (3 0 0).
  EXPECT_NEAR(refs(1, 4), 0.1, 1e-7);
  EXPECT_NEAR(refs(2, 4), 0.3, 1e-7);
  EXPECT_NEAR(st::Thmin(1), 0.1, 1e-7);
  // The upper limit comes from (3 0 0). The skipped (2 2 2) would have given 0.346, so rejected
  // lines must not widen the range.
  EXPECT_NEAR(st::Thmax(1), 0.3, 1e-7);
}

TEST_F(Intensity_Reflections, TextAfterTheColumnsAndTheAnomalousPair) {
  st::Irf(1, 1) = -4;
  // The format describes 60 columns.
  read(SX_HEAD + row(1, 0, 0, 10, 1, 1, 0.25, -0.5).substr(0, 60) + "  twin A\n");
  EXPECT_EQ(st::extraSXinfo(top(1), 1), plat::fixed("  twin A", 60));
  // With Irf = -4 the first two trailing reals, 0.25 and -0.5, are also kept as the anomalous pair
  // of the reflection.
  EXPECT_FLOAT_EQ(st::ASFA(top(1), 1), 0.25f);
  EXPECT_FLOAT_EQ(st::BSFA(top(1), 1), -0.5f);
}

TEST_F(Intensity_Reflections, AbsencesInTheSpaceGroupOfThePhase) {
  phase(1, "P 21/c", {5, 6, 7}, {90, 100, 90});
  const std::string file = SX_HEAD + row(0, 1, 0, 10, 1, 3) + row(0, 2, 0, 10, 1, 3) +
                           row(1, 0, 1, 10, 1, 3) + row(1, 0, 2, 10, 1, 3);
  struct Case {
    const char* what;
    int jbt, magmat, domain_set;
    int absent_code;
  } cases[] = {
      {"crystal phase", 0, 0, 0, 0},
      {"magnetic symmetry block", 0, 2, 0, -3},
      {"magnetic domains", 10, 0, 1, -3},
      {"other phase kind", 1, 0, 0, 3},
  };
  // An absent reflection loses its code in a crystal phase, so it is excluded. With magnetic
  // symmetry or magnetic domains the code only turns negative, 3 to -3, as the reflection may
  // still have magnetic intensity. The last phase kind gets no absence test and keeps 3.
  for (const Case& c : cases) {
    st::Jbt(1) = c.jbt;
    st::MagMat(1) = c.magmat;
    st::Domain_Set_Index(1) = c.domain_set;
    read(file);
    const int expected[] = {c.absent_code, 3, c.absent_code, 3};
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(st::ICOD(top(k), 1), expected[k - 1]) << c.what << " " << k;
      EXPECT_EQ(st::IHKL(top(k), 1), 0) << c.what;
    }
  }
  // The domain printed is the code as read from the line, 3, and not the 0 or -3 stored
  // afterwards.
  EXPECT_TRUE(has(listing(), " -> Reflection: (   0   1   0)  of domain  3 is forbidden (excluded)"));
  EXPECT_TRUE(has(listing(), " -> Reflection: (   1   0   1)  of domain  3 is forbidden (excluded)"));
  EXPECT_FALSE(has(listing(), " -> Reflection: (   0   2   0)  of domain  3 is forbidden (excluded)"));
}

// A type-1 magnetic group of the identity and one more operator (identity
// rotation, translation t, moment matrix m); with centring the operator is
// a centring translation.
quarzel::magnetic::Magnetic_Space_Group_Type two_operator_group(FVec<float, 3> t, int m,
                                                                bool centring) {
  quarzel::magnetic::Magnetic_Space_Group_Type g;
  g.Magnetic_Type = 1;
  g.Multiplicity = 2;
  // A centring operator is not counted among the reduced operators. It is described a second time
  // by column 2 of the centring vectors, and both descriptions must carry the same translation t.
  g.N_Reduced_Ops = centring ? 1 : 2;
  g.Ops = plat::FArray<quarzel::symmetry::Symmetry_Operator_Type, 1>(2);
  g.Mag_Ops = plat::FArray<quarzel::magnetic::Magnetic_Operator_Type, 1>(2);
  const auto I = plat::FMat<int, 3>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  for (int j = 1; j <= 2; ++j) {
    g.Ops(j).Rot = I;
    g.Mag_Ops(j).Rot = I;
  }
  g.Ops(2).Tr = t;
  // With m = -1 the rotation part stays the identity while the moment is reversed, which is a
  // translation combined with time inversion.
  g.Mag_Ops(2).Rot = plat::FMat<int, 3>::from_rows({{m, 0, 0}, {0, m, 0}, {0, 0, m}});
  g.N_Centring = centring ? 2 : 1;
  g.Centring_Vectors = plat::FArray<float, 2>(3, g.N_Centring);
  if (centring)
    for (int c = 1; c <= 3; ++c) g.Centring_Vectors(c, 2) = t(c);
  g.Anti_Centring_Vectors = plat::FArray<float, 2>(3, 0);
  return g;
}

TEST_F(Intensity_Reflections, MagneticSpaceGroupPhase) {
  st::Magnetic_Group_Phase(1) = true;
  const FVec<float, 3> half{{0.5f, 0.5f, 0.0f}};
  const std::string file = SX_HEAD + row(1, 0, 0, 10, 1, 2) + row(2, 0, 0, 10, 1, 2);

  // C centring: (1 0 0) is absent by the lattice (and for magnetic
  // scattering: the two operators cancel), (2 0 0) is allowed.
  st::Phase_Magnetic_Group(1) = two_operator_group(half, 1, true);
  read(file);
  // For (1 0 0) the translation (1/2 1/2 0) gives the second operator a phase factor of -1, so 1 -
  // 1 = 0. For (2 0 0) the factor is +1 and the two terms add.
  EXPECT_TRUE(has(listing(), " -> Reflection: (   1   0   0)  of domain  2 is forbidden (excluded)"));
  EXPECT_EQ(st::IHKL(top(1), 1), 2);
  EXPECT_EQ(st::ICOD(top(1), 1), 0);
  // Both reflections carry IHKL 2 in this group, so only the code, 0 or 2, separates the forbidden
  // one from the allowed one.
  EXPECT_EQ(st::IHKL(top(2), 1), 2);
  EXPECT_EQ(st::ICOD(top(2), 1), 2);

  // The translation combined with time inversion: (1 0 0) is nuclear-absent
  // but magnetic, (2 0 0) nuclear but not magnetic.
  st::Phase_Magnetic_Group(1) = two_operator_group(half, -1, false);
  read(file);
  // The nuclear sum for (1 0 0) is 1 - 1 = 0, but the reversed moment makes the magnetic sum 1 + 1
  // = 2: IHKL 1 and a negative code. For (2 0 0) the roles change, with nuclear 2 and magnetic 1 -
  // 1 = 0, giving IHKL 0 and the code unchanged.
  EXPECT_EQ(st::IHKL(top(1), 1), 1);
  EXPECT_EQ(st::ICOD(top(1), 1), -2);
  EXPECT_EQ(st::IHKL(top(2), 1), 0);
  EXPECT_EQ(st::ICOD(top(2), 1), 2);
}

TEST_F(Intensity_Reflections, HalfWavelengthCompanion) {
  // P 41: 00l with l = 4n only, so (0 0 1) and (0 0 2) have absent doubles
  // in turn: (0 0 2) absent, (0 0 4) present.
  phase(1, "P 41", {5, 5, 7}, {90, 90, 90});
  const std::string file =
      SX_HEAD + row(0, 0, 1, 10, 1, 2) + row(0, 0, 2, 10, 1, 2) + row(1, 0, 0, 10, 1, 2);
  struct Case {
    const char* what;
    float value;
    int code, jbt;
    int iww[3];
  } cases[] = {
      {"not refined, zero", 0.0f, 0, 0, {0, 0, 0}},
      {"value above 1E-4", 0.01f, 0, 0, {0, 2, 2}},
      {"refined", 0.0f, 12, 0, {0, 2, 2}},
      {"other phase kind", 0.01f, 0, 1, {2, 2, 2}},
  };
  // IWW becomes 2 when the reflection with doubled indices is allowed, and only if parameter 35 is
  // above the threshold or has a refinement code. A zero value with a code must count too, since
  // the fit can move it away from zero. For the other phase kind no absences are tested, so even
  // (0 0 1) gets its companion.
  for (const Case& c : cases) {
    st::Phase_Param(1, 35, 1) = c.value;
    st::Phase_Param_Code(1, 35, 1) = c.code;
    st::Jbt(1) = c.jbt;
    read(file);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(st::IWW(top(k), 1), c.iww[k - 1]) << c.what << " " << k;
  }
}

TEST_F(Intensity_Reflections, StatisticsAndSummaryOfIntensities) {
  st::Int_Nsigma(1, 1) = 3.0f;
  st::Iwg(1) = 1;
  const std::string file =
      SX_HEAD + row(1, 0, 0, 100, 10, 1) + row(1, 1, 0, 20, 10, 1) + row(1, 1, 1, 64, 4, 1);
  read(file);
  const st::Int_Stats_Type& s = st::Int_Stats(1, 1);
  // The second reflection, 20 with sigma 10, stays below 3 sigma. It is missing from Nobserv and
  // from the sums but remains in Nobs.
  EXPECT_EQ(s.Nobserv, 2);
  EXPECT_EQ(s.Nobserv_Main, 2);
  EXPECT_EQ(s.Nobs, 3);
  EXPECT_FLOAT_EQ(s.SumF2, 164.0f);
  EXPECT_FLOAT_EQ(s.SumF, 18.0f);          // 10 + 8
  EXPECT_FLOAT_EQ(s.SumF_Main, 18.0f);
  EXPECT_FLOAT_EQ(s.MeanVariance, 58.0f);  // (100 + 16) / 2
  // Each term is F2^2 / sigma^2: 100^2 / 10^2 = 100 and 64^2 / 4^2 = 256, together 356. Unit
  // weighting then divides the total by the mean variance.
  EXPECT_FLOAT_EQ(s.SumF2w, 356.0f / 58.0f);
  for (const char* l : {" -> Reflections included only when F2> 3.0* sF2",
                        " -> Nobserv (I>n*sigma):      2 -> Total Number of reflections:          3",
                        " -> SumF:        18.0 SumF2:       164.0 SumF2w:         6.1",
                        " => Weighting Scheme:",
                        " => Normalized Unit(equal) weight for all reflections: w=1.0/MeanVariance",
                        "    Mean Variance for unit Weighting:        58.0"})
    EXPECT_TRUE(has(listing(), l)) << l;

  st::Iwg(1) = 0;
  read(file);
  // Without unit weighting the sum stays undivided, at 356.
  EXPECT_FLOAT_EQ(st::Int_Stats(1, 1).SumF2w, 356.0f);
  EXPECT_TRUE(has(listing(), " => Conventional weight: w(H)=1.0/Variance(GobsH)"));
  st::Iwg(1) = 2;
  read(file);
  EXPECT_TRUE(has(listing(), " => Modified weight: w(H)=1.0/(Variance(GobsH)+0.01*GcalH)"));
}

TEST_F(Intensity_Reflections, StatisticsOfFValuesWithRescaledWeights) {
  st::Int_Nsigma(1, 1) = 3.0f;
  st::Iwg(1) = 2;
  st::RMuc(1, 1) = 1.0f;
  st::Phase_Chi2(1, 1) = 2.0f;
  read("F\n(3i4,2f10.2,i4,3f8.3)\n 1.0 1 0 0 0 0 0 0\n" + row(1, 0, 0, 10, 0.5, 1) +
       row(1, 1, 0, 3, 1, 1));
  const st::Int_Stats_Type& s = st::Int_Stats(1, 1);
  EXPECT_FLOAT_EQ(s.SumF, 13.0f);    // the F values counted while reading
  // The threshold is applied twice, on different scales. F = 3 with sigma 1 lies exactly at 3
  // sigma and is counted, but squaring turns it into 9 with sigma 2 x 3 x 1 = 6, and 9 is below
  // 18. SumF and Nobserv thus include a reflection that SumF2 leaves out.
  EXPECT_FLOAT_EQ(s.SumF2, 100.0f);  // 9 < 3 x 6 drops out
  EXPECT_FLOAT_EQ(s.SumF2w, 50.0f);  // 100^2 / (10^2 x 2)
  EXPECT_EQ(s.Nobserv, 2);
  EXPECT_FLOAT_EQ(s.MeanVariance, 50.0f);
  EXPECT_FLOAT_EQ(st::FOBS(top(2), 1), 9.0f);
  EXPECT_FLOAT_EQ(st::SIGM(top(2), 1), 6.0f);
  EXPECT_EQ(st::ICOD(top(2), 1), 0);
  EXPECT_EQ(st::ICOD(top(1), 1), 1);
  EXPECT_TRUE(has(listing(),
                  " -> Reflection: (   1   1   0)  of domain  1 is excluded because fobs <   3.0*sigma"));
}

TEST_F(Intensity_Reflections, StatisticsOfFlippingRatios) {
  st::Int_Nsigma(1, 1) = 3.0f;
  read("R\n(3i4,2f10.2,i4,5f8.3)\n 1.0 2 0 0.9 0.9 0 0 0\n" + row(1, 0, 0, 1.5, 0.1, 1) +
       row(1, 1, 0, 1.02, 0.1, 1));
  const st::Int_Stats_Type& s = st::Int_Stats(1, 1);
  // What is compared with 3 sigma is the distance of the ratio from 1. The ratio 1.02 is ten times
  // its sigma, yet 0.02 is below 0.3, so only 1.5 counts.
  EXPECT_EQ(s.Nobserv, 1);
  EXPECT_FLOAT_EQ(s.SumFlip, 1.5f);
  // The ratio sums use R itself, 1.5^2 / 0.1^2 = 225. The F2 sums use R - 1: 0.5, and weighted
  // 0.5^2 / 0.1^2 = 25.
  EXPECT_NEAR(s.SumFlipW, 225.0, 1e-3);
  EXPECT_NEAR(s.SumF2, 0.5, 1e-6);
  EXPECT_NEAR(s.SumF2w, 25.0, 1e-3);
  EXPECT_FLOAT_EQ(s.SumF, s.SumF2);
  EXPECT_NEAR(s.MeanVariance, 0.01, 1e-8);
}

TEST_F(Intensity_Reflections, StatisticsSplitByPropagationVector) {
  st::Int_Nsigma(1, 1) = 3.0f;
  st::Iwg(1) = 1;
  st::Nvk(1) = 1;
  st::Kvec(3, 1, 1) = 0.5f;
  read("K\n(4i4,2f10.2,i4)\n 1.0 0 0 0 0 0 0 0\n 1\n 1 0 0 0.5\n" +
       row_k(1, 0, 0, 0, 100, 10, 1) + row_k(1, 0, 0, 1, 36, 3, 1));
  const st::Int_Stats_Type& s = st::Int_Stats(1, 1);
  EXPECT_EQ(s.Nobserv_Main, 1);
  EXPECT_EQ(s.Nobserv_Sat, 1);
  EXPECT_FLOAT_EQ(s.SumF2_Main, 100.0f);
  EXPECT_FLOAT_EQ(s.SumF2_Sat, 36.0f);
  EXPECT_FLOAT_EQ(s.SumF_Main, 10.0f);
  EXPECT_FLOAT_EQ(s.SumF_Sat, 6.0f);
  // One mean variance, (100 + 9) / 2 = 54.5, serves main reflections and satellites alike. The
  // weighted parts, 100^2 / 100 = 100 and 36^2 / 9 = 144, are divided by it and so still add up to
  // the total of 244 / 54.5.
  EXPECT_FLOAT_EQ(s.MeanVariance, 54.5f);
  EXPECT_FLOAT_EQ(s.SumF2w, 244.0f / 54.5f);
  EXPECT_FLOAT_EQ(s.SumF2w_Main, 100.0f / 54.5f);
  EXPECT_FLOAT_EQ(s.SumF2w_Sat, 144.0f / 54.5f);
}

TEST_F(Intensity_Reflections, SingleCrystalTimeOfFlightCorrections) {
  st::Jtyp(1, 1) = -1;
  const std::string head = "T\n(3i4,2f10.2,i4,4f8.3)\n 1.0 0 0 0 0 0 0 0\n";
  // Wavelength 1.2, 2theta 60, r3 0.3, r4 2; V = 125.
  const std::string line = row_r(1, 0, 0, 10, 1, 1, {1.2, 60, 0.3, 2});
  // The factor goes with the fourth power of the wavelength of the line, 1.2, not the 1.0 of the
  // header. The 0.25 is sin^2 of theta = 30 degrees.
  const double lorentz = 1000.0 * 2 * std::pow(1.2, 4) / (125.0 * 125.0 * 0.25);
  struct Case {
    int model;
    float c2, c3;
  } cases[] = {{0, 0.0f, 0.0f}, {2, 0.88f, 0.0075f}, {3, 0.1675f, 0.1375f}};  // 0 leaves them
  // With cos 2theta = 0.5, model 2 gives 0.58 + 0.48 x 0.5 + 0.24 x 0.25 = 0.88 and 0.02 - 0.025 x
  // 0.5 = 0.0075. Model 3 gives 0.025 + 0.285 x 0.5 = 0.1675 and 0.15 - 0.2 x 0.25^2 = 0.1375. The
  // Lorentz factor is set for model 0 as well.
  for (const Case& c : cases) {
    st::Ext_Model(1) = c.model;
    read(head + line);
    EXPECT_NEAR(refs(1, 1), lorentz, 1e-5 * lorentz) << c.model;
    EXPECT_FLOAT_EQ(refs(1, 5), 1.2f);
    EXPECT_FLOAT_EQ(refs(1, 6), 0.3f);
    EXPECT_NEAR(refs(1, 2), c.c2, 1e-6) << c.model;
    EXPECT_NEAR(refs(1, 3), c.c3, 1e-6) << c.model;
  }
}

TEST_F(Intensity_Reflections, FlippingRatioColumnsWithAndWithoutMatrix) {
  const std::string format = "(3i4,2f10.2,i4,6f8.3)\n";
  struct Case {
    const char* what;
    std::string header;
    float gam;
    int columns[6];  // REFS column of each trailing real, 0 none
  } cases[] = {
      {"matrix and nuclear flag", " 1.0 2 0 1 1 1 0 1\n 1 0 0\n 0 1 0\n 0 0 1\n", 0.5f,
       {5, 6, 1, 2, 3, 0}},
      {"matrix", " 1.0 2 0 1 1 1 0 0\n 1 0 0\n 0 1 0\n 0 0 1\n", 0.5f, {1, 2, 3, 0, 0, 0}},
      {"nuclear flag", " 1.0 2 0 1 1 0 0 1\n", 0.25f, {0, 5, 6, 1, 2, 3}},
      {"neither", " 1.0 2 0 1 1 0 0 0\n", 0.25f, {0, 1, 2, 3, 0, 0}},
  };
  // Without a matrix the first trailing real is taken as GAM and the others move on by one. With a
  // matrix GAM is calculated and the first real is already data. The nuclear flag puts two values
  // for columns 5 and 6 ahead of the three for columns 1 to 3.
  for (const Case& c : cases) {
    read("R\n" + format + c.header + row_r(1, 0, 1, 1.2, 0.1, 1, {0.25, 2, 3, 4, 5, 6}));
    // The unit matrix leaves (1 0 1) as it is, so GAM is 1 - 1 / 2 = 0.5.
    EXPECT_FLOAT_EQ(st::GAM(top(1), 1), c.gam) << c.what;  // 1 - z^2/|x|^2 for (1 0 1)
    const float reals[] = {0.25f, 2, 3, 4, 5, 6};
    for (int r = 0; r < 6; ++r)
      if (c.columns[r] != 0) {
        EXPECT_FLOAT_EQ(refs(1, c.columns[r]), reals[r]) << c.what << r;
      }
  }
}

TEST_F(Intensity_Reflections, ExtinctionSwitchOfTheHeader) {
  // Lambda 1, (1 0 0) of the cube a = 5: sin theta = 0.1.
  const double sin2t = 0.2 * std::sqrt(0.99), P = 0.98;
  // P is cos 2theta = 1 - 2 x 0.1^2 = 0.98, and 125 is the cell volume, which enters squared.
  const double lorentz = 2000.0 / (sin2t * 125.0 * 125.0);
  struct Case {
    int sw;
    double c2, c3;
  } cases[] = {{1, 0.58 + 0.48 * P + 0.24 * P * P, 0.02 - 0.025 * P},
               {-2, 0.025 + 0.285 * P, 0.15 - 0.2 * (0.75 - P) * (0.75 - P)},
               {3, 7.0, 8.0}};
  for (const Case& c : cases) {
    std::string head = "E\n(3i4,2f10.2,i4,3f8.3)\n 1.0 0 0 0 0 0 " + std::to_string(c.sw) + " 0\n";
    // A negative switch selects its model by the absolute value and also announces the orientation
    // matrix, so three more lines must follow or the data line would be read as a matrix row.
    if (c.sw < 0) head += " 1 0 0\n 0 1 0\n 0 0 1\n";
    read(head + row(1, 0, 0, 10, 1, 1, 6, 7, 8));
    EXPECT_NEAR(refs(1, 1), lorentz, 1e-5 * lorentz) << c.sw;
    // Switch 3 replaces only column 1. Columns 2 and 3 keep the 7 and 8 of the data line.
    EXPECT_NEAR(refs(1, 2), c.c2, 1e-6) << c.sw;
    EXPECT_NEAR(refs(1, 3), c.c3, 1e-6) << c.sw;
  }
  // Switch 0 leaves the three columns of the file.
  read(SX_HEAD + row(1, 0, 0, 10, 1, 1, 6, 7, 8));
  EXPECT_FLOAT_EQ(refs(1, 1), 6.0f);
}

TEST_F(Intensity_Reflections, PowderLorentzFactorMultiplicityAndCodes) {
  // Neutrons, Lambda 1, muR 0.5, cube a = 5.
  const std::string head = "P\n(3i4,2f10.2,i4,3f8.3)\n 1.0 0 2 0.5 0 0 0 0\n";
  read(head + row(1, 0, 0, 10, 1, -3) + row(1, 1, 0, 10, 1, 0));
  // Here s2 is sin^2 theta, so the divisor 2 x s2 x sqrt(1 - s2) equals sin theta x sin 2theta. A
  // is the absorption factor and becomes 1 when muR is 0.
  auto L = [](double s2, double muR) {
    const double A = std::exp(((0.375 * s2 + 0.0927) * muR - (1.7133 - 0.0368 * s2)) * muR);
    return A / (2.0 * s2 * std::sqrt(1.0 - s2));
  };
  // The multiplicities come from the cubic symmetry, 6 for (1 0 0) and 12 for (1 1 0), and are
  // already multiplied into column 1.
  EXPECT_EQ(st::MLT(top(1), 1), 6);
  EXPECT_EQ(st::MLT(top(2), 1), 12);
  EXPECT_EQ(st::ICOD(top(1), 1), 1);  // powder reflections always count
  EXPECT_NEAR(refs(1, 1), 6 * L(0.01, 0.5), 2e-5 * refs(1, 1));
  EXPECT_NEAR(refs(2, 1), 12 * L(0.02, 0.5), 2e-5 * refs(2, 1));

  // X-rays: the polarisation constant, or the monochromator without it.
  st::Jtyp(1, 1) = 0;
  const double c2 = 0.98 * 0.98;  // cos^2 2theta of (1 0 0)
  read("X\n(3i4,2f10.2,i4,3f8.3)\n 1.0 0 2 0 0 0 0 0\n 0.8 0.5 0.0\n" + row(1, 0, 0, 10, 1, 1));
  // A polarisation constant other than 0 is used alone, as 0.5 + 0.5 x cos^2 2theta, and the 0.8
  // of the monochromator has no effect. With the constant at 0 the factor is 1 + 0.8 x cos^2
  // 2theta.
  EXPECT_NEAR(refs(1, 1), 6 * L(0.01, 0.0) * (0.5 + 0.5 * c2), 2e-5 * refs(1, 1));
  read("X\n(3i4,2f10.2,i4,3f8.3)\n 1.0 0 2 0 0 0 0 0\n 0.8 0.0 0.0\n" + row(1, 0, 0, 10, 1, 1));
  EXPECT_NEAR(refs(1, 1), 6 * L(0.01, 0.0) * (1.0 + c2 * 0.8), 2e-5 * refs(1, 1));

  // Time of flight clusters: factor 1.
  st::Jtyp(1, 1) = -1;
  read("T\n(3i4,2f10.2,i4,4f8.3)\n 150 0 -2 0 0 0 0 0\n" + row(1, 0, 0, 10, 1, 1));
  // Neither the Lorentz factor nor the multiplicity of 6 enters here.
  EXPECT_FLOAT_EQ(refs(1, 1), 1.0f);

  // With propagation vectors the code is the multiplicity (0 counts as 1).
  st::Jtyp(1, 1) = 1;
  st::Nvk(1) = 1;
  read("K\n(4i4,2f10.2,i4)\n 1.0 0 2 0 0 0 0 0\n 1\n 1 0 0 0\n" + row_k(1, 0, 0, 1, 10, 1, 0) +
       row_k(1, 1, 0, 1, 10, 1, 4));
  // The code column changes its meaning here: codes 0 and 4 give multiplicities 1 and 4, instead
  // of the 6 and 12 that symmetry gives without propagation vectors.
  EXPECT_EQ(st::MLT(top(1), 1), 1);
  EXPECT_EQ(st::MLT(top(2), 1), 4);
}

TEST_F(Intensity_Reflections, PowderReflectionBeyondTheSphere) {
  // Lambda 12: sin^2 theta of (1 0 0) is 1.44.
  const std::string text = "P\n(3i4,2f10.2,i4,3f8.3)\n 12.0 0 2 0 0 0 0 0\n" + row(1, 0, 0, 10, 1, 1);
  // The sine is 12 / (2 x 5) = 1.2, so sqrt(1 - 1.44) in the Lorentz factor would not be a real
  // number. The reading has to stop before that value is formed.
  EXPECT_EQ(stop_of(text), " Error in the list of reflections ");
  const std::string line =
      " Error in the list of reflections (sin^2(Theta) > 1, Check unit cell!)  Reflection:  1.00  "
      "0.00  0.00";
  EXPECT_TRUE(has(listing(), " -> " + line));
  EXPECT_TRUE(shown(line));
}

}  // namespace
}  // namespace integrated_test
