// A test fixture with a scratch folder, unit 31 opened on files in it, and
// the lines or bytes of a file read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/io.h"

namespace symtest {

class Unit_File_Test : public ::testing::Test {
 protected:
  static constexpr int UNIT = 31;
  void SetUp() override {
    const char* t = std::getenv("TMPDIR");
    std::string d = std::string((t && *t) ? t : "/tmp") + "/dalverin_sym_XXXXXX";
    ASSERT_NE(::mkdtemp(d.data()), nullptr);
    dir = d;
  }
  void TearDown() override {
    plat::io::close(UNIT);
    std::filesystem::remove_all(dir);
  }
  std::string path(const char* name) const { return dir + "/" + name; }
  int open(const std::string& file, plat::io::Status status, plat::io::Access access, plat::io::Form form,
           plat::io::Action action) {
    plat::io::OpenSpec s;
    s.file = file;
    s.status = status;
    s.action = action;
    s.access = access;
    s.form = form;
    return plat::io::open(UNIT, s);
  }
  // The lines that write() puts on the unit, opened on a formatted file.
  std::vector<std::string> lines_written(const std::function<void(int)>& write) {
    const std::string f = path("report.txt");
    EXPECT_EQ(open(f, plat::io::Status::Replace, plat::io::Access::Sequential, plat::io::Form::Formatted,
                   plat::io::Action::Write),
              0);
    write(UNIT);
    plat::io::close(UNIT);
    return lines_of(f);
  }
  static std::vector<std::string> lines_of(const std::string& f) {
    std::ifstream in(f);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  // Index of the first line equal to text, -1 when there is none.
  static int find_line(const std::vector<std::string>& lines, const std::string& text) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == text) return static_cast<int>(i);
    return -1;
  }
  static std::vector<unsigned char> bytes_of(const std::string& f) {
    std::ifstream in(f, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string t = s.str();
    return {t.begin(), t.end()};
  }
  std::string dir;
};

}  // namespace symtest
