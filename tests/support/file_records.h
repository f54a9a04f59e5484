// The records of a text file, for tests that compare written files line by
// line.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace test_support {

inline std::vector<std::string> file_records(const std::string& name) {
  std::ifstream in(name);
  std::vector<std::string> out;
  for (std::string s; std::getline(in, s);) out.push_back(s);
  return out;
}

}  // namespace test_support
