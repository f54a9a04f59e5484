// Files of grouped reflections: the grouping of overlapping peaks, the
// "_cltr.int" clusters, the ".pow" list and the ".cdr" template.  Expected
// lines are formatted here with the C library, independently of the
// engine's format layer.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/profile/pow_cdr_files.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "support/file_records.h"
#include "support/job_limits.h"
#include "support/message_capture.h"
#include "support/work_directory.h"

namespace {

namespace st = engine::state;
namespace ep = engine::profile;
using test_support::captured;
using test_support::file_records;
using test_support::Program_End;

// Field order matters, because the tests fill this aggregate by position: the first seven values
// are required, and mlt and those after it may be left off. fobs and sigm go into the tables by
// list entry, the other fields by reflection index.
struct Refl {
  int h, k, l;
  float pos, fwhm, fobs, sigm;
  int mlt = 6;
  float asfa = 0.0f, bsfa = 0.0f, refs4 = 0.0f;
  int ihkl = 0;
};

// The pack goes to snprintf unchecked, so each argument must fit its conversion: int for %d, float
// or double for %f (a float is promoted). Text beyond 511 characters would be cut off.
std::string Printf(const char* fmt, auto... v) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, v...);
  return buf;
}

// Each test changes the default job of SetUp, fills the reflection tables with Store, calls
// Write_Pow_Cdr_Files and compares the records read back with lines built by Cluster_Line or
// Pow_Line. The writer puts its group sums back into FOBS and SIGM, so Store has to run again
// before every further call.
class Pow_Cdr_Files : public test_support::Work_Directory {
 protected:
  // The order counts: the base class runs first, the limits are set before the work arrays are
  // allocated, and the job values come after Reset_Global_State so that it cannot undo them.
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::set_job_limits(50, 100, 10, 3, 2);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
    test_support::clear_captured();
    st::Pattern_Suffix_On = false;
    plat::io::OpenSpec spec;
    spec.file = "job.out";
    spec.status = plat::io::Status::Replace;
    spec.action = plat::io::Action::Write;
    // Unit 7 stays open for the whole test; the writer reports its grouping conditions there and
    // Listing reads them back.
    plat::io::open(7, spec);
    st::N_Patterns = 1;
    st::Nph = 1;
    plat::assign(st::Job_Code, "job");
    plat::assign(st::Job_Title, "Grouping test");
    plat::assign(st::Phase_Name(1), "Test phase");
    // Pattern 2 is filled as well, although N_Patterns is 1, because
    // SeveralWritersNameTheirFilesByPhaseAndPattern later raises the count to 2.
    for (int p = 1; p <= 2; ++p) {
      st::Patt_Flag(p) = 1;
      st::Uni(p) = 0;
      st::Wavelength(1, p) = 1.5406f;
      st::muR(1, p) = 0.1f;
      st::Cthm(p) = 0.791f;
      st::Rpolarz(p) = 0.5f;
      for (int t = 1; t <= 2; ++t) st::Jtyp(t, p) = 0;
    }
    st::Contrib(1, 1) = 1;
    // Jvi picks the output: 11 gives "_cltr.int" with j LP F^2, -11 the same file with |F|, 12 the
    // ".pow" and ".cdr" files with group numbers, and -12 those files with first-entry marks and
    // widths in ".pow".
    st::Jvi(1) = 11;
    quarzel::symmetry::Set_SpaceGroup("P m -3 m", st::Phase_Space_Group(1));
    const float cell[6] = {4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f};
    for (int k = 1; k <= 6; ++k) st::Pattern_Cell(k, 1, 1) = cell[k - 1];
  }
  // No test opens unit 26 itself; it is closed here along with unit 7 before the base class
  // finishes with the directory. The suffix flag is global, so it is put back for the next test.
  void TearDown() override {
    plat::io::close(7);
    plat::io::close(26);
    st::Pattern_Suffix_On = false;
    test_support::release_test_job();
    Work_Directory::TearDown();
  }

  // Stores the reflections of phase t in pattern p at reflection indices
  // first, first + 1, ... and lists them as entries 1 .. n.
  static void Store(const std::vector<Refl>& r, int t = 1, int p = 1, int first = 11) {
    for (std::size_t j = 0; j < r.size(); ++j) {
      const int i = first + static_cast<int>(j);
      const Refl& x = r[j];
      // Packs l, k and h, each raised by 128, into one byte apiece from the lowest up, then a 1 at
      // bit 24 and the phase from bit 27. Indices must lie in -128..127 or they spill into the
      // next byte, and t must stay below 16 to fit a signed 32-bit int. For 1 0 0 of phase 1 the
      // bytes are 09 81 80 80 in hexadecimal.
      st::IREFS(i, p) = (x.l + 128) + 256 * (x.k + 128) + 65536 * (x.h + 128) + (1 << 24) + (t << 27);
      st::REFS(i, 1, p) = x.fwhm;
      st::REFS(i, 2, p) = x.pos;
      st::REFS(i, 4, p) = x.refs4;
      st::MLT(i, p) = x.mlt;
      st::IHKL(i, p) = x.ihkl;
      st::ASFA(i, p) = x.asfa;
      st::BSFA(i, p) = x.bsfa;
      // The list holds the reflection index as a float. With first = 11, entry 1 points to
      // reflection 11, so entry numbers and reflection indices never coincide and a mix-up of the
      // two would show.
      st::PHASEN(static_cast<int>(j) + 1, p) = static_cast<float>(i);
      st::FOBS(static_cast<int>(j) + 1, p) = x.fobs;
      st::SIGM(static_cast<int>(j) + 1, p) = x.sigm;
    }
  }
  // fobs and sigm are passed apart from x because grouping changes them: a member that does not
  // close its group shows -1 and its own sigma. The column after sigma is 1 whatever mlt is.
  static std::string Cluster_Line(const Refl& x, float fobs, float sigm) {
    return Printf("%4d%4d%4d%16.5f%16.5f%4d%14.4f%14.4f%14.4f", x.h, x.k, x.l, fobs, sigm, 1, x.asfa,
                  x.bsfa, x.pos);
  }
  // fobs is the total of the group and size its number of members. mark is the group number for
  // Jvi 12, but 1 or 0 for first or later member with Jvi -12.
  static std::string Pow_Line(const Refl& x, float fobs, int size, int mark) {
    return Printf("%4d%4d%4d%16.4f%3d%3d%5d%12.3f%11.5f", x.h, x.k, x.l, fobs, x.mlt, size, mark, x.pos,
                  x.refs4);
  }
  // A file shorter than from gives an empty list instead of an iterator past the end, so the
  // caller's size check fails cleanly.
  static std::vector<std::string> Tail(const std::string& file, std::size_t from) {
    const auto all = file_records(file);
    return from <= all.size() ? std::vector<std::string>(all.begin() + static_cast<long>(from), all.end())
                              : std::vector<std::string>{};
  }
  static std::vector<std::string> Listing() {
    // Unit 7 is still open, so buffered lines must be flushed before the file is read by name.
    plat::io::flush(7);
    return file_records("job.out");
  }
};

