// Scale factors, domain fractions, extinction and lambda/2 parameter of a
// phase whose pattern carries integrated intensities, in the cycle listing
// and the summary.
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/lsq/profile_items.h"
#include "engine/lsq/profile_parameters.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"

namespace engine::lsq {

namespace st = engine::state;
namespace fio = plat::fio;
using namespace items;

// Writes the scale factors, domain fractions and extinction parameters of one phase in one
// pattern, with shifts in the cycle listing and without them in the summary. A phase with domains
// gets one scale factor plus fractions, the last of which is derived from the others; a phase
// without domains gets its scale factors in groups of six. The derived fractions are kept in these
// two vectors, which List_Integrated_Scales fills and Summarize_Integrated_Scales only reads, so
// the listing of a phase must come before its summary.
plat::FVec<float, MAX_DOMAIN_FRACTIONS> Domain_Fraction{}, Domain_Sigma{};

namespace {

// Scale factors 1 to 24; domain fractions 1 to 23 are factors 2 to 24.
constexpr int SCALE_SLOTS[24] = {1,  2,  3,  4,  5,  12, 20, 21, 22, 23, 24, 25,
                                 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38};
// One less than the scale slots, since the first slot holds the overall scale. 23 stored fractions
// are enough for 24 domains, as the last follows from the sum being one.
constexpr int FRACTION_SLOTS = 23;

// The 1-based k indexes the 0-based table directly, which skips the overall scale in entry 0: k =
// 5 gives slot 12, k = 6 gives slot 20.
int Fraction_Slot(int k) { return SCALE_SLOTS[k]; }

constexpr std::string_view DOMAIN_WARNING =
    " WARNING, more than 24 domains: the domain fractions are not listed";

// A group of scale factors (first index into SCALE_SLOTS, count) under its
// text, with triples or pairs.
void Group(int unit, const char* text, int first, int count, int pattern, int phase, bool triples) {
  Items it{text};
  for (int i = first; i < first + count; ++i) {
    it.emplace_back("     ");
    if (triples)
      Triple(it, pattern, phase, SCALE_SLOTS[i]);
    else
      Pair(it, pattern, phase, SCALE_SLOTS[i]);
  }
  // The repeat count must match the blank-and-values sets added above: six triples give
  // "(/,A,/,6(A,3F16.6,/))".
  const std::string fmt = "(/,A,/," + std::to_string(count) + (triples ? "(A,3F16.6,/))" : "(A,2F16.6,/))");
  fio::write(unit, fmt, it);
}

// The scale-factor groups of a phase without domains.
void Scale_Groups(int unit, int pattern, int phase, bool triples) {
  // Groups are written whole: with n = 13 the third group appears with all six of its lines.
  const int n = st::Num_ScaleFact(phase, pattern);
  Group(unit, " => Scale factors ( 1: 6): ", 0, 6, pattern, phase, triples);
  if (n > 6) Group(unit, " => Scale factors ( 7:12): ", 6, 6, pattern, phase, triples);
  if (n > 12) Group(unit, " => Scale factors (13:18): ", 12, 6, pattern, phase, triples);
  if (n > 18) Group(unit, " => Scale factors (19:24): ", 18, 6, pattern, phase, triples);
}

// Covers slots 13 to 19, which SCALE_SLOTS leaves out; the 7 in both formats is tied to that
// range.
void Extinction(int unit, const char* text, int pattern, int phase, bool triples) {
  Items it{text};
  for (int s = 13; s <= 19; ++s) {
    it.emplace_back("     ");
    if (triples)
      Triple(it, pattern, phase, s);
    else
      Pair(it, pattern, phase, s);
  }
  fio::write(unit, triples ? "(/,A,/,7(A,3F16.6,/))" : "(/,A,/,7(A,2F16.6,/))", it);
}

// The fractions of the slots and the last one derived from the others.
void Derive_Domain_Fractions(int pattern, int phase, int n) {
  for (int k = 1; k <= FRACTION_SLOTS; ++k) {
    Domain_Fraction(k) = Value(pattern, phase, Fraction_Slot(k));
    Domain_Sigma(k) = Slot_Sigma(Fraction_Slot(k));
  }
  // A single domain has no free fraction, so whatever its slot holds is replaced by exactly one.
  if (n == 1) {
    Domain_Fraction(1) = 1.0f;
    Domain_Sigma(1) = 0.0f;
    return;
  }
  float sum = 0.0f, var = 0.0f;
  for (int k = 1; k < n; ++k) {
    sum += Domain_Fraction(k);
    var += Domain_Sigma(k) * Domain_Sigma(k);
  }
  // Replaces the value read from slot n, if there was one. With n = 3, fractions 0.5 and 0.3 and
  // sigmas 0.03 and 0.04 give 0.2 and 0.05; the variances add without covariance terms.
  Domain_Fraction(n) = 1.0f - sum;
  Domain_Sigma(n) = std::sqrt(var);
}

}  // namespace

void List_Integrated_Scales(int pattern, int phase) {
  const int n = st::N_Domains(phase);
  if (n > 0) {
    // Beyond this bound entry n would lie outside the vectors, so nothing is derived and a warning
    // replaces the last fraction.
    const bool fits = n <= MAX_DOMAIN_FRACTIONS;
    if (fits) Derive_Domain_Fractions(pattern, phase, n);
    {
      Items it{" => Scale factor : "};
      Triple(it, pattern, phase, 1);
      fio::write(LISTING, "(/,A,3F16.6,/)", it);
    }
    {
      Items it{" => Domain Fractions ( 1: 5): "};
      for (int i = 1; i <= 5; ++i) {
        it.emplace_back("     ");
        Triple(it, pattern, phase, SCALE_SLOTS[i]);
      }
      fio::write(LISTING, "(/,A,/,5(A,3F16.6,/))", it);
    }
    // Fraction n is derived, so fraction 6 is a stored one only from n = 7 on; the later
    // thresholds follow the same rule.
    if (n > 6) Group(LISTING, " => Domain Fractions ( 6:11): ", 6, 6, pattern, phase, true);
    if (n > 12) Group(LISTING, " => Domain Fractions (12:17): ", 12, 6, pattern, phase, true);
    if (n > 18) Group(LISTING, " => Domain Fractions (18:23): ", 18, 6, pattern, phase, true);
    if (fits) {
      fio::write(LISTING, "(A,I2,A,2F16.6,/)",
                 {" => Domain Fraction  ( ", n, "): ", Domain_Fraction(n), Domain_Sigma(n)});
    } else {
      Count_Warning(DOMAIN_WARNING, true, false);
    }
  } else {
    Scale_Groups(LISTING, pattern, phase, true);
  }
  Extinction(LISTING, " => Extinction Parameters: ", pattern, phase, true);
  if (st::Uni(pattern) != 10) {
    fio::write(LISTING, "(/,A)", {" => Lambda/2 param: "});
    Items it{"      "};
    Triple(it, pattern, phase, 35);
    fio::write(LISTING, "(A,3F16.6)", it);
  }
}

void Summarize_Integrated_Scales(int pattern, int phase) {
  fio::write(SUMMARY, "(/,A,/,/)", {" ==> OVERALL PARAMETERS:"});
  const int n = st::N_Domains(phase);
  if (n > 0) {
    Items it{" => Scale factor           : "};
    Pair(it, pattern, phase, 1);
    fio::write(SUMMARY, "(/,A,2F16.6,/)", it);
    // These values come from the last derivation, not from the slots, and nothing here checks that
    // it was for this phase.
    if (n <= MAX_DOMAIN_FRACTIONS) {
      for (int k = 1; k <= n; ++k)
        fio::write(SUMMARY, "(A,I2,A,2F16.6)",
                   {" => Domain fraction ( ", k, "):  ", Domain_Fraction(k), Domain_Sigma(k)});
    } else {
      Count_Warning(DOMAIN_WARNING, false, true);
    }
  } else {
    Scale_Groups(SUMMARY, pattern, phase, false);
  }
  Extinction(SUMMARY, " => Extinction parameters: ", pattern, phase, false);
}

}  // namespace engine::lsq
