// Normal and Poisson deviates, the seed prompt and the date line.
//
// Expected deviates are worked here in double precision from the uniform
// draws themselves, read back from the source with the same seed, so the
// checks cover the order in which the routines consume uniforms and which
// rule each range of the mean uses.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "platform/io.h"
#include "platform/rng.h"
#include "support/uniform_draws.h"
#include "quarzel/math/random_deviates.h"

namespace rnd = quarzel::random;

namespace {

// The fixture starts from this pair, and the replay test puts it back to restart the source from
// the same point.
const std::array<int, 2> kSeed{20240613, 777};

class RandomDeviates : public testsupport::SeededUniformTest {
 protected:
  // Hands the seed pair to the shared fixture, whose peek shows the coming uniforms and whose
  // draws_used counts how many a call consumes.
  RandomDeviates() : SeededUniformTest(kSeed) {}
};

// std::lround takes halves away from zero, so 2.5 gives 3, and it returns long, which is why the
// clamps below compare with 0L.
long nint_half_away(double x) { return std::lround(x); }

// ---- Normal deviates -----------------------------------------------------------

TEST_F(RandomDeviates, BoxMullerUsesTheCosineOfTheSecondUniform) {
  for (int rep = 0; rep < 5; ++rep) {
    // Peek has to come before the draw: u then holds the very uniforms the routine is about to
    // consume, in order.
    const std::vector<double> u = peek(2);
    float z = 0.0f;
    EXPECT_EQ(draws_used([&] { rnd::Normal_Deviate_By_Method(2, z); }), 2);
    // The first uniform sets the radius and the second the angle, so a routine that took them in
    // the other order would miss this value.
    const double want = std::sqrt(-2.0 * std::log(u[0])) * std::cos(2.0 * M_PI * u[1]);
    // The tolerance grows with the size of the deviate, because a float result is compared with a
    // double one.
    EXPECT_NEAR(z, want, 2e-5 * (1.0 + std::fabs(want)));
  }
}

TEST_F(RandomDeviates, RatioOfUniformsReturnsTheAcceptedPair) {
  // The number of pairs is not known beforehand. 200 uniforms allow for 100 pairs, and the
  // indexing below relies on acceptance within them.
  for (int rep = 0; rep < 5; ++rep) {
    const std::vector<double> u = peek(200);
    float z = 0.0f;
    const int used = draws_used([&] { rnd::Normal_Deviate_By_Method(3, z); });
    ASSERT_EQ(used % 2, 0);
    // Every earlier pair was rejected, the last one accepted.
    for (int i = 0; i + 1 < used; i += 2) {
      // In each pair the even draw is u and the odd one is stretched to x, between -0.8577639 and
      // 0.8577639. The test accepts when (x/u)^2 / 4 <= -ln u. For u = 0.5 and an odd draw of
      // 0.75, x/u is 0.858 and 0.184 <= 0.693 accepts; for u = 0.1 and an odd draw of 1, 18.4
      // against 2.30 rejects.
      const double x = (2.0 * u[i + 1] - 1.0) * 0.8577639;
      const bool accept = -std::log(u[i]) >= 0.25 * x * x / (u[i] * u[i]);
      // With used = 6, the pairs at i = 0 and 2 must fail the test and the one at i = 4 must pass.
      EXPECT_EQ(accept, i + 2 == used) << "pair " << i / 2;
    }
    const double x = (2.0 * u[used - 1] - 1.0) * 0.8577639;
    EXPECT_NEAR(z, x / u[used - 2], 1e-5 * (1.0 + std::fabs(z)));
  }
}

TEST_F(RandomDeviates, LevaReturnsVOverUOfTheAcceptedPair) {
  for (int rep = 0; rep < 5; ++rep) {
    const std::vector<double> u = peek(200);
    float z = 0.0f;
    // Unlike the ratio test above, only the last pair is examined here; the rejected ones are not
    // worked again.
    const int used = draws_used([&] { rnd::Normal_Deviate(z); });
    ASSERT_EQ(used % 2, 0);
    const double vs = 1.7156 * (u[used - 1] - 0.5);
    EXPECT_NEAR(z, vs / u[used - 2], 1e-5 * (1.0 + std::fabs(z)));
    // The accepted pair lies inside the exact region v'^2 <= -4 u^2 ln u.
    const double uu = u[used - 2];
    EXPECT_LE(vs * vs, -4.0 * uu * uu * std::log(uu) + 1e-6);
  }
}

TEST_F(RandomDeviates, OtherMethodNumbersLeaveZAndDrawNothing) {
  // Methods 2 and 3 are the ones exercised above. The odd starting value 12.5 shows that z is not
  // written at all.
  for (int method : {-1, 0, 1, 4}) {
    float z = 12.5f;
    EXPECT_EQ(draws_used([&] { rnd::Normal_Deviate_By_Method(method, z); }), 0);
    EXPECT_EQ(z, 12.5f);
  }
}

// ---- Random_Poisson ----------------------------------------------------------------

TEST_F(RandomDeviates, NegativeMeanIsAnErrorNotANegativeCount) {
  // NaN is in the list because it compares false with everything, so a plain mean < 0 test would
  // let it through.
  for (float mean : {-2.7f, -0.1f, -1.0e6f, std::nanf("")}) {
    // Starting from 99 proves that the failing call itself sets the count to 0.
    int k = 99;
    EXPECT_EQ(draws_used([&] { rnd::Random_Poisson(mean, k); }), 0) << mean;
    EXPECT_EQ(k, 0) << mean;
    EXPECT_TRUE(rnd::Error_Flag) << mean;
    EXPECT_EQ(plat::trimmed(rnd::Error_Message), "Poisson Mean Must Not Be Negative");
    // The message keeps a fixed length of 150 padded with blanks, so the text is compared only
    // after trimming.
    EXPECT_EQ(rnd::Error_Message.size(), 150u);
  }
  // The next good call clears the error.
  int k = 0;
  rnd::Random_Poisson(3.0f, k);
  EXPECT_FALSE(rnd::Error_Flag);
  EXPECT_TRUE(plat::is_blank(rnd::Error_Message));
}

TEST_F(RandomDeviates, ClearRandomErrorResetsFlagAndMessage) {
  int k = 0;
  rnd::Random_Poisson(-1.0f, k);
  ASSERT_TRUE(rnd::Error_Flag);
  // A cleared message is 150 blanks, not an empty string.
  rnd::Clear_Random_Error();
  EXPECT_FALSE(rnd::Error_Flag);
  EXPECT_EQ(rnd::Error_Message, std::string(150, ' '));
}

TEST_F(RandomDeviates, ProductMethodBelowThirtyUsesOneUniformMoreThanItsCount) {
  for (float mean : {0.0f, 0.3f, 4.0f, 17.5f, 29.99f}) {
    for (int rep = 0; rep < 20; ++rep) {
      const std::vector<double> u = peek(200);
      int k = -1;
      const int used = draws_used([&] { rnd::Random_Poisson(mean, k); });
      // The first uniform starts the product and each further one adds to the count until the
      // product drops below exp(-mean). For mean 0.3 the limit is 0.741: uniforms 0.9, 0.9, 0.5
      // give products 0.9, 0.81, 0.405, so three draws and k = 2.
      ASSERT_EQ(used, k + 1) << mean;
      // The running product stays at or above exp(-mean) up to the k-th
      // further uniform and falls below it with the last one.
      const double e = std::exp(-static_cast<double>(mean));
      double p = u[0];
      for (int i = 1; i < used; ++i) {
        // The check comes before the multiplication, so p holds the product up to u[i - 1]. The
        // factor 1e-6 allows for rounding between float and double.
        EXPECT_LE(e, p * (1 + 1e-6)) << mean;
        p *= u[i];
      }
      EXPECT_GT(e, p * (1 - 1e-6)) << mean;
    }
  }
}

TEST_F(RandomDeviates, MeanZeroGivesZeroUnlessTheFirstUniformIsOne) {
  int k = -1;
  // exp(0) is 1, so a first uniform below 1 ends the count at once with 0. A uniform of exactly 1
  // is not below the limit, so another draw is needed and the count becomes 1.
  rnd::Random_Poisson(0.0f, k);
  EXPECT_EQ(k, 0);
  plat::rng::put_seed(testsupport::SEED_FIRST_DRAW_ONE);
  rnd::Random_Poisson(0.0f, k);
  EXPECT_EQ(k, 1);
}

TEST_F(RandomDeviates, SwitchPointsBelongToTheRangeAbove) {
  // 30 and 86.99: Box-Muller, then (sqrt(m) + z/2)^2 - 0.33.
  for (float mean : {30.0f, 55.0f, 86.99f}) {
    const std::vector<double> u = peek(2);
    int k = -1;
    EXPECT_EQ(draws_used([&] { rnd::Random_Poisson(mean, k); }), 2) << mean;
    const double z = std::sqrt(-2.0 * std::log(u[0])) * std::cos(2.0 * M_PI * u[1]);
    const double s = std::sqrt(static_cast<double>(mean)) + 0.5 * z;
    // The squared form differs from the plain one: for mean 30 and z = 2 it gives 41.62, hence 42,
    // while m + sqrt(m) z gives 40.95, hence 41.
    EXPECT_EQ(k, std::max(0L, nint_half_away(s * s - 0.33))) << mean;
  }
  // 87 and 499.9: the ratio of uniforms, whole pairs.
  for (float mean : {87.0f, 200.0f, 499.9f}) {
    for (int rep = 0; rep < 5; ++rep) {
      const std::vector<double> u = peek(200);
      int k = -1;
      const int used = draws_used([&] { rnd::Random_Poisson(mean, k); });
      ASSERT_EQ(used % 2, 0) << mean;
      // Only the last pair, the accepted one, enters the deviate; draws_used tells where it lies.
      const double z = (2.0 * u[used - 1] - 1.0) * 0.8577639 / u[used - 2];
      const double s = std::sqrt(static_cast<double>(mean)) + 0.5 * z;
      EXPECT_EQ(k, std::max(0L, nint_half_away(s * s - 0.33))) << mean;
    }
  }
  // 500: Box-Muller, then m + sqrt(m) z.
  for (float mean : {500.0f, 12345.0f}) {
    const std::vector<double> u = peek(2);
    int k = -1;
    EXPECT_EQ(draws_used([&] { rnd::Random_Poisson(mean, k); }), 2) << mean;
    const double z = std::sqrt(-2.0 * std::log(u[0])) * std::cos(2.0 * M_PI * u[1]);
    // No clamp at 0 is needed for the expected value: at mean 500, z would have to be below -22 to
    // make it negative.
    EXPECT_EQ(k, nint_half_away(mean + std::sqrt(static_cast<double>(mean)) * z)) << mean;
  }
}

TEST_F(RandomDeviates, HugeMeanStaysNearTheMeanAndNeverNegative) {
  double sum = 0.0;
  const int n = 2000;
  for (int i = 0; i < n; ++i) {
    int k = -1;
    rnd::Random_Poisson(1.0e6f, k);
    ASSERT_GE(k, 0);
    ASSERT_NEAR(k, 1.0e6, 6000.0);  // six standard deviations
    sum += k;
  }
  // The average of 2000 counts has a standard deviation of about 1000 / sqrt(2000) = 22, so 100
  // leaves more than four of them.
  EXPECT_NEAR(sum / n, 1.0e6, 100.0);
}

TEST_F(RandomDeviates, SmallMeansNearSwitchesNeverGiveNegativeCounts) {
  // These are the lowest means of the two ranges that use the squared form, where a count is most
  // likely to come near zero.
  for (float mean : {30.0f, 87.0f}) {
    for (int i = 0; i < 20000; ++i) {
      int k = -1;
      rnd::Random_Poisson(mean, k);
      ASSERT_GE(k, 0);
    }
  }
}

TEST_F(RandomDeviates, SameSeedSameSequence) {
  std::vector<int> first;
  // The means visit all four rules. Each rule consumes its own number of uniforms, so the replay
  // must use the same means in the same order.
  for (float mean : {0.5f, 10.0f, 40.0f, 100.0f, 800.0f, 3.0f}) {
    int k = 0;
    rnd::Random_Poisson(mean, k);
    first.push_back(k);
  }
  plat::rng::put_seed(kSeed);
  std::vector<int> second;
  for (float mean : {0.5f, 10.0f, 40.0f, 100.0f, 800.0f, 3.0f}) {
    int k = 0;
    rnd::Random_Poisson(mean, k);
    second.push_back(k);
  }
  EXPECT_EQ(first, second);
}

// ---- The two further Poisson routines --------------------------------------------

TEST_F(RandomDeviates, ProductRoutineEndsForEveryMean) {
  // exp(-mean) is still a (subnormal) positive number at 100: the product
  // falls below it after enough draws.
  int k = -1;
  rnd::Poisson_Deviate_Product(100.0f, k);
  EXPECT_FALSE(rnd::Error_Flag);
  // The count has mean 100 and standard deviation 10, so 50 lies five deviations down.
  EXPECT_GT(k, 50);
  // At 200 exp(-mean) is zero and the product could never fall below it.
  for (float mean : {200.0f, 1.0e30f, std::numeric_limits<float>::infinity()}) {
    // Reset on each pass, so that the 0 expected below must come from this call.
    k = -1;
    EXPECT_EQ(draws_used([&] { rnd::Poisson_Deviate_Product(mean, k); }), 0);
    EXPECT_TRUE(rnd::Error_Flag);
    EXPECT_EQ(plat::trimmed(rnd::Error_Message), "Poisson Mean Too Large For The Product Method");
    EXPECT_EQ(k, 0);
  }
  rnd::Poisson_Deviate_Product(-5.0f, k);
  EXPECT_TRUE(rnd::Error_Flag);
  EXPECT_EQ(plat::trimmed(rnd::Error_Message), "Poisson Mean Must Not Be Negative");
  EXPECT_EQ(k, 0);
  // Small means: one uniform more than the count, as in Random_Poisson.
  for (int rep = 0; rep < 20; ++rep) {
    const int used = draws_used([&] { rnd::Poisson_Deviate_Product(6.0f, k); });
    EXPECT_EQ(used, k + 1);
    EXPECT_FALSE(rnd::Error_Flag);
  }
}

TEST_F(RandomDeviates, NormalApproximationRules) {
  struct Case {
    float mean;
    // Method 2 draws z by Box-Muller; the other methods listed take z = 0 and draw nothing.
    int method, approximation, want;  // want < 0: worked from the uniforms
  };
  // The 10.8 row tells the two rules apart: 10.8 - 0.33 rounds to 10, whereas plain rounding would
  // give 11.
  const Case cases[] = {
      {10.0f, 0, 1, 10},   // z = 0: nint(10 - 0.33)
      {10.8f, 7, 1, 10},   // nint(10.47)
      {2.5f, 0, 0, 3},     // z = 0: nint(2.5), halves away from zero
      {40.0f, 2, 2, 0},    // approximation above 1
      {40.0f, 2, 0, -1},
      {40.0f, 2, -3, -1},
      {40.0f, 2, 1, -1},
  };
  for (const Case& c : cases) {
    const std::vector<double> u = peek(2);
    int k = -7;
    const int used =
        draws_used([&] { rnd::Poisson_Deviate_Normal_Approx(c.mean, c.method, c.approximation, k); });
    // This holds for the row with approximation 2 as well: its pair is consumed although the count
    // comes out as 0.
    EXPECT_EQ(used, c.method == 2 ? 2 : 0);
    int want = c.want;
    if (want < 0) {
      const double z = std::sqrt(-2.0 * std::log(u[0])) * std::cos(2.0 * M_PI * u[1]);
      const double m = c.mean;
      // Zero or less selects the plain form and 1 the squared one. At mean 40 and z = -2 they give
      // 27 and 28.
      want = c.approximation <= 0
                 ? static_cast<int>(std::max(0L, nint_half_away(m + z * std::sqrt(m))))
                 : static_cast<int>(std::max(0L, nint_half_away(std::pow(std::sqrt(m) + 0.5 * z, 2) - 0.33)));
    }
    EXPECT_EQ(k, want) << c.mean << " " << c.method << " " << c.approximation;
  }
  int k = 5;
  rnd::Poisson_Deviate_Normal_Approx(-4.0f, 2, 0, k);
  EXPECT_TRUE(rnd::Error_Flag);
  EXPECT_EQ(k, 0);
}

// ---- Seed prompt and date line ----------------------------------------------------

class RandomText : public RandomDeviates {
 protected:
  // The seeded fixture is set up first. mkdtemp overwrites the X's in place, so it needs the
  // writable buffer of t, and dir_ takes the finished name afterwards.
  void SetUp() override {
    RandomDeviates::SetUp();
    std::string t = (std::filesystem::temp_directory_path() / "dalverin_rnd_XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir_ = t;
  }
  // Runs even when an ASSERT leaves a test early, so unit 6 goes back to normal and the units are
  // closed before their directory is removed.
  void TearDown() override {
    for (int u : {31, 32}) plat::io::close(u);
    plat::io::redirect_standard(6, nullptr);
    std::filesystem::remove_all(dir_);
    RandomDeviates::TearDown();
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  static std::string slurp(const std::string& f) {
    std::ifstream in(f);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before a unit opens the file.
  void put(const std::string& f, const std::string& text) { std::ofstream(f) << text; }
  int open_in(int unit, const std::string& f) {
    return plat::io::open(unit, {f, plat::io::Status::Old, plat::io::Action::Read});
  }
  int open_out(int unit, const std::string& f) {
    return plat::io::open(unit, {f, plat::io::Status::Replace, plat::io::Action::Write});
  }
  std::string dir_;
};

TEST_F(RandomText, PromptReadsEchoesAndSetsTheSeeds) {
  put(path("in.txt"), "  123, -45\n");
  ASSERT_EQ(open_in(31, path("in.txt")), 0);
  ASSERT_EQ(open_out(32, path("out.txt")), 0);
  std::FILE* console = std::tmpfile();
  ASSERT_NE(console, nullptr);
  // The prompt goes to unit 6, which is captured in a temporary file here and released before that
  // file is read and closed.
  plat::io::redirect_standard(6, console);
  rnd::Prompt_Random_Seeds(31, 32);
  plat::io::redirect_standard(6, nullptr);
  // Closed before slurp reads the file, so that no output is still held in a buffer.
  plat::io::close(32);

  std::rewind(console);
  char buf[256] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, console);
  std::fclose(console);
  EXPECT_EQ(std::string(buf, n), " Enter  2 integers for random no. seeds: \n");
  // The echo shows the seeds as typed, -45 included, whereas the source stores the second one as
  // 2147483353.
  EXPECT_EQ(slurp(path("out.txt")), " Random no. seeds:        123       -45\n");
  EXPECT_FALSE(rnd::Error_Flag);
  // -45 is outside the second generator's range and is mapped into it.
  EXPECT_EQ(plat::rng::get_seed(), (std::vector<int>{123, 2147483398 - 45}));
}

TEST_F(RandomText, PromptWithUnreadableSeedsKeepsTheSource) {
  put(path("bad.txt"), "seven eight\n");
  ASSERT_EQ(open_in(31, path("bad.txt")), 0);
  ASSERT_EQ(open_out(32, path("out.txt")), 0);
  std::FILE* console = std::tmpfile();
  plat::io::redirect_standard(6, console);
  // Taken before the prompt, to show that a failed read leaves both seeds alone and echoes
  // nothing.
  const std::vector<int> before = plat::rng::get_seed();
  rnd::Prompt_Random_Seeds(31, 32);
  plat::io::redirect_standard(6, nullptr);
  std::fclose(console);
  plat::io::close(32);
  EXPECT_TRUE(rnd::Error_Flag);
  EXPECT_EQ(plat::rng::get_seed(), before);
  EXPECT_EQ(slurp(path("out.txt")), "");
}

TEST_F(RandomText, DateLineAsTextAndOnAUnit) {
  // The fourth field, 60 here, does not appear in the line; hour, minute, second and millisecond
  // follow it.
  const plat::os::DateTime when{2018, 3, 5, 60, 9, 7, 3, 250};
  std::string text(132, 'x');
  rnd::detail::Write_Date_Time_At(when, std::nullopt, &text);
  EXPECT_EQ(text, plat::fixed("#   Date: 05/03/2018  Time: 09:07:03.250", 132));

  // A short text keeps its length and the line is cut: 20 characters end just after the year.
  std::string short_text(20, 'x');
  rnd::detail::Write_Date_Time_At(when, std::nullopt, &short_text);
  EXPECT_EQ(short_text, "#   Date: 05/03/2018");

  ASSERT_EQ(open_out(32, path("date.txt")), 0);
  std::string both(40, ' ');
  const plat::os::DateTime late{1999, 12, 31, 0, 23, 59, 59, 9};
  // One call serves both targets, each with its own lead: the unit gets an empty line and an
  // arrow, the text a # sign. The 9 milliseconds are padded to 009.
  rnd::detail::Write_Date_Time_At(late, 32, &both);
  plat::io::close(32);
  EXPECT_EQ(slurp(path("date.txt")), "\n => Date: 31/12/1999  Time: 23:59:59.009\n");
  EXPECT_EQ(both, "#   Date: 31/12/1999  Time: 23:59:59.009");
}

TEST_F(RandomText, DateLineFromTheClock) {
  std::string text(40, ' ');
  // The clock's value cannot be foreseen, so only the layout is checked: the fixed characters here
  // and digits at the remaining positions, which together cover all 40.
  rnd::Write_Date_Time(std::nullopt, &text);
  ASSERT_EQ(text.size(), 40u);
  EXPECT_EQ(text.substr(0, 10), "#   Date: ");
  EXPECT_EQ(text[12], '/');
  EXPECT_EQ(text[15], '/');
  EXPECT_EQ(text.substr(20, 8), "  Time: ");
  EXPECT_EQ(text[30], ':');
  EXPECT_EQ(text[33], ':');
  EXPECT_EQ(text[36], '.');
  for (int i : {10, 11, 13, 14, 16, 17, 18, 19, 28, 29, 31, 32, 34, 35, 37, 38, 39})
    EXPECT_TRUE(text[i] >= '0' && text[i] <= '9') << text;
  // Neither a unit nor a text: nothing to do, nothing fails.
  rnd::Write_Date_Time();
}

}  // namespace
