// Constant tables of the harmonics module: the density normalisation
// factors, the combinations of real harmonics that make the cubic harmonics,
// and the cubic harmonics that each cubic point group allows.
#pragma once

namespace quarzel::harmonics {

// Factor that turns the real harmonic y(l, m, p) into a density function whose
// integral of |d| over the unit sphere is 1 for l = 0 and 2 for l > 0:
// [l][m][0] for cosine harmonics, [l][m][1] for sine harmonics, l, m = 0..10
// (0 for m > l and for the sine harmonics with m = 0).
extern const double Density_Norm_Factors[11][11][2];

struct Cubic_Term {
  int m;         // order of the real harmonic y(l, m, .)
  bool sine;     // sine harmonic (else cosine)
  float coef;
};

// K(l, j) = sum of coef * y(l, m, c|s) over the terms, added in this order.
// j: 0 for a degree with one cubic harmonic, 1 for the first, 2 for the
// second of a degree with two.
struct Cubic_Combination {
  int l;
  int j;
  int nterms;
  Cubic_Term terms[6];
};
extern const Cubic_Combination Cubic_Combinations[20];

// One cubic point group: its symbol, the allowed (l, j) pairs and the two
// lines that announce them.
struct Cubic_Group_Entry {
  const char* group;
  int count;
  int pairs[11][2];
  const char* heading;
  const char* count_line;
};
extern const Cubic_Group_Entry Cubic_Groups[5];

}  // namespace quarzel::harmonics
