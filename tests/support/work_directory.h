// A fresh temporary directory that a test works in: the fixture makes it the
// working directory and removes it afterwards, so tests that write files
// never touch the source or build tree.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

class Work_Directory : public ::testing::Test {
 protected:
  void SetUp() override {
    start_ = std::filesystem::current_path();
    std::string t = (std::filesystem::temp_directory_path() / "dalverin_work_XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir_ = t;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(start_);
    std::filesystem::remove_all(dir_);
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
  std::filesystem::path start_;
  std::string dir_;
};

}  // namespace test_support