// Two peaks closer than (cw/2)(fwhm1 + fwhm2) with cw = 1.0 from RMub 0;
// the third far away.
const std::vector<Refl> kClose = {
    {1, 0, 0, 30.0f, 0.2f, 100.0f, 3.0f, 6, 1.5f, -0.5f},
    {1, 1, 0, 30.1f, 0.2f, 50.0f, 4.0f, 12, 2.5f, 0.25f},
    {1, 1, 1, 40.0f, 0.2f, 30.0f, 2.0f, 8, -1.0f, 0.0f},
};

// The first gap, 0.1, is below (0.2 + 0.2) * 1.0 / 2 = 0.2 and joins the first two peaks; the
// next, 9.9, is not. The last member of a group carries the sum, 100 + 50 = 150.
TEST_F(Pow_Cdr_Files, ClustersCloseReflectionsWithSummedIntensityAndCombinedSigma) {
  Store(kClose);
  ep::Write_Pow_Cdr_Files(3, 1, 1);
  ASSERT_TRUE(captured().stops.empty());
  // This name carries the phase number even with a single phase, unlike "job.pow". Its eight
  // records are five head lines and three reflections.
  const auto lines = file_records("job1_cltr.int");
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "! Phase No.:   1 Test phase");
  EXPECT_EQ(lines[1], "  Overlapped reflections re-grouped " + plat::fixed(" -> Obs = j LP F^2", 40));
  EXPECT_EQ(lines[2], plat::fixed("(3i4,2f16.5,i4,3f14.4)", 40));
  EXPECT_EQ(lines[3], Printf("%10.5f%5d%5d%10.5f", 1.5406, 0, 2, 0.1));
  EXPECT_EQ(lines[4], Printf("%10.5f%10.5f%10.5f", 0.791, 0.5, 0.1));
  EXPECT_EQ(lines[5], Cluster_Line(kClose[0], -1.0f, 3.0f));
  EXPECT_EQ(lines[6], Cluster_Line(kClose[1], 150.0f, 5.0f));  // sqrt(3^2 + 4^2)
  EXPECT_EQ(lines[7], Cluster_Line(kClose[2], 30.0f, 2.0f));
  EXPECT_FLOAT_EQ(st::FOBS(2, 1), 150.0f);
  EXPECT_FLOAT_EQ(st::SIGM(2, 1), 5.0f);

  // The conditions with the defaults cw 1.0 and ci 0.2 for RMub = RMuc = 0.
  const auto out = Listing();
  // The conditions are counted from the end of the listing, so anything printed before them does
  // not matter.
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[out.size() - 3], " ==> conditions (\"a\" or \"b\") to group peaks in codfiln.int:");
  EXPECT_NE(out[out.size() - 2].find("a) twth(i+1)-twth(i) < (fwhm(i)+fwhm(i+1))*cw/2"), std::string::npos);
  EXPECT_NE(out[out.size() - 2].find("cw =   1.0000"), std::string::npos);
  EXPECT_NE(out[out.size() - 1].find("b) twth(i+1)-twth(i) < (fwhm(i)+fwhm(i+1))/2 and io(i+1)<isum*ci"),
            std::string::npos);
  EXPECT_NE(out[out.size() - 1].find("ci =   0.2000"), std::string::npos);
}

