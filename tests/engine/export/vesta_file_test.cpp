// The VESTA file of the job and of a magnetic phase: imported names, bounds,
// bond lines and the polyhedron flag.
#include "viewer_fixture.h"

#include <filesystem>
#include <fstream>

#include "engine/state/integrated_tables.h"

namespace viewer_test {
namespace {

// Runs the VESTA writer on small hand-filled jobs and checks the records it leaves on disk. The
// state set by the base fixture and by the test goes through the writer into a file in the working
// directory, which is read back as a list of records. Values are then looked up by the keyword
// record that stands above them, so the checks do not depend on line positions.
class Vesta_File : public Viewer_Job {
 protected:
  static Records Read(const std::string& name) { return test_support::file_records(name); }
  static std::string After(const Records& r, const std::string& key) {
    // The loop stops one short of the end because a key in the last record has no value after it.
    // Such a key, like an absent one, gives the "<missing ...>" text, which the tests compare
    // against to prove that a keyword was not written.
    for (std::size_t i = 0; i + 1 < r.size(); ++i)
      if (r[i] == key) return r[i + 1];
    return "<missing " + key + ">";
  }
};

TEST_F(Vesta_File, ImportedNamesFollowTheFilesWritten) {
  struct Case {
    int patterns, plot, rpa, flip;
    std::optional<int> phase;
    std::string file, structure, density;
  };
  // With more than one pattern the plotted one is appended, so plot 12 gives "abc_12". Rpa -4 and
  // -5 take the structure name from the data file code instead of the job code, and a phase number
  // gives an ".mcif" named after that phase while the density name still follows the pattern.
  const std::vector<Case> cases = {
      {1, 1, -1, 0, {}, "abc.vesta", "abc.cif", "+1.000000E+000 abc.pgrid"},
      {1, 1, -1, 2, {}, "abc.vesta", "abc.cif", "+1.000000E+000 abc_dens.pgrid"},
      {1, 1, -4, 0, {}, "abc.vesta", "dat1.cif", "+1.000000E+000 abc.pgrid"},
      {2, 2, -1, 0, {}, "abc.vesta", "abc_2.cif", "+1.000000E+000 abc_2.pgrid"},
      {12, 12, -1, 0, {}, "abc.vesta", "abc_12.cif", "+1.000000E+000 abc_12.pgrid"},
      {2, 2, -5, 0, {}, "abc.vesta", "dat2_2.cif", "+1.000000E+000 abc_2.pgrid"},
      {1, 1, -1, 0, 3, "abc3.vesta", "abc3.mcif", "+1.000000E+000 abc.pgrid"},
      {2, 2, -1, 0, 12, "abc12.vesta", "abc12.mcif", "+1.000000E+000 abc_2.pgrid"},
  };
  for (const auto& c : cases) {
    st::N_Patterns = c.patterns;
    st::Plot_Pattern = c.plot;
    st::Rpa = c.rpa;
    st::Itypdata(1, 1) = c.flip;
    for (int p = 1; p <= 2; ++p) st::Data_File_Code(p) = plat::fixed("dat" + std::to_string(p), st::FILE_CODE_LENGTH);
    auto write = [&] {
      if (c.phase) {
        ex::Write_Vesta_File('p', *c.phase, 1);
      } else {
        ex::Write_Vesta_File();
      }
      return Read(c.file);
    };
    // The program writes no density grid: the file imports one only when
    // it is there.
    const std::string grid = c.density.substr(c.density.find(' ') + 1);
    std::filesystem::remove(grid);
    const Records r = write();
    ASSERT_FALSE(r.empty()) << c.file;
    EXPECT_EQ(After(r, "IMPORT_STRUCTURE"), c.structure) << c.file;
    EXPECT_EQ(After(r, "IMPORT_DENSITY 1"), "<missing IMPORT_DENSITY 1>") << c.file;
    // The temporary stream is closed at the end of this statement, so the grid exists on disk
    // before the second write looks for it.
    std::ofstream(grid) << "grid\n";
    const Records g = write();
    EXPECT_EQ(After(g, "IMPORT_STRUCTURE"), c.structure) << c.file;
    EXPECT_EQ(After(g, "IMPORT_DENSITY 1"), c.density) << c.file;
    std::filesystem::remove(grid);
  }
}

TEST_F(Vesta_File, BoundsBondsAndPolyhedra) {
  st::N_Patterns = 1;
  st::Job_Title = plat::fixed("COMM two phases", st::JOB_TITLE_LENGTH);
  // Atoms 1 to 3 belong to phase 1, the only phase set up, so the instructions of all three are in
  // reach of the writer.
  st::Nat(1) = 3;
  Phase(1, "Phase one", "P 1 21/c 1", "cell text box -0.2 1.2 -0.2 1.2 0 1");
  Atom(1, "Si1", "SI", "CONN Si O 0.0 2.0", 0, 0, 0);
  Atom(2, "O1", "O", "", 0, 0, 0);
  Atom(3, "Si2", "SI", "poly Si", 0, 0, 0);
  ex::Write_Vesta_File();
  const Records r = Read("abc.vesta");
  EXPECT_EQ(After(r, "TITLE"), "   two phases");
  const std::string bound = After(r, "BOUND");
  // Only the first 24 characters are compared: the six limits copied from behind the lower-case
  // "box", plus two blanks.
  EXPECT_EQ(bound.substr(0, 24), " -0.2 1.2 -0.2 1.2 0 1  ");
  EXPECT_EQ(After(r, "SBOND"), "  1  Si  O   0.0 2.0  0  1  1  0  1");
  EXPECT_EQ(r.back(), "POLYS  1");

  // No instructions: no bond line, flag 0, the default bounds.
  Phase(1, "Phase one", "P 1 21/c 1", "");
  // Phase() has already blanked the cell text, but the atom texts from the first half stay until
  // they are cleared here.
  for (int a = 1; a <= 3; ++a) st::Atom_Info(a) = plat::fixed("", st::ATOM_INFO_LENGTH);
  ex::Write_Vesta_File();
  const Records s = Read("abc.vesta");
  EXPECT_EQ(After(s, "BOUND"), "    -0.1      1.1      -0.1      1.1      -0.1     1.1 ");
  EXPECT_EQ(After(s, "SBOND"), "  0 0 0 0");
  EXPECT_EQ(s.back(), "POLYS  0");
}

}  // namespace
}  // namespace viewer_test
