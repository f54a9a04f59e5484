// Job files by kind: names, channels, fallbacks, open modes and failure texts.
#include "engine/state/job_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/state/job_state.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "support/work_directory.h"

namespace {

namespace st = engine::state;
namespace io = plat::io;

class Job_Files : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    st::Pattern_Suffix_On = false;
    st::Hkl_Fallback_Used = false;
    clear_error();
    set_job("run1");
    for (int p = 1; p <= st::MAX_PATTERNS; ++p) {
      plat::assign(st::Data_File_Code(p), "");
      plat::assign(st::Data_File_Ext(p), "");
      plat::assign(st::Irf_File_Name(p), "");
      st::Integrated_Pattern(p) = false;
    }
  }
  void TearDown() override {
    for (int u = 1; u <= 40; ++u) io::close(u);
    st::Pattern_Suffix_On = false;
    st::Job_File_Options = {};
    Work_Directory::TearDown();
  }
  static void set_job(const std::string& code) { plat::assign(st::Job_Code, code); }
  static void clear_error() {
    st::Open_Error_Flag = false;
    plat::assign(st::Open_Error_Text, "");
  }
  static std::string error_text() { return std::string(plat::trimmed(st::Open_Error_Text)); }
  // Opens a kind and returns the name of the file now on the channel.
  static std::string opened(int kind, int pattern, int n, int channel) {
    st::Open_Job_File(kind, pattern, n);
    EXPECT_FALSE(st::Open_Error_Flag) << kind << ": " << error_text();
    return std::filesystem::path(io::connected_name(channel)).filename().string();
  }
};

TEST_F(Job_Files, ListingAndSummary) {
  st::Open_Job_File(2, 1, 0);
  EXPECT_FALSE(st::Open_Error_Flag);
  EXPECT_EQ(io::connected_name(7), "run1.out");
  EXPECT_EQ(io::connected_name(8), "run1.sum");
  EXPECT_TRUE(exists("run1.out"));
  EXPECT_TRUE(exists("run1.sum"));
}

TEST_F(Job_Files, ListingAndSummaryFailures) {
  // Directories in the way: both opens fail; the summary's text is kept.
  std::filesystem::create_directory("run1.out");
  std::filesystem::create_directory("run1.sum");
  st::Open_Job_File(2, 1, 0);
  EXPECT_TRUE(st::Open_Error_Flag);
  EXPECT_EQ(error_text(), " => Error opening file: run1.sum Unit: 8");
  EXPECT_EQ(st::Open_Error_Text.size(), 512u);

  clear_error();
  std::filesystem::remove("run1.sum");
  st::Open_Job_File(2, 1, 0);
  EXPECT_EQ(error_text(), " => Error opening file: run1.out Unit: 7");
  EXPECT_EQ(io::connected_name(8), "run1.sum");
}

TEST_F(Job_Files, PerPatternNamesAndSuffix) {
  EXPECT_EQ(opened(11, 1, 0, 17), "run1.prf");
  EXPECT_EQ(opened(8, 2, 0, 10), "run1.hkl");  // no suffix before kind 1000

  st::Open_Job_File(1000, 0, 0);
  EXPECT_TRUE(st::Pattern_Suffix_On);
  EXPECT_FALSE(st::Open_Error_Flag);
  EXPECT_FALSE(io::is_connected(1));

  struct Case {
    int kind, pattern, n, channel;
    std::string name;
  };
  const std::vector<Case> cases = {
      {11, 2, 0, 17, "run1_2.prf"},
      {11, 2, -1, 17, "run1_2.prf"},
      {11, 2, -3, 17, "run1_23.prf"},
      {10, 2, 3, 16, "run1_3_2.hkl"},
      {8, 12, 0, 10, "run1_12.hkl"},
      {7, 2, 0, 9, "run1_2.fou"},
      {17, 0, 0, 21, "run1.ins"},
      {17, 3, 0, 21, "run1_3.inp"},
      {19, 2, 4, 23, "run1_4_2.sub"},
      {22, 1, 2, 26, "run1_2_cltr.int"},
      {22, 2, 2, 26, "run1_2_2_cltr.int"},
      {24, 2, 16, 29, "run1_16_2.mic"},
      {18, 2, 5, 22, "run1_5.atm"},
      {15, 2, 5, 18, "run1_5.sch"},
      {3, 2, 0, 3, "run1.sym"},
      {14, 2, 0, 14, "run1.sim"},
      {16, 2, 0, 19, "run1.new"},
      {25, 2, 0, 31, "run1.spf"},
      {26, 2, 0, 32, "edma.input"},
      {8, 0, 0, 10, "run1_.hkl"},  // pattern 0 with the suffix on: "_" alone
  };
  for (const Case& c : cases) {
    EXPECT_EQ(opened(c.kind, c.pattern, c.n, c.channel), c.name) << c.kind << "/" << c.pattern;
  }
  st::Open_Job_File(7, 2, 0, "msf");
  EXPECT_EQ(io::connected_name(9), "run1_2.msf");

  // The suffix stays on for the next job of the process.
  set_job("next");
  EXPECT_EQ(opened(11, 12, 0, 17), "next_12.prf");
  EXPECT_EQ(plat::trimmed(st::Pattern_Suffix), "_12");
}