// The sum before the second peak is 100. With ci at its default 0.2 the limit is 20, so 10 joins
// and 30 does not; with ci 0.5 the limit is 50 and 30 joins.
TEST_F(Pow_Cdr_Files, WeakNeighbourWithinHalfTheWidthsJoinsOnlyBelowCiTimesTheSum) {
  // cw 0.5: condition a needs D < 0.1; D = 0.15 < W/2 = 0.2 leaves condition b.
  struct Case {
    float second, rmuc;
    bool joined;
  };
  for (const Case c : {Case{10.0f, 0.0f, true}, Case{30.0f, 0.0f, false}, Case{30.0f, 0.5f, true}}) {
    SCOPED_TRACE(c.second);
    // A nonzero RMub replaces the default cw of 1.0, while an RMuc of 0 leaves ci at 0.2.
    st::RMub(1, 1) = 0.5f;
    st::RMuc(1, 1) = c.rmuc;
    Store({{1, 0, 0, 30.0f, 0.2f, 100.0f, 1.0f}, {1, 1, 0, 30.15f, 0.2f, c.second, 1.0f}});
    ep::Write_Pow_Cdr_Files(2, 1, 1);
    EXPECT_FLOAT_EQ(st::FOBS(1, 1), c.joined ? -1.0f : 100.0f);
    EXPECT_FLOAT_EQ(st::FOBS(2, 1), c.joined ? 100.0f + c.second : c.second);
  }
}

