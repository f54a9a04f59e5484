// Listings written by the atom routines, captured as lines: f writes to the
// unit it receives, connected to a temporary file for the call.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/io.h"

namespace atomtest {

inline std::vector<std::string> lines_written(const std::function<void(int)>& f) {
  constexpr int unit = 44;
  // One file per test process: the tests run in parallel processes.
  const std::string file =
      ::testing::TempDir() + "atoms_listing_" + std::to_string(::getpid()) + ".txt";
  plat::io::OpenSpec s;
  s.file = file;
  s.status = plat::io::Status::Replace;
  s.action = plat::io::Action::Write;
  EXPECT_EQ(plat::io::open(unit, s), 0);
  f(unit);
  plat::io::close(unit);
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::remove(file.c_str());
  return lines;
}

}  // namespace atomtest
