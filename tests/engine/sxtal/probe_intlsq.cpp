// Fills one integrated-intensity pattern with two refined phases and one
// phase that the pattern does not calculate, runs the least-squares pass
// for every weighting scheme with ordinary twin scales and with a scale and
// domain fractions, and prints what oracle_intlsq.py needs to rebuild the
// normal equations.  Per case:
//
//   CASE iwg alt
//   PAT w_pat w2 w3 w4 w5 w6 w7
//   PHASE t irf nobs ndom rmua rmub rmuc chi2 meanvar lambda
//   PP t slot value code            (twin-scale slots and x-Lamb1_2)
//   SLOT e ff corr fobs sigm stl icod iww h k l   (every slot, after the pass)
//   RAW t e f2 corr d1..dn          (a calculated reflection, recomputed alone)
//   RAWC t e f2 corr d1..dn         (its lambda/2 companion, recomputed alone)
//   VX v1..vn
//   RJ i v(i,1)..v(i,n)
//   END
//
// The RAW rows are the derivatives the structure-factor and extinction
// routines leave for one reflection, before any scale is applied.
#include <cmath>
#include <iomanip>
#include <iostream>
#include <vector>

#include "engine/data/integrated_data.h"
#include "engine/profile/extinction.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/normal_matrix_storage.h"
#include "engine/strfac/strfac_fixture.h"
#include "engine/sxtal/intensities.h"
#include "support/job_limits.h"

namespace st = engine::state;
namespace sx = engine::sxtal;
namespace ft = strfac_test;