TEST_F(Pow_Cdr_Files, ZeroIntensityWithZeroSigmaIsWrittenWithSigmaOne) {
  st::Jvi(1) = -11;
  // The second entry shows that "zero" means very small rather than exactly 0: 0.0005 with sigma
  // 0.0009 also gets sigma 1. The third has zero intensity but a real sigma, 0.5, which must be
  // kept.
  std::vector<Refl> r = {{1, 0, 0, 20.0f, 0.1f, 0.0f, 0.0f},
                         {2, 0, 0, 30.0f, 0.1f, 0.0005f, 0.0009f},
                         {2, 1, 0, 40.0f, 0.1f, 0.0f, 0.5f}};
  Store(r);
  ep::Write_Pow_Cdr_Files(3, 1, 1);
  // Four head lines are skipped here, against five for Jvi 11.
  const auto lines = Tail("job1_cltr.int", 4);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], Cluster_Line(r[0], 0.0f, 1.0f));
  EXPECT_EQ(lines[1], Cluster_Line(r[1], 0.0005f, 1.0f));
  EXPECT_EQ(lines[2], Cluster_Line(r[2], 0.0f, 0.5f));
  EXPECT_FLOAT_EQ(st::SIGM(1, 1), 1.0f);
  // |F| with Jvi -11: observed-quantity text, code 1 and no Cthm line.
  const auto head = file_records("job1_cltr.int");
  EXPECT_EQ(head[1], "  Overlapped reflections re-grouped " + plat::fixed(" -> Obs = |F|", 40));
  EXPECT_EQ(head[3], Printf("%10.5f%5d%5d%10.5f", 1.5406, 0, 1, 0.1));
}

// With one entry there is no neighbour to compare, and the entry both opens and closes its group.
// The six records are five head lines and that entry.
TEST_F(Pow_Cdr_Files, SingleEntryKeepsItsValues) {
  Store({{1, 0, 0, 20.0f, 0.1f, 42.0f, 3.0f}});
  ep::Write_Pow_Cdr_Files(1, 1, 1);
  EXPECT_FLOAT_EQ(st::FOBS(1, 1), 42.0f);
  EXPECT_FLOAT_EQ(st::SIGM(1, 1), 3.0f);
  EXPECT_EQ(file_records("job1_cltr.int").size(), 6u);
}

// Five peaks: (1, 2) overlap, 3 alone, (4, 5) overlap and close the list.
const std::vector<Refl> kFive = {
    {1, 0, 0, 20.0f, 0.2f, 10.0f, 1.0f, 6, 0, 0, 0.11f}, {1, 1, 0, 20.1f, 0.2f, 20.0f, 1.0f, 12, 0, 0, 0.12f},
    {1, 1, 1, 25.0f, 0.2f, 30.0f, 1.0f, 8, 0, 0, 0.13f}, {2, 0, 0, 30.0f, 0.2f, 40.0f, 1.0f, 6, 0, 0, 0.14f},
    {2, 1, 0, 30.1f, 0.2f, 50.0f, 1.0f, 24, 0, 0, 0.15f},
};

// Unlike the cluster file, every member shows the group total and none shows -1. Groups 1 and 2
// both total 30 (10 + 20, and 30 alone), so only size and number tell them apart.
TEST_F(Pow_Cdr_Files, PowListsEveryEntryWithGroupTotalSizeAndNumber) {
  st::Jvi(1) = 12;
  Store(kFive);
  ep::Write_Pow_Cdr_Files(5, 1, 1);
  ASSERT_TRUE(captured().stops.empty());
  const auto lines = file_records("job.pow");
  ASSERT_EQ(lines.size(), 5u);  // the last two entries too
  EXPECT_EQ(lines[0], Pow_Line(kFive[0], 30.0f, 2, 1));
  EXPECT_EQ(lines[1], Pow_Line(kFive[1], 30.0f, 2, 1));
  EXPECT_EQ(lines[2], Pow_Line(kFive[2], 30.0f, 1, 2));
  EXPECT_EQ(lines[3], Pow_Line(kFive[3], 90.0f, 2, 3));
  EXPECT_EQ(lines[4], Pow_Line(kFive[4], 90.0f, 2, 3));
  EXPECT_FALSE(exists("job1_cltr.int"));
}

