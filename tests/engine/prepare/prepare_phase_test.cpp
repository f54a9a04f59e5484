// The header of the echo of a phase: its patterns, data and model kinds,
// magnetic domains with the "_mdom.hkl" header, profile matching and its
// stop, the phase's own profile function, the counts and the multiple-cell
// transformation.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "quarzel/profiles/asym_shapes.h"
#include "quarzel/profiles/asym_state.h"
#include "prepare_phase_fixture.h"

namespace prepare_test {
namespace {

// Drives the header echo of phase 1 through shared state: a test sets fields of the st:: arrays,
// calls the echo and compares the records left on unit 7 (job.out) and unit 8 (job.sum). The
// baseline of SetUp has phase 1 taking part in pattern 1 with the pattern's own profile function,
// so optional lines appear when a test asks for them. State and records both outlast a call: a
// second echo appends to the same units until a test opens them again with Replace, and many
// counts below rely on that. The domain tests also read a third file, written through a channel of
// its own.
class Header : public Phase_Atoms {
 protected:
  void SetUp() override {
    Phase_Atoms::SetUp();
    phase(1, 0, "P 1", 5.0f, 5.0f, 5.0f);
    st::Phase_Name(1) = plat::fixed("Rock salt", st::PHASE_NAME_LENGTH);
    st::Nat(1) = 2;
    st::Contrib(1, 1) = 1;
    // The phase takes the pattern's own function, which keeps the "profile function was selected"
    // line out of the echo. OwnProfileFunctionOfThePhase breaks this equality on purpose.
    st::Phase_Npr(1, 1) = st::Npr(1);
    // The third component of the axis: the orientation line then reads 0.0000 0.0000 1.0000.
    st::PO_Axis(3, 1, 1, 1) = 1.0f;
    // The file code names the output files: the domain listing is looked for below as
    // job_mdom.hkl.
    st::Job_Code = plat::fixed("job", st::FILE_CODE_LENGTH);
    // Starts at 1 so that a test can see the header switch it to 0 for profile matching with a
    // fixed scale.
    st::Shift_Convergence_Test = 1;
  }
  void TearDown() override {
    // The header leaves this channel open so that a later header can follow in the same file; it
    // has to be closed here. Tests that open no domain listing pass here too, so closing an
    // unopened channel must be harmless.
    plat::io::close(pp::DOMAIN_LISTING_CHANNEL);
    Phase_Atoms::TearDown();
  }
  // Two domains of set 1 for phase 1: the identity and a two-fold axis
  // along c with the translation (1/2, 0, 0).
  static st::Magnetic_Domain_Set& domains(bool chirality, bool translations) {
    // The phase reaches its domains through this index, not through its own number; here both are
    // 1.
    st::Domain_Set_Index(1) = 1;
    // A reference into the shared state, which the function also returns: a caller can still
    // change the set afterwards, as the twin cases do with Domain_Twin.
    auto& set = st::Magnetic_Domains(1);
    set.Count = 2;
    set.Chirality = chirality;
    set.Domain_Translations = translations;
    // Diagonals alone; the loop writes 0 elsewhere. The second row, -1 -1 1, turns x and y round
    // and keeps z, the two-fold axis along c.
    const int rot[2][3] = {{1, 1, 1}, {-1, -1, 1}};
    for (int d = 1; d <= 2; ++d)
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) set.Rotation(i, j, d) = i == j ? rot[d - 1][i - 1] : 0;
    // Set whether or not the translations flag is on, so that the flag alone decides if the fourth
    // column is printed. It belongs to x of domain 2 and shows as 0.5000 in the first row of that
    // matrix.
    set.Translation(1, 2) = 0.5f;
    // The first index picks the domain itself (1) or its chirality partner (2), the second the
    // domain. Domain 1 is thus printed as 0.6000 without chirality and as 0.6000 0.3000 with it.
    set.Domain_Pop(1, 1) = 0.6f;
    set.Domain_Pop(1, 2) = 0.4f;
    set.Domain_Pop(2, 1) = 0.3f;
    set.Domain_Pop(2, 2) = 0.7f;
    // Codes are given for the domains but not for their partners, so the partners' codes are
    // expected as 0.0000 in the chirality listing.
    set.Domain_Pop_Mult(1, 1) = 11.0f;
    set.Domain_Pop_Mult(1, 2) = -11.0f;
    return set;
  }
};

// One blank and 80 dashes, 81 characters in all; it frames the phase number and name.
const std::string RULE = " " + std::string(80, '-');

TEST_F(Header, CrystalPhaseInOnePattern) {
  pp::Phase_Header_Echo(1);
  // The whole listing in order, so an extra, missing or moved line fails the test. The phase lines
  // come first, then the pattern block, then the counts, which stand under their own heading.
  const std::vector<std::string> want = {RULE,
                                         " => Phase  No. 1",
                                         "      Rock salt",
                                         RULE,
                                         " =>-------> Pattern#  1",
                                         " => Crystal Structure Refinement",
                                         " => Preferred orientation vector:   0.0000  0.0000  1.0000",
                                         "",
                                         " =>-------> Data for PHASE: 1",
                                         " => Number of atoms:    2",
                                         " => Number of distance  constraints:    0",
                                         " => Number of angle     constraints:    0"};
  // The comparison is made on trimmed records, which hides the padding of the name. The raw record
  // is therefore measured next: 6 leading blanks and the 70 columns make 76.
  EXPECT_EQ(trimmed_records(7), want);
  // The name takes 70 columns.
  EXPECT_EQ(records(7)[2].size(), 76u);
  // The summary leaves out the name, the orientation vector and the counts, and puts the phase
  // number at the end of the model line instead.
  EXPECT_EQ(records(8), (std::vector<std::string>{" =>-------> Pattern#  1",
                                                  " => Crystal Structure Refinement for phase: 1"}));
}

TEST_F(Header, NoPatternGoesFromTheNoticeToTheCounts) {
  // With no contributing pattern the pattern block drops out, together with its model and
  // orientation lines; what belongs to the phase as a whole must still be written.
  st::Contrib(1, 1) = 0;
  st::More(1) = 1;
  // A negative Jvi: -11 is expected to give the same notice as 12 does in the next test.
  st::Jvi(1) = -11;
  // With Jbt 5 and three moment constraints in Mom the last line counts magnetic moment
  // constraints in place of angle constraints. The spacing of the distance line differs as well,
  // so the two forms of the counts can't share one expected text.
  st::Jbt(1) = 5;
  st::Mom(1) = 3;
  pp::Phase_Header_Echo(1);
  const std::vector<std::string> want = {RULE,
                                         " => Phase  No. 1",
                                         "      Rock salt",
                                         RULE,
                                         " => Clusters of overlapped reflections is output for phase: 1",
                                         "",
                                         " =>-------> Data for PHASE: 1",
                                         " => Number of atoms:    2",
                                         " => Number   of   distance    constraints:    0",
                                         " => Number of magnetic moment constraints:    3"};
  EXPECT_EQ(trimmed_records(7), want);
  EXPECT_EQ(records(8), (std::vector<std::string>{" => Clusters of overlapped reflections is output for phase: 1"}));
}

TEST_F(Header, OutputFileNoticeByJvi) {
  struct Case {
    int more, jvi;
    const char* line;  // nullptr: none
  };
  // More has to be on and Jvi has to be a known kind. The last two rows break one condition each:
  // Jvi 3 has no notice, and Jvi 1 is silent when More is 0.
  const Case cases[] = {{1, 1, " => Schakal File (*.sch) is output for phase: 1"},
                        {1, 2, " => STRUPLO File (*.sch) is output for phase: 1"},
                        {1, 12, " => Clusters of overlapped reflections is output for phase: 1"},
                        {1, 3, nullptr},
                        {0, 1, nullptr}};
  // Without a contributing pattern the notice is all that can reach the summary here, so an empty
  // file means that no notice was given.
  st::Contrib(1, 1) = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jvi);
    // Replace empties the summary, so a case sees its own records and not those of the cases
    // before it.
    io::open(8, {.file = "job.sum", .status = io::Status::Replace, .action = io::Action::Write});
    st::More(1) = c.more;
    st::Jvi(1) = c.jvi;
    pp::Phase_Header_Echo(1);
    const auto sum = records(8);
    if (c.line == nullptr)
      EXPECT_TRUE(sum.empty());
    else
      EXPECT_EQ(sum, (std::vector<std::string>{c.line}));
  }
}

