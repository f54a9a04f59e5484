// The final blocks of the run listing: inverse matrix, correlations, final
// values, the profile listing and the dimension report.
#include "engine/output/final_listings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/state/normal_matrix_storage.h"
#include "final_output_fixture.h"
#include "platform/threads.h"

namespace final_test {
namespace {

namespace out = engine::output;

// Adds two helpers to the common job: one names a parameter in the padded form the state tables
// hold, the other fills the leading n by n part of the matrix with the unit matrix.
class Final_Listings : public Final_Job {
 protected:
  static void name(int i, const char* text) { st::NAMPAR(i) = plat::fixed(text, st::NAMPAR_LENGTH); }
  static void unit_matrix(int n) {
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) st::RJAC(i, j) = i == j ? 1.0f : 0.0f;
  }
};

TEST_F(Final_Listings, CorrelationsAboveFiftyPercentOfEitherSign) {
  // Diagonals of 100 make the correlation of (i, j) equal to RJAC(i, j).
  st::N_Refined = 5;
  // The zeros off the diagonal keep unset pairs out of the list. The test then sets elements with
  // i below j and leaves their mirror images at zero, so the listing has to take the upper
  // triangle.
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 5; ++j) st::RJAC(i, j) = i == j ? 100.0f : 0.0f;
  const char* names[] = {"Cell_A_ph1", "Cell_B_ph1", "Cell_C_ph1", "Scale_ph1", "Zero"};
  for (int i = 1; i <= 5; ++i) name(i, names[i - 1]);
  // The percentage is rounded to a whole number before it is compared: 50.5 becomes 51 and passes,
  // 50.49 becomes 50 and does not.
  st::RJAC(1, 2) = 50.5f;    // 51 %: listed
  st::RJAC(1, 3) = 50.49f;   // 50 %: not listed
  st::RJAC(2, 3) = -80.0f;   // negative: listed with its sign
  st::RJAC(3, 5) = -99.2f;   // as two displacement parameters of one site may be
  st::RJAC(1, 5) = -50.49f;  // -50 %: not listed
  st::RJAC(4, 4) = -100.0f;  // a negative product turns the sign: -(-60) = 60 %
  st::RJAC(4, 5) = -60.0f;
  out::Write_Correlations(7);
  const std::vector<std::string> expected = {
      "", "", " => Parameters with Correlation greater that 50% ==>",
      " -> Correlation of parameter: Cell_A_ph1                with: Cell_B_ph1            ->   51%",
      " -> Correlation of parameter: Cell_B_ph1                with: Cell_C_ph1            ->  -80%",
      " -> Correlation of parameter: Cell_C_ph1                with: Zero                  ->  -99%",
      " -> Correlation of parameter: Scale_ph1                 with: Zero                  ->   60%"};
  EXPECT_EQ(listing(), expected);
  // The same selection as data, in the order of the listing: index 2 is the pair (3, 5), whose
  // -99.2 is rounded to -99.
  const std::vector<out::Correlated_Pair> pairs = out::Strong_Correlations();
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs[2].i, 3);
  EXPECT_EQ(pairs[2].j, 5);
  EXPECT_EQ(pairs[2].r, -99);
}

TEST_F(Final_Listings, FinalValues) {
  // Three parameters are counted but just the third is filled in, so the test reads its line
  // alone, the last of the listing.
  st::N_Refined = 3;
  name(3, "Cell_A_ph1");
  st::VALX(3) = 5.6402001f;
  st::SVALX(3) = 0.12e-3f;
  for (int cry : {0, 3}) {
    SCOPED_TRACE(cry);
    // Reopening with Replace empties the listing, so the record count below holds for each turn of
    // the loop by itself.
    io::close(7);
    io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
    st::Cry = cry;
    out::Write_Final_Values(7);
    const auto r = listing();
    // Five records of heading and one for each of the three parameters.
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[0], "");
    // The rule is as long as the title it frames: 87 dashes for the longer simulated annealing
    // title, 65 otherwise.
    EXPECT_EQ(r[1], "     " + std::string(cry == 3 ? 87 : 65, '-'));
    EXPECT_EQ(r[2], cry == 3 ? "      SYMBOLIC NAMES AND AVERAGE VALUES AND SIGMA OF PARAMETERS USED IN SIMULATED ANNEALING:"
                             : "      SYMBOLIC NAMES AND FINAL VALUES AND SIGMA OF REFINED PARAMETERS:");
    EXPECT_EQ(r[3], r[1]);
    EXPECT_EQ(r[4], "");
    EXPECT_EQ(r[7],
              "      ->  Parameter number    3 : Cell_A_ph1               5.6402001    ( +/-    0.12000000E-03 )");
  }
  // No refined parameter: the head alone.
  io::close(7);
  io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
  // With no parameters the five heading records must still appear, and no parameter line after
  // them.
  st::N_Refined = 0;
  out::Write_Final_Values(7);
  EXPECT_EQ(listing().size(), 5u);
}