// The groups are those of the Jvi 12 test, but the mark restarts at 1 with each group instead of
// counting, and each line ends with the width in 12 more columns.
TEST_F(Pow_Cdr_Files, PowWithWidthsMarksTheFirstEntryOfEachGroup) {
  st::Jvi(1) = -12;
  Store(kFive);
  ep::Write_Pow_Cdr_Files(5, 1, 1);
  const auto lines = file_records("job.pow");
  ASSERT_EQ(lines.size(), 5u);
  const int size[5] = {2, 2, 1, 2, 2}, mark[5] = {1, 0, 1, 1, 0};
  const float total[5] = {30.0f, 30.0f, 30.0f, 90.0f, 90.0f};
  for (int j = 0; j < 5; ++j)
    EXPECT_EQ(lines[j], Pow_Line(kFive[j], total[j], size[j], mark[j]) + Printf("%12.5f", 0.2)) << j;
}

// The 9 fixed records are title, CELL, LATTICE, SYMMETRY, CONTENT, three placeholder content lines
// and &CONTROL. The operators stand between SYMMETRY and CONTENT, hence the offsets 4 + k and 4 +
// ops.
TEST_F(Pow_Cdr_Files, CdrTemplateWithCellLatticeSymmetryAndPlaceholderContent) {
  st::Jvi(1) = 12;
  quarzel::symmetry::Set_SpaceGroup("I m -3 m", st::Phase_Space_Group(1));
  const auto& g = st::Phase_Space_Group(1);
  ASSERT_EQ(g.Centre_Code, 2);
  Store(kClose);
  ep::Write_Pow_Cdr_Files(3, 1, 1);
  const auto lines = file_records("job.cdr");
  const std::size_t ops = static_cast<std::size_t>(g.Num_Reduced_Ops);
  // m-3m has 48 point operations; only half are listed, since the minus sign in "LATTICE -6"
  // already stands for the inversion.
  ASSERT_EQ(ops, 24u);
  ASSERT_EQ(lines.size(), 9u + ops);
  EXPECT_EQ(lines[0], " Template of CDR-file generated by Dalverin: Grouping test");
  EXPECT_EQ(lines[1].substr(0, 5), "CELL ");
  float c[6];
  ASSERT_EQ(std::sscanf(lines[1].c_str() + 5, "%f %f %f %f %f %f", c, c + 1, c + 2, c + 3, c + 4, c + 5), 6);
  EXPECT_FLOAT_EQ(c[0], 4.0f);
  EXPECT_FLOAT_EQ(c[5], 90.0f);
  EXPECT_EQ(lines[2], "LATTICE -6");
  EXPECT_EQ(lines[3], "SYMMETRY");
  for (std::size_t k = 0; k < ops; ++k) {
    std::string up(plat::trimmed(g.Op_Symbols(static_cast<int>(k) + 1)));
    // The template wants the operator symbols in capitals; the cast to unsigned char keeps toupper
    // defined for any char value.
    for (char& ch : up) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(lines[4 + k], up);
  }
  EXPECT_EQ(lines[4], "X,Y,Z");
  EXPECT_EQ(lines[4 + ops], "CONTENT");
  EXPECT_EQ(lines[5 + ops], "  7   22     <--- Put here the correct numbers");
  EXPECT_EQ(lines[6 + ops], "  6   44     <--- Put here the correct numbers");
  EXPECT_EQ(lines[7 + ops], "  1  100     <--- Put here the correct numbers");
  EXPECT_EQ(lines[8 + ops], "&CONTROL  IPOW=1, RVMIN=1 /");
}