namespace {

constexpr int R = 60;
constexpr int NPAR = 12;
constexpr int SCRATCH = 1;  // a slot below everything the pass writes

struct Refl {
  int h, k, l, icod, iww;
  float fobs, sigma;
};

const std::vector<std::vector<Refl>> BLOCKS = {
    // Phase 1: a companion, a group of three (companion on its middle
    // member), a reflection forbidden in its domain with a companion, one
    // below the threshold, one exactly on it, a forbidden one without a
    // companion, and a negative value on the lowest slot.
    {{2, 1, 1, 1, 1, 5000.0f, 40.0f},
     {1, 2, 0, 2, 0, -1.0f, 10.0f},
     {0, 1, 2, 3, 2, -1.0f, 10.0f},
     {1, 1, 1, 1, 0, 3000.0f, 30.0f},
     {3, 0, 1, 0, 3, 800.0f, 20.0f},
     {0, 0, 2, 2, 0, 50.0f, 30.0f},
     {1, 0, 3, 3, 0, 90.0f, 30.0f},
     {2, 2, 1, 0, 0, 200.0f, 10.0f},
     {1, 3, 1, 1, 1, -5.0f, 10.0f}},
    // Phase 2: x-Lamb1_2 fixed at a non-zero value, a pair group.
    {{1, 0, 0, 1, 0, 2000.0f, 20.0f},
     {0, 1, 1, 2, 1, 1500.0f, 25.0f},
     {1, 1, 0, 1, 0, -1.0f, 10.0f},
     {2, 0, 1, 2, 2, 1200.0f, 30.0f},
     {0, 2, 0, 1, 0, 700.0f, 15.0f}},
    // Phase 3: not calculated in this pattern (Irf 2).
    {{1, 0, 0, 1, 1, 100.0f, 10.0f}, {0, 1, 0, 1, 1, 100.0f, 10.0f}}};

const float CELL[3][3] = {{5.0f, 6.0f, 7.0f}, {4.5f, 5.5f, 8.0f}, {4.0f, 4.0f, 4.0f}};

int Twin_Slot(int j) {
  if (j <= 5) return j;
  if (j == 6) return 12;
  if (j <= 21) return j + 13;
  return j + 14;
}

float Stl2(int t, const float* h) {
  float s = 0.0f;
  for (int i = 0; i < 3; ++i) s += st::Phase_Param(t, 6 + i, 1) * h[i] * h[i];
  return 0.25f * s;
}

void Setup() {
  ft::new_job(R, NPAR);
  if (!ft::set_phase("P 1", {5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f}, 0)) std::exit(2);
  ft::Species s;
  s.coef = {2.0f, 10.0f, 1.5f, 3.0f, 1.0f, 0.5f, 0.5f, 20.0f, 1.0f, 6.0f, 6.0f};
  ft::set_species({s});
  ft::Atom a, b, c;
  a.x = 0.1f, a.y = 0.2f, a.z = 0.3f, a.b = 0.5f;
  b.x = 0.6f, b.y = 0.35f, b.z = 0.8f, b.b = 0.8f;
  c.x = 0.15f, c.y = 0.7f, c.z = 0.45f, c.b = 0.6f;
  ft::set_atoms({a, b, c});
  st::Nph = 3;
  st::Nat(1) = 2;
  st::Nat(2) = 1;
  st::Nat(3) = 0;
  for (int t = 2; t <= 3; ++t) {
    st::Phase_Space_Group(t) = st::Phase_Space_Group(1);
    st::Phase_Cell_Record(t) = st::Phase_Cell_Record(1);
    st::Jbt(t) = 0;
    st::Nsym(t) = st::Nsym(1);
    st::Cen(t) = st::Cen(1);
    st::Lattice_Factor(t) = st::Lattice_Factor(1);
    st::Intensity_Factor(t) = st::Intensity_Factor(1);
    st::Jtyp(t, 1) = 0;
  }
  for (int t = 1; t <= 3; ++t)
    for (int i = 0; i < 3; ++i) st::Phase_Param(t, 6 + i, 1) = 1.0f / (CELL[t - 1][i] * CELL[t - 1][i]);
  st::Cry = 0;
  st::N_Refined = NPAR;
  st::W_PAT(1) = 0.9f;
  const float rmua[3] = {0.8f, 1.3f, 1.0f}, chi2[3] = {2.5f, 0.05f, 1.0f}, mv[3] = {64.0f, 81.0f, 1.0f};
  const float lambda[3] = {1.2f, 0.9f, 1.0f}, ext[3] = {0.02f, 0.035f, 0.0f};
  for (int t = 1; t <= 3; ++t) {
    st::Irf(t, 1) = t == 3 ? 2 : 4;
    st::Lambda(t, 1) = lambda[t - 1];
    st::Ext_Model(t) = 1;
    st::Phase_Param(t, 13, 1) = ext[t - 1];
    st::RMua(t, 1) = rmua[t - 1];
    st::RMub(t, 1) = 3.0f;
    st::RMuc(t, 1) = 1.0f;
    st::Phase_Chi2(t, 1) = chi2[t - 1];
    st::Int_Stats(t, 1).MeanVariance = mv[t - 1];
  }
  // Refined: 1-3 twin scales of phase 1, 4 its x-Lamb1_2, 5 its Ext1,
  // 6 x of atom 1, 7 B of atom 2, 8-9 twin scales of phase 2, 10 its Ext1,
  // 11 B of atom 3; 12 is a twin scale of phase 3, never reached.
  st::Phase_Param(1, 35, 1) = 0.1f;
  st::Phase_Param_Code(1, 35, 1) = 4;
  st::Phase_Param_Code(1, 13, 1) = 5;
  st::Xl_Code(1, 1) = 6;
  st::Xl_Mult(1, 1) = 1.0f;
  st::Xl_Code(4, 2) = 7;
  st::Xl_Mult(4, 2) = 1.0f;
  st::Phase_Param(2, 35, 1) = 0.05f;
  st::Phase_Param_Code(2, 35, 1) = 0;
  st::Phase_Param_Code(2, 13, 1) = 10;
  st::Xl_Code(4, 3) = 11;
  st::Xl_Mult(4, 3) = 1.0f;
  st::Phase_Param(3, 1, 1) = 1.0f;
  st::Phase_Param_Code(3, 1, 1) = 12;

  int slot = R;
  for (int t = 1; t <= 3; ++t) {
    const auto& list = BLOCKS[static_cast<std::size_t>(t - 1)];
    for (const Refl& r : list) {
      st::IREFS(slot, 1) = engine::data::Pack_Intensity_Indices(plat::FVec<int, 3>{{r.h, r.k, r.l}}, t);
      st::IHKL(slot, 1) = 0;
      st::ICOD(slot, 1) = r.icod;
      st::IWW(slot, 1) = r.iww;
      st::FOBS(slot, 1) = r.fobs;
      st::SIGM(slot, 1) = r.sigma;
      const float h[3] = {static_cast<float>(r.h), static_cast<float>(r.k), static_cast<float>(r.l)};
      st::REFS(slot, 4, 1) = std::sqrt(Stl2(t, h));
      --slot;
    }
    st::Nobs_Phase(t, 1) = static_cast<int>(list.size());
  }
}

void Set_Scales(bool alt) {
  // Ordinary twin scales, or Scale with the domain fractions in the same slots.
  const float twin1[3] = {2.0f, 1.5f, 0.8f}, frac1[3] = {2.0f, 0.3f, 0.5f};
  const float twin2[2] = {0.7f, 1.1f}, frac2[2] = {0.7f, 0.4f};
  for (int j = 1; j <= 3; ++j) {
    st::Phase_Param(1, Twin_Slot(j), 1) = alt ? frac1[j - 1] : twin1[j - 1];
    st::Phase_Param_Code(1, Twin_Slot(j), 1) = j;
  }
  for (int j = 1; j <= 2; ++j) {
    st::Phase_Param(2, Twin_Slot(j), 1) = alt ? frac2[j - 1] : twin2[j - 1];
    st::Phase_Param_Code(2, Twin_Slot(j), 1) = 7 + j;
  }
  st::N_Domains(1) = alt ? 3 : 0;
  st::N_Domains(2) = alt ? 2 : 0;
  st::N_Domains(3) = 0;
}

void Print_Row(const char* key, int t, int e, float f2, float corr) {
  std::cout << key << " " << t << " " << e << " " << f2 << " " << corr;
  for (int i = 1; i <= NPAR; ++i) std::cout << " " << st::DERIV(i);
  std::cout << "\n";
}

void Zero_Deriv() {
  for (int i = 1; i <= NPAR; ++i) st::DERIV(i) = 0.0f;
}

// The reflection of slot e (and its companion) computed alone, with the
// arguments the pass gives them.
void Raw_Rows(int t) {
  const int first = sx::First_Intensity_Slot(t, 1), last = sx::Last_Intensity_Slot(t, 1);
  int offset = 0;
  for (int q = 1; q < t; ++q) offset += st::Nat(q);
  const bool l2 = st::Phase_Param_Code(t, 35, 1) != 0 || st::Phase_Param(t, 35, 1) > 1.0e-4f;
  const float lambda = st::Lambda(t, 1);
  for (int e = last; e >= first; --e) {
    const auto hkl = engine::data::Unpack_Intensity_Indices(st::IREFS(e, 1));
    plat::FVec<float, 3> hr{}, h2{};
    plat::FVec<int, 3> hkl2{};
    float hv[3], hv2[3];
    for (int i = 1; i <= 3; ++i) {
      hr(i) = static_cast<float>(hkl(i));
      h2(i) = 2.0f * hr(i);
      hkl2(i) = 2 * hkl(i);
      hv[i - 1] = hr(i);
      hv2[i - 1] = h2(i);
    }
    if (st::ICOD(e, 1) != 0) {
      Zero_Deriv();
      float f2 = 0.0f;
      const float s2 = Stl2(t, hv);
      sx::Reflection_Intensity_By_Type(1, e, t, st::Nsym(t), st::Nat(t), offset, st::Cen(t), hkl, hr, s2, f2);
      st::FF(e, 1) = f2;
      engine::profile::Extinction_Correction(1, e, t, hr, s2, lambda);
      Print_Row("RAW", t, e, f2, st::CORR(e, 1));
    }
    if (l2 && st::IWW(e, 1) != 0) {
      Zero_Deriv();
      float f2 = 0.0f;
      const float s2 = Stl2(t, hv2);
      sx::Reflection_Intensity_By_Type(1, e, t, st::Nsym(t), st::Nat(t), offset, st::Cen(t), hkl2, h2, s2, f2);
      st::FF(SCRATCH, 1) = f2;
      st::IHKL(SCRATCH, 1) = 0;
      engine::profile::Extinction_Correction(1, SCRATCH, t, h2, s2, 0.5f * lambda);
      Print_Row("RAWC", t, e, f2, st::CORR(SCRATCH, 1));
    }
  }
}

struct Weights {
  int iwg;
  float w[6];  // w2 .. w7
};

}  // namespace