TEST_F(Header, DataKindOfAPhaseWithItsOwnJob) {
  struct Case {
    int jtyp;
    const char* line;
  };
  // The cases all differ from the Job of 0 set below, which is what brings the "Different job"
  // line. Jtyp 3 has that line but no text for its data kind.
  for (const Case c : {Case{1, "    Neutron diffraction data"}, Case{-1, "    Neutron T.O.F. diffraction data"},
                       Case{4, "    Electron diffraction data"}, Case{3, nullptr}}) {
    SCOPED_TRACE(c.jtyp);
    io::open(8, {.file = "job.sum", .status = io::Status::Replace, .action = io::Action::Write});
    st::Job(1) = 0;
    st::Jtyp(1, 1) = c.jtyp;
    pp::Phase_Header_Echo(1);
    const auto sum = records(8);
    ASSERT_GE(sum.size(), 2u);
    EXPECT_EQ(sum[1], " => Different job for phase: 1");
    // Without a data-kind line the structure line moves up into its place, directly after the
    // "Different job" line.
    if (c.line == nullptr) {
      EXPECT_EQ(sum[2], " => Crystal Structure Refinement for phase: 1");
    } else {
      // An 80-column line.
      EXPECT_EQ(sum[2], plat::fixed(c.line, 80));
    }
  }
}

