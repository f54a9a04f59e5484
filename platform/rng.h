// The uniform random-number source of the platform.
//
// L'Ecuyer's combined multiplicative congruential generator (P. L'Ecuyer,
// "Efficient and portable combined random number generators", Comm. ACM 31
// (1988) 742-749, the two-generator form):
//
//   s1 <- 40014 * s1 mod 2147483563
//   s2 <- 40692 * s2 mod 2147483399
//   z  <- s1 - s2, plus 2147483562 when below 1
//   u  =  z / 2147483563
//
// The seed is the pair (s1, s2).  Every step is exact 64-bit integer
// arithmetic, so a seed gives the same sequence on every machine.  The
// period is about 2.3E18.  The source starts from DEFAULT_SEED at program
// start.  One thread: the state is process-wide and unguarded.
#pragma once

#include <array>
#include <span>
#include <vector>

namespace plat::rng {

// Number of integers in a seed.
inline constexpr int SEED_SIZE = 2;
// Moduli of the two component generators; s1 lies in 1..M1-1, s2 in 1..M2-1.
inline constexpr int M1 = 2147483563;
inline constexpr int M2 = 2147483399;
// The seed at program start.
inline constexpr std::array<int, SEED_SIZE> DEFAULT_SEED{12345, 67890};

int seed_size();

// Sets the seed from the first SEED_SIZE integers.  Each integer is mapped
// into its component's range 1..M-1: values already in the range are kept,
// any other value s becomes 1 + ((s - 1) mod (M - 1)) taken non-negative
// (so 0 becomes M - 1 and -1 becomes M - 2).  With fewer than SEED_SIZE
// integers nothing changes and the result is false.
bool put_seed(std::span<const int> seed);

// The current seed; putting it back continues the same sequence.
std::vector<int> get_seed();

// Next uniform draw in single precision, 0 < u <= 1 (z / 2147483563 rounded
// to the nearest float, so the largest values of z give exactly 1).
float uniform();

}  // namespace plat::rng
