/*
 * Turns draws of the platform's uniform source into normal and Poisson deviates, reseeds that
 * source from typed integers, and formats the date line. The Poisson routines clear the error
 * state, reject a bad mean, then either multiply uniforms down to exp(-mean) or draw a normal
 * deviate through Normal_Deviate_By_Method and map it to a count. Normal_Deviate stands apart from
 * them. The routines share the uniform stream, so changing how many draws a branch takes shifts
 * the deviates that follow.
 */
#include "quarzel/math/random_deviates.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "platform/rng.h"

namespace quarzel::random {
namespace {

constexpr std::string_view NEGATIVE_MEAN = "Poisson Mean Must Not Be Negative";
constexpr std::string_view PRODUCT_MEAN_TOO_LARGE =
    "Poisson Mean Too Large For The Product Method";

// Product of uniforms: the number of further uniforms that bring the running
// product below exp(-mean).  The caller makes sure that e > 0, else the loop
// could not end once the product has underflowed to zero.
int product_of_uniforms(float e) {
  // The first uniform is not counted, so 0 comes out when it alone is below e. With mean 1, e is
  // about 0.368: draws 0.8, 0.6, 0.5 give products 0.8, 0.48, 0.24 and the count 2.
  float p = plat::rng::uniform();
  int count = 0;
  while (!(e > p)) {
    p *= plat::rng::uniform();
    ++count;
  }
  return count;
}

// max(0, nint((sqrt(m) + z/2)^2 - 0.33)), in single precision.
int square_root_approximation(float mean, float z) {
  // Mean 36 with z = -2 gives s = 5 and 25 - 0.33 = 24.67, so 25; the linear form gives 36 - 12 =
  // 24.
  const float s = std::sqrt(mean) + 0.5f * z;
  return std::max(0, plat::nint(s * s - 0.33f));
}

// max(0, nint(m + sqrt(m) z)), in single precision.
int linear_approximation(float mean, float z) {
  return std::max(0, plat::nint(mean + std::sqrt(mean) * z));
}

}  // namespace

void Normal_Deviate_By_Method(int method, float& z) {
  switch (method) {
    case 2: {  // Box-Muller, the cosine partner only
      const float u1 = plat::rng::uniform();
      const float u2 = plat::rng::uniform();
      z = std::sqrt(-2.0f * std::log(u1)) * std::cos(6.2831855f * u2);
      break;
    }
    case 3: {  // ratio of uniforms
      for (;;) {
        const float u = plat::rng::uniform();
        const float v = plat::rng::uniform();
        const float x = (2.0f * v - 1.0f) * 0.8577639f;
        // Same as z*z <= -4 ln(u) for z = x/u; a rejected pair is dropped and both uniforms are
        // drawn afresh.
        if (-std::log(u) >= 0.25f * x * x / (u * u)) {
          z = x / u;
          return;
        }
      }
    }
    default:
      break;
  }
}

void Normal_Deviate(float& z) {
  // J. L. Leva, ACM Trans. Math. Software 18 (1992) 449-455: ratio of
  // uniforms with quadratic squeezes around the acceptance region.
  for (;;) {
    const float u = plat::rng::uniform();
    const float v = plat::rng::uniform();
    const float vs = 1.7156f * (v - 0.5f);
    const float x = u - 0.449871f;
    const float y = std::fabs(vs) + 0.386595f;
    const float q = x * x + y * (0.19600f * y - 0.25472f * x);
    // Inside the inner bound the pair is accepted without a logarithm: u = 0.8, v = 0.6 give q of
    // about 0.134 and z = 0.17156/0.8, about 0.214.
    if (q < 0.27597f) {
      z = vs / u;
      return;
    }
    if (q > 0.27846f) continue;
    // Only q from 0.27597 to 0.27846 gets here, where the exact test z*z < -4 ln(u) decides.
    if (vs * vs < -4.0f * u * u * std::log(u)) {
      z = vs / u;
      return;
    }
  }
}

void Random_Poisson(float mean, int& k) {
  Clear_Random_Error();
  if (!(mean >= 0.0f)) {
    Set_Random_Error(NEGATIVE_MEAN);
    k = 0;
    return;
  }
  float z = 0.0f;
  // Below 30, exp(-mean) stays above 9E-14, which meets the e > 0 condition of
  // product_of_uniforms. A mean of exactly 30 already takes the normal route.
  if (mean < 30.0f) {
    k = product_of_uniforms(std::exp(-mean));
  } else if (mean < 87.0f) {
    Normal_Deviate_By_Method(2, z);
    k = square_root_approximation(mean, z);
  } else if (mean < 500.0f) {
    Normal_Deviate_By_Method(3, z);
    k = square_root_approximation(mean, z);
  } else {
    Normal_Deviate_By_Method(2, z);
    k = linear_approximation(mean, z);
  }
}

void Poisson_Deviate_Product(float mean, int& k) {
  Clear_Random_Error();
  if (!(mean >= 0.0f)) {
    Set_Random_Error(NEGATIVE_MEAN);
    k = 0;
    return;
  }
  const float e = std::exp(-mean);
  if (!(e > 0.0f)) {
    Set_Random_Error(PRODUCT_MEAN_TOO_LARGE);
    k = 0;
    return;
  }
  k = product_of_uniforms(e);
}

void Poisson_Deviate_Normal_Approx(float mean, int normal_method, int approximation, int& k) {
  Clear_Random_Error();
  if (!(mean >= 0.0f)) {
    Set_Random_Error(NEGATIVE_MEAN);
    k = 0;
    return;
  }
  // Must start at 0, because an unknown normal_method leaves z untouched; the linear form then
  // yields nint(mean).
  float z = 0.0f;
  Normal_Deviate_By_Method(normal_method, z);
  if (approximation <= 0) {
    k = linear_approximation(mean, z);
  } else if (approximation == 1) {
    k = square_root_approximation(mean, z);
  } else {
    k = 0;
  }
}

void Prompt_Random_Seeds(int input_unit, int output_unit) {
  Clear_Random_Error();
  const int k = plat::rng::seed_size();
  plat::io::write_record(
      6, plat::fio::format("(A,I2,A)", {" Enter ", k, " integers for random no. seeds: "}));

  // Seeds that a short list leaves unread keep their present values.
  std::vector<int> seeds = plat::rng::get_seed();
  seeds.resize(static_cast<std::size_t>(k), 0);
  std::vector<plat::fio::InItem> in;
  // The items point into seeds, so the vector must not be resized before the read is done.
  for (int& s : seeds) in.emplace_back(&s);
  if (plat::fio::read_list(input_unit, in) != 0) {
    Set_Random_Error("Error reading the integers for the random no. seeds");
    return;
  }

  std::vector<plat::fio::OutItem> out;
  out.emplace_back(" Random no. seeds: ");
  for (int s : seeds) out.emplace_back(s);
  // The label and seven seeds share the first line, with seven on each further one. The colon ends
  // the output once the seeds run out, so exactly seven leave no empty second line.
  plat::fio::write(output_unit, "(A,7I10:/(7I10))", out);

  plat::rng::put_seed(seeds);
}

namespace detail {

void Write_Date_Time_At(const plat::os::DateTime& when, std::optional<int> unit,
                        std::string* text) {
  const std::string date =
      plat::fio::format("(I2.2,'/',I2.2,'/',I4.4)", {when.day, when.month, when.year});
  const std::string time = plat::fio::format("(I2.2,':',I2.2,':',I2.2,'.',I3.3)",
                                             {when.hour, when.minute, when.second,
                                              when.millisecond});
  if (unit) {
    plat::io::write_record(*unit, "");
    plat::io::write_record(*unit, " => Date: " + date + "  Time: " + time);
  }
  if (text) plat::assign(*text, "#   Date: " + date + "  Time: " + time);
}

}  // namespace detail

void Write_Date_Time(std::optional<int> unit, std::string* text) {
  // With nowhere to write, the clock is not read.
  if (!unit && !text) return;
  detail::Write_Date_Time_At(plat::os::now(), unit, text);
}

}  // namespace quarzel::random