TEST_F(Final_Listings, InverseMatrixOfSixtyParameters) {
  // More than 50 columns, so that the column numbers need a second line, while each matrix row
  // must still stay on one.
  const int n = 60;
  st::N_Refined = n;
  unit_matrix(n);
  for (int i = 1; i <= n; ++i) st::VX(i) = 0.5f;
  out::Write_Inverse_Matrix(7);
  const auto r = listing();
  // Three heading records, two lines of column numbers and 60 rows, 65 in all.
  ASSERT_EQ(r.size(), 3u + 2u + 60u);
  EXPECT_EQ(r[0], "");
  EXPECT_EQ(r[1], " ==> Inverse of the LSQ matrix and final list of shifts:");
  EXPECT_EQ(r[2], "");
  // Column numbers: 50 on the first line, 10 on the next.
  EXPECT_EQ(r[3].size(), 4u + 50u * 11u);
  EXPECT_EQ(r[3].substr(0, 15), "              1");
  EXPECT_EQ(r[3].substr(r[3].size() - 11), "         50");
  EXPECT_EQ(r[4].size(), 4u + 10u * 11u);
  EXPECT_EQ(r[4].substr(r[4].size() - 11), "         60");
  // Each row on one line: I4, 60 fields G11.3, the shift as G14.3.
  for (int i = 1; i <= n; ++i) {
    // Row i stands at record 4 + i: the first row follows the column numbers at index 5.
    const std::string& row = r[4 + static_cast<std::size_t>(i)];
    // The full width is 4 + 60 * 11 + 14 = 678 characters. A wrapped row would be shorter.
    ASSERT_EQ(row.size(), 4u + 60u * 11u + 14u);
    EXPECT_EQ(row.substr(0, 4), plat::fixed("", 4 - std::to_string(i).size()) + std::to_string(i));
    // Looks at the diagonal field of each row, so a shifted column shows up. For row 60 the field
    // starts at character 4 + 11 * 59 = 653.
    EXPECT_EQ(row.substr(4 + 11 * (i - 1), 11), "   1.00    ");
    EXPECT_EQ(row.substr(4 + 60 * 11), "     0.500    ");
  }
  // The repeat count goes into the format with as many digits as it needs, also beyond three.
  EXPECT_EQ(out::Matrix_Row_Format(1200), "(i4,1200g11.3,g14.3)");
}

// The profile listing: point i has abscissa i, counts 10 i, 20 i, 30 i.
class Final_Profile_Listing : public Final_Listings {
 protected:
  // The factors 10, 20 and 30 differ, so columns written in the wrong order cannot pass unnoticed.
  void fill(int n, int uni) {
    st::N_Points(1) = n;
    st::Uni(1) = uni;
    for (int i = 1; i <= n; ++i) {
      st::TXV(i, 1) = static_cast<float>(i);
      st::Y(i, 1) = 10.0f * i, st::YC(i, 1) = 20.0f * i, st::VAR(i, 1) = 30.0f * i;
    }
  }
  // The text expected for point i, 32 characters wide. The abscissa has three decimals for 2theta
  // and none for the other two units; the three values keep their format.
  static std::string group(int i, bool tth = true) {
    return plat::fio::format(tth ? "(1X,F7.3,3F8.0)" : "(1X,F7.0,3F8.0)",
                             {static_cast<float>(i), 10.0f * i, 20.0f * i, 30.0f * i});
  }
  const std::string tth_head = "1 "
                               "2THETA   YOBS    YCALC VARIANCE 2THETA   YOBS    YCALC VARIANCE "
                               "2THETA   YOBS    YCALC VARIANCE 2THETA   YOBS    YCALC VARIANCE ";
};

TEST_F(Final_Profile_Listing, FullAndPartialPages) {
  // A full page holds 4 columns of 60 points, 240 in all, so 250 points leave ten for a partial
  // page.
  fill(250, 0);
  out::Write_Out_Profile_Listing(1);
  auto r = listing();
  // Heading and 60 lines of the full page, two blank records, then the heading and 60 lines of the
  // partial page: 124 records.
  ASSERT_EQ(r.size(), 1u + 60u + 1u + 1u + 1u + 60u);
  EXPECT_EQ(r[0], tth_head);
  // Points run down the columns, so neighbours on a line are 60 apart.
  EXPECT_EQ(r[1], group(1) + group(61) + group(121) + group(181));
  EXPECT_EQ(r[60], group(60) + group(120) + group(180) + group(240));
  EXPECT_EQ(r[61], "");
  EXPECT_EQ(r[62], "");
  EXPECT_EQ(r[63], r[0]);
  EXPECT_EQ(r[64], group(241));
  EXPECT_EQ(r[73], group(250));
  // The partial page is filled up to 60 lines: the ten lines with points are followed by blank
  // ones, records 74 to 123.
  for (std::size_t k = 74; k < r.size(); ++k) EXPECT_EQ(r[k], "") << k;
}

