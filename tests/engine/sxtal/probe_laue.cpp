// Probe of the Laue routines for oracle_laue.py.  Run in an empty folder.
//
// Standard input: blocks
//   GROUP hall ; a b c alpha beta gamma smin smax delta lmin lmax n
//   n lines "h k l d lambda F2 sigma beta"
// For each block the lines become a Laue intensity file,
// which is read for a one-phase Laue pattern; the unique lists and the
// histogram are built.  Printed:
//   NU n                 the number of unique reflections
//   U h k l s            each unique reflection
//   OBS h k l lambda kr  each observation, from the top slot down
//   HIST c1 .. c100      the counts of exp_wavelength_histogram.dat
// A block
//   LSQ iwg w2 w3 w4 w5 w6 w7 rmub rmuc chi2 scale c1 c2 c3 e1
// runs the Laue least squares on the pattern of the last GROUP block (two
// atoms of constant scattering factor; Scale, c1..c3 and e1 refined as
// parameters 1 to 5, incident spectrum by the series, efficiency by the
// series) and prints
//   MEANVAR v
//   SLOT fobs sigm icod kr ff corr lambda refs3 beta s   (top slot down)
//   VX v1..v5 / RJ i v(i,1)..v(i,5)
// After the blocks, the corrections (fixed cases, their inputs printed):
//   WINDOW lmin lmax lnorm / COEF c1..c5 / ECOEF e1..e12
//   SPEC lambda flux d1..d5      Laue_Spectrum_Series with derivatives
//   EFF lambda value t1..t12     Laue_Efficiency_Series with derivatives
//   NORMF flux                   the series at Lambda_norm
//   ZEROWIDTH flux               the series on a window of zero width
//   TABLE l1 f1 .. l5 f5 / CODES c1..c5
//   TAB lambda flux code1 d1 code2 d2 found
//   WHIST lambda corr            the W_HISTOGRAM flux (L = 1, e = 1, no extinction)
//   PLAIN ext1 lambda s f2c corr extinction   all model codes 0
//   EXT1NEG ext1                 Ext1 after a call with Ext1 = -2
//   SIN2T0 corr                  s lambda = 1 (sin 2theta = 0)
//   DER case corr d1..dn         Laue_Corrections with n refined parameters
//   FD case k step corr+ corr-   the same with parameter k moved by +-step
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/job_limits.h"
#include "engine/output/reflection_lists.h"
#include "engine/prepare/prepare_pattern.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/normal_matrix_storage.h"
#include "engine/strfac/strfac_fixture.h"
#include "engine/sxtal/intensities.h"
#include "engine/sxtal/laue_intensities.h"
#include "platform/ftext.h"
#include "support/job_limits.h"

namespace st = engine::state;
namespace sx = engine::sxtal;
namespace ft = strfac_test;

namespace {

void New_Job(int points, int reflections) {
  test_support::set_job_limits(points, reflections, 12, 10, 1);
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  test_support::unit_multipliers();
}

void Laue_Pattern(float lmin, float lmax) {
  st::Uni(1) = 10;
  st::Irf(1, 1) = 4;
  st::Contrib(1, 1) = 1;
  st::RMub(1, 1) = 3.0f;
  st::Lambda_min(1) = lmin;
  st::Lambda_max(1) = lmax;
}

bool Group_Block(std::istream& in) {
  std::string hall;
  std::getline(in >> std::ws, hall, ';');
  float cell[6], smin, smax, delta, lmin, lmax;
  int n = 0;
  for (float& c : cell) in >> c;
  in >> smin >> smax >> delta >> lmin >> lmax >> n;
  std::ofstream file("probe_laue.int");
  file << "probe\n";
  for (int i = 0; i < n; ++i) {
    int h, k, l;
    float d, lambda, f2, sigma, beta;
    in >> h >> k >> l >> d >> lambda >> f2 >> sigma >> beta;
    file << h << ' ' << k << ' ' << l << ' ' << std::setprecision(9) << f2 << ' ' << sigma << " 0 " << d << " 0 "
         << beta << ' ' << lambda << " 0 0\n";
  }
  file.close();
  New_Job(4000, 3000);
  if (!ft::set_phase(hall, {cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]}, 0)) {
    std::cout << "BADGROUP " << hall << "\n";
    return false;
  }
  Laue_Pattern(lmin, lmax);
  st::Thmin(1) = smin;
  st::Thmax(1) = smax;
  st::Delta_Stl(1) = delta;
  st::Laue_Sets(1) = 1;
  st::Laue_File_Names(1) = {"probe_laue.int"};
  sx::Read_Laue_Intensities(1, 1);
  sx::Wavelength_Histogram();
  const auto& list = sx::Laue_Unique[0];
  std::cout << "NU " << list.Count() << "\n";
  for (int u = 0; u < list.Count(); ++u)
    std::cout << "U " << list.H[u](1) << ' ' << list.H[u](2) << ' ' << list.H[u](3) << ' ' << list.S[u] << "\n";
  const int first = sx::First_Intensity_Slot(1, 1), last = sx::Last_Intensity_Slot(1, 1);
  for (int e = last; e >= first; --e) {
    const auto id = engine::output::Unpack_Reflection(st::IREFS(e, 1));
    std::cout << "OBS " << id.h << ' ' << id.k << ' ' << id.l << ' ' << st::REFS(e, 5, 1) << ' ' << st::KR(e, 1)
              << "\n";
  }
  std::ifstream hist("exp_wavelength_histogram.dat");
  std::string line;
  std::getline(hist, line);
  std::cout << "HIST";
  int c = 0;
  while (hist >> c) std::cout << ' ' << c;
  std::cout << "\n";
  return true;
}

