// State of the random-deviates module: its error flag and message and the
// saved set-ups of the deviates that compute constants once per parameter
// set (a call with first = true, or for the Student t deviate a new number
// of degrees of freedom) and reuse them on later calls.
//
// A saved set-up is usable only while its `valid` mark is set: the mark is
// false at program start and after a rejected set-up, and a call with
// first = false then computes the set-up from its own arguments instead of
// running on values that were never set.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quarzel::random {

extern bool Error_Flag;            // true after a deviate rejected its parameters
extern std::string Error_Message;  // 150 characters, blank-padded

void Clear_Random_Error();
// Sets the flag and stores msg (cut or padded to 150 characters).
void Set_Random_Error(std::string_view msg);

namespace saved {

// Gamma deviate, shape above one.
struct Gamma_Above_One_Setup {
  bool valid = false;
  float b = 0.0f, c = 0.0f;
};

// Gamma deviate, shape below one.
struct Gamma_Below_One_Setup {
  bool valid = false;
  float a = 0.0f, p = 0.0f, c = 0.0f, uf = 0.0f, vr = 0.0f, d = 0.0f;
};

struct Beta_Setup {
  bool valid = false;
  bool swap = false;
  float r = 0.0f, alpha = 0.0f, beta = 0.0f, gamma = 0.0f, delta = 0.0f;
};

// Keyed by the degrees of freedom m (0: none yet).
struct Student_T_Setup {
  int m = 0;
  float s = 0.0f, c = 0.0f, a = 0.0f, f = 0.0f, g = 0.0f;
};

struct Inverse_Gaussian_Setup {
  bool valid = false;
  float c = 0.0f, d = 0.0f, ymax = 0.0f, f = 0.0f;
};

struct Binomial_Inversion_Setup {
  bool valid = false;
  int mode = 0;
  float pmode = 0.0f;  // probability of the mode
  float odds = 0.0f;   // p / (1 - p)
};

struct Binomial_BTPE_Setup {
  bool valid = false;
  bool btpe = false;  // n p > 30: BTPE; otherwise inversion
  int n = 0;
  float p = 0.0f, q = 0.0f;
  // Inversion.
  float qn = 0.0f, ratio = 0.0f, g = 0.0f;
  // BTPE.
  int m = 0;
  float fm = 0.0f, npq = 0.0f, p1 = 0.0f, xm = 0.0f, xl = 0.0f, xr = 0.0f, c = 0.0f,
        xll = 0.0f, xlr = 0.0f, p2 = 0.0f, p3 = 0.0f, p4 = 0.0f;
};

inline constexpr int VON_MISES_MAX_SEGMENTS = 20;

struct Von_Mises_Setup {
  bool valid = false;
  int nk = 0;
  std::array<float, VON_MISES_MAX_SEGMENTS + 1> theta{};  // boundaries theta(0..nk)
  std::array<float, VON_MISES_MAX_SEGMENTS + 1> prob{};   // prob(1..nk), slot 0 unused
};

extern Gamma_Above_One_Setup gamma_above_one;
extern Gamma_Below_One_Setup gamma_below_one;
extern Beta_Setup beta;
extern Student_T_Setup student_t;
extern Inverse_Gaussian_Setup inverse_gaussian;
extern Binomial_Inversion_Setup binomial_inversion;
extern Binomial_BTPE_Setup binomial_btpe;
extern Von_Mises_Setup von_mises;

}  // namespace saved

}  // namespace quarzel::random
