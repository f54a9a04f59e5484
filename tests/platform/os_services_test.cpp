// Operating-system services of plat::os.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/os.h"

namespace os = plat::os;

namespace {

// Exercises the process-level calls of plat::os and compares their answers with fixed values, the
// C library and std::filesystem. Arguments, environment and working directory belong to the whole
// process, so each test sets or records what it needs before checking. The environment test ends
// by unsetting its variable, and the directory test by returning to where it started.
TEST(OsServices, Arguments) {
  char a0[] = "dalverin", a1[] = "job", a2[] = "data.dat", a3[] = "run.log";
  char* argv[] = {a0, a1, a2, a3, nullptr};
  os::set_arguments(4, argv);
  // The count leaves out the program: 4 entries give 3 arguments, while index 0 still names the
  // program, so indices 0 to 3 are valid.
  EXPECT_EQ(os::argument_count(), 3);
  EXPECT_EQ(os::argument(0), "dalverin");
  EXPECT_EQ(os::argument(1), "job");
  EXPECT_EQ(os::argument(3), "run.log");
  EXPECT_EQ(os::argument(4), "");
  EXPECT_EQ(os::argument(-1), "");
  EXPECT_EQ(os::command_line(), "job data.dat run.log");

  os::set_arguments(1, argv);  // the program alone
  EXPECT_EQ(os::argument_count(), 0);
  EXPECT_EQ(os::command_line(), "");
  os::set_arguments(0, nullptr);  // nothing at all
  EXPECT_EQ(os::argument_count(), 0);
  EXPECT_EQ(os::argument(0), "");
  // A negative count must act like no arguments, even though argv points at real strings.
  os::set_arguments(-3, argv);
  EXPECT_EQ(os::argument_count(), 0);
}

TEST(OsServices, Environment) {
  const char* name = "DALVERIN_OS_TEST_VARIABLE";
  ::unsetenv(name);
  EXPECT_FALSE(os::getenv(name).has_value());
  ::setenv(name, "/opt/dal verin", 1);
  EXPECT_EQ(os::getenv(name).value_or("?"), "/opt/dal verin");
  ::setenv(name, "", 1);  // set but empty is not unset
  // This has to stop the test on failure, because the next check dereferences the optional.
  ASSERT_TRUE(os::getenv(name).has_value());
  EXPECT_EQ(*os::getenv(name), "");
  ::unsetenv(name);
}

TEST(OsServices, DateFieldsArePlausible) {
  const std::time_t before = std::time(nullptr);
  const os::DateTime d = os::now();
  const std::time_t after = std::time(nullptr);
  std::tm lo{}, hi{};
  ::localtime_r(&before, &lo);
  ::localtime_r(&after, &hi);
  EXPECT_GE(d.year, lo.tm_year + 1900);
  EXPECT_LE(d.year, hi.tm_year + 1900);
  EXPECT_GE(d.year, 2024);
  EXPECT_TRUE(d.month >= 1 && d.month <= 12) << d.month;
  EXPECT_TRUE(d.day >= 1 && d.day <= 31) << d.day;
  EXPECT_TRUE(d.hour >= 0 && d.hour <= 23) << d.hour;
  EXPECT_TRUE(d.minute >= 0 && d.minute <= 59) << d.minute;
  // 60 leaves room for a leap second.
  EXPECT_TRUE(d.second >= 0 && d.second <= 60) << d.second;
  EXPECT_TRUE(d.millisecond >= 0 && d.millisecond <= 999) << d.millisecond;
  EXPECT_TRUE(d.utc_offset_min >= -12 * 60 && d.utc_offset_min <= 14 * 60) << d.utc_offset_min;
  // The fields name the same moment as the C library's local time (to the
  // minute, allowing for a tick between the calls).
  const long got = ((d.day * 24L + d.hour) * 60 + d.minute);
  // Minutes since the start of the month: day 3 at 04:05 gives (72 + 4) * 60 + 5 = 4565.
  const long l = ((lo.tm_mday * 24L + lo.tm_hour) * 60 + lo.tm_min);
  const long h = ((hi.tm_mday * 24L + hi.tm_hour) * 60 + hi.tm_min);
  EXPECT_TRUE(got == l || got == h) << got << " " << l << " " << h;
}

TEST(OsServices, Clocks) {
  const double c0 = os::cpu_seconds(), w0 = os::wall_seconds();
  EXPECT_GE(c0, 0.0);
  EXPECT_GE(w0, 0.0);
  // volatile keeps the compiler from dropping the loop, which must use up measurable processor
  // time.
  volatile double s = 0;
  for (int i = 0; i < 20000000; ++i) s = s + 1e-9 * i;
  const double c1 = os::cpu_seconds(), w1 = os::wall_seconds();
  EXPECT_GT(c1, c0);
  EXPECT_GT(w1, w0);
  EXPECT_LT(w1 - w0, 60.0);
}

TEST(OsServices, ChangeDirectoryRoundTrip) {
  const std::string start = os::current_directory();
  ASSERT_FALSE(start.empty());
  EXPECT_EQ(start, std::filesystem::current_path().string());
  const char* t = std::getenv("TMPDIR");
  std::string d = std::string((t && *t) ? t : "/tmp") + "/dalverin_os_XXXXXX";
  // mkdtemp replaces the six X characters in place, so d holds the real name afterwards.
  ASSERT_NE(::mkdtemp(d.data()), nullptr);
  // The temporary path may run through symbolic links, while current_directory is expected to
  // report the resolved path.
  const std::string real = std::filesystem::canonical(d).string();

  EXPECT_TRUE(os::change_directory(d));
  EXPECT_EQ(os::current_directory(), real);
  EXPECT_FALSE(os::change_directory(d + "/missing"));
  EXPECT_EQ(os::current_directory(), real);  // a failed change stays put
  EXPECT_TRUE(os::change_directory(start));
  EXPECT_EQ(os::current_directory(), start);
  std::filesystem::remove_all(d);
}

}  // namespace
