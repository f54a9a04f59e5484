// A job with every table at its default in a working directory of its own,
// with the run listing, the summary and the symmetry file open on their
// channels, for the tests of the phase echo of job preparation.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pcr/pcr_reader.h"
#include "engine/prepare/prepare_atoms.h"
#include "engine/prepare/prepare_symmetry.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_state.h"
#include "support/file_records.h"
#include "support/job_limits.h"
#include "support/message_capture.h"
#include "support/work_directory.h"

namespace prepare_test {

namespace st = engine::state;
namespace sy = quarzel::symmetry;
namespace pp = engine::prepare;
namespace io = plat::io;

class Phase_Echo : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::clear_captured();
    test_support::set_job_limits(100, 200, 50, 10, 1);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
    st::Nph = 1;
    for (auto [unit, name] : {std::pair{7, "job.out"}, {8, "job.sum"}, {3, "job.sym"}})
      io::open(unit, {.file = name, .status = io::Status::Replace, .action = io::Action::Write});
    sy::Hexagonal_Flag = false;
  }
  void TearDown() override {
    for (int unit : {3, 7, 8}) io::close(unit);
    test_support::release_test_job();
    Work_Directory::TearDown();
  }

  // The records written so far on unit 7, 8 or 3.
  static std::vector<std::string> records(int unit) {
    io::flush(unit);
    return test_support::file_records(unit == 7 ? "job.out" : unit == 8 ? "job.sum" : "job.sym");
  }
  // The records without their trailing blanks.
  static std::vector<std::string> trimmed_records(int unit) {
    std::vector<std::string> out;
    for (const auto& r : records(unit)) out.emplace_back(plat::trimmed(r));
    return out;
  }
  static int count_of(const std::vector<std::string>& lines, const std::string& text) {
    int n = 0;
    for (const auto& l : lines) n += l == text ? 1 : 0;
    return n;
  }
  static int count_containing(const std::vector<std::string>& lines, const std::string& text) {
    int n = 0;
    for (const auto& l : lines) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

  // Phase iph with its space group built from symbol and its reduced
  // operators taken as the PCR reader takes them.
  static void group_phase(int iph, const std::string& symbol) {
    st::Isy(iph) = 0;
    st::Space_Group_Symbol(iph) = plat::fixed(symbol, st::SPACE_GROUP_SYMBOL_LENGTH);
    sy::Clear_Symmetry_Error();
    sy::Set_SpaceGroup(symbol, st::Phase_Space_Group(iph));
    ASSERT_FALSE(sy::Error_Flag) << symbol;
    engine::pcr::Read_PCR_Magnetic_Symmetry(iph, symbol);
  }

  // Atom a of the phases with its label and coordinates.
  static void atom(int a, const std::string& label, float x, float y, float z) {
    st::Atom_Label(a) = plat::fixed(label, st::ATOM_LABEL_LENGTH);
    st::xl(1, a) = x;
    st::xl(2, a) = y;
    st::xl(3, a) = z;
  }
};

}  // namespace prepare_test