void Lsq_Block(std::istream& in) {
  int iwg = 0;
  float w[6], rmub, rmuc, chi2, scale, c[3], e1;
  in >> iwg;
  for (float& v : w) in >> v;
  in >> rmub >> rmuc >> chi2 >> scale >> c[0] >> c[1] >> c[2] >> e1;
  ft::Species a, b;
  a.coef[8] = 5.0f;
  b.coef[8] = 3.0f;
  ft::set_species({a, b});
  ft::Atom p, q;
  p.x = 0.1f, p.y = 0.2f, p.z = 0.3f, p.b = 0.5f, p.sp = 1;
  q.x = 0.6f, q.y = 0.35f, q.z = 0.8f, q.b = 0.8f, q.sp = 2;
  ft::set_atoms({p, q});
  st::Iwg(1) = iwg;
  for (int i = 1; i <= 6; ++i) st::WGHT(1).Par(i) = w[i - 1];
  st::RMub(1, 1) = rmub;
  st::RMuc(1, 1) = rmuc;
  st::RMua(1, 1) = 1.0f;
  st::W_PAT(1) = 1.0f;
  st::Phase_Chi2(1, 1) = chi2;
  st::Phase_Param(1, 1, 1) = scale;
  st::Phase_Param_Code(1, 1, 1) = 1;
  st::Inc_Spect(1) = 1;
  st::Det_Eff(1) = 1;
  st::Lambda_norm(1) = 0.5f * (st::Lambda_min(1) + st::Lambda_max(1)) + 0.3f;
  for (int i = 0; i < 3; ++i) {
    st::Pattern_Param(41 + i, 1) = c[i];
    st::Pattern_Param_Code(41 + i, 1) = 2 + i;
  }
  st::Pattern_Param(1, 1) = e1;
  st::Pattern_Param_Code(1, 1) = 5;
  st::VX.fill(0.0f);
  st::RJAC.fill(0.0f);
  sx::Laue_Intensities_LSQ(1, 5);
  std::cout << "LAMBDANORM " << st::Lambda_norm(1) << "\nMEANVAR " << st::Int_Stats(1, 1).MeanVariance << "\n";
  const int first = sx::First_Intensity_Slot(1, 1), last = sx::Last_Intensity_Slot(1, 1);
  for (int e = last; e >= first; --e)
    std::cout << "SLOT " << st::FOBS(e, 1) << ' ' << st::SIGM(e, 1) << ' ' << st::ICOD(e, 1) << ' ' << st::KR(e, 1)
              << ' ' << st::FF(e, 1) << ' ' << st::CORR(e, 1) << ' ' << st::REFS(e, 5, 1) << ' '
              << st::REFS(e, 3, 1) << ' ' << st::BETI(e, 1) << ' ' << st::REFS(e, 4, 1) << "\n";
  std::cout << "VX";
  for (int i = 1; i <= 5; ++i) std::cout << ' ' << st::VX(i);
  std::cout << "\n";
  for (int i = 1; i <= 5; ++i) {
    std::cout << "RJ " << i;
    for (int j = 1; j <= 5; ++j) std::cout << ' ' << st::RJAC(i, j);
    std::cout << "\n";
  }
}

void Print_Values(const std::string& key, std::initializer_list<float> head, const float* v, int n) {
  std::cout << key;
  for (float x : head) std::cout << ' ' << x;
  for (int i = 0; i < n; ++i) std::cout << ' ' << v[i];
  std::cout << "\n";
}

