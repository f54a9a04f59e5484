// The structure-drawing file ".sch" and the maximum-entropy input files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/output/dysnomia_files.h"
#include "engine/output/sch_file.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_files.h"
#include "engine/state/phase_symmetry.h"
#include "final_output_fixture.h"
#include "quarzel/symmetry/symmetry_build.h"

namespace {

using namespace final_test;
namespace out = engine::output;
namespace sy = quarzel::symmetry;
using test_support::file_records;

// The packed identity of a reflection: phase, kind code, h, k, l.
int Pack(int phase, int kind, int h, int k, int l) {
  // Fields from the top bit down: phase from bit 27, kind in bits 24 to 26, then h, k and l in one
  // byte each. The offset of 128 lets an index from -128 to 127 fit its byte without borrowing
  // from the field above. Pack(1, 1, 1, 0, 0) gives 0x09818080. Shifting as unsigned keeps large
  // phases clear of signed overflow.
  return static_cast<int>((static_cast<unsigned>(phase) << 27) + (static_cast<unsigned>(kind) << 24) +
                          (static_cast<unsigned>(h + 128) << 16) + (static_cast<unsigned>(k + 128) << 8) +
                          static_cast<unsigned>(l + 128));
}

class Sch_Files : public Final_Job {
 protected:
  // Phase f with symbol s, the cell and the given atom labels.
  static void Phase(int f, const char* symbol, const std::vector<std::string>& labels, int first_atom) {
    // Phase and atom numbers are 1-based here, and the symbol is brought to its fixed field length
    // before it is stored.
    st::Space_Group_Symbol(f) = plat::fixed(symbol, st::SPACE_GROUP_SYMBOL_LENGTH);
    sy::Set_SpaceGroup(symbol, st::Phase_Space_Group(f));
    // Must follow Set_SpaceGroup, which fills the record this count is read from.
    st::Phase_Nops(f) = st::Phase_Space_Group(f).Num_Reduced_Ops;
    st::Nat(f) = static_cast<int>(labels.size());
    const float cell[6] = {4.0f, 5.0f, 6.0f, 90.0f, 100.0f, 90.0f};
    for (int k = 1; k <= 6; ++k) st::Pattern_Cell(k, f, 1) = cell[k - 1];
    for (std::size_t a = 0; a < labels.size(); ++a) {
      // Atoms of all phases share one numbering, so each phase has to start after the last atom of
      // the one before it.
      const int n = first_atom + static_cast<int>(a);
      st::Atom_Label(n) = plat::fixed(labels[a], st::ATOM_LABEL_LENGTH);
      // Only y depends on the atom: 0.0 for the first, 0.25 for the second, which lets the
      // expected ATOM lines show their order.
      st::xl(1, n) = 0.125f, st::xl(2, n) = 0.25f * static_cast<float>(a), st::xl(3, n) = -0.5f;
    }
  }
};

TEST_F(Sch_Files, CentrosymmetricFaceCentredLayoutOne) {
  st::Nph = 3;
  Phase(1, "P 1", {"A"}, 1);
  Phase(2, "P 1", {"B", "C"}, 2);
  // Phases 1 and 2 hold atoms 1 and 2 to 3, so this one starts at 4. A writer that ignored the
  // earlier phases would print A and B instead.
  Phase(3, "F m -3 m", {"Fe1", "O2"}, 4);
  st::Jvi(3) = 1;
  st::Phase_Name(3) = plat::fixed(std::string(75, 'n'), st::PHASE_NAME_LENGTH);
  st::Open_Job_File(1000, 0, 0);  // several patterns: still no suffix
  out::Write_Sch_File(3);
  st::Pattern_Suffix_On = false;
  const auto lines = file_records("job3.sch");
  const int nops = st::Phase_Space_Group(3).Num_Reduced_Ops;
  // Three head lines, two atoms, one SYMM line per reduced operator, four DUPL lines (the
  // inversion and three face centrings) and three closing lines.
  ASSERT_EQ(static_cast<int>(lines.size()), 3 + 2 + nops + 4 + 3);
  // The name of 75 letters is cut to 70.
  EXPECT_EQ(lines[0], "TITL " + std::string(70, 'n'));
  EXPECT_EQ(lines[1], "Remark: F m -3 m            ");
  EXPECT_EQ(lines[2], "CELL     4.0000    5.0000    6.0000   90.0000  100.0000   90.0000");
  EXPECT_EQ(lines[3], "ATOM Fe1       0.12500   0.00000  -0.50000");
  EXPECT_EQ(lines[4], "ATOM O2        0.12500   0.25000  -0.50000");
  EXPECT_EQ(lines[5], "SYMM     0.000000   1   0   0    0.000000   0   1   0    0.000000   0   0   1");
  // Index of the first DUPL line: five lines for head and atoms, then the SYMM lines.
  const std::size_t d = 5 + static_cast<std::size_t>(nops);
  EXPECT_EQ(lines[d], "DUPL  1-X,1-Y,1-Z");
  EXPECT_EQ(lines[d + 1], "DUPL X, 1/2+Y, 1/2+Z    ");
  EXPECT_EQ(lines[d + 2], "DUPL 1/2+X, Y, 1/2+Z    ");
  EXPECT_EQ(lines[d + 3], "DUPL 1/2+X, 1/2+Y, Z    ");
  EXPECT_EQ(lines[d + 4], "BOX    0.05  0.05  0.05");
  EXPECT_EQ(lines.back(), "END");
}

TEST_F(Sch_Files, PrimitiveLatticeHasNoCentringLine) {
  st::Nph = 1;
  Phase(1, "P 21/c", {"A"}, 1);
  st::Jvi(1) = 1;
  out::Write_Sch_File(1);
  const auto lines = file_records("job1.sch");
  int dupl = 0;
  // The search is pinned to position 0, so only lines that begin with DUPL add one.
  for (const auto& l : lines) dupl += l.rfind("DUPL", 0) == 0;
  EXPECT_EQ(dupl, 1);  // the inversion only
  EXPECT_EQ(static_cast<int>(lines.size()), 3 + 1 + st::Phase_Space_Group(1).Num_Reduced_Ops + 1 + 3);
}

TEST_F(Sch_Files, LayoutTwoAndAtomNames) {
  st::Nph = 1;
  Phase(1, "I 4/m m m", {"O1", "Fe12", "Fe", "Oxy2"}, 1);
  st::Jvi(1) = 2;
  st::Phase_Name(1) = plat::fixed("Body", st::PHASE_NAME_LENGTH);
  out::Write_Sch_File(1);
  const auto lines = file_records("job1.sch");
  // Twelve lines up to and including END, then one line per atom: in this layout the atoms follow
  // END.
  ASSERT_EQ(lines.size(), 3u + 9u + 4u);
  // The name fills 70 columns (4 letters and 66 blanks), then come three blanks and the lattice
  // letter.
  EXPECT_EQ(lines[0], "TITL Body" + std::string(66, ' ') + "   I");
  EXPECT_EQ(lines[2], "SPGR I 4/m m m" + std::string(11, ' '));
  EXPECT_EQ(lines[8], "SHAD -1 ");
  EXPECT_EQ(lines[11], "END");
  EXPECT_EQ(lines[12], "O 1     0.12500   0.00000  -0.50000");
  EXPECT_EQ(lines[13].substr(0, 5), "Fe 12");
  // A label without a number gets 1.
  EXPECT_EQ(lines[14].substr(0, 5), "Fe  1");
  // Only the first two letters are kept, and since no digit follows them directly the number falls
  // back to 1.
  EXPECT_EQ(lines[15].substr(0, 5), "Ox  1");
}

using Dysnomia = Final_Job;

TEST_F(Dysnomia, GridOriginAndCounts) {
  // The expected values agree with 40 points per unit of edge, rounded to the nearest multiple of
  // 4 and capped at 256: 6.35 gives 254 and so 256, 6.34 gives 253.6 and so 252, 10.0 would give
  // 400.
  for (auto [edge, n] : std::vector<std::pair<float, int>>{{6.4f, 256}, {6.35f, 256}, {6.34f, 252}, {6.3f, 252},
                                                           {10.0f, 256}, {2.0f, 80}})
    EXPECT_EQ(out::Dysnomia_Grid_Points(edge), n) << edge;
  // Groups 227 and 48 have two standard origin choices and expect the second; 225 has just one.
  EXPECT_EQ(out::Dysnomia_Origin_Choice(227), 2);
  EXPECT_EQ(out::Dysnomia_Origin_Choice(48), 2);
  EXPECT_EQ(out::Dysnomia_Origin_Choice(225), 1);

  st::Nph = 2;
  st::Nrefl_Phase(1, 1) = 3, st::Nrefl_Phase(2, 1) = 2;
  st::IREFS(1, 1) = Pack(1, 1, 1, 0, 0);
  st::IREFS(2, 1) = Pack(1, 0, 1, 1, 0);
  st::IREFS(3, 1) = Pack(1, 1, 1, 1, 1);
  st::IREFS(4, 1) = Pack(2, 1, 1, 0, 0);
  st::IREFS(5, 1) = Pack(2, 2, 2, 0, 0);
  // Of the kinds 1, 0 and 1 stored for phase 1, the 0 is left out; below, kind 2 is left out for
  // phase 2.
  EXPECT_EQ(out::Dysnomia_Reflection_Count(1, 1), 2);
  EXPECT_EQ(out::Dysnomia_Reflection_Count(2, 1), 1);
  // Phases 9 to 16 are stored negated.
  st::Nph = 10;
  st::Nrefl_Phase(10, 1) = 2;
  // Phase 10 is packed as 10 - 8 = 2, so the sign alone tells it from phase 2, whose count must
  // stay 1.
  st::IREFS(6, 1) = -(Pack(2, 1, 1, 0, 0));  // phase 10, kind 1
  st::IREFS(7, 1) = -(Pack(2, 0, 2, 0, 0));  // phase 10, kind 0
  EXPECT_EQ(out::Dysnomia_Reflection_Count(10, 1), 1);
  EXPECT_EQ(out::Dysnomia_Reflection_Count(2, 1), 1);
  st::Irf(2, 1) = 4;
  st::Nobs_Phase(2, 1) = 17;
  // With Irf at 4 the count comes from Nobs_Phase, not from the packed reflections.
  EXPECT_EQ(out::Dysnomia_Reflection_Count(2, 1), 17);
}

TEST_F(Dysnomia, DataSetFileHead) {
  st::Nph = 1;
  st::Job_Title = plat::fixed("COMM Spinel at 10K", st::JOB_TITLE_LENGTH);
  sy::Set_SpaceGroup("F d -3 m", st::Phase_Space_Group(1));
  const float cell[6] = {8.4f, 8.4f, 6.35f, 90.0f, 90.0f, 120.0f};
  for (int k = 1; k <= 6; ++k) st::Pattern_Cell(k, 1, 1) = cell[k - 1];
  int unit = 0;
  out::Write_Dysnomia_Mem(1, 1, unit);
  ASSERT_GT(unit, 0);
  ASSERT_TRUE(io::is_connected(unit));
  io::write_record(unit, "   1   1   1");
  io::close(unit);
  const auto lines = file_records("job_dys.mem");
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[0], "# Title ( up to 70 character )");
  // The leading COMM is dropped but the blank after it stays.
  EXPECT_EQ(lines[1], " Spinel at 10K");
  EXPECT_EQ(lines[3], "   8.40000   8.40000   6.35000  90.00000  90.00000 120.00000");
  // Space group number, origin choice and grid: 8.4 would give 336 points and is capped at 256,
  // 6.35 rounds up to 256.
  EXPECT_EQ(lines[10], "  227    2  256  256  256");
  EXPECT_EQ(lines[15], "      0");
  EXPECT_EQ(lines[17], "   1   1   1");
}

