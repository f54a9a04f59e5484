// Random deviates of further distributions: exponential, gamma, chi-square,
// Weibull, beta, Cauchy, Student t, generalised inverse Gaussian, binomial,
// negative binomial, multivariate normal and von Mises, and a random
// permutation, with the binomial probability and the double-precision
// log-gamma function the binomial deviates use.
//
// Routines with a logical argument `first` compute their set-up when it is
// true and reuse the saved set-up (random_state.h) when it is false; the
// caller passes true on the first call for a parameter set.  Routines that
// check their parameters clear the module error state on entry and set it on
// a rejection; the value left in the result is then not a deviate.
#pragma once

#include "platform/farray.h"
#include "quarzel/math/random_state.h"

namespace quarzel::random {

// Exponential deviate with mean 1.
void Exponential_Deviate(float& x);

// Gamma deviate with shape s and scale 1 (s = 1: exponential).
void Gamma_Deviate(float s, bool first, float& x);
// The same for s > 1 (Best's rejection method); a shape so large that
// 3 s - 0.75 overflows is rejected.
void Gamma_Deviate_Above_One(float s, bool first, float& x);
// The same for 0 < s < 1.
void Gamma_Deviate_Below_One(float s, bool first, float& x);

// Chi-square deviate with ndf degrees of freedom: twice a gamma deviate of
// shape ndf/2, sharing the gamma set-ups.
void Chi_Square_Deviate(int ndf, bool first, float& x);

// Weibull deviate with shape a and scale 1 (the shape is not checked).
void Weibull_Deviate(float a, float& x);

// Beta deviate with shapes aa and bb (Cheng's rejection methods); shapes so
// large that the set-up constants overflow are rejected.
void Beta_Deviate(float aa, float bb, bool first, float& x);

// Standard Cauchy deviate.
void Cauchy_Deviate(float& x);

// Student t deviate with m degrees of freedom; the set-up is redone whenever
// m differs from that of the previous set-up.
void Student_T_Deviate(int m, float& x);

// Generalised inverse Gaussian deviate, density proportional to
// x^(h-1) exp(-b (x + 1/x) / 2), by the ratio of uniforms.
void Inverse_Gaussian_Deviate(float h, float b, bool first, float& x);

// Probability of r successes in n trials with success probability p.
void Binomial_Probability(int n, float p, int r, float& probability);

// ln Gamma(x) in double precision (0 at the poles 0, -1, -2, ...).
void Log_Gamma_Dp(double x, double& value);

// Binomial deviate by a search outward from the mode.
void Binomial_Deviate_Inversion(int n, float p, bool first, int& k);

// Binomial deviate by the BTPE algorithm (V. Kachitvichyanukul and B. W.
// Schmeiser, Comm. ACM 31 (1988) 216-222) for n p > 30, by inversion
// otherwise.  n < 0 or pp outside 0..1 is rejected.
void Binomial_Deviate_BTPE(int n, float pp, bool first, int& k);

// Negative binomial deviate: failures before the sk-th success, p the
// probability of a failure (sk > 0, 0 < p < 1).  A count beyond the 32-bit
// range is reported in the error state.
void Negative_Binomial_Deviate(float sk, float p, int& k);

// Multivariate normal deviate x(1..n) with mean h(1..n) and covariance d,
// its lower triangle packed by rows.  With first true the Cholesky factor is
// computed into f (packed by columns); ier = 1 when the covariance is not
// positive definite.  With first false f is used as it stands.  Arrays
// shorter than n (h, x) or n(n+1)/2 (d, f) are reported in the error state.
void Multivariate_Normal_Deviate(int n, const plat::FArray<float>& h, const plat::FArray<float>& d,
                                 plat::FArray<float>& f, bool first, plat::FArray<float>& x,
                                 int& ier);

// Von Mises deviate on (-pi, pi) with mean 0 and concentration k
// (0 <= k, int(2k + 1) <= 20).
void random_von_Mises(float k, bool first, float& x);

// Integral of exp(k cos x) from a to b, by the 6-point Gauss-Legendre rule.
void Von_Mises_Piece_Integral(float a, float b, float& value, double k);

// A random permutation of 1..n in order(1..n); an order array shorter than n
// is reported in the error state (cleared on entry) and left alone.
void Random_Permutation(plat::FArray<int>& order, int n);

}  // namespace quarzel::random
