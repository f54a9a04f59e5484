// Formatting on several threads at once, and the held output of plat::fio
// (Held_Output): the records wait and come out in their order, formatted
// on the threads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fio.h"
#include "platform/io.h"
#include "platform/threads.h"

namespace fio = plat::fio;
namespace io = plat::io;

namespace {

struct Thread_Count {
  explicit Thread_Count(int n) { plat::threads::set_count(n); }
  ~Thread_Count() { plat::threads::set_count(0); }
  Thread_Count(const Thread_Count&) = delete;
  Thread_Count& operator=(const Thread_Count&) = delete;
};

// Every task formats with texts of its own, far more of them than a cache
// keeps, so that a cache shared by the threads would be filled and emptied
// under the others' feet.
TEST(FormatThreads, ThreadsFormattingAtOnceEachGetTheirOwnText) {
  const Thread_Count four(4);
  constexpr int kTasks = 48, kFormats = 150;
  std::vector<int> wrong(kTasks, 0);
  plat::threads::run(kTasks, 0, [&](int task, int) {
    for (int k = 0; k < kFormats; ++k) {
      const std::string id = std::to_string(task * kFormats + k);
      const int width = 3 + k % 5;
      const std::string text =
          fio::format("(I" + std::to_string(width) + ",'#" + id + "',F6.2)", {task, 0.25 * k});
      char expected[64];
      std::snprintf(expected, sizeof expected, "%*d#%s%6.2f", width, task, id.c_str(), 0.25 * k);
      if (text != expected) ++wrong[static_cast<std::size_t>(task)];
    }
  });
  for (int t = 0; t < kTasks; ++t) EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0) << "task " << t;
}

class HeldOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* t = std::getenv("TMPDIR");
    const std::string stem = std::string((t && *t) ? t : "/tmp") + "/fio_hold_" + std::to_string(::getpid()) + "_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    path_ = stem + ".txt";
    other_ = stem + "_2.txt";
  }
  void TearDown() override {
    io::close(kUnit);
    io::close(kOther);
    std::remove(path_.c_str());
    std::remove(other_.c_str());
  }
  static std::string File(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static int Open(int unit, const std::string& path) {
    io::OpenSpec spec;
    spec.file = path;
    spec.status = io::Status::Replace;
    spec.action = io::Action::Write;
    return io::open(unit, spec);
  }

  static constexpr int kUnit = 41, kOther = 42;
  std::string path_, other_;
};

TEST_F(HeldOutput, RecordsComeOutInTheOrderWritten) {
  const Thread_Count four(4);
  ASSERT_EQ(Open(kUnit, path_), 0);
  ASSERT_EQ(Open(kOther, other_), 0);
  {
    const fio::Held_Output held{kUnit, kOther};
    EXPECT_EQ(fio::write(kUnit, "(A,I3)", {" n =", 5}), 0);
    EXPECT_EQ(io::write_record(kUnit, " plain"), 0);
    EXPECT_EQ(fio::write(kOther, "(F6.2)", {1.5}), 0);
    EXPECT_EQ(fio::write_list(kUnit, {"x"}), 0);
    EXPECT_EQ(fio::write(kUnit, "(' name? ',$)", {}), 0);  // the record stays open
    EXPECT_EQ(fio::write(kUnit, "(A)", {"abc"}), 0);
    // A bad format writes nothing and says so.
    EXPECT_EQ(fio::write(kUnit, "(I3", {1}), io::IOSTAT_FORMAT);
    EXPECT_EQ(fio::write(kUnit, "(2I3)", {1, 2, 3}), 0);  // reversion: two records
    // The records finished before an item that its descriptor cannot edit.
    fio::write(kUnit, "(I3/I3)", {4, 2.5});
    {
      // A text item is kept: its source may change before the hold ends.
      std::string name = "temp";
      fio::write(kUnit, "(A,A)", {" ", name});
      name = "XXXX";
    }
    EXPECT_EQ(fio::write(kOther, "(A)", {" end"}), 0);
  }
  ASSERT_EQ(io::close(kUnit), 0);
  ASSERT_EQ(io::close(kOther), 0);
  EXPECT_EQ(File(path_), " n =  5\n plain\n x\n name? abc\n  1  2\n  3\n  4\n temp\n");
  EXPECT_EQ(File(other_), "  1.50\n end\n");
}

TEST_F(HeldOutput, AnOperationThatCouldTellWritesOutFirst) {
  const Thread_Count four(4);
  ASSERT_EQ(Open(kUnit, path_), 0);
  ASSERT_EQ(Open(kOther, other_), 0);
  {
    const fio::Held_Output held{kUnit, kOther};
    fio::write(kUnit, "(A)", {"one"});
    fio::write(kUnit, "(A/A)", {"two", "three"});
    EXPECT_EQ(io::record_number(kUnit), 3);
    fio::write(kUnit, "(A)", {"four"});
    ASSERT_EQ(io::flush(kUnit), 0);
    EXPECT_EQ(File(path_), "one\ntwo\nthree\nfour\n");
    fio::write(kUnit, "(A)", {"five"});
    fio::write(kOther, "(A)", {"other"});
    // Closing a unit ends the hold: the later writes go out at once.
    ASSERT_EQ(io::close(kOther), 0);
    EXPECT_EQ(File(other_), "other\n");
    fio::write(kUnit, "(A)", {"six"});
    ASSERT_EQ(io::flush(kUnit), 0);
    EXPECT_EQ(File(path_), "one\ntwo\nthree\nfour\nfive\nsix\n");
    fio::write(kUnit, "(A)", {"seven"});
  }
  ASSERT_EQ(io::close(kUnit), 0);
  EXPECT_EQ(File(path_), "one\ntwo\nthree\nfour\nfive\nsix\nseven\n");
}

// Enough writes to go to the threads: they come out as written, and the
// loop that formatted them does not count as one of the calculation.
TEST_F(HeldOutput, ManyWritesAreFormattedOnTheThreadsInTheirOrder) {
  const Thread_Count four(4);
  ASSERT_EQ(Open(kUnit, path_), 0);
  plat::threads::forget_most_used();
  const long loops = plat::threads::loop_number();
  std::string expected;
  {
    const fio::Held_Output held{kUnit};
    char line[64];
    for (int k = 0; k < 3000; ++k) {
      fio::write(kUnit, "(A,I5,F8.3)", {" k", k, 0.5 * k});
      std::snprintf(line, sizeof line, " k%5d%8.3f\n", k, 0.5 * k);
      expected += line;
      if (k % 100 == 0) {
        io::write_record(kUnit, " --");
        expected += " --\n";
      }
    }
  }
  EXPECT_GT(plat::threads::loop_number(), loops);
  EXPECT_EQ(plat::threads::most_used(), 1);
  ASSERT_EQ(io::close(kUnit), 0);
  EXPECT_EQ(File(path_), expected);
}

TEST_F(HeldOutput, TheEndOfTheProgramWritesOutWhatWaits) {
  EXPECT_EXIT(
      {
        const Thread_Count four(4);
        if (Open(kUnit, path_) != 0) std::_Exit(1);
        const fio::Held_Output held{kUnit};
        fio::write(kUnit, "(A,I2)", {" last", 1});
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(File(path_), " last 1\n");
}

}  // namespace