// The number gives the lattice type (P 1, C 4, F 5, R 7) and a minus sign marks a centrosymmetric
// group, as P 1 against P -1 shows.
TEST_F(Pow_Cdr_Files, CdrLatticeCodeAndContentOfThePhase) {
  struct Case {
    const char* group;
    const char* line;
  };
  st::Jvi(1) = 12;
  st::Content_Flag(1) = true;
  st::Content_Count = 2;
  st::Content_Z(1) = 14;
  st::Content_Number(1) = 8;
  st::Content_Z(2) = 8;
  st::Content_Number(2) = 16;
  for (const Case c : {Case{"P 1", "LATTICE  1"}, Case{"P -1", "LATTICE -1"}, Case{"C 1 2/c 1", "LATTICE -4"},
                       Case{"F 2 2 2", "LATTICE  5"}, Case{"R 3", "LATTICE  7"}}) {
    SCOPED_TRACE(c.group);
    quarzel::symmetry::Set_SpaceGroup(c.group, st::Phase_Space_Group(1));
    Store(kClose);
    ep::Write_Pow_Cdr_Files(3, 1, 1);
    const auto lines = file_records("job.cdr");
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[2], c.line);
    // Content is found from the end because the number of operator lines changes with the group;
    // the last record is &CONTROL.
    EXPECT_EQ(lines[lines.size() - 3], " 14    8");
    EXPECT_EQ(lines[lines.size() - 2], "  8   16");
  }
}

// A lone writer uses the bare job code; a second phase with Jvi 12 or -12 adds the phase number to
// both names, and a second pattern adds the phase number and "_2".
TEST_F(Pow_Cdr_Files, SeveralWritersNameTheirFilesByPhaseAndPattern) {
  st::Jvi(1) = 12;
  Store(kClose);
  ep::Write_Pow_Cdr_Files(3, 1, 1);
  EXPECT_TRUE(exists("job.pow"));
  EXPECT_TRUE(exists("job.cdr"));

  // Two phases in one pattern.
  st::Nph = 2;
  st::Jvi(2) = -12;
  st::Contrib(2, 1) = 1;
  st::Phase_Space_Group(2) = st::Phase_Space_Group(1);
  Store(kClose, 1, 1, 11);
  ep::Write_Pow_Cdr_Files(3, 1, 1);
  // Phase 2 goes to reflections 21 to 23 and leaves those of phase 1 in place, but the entry list
  // 1 to 3 is overwritten, so each Store must be followed by its own write.
  Store(kClose, 2, 1, 21);
  ep::Write_Pow_Cdr_Files(3, 2, 1);
  for (const char* f : {"job1.pow", "job1.cdr", "job2.pow", "job2.cdr"}) EXPECT_TRUE(exists(f)) << f;
  // Checked after phase 2 was written: three records show that its lines did not end up in the
  // file of phase 1.
  EXPECT_EQ(file_records("job1.pow").size(), 3u);

  // One phase in two patterns: the second takes the pattern suffix.
  st::Nph = 1;
  st::N_Patterns = 2;
  st::Pattern_Suffix_On = true;
  st::Contrib(1, 2) = 1;
  // The value 5 differs from the 4 of pattern 1, so the CELL line proves which pattern's cell was
  // used. Only the first length is compared.
  for (int k = 1; k <= 6; ++k) st::Pattern_Cell(k, 1, 2) = 5.0f;
  Store(kClose, 1, 2, 11);
  ep::Write_Pow_Cdr_Files(3, 1, 2);
  EXPECT_TRUE(exists("job1_2.pow"));
  EXPECT_TRUE(exists("job1_2.cdr"));
  EXPECT_EQ(file_records("job1_2.cdr")[1].substr(0, 16), Printf("CELL %11.5f", 5.0));
}

// Groups come out in reverse, but inside a group the entries keep their list order, so the member
// with the sum still comes last: 40 + 50 = 90 with sigma sqrt(1 + 1).
TEST_F(Pow_Cdr_Files, TimeOfFlightWritesGroupsFromTheLastWithMembersBeforeTheClosingLine) {
  st::Uni(1) = 1;
  st::Jtyp(1, 1) = -1;
  st::Bank_2Theta(1) = 90.0f;
  Store(kFive);
  ep::Write_Pow_Cdr_Files(5, 1, 1);
  const auto all = file_records("job1_cltr.int");
  ASSERT_EQ(all.size(), 9u);
  EXPECT_EQ(all[2], plat::fixed("(3i4,2f16.5,i4,4f14.4)", 40));
  // The first number is sin(theta) of the bank, half of 90 degrees giving 0.7071068, in place of a
  // wavelength. There is no Cthm line, so the head has four records.
  EXPECT_EQ(all[3], Printf("%11.7f%5d%5d", std::sin(M_PI / 4.0), 0, -2));
  // Groups (4, 5), (3), (1, 2) in that order.
  EXPECT_EQ(all[4], Cluster_Line(kFive[3], -1.0f, 1.0f));
  EXPECT_EQ(all[5], Cluster_Line(kFive[4], 90.0f, std::sqrt(2.0f)));
  EXPECT_EQ(all[6], Cluster_Line(kFive[2], 30.0f, 1.0f));
  EXPECT_EQ(all[7], Cluster_Line(kFive[0], -1.0f, 1.0f));
  EXPECT_EQ(all[8], Cluster_Line(kFive[1], 30.0f, std::sqrt(2.0f)));
}

