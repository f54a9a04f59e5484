// The grouped-reflection file "_cltr.int" written after a powder refinement
// and read back by the program's own reader of integrated intensities: the
// header values that the reader takes from it (absorption of X-ray data, the
// bank angle of a time-of-flight pattern) are those the file was written
// with.
#include <cmath>
#include <string>
#include <vector>

#include "engine/profile/pow_cdr_files.h"
#include "tests/engine/data/integrated_fixture.h"

namespace integrated_test {
namespace {

struct Peak {
  int h, k, l;
  float pos, fwhm, fobs, sigm;
};

class Cluster_File : public Intensity_File {
 protected:
  void SetUp() override {
    Intensity_File::SetUp();
    st::Nph = 1;
    st::N_Patterns = 1;
    st::Patt_Flag(1) = 1;
    st::Contrib(1, 1) = 1;
    st::Jvi(1) = 11;
    plat::assign(st::Phase_Name(1), "Cubic");
    // The written file is read back as the pattern's data file.
    plat::assign(st::Data_File_Code(1), "job1_cltr");
  }

  // Lists the peaks as reflections of phase 1, writes "job1_cltr.int" and
  // reads it back.
  void Write_And_Read(const std::vector<Peak>& peaks) {
    const int first = 11;
    for (std::size_t j = 0; j < peaks.size(); ++j) {
      const int i = first + static_cast<int>(j);
      const Peak& x = peaks[j];
      st::IREFS(i, 1) = (x.l + 128) + 256 * (x.k + 128) + 65536 * (x.h + 128) + (1 << 24) + (1 << 27);
      st::REFS(i, 1, 1) = x.fwhm;
      st::REFS(i, 2, 1) = x.pos;
      st::MLT(i, 1) = 6;
      st::PHASEN(static_cast<int>(j) + 1, 1) = static_cast<float>(i);
      st::FOBS(static_cast<int>(j) + 1, 1) = x.fobs;
      st::SIGM(static_cast<int>(j) + 1, 1) = x.sigm;
    }
    engine::profile::Write_Pow_Cdr_Files(static_cast<int>(peaks.size()), 1, 1);
    ASSERT_TRUE(captured().stops.empty());
    ASSERT_TRUE(exists("job1_cltr.int"));
    // Nothing of the writer's state may stand in for what the file says.
    st::Bank_2Theta(1) = 0.0f;
    st::Pattern_Param(9, 1) = 0.0f;
    dt::Read_Integrated_Intensities(1, 1);
  }
};

const std::vector<Peak> kPeaks = {{1, 0, 0, 17.7f, 0.1f, 100.0f, 3.0f},
                                  {1, 1, 0, 25.2f, 0.1f, 50.0f, 2.0f},
                                  {1, 1, 1, 31.0f, 0.1f, 30.0f, 1.5f}};

TEST_F(Cluster_File, XrayAbsorptionReadsBackAsWritten) {
  st::Jtyp(1, 1) = 0;
  st::Wavelength(1, 1) = 1.5406f;
  st::muR(1, 1) = 0.3f;
  st::Cthm(1) = 0.8f;
  st::Rpolarz(1) = 0.5f;
  Write_And_Read(kPeaks);
  const auto out = listing();
  EXPECT_TRUE(has(out, " -> Wavelength (Angstr.):   1.5406"));
  EXPECT_TRUE(has(out, " -> Absorption ( muR   ):   0.3000"));
  EXPECT_TRUE(has(out, "                     cos2(2theta_monok)=  0.8000"));
  EXPECT_TRUE(has(out, "                  Polarization constant=  0.5000"));
  EXPECT_TRUE(has(out, "             Absorption correction(muR)=  0.3000"));
  EXPECT_EQ(st::Nobs_Phase(1, 1), 3);
  EXPECT_EQ(st::iPow(1, 1), 2);
}

TEST_F(Cluster_File, TimeOfFlightBankAngleReadsBackAsWritten) {
  st::Uni(1) = 1;
  st::Jtyp(1, 1) = -1;
  // 150 degrees: sin(75) = 0.96592583, 2 sin(75) = 1.93185165.
  st::Bank_2Theta(1) = 150.0f;
  Write_And_Read(kPeaks);
  EXPECT_NEAR(st::Bank_2Theta(1), 150.0f, 1.0e-4f);
  EXPECT_NEAR(st::Pattern_Param(9, 1), 1.93185165f, 1.0e-5f);
  EXPECT_EQ(st::iPow(1, 1), -2);
  EXPECT_EQ(st::Nobs_Phase(1, 1), 3);
}

TEST_F(Cluster_File, TimeOfFlightHeaderValueBySize) {
  // Up to 1 the header value is sin(theta) of the bank, above 1 the bank's
  // 2theta in degrees (files written before the sine was).
  st::Jtyp(1, 1) = -1;
  const struct {
    const char* value;
    float two_theta;
  } cases[] = {{"1.0", 180.0f}, {"0.5", 60.0f}, {"0.70710678", 90.0f}, {"90.0", 90.0f},
               {"1.5", 1.5f}};
  for (const auto& c : cases) {
    plat::io::close(dt::INT_UNIT);
    try {
      read(std::string("TOF\n(3i4,2f10.2,i4,4f8.3)\n ") + c.value + " 0 -2 0 0 0 0 0\n" +
               row(1, 0, 0, 10, 1, 1),
           1, "job1_cltr.int");
    } catch (const Program_End&) {
      ADD_FAILURE() << c.value << ": " << (captured().stops.empty() ? "" : captured().stops.back());
    }
    EXPECT_NEAR(st::Bank_2Theta(1), c.two_theta, 2.0e-4f) << c.value;
    EXPECT_NEAR(st::Pattern_Param(9, 1), 2.0 * std::sin(c.two_theta * M_PI / 360.0), 1.0e-6)
        << c.value;
  }
}

}  // namespace
}  // namespace integrated_test