TEST_F(Job_Files, OutputKindsReplaceExistingFiles) {
  put("run1.prf", "old contents\n");
  EXPECT_EQ(opened(11, 1, 0, 17), "run1.prf");
  io::close(17);
  EXPECT_EQ(slurp("run1.prf"), "");
}

TEST_F(Job_Files, AppendedFiles) {
  // Kind 4 creates a missing ".rpa" and appends to an existing one; kind 9 the same for ".sav".
  for (const auto& [kind, channel, name] :
       std::vector<std::tuple<int, int, std::string>>{{4, 2, "run1.rpa"}, {9, 11, "run1.sav"}}) {
    EXPECT_EQ(opened(kind, 1, 0, channel), name);
    io::write_record(channel, "first");
    io::close(channel);
    EXPECT_EQ(opened(kind, 1, 0, channel), name);
    io::write_record(channel, "second");
    io::close(channel);
    EXPECT_EQ(slurp(name), "first\nsecond\n") << name;
  }
}

TEST_F(Job_Files, DataFileSearch) {
  plat::assign(st::Data_File_Code(1), "d1");
  put("d1.csv", "1 2 3\n");
  st::Open_Job_File(5, 1, 0);
  EXPECT_FALSE(st::Open_Error_Flag);
  EXPECT_EQ(io::connected_name(4), "d1.csv");
  EXPECT_EQ(st::Open_File_Name.size(), 512u);
  EXPECT_EQ(plat::trimmed(st::Open_File_Name), "d1.csv");
  EXPECT_EQ(st::Data_File_Ext(1), ".csv  ");
  io::close(4);

  // A blank extension stores ".dat" when that file exists.
  put("d1.dat", "1\n");
  plat::assign(st::Data_File_Ext(1), "");
  st::Open_Job_File(5, 1, 0);
  EXPECT_EQ(io::connected_name(4), "d1.dat");
  EXPECT_EQ(st::Data_File_Ext(1), ".dat  ");
  io::close(4);

  // Only ".xrdml" left: the extension names it after the search.
  std::filesystem::remove("d1.dat");
  std::filesystem::remove("d1.csv");
  put("d1.xrdml", "<x/>\n");
  plat::assign(st::Data_File_Ext(1), "");
  st::Open_Job_File(5, 1, 0);
  EXPECT_EQ(io::connected_name(4), "d1.xrdml");
  EXPECT_EQ(st::Data_File_Ext(1), ".xrdml");
}

TEST_F(Job_Files, DataFileMissing) {
  plat::assign(st::Data_File_Code(2), "d1");
  plat::assign(st::Data_File_Ext(2), ".xy");
  put("d1.dat", "1\n");  // a given extension never falls back on ".dat"
  st::Open_Job_File(5, 2, 0);
  EXPECT_TRUE(st::Open_Error_Flag);
  // Every name tried, the folder, and why the pattern's own name failed.
  const std::string head = " ==> Error opening file CODEFIL.DAT(UXD,ACQ,CSV,UDF,JCP,XRDML) with CODEFIL=";
  EXPECT_EQ(error_text(), head + "d1 Unit: 4; tried d1.xy, d1.uxd, d1.acq, d1.csv, d1.udf, d1.jcp, d1.xrdml" +
                              " in the folder " + dir() + ": d1.xy: No such file or directory");
  EXPECT_EQ(plat::trimmed(st::Open_File_Name), "d1.xrdml");

  clear_error();
  plat::assign(st::Data_File_Code(3), "");
  st::Open_Job_File(5, 3, 0);
  EXPECT_EQ(error_text(), head + "  Unit: 4; tried .dat, .uxd, .acq, .csv, .udf, .jcp, .xrdml in the folder " +
                              dir() + ": .dat: No such file or directory");

  // A folder of the data file's name.
  clear_error();
  std::filesystem::create_directory("d2.dat");
  plat::assign(st::Data_File_Code(3), "d2");
  plat::assign(st::Data_File_Ext(3), "");
  st::Open_Job_File(5, 3, 0);
  EXPECT_EQ(error_text(), head + "d2 Unit: 4; tried d2.dat, d2.uxd, d2.acq, d2.csv, d2.udf, d2.jcp, d2.xrdml" +
                              " in the folder " + dir() + ": d2.dat: it is a folder");
}

