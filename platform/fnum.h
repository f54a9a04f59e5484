// Numeric conversions with defined behaviour over the whole input range.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace plat {

// Nearest 32-bit integer, halves away from zero.  Values beyond the 32-bit
// range saturate at its ends and NaN gives 0; ok (when given) is set false
// in those cases.
template <typename R>
inline std::int32_t nint(R x, bool* ok = nullptr) {
  static_assert(std::is_floating_point_v<R>);
  if (ok) *ok = true;
  if (std::isnan(x)) {
    if (ok) *ok = false;
    return 0;
  }
  const double r = std::round(static_cast<double>(x));  // halves away from zero
  if (r >= 2147483647.0) {
    if (ok) *ok = (r == 2147483647.0);
    return std::numeric_limits<std::int32_t>::max();
  }
  if (r <= -2147483648.0) {
    if (ok) *ok = (r == -2147483648.0);
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(r);
}

// Truncation toward zero into a 32-bit integer, with the same range rules
// as nint.
template <typename R>
inline std::int32_t itrunc(R x, bool* ok = nullptr) {
  static_assert(std::is_floating_point_v<R>);
  if (ok) *ok = true;
  if (std::isnan(x)) {
    if (ok) *ok = false;
    return 0;
  }
  const double t = std::trunc(static_cast<double>(x));
  if (t > 2147483647.0) {
    if (ok) *ok = false;
    return std::numeric_limits<std::int32_t>::max();
  }
  if (t < -2147483648.0) {
    if (ok) *ok = false;
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(t);
}

// Real-valued truncation and rounding, in the argument's precision.
template <typename R> inline R aint(R x) { return std::trunc(x); }
template <typename R> inline R anint(R x) { return std::round(x); }

// Remainder with the sign of the dividend (a - int(a/p)*p).
inline std::int32_t imod(std::int32_t a, std::int32_t p) { return a % p; }
// Remainder with the sign of the divisor.
inline std::int32_t imodulo(std::int32_t a, std::int32_t p) {
  std::int32_t r = a % p;
  if (r != 0 && ((r < 0) != (p < 0))) r += p;
  return r;
}
template <typename R> inline R rmod(R a, R p) { return std::fmod(a, p); }
template <typename R> inline R rmodulo(R a, R p) {
  R r = std::fmod(a, p);
  if (r != 0 && ((r < 0) != (p < 0))) r += p;
  return r;
}

// |a| with the sign of b (b = -0.0 counts as negative).
template <typename R> inline R sign(R a, R b) { return std::copysign(std::fabs(a), b); }
inline std::int32_t isign(std::int32_t a, std::int32_t b) {
  const std::int32_t m = a < 0 ? -a : a;
  return b >= 0 ? m : -m;
}

}  // namespace plat
