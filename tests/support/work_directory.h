// A fresh temporary directory that a test works in: the fixture makes it the
// working directory and removes it afterwards, so tests that write files
// never touch the source or build tree and leave nothing in the temporary
// folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace test_support {

class Work_Directory : public ::testing::Test {
 protected:
  // A test may call SetUp again for a fresh start: the folder of the last
  // call is removed and a new one made in its place.
  void SetUp() override {
    if (!dir_.empty()) leave();
    start_ = std::filesystem::current_path();
    // A process that this one starts while the folder is in use (the child
    // of a death test, which runs the fixture again and may end without
    // its TearDown) makes its folder inside this one, which goes with it.
    const char* outer = ::getenv(OUTER_VARIABLE);
    had_outer_ = outer != nullptr;
    outer_ = had_outer_ ? outer : "";
    std::error_code ec;
    const std::filesystem::path base = had_outer_ && std::filesystem::is_directory(outer_, ec)
                                           ? std::filesystem::path(outer_)
                                           : std::filesystem::temp_directory_path();
    std::string t = (base / "dalverin_work_XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir_ = t;
    ::setenv(OUTER_VARIABLE, dir_.c_str(), 1);
    active() = {dir_, ::getpid()};
    static const bool registered = std::atexit(remove_at_exit) == 0;
    (void)registered;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) leave();
  }

  const std::string& dir() const { return dir_; }
  static void put(const std::string& file, const std::string& text) { std::ofstream(file) << text; }
  static std::string slurp(const std::string& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static bool exists(const std::string& file) { return std::filesystem::exists(file); }

 private:
  static constexpr const char* OUTER_VARIABLE = "DALVERIN_TEST_WORK_DIRECTORY";
  struct Active {
    std::string dir;
    pid_t owner = 0;
  };
  // The folder in use, for a process that ends (exit) inside a test; only
  // the process that made it removes it, not a forked child that ends.
  static Active& active() {
    static Active a;
    return a;
  }
  static void remove_at_exit() {
    const Active& a = active();
    if (a.dir.empty() || a.owner != ::getpid()) return;
    std::error_code ec;
    std::filesystem::remove_all(a.dir, ec);
  }

  void leave() {
    std::filesystem::current_path(start_);
    std::filesystem::remove_all(dir_);
    if (had_outer_)
      ::setenv(OUTER_VARIABLE, outer_.c_str(), 1);
    else
      ::unsetenv(OUTER_VARIABLE);
    active() = {};
    dir_.clear();
  }

  std::filesystem::path start_;
  std::string dir_;
  bool had_outer_ = false;
  std::string outer_;
};

}  // namespace test_support
