// The atom block of one phase read on its own, with the warnings it writes.
#pragma once

#include <string>
#include <vector>

#include "engine/pcr/pcr_reader.h"
#include "pcr_fixture.h"

namespace pcr_test {

// A line that no atom block reads: the tests count the lines before it.
inline const std::string SENTINEL = "this line belongs to the next block\n";

class Pcr_Atoms : public Pcr_File {
 protected:
  void SetUp() override {
    Pcr_File::SetUp();
    small_job();
    st::Nph = 2;
  }
  // Reads the atom block of phase iph with nat atoms; the error code.
  int atoms(const std::string& text, int iph, int nat) {
    st::Nat(iph) = nat;
    return read_block("atoms.pcr", text, [&] { engine::pcr::Read_PCR_Atoms(iph, nat); });
  }
  // The texts given to the message routine (the console puts " => " before
  // each).
  static std::vector<std::string> warnings() {
    std::vector<std::string> out;
    for (const std::string& l : test_support::captured().lines)
      out.push_back(l.rfind(" => ", 0) == 0 ? l.substr(4) : l);
    return out;
  }
  static std::string label(int a) { return std::string(plat::trimmed(st::Atom_Label(a))); }
  // A text and a number as a free-format write gives them: a leading blank,
  // the number right-aligned in 12 columns.
  static std::string free_line(const std::string& text, int n) {
    const std::string t = std::to_string(n);
    return " " + text + std::string(12 - t.size(), ' ') + t;
  }
  // The error line of a count beyond its table.
  static std::string limit_line(const std::string& text, int n, int limit) {
    return free_line(text, n) + free_line(" # limited to: ", limit);
  }
};

}  // namespace pcr_test
