// Profile matching of a phase with atoms: the intensities it starts from,
// a fit of a pattern with Poisson noise from a start a user would make, and
// a refinement that ends on a singular matrix.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "short_range_job.h"

namespace lsq_test {
namespace {

// Replaces the first occurrence of from by to in text.
void Replace_Once(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// The phase line of the fixture's job with phase type jbt.
void Set_Phase_Type(std::string& pcr, int jbt) {
  Replace_Once(pcr, "   2   0   0   0   0   0   0       0.000    0   0\n",
          "   2   0   0  " + std::to_string(jbt) + "   0   0   0       0.000    0   0\n");
}

class Profile_Matching : public Short_Range_Job {
 protected:
  // The pattern of the first cycle of the rutile job without background
  // and with nothing refined, for phase type jbt, pattern job code job and
  // data kind jtyp of the phase.
  static std::vector<double> First_Pattern(int jbt, int job, int jtyp) {
    test_support::release_test_job();
    test_support::clear_captured();
    Rutile_Values r;
    r.bkg = {};
    std::string pcr = Pcr(r, job, false, 1);
    Set_Phase_Type(pcr, jbt);
    Replace_Once(pcr, "   0   5   0   0   0\n", "   0   5   " + std::to_string(jtyp) + "   0   0\n");
    put("rut.pcr", pcr);
    std::vector<double> y;
    if (!Run()) {
      ADD_FAILURE() << "the job stopped: " << (Stops().empty() ? std::string() : Stops().back());
      return y;
    }
    for (int i = 1; i <= st::N_Points(1); ++i) y.push_back(st::YC(i, 1));
    io::close(1);
    return y;
  }
};

// The first calculated pattern of a profile-matching phase with atoms is
// the pattern its structure gives with the same scale: with the X-ray form
// factors of Ti and O and with their neutron scattering lengths.  (Started
// from point atoms divided by the scale, the X-ray pattern had 1905 counts
// where the Rietveld pattern has 18757, the neutron one 3787 where it has
// 51.)
TEST_F(Profile_Matching, FirstPatternWithAtomsIsTheRietveldPattern) {
  Data_File(std::vector<double>(5501, 100.0));
  struct Radiation {
    const char* radiation;
    int job, jtyp;
  };
  for (const Radiation c : {Radiation{"X-rays", 0, 0}, Radiation{"neutrons", 1, 1}}) {
    SCOPED_TRACE(c.radiation);
    const std::vector<double> rietveld = First_Pattern(0, c.job, c.jtyp);
    const std::vector<double> matched = First_Pattern(2, c.job, c.jtyp);
    ASSERT_EQ(rietveld.size(), 5501u);
    ASSERT_EQ(matched.size(), rietveld.size());
    const double top = *std::max_element(rietveld.begin(), rietveld.end());
    ASSERT_GT(top, 0.0);
    double worst = 0.0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < rietveld.size(); ++i)
      if (std::abs(matched[i] - rietveld[i]) > worst) worst = std::abs(matched[i] - rietveld[i]), at = i;
    EXPECT_LE(worst, 1.0e-5 * top) << "point " << at + 1 << ": " << matched[at] << " against " << rietveld[at];
  }
}

// Profile matching of a pattern made by the Rietveld model of the phase,
// with Poisson noise: zero, background, shape, U V W and the cell refined
// from a start a user would make (the cell 0.07 % off, the widths 20 %).
// Fixed scale: the phase's atoms give the starting intensities.  Variable
// scale: the intensities are read with the reflections (|F| of the model)
// and the scale is refined as well.
class Closed_Loop : public Profile_Matching {
 protected:
  // Poisson counts about the values y, from the generator seeded with seed.
  static std::vector<double> Counts(const std::vector<double>& y, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<double> n;
    for (double v : y) n.push_back(std::poisson_distribution<int>(v)(generator));
    return n;
  }
  // The start of the fits.
  static Rutile_Values Start() {
    Rutile_Values r = Truth();
    r.zero = 0.015;
    r.a *= 1.0007;
    r.c *= 0.9994;
    r.u *= 1.2;
    r.v *= 0.8;
    r.w *= 1.2;
    r.eta = 0.5;
    r.bkg = {160.0, -45.0, 25.0, 0.0, 0.0, 0.0};
    return r;
  }
  // The reflection file of the variable-scale fit: each reflection of the
  // Rietveld calculation of truth once, with its multiplicity and |F|.
  static void Reflection_File(const Rutile_Values& truth) {
    Short_Data(std::vector<double>(POINTS, 1.0));
    put("rut.pcr", Short_Pcr(truth, 2, {}));
    ASSERT_TRUE(Run());
    std::ostringstream s;
    s << "Rutile, |F| of the model\n   h   k   l mult     F\n";
    for (int i = 1; i <= st::Nrefl_Phase(1, 1); ++i) {
      const int packed = st::IREFS(i, 1);
      if ((packed >> 24 & 7) != 1) continue;  // the second wavelength's copy
      const int h = (packed >> 16 & 255) - 128, k = (packed >> 8 & 255) - 128, l = (packed & 255) - 128;
      s << h << " " << k << " " << l << " " << st::MLT(i, 1) << " " << std::sqrt(st::FF(i, 1)) << "\n";
    }
    io::close(1);
    put("rut1.hkl", s.str());
  }
  static std::string Fit_Pcr(bool variable_scale) {
    std::vector<int> refined = {ZERO, A, C, U, V, W, ETA, BKG1, BKG2, BKG3};
    if (variable_scale) refined.insert(refined.begin(), SCALE);
    std::string pcr = Short_Pcr(Start(), 0, refined);
    Set_Phase_Type(pcr, variable_scale ? -3 : 2);
    if (variable_scale) {
      // The intensities come with the reflections: no atoms.
      Replace_Once(pcr, "   0   5   0   0   0\n", "   2   5   0   0   0\n");
      Replace_Once(pcr, "\n   2   0   0  -3", "\n   0   0   0  -3");
      const std::size_t from = pcr.find("!Atom   Typ"), to = pcr.find("!-------> Profile Parameters");
      pcr.erase(from, to - from);
    }
    Replace_Once(pcr, "!NCY  Eps  R_at  R_an  R_pr  R_gl\n  40", "!NCY  Eps  R_at  R_an  R_pr  R_gl\n  60");
    return pcr;
  }
  void Check(bool variable_scale) {
    const Rutile_Values truth = Truth();
    const std::vector<double> y = Synthetic_Pattern(truth);
    if (variable_scale) Reflection_File(truth);
    const int first = variable_scale ? 2 : 1;  // the number of zero
    const int a = first + 1, c = first + 2;
    const int n = first + 9;
    std::vector<double> as, cs;
    for (unsigned seed = 1; seed <= 10; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      Short_Data(Counts(y, seed));
      const Outcome o = Run_Refinement(Fit_Pcr(variable_scale), n);
      EXPECT_GT(o.cycle, 0) << "no convergence" << (Stops().empty() ? std::string() : ": " + Stops().back());
      EXPECT_LT(st::Chi2_Global, 1.5f);
      ASSERT_EQ(o.value.size(), static_cast<std::size_t>(n));
      as.push_back(o.value[a - 1]);
      cs.push_back(o.value[c - 1]);
    }
    for (const auto& [name, values, known] : {std::tuple{"a", as, truth.a}, std::tuple{"c", cs, truth.c}}) {
      double mean = 0.0, var = 0.0;
      for (double v : values) mean += v / values.size();
      for (double v : values) var += (v - mean) * (v - mean) / (values.size() - 1);
      const double se = std::sqrt(var / values.size());
      EXPECT_LE(std::abs(mean - known), 3.0 * se) << name << ": mean " << mean << " +- " << se << ", made with " << known;
    }
  }
};

TEST_F(Closed_Loop, FixedScaleFromTheAtomsConverges) { Check(false); }
TEST_F(Closed_Loop, VariableScaleFromTheReflectionFileConverges) { Check(true); }

// Field k (from 1) of the line after the comment line that begins with
// head in the records of a PCR file, set to value (right-aligned in the
// columns of the field it replaces).
void Set_Pcr_Field(std::vector<std::string>& records, const std::string& head, int k, int value) {
  const auto at = std::find_if(records.begin(), records.end(),
                               [&](const std::string& r) { return r.rfind(head, 0) == 0; });
  ASSERT_NE(at, records.end()) << head;
  ASSERT_NE(at + 1, records.end());
  std::string& line = *(at + 1);
  std::size_t from = 0, to = 0;
  for (int n = 1; n <= k; ++n) {
    from = line.find_first_not_of(' ', to);
    ASSERT_NE(from, std::string::npos) << line;
    to = std::min(line.find(' ', from), line.size());
  }
  std::string text = std::to_string(value);
  const std::size_t start = to - std::max(text.size(), to - from);
  if (start + text.size() < to) text.insert(0, to - start - text.size(), ' ');
  line.replace(start, to - start, text);
}

// The road from profile matching to Rietveld: the fixed-scale fit writes
// its PCR file back with Irf 2 (its intensities in the reflection file).
// Set to Jbt 0 alone, the phase takes the intensities of that file as
// factors of those of its atoms, and the run says so, naming the phase;
// with Irf 0 as well the Rietveld fit starts from the matched cell and
// profile, converges and ends at the cell of the pattern.
TEST_F(Closed_Loop, TheRoadToRietveld) {
  const Rutile_Values truth = Truth();
  Short_Data(Counts(Synthetic_Pattern(truth), 3));
  std::string pcr = Fit_Pcr(false);
  Replace_Once(pcr, "!Mat Pcr NLI Rpa Sym Sho\n   0   0", "!Mat Pcr NLI Rpa Sym Sho\n   0   1");
  const int n = 10;  // zero, a, c, U, V, W, the shape, three background terms
  ASSERT_GT(Run_Refinement(pcr, n).cycle, 0);
  std::vector<std::string> records = test_support::file_records("rut.pcr");
  Set_Pcr_Field(records, "!Nat Dis Ang Jbt", 4, 0);
  std::string rietveld;
  for (const std::string& r : records) rietveld += r + "\n";
  ASSERT_NE(rietveld, pcr);

  const std::string said[] = {
      " => Phase  1 (" + std::string(plat::trimmed(st::Phase_Name(1))) + "), pattern  1: Jbt  0 with Irf 2",
      " => its intensities are calculated from its atoms times the factors read from the reflection file",
      " => Irf = 0 starts the Rietveld fit from the atoms alone"};
  Run_Refinement(rietveld, n);
  for (const auto& lines : {Messages(), test_support::file_records("rut.out")}) {
    const long at = Find(lines, said[0]);
    ASSERT_GE(at, 0);
    ASSERT_LT(at + 2, static_cast<long>(lines.size()));
    EXPECT_EQ(lines[static_cast<std::size_t>(at)], said[0]);
    EXPECT_EQ(lines[static_cast<std::size_t>(at) + 1], said[1]);
    EXPECT_EQ(lines[static_cast<std::size_t>(at) + 2], said[2]);
  }

  Set_Pcr_Field(records, "!Irf Npr Jtyp", 1, 0);
  rietveld.clear();
  for (const std::string& r : records) rietveld += r + "\n";
  const Outcome o = Run_Refinement(rietveld, n);
  EXPECT_GT(o.cycle, 0) << "no convergence";
  EXPECT_LE(o.cycle, 10);
  EXPECT_LT(st::Chi2_Global, 1.5f);
  EXPECT_LT(Find(Messages(), said[1]), 0);
  ASSERT_EQ(o.value.size(), static_cast<std::size_t>(n));
  for (const auto& [name, k, known] : {std::tuple{"a", 2, truth.a}, std::tuple{"c", 3, truth.c}})
    EXPECT_LE(std::abs(o.value[k - 1] - known), 3.0 * o.sigma[k - 1]) << name << " " << o.value[k - 1];
}

}  // namespace
}  // namespace lsq_test
