// The run header: the data-file list, the title, the search headers, the
// global linear restraints and the header records of ".rpa".
#include <string>
#include <vector>

#include "prepare_run_fixture.h"

namespace prepare_test {
namespace {

using Run_Header = Run_Echo;

// Brings a code to the full width of Data_File_Code. The list record runs the codes together
// without a separator, so the expected text needs the same padding as the stored value.
std::string field(const std::string& code) { return plat::fixed(code, st::FILE_CODE_LENGTH); }

TEST_F(Run_Header, KeywordRecordsOfTwoPatternJob) {
  st::N_Patterns = 2;
  // The comment word is dropped but the blank after it stays: "TITL " followed by " Sample" gives
  // the two blanks of the first expected record.
  st::Job_Title = plat::fixed("COMM Sample", st::JOB_TITLE_LENGTH);
  st::Data_File_Code(1) = field("d1");
  st::Data_File_Code(2) = field("d2");
  st::Data_File_Ext(2) = plat::fixed(".dat", st::FILE_EXT_LENGTH);  // never written here
  // The text takes 40 of the 70 characters. The expected record ends with the other 30 blanks:
  // this line is written whole, while the title is written without its padding.
  st::Date_Time_Line = plat::fixed("    Date: 01/02/2024  Time: 10:11:12.000", 70);
  st::Nph = 1, st::Dum = 0, st::Ias = 2, st::Nre = 0, st::Cry = 0;
  // Rpa 1 makes Input_Output_Header write the keyword records. Mat, Pcr and NLI are set once for
  // the job, yet their values are repeated in the first OUT1 record of each pattern.
  st::Mat = 1, st::Pcr = 1, st::NLI = 0, st::Rpa = 1, st::Sym = 0, st::Sho = 0;
  // Pattern 1.
  st::Job(1) = 0, st::Npr(1) = 7, st::Nba(1) = 2, st::Nex(1) = 1, st::Nsc(1) = -3, st::Nor(1) = 1;
  st::Iwg(1) = 0, st::Ilo(1) = 0, st::Res(1) = 1, st::Ste(1) = 0, st::Uni(1) = 0, st::Cor(1) = 0;
  st::Ipr(1) = 1, st::Ppl(1) = 0, st::Ioc(1) = 1, st::Ls1(1) = 0, st::Ls2(1) = 0, st::Ls3(1) = 0;
  st::Prf(1) = 1, st::Ins(1) = 10, st::Hkl(1) = 0, st::Fou(1) = 0, st::Ana(1) = 0;
  // Pattern 2.
  // Nba -5 of the PCR file: the reader keeps 5 and the sign apart.
  st::Job(2) = -1, st::Npr(2) = 13, st::Nba(2) = 5, st::Nex(2) = 0, st::Nsc(2) = 0, st::Nor(2) = 0;
  // The NBCKGD column joins size and sign again: 5 with -1 prints -5, while pattern 1 leaves its
  // sign at the default and prints 2.
  st::Nba_Sign(2) = -1;
  st::Iwg(2) = 2, st::Ilo(2) = -1, st::Res(2) = 0, st::Ste(2) = 12, st::Uni(2) = 1, st::Cor(2) = 1;
  st::Ipr(2) = 0, st::Ppl(2) = 2, st::Ioc(2) = 0, st::Ls1(2) = 1, st::Ls2(2) = -4, st::Ls3(2) = 1;
  st::Prf(2) = 3, st::Ins(2) = 0, st::Hkl(2) = 5, st::Fou(2) = 0, st::Ana(2) = 1;

  pp::Input_Output_Header();
  // Apart from two job-wide records, a label is followed by one record per pattern, so both
  // patterns come before the next label. The output options are written twice: first in wide OUT1
  // and OUT2 records, then as a single job-wide OUT1 record with an OUT2 and an OUT3 record per
  // pattern.
  const std::vector<std::string> want = {
      "TITL  Sample",
      "FILES => PCR-file : job",
      "FILES => DAT-files: " + field("d1") + field("d2"),
      "DATE & TIME     Date: 01/02/2024  Time: 10:11:12.000                              ",
      "REM   NPHASE    IDUM   IASG    NRELL   ICRYG ",
      "GLB1     1       0       2       0       0",
      "REM   JOBTYP   NPROF  NBCKGD   NEXCRG   NSCAT   NORI",
      "GLB1     0       7       2       1      -3       1",
      "GLB1    -1      13      -5       0       0       0",
      "REM    IWGT    ILOR   IRESO    ISTEP    IXUNIT  ICORR ",
      "GLB2     0       0       1       0       0       0",
      "GLB2     2      -1       0      12       1       1",
      "REM   IOT   IPL   IPC   MAT   NXT  lst1  lst2  lst3  NLIN  PL_PRF",
      "OUT1    1     0     1     1     1     0     0     0     0     1",
      "OUT1    0     2     0     1     1     1    -4     1     0     3",
      "REM   instr  JCIL  JSY  jlkh  jfou ISHOR ianaly",
      "OUT2   10     1     0     0     0     0     0",
      "OUT2    0     1     0     5     0     0     1",
      "REM    MAT   NXT   NLIN  JCIL  JSY  ISHOR ",
      "OUT1    1     1     0     1     0     0",
      "REM    IOT   IPL   IPC  LST1  LST2  LST3  ",
      "OUT2    1     0     1     0     0     0",
      "OUT2    0     2     0     1    -4     1",
      "REM  PL_PRF INSTR  JLKH JFOU  IANALY",
      "OUT3    1    10     0     0     0",
      "OUT3    3     0     5     0     1"};
  EXPECT_EQ(rpa(), want);
  EXPECT_EQ(records(7), (std::vector<std::string>{"", " ==> INPUT/OUTPUT OPTIONS:", ""}));
  EXPECT_TRUE(records(3).empty());  // Sym 0: no title on ".sym"
}

TEST_F(Run_Header, TwentyFivePatternsSplitTheDataFilesAfterTwenty) {
  st::N_Patterns = 25;
  st::Rpa = 1;
  pp::Rpa_Header();
  const auto r = rpa();
  ASSERT_GE(r.size(), 4u);
  // The continuation record begins directly with code 21 and carries no keyword, so "second" gets
  // no prefix. It also moves the date record from index 3 to index 4.
  std::string first = "FILES => DAT-files: ", second;
  for (int p = 1; p <= 20; ++p) first += field("data" + std::to_string(p));
  for (int p = 21; p <= 25; ++p) second += field("data" + std::to_string(p));
  EXPECT_EQ(r[2], first);
  EXPECT_EQ(r[3], second);
  EXPECT_EQ(r[4].substr(0, 11), "DATE & TIME");
  EXPECT_EQ(count_containing(r, "GLB1 "), 26);  // once for the job, once per pattern
  for (const char* key : {"GLB2 ", "OUT3 "}) EXPECT_EQ(count_containing(r, key), 25) << key;
  // OUT1 has 25 wide records and the job-wide one, 26 in all. OUT2 is used by both layouts, hence
  // 2 * 25 = 50.
  EXPECT_EQ(count_containing(r, "OUT1 "), 26);
  EXPECT_EQ(count_containing(r, "OUT2 "), 50);
  // Five head lines, eight label lines, two job records, six records per pattern.
  EXPECT_EQ(r.size(), 5u + 8 + 2 + 6 * 25);
}

TEST_F(Run_Header, CommentTitleKeepsItsFifthCharacter) {
  st::Job_Title = plat::fixed("COMM Sample", st::JOB_TITLE_LENGTH);
  // Sym 1 brings the title onto unit 3; the tests with Sym 0 and Sym 2 expect that unit to stay
  // empty.
  st::Sym = 1;
  st::Cry = 0;
  pp::Title_Summary_Echo();
  pp::Input_Output_Header();
  EXPECT_EQ(records(8), (std::vector<std::string>{" => Title: Sample"}));
  EXPECT_EQ(records(3), (std::vector<std::string>{"  Sample"}));
  pp::Pattern_Run_Conditions(1);
  // The count is taken after all three calls, so the title may reach the listing only once in
  // total.
  EXPECT_EQ(count_of(records(7), " => Title: Sample"), 1);
  // A title of 150 characters without the comment word is written whole.
  st::Job_Title = std::string(149, 'x') + "y";
  // The closing y differs from the rest, so a title cut or shifted at its end would not compare
  // equal.
  EXPECT_EQ(pp::Job_Title_Text(), st::Job_Title);
}

TEST_F(Run_Header, DataFileListTabsToColumnForty) {
  st::N_Patterns = 3;
  // The text before the code takes 19 characters, so 20 characters of the code fit before column
  // 40. The rest of a longer code is overwritten by the contribution text: this one ends at "t".
  const std::string code = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHI";  // 45 characters
  st::Data_File_Code(1) = field(code);
  st::Data_File_Code(2) = field("d2");
  st::Data_File_Ext(2) = plat::fixed(".dat", st::FILE_EXT_LENGTH);
  st::Data_File_Code(3) = field("");
  st::W_PAT(2) = 0.25f;
  pp::Data_File_List_Echo();
  const std::vector<std::string> want = {
      " => DAT file code: abcdefghijklmnopqrst -> Relative contribution: 1.0000",
      " => DAT file code: d2.dat               -> Relative contribution: 0.2500",
      " => DAT file code:                      -> Relative contribution: 1.0000"};
  // The records are compared trimmed because they are padded to 132 characters, which the last
  // check confirms on its own.
  EXPECT_EQ(trimmed_records(7), want);
  EXPECT_EQ(trimmed_records(8), want);
  EXPECT_EQ(records(7)[0].size(), 132u);
}

TEST_F(Run_Header, LinearRestraintLines) {
  st::NLI = 2;
  st::Lin_Restr_Name(1) = "Sum";
  st::Lin_Restr_Count(1) = 2;
  // The first index is the term and the second the restraint, so (2, 1) is the second term of
  // "Sum". Coefficient and parameter number with the same indices form one "c * Par(n)" term.
  st::Lin_Restr_Coef(1, 1) = 0.5f, st::Lin_Restr_Param(1, 1) = 12;
  st::Lin_Restr_Coef(2, 1) = 1.0f, st::Lin_Restr_Param(2, 1) = 13;
  st::Lin_Restr_Value(1) = 2.0f, st::Lin_Restr_Sigma(1) = 0.01f;
  st::Lin_Restr_Name(2) = "One";
  st::Lin_Restr_Count(2) = 1;
  st::Lin_Restr_Coef(1, 2) = -1.0f, st::Lin_Restr_Param(1, 2) = 7;
  st::Lin_Restr_Value(2) = 0.0f, st::Lin_Restr_Sigma(2) = 0.5f;
  pp::Linear_Restraints_Echo();
  const std::vector<std::string> want = {
      "",
      " ==>  GLOBAL LINEAR RESTRAINTS",
      "",
      " =>  A set of  2 linear restraints have been provided:",
      "    Restraint named: Sum      with   2 coefficients",
      "  0.5000 * Par( 12) +  1.0000 * Par( 13) ->   2.00000+/-   0.01000",
      "    Restraint named: One      with   1 coefficients",
      " -1.0000 * Par(  7) ->   0.00000+/-   0.50000"};
  EXPECT_EQ(records(7), want);
  EXPECT_TRUE(records(8).empty());
}

TEST_F(Run_Header, SearchHeadersAndTheirStopsForNoParameters) {
  st::Nre = 0;
  // The header line is written before the stop, and the stop text goes to both units with " => "
  // in front. That is why two calls leave four records on each.
  EXPECT_EQ(stop_of([] { pp::Montecarlo_Header(); }), "Montecarlo search for 0 parameters???");
  EXPECT_EQ(stop_of([] { pp::Annealing_Header(); }), "Simulated Annealing for 0 parameters???");
  // Each header, then the text of its stop.
  const std::vector<std::string> both = {" => Montecarlo search for a number of   0 parameters",
                                         " => Montecarlo search for 0 parameters???",
                                         " => Simulated Annealing for a number of   0 parameters",
                                         " => Simulated Annealing for 0 parameters???"};
  EXPECT_EQ(records(7), both);
  EXPECT_EQ(records(8), both);
  st::Nre = 12;
  // The two stops above are still captured; without clearing them the check for no stop would
  // fail.
  test_support::clear_captured();
  pp::Annealing_Header();
  EXPECT_TRUE(test_support::captured().stops.empty());
  EXPECT_EQ(records(7).back(), " => Simulated Annealing for a number of  12 parameters");
}

TEST_F(Run_Header, NothingOnKeywordRecordFileWithoutRpa) {
  st::Rpa = 0;
  // Sym is nonzero here, so the empty unit 3 shows that the title depends on the value of Sym and
  // not just on its being set.
  st::Sym = 2;
  pp::Input_Output_Header();
  EXPECT_TRUE(rpa().empty());
  EXPECT_TRUE(records(3).empty());
}

}  // namespace
}  // namespace prepare_test