TEST_F(Header, ProfileMatchingWithVariableScaleNeedsIrf2) {
  // The rule is on ABS(JBT), so the refused call uses -3 and the accepted one below 3. The sign
  // also selects the input-data text: F(H)^2 for -3, Integrated Intensities for 3.
  st::Jbt(1) = -3;
  st::Irf(1, 1) = 0;
  // The stop reaches the test as an exception, which lets it go on and look at what was written
  // before the end.
  EXPECT_THROW(pp::Phase_Header_Echo(1), test_support::Program_End);
  const auto& msg = test_support::captured();
  // The reason takes two messages on the screen; the text of the stop is recorded apart from them,
  // in stops.
  ASSERT_EQ(msg.lines.size(), 2u);
  EXPECT_NE(msg.lines[0].find("  Illegal JBT and IRF for phase:"), std::string::npos);
  EXPECT_NE(msg.lines[0].find(" 1"), std::string::npos);
  EXPECT_NE(msg.lines[1].find("  If ABS(JBT)=3 then IRF must be = 2"), std::string::npos);
  // A refusal: the job ends as every refused job ends.
  EXPECT_EQ(msg.stops, (std::vector<std::string>{" Program interrupted"}));
  const auto out = records(7);
  // The echo, the reason, then the text of the stop.
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out[out.size() - 4], " => Input data if irf=2: F(H)^2");
  EXPECT_NE(out[out.size() - 3].find("  Illegal JBT and IRF for phase:"), std::string::npos);
  EXPECT_EQ(out[out.size() - 2], "  If ABS(JBT)=3 then IRF must be = 2");
  EXPECT_EQ(out.back(), " =>  Program interrupted");
  EXPECT_EQ(count_of(out, " => Profile Matching (variable scale)"), 1);
  const auto sum = records(8);
  ASSERT_GE(sum.size(), 4u);
  // Fourth from the end, directly before the two lines of the reason: unlike the listing, the
  // summary has no input-data line in between.
  EXPECT_EQ(sum[sum.size() - 4], " => Profile Matching (variable scale) for phase: 1");
  EXPECT_EQ(sum[sum.size() - 2], "  If ABS(JBT)=3 then IRF must be = 2");
  EXPECT_EQ(sum.back(), " =>  Program interrupted");

  // With Irf 2 the echo goes on.
  test_support::clear_captured();
  st::Irf(1, 1) = 2;
  st::Jbt(1) = 3;
  pp::Phase_Header_Echo(1);
  EXPECT_TRUE(test_support::captured().stops.empty());
  // Unit 7 still holds the refused run. The count is 1 because that run, with Jbt -3, wrote the
  // F(H)^2 text and not this one.
  EXPECT_EQ(count_of(records(7), " => Input data if irf=2: Integrated Intensities"), 1);
}