TEST_F(Final_Profile_Listing, ColumnsOfAPartialPage) {
  // Fewer than 240 points, so there is no full page, and the listing opens with the blank record
  // that comes before a partial page.
  fill(130, 0);
  out::Write_Out_Profile_Listing(1);
  auto r = listing();
  ASSERT_EQ(r.size(), 62u);
  EXPECT_EQ(r[0], "");
  EXPECT_EQ(r[2], group(1) + group(61) + group(121));
  // Point 130 is the tenth of the third column, so this is the last line with three groups; the
  // next would need point 131 and stops after two.
  EXPECT_EQ(r[11], group(10) + group(70) + group(130));
  EXPECT_EQ(r[12], group(11) + group(71));
  EXPECT_EQ(r[61], group(60) + group(120));
}

TEST_F(Final_Profile_Listing, TimeOfFlightEnergyAndOverflow) {
  for (int uni : {1, 2}) {
    SCOPED_TRACE(uni);
    io::close(7);
    io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
    // 300 points are one full page of 240 and a partial page of exactly 60, which fills its first
    // column to the last line.
    fill(300, uni);
    out::Write_Out_Profile_Listing(1);
    auto r = listing();
    const std::string word = uni == 1 ? "T.O.F." : "Energy";
    EXPECT_EQ(r[0].substr(0, 8), "1 " + word);
    EXPECT_EQ(r[63].substr(0, 8), "1 " + word);
    EXPECT_EQ(r[1].substr(0, 8), "      1.");
    EXPECT_EQ(r[1], group(1, false) + group(61, false) + group(121, false) + group(181, false));
    // 300 points: the partial page lists 241 to 300 one per line.
    EXPECT_EQ(r[64], group(241, false));
    EXPECT_EQ(r[123], group(300, false));
  }
  // 1.0e8 needs nine digits and a point, more than F8.0 can hold, and so the field is filled with
  // asterisks. It starts at character 8, after one blank and the seven of the abscissa.
  st::Y(1, 1) = 1.0e8f;
  io::close(7);
  io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
  out::Write_Out_Profile_Listing(1);
  EXPECT_EQ(listing()[1].substr(8, 8), "********");
}

TEST_F(Final_Listings, DimensionReportWithDefaults) {
  // Sets the limits as plain numbers for the report. The arrays are not allocated again and keep
  // the small sizes of the fixture.
  st::MaxPOINT = st::DEFAULT_MAXPOINT, st::MaxREFLX = st::DEFAULT_MAXREFLX;
  st::MaxPARAM = st::DEFAULT_MAXPARAM, st::MaxOVERL = st::DEFAULT_MAXOVERL;
  // The byte count is taken before the report, because its line must show the memory really
  // allocated, not a size worked out from the new limits.
  const auto bytes = st::Allocated_Bytes;
  plat::threads::set_count(3);
  // Clears the record of threads used so far, which work done earlier in the process could have
  // raised; the report then shows 1.
  plat::threads::forget_most_used();
  out::Dimension_Report(7);
  // Puts the thread setting back before the first assertion, so that a failed ASSERT cannot carry
  // the 3 over into later tests.
  plat::threads::set_count(0);
  const auto r = listing();
  ASSERT_EQ(r.size(), 39u);
  EXPECT_EQ(r[0], "");
  EXPECT_EQ(r[1], " " + std::string(66, '-'));
  EXPECT_EQ(r[2], " => Number of bytes for floating point variables: 4");
  EXPECT_EQ(r[3], " => Dimensions of dynamic allocated arrays in this run of Dalverin:");
  EXPECT_EQ(r[6], plat::fio::format("(A,I9,A)", {" => Total approximate array memory (dynamic + static): ",
                                                 static_cast<long>(bytes), " bytes"}));
  EXPECT_EQ(r[8], "    MaxPOINT=    70000 Max.num. of points(+int. Inten.)/diffraction pattern       ");
  EXPECT_EQ(r[9], "    MaxREFLT=    20000 Max.num. of reflections/diffraction pattern                ");
  EXPECT_EQ(r[10], "    MaxPARAM=      500 Max.num. of refinable parameters                           ");
  EXPECT_EQ(r[11], "    MaxOVERL=     2024 Max.num. of overlapping reflections                        ");
  // No loop has run on more than the calling thread; three are allowed.
  EXPECT_EQ(r[12], "    Threads =        1 Threads that ran the calculation (of   3 allowed)");
  EXPECT_EQ(r[14], " " + std::string(58, '-'));
  EXPECT_EQ(r[15], " => Number of bytes for floating point arrays: 4");
  EXPECT_EQ(r[19], "    NPATT   =       80 Max.num. of powder diffraction patterns                    ");
  EXPECT_EQ(r[28], "    N_EQ    =      384 Max.num. of user-supplied symmetry operators/propagation vectors");
  EXPECT_EQ(r[30], "    N_LINC  =       30 Max.num. of global linear restraints                        ");
  EXPECT_EQ(r[38], "    NSOL    =       10 Max.num. of solutions to be stored in Montecarlo searchs   ");
}

}  // namespace
}  // namespace final_test
