// The written PCR file takes its place only when it is complete and can be
// read back: a kill or a write error leaves the old bytes, a value that
// cannot be read back sends the file to "<job>.new".  The kills and the
// file-size limit act on child processes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/output/final_results.h"
#include "engine/state/phase_profile_tables.h"
#include "pcr_writer_fixture.h"

namespace {

using namespace pcr_test;
namespace out = engine::output;
namespace fs = std::filesystem;

// Runs the writer against files that already hold known bytes and checks what is left on disk.
// Each test sets the job state, puts OLD_PCR or OLD_NEW in place, writes through rewrite() for
// job.pcr or through the pw calls with Pcr 2 for job.new, and then compares the bytes, the
// leftover .tmp files and the captured warnings. Job state must be set before fork(), since a
// child works on its own copy and nothing it changes in memory comes back; only files do.
const std::string OLD_PCR = "COMM old job\n! old bytes\n   1.0000   2.0000\n";
const std::string OLD_NEW = "an older .new file\n";

void Write_Head_Blocks() { pw::Write_PCR_Blocks(16); }

class Pcr_Safe_Write : public Pcr_Writer {
 protected:
  // The final output's rewrite of the PCR file (Pcr 1) as the job driver
  // leaves unit 1: connected to the PCR file.
  static void rewrite() {
    // Status Old expects the file to exist, so every test that calls rewrite() puts job.pcr on
    // disk first.
    io::open(1, {.file = "job.pcr", .status = io::Status::Old, .action = io::Action::ReadWrite});
    st::Pcr = 1;
    out::Rewrite_Pcr_File(Write_Head_Blocks);
    io::close(1);
  }
  static std::vector<std::string> temporaries() {
    std::vector<std::string> t;
    for (const auto& e : fs::directory_iterator("."))
      if (e.path().extension() == ".tmp") t.push_back(e.path().filename().string());
    return t;
  }
  static std::vector<std::string> warnings() {
    std::vector<std::string> w;
    for (const auto& l : test_support::captured().lines)
      if (l.find("WARNING") != std::string::npos) w.push_back(l);
    return w;
  }
  // A long file: 4 patterns of 277 background points.
  void long_job() {
    // 4 x 277 points make more than 1108 lines, enough to outgrow the 16384 byte limit of the
    // child and to give the kills some time to fall into the write.
    job(4);
    for (int p = 1; p <= 4; ++p) {
      st::Nba(p) = 277;
      for (int i = 1; i <= 277; ++i) {
        st::Bkg_Point_Pos(i, p) = 0.4f * i;
        st::Pattern_Param(13 + i, p) = 100.0f + i;
      }
    }
  }
};

TEST_F(Pcr_Safe_Write, KilledAtRandomMomentsLeavesOldOrCompleteNewBytes) {
  long_job();
  put("job.pcr", OLD_PCR);
  auto run_child = [] {
    const pid_t pid = fork();
    if (pid == 0) {
      rewrite();
      // _exit skips destructors, exit handlers and stdio flushing, so the child cannot repeat test
      // output buffered by the parent.
      _exit(0);
    }
    return pid;
  };
  // An undisturbed first run gives both the reference bytes and the time a whole write takes.
  const auto t0 = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(run_child(), &status, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  ASSERT_TRUE(WIFEXITED(status));
  const std::string complete = slurp("job.pcr");
  ASSERT_NE(complete, OLD_PCR);
  ASSERT_GT(std::count(complete.begin(), complete.end(), '\n'), 4 * 277);

  std::mt19937 rng(56);
  // Delays reach 1.2 times the measured time, so a 5000 us write is killed at 0 to 6000 us and
  // some kills may come after the new file is in place.
  std::uniform_int_distribution<long> moment(0, whole.count() * 6 / 5);
  int old_seen = 0, new_seen = 0;
  for (int round = 0; round < 20; ++round) {
    put("job.pcr", OLD_PCR);
    const pid_t pid = run_child();
    usleep(static_cast<useconds_t>(moment(rng)));
    kill(pid, SIGKILL);
    // The child must be gone before the file is read, or the bytes could still change; a child
    // that had already finished is only reaped here.
    waitpid(pid, &status, 0);
    const std::string now = slurp("job.pcr");
    EXPECT_TRUE(now == OLD_PCR || now == complete) << "round " << round << ": " << now.size() << " bytes";
    (now == OLD_PCR ? old_seen : new_seen) += 1;
    // A killed child cannot remove its temporary, so the parent does it between rounds.
    for (const auto& t : temporaries()) fs::remove(t);
  }
  EXPECT_EQ(old_seen + new_seen, 20);
  std::printf("whole write %ld us; kills before the rename: %d, after: %d\n", static_cast<long>(whole.count()), old_seen, new_seen);
}

TEST_F(Pcr_Safe_Write, FileSizeLimitKeepsOldBytesAndWarns) {
  long_job();
  put("job.pcr", OLD_PCR);
  put("job.new", OLD_NEW);
  const pid_t pid = fork();
  if (pid == 0) {
    // By default SIGXFSZ ends the process; when it is ignored, a write past the limit fails with
    // an error that the writer can report.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16384, 16384};
    setrlimit(RLIMIT_FSIZE, &limit);
    io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
    test_support::clear_captured();
    rewrite();
    st::Pcr = 2;
    pw::Write_PCR_Blocks(16);
    io::close(7);
    std::string text;
    for (const auto& w : warnings()) text += w + "\n";
    // The captured messages live in the child's memory and reach the parent only through a file.
    put("warnings.txt", text);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(slurp("job.pcr"), OLD_PCR);
  EXPECT_EQ(slurp("job.new"), OLD_NEW);
  // Unlike a kill, a failed write leaves the child time to remove its temporary.
  EXPECT_TRUE(temporaries().empty()) << testing::PrintToString(temporaries());
  const auto shown = lines_of("warnings.txt");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], " => WARNING! The file could not be rewritten and keeps its contents: job.pcr");
  EXPECT_EQ(shown[1], " => WARNING! The file could not be rewritten and keeps its contents: job.new");
  EXPECT_EQ(lines_of("job.out"), shown);
}

TEST_F(Pcr_Safe_Write, ValueThatCannotBeReadBackSendsTheFileToNew) {
  job(1);
  st::Iwg(1) = 3;
  // With four decimals 1.0e12 does not fit the nine columns of its field, which comes out as nine
  // asterisks.
  st::WGHT(1).Par(2) = 1.0e12f;
  put("job.pcr", OLD_PCR);
  rewrite();
  EXPECT_EQ(slurp("job.pcr"), OLD_PCR);
  ASSERT_TRUE(exists("job.new"));
  EXPECT_TRUE(temporaries().empty());
  const auto lines = lines_of("job.new");
  int wght = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("WGHT", 0) == 0) wght = static_cast<int>(i) + 1;
  EXPECT_EQ(lines[wght - 1], "WGHT    0.2000*********   0.0000   0.0000   0.0000   0.3333  fixed");
  EXPECT_EQ(warnings(), (std::vector<std::string>{
                            " => WARNING! Line " + std::to_string(wght) +
                                " of the new PCR file holds a value that cannot be read back:",
                            " => WARNING! The file is written to job.new, job.pcr keeps its contents"}));
  // The offending line is shown as a message of its own, which warnings() drops because it lacks
  // the word WARNING.
  EXPECT_EQ(test_support::captured().lines[1], " => " + lines[wght - 1]);

