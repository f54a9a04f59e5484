// Merging of equivalent integrated intensities into one value per unique
// reflection, with the data-reduction listing ".mrg".
//
// The observations are sorted by sin(theta)/lambda (through an unformatted
// scratch file on unit 199); each observation not yet grouped opens a group
// with the later ones of the same sin(theta)/lambda (within 1E-5) that are
// equivalent to it.  A group's value is the mean weighted by 1/sigma^2 (a
// sigma below 1E-6 weighs as 1E-6) and its sigma the larger of the scatter
// and the sum of the sigmas of the positions it spans divided by
// max(1, Fin - Ini).  The listing (unit 201) shows every group, the final
// list and the internal agreement of the groups with more than one member.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "quarzel/symmetry/symmetry_group.h"

namespace engine::sxtal {

// The Fourier file of Fou 5 open on unit: records (3i4,5f14.6) h, k, l, Fc,
// phi, Fo, sigma, s; a line that is not such a record ends the list (the
// listing says so).  Equivalence by the space group of phase, Friedel mates
// equivalent unless Job of pattern 1 is 0.  The file is rewritten with the
// merged list (3i4,2f14.8,f12.4: h, k, l, <F>, Fc, phi) and left open.
// Listing: Job_Code + ".mrg".
void Merge_Equivalents(int unit, int phase);

// The observations of phase in pattern from the reflection arrays; two are
// equivalent when their calculated values (FF x twin scale x CORR) differ by
// less than 1E-4.  Writes base + ".mrg" and base + "_merged.int" (unit 15,
// left open), base = Job_Code + "_" + phase + "_" + pattern (a number above
// 9 written as "*"); rf receives the RF (%) of the merged values against the
// calculated ones.
void Merge_Equivalents_K(int pattern, int phase, float& rf);

// ---- The grouping itself (also used by the benchmark) ------------------------------

struct Merge_Entry {
  int h = 0, k = 0, l = 0, ivk = 0, cod = 0;
  float fc = 0.0f, phi = 0.0f, fo = 0.0f, sigma = 0.0f, s = 0.0f;
};

struct Merge_Group {
  int ini = 0, fin = 0, neqv = 0;  // positions 1-based in the sorted list
  int first_found = 0;             // its neqv positions in found, in the order found
  float mean = 0.0f, sigma = 0.0f;
};

struct Merge_Statistics {
  int m = 0;  // observations in groups of more than one
  float r_internal = 0.0f, r_weighted = 0.0f, average_sigma = 0.0f;
};

// Groups the list, which must already be in ascending order of s; mark
// receives for each position the first position of its group (a later group
// may take over an equivalent position), found the positions of each group
// in the order found.  equivalent(i, j) compares positions (0-based);
// transitive: it is an equivalence relation, so that a scan need not look
// at positions already grouped (the groups come out the same).
template <class Eq>
void Group_Sorted(const std::vector<Merge_Entry>& e, Eq equivalent, std::vector<int>& mark,
                  std::vector<Merge_Group>& groups, std::vector<int>& found, Merge_Statistics& stats,
                  bool transitive);

// Symmetry equivalence of two reflections, as Hkl_Equivalent decides it
// (k = h R for an operator R of the group, or -k with Friedel), with the
// images of the last first reflection kept: the grouping compares one
// reflection with many.
class Hkl_Equivalence {
 public:
  Hkl_Equivalence(const quarzel::symmetry::Space_Group_Type& group, bool friedel);
  bool operator()(int h, int k, int l, int h2, int k2, int l2) {
    if (!have_ || h != last_[0] || k != last_[1] || l != last_[2]) Images(h, k, l);
    // A bisection without branches on the data (the answers follow no
    // pattern): b ends on the last image not above the key.
    const std::int64_t key = Pack(h2, k2, l2);
    const std::int64_t* b = images_.data();
    std::size_t len = images_.size();
    if (len == 0) return false;
    while (len > 1) {
      const std::size_t half = len / 2;
      b = b[half] <= key ? b + half : b;
      len -= half;
    }
    return *b == key;
  }

 private:
  static std::int64_t Pack(int h, int k, int l) {
    return (static_cast<std::int64_t>(h) + 1000000) * 4000000000000LL +
           (static_cast<std::int64_t>(k) + 1000000) * 2000000LL + (static_cast<std::int64_t>(l) + 1000000);
  }
  // The sorted images of (h k l), kept as the last first reflection.
  void Images(int h, int k, int l);

  // The distinct rotation parts of the operators (centring translations
  // repeat them), each row after row.
  std::vector<std::array<int, 9>> rotations_;
  bool friedel_;
  bool have_ = false;
  int last_[3] = {};
  std::vector<std::int64_t> images_;  // sorted packed images of last_
};

// The weight 1/sigma^2 of an observation.
inline double Merge_Weight(float sigma) {
  const double s = sigma < 1.0e-6f ? 1.0e-6 : static_cast<double>(sigma);
  return 1.0 / (s * s);
}

}  // namespace engine::sxtal

#include "engine/sxtal/merge_grouping.inl"
