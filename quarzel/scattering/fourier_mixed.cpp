/*
 * Transforms complex arrays of arbitrary extents along chosen dimensions by splitting each length
 * into small factors. The array forms copy their input and hand it to Mixed_Radix_FFTN, which
 * validates the shape and the list, scales the data once, and calls Transform_Along_Axis for each
 * chosen dimension. That routine factors the length, creates the work storage, runs
 * Radix_Butterflies and then Digit_Reverse_Permute. These last two must receive the same factor
 * sequence, because it defines the scrambled order that the first leaves and the second undoes.
 */
#include "quarzel/scattering/fourier_mixed.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace quarzel::fourier {

namespace {

// The status word that the array forms hand to the transform.
int array_form_status = 0;

constexpr double PI = 3.14159265358979323846;

// One line of the array along the dimension: element j (from 0) of the line
// whose first element is base (from 0).
struct Line {
  // Held by reference, so a Line must not outlive the view it was made from.
  plat::Vector_View<Complex>& a;
  long base;
  long inc;
  Complex& operator()(long j) const { return a(static_cast<int>(base + j * inc + 1)); }
};

inline Complex times_i(Complex z) { return Complex(-z.imag(), z.real()); }
inline Complex scaled(Complex z, float f) { return Complex(z.real() * f, z.imag() * f); }
inline Complex mul(Complex a, Complex b) {
  return Complex(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
}

// Fills cos and sin of k * full_turn / p for k = 0 to p - 1. Just the lower half is computed, by
// repeated rotation through one step; the upper half mirrors it with the sine negated. This
// pairing needs an odd p, which holds for the factors above 5. The sign of full_turn carries the
// direction of the transform.
void build_tables(int p, float full_turn, std::vector<float>& ct, std::vector<float>& st) {
  const float angle = full_turn / static_cast<float>(p);
  const float c1 = std::cos(angle), s1 = std::sin(angle);
  ct[0] = 1.0f;
  st[0] = 0.0f;
  for (int k = 1; k <= (p - 1) / 2; ++k) {
    if (k == 1) {
      ct[1] = c1;
      st[1] = s1;
    } else {
      ct[static_cast<std::size_t>(k)] = ct[static_cast<std::size_t>(k - 1)] * c1 - st[static_cast<std::size_t>(k - 1)] * s1;
      st[static_cast<std::size_t>(k)] = ct[static_cast<std::size_t>(k - 1)] * s1 + st[static_cast<std::size_t>(k - 1)] * c1;
    }
    ct[static_cast<std::size_t>(p - k)] = ct[static_cast<std::size_t>(k)];
    st[static_cast<std::size_t>(p - k)] = -st[static_cast<std::size_t>(k)];
  }
}

}  // namespace

// Square factors are taken out first, 4 before the odd ones, and placed at both ends of the
// sequence. For example 32 gives 4, 2, 4 and 12 gives 2, 3, 2. A composite j such as 9 never
// divides here, as its prime squares are already gone, so factors above 5 are odd primes. n must
// be at least 1, because 0 would never leave the first loop; a length of 1 gives an empty
// sequence.
std::vector<int> Mixed_Radix_Factors(int n) {
  std::vector<int> square, middle;
  int rem = n;
  while (rem % 16 == 0) {
    square.push_back(4);
    rem /= 16;
  }
  for (int j = 3;; j += 2) {
    while (rem % (j * j) == 0) {
      square.push_back(j);
      rem /= j * j;
    }
    // The product is formed as long because for n close to the largest int the next square no
    // longer fits an int.
    if (static_cast<long>(j + 2) * (j + 2) > rem) break;
  }
  if (rem <= 4) {
    if (rem > 1) middle.push_back(rem);
  } else {
    if (rem % 4 == 0) {
      square.push_back(2);
      rem /= 4;
    }
    // What remains has no repeated prime, so testing each d once is enough.
    for (int d = 2; d <= rem; d = (d == 2 ? 3 : d + 2)) {
      if (rem % d == 0) {
        middle.push_back(d);
        rem /= d;
      }
    }
  }
  std::vector<int> seq = square;
  seq.insert(seq.end(), middle.begin(), middle.end());
  seq.insert(seq.end(), square.rbegin(), square.rend());
  return seq;
}

void Radix_Butterflies(plat::Vector_View<Complex> a, long total, int n, long span, bool inverse,
                       const std::vector<int>& factors, std::vector<Complex>& buffer,
                       std::vector<float>& cos_table, std::vector<float>& sin_table) {
  // Cosine and sine of 72 degrees; the double-angle formulas below give those of 144 degrees.
  // Direction enters through the signs of the sines, so the butterflies for 3 and 5 are written
  // once for both directions.
  const float c72 = 0.30901700f;
  const float s72 = inverse ? 0.95105654f : -0.95105654f;
  const float s120 = inverse ? 0.86602539f : -0.86602539f;
  const float c2 = c72 * c72 - s72 * s72;
  const float s2 = 2.0f * c72 * s72;
  const double base_angle = inverse ? PI : -PI;
  const float full_turn = static_cast<float>(2.0 * base_angle);
  // Neighbouring elements of a line lie inc apart, and lines repeat in nouter blocks of span
  // elements. For a 4 x 6 x 5 array and the second dimension, span = 24 gives inc = 4 and nouter =
  // 120 / 24 = 5.
  const long inc = span / n;
  const long nouter = total / span;
  const std::size_t nf = factors.size();
  int table_p = 0;

  for (std::size_t fi = 0; fi < nf; ++fi) {
    const int p = factors[fi];
    // The tables depend on p alone within one call, so they are rebuilt only when a general factor
    // differs from the last one tabulated.
    if (p > 5 && p != table_p) {
      build_tables(p, full_turn, cos_table, sin_table);
      table_p = p;
    }
    const bool last = fi + 1 == nf;
    // Lengths (in line elements) of the current span and of the new one.
    long cur = n;
    // Dividing out the factors already used leaves the length of the sub-transforms still to be
    // done. For n = 12 with factors 2, 3, 2 the values of cur are 12, 6 and 2, and those of s are
    // 6, 2 and 1.
    for (std::size_t k = 0; k < fi; ++k) cur /= factors[k];
    const long s = cur / p;
    const float phi = static_cast<float>(2.0 * base_angle / static_cast<double>(cur));
    const float half = std::sin(phi / 2.0f);
    // This is 1 - cos(phi), formed from the half angle because subtracting a cosine near 1 would
    // lose most of the digits when phi is small.
    const float cd = 2.0f * half * half;
    const float sd = std::sin(phi);

    for (long outer = 0; outer < nouter; ++outer) {
      for (long inner = 0; inner < inc; ++inner) {
        const Line L{a, outer * span + inner, inc};
        for (long b0 = 0; b0 < n; b0 += cur) {
          float c = 1.0f, sn = 0.0f;
          for (long j = 0; j < s; ++j) {
            // All p inputs are copied out before anything is written, since the outputs go back to
            // the same places. Inputs fill the first p buffer elements and outputs the next p,
            // hence the required size of twice the largest factor.
            for (int m = 0; m < p; ++m) buffer[static_cast<std::size_t>(m)] = L(b0 + j + s * m);
            Complex* y = buffer.data() + p;  // outputs beside the inputs
            const Complex* x = buffer.data();
            switch (p) {
              case 2:
                y[0] = x[0] + x[1];
                y[1] = x[0] - x[1];
                break;
              case 3: {
                const Complex sum = x[1] + x[2];
                const Complex mid = x[0] - scaled(sum, 0.5f);
                const Complex rot = times_i(scaled(x[1] - x[2], s120));
                y[0] = x[0] + sum;
                y[1] = mid + rot;
                y[2] = mid - rot;
                break;
              }
              case 4: {
                const Complex ac = x[0] + x[2], amc = x[0] - x[2];
                const Complex bd = x[1] + x[3], bmd = x[1] - x[3];
                const Complex rot = inverse ? times_i(bmd) : -times_i(bmd);
                y[0] = ac + bd;
                y[2] = ac - bd;
                y[1] = amc + rot;
                y[3] = amc - rot;
                break;
              }
              case 5: {
                const Complex be = x[1] + x[4], bme = x[1] - x[4];
                const Complex cdp = x[2] + x[3], cdm = x[2] - x[3];
                // Inputs are paired as x1 with x4 and x2 with x3, whose cosines agree and whose
                // sines are opposite. Outputs 1 and 4 then share r1 and i1, and outputs 2 and 3
                // share r2 and i2, differing only in sign.
                const Complex r1 = x[0] + scaled(be, c72) + scaled(cdp, c2);
                const Complex i1 = times_i(scaled(bme, s72) + scaled(cdm, s2));
                const Complex r2 = x[0] + scaled(be, c2) + scaled(cdp, c72);
                const Complex i2 = times_i(scaled(bme, s2) - scaled(cdm, s72));
                y[0] = x[0] + be + cdp;
                y[1] = r1 + i1;
                y[4] = r1 - i1;
                y[2] = r2 + i2;
                y[3] = r2 - i2;
                break;
              }
              default: {
                // Direct sum for a general odd factor, again over the pairs k and p - k; the work
                // grows with the square of p.
                for (int m = 0; m < p; ++m) {
                  float re = x[0].real(), im = x[0].imag();
                  for (int k = 1; k <= (p - 1) / 2; ++k) {
                    const Complex sum = x[k] + x[p - k], dif = x[k] - x[p - k];
                    // The angle index wraps at a full turn: p = 7, k = 3, m = 5 gives 15 mod 7 =
                    // 1. The product is taken as long because it can exceed an int for a large
                    // prime factor.
                    const std::size_t t = static_cast<std::size_t>((static_cast<long>(k) * m) % p);
                    re = re + (sum.real() * cos_table[t] - dif.imag() * sin_table[t]);
                    im = im + (sum.imag() * cos_table[t] + dif.real() * sin_table[t]);
                  }
                  y[m] = Complex(re, im);
                }
                break;
              }
            }
            // Output m is turned by the m-th power of the rotation for j, which prepares it for
            // the sub-transform of length s. At j = 0 the rotation is 1, and in the last pass s is
            // 1, so neither needs it.
            if (!last && j > 0) {
              Complex r(c, sn), rm = r;
              for (int m = 1; m < p; ++m) {
                y[m] = mul(y[m], rm);
                rm = mul(rm, r);
              }
            }
            for (int m = 0; m < p; ++m) L(b0 + j + s * m) = y[m];
            // Next rotation by the step angle, kept on the unit circle.
            const float cn = c - (cd * c + sd * sn);
            const float snn = sn + (sd * c - cd * sn);
            // Reverses a small length error instead of letting it build up: a length of 1.001
            // gives the factor 0.997999 and a new length of about 0.999.
            const float renorm = 2.0f - (cn * cn + snn * snn);
            c = cn * renorm;
            sn = snn * renorm;
          }
        }
      }
    }
  }
}

void Digit_Reverse_Permute(plat::Vector_View<Complex> a, long total, int n, long span,
                           const std::vector<int>& factors, std::vector<bool>& moved) {
  // After the butterflies the value of frequency k, with the digits d1, d2,
  // ... of k in the factor sequence (d1 the lowest), stands at
  // pos(k) = d1 n/f1 + d2 n/(f1 f2) + ...  Each line is put back in order
  // by following the cycles of pos, each element marked as it is moved.
  std::vector<long> weight(factors.size());
  long prod = 1;
  for (std::size_t i = 0; i < factors.size(); ++i) {
    prod *= factors[i];
    weight[i] = n / prod;
  }
  // With n = 6 and factors 2, 3 the weights are 3 and 1, so k = 3 has the digits 1, 1 and stands
  // at 4. The cycle from 1 runs 1, 3, 4, 2, while 0 and 5 stay put.
  auto pos = [&](long k) {
    long r = 0;
    for (std::size_t i = 0; i < factors.size(); ++i) {
      r += (k % factors[i]) * weight[i];
      k /= factors[i];
    }
    return r;
  };
  const long inc = span / n;
  const long nouter = total / span;
  for (long outer = 0; outer < nouter; ++outer) {
    for (long inner = 0; inner < inc; ++inner) {
      const Line L{a, outer * span + inner, inc};
      moved.assign(static_cast<std::size_t>(n), false);
      for (long k0 = 0; k0 < n; ++k0) {
        if (moved[static_cast<std::size_t>(k0)]) continue;
        moved[static_cast<std::size_t>(k0)] = true;
        long next = pos(k0);
        if (next == k0) continue;
        // The first value of the cycle is overwritten by the first move, so it is kept aside and
        // stored where the cycle closes.
        const Complex first = L(k0);
        long cur = k0;
        while (next != k0) {
          L(cur) = L(next);
          moved[static_cast<std::size_t>(next)] = true;
          cur = next;
          next = pos(cur);
        }
        L(cur) = first;
      }
    }
  }
}

// On success the status is left as it was, so a caller that wants to read it must set it
// beforehand, as Mixed_Radix_FFTN does. No scaling is applied here either.
void Transform_Along_Axis(plat::Vector_View<Complex> a, long total, int n, long span, bool inverse, int* status) {
  if (n <= 1) return;
  if (span <= 0 || span % n != 0 || total < 0 || total % span != 0 || total > a.extent()) {
    if (status) *status = MIXED_RADIX_BAD_ARGUMENT;
    Set_Fourier_Error(" Transform_Along_Axis: the length, span and total do not describe the array");
    return;
  }
  const std::vector<int> factors = Mixed_Radix_Factors(n);
  const int maxfactor = *std::max_element(factors.begin(), factors.end());
  std::vector<Complex> buffer;
  std::vector<float> ct, st;
  std::vector<bool> moved;
  try {
    buffer.resize(2 * static_cast<std::size_t>(maxfactor));
    ct.resize(static_cast<std::size_t>(maxfactor));
    st.resize(static_cast<std::size_t>(maxfactor));
    moved.resize(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    // Without a status there is nowhere to report the failure, and the store on the next line
    // needs a non-null pointer, so this call must not come back.
    if (!status) Fourier_Allocation_Stop("the work storage of Transform_Along_Axis");
    *status = MIXED_RADIX_NO_STORAGE;
    return;
  }
  Radix_Butterflies(a, total, n, span, inverse, factors, buffer, ct, st);
  Digit_Reverse_Permute(a, total, n, span, factors, moved);
}

void Mixed_Radix_FFTN(plat::Vector_View<Complex> a, plat::Vector_View<const int> shape, Dimension_List dims,
                      bool inverse, int* status) {
  const int d = shape.extent();
  auto refuse = [&](const char* why) {
    if (status) *status = MIXED_RADIX_BAD_ARGUMENT;
    Set_Fourier_Error(std::string(" Mixed_Radix_FFTN: ") + why);
  };
  long total = 1;
  for (int i = 1; i <= d; ++i) {
    if (shape(i) < 0) return refuse("negative extent in the shape");
    total *= shape(i);
    // Tested after each extent, so the product is stopped soon after it passes the array size
    // rather than growing through the whole shape. All refusals come before the first write to the
    // array.
    if (total > a.extent()) return refuse("the array is shorter than its shape");
  }
  std::vector<int> chosen;
  if (dims) {
    const int nd = std::min(dims->extent(), d);
    for (int i = 1; i <= nd; ++i) {
      if ((*dims)(i) < 1 || (*dims)(i) > d) return refuse("dimension number outside the shape");
      chosen.push_back((*dims)(i));
    }
  } else {
    for (int i = 1; i <= d; ++i) chosen.push_back(i);
  }
  if (status) *status = MIXED_RADIX_OK;
  double p = 1.0;
  // A dimension listed twice is transformed twice and also counted twice here, which keeps the
  // scaling in step with the passes actually made.
  for (int e : chosen) p *= shape(e);
  if (total >= 1) {
    // The butterflies do not scale, so a forward and an inverse run together multiply by P.
    // Applying sqrt(1/P) in each cancels that: a 4 x 9 array is scaled by 1/6 each time, 1/36 in
    // all.
    const float f = std::sqrt(1.0f / static_cast<float>(p));
    for (long i = 1; i <= total; ++i) a(static_cast<int>(i)) = scaled(a(static_cast<int>(i)), f);
  }
  for (int e : chosen) {
    long span = 1;
    for (int i = 1; i <= e; ++i) span *= shape(i);
    Transform_Along_Axis(a, total, shape(e), span, inverse, status);
    // A failure here leaves the array scaled and the earlier dimensions already transformed.
    if (status && *status != 0) return;
  }
}

namespace {

template <int R>
plat::FArray<Complex, R> array_form(const plat::FArray<Complex, R>& x, Dimension_List dims, bool inverse) {
  plat::FArray<Complex, R> out = x;
  int shape[R];
  for (int i = 0; i < R; ++i) shape[i] = static_cast<int>(x.extent(i + 1));
  // Passing a status makes a failed allocation of the work storage return here instead of reaching
  // Fourier_Allocation_Stop. When the arguments are refused, the result is an unchanged copy of x.
  Mixed_Radix_FFTN(plat::Vector_View<Complex>(out.data(), static_cast<int>(out.size())),
                   plat::Vector_View<const int>(shape, R), dims, inverse, &array_form_status);
  return out;
}

}  // namespace

// One function per rank, because array_form is local to this file. The rank limits the list: here
// just its first entry is used, and it must be 1.
plat::FArray<Complex, 1> Mixed_Radix_FFT_1D(const plat::FArray<Complex, 1>& x, Dimension_List dims, bool inverse) {
  return array_form<1>(x, dims, inverse);
}
plat::FArray<Complex, 2> Mixed_Radix_FFT_2D(const plat::FArray<Complex, 2>& x, Dimension_List dims, bool inverse) {
  return array_form<2>(x, dims, inverse);
}
plat::FArray<Complex, 3> Mixed_Radix_FFT_3D(const plat::FArray<Complex, 3>& x, Dimension_List dims, bool inverse) {
  return array_form<3>(x, dims, inverse);
}
plat::FArray<Complex, 4> Mixed_Radix_FFT_4D(const plat::FArray<Complex, 4>& x, Dimension_List dims, bool inverse) {
  return array_form<4>(x, dims, inverse);
}
plat::FArray<Complex, 5> Mixed_Radix_FFT_5D(const plat::FArray<Complex, 5>& x, Dimension_List dims, bool inverse) {
  return array_form<5>(x, dims, inverse);
}
plat::FArray<Complex, 6> Mixed_Radix_FFT_6D(const plat::FArray<Complex, 6>& x, Dimension_List dims, bool inverse) {
  return array_form<6>(x, dims, inverse);
}
plat::FArray<Complex, 7> Mixed_Radix_FFT_7D(const plat::FArray<Complex, 7>& x, Dimension_List dims, bool inverse) {
  return array_form<7>(x, dims, inverse);
}

}  // namespace quarzel::fourier
