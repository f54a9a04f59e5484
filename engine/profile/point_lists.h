// Reflection-to-point lists of a pattern and the background at a point.
#pragma once

#include <bit>
#include <cstdint>

namespace engine::profile {

// Fills KR(1..n_points, pattern): for every point the first and the last
// reflection (in the sorted order of the pattern) whose profile range
// covers it, packed as first + MaxREFLX * last; 0 for a point that no
// reflection reaches, MaxREFLX for a point of an excluded region.  Sorts
// the pattern's reflections over all phases first when the job has more
// than one phase, writes the reflection listing (Ls3) and the point listing
// (Ls2 = 1) on the run listing, and stops the run on excessive overlap, on
// a pattern without any covered point and on the two parameter-usage rules.
void Reflection_Point_Lists(int pattern, int n_points);

// The first and the last reflection of a packed entry kr of KR, kr % R and
// (kr / R) % R for R = MaxREFLX (R >= 1), for the loops over every point of
// a pattern: the quotient of an entry from 0 up by a multiply and a shift
// rather than a division, exact for every such entry (the multiplier
// ceil(2^(31 + l) / R), 2^l >= R, gives floor(kr / R) for 0 <= kr < 2^31),
// a negative entry by division.
class Packed_Span_Reader {
 public:
  explicit Packed_Span_Reader(int r)
      : r_(r),
        shift_(31 + std::bit_width(static_cast<std::uint32_t>(r - 1))),
        multiplier_(((std::uint64_t{1} << shift_) + static_cast<std::uint64_t>(r) - 1) / static_cast<std::uint64_t>(r)) {}
  void operator()(int kr, int& first, int& last) const {
    const int q = kr >= 0 ? static_cast<int>((static_cast<std::uint64_t>(kr) * multiplier_) >> shift_) : kr / r_;
    first = kr - q * r_;
    last = q >= 0 && q < r_ ? q : q % r_;
  }

 private:
  int r_;
  int shift_;
  std::uint64_t multiplier_;
};

// The background of point i of pattern: BK(i), or for a pattern whose
// background code was given as +1 the tabulated curve BK transformed by the
// coefficients a, b, c, d of pattern parameters 14 to 17.
float Background_At_Point(int i, int pattern);

// Where the transformed abscissa x' = (1 + c) TXV(i) + d of point i falls
// on the tabulated curve of such a pattern: the interval n (1 to N_Points -
// 1, beyond the ends the first or the last) and the fraction f of it (below
// 0 or above 1 beyond the ends), and dr = df/dx'.  With equal steps the
// interval follows from the step; otherwise it is looked up among the
// abscissas of the points.  Needs at least two points.
struct Transform_Point {
  int n = 1;
  float f = 0.0f;
  float dr = 0.0f;
};
Transform_Point Background_Transform_Point(int i, int pattern);

// The points i1 to i2 of excluded region r of pattern, among its first n
// points: exactly those whose abscissa TXV lies in low <= x <= high, for
// equal and unequal steps alike (i1 > i2 when there is none, or when the
// limits are not numbers).
void Excluded_Points(int pattern, int region, int n, int& i1, int& i2);

// Phase number of a packed reflection identity (IREFS).
int Phase_Of_Reflection(int irefs);

}  // namespace engine::profile