// Two more head records, the number of vectors and the vector itself, follow the usual five. Each
// reflection gains a fourth index, its ihkl, and shows its own mlt where other cluster lines have
// 1.
TEST_F(Pow_Cdr_Files, PropagationVectorsAddTheirIndexAndMultiplicity) {
  st::Nvk(1) = 1;
  st::Kvec(1, 1, 1) = 0.5f;
  // The second component is left unset and expected as 0.0 below, so the test relies on the
  // cleared state from SetUp.
  st::Kvec(3, 1, 1) = 0.25f;
  std::vector<Refl> r = {{1, 0, 0, 20.0f, 0.1f, 10.0f, 1.0f, 4, 0.5f, 0.0f, 0.0f, 1},
                         {1, 1, 0, 30.0f, 0.1f, 20.0f, 2.0f, 8, 0.0f, 0.0f, 0.0f, 0}};
  Store(r);
  ep::Write_Pow_Cdr_Files(2, 1, 1);
  const auto all = file_records("job1_cltr.int");
  ASSERT_EQ(all.size(), 9u);
  EXPECT_EQ(all[2], plat::fixed("(4i4,2f16.5,i4,3f14.4)", 40));
  EXPECT_EQ(all[5], Printf("%5d", 1));
  EXPECT_EQ(all[6], Printf("%5d%12.6f%12.6f%12.6f", 1, 0.5, 0.0, 0.25));
  EXPECT_EQ(all[7], Printf("%4d%4d%4d%4d%16.5f%16.5f%4d%14.4f%14.4f%14.4f", 1, 0, 0, 1, 10.0, 1.0, 4, 0.5,
                           0.0, 20.0));

  // With Jvi 12 the same lines go to ".pow", without the head.
  st::Jvi(1) = 12;
  Store(r);
  ep::Write_Pow_Cdr_Files(2, 1, 1);
  const auto pow = file_records("job.pow");
  // Two records mean no head at all; these lines also lack the group size and mark of the usual
  // ".pow" list.
  ASSERT_EQ(pow.size(), 2u);
  EXPECT_EQ(pow[1], Printf("%4d%4d%4d%4d%16.5f%16.5f%4d%14.4f%14.4f%14.4f", 1, 1, 0, 0, 20.0, 2.0, 8, 0.0,
                           0.0, 30.0));
}

// All entries must be checked before the output is opened, or a bad one would leave a partial file
// behind. The message counts entries from 1.
TEST_F(Pow_Cdr_Files, EntryNamingNoReflectionStopsBeforeAnyFileIsWritten) {
  Store(kClose);
  st::PHASEN(2, 1) = 0.0f;
  EXPECT_THROW(ep::Write_Pow_Cdr_Files(3, 1, 1), Program_End);
  ASSERT_EQ(captured().stops.size(), 1u);
  EXPECT_NE(captured().stops[0].find("entry 2"), std::string::npos);
  EXPECT_FALSE(exists("job1_cltr.int"));

  // The earlier stop is cleared so that the count of 1 belongs to this call, and Store repairs
  // entry 2 so that only the excessive entry count, one above MaxREFLX, can cause the stop.
  test_support::clear_captured();
  Store(kClose);
  EXPECT_THROW(ep::Write_Pow_Cdr_Files(st::MaxREFLX + 1, 1, 1), Program_End);
  EXPECT_EQ(captured().stops.size(), 1u);
}

}  // namespace