TEST_F(Header, FixedScaleSwitchesTheConvergenceTestInProfilePatternsOnly) {
  // Jbt 2 is profile matching with a fixed scale, the kind that clears Shift_Convergence_Test once
  // it is met in a profile pattern.
  st::Jbt(1) = 2;
  st::Integrated_Pattern(1) = true;
  pp::Phase_Header_Echo(1);
  EXPECT_EQ(st::Shift_Convergence_Test, 1);
  // Integrated patterns: the pattern, model and domain lines, but no
  // profile-matching, profile-function or orientation lines.
  st::Phase_Npr(1, 1) = 5;
  // Makes the phase's function (5) differ from the pattern's (7). In a profile pattern that would
  // bring the profile-function line, so the zero count below tests the integrated flag and not
  // mere equality.
  st::Npr(1) = 7;
  domains(false, false);
  // The first call wrote to the listing as well; starting it afresh ties the counts below to the
  // second call.
  io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
  pp::Phase_Header_Echo(1);
  auto out = records(7);
  EXPECT_EQ(count_of(out, " => Magnetic Domains read for phase: 1"), 1);
  EXPECT_EQ(count_containing(out, "Profile Matching"), 0);
  EXPECT_EQ(count_containing(out, "profile function"), 0);
  EXPECT_EQ(count_containing(out, "Preferred orientation"), 0);
  EXPECT_EQ(st::Shift_Convergence_Test, 1);

  // A second, profile pattern switches the test.
  st::N_Patterns = 2;
  st::Contrib(1, 2) = 1;
  st::Phase_Npr(1, 2) = 5;
  // Equal to the phase's function in pattern 2, so this pattern adds no profile-function line.
  st::Npr(2) = 5;
  io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
  pp::Phase_Header_Echo(1);
  // Pattern 1 is still integrated and left the test on twice, so the change to 0 comes from
  // pattern 2.
  EXPECT_EQ(st::Shift_Convergence_Test, 0);
  out = records(7);
  EXPECT_EQ(count_of(out, " =>-------> Pattern#  2"), 1);
  EXPECT_EQ(count_of(out, " => Profile Matching (fixed scale)"), 1);
  EXPECT_EQ(count_of(out, " => Input data if irf=2: Integrated Intensities"), 1);
  // One vector for two patterns: pattern 2 writes it and integrated pattern 1 does not.
  EXPECT_EQ(count_containing(out, "Preferred orientation"), 1);
  // The summary has not been opened again, so this counts over all three calls and shows that the
  // first two wrote no profile-matching line there either.
  EXPECT_EQ(count_of(records(8), " => Profile Matching (fixed scale) for phase: 1"), 1);
}

TEST_F(Header, IntegratedIntensitiesAndReflectionFiles) {
  // Irf -4 brings two lines: integrated intensities as observations, and partial structure factors
  // read from a file.
  st::Irf(1, 1) = -4;
  // A nonzero Str going in, so that the reset by the header can be seen: the echo changes the
  // state here and doesn't just print it.
  st::Str(1) = 1;
  pp::Phase_Header_Echo(1);
  EXPECT_EQ(st::Str(1), 0);
  const std::vector<std::string> sum = {
      " =>-------> Pattern#  1", " => Integrated intensities or Flipping Ratios as observations for phase: 1",
      "    Partial Structure Factors, Fp=A+iB, read from file", " => Crystal Structure Refinement for phase: 1"};
  EXPECT_EQ(records(8), sum);
  st::Irf(1, 1) = 3;
  pp::Phase_Header_Echo(1);
  // Both calls are on the listing; a count of 1 means that Irf -4 did not write this line and Irf
  // 3 did.
  EXPECT_EQ(count_of(records(7), " => Reflection list & partial structure factors read from file"), 1);
}