TEST_F(Dysnomia, PreferenceFile) {
  st::Job(1) = -1;
  out::Write_Dysnomia_Prf(1);
  const auto lines = file_records("job_dys.prf");
  ASSERT_EQ(lines.size(), 75u);
  EXPECT_EQ(lines[0], "$PREFERENCES");
  EXPECT_EQ(lines[1], " ");
  EXPECT_EQ(lines[3], "job_dys.mem");
  EXPECT_EQ(lines[7], "job_dys_eps.raw");
  EXPECT_EQ(lines[14], " 1");
  EXPECT_EQ(lines[30], "");
  EXPECT_EQ(lines[43], "   0.050");
  EXPECT_EQ(lines[62], " 800");
  EXPECT_EQ(lines[69], "  1  1  1  1  1  1  1  1");
  EXPECT_EQ(lines[74], " 0");
}

// With every channel taken the file cannot be opened: the run ends with
// the open-error text, nothing is written on channel -1.
TEST_F(Dysnomia, NoFreeChannelEndsTheRun) {
  std::vector<int> taken;
  for (int u = 1; u <= 499; ++u) {
    // Channels already in use are skipped, so the clean-up closes only those opened here.
    if (io::is_connected(u)) continue;
    ASSERT_EQ(io::open(u, {.file = {}, .status = io::Status::Scratch}), 0);
    taken.push_back(u);
  }
  EXPECT_THROW(out::Write_Dysnomia_Prf(1), test_support::Program_End);
  // Released before the assertions below, since a failing ASSERT leaves the test at once and would
  // keep the channels taken for later tests.
  for (int u : taken) io::close(u);
  ASSERT_FALSE(stops().empty());
  EXPECT_NE(stops().back().find("Error opening file: job_dys.prf"), std::string::npos) << stops().back();
  EXPECT_FALSE(test_support::Work_Directory::exists("job_dys.prf"));
}

}  // namespace