  // Which lines count: numbers of data lines, not comments or texts.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void()> set;
    const char* first_unreadable;  // "" for none
  };
  const Case cases[] = {
      {"asterisks in a title", [] { plat::assign(st::Job_Title, "COMM *** NaN Inf"); }, ""},
      {"NaN in a range", [&] { st::Thmin(1) = nan; }, "        NaN   0.050000   120.0000"},
      {"count too wide for I3", [] { st::NCY = 5000; }, "***  0.10"},
      {"infinite chi2 in its comment", [] { st::Chi2_Global = INFINITY; }, ""},
      {"infinite code word", [] { st::Pattern_Param_Mult(2, 1) = -INFINITY; }, "  0.00000    0.0  0.00000   -Inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets the values of the former case back; without this the NaN in Thmin would spoil the chi2
    // case, which expects Complete.
    job(1);
    c.set();
    write_head();
    if (*c.first_unreadable == 0) {
      EXPECT_EQ(pw::Writer_Outcome, pw::Write_Outcome::Complete);
    } else {
      EXPECT_EQ(pw::Writer_Outcome, pw::Write_Outcome::Unreadable_Field);
      EXPECT_EQ(pw::Writer_Unreadable_Text.rfind(c.first_unreadable, 0), 0u) << pw::Writer_Unreadable_Text;
    }
  }
}

TEST_F(Pcr_Safe_Write, NewFileAndRefusal) {
  job(1);
  st::Pcr = 2;
  put("job.new", OLD_NEW);
  io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
  // The whole file is refused while the lines of one of its phases cannot
  // be written (more shift lines than their table holds here).
  st::Nph = 1;
  st::Sol(1) = 1;
  st::ModS(1) = -11;
  pw::Write_PCR_File();
  EXPECT_EQ(pw::Writer_Outcome, pw::Write_Outcome::Failed);
  EXPECT_EQ(slurp("job.new"), OLD_NEW);
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_NE(warnings()[0].find("shift lines (ModS) of phase 1 (11) is beyond the table of 10"), std::string::npos)
      << warnings()[0];
  // Takes the refused phase out so that the next write can go through.
  st::Nph = 0;

  // The head blocks go to job.new through a file beside it.
  test_support::clear_captured();
  pw::Write_PCR_Blocks(16);
  EXPECT_EQ(pw::Writer_Outcome, pw::Write_Outcome::Complete);
  EXPECT_EQ(lines_of("job.new")[0], "Writer test");
  EXPECT_EQ(lines_of("job.new"), write_head());
  EXPECT_TRUE(temporaries().empty());
  EXPECT_TRUE(warnings().empty());

  // A .new file that cannot be opened: the error list and a warning, no file.
  plat::assign(st::Job_Code, "missing/job");
  pw::Write_PCR_Blocks(16);
  // Closed before job.out is read, so that the last warning is in the file.
  io::close(7);
  EXPECT_EQ(qs::Input_Error_Code, 100);
  EXPECT_EQ(errors(), (std::vector<std::string>{"Error opening file: missing/job.new"}));
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(lines_of("job.out").back(), warnings()[0]);
  EXPECT_FALSE(exists("missing"));
}

}  // namespace
