// Per-cycle results of a phase: the agreement factors of its reflections
// and its magnetic parameters.
#pragma once

namespace engine::lsq {

// Bragg and structure-factor R of every phase in every used pattern
// (listing: the cycle writes its ".out" lines; cycle: the current cycle).
void Phase_R_Factors(bool listing, int cycle);
// The Le Bail step alone: the intensities of every profile-matching phase
// of constant scale in every used profile pattern are set to their shares of
// the observed profile calculated last (the calculated profile YC must be
// that of the current intensities), without agreement factors or lines.
// True when some phase took it.
bool Le_Bail_Step();
// The Le Bail step repeated at the profile calculated last, without
// calculating it again, until no intensity of a profile-matching phase of
// the reduced step's pattern changes by more than tolerance of its value
// (or of a thousandth of the strongest when it is smaller), at most
// max_steps times, those at 0 or below raised first; gives the steps taken
// (0 when there is no such phase) and the largest change of the last.  The
// calculated profile YC is that of the intensities before the call, and is
// not calculated again.
int Le_Bail_Fixed_Point(int max_steps, double tolerance, double& change);

namespace detail {
// The four sums of the last agreement factors of a phase in a pattern:
// sum Io, sum |Io - Ic|, sum Fo, sum |Fo - Fc| (zeros before any).
struct Phase_Agreement_Sums {
  float io = 0.0f, dio = 0.0f, fo = 0.0f, dfo = 0.0f;
};
Phase_Agreement_Sums Last_Agreement_Sums(int phase, int pattern);
}  // namespace detail

// The magnetic part of the cycle results of phase (nat atoms, atom_offset
// atoms before it): domains, moments moved and listed, moment table and
// magnetization.  spherical_moments 1 selects the spherical and helical
// layouts; the first-slot records are the shared Recorded_Flags.
void Output_Magnetic_Parameters(int nat, int phase, int atom_offset, int& clamp_count,
                                int spherical_moments, bool listing, bool final_flag);

}  // namespace engine::lsq