TEST_F(Header, ModelKinds) {
  struct Case {
    int jbt, hel, time_reversal;
    std::vector<std::string> out;  // the model lines on the listing
    std::vector<std::string> sum;
  };
  // The two lists of a case differ on purpose. The modulated-structure and time-reversal lines and
  // the explanations of the helix parameters stay on the listing, while the summary gets shorter
  // lines that end in the phase number. The empty strings of the rigid-body case are blank records
  // and count as lines.
  const Case cases[] = {
      {-15, 0, 0,
       {" => Modulated structure description",
        " => Crystal+Magnetic(Spherical) Structure or Magnetic Form-Factor Refinement"},
       {" => Crystal+Magnetic(Spherical) Structure or Magnetic Form-Factor Refinement for phase: 1"}},
      {10, 0, 1,
       {" => Crystal+Magnetic Structure or Magnetic Form-Factor Refinement",
        " => Time reversal operations used to describe magnetic symmetry"},
       {" => Crystal+Magnetic Structure or Magnetic Form-Factor Refinement for phase: 1"}},
      {1, 2, 0,
       {" => Magnetic Structure Refinement", " => Multi Helical structure described in real space",
        "    Parameters/atom: Mr, Mi, Chi, Phi, Theta, Phase (Chi & Phase should not be refined simultaneously)",
        "    Fourier coefficients: Sk=1/2 (Mr u + i Mi v) exp{-2pii Phase}",
        "    The angles Chi,Phi,Theta correspond to the orientation of the orthonormal frame (u,v,w)",
        "    The moment amplitudes Mr and Mi should be equal for a circular enveloppe helix"},
       {" => Magnetic Structure Refinement for phase: 1",
        " => Multi Helical structure described in real space: Mr, Mi, Chi, Phi, Theta, Phase  1"}},
      {-1, 1, 0,
       {" => Magnetic Structure Refinement (Spherical)",
        " => Fourier coefficients: S=1/2 (m1 u+ i m2 v), with u.v=0",
        "    ( -> M3(imag) or Phi(imag) is calculated to satisfy u.v=0 )"},
       {" => Magnetic Structure Refinement (Spherical) for phase: 1",
        " => Fourier coefficients: S=1/2 (m1 u+ i m2 v), with u.v=0 1"}},
      {-6, 0, 0,
       {" => Structural & Magnetic model: Refinement in terms of amplitudes of structural/magnetic symmetry modes"},
       {" => Structural & Magnetic model: Refinement in terms of amplitudes of structural/magnetic symmetry modes for "
        "phase: 1"}},
      {-4, 0, 0,
       {" => Structural model: Rigid-Body refinement", "", "", " ==>  Rigid Body constraints for phase  1",
        "==>   General Rigid-Body-constraints/TLS Subroutine for Rietveld Refinements   <==",
        "                 See Dalverin Manual for more informations",
        "                 =========================================", ""},
       {" => Rigid-Body refinement for phase: 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jbt);
    // Both files start empty for a case, because the checks below go by fixed positions.
    for (int unit : {7, 8})
      io::open(unit, {.file = unit == 7 ? "job.out" : "job.sum", .status = io::Status::Replace,
                      .action = io::Action::Write});
    // All three fields are written in every case, zeros included, since the state of the case
    // before would otherwise carry over.
    st::Jbt(1) = c.jbt;
    st::Hel(1) = c.hel;
    st::Magnetic_Below_Flag(1) = c.time_reversal;
    pp::Phase_Header_Echo(1);
    const auto out = records(7);
    // After the pattern line, up to the orientation vector.
    ASSERT_GE(out.size(), 6u + c.out.size());
    // Five records come first: rule, phase number, name, rule and pattern line, at 0 to 4. The
    // model lines therefore start at 5.
    EXPECT_EQ(std::vector<std::string>(out.begin() + 5, out.begin() + 5 + static_cast<long>(c.out.size())), c.out);
    // The first 34 characters are the label without the numbers. Finding it straight after the
    // expected lines shows that the model block has no further line.
    EXPECT_EQ(out[5 + c.out.size()].substr(0, 34), " => Preferred orientation vector: ");
    const auto sum = records(8);
    // Record 0 is the pattern line; the rest must match to the end of the file, so an extra
    // summary line fails.
    EXPECT_EQ(std::vector<std::string>(sum.begin() + 1, sum.end()), c.sum);
  }
}

TEST_F(Header, ConicalModelComments) {
  st::Jbt(1) = -5;
  // Axis 2 is b, and the line names the y-coordinates with it.
  st::Layer_Axis(1) = 2;
  pp::Phase_Header_Echo(1);
  const auto out = records(7);
  // The model lines start at record 5, as in ModelKinds. The blank at the end is part of the
  // record, since records are compared untrimmed here.
  EXPECT_EQ(out[5], " => Layered structure along b: y-coordinates in Angstroms trasformed to fractional ");
  EXPECT_EQ(out[6], " => Magnetic model: conical spiral");
  EXPECT_EQ(out[7], " ==> Comments on Magnetic Refinement of phase:  1");
  // The comment block runs from record 7 to 26 and is sampled: its start, one marked line and its
  // end. A line added or lost inside it moves record 24 and fails the test.
  EXPECT_EQ(out[8], "    Magnetic structure factor calculated for a conical");
  EXPECT_EQ(out[11].substr(0, 5), "  -> ");
  EXPECT_EQ(out[24], "   L=P,A,B,C,F,I,R is the lattice type -> Primitive or Centered)");
  // A record of one blank and then an empty one; untrimmed, the two are different.
  EXPECT_EQ(out[25], " ");
  EXPECT_EQ(out[26], "");
  // The layer and model lines reach the summary; the long comments do not.
  EXPECT_EQ(records(8),
            (std::vector<std::string>{
                " =>-------> Pattern#  1",
                " => Layered structure along b: y-coordinates in Angstroms trasformed to fractional for phase: 1",
                " => Magnetic model: conical spiral for phase: 1"}));
}

TEST_F(Header, DomainsWithoutChirality) {
  domains(false, false);
  pp::Phase_Header_Echo(1);
  // One population and one code for a domain, and rows of three integers. The partners'
  // populations and the translation are stored in the set all the same, but both flags are off.
  const std::vector<std::string> want = {
      " => Magnetic Domains read for phase: 1",
      "      Matrix of Magnetic Domain #: 1 -> Population:       0.6000  Code:     11.0000",
      "                       1   0   0",
      "                       0   1   0",
      "                       0   0   1",
      "      Matrix of Magnetic Domain #: 2 -> Population:       0.4000  Code:    -11.0000",
      "                      -1   0   0",
      "                       0  -1   0",
      "                       0   0   1"};
  const auto out = records_from(want[0]);
  ASSERT_GE(out.size(), want.size());
  // Compared up to the length of the expected block only, since orientation and count lines follow
  // it on the listing.
  EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + static_cast<long>(want.size())), want);
  EXPECT_EQ(count_of(records(8), want[0]), 1);
  // No listing without Hkl 10.
  EXPECT_FALSE(io::file_exists("job_mdom.hkl"));
  // A powder pattern is calculated without the populations: said once, on
  // the screen and in the listing; not for integrated intensities.
  const std::string note =
      " => Phase 1, pattern  1: the MAGDOM domain populations are left out (domains act on integrated "
      "intensities only)";
  EXPECT_EQ(count_of(records(7), note), 1);
  const auto& screen = test_support::captured().lines;
  EXPECT_EQ(std::count(screen.begin(), screen.end(), note), 1);
  // The screen messages add up over calls; without this the note of the first call would be
  // counted again.
  test_support::clear_captured();
  st::Irf(1, 1) = 4;
  pp::Phase_Header_Echo(1);
  // This rules out the powder wording alone. With Irf 4 a phase without a magnetic part is given
  // another reason, which the next test covers.
  EXPECT_EQ(std::count(test_support::captured().lines.begin(), test_support::captured().lines.end(), note), 0);
}