int main() {
  std::cout << std::setprecision(9);
  Setup();
  const std::vector<Weights> schemes = {{0, {0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f / 3.0f}},
                                        {1, {0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f / 3.0f}},
                                        {2, {0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f / 3.0f}},
                                        {3, {0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f / 3.0f}},
                                        {3, {0.15f, 0.5f, -0.3f, 4.0f, 20.0f, 0.6f}},
                                        {3, {0.05f, 1.5f, 0.2f, 2.0f, -3.0f, 0.0f}},
                                        {5, {0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f / 3.0f}}};
  std::cout << "NPAR " << NPAR << " MAXREFLX " << R << "\n";
  for (int alt = 0; alt <= 1; ++alt) {
    for (const Weights& ws : schemes) {
      Set_Scales(alt != 0);
      st::Iwg(1) = ws.iwg;
      for (int i = 1; i <= 6; ++i) st::WGHT(1).Par(i) = ws.w[i - 1];
      for (int e = 1; e <= R; ++e) {
        st::FF(e, 1) = -7.0f;
        st::CORR(e, 1) = -7.0f;
      }
      st::VX.fill(0.0f);
      st::RJAC.fill(0.0f);
      if (alt != 0)
        sx::Integrated_Intensities_LSQ_Alt(1, NPAR);
      else
        sx::Integrated_Intensities_LSQ(1, NPAR);

      std::cout << "CASE " << ws.iwg << " " << alt << "\n";
      std::cout << "PAT " << st::W_PAT(1);
      for (int i = 1; i <= 6; ++i) std::cout << " " << st::WGHT(1).Par(i);
      std::cout << "\n";
      for (int t = 1; t <= st::Nph; ++t) {
        std::cout << "PHASE " << t << " " << st::Irf(t, 1) << " " << st::Nobs_Phase(t, 1) << " "
                  << st::N_Domains(t) << " " << st::RMua(t, 1) << " " << st::RMub(t, 1) << " "
                  << st::RMuc(t, 1) << " " << st::Phase_Chi2(t, 1) << " " << st::Int_Stats(t, 1).MeanVariance
                  << " " << st::Lambda(t, 1) << "\n";
        for (int j = 1; j <= 24; ++j)
          std::cout << "PP " << t << " " << Twin_Slot(j) << " " << st::Phase_Param(t, Twin_Slot(j), 1) << " "
                    << st::Phase_Param_Code(t, Twin_Slot(j), 1) << "\n";
        std::cout << "PP " << t << " 35 " << st::Phase_Param(t, 35, 1) << " " << st::Phase_Param_Code(t, 35, 1)
                  << "\n";
      }
      for (int e = 1; e <= R; ++e) {
        const auto hkl = engine::data::Unpack_Intensity_Indices(st::IREFS(e, 1));
        std::cout << "SLOT " << e << " " << st::FF(e, 1) << " " << st::CORR(e, 1) << " " << st::FOBS(e, 1) << " "
                  << st::SIGM(e, 1) << " " << st::REFS(e, 4, 1) << " " << st::ICOD(e, 1) << " " << st::IWW(e, 1)
                  << " " << hkl(1) << " " << hkl(2) << " " << hkl(3) << "\n";
      }
      std::cout << "VX";
      for (int i = 1; i <= NPAR; ++i) std::cout << " " << st::VX(i);
      std::cout << "\n";
      for (int i = 1; i <= NPAR; ++i) {
        std::cout << "RJ " << i;
        for (int j = 1; j <= NPAR; ++j) std::cout << " " << st::RJAC(i, j);
        std::cout << "\n";
      }
      for (int t = 1; t <= 2; ++t) Raw_Rows(t);
      std::cout << "END\n";
    }
  }
  test_support::release_test_job();
  return 0;
}