constexpr int E = 20;  // the observation slot of the correction cases

// One refined parameter of a correction case.
struct Param {
  std::function<float&()> value;
};

void Derivative_Case(const std::string& name, const std::vector<Param>& params, const sx::Laue_Vector& h, float s,
                     float lambda, float f2c) {
  const int n = static_cast<int>(params.size());
  auto run = [&] {
    for (int i = 1; i <= n; ++i) st::DERIV(i) = 0.0f;
    sx::Laue_Corrections(1, E, 1, h, s, lambda, f2c, 1);
    return st::CORR(E, 1);
  };
  const float corr = run();
  std::cout << "DER " << name << ' ' << corr;
  for (int i = 1; i <= n; ++i) std::cout << ' ' << st::DERIV(i);
  std::cout << "\n";
  for (int k = 0; k < n; ++k) {
    float& v = params[static_cast<std::size_t>(k)].value();
    const float v0 = v;
    const float step = 0.01f * std::fabs(v0) + 1.0e-3f;
    v = v0 + step;
    const float up = run();
    v = v0 - step;
    const float down = run();
    v = v0;
    std::cout << "FD " << name << ' ' << k + 1 << ' ' << step << ' ' << up << ' ' << down << "\n";
  }
}

void Corrections() {
  New_Job(40, E);
  ft::set_phase("P 1", {5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f}, 0);
  Laue_Pattern(0.7f, 3.1f);
  st::Lambda_norm(1) = 1.6f;
  sx::Laue_Observations.assign(1, sx::Laue_Observation{});
  const float c[5] = {0.4f, -0.3f, 0.2f, 0.1f, -0.05f};
  const float e[12] = {0.05f, -0.04f, 0.03f, 0.02f, -0.01f, 0.015f, 0.01f, -0.02f, 0.005f, 0.004f, -0.003f, 0.002f};
  std::cout << "WINDOW 0.7 3.1 1.6\n";
  Print_Values("COEF", {}, c, 5);
  Print_Values("ECOEF", {}, e, 12);
  for (float lambda : {0.6f, 0.7f, 1.0f, 1.6f, 2.33f, 3.1f, 3.3f}) {
    float f = 0.0f, d[5], v = 0.0f, t[12];
    sx::Laue_Spectrum_Series(1, lambda, 5, c, f, d);
    Print_Values("SPEC", {lambda, f}, d, 5);
    sx::Laue_Efficiency_Series(1, lambda, 12, e, v, t);
    Print_Values("EFF", {lambda, v}, t, 12);
  }
  float f = 0.0f;
  sx::Laue_Spectrum_Series(1, 1.6f, 5, c, f);
  std::cout << "NORMF " << f << "\n";
  st::Lambda_min(1) = st::Lambda_max(1) = 1.0f;
  sx::Laue_Spectrum_Series(1, 1.5f, 5, c, f);
  std::cout << "ZEROWIDTH " << f << "\n";

  // The tabulated spectrum.
  const float tl[5] = {0.8f, 1.2f, 1.9f, 2.5f, 3.0f}, tf[5] = {1.0f, 2.5f, 3.0f, 1.8f, 0.6f};
  const int codes[5] = {0, 3, 4, 0, 5};
  st::Inc_Spect(1) = 5;
  std::cout << "TABLE";
  for (int i = 0; i < 5; ++i) {
    st::Bkg_Point_Pos(i + 1, 1) = tl[i];
    st::Pattern_Param(41 + i, 1) = tf[i];
    st::Pattern_Param_Code(41 + i, 1) = codes[i];
    std::cout << ' ' << tl[i] << ' ' << tf[i];
  }
  std::cout << "\nCODES";
  for (int code : codes) std::cout << ' ' << code;
  std::cout << "\n";
  for (float lambda : {0.7f, 0.8f, 1.0f, 1.2f, 2.2f, 3.0f, 3.1f}) {
    int c1 = 0, c2 = 0;
    float d1 = 0, d2 = 0;
    bool found = false;
    sx::Incident_Spectrum_Interpolate(1, lambda, f, c1, d1, c2, d2, found);
    std::cout << "TAB " << lambda << ' ' << f << ' ' << c1 << ' ' << d1 << ' ' << c2 << ' ' << d2 << ' ' << found
              << "\n";
  }

  // The fixed histogram: L = 1, efficiency 1 (Det_Eff 2), no extinction.
  const sx::Laue_Vector h{{1.0f, 2.0f, 3.0f}};
  st::Inc_Spect(1) = 2;
  st::Det_Eff(1) = 2;
  st::REFS(E, 3, 1) = 1.0f;
  engine::prepare::Laue_Histogram_Lambda(1) = {1.0f, 2.0f, 3.0f};
  engine::prepare::Laue_Histogram_Flux(1) = {5.0f, 7.0f, 4.0f};
  for (float lambda : {0.5f, 1.5f, 2.0f, 3.0f, 3.5f}) {
    sx::Laue_Corrections(1, E, 1, h, 0.2f, lambda, 100.0f, 1);
    std::cout << "WHIST " << lambda << ' ' << st::CORR(E, 1) << "\n";
  }

  // All model codes 0: CORR is the extinction factor.
  st::Inc_Spect(1) = st::Abs_Model(1) = st::Det_Eff(1) = 0;
  st::Ext_Model(1) = 1;
  st::Phase_Param(1, 13, 1) = 0.05f;
  sx::Laue_Corrections(1, E, 1, h, 0.3f, 1.4f, 500.0f, 1);
  std::cout << "PLAIN 0.05 1.4 0.3 500 " << st::CORR(E, 1) << ' ' << sx::Laue_Observations[0].Extinction << "\n";
  st::Phase_Param(1, 13, 1) = -2.0f;
  sx::Laue_Corrections(1, E, 1, h, 0.3f, 1.4f, 500.0f, 1);
  std::cout << "EXT1NEG " << st::Phase_Param(1, 13, 1) << "\n";
  sx::Laue_Corrections(1, E, 1, h, 0.5f, 2.0f, 500.0f, 1);
  std::cout << "SIN2T0 " << st::CORR(E, 1) << "\n";

  // Derivatives: model 1 with the series and the efficiency.
  st::Lambda_min(1) = 0.7f;
  st::Lambda_max(1) = 3.1f;
  st::Inc_Spect(1) = 1;
  st::Det_Eff(1) = 1;
  st::BETI(E, 1) = 25.0f;
  st::REFS(E, 3, 1) = 3.7f;
  for (int i = 1; i <= 60; ++i) st::Pattern_Param(40 + i, 1) = st::Pattern_Param_Code(40 + i, 1) = 0;
  for (int i = 0; i < 3; ++i) {
    st::Pattern_Param(41 + i, 1) = c[i];
    st::Pattern_Param_Code(41 + i, 1) = 2 + i;
  }
  for (int i = 0; i < 12; ++i) st::Pattern_Param(1 + i, 1) = e[i];
  st::Pattern_Param_Code(1, 1) = 5;
  st::Pattern_Param_Code(2, 1) = 6;
  st::Phase_Param(1, 13, 1) = 0.05f;
  st::Phase_Param_Code(1, 13, 1) = 1;
  auto phase = [](int slot) { return Param{[slot]() -> float& { return st::Phase_Param(1, slot, 1); }}; };
  auto pattern = [](int slot) { return Param{[slot]() -> float& { return st::Pattern_Param(slot, 1); }}; };
  Derivative_Case("ext1", {phase(13), pattern(41), pattern(42), pattern(43), pattern(1), pattern(2)}, h, 0.3f, 1.4f,
                  500.0f);

  // Model 4 with the tabulated spectrum.
  st::Ext_Model(1) = 4;
  const float x[6] = {0.01f, 0.02f, 0.015f, 0.003f, -0.002f, 0.001f};
  for (int i = 0; i < 6; ++i) {
    st::Phase_Param(1, 13 + i, 1) = x[i];
    st::Phase_Param_Code(1, 13 + i, 1) = 1 + i;
  }
  st::Inc_Spect(1) = 5;
  for (int i = 0; i < 5; ++i) {
    st::Pattern_Param(41 + i, 1) = tf[i];
    st::Pattern_Param_Code(41 + i, 1) = 0;
  }
  st::Pattern_Param_Code(42, 1) = 7;
  st::Pattern_Param_Code(43, 1) = 8;
  st::Pattern_Param_Code(1, 1) = 9;
  st::Pattern_Param_Code(2, 1) = 0;
  Derivative_Case("ext4", {phase(13), phase(14), phase(15), phase(16), phase(17), phase(18), pattern(42), pattern(43),
                           pattern(1)},
                  h, 0.3f, 1.4f, 5000.0f);
}

}  // namespace

int main() {
  std::cout << std::setprecision(9);
  std::string word;
  while (std::cin >> word) {
    if (word == "GROUP")
      Group_Block(std::cin);
    else if (word == "LSQ")
      Lsq_Block(std::cin);
  }
  Corrections();
  test_support::release_test_job();
  return 0;
}
