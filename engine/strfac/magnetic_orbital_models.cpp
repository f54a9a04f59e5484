// Orbital models of the magnetic form factor: one p, d or f orbital
// ("DIPO", "QUAD", "HXAP") and the sp hybrid orbital ("DISP").
//
// The orbital is R(r) sum_k a_k e^(i Phi_k) Y_k(r) with real harmonics Y_k
// of one degree l.  Its density expands in real harmonics Y_LM with the
// coefficients C_LM = sum over the ordered pairs (k, k') of a_k a_k'
// cos(Phi_k - Phi_k') G(k, k', LM), G the real Gaunt coefficient, and its
// Fourier transform is f = 4 pi Occ sum over L of i^L <j_L>(Q) sum over M of
// C_LM Y_LM(u).  The coefficients are normalised first; the derivatives are
// taken by the stored coefficients, the phases in degrees, Zeff and Occ.
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/library_messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/scattering_store.h"
#include "engine/strfac/magnetic_form_factors.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/scattering/harmonics.h"

namespace engine::strfac {

namespace st = engine::state;
using plat::FVec;

// The helpers of this file, apart from those of the sources compiled with it.
namespace magnetic_orbital_models {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr float FOUR_PI = 12.566371f;
constexpr float DEG_TO_RAD = 0.0174532924f;
constexpr float PER_DEGREE = static_cast<float>(PI / 180.0);
// Y00 squared, and 2 Y00 (the coefficient of the s-p products).
constexpr float Y00_SQUARED = 0.28209478f * 0.2820948f;
constexpr float TWO_Y00 = 0.56418955f;
constexpr float ZERO_NORM = 1.0e-5f;
constexpr std::string_view ZERO_NORM_TEXT = "Zero norm of an orbital, nothing is calculated";
constexpr int MAX_L = 3;
constexpr int MAX_K = 2 * MAX_L + 1;
constexpr int MAX_LM = 27;  // harmonics of L = 2, 4, 6

struct Harmonic {
  int l = 0, m = 0, sign = 1;
};

// The harmonic of coefficient k (1-based) of an orbital of degree l:
// (l l +), (l l -), (l l-1 +), (l l-1 -), ..., (l 0 +).
Harmonic orbital_harmonic(int l, int k) {
  const int q = k - 1;
  return {l, l - q / 2, q % 2 == 0 ? 1 : -1};
}

// The real Gaunt coefficients of one degree l: the harmonics of the density
// (L = 2, 4, ... 2l; for each L the order M = 0, then M = 1 to L with the
// cosine and the sine harmonic) and G(k, k', j).
struct Gaunt_Table {
  int nk = 0, nj = 0;
  std::array<Harmonic, MAX_LM> lm{};
  std::array<std::array<std::array<float, MAX_LM>, MAX_K>, MAX_K> g{};
};

// Nodes and weights of the n-point Gauss-Legendre rule on [-1, 1].
void gauss_legendre(int n, std::vector<double>& x, std::vector<double>& w) {
  x.assign(n, 0.0);
  w.assign(n, 0.0);
  for (int i = 0; i < n; ++i) {
    double z = std::cos(PI * (i + 0.75) / (n + 0.5));
    double dp = 0.0;
    for (int it = 0; it < 100; ++it) {
      double p0 = 1.0, p1 = z;
      for (int k = 2; k <= n; ++k) {
        const double p2 = ((2.0 * k - 1.0) * z * p1 - (k - 1.0) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      dp = n * (z * p1 - p0) / (z * z - 1.0);
      const double dz = p1 / dp;
      z -= dz;
      if (std::abs(dz) < 1e-15) break;
    }
    x[static_cast<std::size_t>(i)] = z;
    w[static_cast<std::size_t>(i)] = 2.0 / ((1.0 - z * z) * dp * dp);
  }
}

// The products of three harmonics of degree 6 at most are polynomials of
// degree 12 in the direction: a Gauss-Legendre rule of 8 points in cos(theta)
// by 16 equal steps in phi integrates them exactly.
Gaunt_Table build_gaunt(int l) {
  Gaunt_Table t;
  t.nk = 2 * l + 1;
  for (int big_l = 2; big_l <= 2 * l; big_l += 2) {
    t.lm[static_cast<std::size_t>(t.nj++)] = {big_l, 0, 1};
    for (int m = 1; m <= big_l; ++m) {
      t.lm[static_cast<std::size_t>(t.nj++)] = {big_l, m, 1};
      t.lm[static_cast<std::size_t>(t.nj++)] = {big_l, m, -1};
    }
  }
  constexpr int N_THETA = 8, N_PHI = 16;
  std::vector<double> xs, ws;
  gauss_legendre(N_THETA, xs, ws);
  std::vector<double> acc(static_cast<std::size_t>(MAX_K * MAX_K * MAX_LM), 0.0);
  for (int it = 0; it < N_THETA; ++it) {
    const double ct = xs[static_cast<std::size_t>(it)], stn = std::sqrt(1.0 - ct * ct);
    for (int ip = 0; ip < N_PHI; ++ip) {
      const double phi = 2.0 * PI * (ip + 0.5) / N_PHI;
      const double w = ws[static_cast<std::size_t>(it)] * 2.0 * PI / N_PHI;
      const FVec<float, 3> u{{static_cast<float>(stn * std::cos(phi)),
                              static_cast<float>(stn * std::sin(phi)), static_cast<float>(ct)}};
      std::array<double, MAX_K> yk{};
      std::array<double, MAX_LM> yj{};
      for (int k = 1; k <= t.nk; ++k) {
        const Harmonic h = orbital_harmonic(l, k);
        yk[static_cast<std::size_t>(k - 1)] =
            quarzel::harmonics::Real_Spherical_Harmonic(h.l, h.m, h.sign, u);
      }
      for (int j = 0; j < t.nj; ++j) {
        const Harmonic& h = t.lm[static_cast<std::size_t>(j)];
        yj[static_cast<std::size_t>(j)] =
            quarzel::harmonics::Real_Spherical_Harmonic(h.l, h.m, h.sign, u);
      }
      for (int k = 0; k < t.nk; ++k)
        for (int kp = 0; kp < t.nk; ++kp)
          for (int j = 0; j < t.nj; ++j)
            acc[static_cast<std::size_t>((k * MAX_K + kp) * MAX_LM + j)] +=
                w * yk[static_cast<std::size_t>(k)] * yk[static_cast<std::size_t>(kp)] *
                yj[static_cast<std::size_t>(j)];
    }
  }
  for (int k = 0; k < t.nk; ++k)
    for (int kp = 0; kp < t.nk; ++kp)
      for (int j = 0; j < t.nj; ++j)
        t.g[static_cast<std::size_t>(k)][static_cast<std::size_t>(kp)][static_cast<std::size_t>(j)] =
            static_cast<float>(acc[static_cast<std::size_t>((k * MAX_K + kp) * MAX_LM + j)]);
  return t;
}

const Gaunt_Table& gaunt(int l) {
  static const std::array<Gaunt_Table, MAX_L> tables{build_gaunt(1), build_gaunt(2), build_gaunt(3)};
  return tables[static_cast<std::size_t>(l - 1)];
}

double factorial(int n) { return quarzel::math::Real_Factorial_Dp(n); }

double slater(int n, int l, double z, float q) {
  return quarzel::harmonics::Slater_Radial_Integral_All_Orders_Dp(n, l, z, q);
}

float G(const Gaunt_Table& t, int k, int kp, int j) {
  return t.g[static_cast<std::size_t>(k)][static_cast<std::size_t>(kp)][static_cast<std::size_t>(j)];
}

// The model record of atom a (an empty record when the species field names
// none).
const Form_Factor_Model_Type& model_record(int a) {
  static const Form_Factor_Model_Type none{};
  const int n = st::Spc(a);
  if (n < 1 || n > std::min(st::Mag_FF_Count, st::MAX_MAG_FF_MODELS)) return none;
  return st::Mag_FF_Model(n);
}

// Reduces phase slot s of atom a modulo 360 (keeping the sign of the stored
// value), stores it back and returns it in radians.
float reduced_phase(int a, int s) {
  st::xl(s, a) = std::fmod(st::xl(s, a), 360.0f);
  return st::xl(s, a) * DEG_TO_RAD;
}

void zero_norm(float& f_re, float& f_im, Atom_Slot_Derivatives* d_re, Atom_Slot_Derivatives* d_im) {
  engine::library_messages::Show_Error_Message(ZERO_NORM_TEXT, 6);
  f_re = f_im = 0.0f;
  if (d_re) *d_re = Atom_Slot_Derivatives{};
  if (d_im) *d_im = Atom_Slot_Derivatives{};
}

// Slots of coefficient k (1-based) and of its phase (none for k = 1).
int coefficient_slot(int k) { return k == 1 ? 20 : 2 * k + 17; }
int phase_slot(int k) { return 2 * k + 18; }

// The sign i^L of an even L.
float even_sign(int big_l) { return (big_l / 2) % 2 == 0 ? 1.0f : -1.0f; }

// The density coefficients C_j of the orbital (normalised coefficients a,
// phases ph) from the Gaunt table, with cos/sin of the phase differences.
struct Density {
  std::array<float, MAX_LM> c{};
  std::array<std::array<float, MAX_K>, MAX_K> cosd{}, sind{};
};

Density density(const Gaunt_Table& t, const float* a, const float* ph) {
  Density d;
  for (int k = 0; k < t.nk; ++k)
    for (int kp = 0; kp < t.nk; ++kp) {
      d.cosd[static_cast<std::size_t>(k)][static_cast<std::size_t>(kp)] = std::cos(ph[k] - ph[kp]);
      d.sind[static_cast<std::size_t>(k)][static_cast<std::size_t>(kp)] = std::sin(ph[k] - ph[kp]);
    }
  for (int j = 0; j < t.nj; ++j) {
    float c = 0.0f;
    for (int k = 0; k < t.nk; ++k) {
      c += a[k] * a[k] * G(t, k, k, j);
      for (int kp = k + 1; kp < t.nk; ++kp)
        c += 2.0f * a[k] * a[kp] * d.cosd[static_cast<std::size_t>(k)][static_cast<std::size_t>(kp)] *
             G(t, k, kp, j);
    }
    d.c[static_cast<std::size_t>(j)] = c;
  }
  return d;
}

// The radial integrals <j_0> ... <j_2l> of a single-orbital model and their
// Zeff derivatives.
void orbital_radial(int l, int p, int a, float x, float q, float zeff, int radial_model,
                    plat::Vector_View<float> j, plat::Vector_View<float> dj) {
  if (radial_model >= 0 && radial_model <= l) {
    const int s = -st::ATOM_SPECIES(2, a, p);
    Tabulated_Radial_Integrals(p, s, x, j, dj);
  } else if (radial_model > l) {
    Radial_Function(radial_model, l, 2 * l, zeff, q, j, dj);
  } else {
    Slater_Radial_Integrals(-radial_model, 2 * l, zeff, q, j, dj);
  }
}

// One orbital of degree l.
void orbital_form_factor(int l, int p, int a, float x, const FVec<float, 3>& u, float& f_re,
                         float& f_im, Atom_Slot_Derivatives* d_re, Atom_Slot_Derivatives* d_im) {
  const Gaunt_Table& t = gaunt(l);
  const int nk = t.nk;
  const int zeff_slot = 4 * l + 21;
  const float q = FOUR_PI * std::sqrt(x);

  std::array<float, MAX_K> ph{}, a_n{};
  for (int k = 2; k <= nk; ++k) ph[static_cast<std::size_t>(k - 1)] = reduced_phase(a, phase_slot(k));

  float norm2 = 0.0f;
  for (int k = 1; k <= nk; ++k) norm2 += st::xl(coefficient_slot(k), a) * st::xl(coefficient_slot(k), a);
  const float norm = std::sqrt(norm2);
  if (norm <= ZERO_NORM) {
    zero_norm(f_re, f_im, d_re, d_im);
    return;
  }
  for (int k = 1; k <= nk; ++k) a_n[static_cast<std::size_t>(k - 1)] = st::xl(coefficient_slot(k), a) / norm;
  const Density d = density(t, a_n.data(), ph.data());

  std::array<float, MAX_L + 1> jr{}, djr{};
  orbital_radial(l, p, a, x, q, st::xl(zeff_slot, a), model_record(a).Exponents(2),
                 plat::Vector_View<float>(jr.data(), l + 1), plat::Vector_View<float>(djr.data(), l + 1));

  float sum_a2 = 0.0f;
  for (int k = 0; k < nk; ++k) sum_a2 += a_n[static_cast<std::size_t>(k)] * a_n[static_cast<std::size_t>(k)];
  // W_j = i^L J_L Y_j(u), and the same with dJ_L.
  std::array<float, MAX_LM> w{}, dw{};
  float s = jr[0] * sum_a2 * Y00_SQUARED;
  float ds_zeff = djr[0] * sum_a2 * Y00_SQUARED;
  for (int j = 0; j < t.nj; ++j) {
    const Harmonic& h = t.lm[static_cast<std::size_t>(j)];
    const float y = quarzel::harmonics::Real_Spherical_Harmonic(h.l, h.m, h.sign, u);
    const float sg = even_sign(h.l);
    w[static_cast<std::size_t>(j)] = sg * jr[static_cast<std::size_t>(h.l / 2)] * y;
    dw[static_cast<std::size_t>(j)] = sg * djr[static_cast<std::size_t>(h.l / 2)] * y;
    s += w[static_cast<std::size_t>(j)] * d.c[static_cast<std::size_t>(j)];
    ds_zeff += dw[static_cast<std::size_t>(j)] * d.c[static_cast<std::size_t>(j)];
  }
  const float occ = st::xl(19, a);
  f_re = FOUR_PI * occ * s;
  f_im = 0.0f;
  if (!d_re) return;

  // dS/da_i and dS/dPhi_i (radians).
  std::array<float, MAX_K> ds_da{}, ds_dph{};
  for (int i = 0; i < nk; ++i) {
    float da = 2.0f * a_n[static_cast<std::size_t>(i)] * Y00_SQUARED * jr[0];
    float dph = 0.0f;
    for (int j = 0; j < t.nj; ++j) {
      float gc = 0.0f, gs = 0.0f;
      for (int kp = 0; kp < nk; ++kp) {
        const float g = G(t, i, kp, j);
        gc += a_n[static_cast<std::size_t>(kp)] * d.cosd[static_cast<std::size_t>(i)][static_cast<std::size_t>(kp)] * g;
        gs += a_n[static_cast<std::size_t>(kp)] * d.sind[static_cast<std::size_t>(i)][static_cast<std::size_t>(kp)] * g;
      }
      da += 2.0f * w[static_cast<std::size_t>(j)] * gc;
      dph -= 2.0f * a_n[static_cast<std::size_t>(i)] * w[static_cast<std::size_t>(j)] * gs;
    }
    ds_da[static_cast<std::size_t>(i)] = da;
    ds_dph[static_cast<std::size_t>(i)] = dph;
  }
  Atom_Slot_Derivatives& dr = *d_re;
  const float scale = FOUR_PI * occ;
  dr(19) = FOUR_PI * s;
  for (int jj = 0; jj < nk; ++jj) {
    float sum = 0.0f;
    for (int i = 0; i < nk; ++i) {
      const float delta = i == jj ? 1.0f : 0.0f;
      sum += ds_da[static_cast<std::size_t>(i)] *
             (delta - a_n[static_cast<std::size_t>(i)] * a_n[static_cast<std::size_t>(jj)]) / norm;
    }
    dr(coefficient_slot(jj + 1)) = scale * sum;
  }
  for (int k = 2; k <= nk; ++k) dr(phase_slot(k)) = scale * ds_dph[static_cast<std::size_t>(k - 1)] * PER_DEGREE;
  dr(zeff_slot) = scale * ds_zeff;
}

}  // namespace
}  // namespace magnetic_orbital_models

float Orbital_Gaunt_Coefficient(int l, int k, int kp, int big_l, int big_m, int sign) {
  if (l < 1 || l > magnetic_orbital_models::MAX_L || k < 1 || kp < 1 || k > 2 * l + 1 || kp > 2 * l + 1) return 0.0f;
  const magnetic_orbital_models::Gaunt_Table& t = magnetic_orbital_models::gaunt(l);
  const int sg = big_m == 0 ? 1 : (sign >= 1 ? 1 : -1);
  for (int j = 0; j < t.nj; ++j) {
    const magnetic_orbital_models::Harmonic& h = t.lm[static_cast<std::size_t>(j)];
    if (h.l == big_l && h.m == big_m && h.sign == sg) return magnetic_orbital_models::G(t, k - 1, kp - 1, j);
  }
  return 0.0f;
}

void Dipole_Form_Factor(int p, int a, float x, const FVec<float, 3>& u, float& f_re, float& f_im,
                        Atom_Slot_Derivatives* d_re, Atom_Slot_Derivatives* d_im) {
  magnetic_orbital_models::orbital_form_factor(1, p, a, x, u, f_re, f_im, d_re, d_im);
}

void Quadrupole_Form_Factor(int p, int a, float x, const FVec<float, 3>& u, float& f_re,
                            float& f_im, Atom_Slot_Derivatives* d_re, Atom_Slot_Derivatives* d_im) {
  magnetic_orbital_models::orbital_form_factor(2, p, a, x, u, f_re, f_im, d_re, d_im);
}

void Hexapole_Form_Factor(int p, int a, float x, const FVec<float, 3>& u, float& f_re, float& f_im,
                          Atom_Slot_Derivatives* d_re, Atom_Slot_Derivatives* d_im) {
  magnetic_orbital_models::orbital_form_factor(3, p, a, x, u, f_re, f_im, d_re, d_im);
}

// ---- The sp hybrid -----------------------------------------------------------------------

void Sp_Hybrid_Form_Factor(int a, float x, const FVec<float, 3>& u, float& f_re, float& f_im,
                           Atom_Slot_Derivatives* d_re, Atom_Slot_Derivatives* d_im) {
  const float q = magnetic_orbital_models::FOUR_PI * std::sqrt(x);
  // Coefficients a, b, c of the p orbital and s, with their phases.
  constexpr std::array<int, 4> SLOT{20, 21, 23, 25};
  std::array<float, 4> ph{0.0f, magnetic_orbital_models::reduced_phase(a, 22), magnetic_orbital_models::reduced_phase(a, 24), magnetic_orbital_models::reduced_phase(a, 26)};
  float norm2 = 0.0f;
  for (int s : SLOT) norm2 += st::xl(s, a) * st::xl(s, a);
  const float norm = std::sqrt(norm2);
  if (norm <= magnetic_orbital_models::ZERO_NORM) {
    magnetic_orbital_models::zero_norm(f_re, f_im, d_re, d_im);
    return;
  }
  std::array<float, 4> c{};
  for (int i = 0; i < 4; ++i) c[static_cast<std::size_t>(i)] = st::xl(SLOT[static_cast<std::size_t>(i)], a) / norm;
  const float sc = c[3];

  // L = 2 from the p part, as the single p orbital.
  const magnetic_orbital_models::Gaunt_Table& t = magnetic_orbital_models::gaunt(1);
  const magnetic_orbital_models::Density d = magnetic_orbital_models::density(t, c.data(), ph.data());

  // Radial integrals: the p density (<j0>, <j2>), the s density (<j0>) and
  // the s-p product (<j1>) with their derivatives by Zeff(p) and Zeff(s).
  const auto& e = magnetic_orbital_models::model_record(a).Exponents;
  const int np = std::abs(e(1)), ns = std::abs(e(2));
  const float zp = st::xl(27, a), zs = st::xl(28, a);
  std::array<float, 2> jp{}, djp{}, js{}, djs{}, jx{}, djx{};
  auto view = [](std::array<float, 2>& v) { return plat::Vector_View<float>(v.data(), 2); };
  if (e(3) < 0) {
    Slater_Radial_Integrals(np, 2, zp, q, view(jp), view(djp));
    Slater_Radial_Integrals(ns, 0, zs, q, view(js), view(djs));
    const double norm_p = std::pow(2.0 * zp, np + 1.5) / std::sqrt(magnetic_orbital_models::factorial(2 * np + 2));
    const double norm_s = std::pow(2.0 * zs, ns + 1.5) / std::sqrt(magnetic_orbital_models::factorial(2 * ns + 2));
    const double nn = norm_p * norm_s, zeta = static_cast<double>(zs) + static_cast<double>(zp);
    const double s0 = nn * magnetic_orbital_models::slater(np + ns, 1, zeta, q), s1 = nn * magnetic_orbital_models::slater(np + ns + 1, 1, zeta, q);
    jx[0] = static_cast<float>(s0);
    if (zp > 1.0e-4f) djx[0] = static_cast<float>((np + 1.5) / zp * s0 - s1);
    if (zs > 1.0e-4f) djx[1] = static_cast<float>((ns + 1.5) / zs * s0 - s1);
  } else {
    Radial_Function(np, 1, 2, zp, q, view(jp), view(djp));
    Radial_Function(ns, 0, 0, zs, q, view(js), view(djs));
    Sp_Cross_Radial_Integral(ns, zp, zs, q, view(jx), view(djx));
  }

  // The harmonics of L = 2 and L = 1 (the p harmonics) in u.
  std::array<float, magnetic_orbital_models::MAX_LM> y2{};
  float s2 = 0.0f;
  for (int j = 0; j < t.nj; ++j) {
    const magnetic_orbital_models::Harmonic& h = t.lm[static_cast<std::size_t>(j)];
    y2[static_cast<std::size_t>(j)] = quarzel::harmonics::Real_Spherical_Harmonic(h.l, h.m, h.sign, u);
    s2 += d.c[static_cast<std::size_t>(j)] * y2[static_cast<std::size_t>(j)];
  }
  std::array<float, 3> y1{}, c1{};
  float s1 = 0.0f;
  for (int k = 0; k < 3; ++k) {
    const magnetic_orbital_models::Harmonic h = magnetic_orbital_models::orbital_harmonic(1, k + 1);
    y1[static_cast<std::size_t>(k)] = quarzel::harmonics::Real_Spherical_Harmonic(h.l, h.m, h.sign, u);
    c1[static_cast<std::size_t>(k)] = magnetic_orbital_models::TWO_Y00 * c[static_cast<std::size_t>(k)] * sc * std::cos(ph[static_cast<std::size_t>(k)] - ph[3]);
    s1 += c1[static_cast<std::size_t>(k)] * y1[static_cast<std::size_t>(k)];
  }
  const float p2 = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
  const float bracket_re = p2 * magnetic_orbital_models::Y00_SQUARED * jp[0] + sc * sc * magnetic_orbital_models::Y00_SQUARED * js[0] - jp[1] * s2;
  const float bracket_im = jx[0] * s1;
  const float occ = st::xl(19, a);
  f_re = magnetic_orbital_models::FOUR_PI * occ * bracket_re;
  f_im = magnetic_orbital_models::FOUR_PI * occ * bracket_im;
  if (!d_re) return;

  // Derivatives of the two brackets by the normalised coefficients (a, b,
  // c, s), the phases (radians) Phi(11-), Phi(10+), Phi(00+) and the charges.
  std::array<float, 4> dre_c{}, dim_c{};
  std::array<float, 3> dre_ph{}, dim_ph{};
  for (int i = 0; i < 3; ++i) {
    float gc = 0.0f, gs = 0.0f;
    for (int j = 0; j < t.nj; ++j) {
      float sc_j = 0.0f, ss_j = 0.0f;
      for (int kp = 0; kp < 3; ++kp) {
        const float g = magnetic_orbital_models::G(t, i, kp, j);
        sc_j += c[static_cast<std::size_t>(kp)] * d.cosd[static_cast<std::size_t>(i)][static_cast<std::size_t>(kp)] * g;
        ss_j += c[static_cast<std::size_t>(kp)] * d.sind[static_cast<std::size_t>(i)][static_cast<std::size_t>(kp)] * g;
      }
      gc += y2[static_cast<std::size_t>(j)] * sc_j;
      gs += y2[static_cast<std::size_t>(j)] * ss_j;
    }
    const float ci = c[static_cast<std::size_t>(i)];
    const float cosd = std::cos(ph[static_cast<std::size_t>(i)] - ph[3]);
    const float sind = std::sin(ph[static_cast<std::size_t>(i)] - ph[3]);
    dre_c[static_cast<std::size_t>(i)] = 2.0f * ci * magnetic_orbital_models::Y00_SQUARED * jp[0] - jp[1] * 2.0f * gc;
    dim_c[static_cast<std::size_t>(i)] = jx[0] * magnetic_orbital_models::TWO_Y00 * sc * cosd * y1[static_cast<std::size_t>(i)];
    dim_c[3] += jx[0] * magnetic_orbital_models::TWO_Y00 * ci * cosd * y1[static_cast<std::size_t>(i)];
    const float dim_i = -jx[0] * magnetic_orbital_models::TWO_Y00 * ci * sc * sind * y1[static_cast<std::size_t>(i)];
    if (i > 0) {
      dre_ph[static_cast<std::size_t>(i - 1)] = jp[1] * 2.0f * ci * gs;
      dim_ph[static_cast<std::size_t>(i - 1)] = dim_i;
    }
    dim_ph[2] -= dim_i;
  }
  dre_c[3] = 2.0f * sc * magnetic_orbital_models::Y00_SQUARED * js[0];

  Atom_Slot_Derivatives& dr = *d_re;
  dr(19) = magnetic_orbital_models::FOUR_PI * bracket_re;
  dr(27) = p2 * magnetic_orbital_models::Y00_SQUARED * djp[0] - s2 * djp[1];
  dr(28) = sc * sc * magnetic_orbital_models::Y00_SQUARED * djs[0];
  dr(22) = dre_ph[0] * magnetic_orbital_models::PER_DEGREE;
  dr(24) = dre_ph[1] * magnetic_orbital_models::PER_DEGREE;
  dr(26) = 0.0f;
  if (d_im) {
    Atom_Slot_Derivatives& di = *d_im;
    di(19) = magnetic_orbital_models::FOUR_PI * bracket_im;
    di(27) = s1 * djx[0];
    di(28) = s1 * djx[1];
    di(22) = dim_ph[0] * magnetic_orbital_models::PER_DEGREE;
    di(24) = dim_ph[1] * magnetic_orbital_models::PER_DEGREE;
    di(26) = dim_ph[2] * magnetic_orbital_models::PER_DEGREE;
  }
  const float scale = magnetic_orbital_models::FOUR_PI * occ;
  auto finish = [&](Atom_Slot_Derivatives& dv, const std::array<float, 4>& dc) {
    for (int s = 20; s <= 28; ++s) dv(s) *= scale;
    for (int jj = 0; jj < 4; ++jj) {
      float sum = 0.0f;
      for (int i = 0; i < 4; ++i) {
        const float delta = i == jj ? 1.0f : 0.0f;
        sum += dc[static_cast<std::size_t>(i)] *
               (delta - c[static_cast<std::size_t>(i)] * c[static_cast<std::size_t>(jj)]) / norm;
      }
      dv(SLOT[static_cast<std::size_t>(jj)]) = scale * sum;
    }
  };
  finish(dr, dre_c);
  if (d_im) finish(*d_im, dim_c);
}

}  // namespace engine::strfac
