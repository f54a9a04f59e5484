// Speed of the TLS rigid-body structure factor with derivatives against the
// crystal structure factor of the same atoms as free anisotropic atoms, for
// 20, 200 and 800 atoms (TLS groups of ten atoms) in P 21 21 21, 2000
// reflections each, every group, TLS and atom parameter refined.  The phase
// sits at the end of the 830-atom table, so that work storage sized by the
// table instead of the phase would show at 20 atoms.  Prints the time per
// reflection of both routines and their ratio; exits with status 1 when a
// ratio reaches 3.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "engine/strfac/crystal_strfac.h"
#include "engine/strfac/tls_fixture.h"

namespace st = engine::state;
namespace sf = engine::strfac;

namespace {

// Times two structure-factor routines on the same atoms and the same reflections, one problem size
// after another. main calls run once per size with one shared generator, prints a row and turns
// the ratios into the exit status. run builds a job in the engine's global tables, times the TLS
// routine, then rewrites the same atom entries as free atoms and times the crystal routine. The
// order matters, because the betas of the second half are computed from the rigid groups and TLS
// tensors of the first.
constexpr int REFLECTIONS = 2000;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Timing {
  double tls_us, crystal_us;
};

// Each time returned is the fastest of three passes over the reflections, which discards passes
// slowed by other programs.
Timing run(int atoms, std::mt19937& rng) {
  std::uniform_real_distribution<float> u01(0.0f, 1.0f);
  tls_fixture::start_job(1, 3000);
  sf::TLS_Orientation_Done = true;
  tls_fixture::set_phase(1, "P 2ac 2ab", 9.1f, 10.3f, 11.7f, 90.0f, 90.0f, 90.0f);
  tls_fixture::set_species(1, {3.0485f, 13.2771f, 2.2868f, 5.7011f, 1.5463f, 0.3239f, 0.867f, 32.9089f, 0.2508f}, 0.0f, 0.1f);
  // The atoms fill the last entries of the table: with 830 entries and 20 atoms the offset is 810,
  // so iat runs from 811 to 830.
  const int offset = st::MAX_ATOMS - atoms;
  int code = 0;
  // Hands out consecutive codes from 1, so no two parameters share one; code is captured by
  // reference and can be restarted.
  auto refine = [&](int slot, int iat) {
    st::Xl_Code(slot, iat) = ++code;
    st::Xl_Mult(slot, iat) = 1.0f;
  };
  for (int k = 0; k < atoms; ++k) {
    const int iat = offset + k + 1;
    const int member = k % 10 + 1;
    // Two letters number the group, the first running fastest: k = 259 gives ZA10 and k = 260
    // gives AB1.
    const char prefix[3] = {static_cast<char>('A' + (k / 10) % 26), static_cast<char>('A' + (k / 260)), 0};
    tls_fixture::set_atom(iat, std::string(prefix) + std::to_string(member), "C", 0, 1,
                          {{9, 0.8f + 1.5f * u01(rng)}, {10, 3.1f * u01(rng)}, {11, 6.2f * u01(rng)}, {4, 0.5f}});
    // Only the first of every ten atoms carries these group values; its slot 6 is set but gets no
    // code.
    if (member == 1) {
      for (auto [s, v] : {std::pair{6, 5.01f}, {7, 3.0f * u01(rng)}, {8, 6.0f * u01(rng)}, {15, 6.0f * u01(rng)},
                          {12, u01(rng)}, {13, u01(rng)}, {14, u01(rng)}})
        st::xl(s, iat) = v;
      for (int s : {7, 8, 15, 12, 13, 14}) refine(s, iat);
    }
    for (int s : {4, 5, 9, 10, 11}) refine(s, iat);
  }
  const int groups = (atoms + 9) / 10;
  for (int g = 0; g < groups; ++g) {
    const float p[21] = {0.011f, 0.014f, 0.009f, 0.002f, -0.001f, 0.003f, 0.0021f, 0.0034f, 0.0017f, 0.0004f, -0.0006f,
                         0.0003f, 0.0011f, 0.0f, -0.0007f, 0.0012f, -0.0004f, 0.0009f, 0.0005f, -0.0013f, 0.0008f};
    // Each group owns 21 consecutive slots, 98 to 118 for g = 0 and 119 to 139 for g = 1; the
    // codes below must use the same start.
    tls_fixture::set_tls(1, 98 + 21 * g, p);
    for (int q = 0; q < 21; ++q) {
      st::Phase_Param_Code(1, 98 + 21 * g + q, 1) = ++code;
      st::Phase_Param_Mult(1, 98 + 21 * g + q, 1) = 1.0f;
    }
  }
  st::N_Refined = code;
  st::No_Structural_Codes(1) = false;
  const int nop = st::Nsym(1), cen = st::Cen(1);
  std::vector<plat::FVec<float, 3>> hkl;
  std::vector<float> s2;
  std::uniform_int_distribution<int> hd(-9, 9);
  while (static_cast<int>(hkl.size()) < REFLECTIONS) {
    const plat::FVec<float, 3> h{{float(hd(rng)), float(hd(rng)), float(hd(rng))}};
    const float q = h(1) * h(1) / (9.1f * 9.1f) + h(2) * h(2) / (10.3f * 10.3f) + h(3) * h(3) / (11.7f * 11.7f);
    // Reflection 0 0 0 is drawn again, so the list still reaches its full length.
    if (q == 0.0f) continue;
    hkl.push_back(h);
    s2.push_back(0.25f * q);
  }
  float f2 = 0.0f, sink = 0.0f;
  sf::RBG_TLS_Structure_Factor(1, 1, 1, nop, atoms, offset, cen, hkl[0], s2[0], f2);  // set-up
  double tls = 1e30;
  for (int rep = 0; rep < 3; ++rep) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < REFLECTIONS; ++r) {
      sf::RBG_TLS_Structure_Factor(1, 1, 1, nop, atoms, offset, cen, hkl[r], s2[r], f2);
      sink += f2;
    }
    tls = std::min(tls, seconds_since(t0));
  }
  // The same atoms as free atoms: positions and W as betas.
  std::vector<float> beta(6 * static_cast<std::size_t>(atoms));
  for (int k = 0; k < atoms; ++k) {
    const int iat = offset + k + 1;
    plat::FVec<float, 3> r;
    const int g = sf::Atom_Group(iat);
    for (int i = 1; i <= 3; ++i) r(i) = sf::Atom_Cartesian_Offset(i, iat) - sf::Rigid_Groups(g).Mass_Centre(i);
    const auto& t = sf::TLS_Groups(g);
    const auto b = sf::U_Cart_To_Beta(sf::TLS_U_Tensor(t.T, t.L, t.S, r), st::Phase_Cell_Record(1).Orth_Cr_cel);
    // Six values per atom, first index 0: component i = 3 of atom k = 2 lands at 15, where the
    // next loop reads it back for slot 16.
    for (int i = 0; i < 6; ++i) beta[6 * static_cast<std::size_t>(k) + static_cast<std::size_t>(i)] = static_cast<float>(b(i + 1));
  }
  code = 0;
  for (int k = 0; k < atoms; ++k) {
    const int iat = offset + k + 1;
    // Slots 1 to 5 keep their values; from 6 up, the group values and their codes must go before
    // the slots serve as free-atom parameters.
    for (int s = 6; s <= st::ATOM_SLOTS; ++s) {
      st::xl(s, iat) = s >= 13 && s <= 18 ? beta[6 * static_cast<std::size_t>(k) + static_cast<std::size_t>(s - 13)] : 0.0f;
      st::Xl_Code(s, iat) = 0;
    }
    st::N_t(iat) = 2;
    for (int s : {1, 2, 3, 4, 5, 13, 14, 15, 16, 17, 18}) refine(s, iat);
  }
  st::N_Refined = code;
  double crystal = 1e30;
  for (int rep = 0; rep < 3; ++rep) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < REFLECTIONS; ++r) {
      sf::StrFac_Crystal_Models(1, 1, 1, nop, atoms, offset, cen, hkl[r], s2[r], f2);
      sink += f2;
    }
    crystal = std::min(crystal, seconds_since(t0));
  }
  tls_fixture::end_job();
  // Uses the sum, so that the compiler cannot discard it as unused.
  if (sink == 1.2345f) std::printf(" ");
  // Seconds per pass become microseconds per reflection: 0.01 s over 2000 reflections gives 5.
  return {tls * 1e6 / REFLECTIONS, crystal * 1e6 / REFLECTIONS};
}

}  // namespace

int main() {
  // The fixed seed repeats the same data in every run, but the larger sizes continue the sequence,
  // so an extra draw at 20 atoms changes them too.
  std::mt19937 rng(64);
  bool ok = true;
  std::printf("  atoms   TLS (us/refl)   crystal (us/refl)   ratio\n");
  for (int atoms : {20, 200, 800}) {
    const Timing t = run(atoms, rng);
    const double ratio = t.tls_us / t.crystal_us;
    std::printf("  %5d   %13.2f   %17.2f   %5.2f\n", atoms, t.tls_us, t.crystal_us, ratio);
    // A failing size does not stop the loop, so the remaining rows are still printed.
    if (ratio >= 3.0) ok = false;
  }
  return ok ? 0 : 1;
}