// On integrated intensities the domains act through the magnetic part of
// the phase: for a phase without one (a crystal structure of Jbt 0, a rigid
// body, a phase of modes on Laue data) the populations do nothing, and the
// set-up says so once, naming the command, on the screen and in the listing.
TEST_F(Header, DomainsOfAPhaseWithoutAMagneticPartAreSaidToBeLeftOut) {
  struct Case {
    int jbt, uni;
    bool twin;
    const char* note;  // "" when the domains act
  };
  // The note names TWIN when Domain_Twin is set and MAGDOM otherwise, and prints Jbt four columns
  // wide ("   4", "  -6"). Jbt -6 appears twice: with Uni 10 the populations do nothing, with Uni
  // 0 they act. Jbt -10 acts with Uni 10 too.
  const Case cases[] = {
      {0, 0, false, " => Phase 1, pattern  1: the MAGDOM domain populations are left out (domains act on the "
                    "magnetic part of a phase; Jbt =   0 has none)"},
      {0, 0, true, " => Phase 1, pattern  1: the TWIN domain populations are left out (domains act on the "
                   "magnetic part of a phase; Jbt =   0 has none)"},
      {4, 10, false, " => Phase 1, pattern  1: the MAGDOM domain populations are left out (domains act on the "
                     "magnetic part of a phase; Jbt =   4 has none)"},
      {-6, 10, false, " => Phase 1, pattern  1: the MAGDOM domain populations are left out (domains act on the "
                      "magnetic part of a phase; Jbt =  -6 has none)"},
      {-6, 0, false, ""},
      {1, 0, true, ""},
      {-10, 10, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("Jbt " + std::to_string(c.jbt) + " Uni " + std::to_string(c.uni));
    domains(false, false).Domain_Twin = c.twin;
    st::Jbt(1) = c.jbt;
    st::Uni(1) = c.uni;
    // Integrated intensities; for a powder pattern the populations would be left out for the other
    // reason, whatever the phase is.
    st::Irf(1, 1) = 4;
    test_support::clear_captured();
    io::close(7);
    io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
    pp::Phase_Header_Echo(1);
    const auto& screen = test_support::captured().lines;
    // Looks for the part of the wording that the powder note and the magnetic-part note share, so
    // it counts a note whatever its command or reason.
    const auto said = [](const std::vector<std::string>& lines) {
      return std::count_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("domain populations are left out") != std::string::npos; });
    };
    if (*c.note == '\0') {
      EXPECT_EQ(said(screen), 0);
      EXPECT_EQ(said(records(7)), 0);
      continue;
    }
    EXPECT_EQ(std::count(screen.begin(), screen.end(), std::string(c.note)), 1);
    // The exact note was found once, and no other note of the kind may stand beside it.
    EXPECT_EQ(said(screen), 1);
    EXPECT_EQ(count_of(records(7), c.note), 1);
  }
}

