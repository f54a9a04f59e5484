/*
 * Transforms a three-dimensional complex grid with fast Fourier passes along its three axes,
 * working on a separate copy so that the caller's grid is written only at the very end. HFFT
 * checks the extents and the flag, builds one sine and bit-reversal table sized by the longest
 * axis, and runs transform_line over the lines of each axis in turn. Each line comes out in
 * bit-reversed order, so a single exchange pass after the third axis restores natural order on all
 * axes together. The kernel knows just the positive exponent; the negative one is reached by
 * conjugating before and after.
 */
#include "quarzel/scattering/fourier_grid.h"

#include <cmath>
#include <new>
#include <vector>

namespace quarzel::fourier {

namespace {

struct Cx {
  float re, im;
};

inline Cx cmul(Cx a, Cx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline Cx cadd(Cx a, Cx b) { return {a.re + b.re, a.im + b.im}; }
inline Cx csub(Cx a, Cx b) { return {a.re - b.re, a.im - b.im}; }
// i times a
inline Cx cmuli(Cx a) { return {-a.im, a.re}; }

// One set of tables serves all three axes. transform_line takes its angles through inv as
// fractions of a quarter turn, and these fractions do not depend on the length of the axis, so a
// short axis simply uses fewer leading entries.
struct Tables {
  int mt = 0;
  long nt = 0;
  std::vector<float> s;    // S(1..NT): S(k) = sin(k pi / (2 NT))
  std::vector<long> inv;   // INV(1..NT): MT-bit reversal of k - 1

  // Quarter-wave lookup of exp(+i pi m / (2 NT)) for 0 <= m < 4 NT.
  Cx rotation(long m) const {
    if (m < nt) return {s[static_cast<std::size_t>(nt - m)], s[static_cast<std::size_t>(m)]};
    if (m == nt) return {0.0f, 1.0f};
    if (m < 2 * nt) return {-s[static_cast<std::size_t>(m - nt)], s[static_cast<std::size_t>(2 * nt - m)]};
    if (m == 2 * nt) return {-1.0f, 0.0f};
    // Third quadrant, valid up to m = 3 NT. The largest m that transform_line passes is 3e with e
    // at most NT - 1, so the index 3 NT - m stays positive.
    return {-s[static_cast<std::size_t>(3 * nt - m)], -s[static_cast<std::size_t>(m - 2 * nt)]};
  }

  // The m-bit reversal of j, for an axis of length n = 2^m.
  long reverse(long j, int m, long n) const {
    // An axis may have up to two more bits than the table. The low MT bits of j are reversed and
    // moved up, and the high bits h are first shifted to the top of a table index so that their
    // reversal lands at the bottom. With NT = 4, n = 8, j = 6: h = 1 and l = 2 give 1 * 2 + 1 = 3,
    // which is 110 turned into 011.
    if (m >= mt) {
      const long h = j / nt, l = j % nt;
      return inv[static_cast<std::size_t>(l + 1)] * (n / nt) + inv[static_cast<std::size_t>(h * nt * nt / n + 1)];
    }
    // With fewer bits than the table, the MT-bit reversal ends in zeros, which the division drops.
    return inv[static_cast<std::size_t>(j + 1)] / (nt / n);
  }
};

void build_tables(Tables& t) {
  const long nt = t.nt;
  std::vector<float>& s = t.s;
  s[static_cast<std::size_t>(nt / 2)] = 0.70710677f;
  float theta = 0.7853982f;
  long jstep = nt, jdif = nt / 2;
  for (int l = 2; l <= t.mt; ++l) {
    theta = theta * 0.5f;
    const long jstep2 = jstep;
    jstep = jdif;
    jdif = jstep / 2;
    s[static_cast<std::size_t>(jdif)] = std::sin(theta);
    s[static_cast<std::size_t>(nt - jdif)] = std::cos(theta);
    // Fills the odd multiples of jdif from coarser entries by sin(a + b) = sin a cos b + cos a sin
    // b, reading cos a as s[nt - a]. The passes must therefore run from coarse to fine. The first
    // and last odd multiples were set directly above.
    for (long j = jstep; j <= nt - jstep2; j += jstep) {
      s[static_cast<std::size_t>(j + jdif)] =
          s[static_cast<std::size_t>(j)] * s[static_cast<std::size_t>(nt - jdif)] +
          s[static_cast<std::size_t>(jdif)] * s[static_cast<std::size_t>(nt - j)];
    }
  }
  std::vector<long>& inv = t.inv;
  inv[1] = 0;
  long h = nt / 2, p = 1;
  // Each round doubles the filled part: setting the next higher bit of the index adds the next
  // lower bit h to the reversal. For NT = 4 the entries become 0, 2, 1, 3.
  for (int r = 1; r <= t.mt; ++r) {
    inv[static_cast<std::size_t>(p + 1)] = h;
    for (long j = 2; j <= p; ++j) inv[static_cast<std::size_t>(j + p)] = inv[static_cast<std::size_t>(j)] + h;
    h = h / 2;
    p = p * 2;
  }
}

// One line of n = 2^m elements, stride apart, transformed with the positive
// exponent into bit-reversed order.
void transform_line(Cx* a, long stride, long n, int m, const Tables& t) {
  auto at = [&](long p) -> Cx& { return a[p * stride]; };
  long q, g;
  // An odd exponent cannot be made of radix-4 passes alone, so one radix-2 pass goes first and
  // leaves two groups. For n = 32 the radix-4 passes then run with q = 4, g = 2 and q = 1, g = 8.
  if (m % 2 == 1) {
    const long half = n / 2;
    for (long p = 0; p < half; ++p) {
      const Cx x = at(p), y = at(p + half);
      at(p) = cadd(x, y);
      at(p + half) = csub(x, y);
    }
    q = n / 8;
    g = 2;
  } else {
    q = n / 4;
    g = 1;
  }
  const float root2 = 1.4142135f;
  while (q >= 1) {
    for (long jb = 0; jb < g; ++jb) {
      const long start = jb * 4 * q;
      Cx w{1.0f, 0.0f}, w2{1.0f, 0.0f}, w3{1.0f, 0.0f};
      // Groups 0 and 1 have the fixed rotations 1 and exp(i pi/4) and are handled below without
      // the tables. Later groups take the angle from inv because the groups themselves stand in
      // bit-reversed order.
      if (jb >= 2) {
        const long e = t.inv[static_cast<std::size_t>(jb + 1)];
        w = {t.s[static_cast<std::size_t>(t.nt - e)], t.s[static_cast<std::size_t>(e)]};
        w2 = t.rotation(2 * e);
        w3 = t.rotation(3 * e);
      }
      for (long p = start; p < start + q; ++p) {
        const Cx a0 = at(p), b = at(p + q), c = at(p + 2 * q), d = at(p + 3 * q);
        Cx cp, bpd, bmd;
        if (jb == 0) {
          cp = c;
          bpd = cadd(b, d);
          bmd = csub(b, d);
        } else if (jb == 1) {
          cp = cmuli(c);
          // b (1 + i) and d (-1 + i)
          const Cx b1{b.re - b.im, b.re + b.im};
          const Cx d1{-d.re - d.im, d.re - d.im};
          bpd = {(b1.re + d1.re) / root2, (b1.im + d1.im) / root2};
          bmd = {(b1.re - d1.re) / root2, (b1.im - d1.im) / root2};
        } else {
          cp = cmul(c, w2);
          const Cx bp = cmul(b, w), dp = cmul(d, w3);
          bpd = cadd(bp, dp);
          bmd = csub(bp, dp);
        }
        const Cx apc = cadd(a0, cp), amc = csub(a0, cp);
        // The results are stored in the order of frequencies 0, 2, 1, 3. That makes one radix-4
        // pass equal to two radix-2 passes, so the final order is a plain bit reversal whether or
        // not a radix-2 pass came first.
        at(p) = cadd(apc, bpd);
        at(p + q) = csub(apc, bpd);
        at(p + 2 * q) = cadd(amc, cmuli(bmd));
        at(p + 3 * q) = csub(amc, cmuli(bmd));
      }
    }
    q = q / 4;
    g = g * 4;
  }
}

}  // namespace

void HFFT(plat::Array3_View<Complex> grid, int flag, int& status) {
  long n[3];
  int m[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) n[i] = grid.extent(i + 1) < 0 ? 0 : grid.extent(i + 1);
  for (int j = 3; j <= 20; ++j) {
    for (int i = 0; i < 3; ++i) {
      if (n[i] == (1L << j)) m[i] = j;
    }
    if (m[0] && m[1] && m[2]) break;
  }
  if (!(m[0] && m[1] && m[2])) {
    status = HFFT_BAD_EXTENT;
    return;
  }
  if (flag < -1 || flag > 1) {
    // Without the tables, which only the flags -1, 0 and +1 build, there is
    // no transform to do.
    status = HFFT_BAD_FLAG;
    return;
  }
  status = HFFT_OK;

  Tables t;
  const int mmax = std::max(m[0], std::max(m[1], m[2]));
  // The last pass has n/4 groups, so a quarter of the longest extent is enough for the table. The
  // floor of 2 keeps NT at 4 when the longest extent is 8.
  t.mt = std::max(2, mmax - 2);
  t.nt = 1L << t.mt;
  std::vector<Cx> w;
  const long total = n[0] * n[1] * n[2];
  try {
    t.s.assign(static_cast<std::size_t>(t.nt + 1), 0.0f);
    t.inv.assign(static_cast<std::size_t>(t.nt + 1), 0);
    if (flag != 0) w.resize(static_cast<std::size_t>(total));
  } catch (const std::bad_alloc&) {
    Fourier_Allocation_Stop("the work grid of HFFT");
  }
  build_tables(t);
  if (flag == 0) return;

  for (int k3 = 1; k3 <= n[2]; ++k3) {
    for (int k2 = 1; k2 <= n[1]; ++k2) {
      for (int k1 = 1; k1 <= n[0]; ++k1) {
        const Complex v = grid(k1, k2, k3);
        w[static_cast<std::size_t>((k1 - 1) + n[0] * ((k2 - 1) + n[1] * (k3 - 1)))] = {v.real(), v.imag()};
      }
    }
  }
  if (flag == -1) {
    const float nn = static_cast<float>(n[0]) * static_cast<float>(n[1]) * static_cast<float>(n[2]);
    // Conjugates and scales in one step. The divisor is a power of two, so it is exact as a float.
    for (Cx& c : w) c = {c.re / nn, c.im / -nn};
  }
  // Axis 1, then 2, then 3: every line along the axis.
  const long stride[3] = {1, n[0], n[0] * n[1]};
  for (int ax = 0; ax < 3; ++ax) {
    const long nlines = total / n[ax];
    for (long line = 0; line < nlines; ++line) {
      // The line's first element: the line number split around the axis.
      const long below = line % stride[ax], above = line / stride[ax];
      Cx* first = w.data() + below + above * stride[ax] * n[ax];
      transform_line(first, stride[ax], n[ax], m[ax], t);
    }
  }
  // Natural order: exchange each element with the one at its bit-reversed
  // position, once per pair.
  for (long j3 = 0; j3 < n[2]; ++j3) {
    const long r3 = t.reverse(j3, m[2], n[2]);
    for (long j2 = 0; j2 < n[1]; ++j2) {
      const long r2 = t.reverse(j2, m[1], n[1]);
      for (long j1 = 0; j1 < n[0]; ++j1) {
        const long r1 = t.reverse(j1, m[0], n[0]);
        const long target = j1 + n[0] * (j2 + n[1] * j3);
        const long source = r1 + n[0] * (r2 + n[1] * r3);
        // Bit reversal is its own inverse, so testing for source > target swaps each pair once;
        // without the test the second visit would undo the first.
        if (source > target) std::swap(w[static_cast<std::size_t>(target)], w[static_cast<std::size_t>(source)]);
      }
    }
  }
  if (flag == -1) {
    for (Cx& c : w) c.im = -c.im;
  }
  for (int k3 = 1; k3 <= n[2]; ++k3) {
    for (int k2 = 1; k2 <= n[1]; ++k2) {
      for (int k1 = 1; k1 <= n[0]; ++k1) {
        const Cx& c = w[static_cast<std::size_t>((k1 - 1) + n[0] * ((k2 - 1) + n[1] * (k3 - 1)))];
        grid(k1, k2, k3) = Complex(c.re, c.im);
      }
    }
  }
}

}  // namespace quarzel::fourier