TEST_F(Job_Files, ReflectionFileFallbacks) {
  plat::assign(st::Data_File_Code(1), "d1");
  put("hkl1.hkl", "1 0 0\n");  // the third name
  st::Open_Job_File(6, 1, 1);
  EXPECT_FALSE(st::Open_Error_Flag);
  EXPECT_EQ(io::connected_name(15), "hkl1.hkl");
  EXPECT_TRUE(st::Hkl_Fallback_Used);
  EXPECT_EQ(opened(10, 1, 1, 16), "hkl_out1.hkl");

  // The job's own list under the earlier name, the code ending in a digit
  // and the phase number run together: still read, no fallback; the list
  // is written again under the name that keeps them apart, which is then
  // read first.
  put("run11.hkl", "1 0 0\n");
  st::Open_Job_File(6, 1, 1);
  EXPECT_EQ(io::connected_name(15), "run11.hkl");
  EXPECT_FALSE(st::Hkl_Fallback_Used);
  io::close(15);  // read before the list is written again
  EXPECT_EQ(opened(10, 1, 1, 16), "run1_1.hkl");
  io::close(16);
  st::Open_Job_File(6, 1, 1);
  EXPECT_EQ(io::connected_name(15), "run1_1.hkl");
  io::close(15);
  // A code that ends in a letter runs on into the phase number as before.
  set_job("sa");
  put("sa1.hkl", "1 0 0\n");
  st::Open_Job_File(6, 1, 1);
  EXPECT_EQ(io::connected_name(15), "sa1.hkl");
  io::close(15);
  EXPECT_EQ(opened(10, 1, 1, 16), "sa1.hkl");
  set_job("run1");

  // Integrated intensities: the data file itself comes first.
  st::Integrated_Pattern(1) = true;
  plat::assign(st::Data_File_Ext(1), ".int");
  put("d1.int", "1 0 0 10 1\n");
  st::Open_Job_File(6, 1, 1);
  EXPECT_EQ(io::connected_name(15), "d1.int");
  EXPECT_FALSE(st::Hkl_Fallback_Used);
}

TEST_F(Job_Files, ReflectionFileMissing) {
  plat::assign(st::Data_File_Code(1), "d1");
  st::Open_Job_File(6, 1, 2);
  EXPECT_TRUE(st::Open_Error_Flag);
  EXPECT_TRUE(st::Hkl_Fallback_Used);
  // The names in the order tried.
  EXPECT_EQ(error_text(), " => Error opening a (hkl)-file: run1_2.hkl,run12.hkl,d1.int,hkl2.hkl,run1_2.int Unit:15");
  // Integrated intensities: the data file first (a search job reading
  // sa1.int), each name once.
  clear_error();
  set_job("sa");
  st::Integrated_Pattern(1) = true;
  plat::assign(st::Data_File_Code(1), "sa1");
  plat::assign(st::Data_File_Ext(1), ".int");
  st::Open_Job_File(6, 1, 1);
  EXPECT_EQ(error_text(), " => Error opening a (hkl)-file: sa1.int,hkl1.hkl Unit:15");
}

TEST_F(Job_Files, ShapeAndCorrectionFallbacks) {
  put("global.shp", "shape\n");
  EXPECT_EQ(opened(20, 1, 0, 24), "global.shp");
  put("run1.shp", "shape\n");
  EXPECT_EQ(opened(20, 1, 0, 24), "run1.shp");

  put("cor.cor", "c\n");
  EXPECT_EQ(opened(21, 1, 0, 25), "cor.cor");
  st::Open_Job_File(1000, 0, 0);
  put("cor_2.cor", "c\n");
  EXPECT_EQ(opened(21, 2, 0, 25), "cor_2.cor");

  clear_error();
  st::Open_Job_File(21, 3, 0);
  EXPECT_EQ(error_text(), " => Error opening file: cor_3.cor Unit:25");
}

TEST_F(Job_Files, BackgroundFiles) {
  plat::assign(st::Data_File_Code(1), "d1");
  st::Open_Job_File(12, 1, 0);
  EXPECT_TRUE(st::Open_Error_Flag);
  EXPECT_EQ(error_text(), " => Error opening a BAC-file: run1.bac   - or - d1.bac");

  clear_error();
  put("d1.bac", "10 100\n");
  EXPECT_EQ(opened(12, 1, 0, 12), "d1.bac");
  put("run1.bac", "10 100\n");
  EXPECT_EQ(opened(12, 1, 0, 12), "run1.bac");
  io::close(12);

  // Kind -12 writes the background, creating the file when missing.
  std::filesystem::remove("run1.bac");
  EXPECT_EQ(opened(-12, 1, 0, 12), "run1.bac");
  EXPECT_TRUE(exists("run1.bac"));
  io::close(12);
  EXPECT_EQ(slurp("d1.bac"), "10 100\n");
}