TEST_F(Header, DomainListingHeaderWithChiralityAndTranslations) {
  {
    // The header must replace a file that is already there: the comparison of the whole file below
    // would find this line. The braces close the stream before the header opens the file.
    std::ofstream old("job_mdom.hkl");
    old << "left from an earlier job\n";
  }
  domains(true, true);
  // Hkl 10 asks for the domain listing; without it no file is made, as DomainsWithoutChirality
  // checks.
  st::Hkl(1) = 10;
  pp::Phase_Header_Echo(1);
  // Both files announce chirality but with different text: the run listing has four blanks here,
  // the domain listing "  => ".
  EXPECT_EQ(count_of(records(7), "    Chirality domains are included for this phase"), 1);
  EXPECT_EQ(count_of(records(7),
                     "      Matrix of Magnetic Domain #: 2 -> Populations:       0.4000      0.7000  Codes:    -11.0000      0.0000"),
            1);
  // The listing's rows carry the translations; the run listing's do not.
  EXPECT_EQ(count_of(records(7), "                      -1   0   0"), 1);
  // The channel is still open, so its records have to be written out before the file is read by
  // name.
  io::flush(pp::DOMAIN_LISTING_CHANNEL);
  const std::string rule = "  " + std::string(85, '=');
  // Sixteen records. The fourth column of the rows is the translation, 0.5000 for x of domain 2.
  // The last line sets 10 columns for a heading after 31 blanks: first the domains, then their
  // chirality partners.
  const std::vector<std::string> want = {
      " => Contributions to the square of Magnetic interaction vector of Magnetic Domains for phase: 1",
      " => Calculations displayed only for the first cycle",
      "  => Chirality domains are included for this phase",
      "      Matrix of Magnetic Domain #: 1 -> Populations:       0.6000      0.3000  Codes:     11.0000      0.0000",
      "                       1   0   0  0.0000",
      "                       0   1   0  0.0000",
      "                       0   0   1  0.0000",
      "      Matrix of Magnetic Domain #: 2 -> Populations:       0.4000      0.7000  Codes:    -11.0000      0.0000",
      "                      -1   0   0  0.5000",
      "                       0  -1   0  0.0000",
      "                       0   0   1  0.0000",
      "   ",
      rule,
      "  = h      k      l      F2mag      F2-for each domain + F2-for each chirality domain =",
      rule,
      std::string(31, ' ') + "      D: 1      D: 2     Ch: 1     Ch: 2"};
  EXPECT_EQ(test_support::file_records("job_mdom.hkl"), want);

  // A second header of the same job follows the first one.
  st::Magnetic_Domains(1).Chirality = false;
  // With the flag off the rows go back to three integers, though the 0.5 is still in the set.
  st::Magnetic_Domains(1).Domain_Translations = false;
  pp::Phase_Header_Echo(1);
  io::flush(pp::DOMAIN_LISTING_CHANNEL);
  const auto both = test_support::file_records("job_mdom.hkl");
  // The second header is one record shorter, 15 against 16, because the chirality line is gone.
  // That is why its first matrix row is found at offset 3 and its column title at 12.
  ASSERT_EQ(both.size(), want.size() + 15u);
  EXPECT_EQ(both[want.size()], want[0]);
  EXPECT_EQ(both[want.size() + 3], "                       1   0   0");
  EXPECT_EQ(both[want.size() + 12],
            "  = h      k      l      F2mag                  F2-for each domain                    =");
  EXPECT_EQ(both.back(), std::string(31, ' ') + "      D: 1      D: 2");
}

