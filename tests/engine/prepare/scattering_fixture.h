// A job with every table at its default, the library's element, anomalous,
// X-ray and magnetic tables filled and the run listing open on channel 7,
// in a working directory of its own: for the tests of the scattering store
// and of the set-up of phases in patterns.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/scattering_store.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/scattering/anomalous_table.h"
#include "quarzel/scattering/chem_table.h"
#include "quarzel/scattering/magnetic_ff_table.h"
#include "quarzel/scattering/xray_table.h"
#include "support/file_records.h"
#include "support/job_limits.h"
#include "support/message_capture.h"
#include "support/work_directory.h"

namespace scattering_test {

namespace st = engine::state;
namespace qs = quarzel::scattering;
using test_support::captured;
using test_support::Program_End;

struct Atom {
  std::string label, typ;
  int nt = 0;  // thermal and form-factor type: 1 or 3 for an atom with a moment
};

class Scattering_Job : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::clear_captured();
    test_support::set_job_limits(1000, 200, 50, 10, 1);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
    plat::io::open(7, {.file = "job.out",
                       .status = plat::io::Status::Replace,
                       .action = plat::io::Action::Write});
    qs::Fill_Chem_Table();
    qs::Fill_Anomalous_Table();
    qs::Fill_Xray_FF_Table();
    qs::Fill_Magnetic_FF_Tables();
  }
  void TearDown() override {
    plat::io::close(7);
    qs::Free_Chem_Table();
    qs::Free_Anomalous_Table();
    qs::Free_Magnetic_FF_Tables();
    qs::Free_Xray_FF_Table();
    test_support::release_test_job();
    Work_Directory::TearDown();
  }

  // The atoms of phase iph (the phases before it hold theirs already).
  static void atoms(int iph, const std::vector<Atom>& list) {
    int a = 0;
    for (int j = 1; j < iph; ++j) a += st::Nat(j);
    st::Nat(iph) = static_cast<int>(list.size());
    if (st::Nph < iph) st::Nph = iph;
    for (const Atom& at : list) {
      ++a;
      st::Atom_Label(a) = plat::fixed(at.label, st::ATOM_LABEL_LENGTH);
      st::Typ(a) = plat::fixed(at.typ, st::ATOM_TYPE_LENGTH);
      st::N_t(a) = at.nt;
    }
  }
  // User entry k of pattern p.
  static void user_entry(int k, const std::string& symbol, int p = 1) {
    st::SCAT_SYMBOL(k, p) = plat::fixed(symbol, st::SPECIES_SYMBOL_LENGTH);
  }

  // The records of the run listing so far, without trailing blanks.
  static std::vector<std::string> listing() {
    plat::io::flush(7);
    std::vector<std::string> out;
    for (const auto& r : test_support::file_records("job.out")) out.emplace_back(plat::trimmed(r));
    return out;
  }
  static bool listed(const std::string& line) {
    for (const auto& l : listing())
      if (l == plat::trimmed(line)) return true;
    return false;
  }
  static int count_containing(const std::string& text) {
    int n = 0;
    for (const auto& l : listing()) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  // The stop text of running f; blank when it did not stop.
  static std::string stop_of(const std::function<void()>& f) {
    captured().stops.clear();
    try {
      f();
    } catch (const Program_End&) {
      return captured().stops.empty() ? "(no text)" : captured().stops.back();
    }
    return "";
  }
  // A message line shown through Write_Line contains text.
  static bool shown(const std::string& text) {
    for (const auto& l : captured().lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace scattering_test