TEST_F(Job_Files, ResolutionFile) {
  plat::assign(st::Irf_File_Name(2), "instr.irf");
  st::Open_Job_File(13, 2, 0);
  EXPECT_TRUE(st::Open_Error_Flag);
  EXPECT_EQ(error_text(), "Error opening Instrumental Resolution File: instr.irf");
  clear_error();
  put("instr.irf", "NPROF 7\n");
  EXPECT_EQ(opened(13, 2, 0, 13), "instr.irf");
}

TEST_F(Job_Files, PcrFile) {
  st::Open_Job_File(1, 0, 0);
  EXPECT_TRUE(st::Open_Error_Flag);
  EXPECT_EQ(error_text(), " => Error opening file: run1.pcr Unit: 1");
  EXPECT_FALSE(exists("run1.pcr"));

  clear_error();
  put("run1.pcr", "COMM test\n");
  EXPECT_EQ(opened(1, 0, 0, 1), "run1.pcr");
  std::string record;
  EXPECT_EQ(io::read_record(1, record), 0);
  EXPECT_EQ(record, "COMM test");
}

TEST_F(Job_Files, StartingPcrIsCreatedButNeverEmptied) {
  set_job("starting");
  EXPECT_EQ(opened(1, 0, 0, 1), "starting.pcr");
  EXPECT_TRUE(exists("starting.pcr"));
  io::close(1);
  EXPECT_EQ(slurp("starting.pcr"), "");

  put("starting.pcr", "COMM kept\n");
  EXPECT_EQ(opened(1, 0, 0, 1), "starting.pcr");
  std::string record;
  EXPECT_EQ(io::read_record(1, record), 0);
  EXPECT_EQ(record, "COMM kept");
  io::close(1);
  EXPECT_EQ(slurp("starting.pcr"), "COMM kept\n");

  put("starting.new", "COMM new\n");
  EXPECT_EQ(opened(-1, 0, 0, 1), "starting.new");
  io::close(1);
  EXPECT_EQ(slurp("starting.new"), "COMM new\n");
}

TEST_F(Job_Files, ConsoleSettingsOpenOnlyExistingPcrFilesForReading) {
  st::Job_File_Options = {.Data_Files_Rewound = true, .Pcr_Existing_Read_Only = true};
  // "starting" has no meaning: a missing file is the common open error.
  set_job("starting");
  st::Open_Job_File(1, 0, 0);
  EXPECT_TRUE(st::Open_Error_Flag);
  EXPECT_EQ(error_text(), " => Error opening file: starting.pcr Unit: 1");
  EXPECT_FALSE(exists("starting.pcr"));
  clear_error();
  st::Open_Job_File(-1, 0, 0);
  EXPECT_TRUE(st::Open_Error_Flag);
  EXPECT_FALSE(exists("starting.new"));

  // An existing file is read, and a write to it fails and leaves it whole.
  clear_error();
  set_job("run1");
  put("run1.pcr", "COMM kept\n");
  EXPECT_EQ(opened(1, 0, 0, 1), "run1.pcr");
  std::string record;
  EXPECT_EQ(io::read_record(1, record), 0);
  EXPECT_EQ(record, "COMM kept");
  EXPECT_NE(io::write_record(1, "overwritten"), 0);
  io::close(1);
  EXPECT_EQ(slurp("run1.pcr"), "COMM kept\n");

  // The data-file search is unchanged: ".xrdml" is found last and kept.
  plat::assign(st::Data_File_Code(1), "scan");
  put("scan.xrdml", "<xrdml/>\n");
  EXPECT_EQ(opened(5, 1, 0, 4), "scan.xrdml");
  EXPECT_EQ(plat::trimmed(st::Data_File_Ext(1)), ".xrdml");
  EXPECT_EQ(io::read_record(4, record), 0);
  EXPECT_EQ(record, "<xrdml/>");
}

TEST_F(Job_Files, IllegalKinds) {
  for (int kind : {0, 23, 27, 999, -2, -13}) {
    clear_error();
    st::Open_Job_File(kind, 1, 1);
    EXPECT_TRUE(st::Open_Error_Flag) << kind;
    EXPECT_EQ(error_text(), " => Illegal option nopf:" + std::to_string(kind));
  }
  // Kind 1000 leaves an earlier failure as it stands.
  st::Open_Job_File(1000, 0, 0);
  EXPECT_TRUE(st::Open_Error_Flag);
}

}  // namespace