// A phase described by a magnetic space group has no chiral partners: its
// listing says so and has no chirality columns, though the set has the flag.
TEST_F(Header, DomainListingWithoutPartnersForAMagneticGroup) {
  domains(true, false);
  // Jbt 10 together with Isy 2 stands for the magnetic space group here; the set itself still has
  // its chirality flag on.
  st::Jbt(1) = 10;
  st::Isy(1) = 2;
  st::Hkl(1) = 10;
  pp::Phase_Header_Echo(1);
  io::flush(pp::DOMAIN_LISTING_CHANNEL);
  const auto r = test_support::file_records("job_mdom.hkl");
  ASSERT_GE(r.size(), 4u);
  // This takes the place of the chirality line, third in the file.
  EXPECT_EQ(r[2], "  => No chirality domains for a phase described by symmetry modes or a magnetic space group:"
                  " their columns are left out");
  EXPECT_EQ(count_of(r, "  => Chirality domains are included for this phase"), 0);
  EXPECT_EQ(count_of(r, "  = h      k      l      F2mag                  F2-for each domain                    ="), 1);
  EXPECT_EQ(r.back(), std::string(31, ' ') + "      D: 1      D: 2");
}

TEST_F(Header, OwnProfileFunctionOfThePhase) {
  // A function of its own is announced on both files; the pattern's own,
  // integrated intensities and Cry 4 are not.
  st::Npr(1) = 5;
  st::Phase_Npr(1, 1) = 12;
  quarzel::asym_shapes::Gl_Ready = true;  // the tables are ready: no call
  pp::Phase_Header_Echo(1);
  // The flag is shared by the program; back to false, it leaves the next call, and later tests,
  // with tables that are not ready.
  quarzel::asym_shapes::Gl_Ready = false;
  const std::string line = " => The   12th profile function was selected for phase no.  1";
  EXPECT_EQ(count_of(records(7), line), 1);
  EXPECT_EQ(count_of(records(8), line), 1);
  // Equal functions: no line and no call, even for 7 with the tables not
  // ready.
  st::Npr(1) = 7;
  st::Phase_Npr(1, 1) = 7;
  pp::Phase_Header_Echo(1);
  // The pattern's function is still 7, so the two differ again. From here on it is Cry 4, and then
  // Irf 4, that must keep the line away.
  st::Phase_Npr(1, 1) = 5;
  st::Cry = 4;
  pp::Phase_Header_Echo(1);
  st::Cry = 0;
  st::Irf(1, 1) = 4;
  pp::Phase_Header_Echo(1);
  // Still the single line of the first call, after four calls on the same unit.
  EXPECT_EQ(count_containing(records(7), "profile function was selected"), 1);
  EXPECT_TRUE(test_support::captured().stops.empty());
}

TEST_F(Header, MultipleCellMatrix) {
  // The matrix is written for Jdi -2. The second call below has Jdi 1 and must add nothing, which
  // the comparison of the whole listing shows.
  st::Jdi(1) = -2;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) st::Multi_Cell_Matrix(i, j, 1) = i == j ? 2.0f : 0.0f;
  // One element off the diagonal, so that a swap of rows and columns would show: -1.0 belongs in
  // the second column of the first row.
  st::Multi_Cell_Matrix(1, 2, 1) = -1.0f;
  // The origin is the fourth column, with five decimals; 0.25 for the third axis ends the third
  // row.
  st::Multi_Cell_Origin(3, 1) = 0.25f;
  pp::Multiple_Cell_Echo(1);
  st::Jdi(1) = 1;
  pp::Multiple_Cell_Echo(1);
  const std::vector<std::string> want = {
      " => Transformation Matrix for Multiple Cell coordinate calculations: ",
      "    Transpose of International Tables convention :   (a',b',c')t = M . (a, b, c)t  ",
      "   2.0  -1.0   0.0 0.00000", "   0.0   2.0   0.0 0.00000", "   0.0   0.0   2.0 0.25000"};
  EXPECT_EQ(records(7), want);
}

}  // namespace
}  // namespace prepare_test
