// The final output driver up to the first writer that is still to come:
// the completed profiles, the PCR step, the matrix listings; and the small
// rules of the structure-file step.
#include "engine/output/final_results.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/state/code_tables.h"
#include "engine/state/normal_matrix_storage.h"
#include "final_output_fixture.h"

namespace final_test {
namespace {

namespace out = engine::output;

class Final_Driver : public Final_Job {
 protected:
  void SetUp() override {
    Final_Job::SetUp();
    st::N_Patterns = 1, st::Nph = 1;
    st::Patt_Flag(1) = 1;
    st::Contrib(1, 1) = 1;
    st::Jbt(1) = 2;  // profile matching: no chemical content
    st::Pcr = 0, st::Mat = 0, st::Cry = 0;
    st::Prf(1) = 0;  // no pattern file: the driver runs to its end
    st::N_Points(1) = 4;
    const float yc[] = {10.0f, 20.0f, 30.0f, 5.0f}, bk[] = {3.0f, 1.0f, 2.0f, 4.0f}, y[] = {12.0f, 22.0f, 50.0f, 8.0f};
    for (int i = 1; i <= 4; ++i) st::YC(i, 1) = yc[i - 1], st::BK(i, 1) = bk[i - 1], st::Y(i, 1) = y[i - 1];
    put("job.pcr", "old\n");
    io::open(1, {.file = "job.pcr", .status = io::Status::Old, .action = io::Action::Read});
  }
  // Runs the whole driver.
  void run() {
    EXPECT_NO_THROW(out::Write_Final_Results(16));
    EXPECT_TRUE(stops().empty());
  }
};

// The profiles take their background; Ymax is taken before a
// calculation-only pattern takes the calculated profile as observed.
void Check_Completed_Profiles(int job) {
  st::Job(1) = job;
  EXPECT_NO_THROW(out::Write_Final_Results(16));
  EXPECT_TRUE(test_support::captured().stops.empty());
  const float total[] = {13.0f, 21.0f, 32.0f, 9.0f}, y[] = {12.0f, 22.0f, 50.0f, 8.0f};
  for (int i = 1; i <= 4; ++i) {
    EXPECT_FLOAT_EQ(st::YC(i, 1), total[i - 1]);
    EXPECT_FLOAT_EQ(st::Y(i, 1), job == 2 ? total[i - 1] : y[i - 1]);
  }
  EXPECT_FLOAT_EQ(out::Ymin(1), 1.0f);
  EXPECT_FLOAT_EQ(out::Ymax(1), 50.0f);
  EXPECT_FALSE(io::is_connected(1));  // Pcr 0 still closes the PCR file
}

TEST_F(Final_Driver, CompletedProfiles) {
  Check_Completed_Profiles(0);
  EXPECT_EQ(slurp("job.pcr"), "old\n");
}
TEST_F(Final_Driver, CompletedProfilesOfACalculatedPattern) { Check_Completed_Profiles(2); }

TEST_F(Final_Driver, MatrixListingsAndBackgroundFile) {
  st::N_Refined = 2, st::Mat = 3;
  for (int i = 1; i <= 2; ++i) {
    st::NAMPAR(i) = plat::fixed(i == 1 ? "Scale_ph1" : "Bck_0", st::NAMPAR_LENGTH);
    st::VX(i) = 0.0f;
  }
  st::RJAC(1, 1) = 1.0f, st::RJAC(2, 2) = 4.0f, st::RJAC(1, 2) = st::RJAC(2, 1) = 1.8f;  // 90 %
  st::Ppl(1) = 2, st::Const_Step_Flag(1) = 0;
  for (int i = 1; i <= 4; ++i) st::TXV(i, 1) = static_cast<float>(i);
  run();
  const auto r = listing();
  ASSERT_GE(r.size(), 10u);  // the reflection lists follow
  EXPECT_EQ(r[1], " ==> Inverse of the LSQ matrix and final list of shifts:");
  EXPECT_EQ(r[4].substr(0, 15), "   1   1.00    ");
  EXPECT_EQ(r[8], " => Parameters with Correlation greater that 50% ==>");
  EXPECT_EQ(r[9], " -> Correlation of parameter: Scale_ph1                 with: Bck_0                 ->   90%");
  // The background file comes before the profiles are completed.
  const auto bac = test_support::file_records("job.bac");
  ASSERT_EQ(bac.size(), 5u);
  EXPECT_EQ(bac[1], "        1.0000        3.0000");
}

TEST_F(Final_Driver, NamesAndHostsOfTheStructureFiles) {
  EXPECT_EQ(out::Phase_Digits(1), "1");
  EXPECT_EQ(out::Phase_Digits(9), "9");
  EXPECT_EQ(out::Phase_Digits(10), "10");
  EXPECT_EQ(out::Phase_Digits(16), "16");

  st::Nph = 12;
  st::Phase_Name(1) = plat::fixed("Nuclear magph3 host", st::PHASE_NAME_LENGTH);
  st::Phase_Name(2) = plat::fixed("magph31", st::PHASE_NAME_LENGTH);
  st::Phase_Name(4) = plat::fixed("other magph11", st::PHASE_NAME_LENGTH);
  EXPECT_EQ(out::Viewer_Host_Phase(3), 1);   // "magph3 " in phase 1
  EXPECT_EQ(out::Viewer_Host_Phase(2), 0);   // only later phases name it
  EXPECT_EQ(out::Viewer_Host_Phase(11), 4);  // "magph11"
  EXPECT_EQ(out::Viewer_Host_Phase(5), 0);

  struct Case {
    const char* text;
    bool found;
    int m[3];
  };
  const Case cases[] = {{"", false, {0, 0, 0}},
                        {"  multcell 2 1 3", true, {2, 1, 3}},
                        {"MULTCELL  x y z", true, {1, 1, 1}},
                        {"MULTCELL 2", true, {1, 1, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    st::Cell_Info(1) = plat::fixed(c.text, st::CELL_INFO_LENGTH);
    int m[3] = {0, 0, 0};
    EXPECT_EQ(out::Cell_Multiplication(1, m), c.found);
    if (c.found) {
      EXPECT_EQ(m[0], c.m[0]);
      EXPECT_EQ(m[1], c.m[1]);
      EXPECT_EQ(m[2], c.m[2]);
    }
  }
}

}  // namespace
}  // namespace final_test
