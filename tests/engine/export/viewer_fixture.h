// A job at its defaults with one phase in a working directory of its own:
// the setting of the viewer-file tests.  Helpers fill the phase, its atoms
// and its operators and read back the records written.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/export/structure_exports.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_optext.h"
#include "support/file_records.h"
#include "support/job_limits.h"
#include "support/message_capture.h"
#include "support/work_directory.h"

namespace viewer_test {

namespace st = engine::state;
namespace io = plat::io;
namespace ex = engine::exports;
using Records = std::vector<std::string>;

// Builds a small job in the global state tables and turns the viewer writer's output into records
// that tests can compare. Set-up allocates the tables, resets them and fills one phase; a test
// then changes phases, cells, atoms, moments or operators through the helpers and writes the file
// last. The helpers use the tables' 1-based indices and do not update the phase or atom counts, so
// a test that adds phases or atoms sets Nph and Nat itself.
inline void Set_Cell(int phase, float a, float b, float c, float al, float be, float ga) {
  const float v[] = {a, b, c, al, be, ga};
  for (int i = 1; i <= 6; ++i) st::Pattern_Cell(i, phase, 1) = v[i - 1];
  quarzel::cell::Set_Cell_Metrics(plat::FVec<float, 3>{{a, b, c}}, plat::FVec<float, 3>{{al, be, ga}},
                                  st::Phase_Cell_Record(phase), "A");
}

// The phase's space group made of the operator texts given (no centring).
inline void Set_Operators(int phase, const std::vector<std::string>& ops, int reduced = 0) {
  // With reduced left at 0 the reduced count equals the full number of operators; a positive value
  // replaces it without shortening the list.
  auto& g = st::Phase_Space_Group(phase);
  const int n = static_cast<int>(ops.size());
  g.Multiplicity = n;
  g.Num_Reduced_Ops = reduced > 0 ? reduced : n;
  // Both arrays are sized to 1..n before they are filled. The texts in ops count from 0, hence the
  // k - 1 below.
  g.Ops.reshape({plat::Bounds{1, n}});
  g.Op_Symbols.reshape({plat::Bounds{1, n}}, plat::blank(50));
  for (int k = 1; k <= n; ++k) {
    quarzel::symmetry::Op_From_Text(ops[static_cast<std::size_t>(k - 1)], 1, g.Ops(k).Rot, &g.Ops(k).Tr);
    g.Op_Symbols(k) = plat::fixed(ops[static_cast<std::size_t>(k - 1)], 50);
  }
  // The operator count is held here as well as in the group record, so the two must be set
  // together.
  st::Nsym(phase) = n;
}

class Viewer_Job : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::clear_captured();
    // The limits come before the allocation that relies on them, and the job code, phase count and
    // first phase come after the reset so that it cannot clear them.
    test_support::set_job_limits(50, 20, 20, 5, 1);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
    st::Job_Code = plat::fixed("abc", st::FILE_CODE_LENGTH);
    st::Nph = 1;
    Phase(1, "Phase one", "P 1 21/c 1");
    Set_Cell(1, 5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f);
  }
  void TearDown() override {
    // The job is released before the base class ends the working directory, the reverse of the
    // order in SetUp.
    test_support::release_test_job();
    Work_Directory::TearDown();
  }

 public:
  static void Phase(int p, const std::string& name, const std::string& symbol, const std::string& cell_text = "") {
    st::Phase_Name(p) = plat::fixed(name, st::PHASE_NAME_LENGTH);
    st::Space_Group_Symbol(p) = plat::fixed(symbol, st::SPACE_GROUP_SYMBOL_LENGTH);
    // Leaving out cell_text blanks the field, so a second call for the same phase also removes an
    // earlier box or display text. The cell lengths and angles are not touched.
    st::Cell_Info(p) = plat::fixed(cell_text, st::CELL_INFO_LENGTH);
  }
  // Atom a with label, species, text and position.
  static void Atom(int a, const std::string& label, const std::string& typ, const std::string& info, float x,
                   float y, float z) {
    // The index a runs through the atoms of all phases: with one atom in phase 1, the first atom
    // of phase 2 is number 2.
    st::Atom_Label(a) = plat::fixed(label, st::ATOM_LABEL_LENGTH);
    st::Typ(a) = plat::fixed(typ, st::ATOM_TYPE_LENGTH);
    st::Atom_Info(a) = plat::fixed(info, st::ATOM_INFO_LENGTH);
    st::xl(1, a) = x, st::xl(2, a) = y, st::xl(3, a) = z;
  }
  static void Moment(int a, float r1, float r2, float r3, float i1 = 0, float i2 = 0, float i3 = 0, float ph = 0) {
    // The seven values fill parameters 6 to 12 in order: 6 to 8 take r1 to r3, 9 to 11 take i1 to
    // i3, and 12 takes ph. Parameter 9, for example, reads v[3], which is i1.
    const float v[] = {r1, r2, r3, i1, i2, i3, ph};
    for (int s = 6; s <= 12; ++s) st::xl(s, a) = v[s - 6];
  }
  static void Lines(int p, const std::vector<std::string>& lines) {
    // The old lines are dropped first, and the separate count is set from the same list so that
    // the two agree.
    st::Magnetic_Group_Lines(p).clear();
    for (const auto& l : lines) st::Magnetic_Group_Lines(p).push_back(plat::fixed(l, st::MAGNETIC_GROUP_LINE_LENGTH));
    st::N_Magnetic_Group_Lines(p) = static_cast<int>(lines.size());
  }

  // Writes the viewer file of phase p in the given mode and returns its records.
  static Records Write(int p, int offset, int mode) {
    // Status Replace lets a test write repeatedly to the same name without records of an earlier
    // case remaining. The check is not fatal because an ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_EQ(io::open(40, {"t.dvs", io::Status::Replace, io::Action::Write}), 0);
    ex::Write_Viewer_File(p, offset, 40, mode);
    // Closing the unit before reading makes sure that the last records have reached the file.
    io::close(40);
    return test_support::file_records("t.dvs");
  }
  static int Count(const Records& r, const std::string& head) {
    int n = 0;
    // Searching backwards from position 0 can match only at the start of the record, so a head
    // found further along is not counted.
    for (const auto& s : r) n += s.rfind(head, 0) == 0;
    return n;
  }
  static Records Starting(const Records& r, const std::string& head) {
    Records out;
    for (const auto& s : r)
      if (s.rfind(head, 0) == 0) out.push_back(s);
    return out;
  }
  // This is a reference to the live capture list, which SetUp empties; messages from several
  // writes in one test add up unless the test clears them.
  static std::vector<std::string>& messages() { return test_support::captured().lines; }
};

}  // namespace viewer_test
