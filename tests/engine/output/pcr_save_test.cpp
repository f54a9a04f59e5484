// The PCR file at the end of a job: written back, or to ".new" when the
// final chi2 is not below 1.2 times the recorded one, and rewritten through
// a file beside it so that a failed or interrupted write keeps the old
// bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "engine/output/final_results.h"
#include "engine/pcr/pcr_writer.h"
#include "engine/state/messages.h"
#include "final_output_fixture.h"

namespace final_test {
namespace {

namespace out = engine::output;
namespace fs = std::filesystem;

const std::string OLD_PCR = "COMM old job\n! old bytes\n   1.0000   2.0000\n";

// What the stand-in writer saw and does.
struct Writer_Record {
  int calls = 0;
  int pcr_seen = -1;
  std::string pcr_inside;          // the PCR file's bytes while writing
  std::set<std::string> files;     // the directory while writing
  std::string unit1_name;          // the file of unit 1 while writing
  int stop_after = 0;              // stop after this many lines (0: never)
  bool fail = false;               // report a write error
};
Writer_Record rec;

void Stand_In_Writer() {
  ++rec.calls;
  rec.pcr_seen = st::Pcr;
  {
    std::ifstream in("job.pcr");
    std::stringstream ss;
    ss << in.rdbuf();
    rec.pcr_inside = ss.str();
  }
  rec.files.clear();
  for (const auto& e : fs::directory_iterator(".")) rec.files.insert(e.path().filename().string());
  rec.unit1_name = io::connected_name(1);
  if (st::Pcr != 1) return;  // the ".new" writer is not exercised here
  io::rewind(1);
  for (int line = 1; line <= 3; ++line) {
    if (rec.stop_after == line) st::Stop_Warning(" => stopped while writing", 1);
    io::write_record(1, "new line " + std::to_string(line));
  }
  if (rec.fail) engine::pcr::Writer_Outcome = engine::pcr::Write_Outcome::Failed;
}

class Pcr_Save : public Final_Job {
 protected:
  void SetUp() override {
    Final_Job::SetUp();
    rec = Writer_Record{};
    put("job.pcr", OLD_PCR);
    ASSERT_EQ(io::open(1, {.file = "job.pcr", .status = io::Status::Old, .action = io::Action::ReadWrite}), 0);
    std::string first;
    io::read_record(1, first);  // the reader has been through the file
    st::Pcr = 1;
    st::Cry = 0;
    st::Chi2_Initial = 10.0f;
  }
  static std::set<std::string> directory() {
    std::set<std::string> s;
    for (const auto& e : fs::directory_iterator(".")) s.insert(e.path().filename().string());
    return s;
  }
  const std::string temporary = "job.pcr." + std::to_string(::getpid()) + ".tmp";
};

TEST_F(Pcr_Save, NewFileRule) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    int pcr;
    float chi2;
    int sequential;
    bool simple;
    int cry;
    int calls;
    int pcr_after;
    bool warning;
  };
  const Case cases[] = {
      {"exactly 1.2 x", 1, 1.2f * 10.0f, 0, true, 0, 1, 2, true},
      {"1.19 x rewrites", 1, 1.19f * 10.0f, 0, true, 0, 1, 1, false},
      {"NaN chi2", 1, nan, 0, true, 0, 1, 2, true},
      {"sequential run keeps Pcr", 1, 50.0f, 1, true, 0, 1, 1, false},
      {"simulation never switches", 1, 50.0f, 0, false, 0, 1, 1, false},
      {"Cry 2 never switches", 1, 50.0f, 0, true, 2, 1, 1, false},
      {"already .new", 2, 50.0f, 0, true, 0, 1, 2, false},
      {"Pcr 0 writes nothing", 0, 50.0f, 0, true, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec = Writer_Record{};
    messages().clear();
    put("job.pcr", OLD_PCR);
    io::open(1, {.file = "job.pcr", .status = io::Status::Old, .action = io::Action::ReadWrite});
    st::Pcr = c.pcr;
    st::Chi2_Global = c.chi2;
    st::Sequential_Run = c.sequential;
    st::Cry = c.cry;
    out::Save_Pcr_File(c.simple, Stand_In_Writer);
    EXPECT_EQ(rec.calls, c.calls);
    if (c.calls) {
      EXPECT_EQ(rec.pcr_seen, c.pcr_after);
    }
    EXPECT_EQ(st::Pcr, c.pcr_after);
    EXPECT_FALSE(io::is_connected(1));
    const std::vector<std::string> warning = {
        " =>  W A R N I N G!",
        " =>  Current parameters not saved to the current PCR file: final(Chi2) > 1.2*initial(Chi2)",
        " =>  Current parameters are saved in a file of extension NEW"};
    EXPECT_EQ(messages(), c.warning ? warning : std::vector<std::string>{});
    // Only a rewrite (Pcr 1 kept) changes the PCR file.
    EXPECT_EQ(slurp("job.pcr"), c.pcr_after == 1 ? "new line 1\nnew line 2\nnew line 3\n" : OLD_PCR);
  }
}

TEST_F(Pcr_Save, RewriteGoesThroughASiblingFile) {
  out::Rewrite_Pcr_File(Stand_In_Writer);
  // From inside: the PCR file still holds its bytes, the new file is beside it.
  EXPECT_EQ(rec.pcr_inside, OLD_PCR);
  EXPECT_TRUE(rec.files.count("job.pcr"));
  EXPECT_TRUE(rec.files.count(temporary));
  EXPECT_EQ(fs::path(rec.unit1_name).filename().string(), temporary);
  // After: one file with the new content.
  EXPECT_EQ(directory(), (std::set<std::string>{"job.out", "job.pcr", "job.rpa", "job.sum"}));
  EXPECT_EQ(slurp("job.pcr"), "new line 1\nnew line 2\nnew line 3\n");
  EXPECT_FALSE(io::is_connected(1));
}

TEST_F(Pcr_Save, StopOrErrorHalfWayKeepsTheOldBytes) {
  rec.stop_after = 2;
  EXPECT_THROW(out::Rewrite_Pcr_File(Stand_In_Writer), test_support::Program_End);
  EXPECT_EQ(stops().back(), " => stopped while writing");
  EXPECT_EQ(slurp("job.pcr"), OLD_PCR);
  EXPECT_FALSE(exists(temporary));
  EXPECT_FALSE(io::is_connected(1));

  rec = Writer_Record{};
  rec.fail = true;
  io::open(1, {.file = "job.pcr", .status = io::Status::Old, .action = io::Action::ReadWrite});
  out::Rewrite_Pcr_File(Stand_In_Writer);
  EXPECT_EQ(slurp("job.pcr"), OLD_PCR);
  EXPECT_FALSE(exists(temporary));
  ASSERT_FALSE(messages().empty());
  EXPECT_NE(messages().back().find("could not be rewritten"), std::string::npos);
}

}  // namespace
}  // namespace final_test
