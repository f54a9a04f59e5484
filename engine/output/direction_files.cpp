/*
 * Tabulates the apparent size or strain of a phase over whole-degree directions of a half sphere,
 * then passes the same values on as a solid to be drawn. Both writers take one path: a direction
 * becomes reciprocal components, the profile code returns the anisotropic broadening there with
 * its derivatives, Gaussian and Lorentzian widths are merged into H and eta, and the integral
 * breadth gives the printed value. Raw values go to the text file, while the grid is normalised
 * after the loops. Unit 29 also serves Write_Diagram_File, so the text file must be closed before
 * the diagram is written.
 */
#include "engine/output/direction_files.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/profile/metric_record.h"
#include "engine/profile/microstructure.h"
#include "engine/profile/reflection_values.h"
#include "engine/profile/voigt_widths.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math_trig.h"

namespace engine::output {

namespace st = engine::state;
namespace pf = engine::profile;
namespace io = plat::io;
namespace fio = plat::fio;

namespace {

constexpr int FILE_UNIT = 29;
constexpr float NO_SIZE = 99999.0f;
constexpr float D_ETA = -0.15140873f;  // 1/pi - 1/sqrt(pi/ln2): derivative of D(eta)

void Put(std::string_view fmt, std::initializer_list<fio::OutItem> items) { fio::write(FILE_UNIT, fmt, items); }
void Line(std::string_view text) { io::write_record(FILE_UNIT, text); }

// D(eta) of the pseudo-Voigt integral breadth 0.5 H / D.
float Breadth_Divisor(float eta) { return eta / 3.1415927f + (1.0f - eta) / 2.1289341f; }

// Value, refined-parameter number and standard deviation of a phase slot.
struct Slot_Reader {
  int phase, pattern;
  float value(int slot) const { return st::Phase_Param(phase, slot, pattern); }
  // A parameter number outside 1 to the upper bound of SVALX becomes 0, meaning not refined, so
  // that sigma() and Parameter_Lines do not index a table with it.
  int code(int slot) const {
    const int n = st::Phase_Param_Code(phase, slot, pattern);
    return n >= 1 && n <= st::SVALX.ubound() ? n : 0;
  }
  float sigma(int slot) const {
    const int n = code(slot);
    return n != 0 ? st::SVALX(n) : 0.0f;
  }
};

// Job code lab, kind size and phase 2 give lab_size_2. The pattern is not part of the name, so two
// patterns of one phase share it.
std::string Base_Name(std::string_view kind, int phase) {
  return std::string(plat::trimmed(st::Job_Code)) + "_" + std::string(kind) + "_" + std::to_string(phase);
}

// Opens name on the file unit, written from its start; false (with a line
// to the user) when it cannot be opened.
bool Open_Text_File(const std::string& name) {
  if (io::open(FILE_UNIT, {.file = name, .status = io::Status::Replace, .action = io::Action::Write}) == 0)
    return true;
  st::Write_Line(" => Error opening the file: " + name);
  return false;
}

// M = GD . Orth_Cr_cel: Cartesian components to reciprocal-lattice ones.
plat::FMat<float, 3> Cartesian_To_Reciprocal(int phase) {
  const auto& cell = st::Phase_Cell_Record(phase);
  plat::FMat<float, 3> m{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      float s = 0.0f;
      for (int k = 1; k <= 3; ++k) s += cell.GD(i, k) * cell.Orth_Cr_cel(k, j);
      m(i, j) = s;
    }
  return m;
}

void Cell_Lines(int phase, int pattern) {
  Line(" => Unit cell parameters: ");
  Put("(6F10.4)", {st::Pattern_Cell(1, phase, pattern), st::Pattern_Cell(2, phase, pattern),
                   st::Pattern_Cell(3, phase, pattern), st::Pattern_Cell(4, phase, pattern),
                   st::Pattern_Cell(5, phase, pattern), st::Pattern_Cell(6, phase, pattern)});
}

// The anisotropic parameter lines P(1..count) of slots first + i.
void Parameter_Lines(const Slot_Reader& r, int first, int count) {
  for (int i = 1; i <= count; ++i) {
    const int slot = first + i, n = r.code(slot);
    const std::string name = n != 0 ? "    " + plat::fixed(st::NAMPAR(n), st::NAMPAR_LENGTH) : std::string(24, ' ');
    Put("(A,I2,A,F12.6,A,F12.6,A)", {"             P(", i, ")  : ", r.value(slot), "   +/-", r.sigma(slot), name});
  }
}

void Matrix_Lines(const plat::FMat<float, 3>& m, std::string_view heading) {
  Line("");
  Line("    Matrix converting Cartesian to Reciprocal components : ");
  for (int i = 1; i <= 3; ++i) Put("(5X,3F14.6)", {m(i, 1), m(i, 2), m(i, 3)});
  Line("");
  Line(heading);
  Line(" " + std::string(92, '-'));
}

// The Cartesian unit vector of direction (theta, phi) and its
// reciprocal-lattice components.
struct Direction {
  plat::FVec<float, 3> c{}, hkl{};
};
// Theta is measured from the z axis and phi from x towards y, both in degrees. For theta 90 and
// phi 0 the vector c is (1, 0, 0), up to rounding, and hkl is the first column of m; at theta 0
// each phi gives the same z direction.
Direction Along(const plat::FMat<float, 3>& m, int theta, int phi) {
  namespace qm = quarzel::math;
  const float t = static_cast<float>(theta), f = static_cast<float>(phi);
  Direction d;
  d.c = {{qm::Sin_Deg(t) * qm::Cos_Deg(f), qm::Sin_Deg(t) * qm::Sin_Deg(f), qm::Cos_Deg(t)}};
  for (int i = 1; i <= 3; ++i) d.hkl(i) = m(i, 1) * d.c(1) + m(i, 2) * d.c(2) + m(i, 3) * d.c(3);
  return d;
}

void Direction_Line(int theta, int phi, float value, float sigma, const Direction& d) {
  Put("(2F8.2,2F10.4,3F8.3,6X,3F9.5)",
      {static_cast<float>(theta), static_cast<float>(phi), value, sigma, d.hkl(1), d.hkl(2), d.hkl(3), d.c(1),
       d.c(2), d.c(3)});
}

// H, eta of hg and hl with their variances from those of hg and hl.
struct Widths {
  float h = 0.0f, eta = 0.0f, var_h = 0.0f, var_eta = 0.0f;
};
Widths Combined_Widths(float hg, float sig_hg, float hl, float sig_hl) {
  Widths w;
  // With both widths near zero the result stays all zero, which keeps the width formulas away from
  // a vanishing H. Breadth_Divisor(0) is about 0.47, so the callers can still divide by it.
  if (std::abs(hl) + std::abs(hg) < 1.0e-6f) return w;
  pf::TCH_Fwhm_Eta(hg, hl, w.h, w.eta);
  float dh_dhg = 0.0f, dh_dhl = 0.0f, de_dhg = 0.0f, de_dhl = 0.0f;
  pf::TCH_Derivatives(hg, hl, w.h, dh_dhg, dh_dhl, de_dhg, de_dhl);
  const float a = dh_dhg * sig_hg, b = dh_dhl * sig_hl, c = de_dhg * sig_hg, e = de_dhl * sig_hl;
  w.var_h = a * a + b * b;
  w.var_eta = c * c + e * e;
  return w;
}

// Divides the grid by 1.05 times largest when that is above 0.
void Normalise(Direction_Grid& grid, float largest) {
  if (largest <= 0.0f) return;
  // A largest value of 200 gives f = 210, so the longest radius becomes 0.952 and the solid stays
  // clear of the faces of the [-1, 1] cube.
  const float f = 1.05f * largest;
  for (int phi = 0; phi <= DIRECTION_PHI_MAX; ++phi)
    for (int theta = 0; theta <= DIRECTION_THETA_MAX; ++theta) grid(theta, phi) /= f;
}

}  // namespace

Direction_Grid Make_Direction_Grid() {
  return Direction_Grid({plat::Bounds{0, DIRECTION_THETA_MAX}, plat::Bounds{0, DIRECTION_PHI_MAX}}, 0.0f);
}

void Write_Size_File(int phase, int pattern, float size_max) {
  const Slot_Reader r{phase, pattern};
  const std::string base = Base_Name("size", phase);
  if (!Open_Text_File(base + ".siz")) return;
  const plat::FMat<float, 3> m = Cartesian_To_Reciprocal(phase);
  const float ig = r.value(34), sig_ig = r.sigma(34), y = r.value(16), sig_y = r.sigma(16);

  Line("  FILE containing size/correlation length (Angstroms) along any direction in space");
  Line("  --------------------------------------------------------------------------------");
  Line("  ");
  Cell_Lines(phase, pattern);
  Line(" => Size parameters:  ");
  Put("(A,F10.6,A,F10.6)", {"        Isotropic   Gaussian size parameter: ", ig, "   +/-", sig_ig});
  Put("(A,F10.6,A,F10.6)", {"        Isotropic Lorentzian size parameter: ", y, "   +/-", sig_y});
  Line("    Anisotropic size parameters  : ");
  Parameter_Lines(r, 50, 9);
  Matrix_Lines(m, "  Theta     Phi    Size       Sigma      h       k       l             Hc       Kc       Lc");

  // Without a wavelength (time of flight, energy) there is no breadth in
  // reciprocal units: every direction takes the no-broadening value.
  const float lambda = st::Wavelength(1, pattern);
  // A w of 0 keeps beta at 0, under the 1.0e-5 limit in the loop, so the divisions by w there are
  // not reached.
  const float w = lambda != 0.0f ? 0.008726646f / lambda : 0.0f;
  // A negative Gaussian size parameter counts by its magnitude.
  const float hg = std::sqrt(std::abs(ig));
  // Derivative of the square root: ig 0.04 with deviation 0.01 gives hg 0.2 and sig_hg 0.025. The
  // limit avoids dividing by a zero hg.
  const float sig_hg = hg > 1.0e-9f ? 0.5f * sig_ig / hg : 0.0f;
  const pf::Metric_Record metric = pf::Phase_Metric(phase, pattern);
  // last_f replaces a negative broadening by the latest one that was not negative, also across a
  // change of theta; 10 serves until there is one.
  float last_f = 10.0f, largest = 0.0f;
  Direction_Grid grid = Make_Direction_Grid();
  pf::Micro_Derivs der{};
  float sig_p[10] = {};
  for (int i = 1; i <= 9; ++i) sig_p[i] = r.sigma(50 + i);
  for (int theta = 0; theta <= DIRECTION_THETA_MAX; ++theta) {
    for (int phi = 0; phi <= DIRECTION_PHI_MAX; ++phi) {
      const Direction d = Along(m, theta, phi);
      float f = 0.0f;
      pf::Size_Broadening(pattern, 1, 1, d.hkl(1), d.hkl(2), d.hkl(3), phase, f, 1.0f, metric, &der);
      if (f < 0.0f) f = last_f;
      else last_f = f;
      const float hl = y + f;
      float var_hl = sig_y * sig_y;
      for (int i = 1; i <= 9; ++i) {
        const float e = der(i) * sig_p[i];
        var_hl += e * e;
      }
      const Widths wd = Combined_Widths(hg, sig_hg, hl, std::sqrt(var_hl));
      const float dd = Breadth_Divisor(wd.eta);
      const float beta = w * wd.h / dd;
      // Below 1.0e-5 the size would pass 100000, so it keeps NO_SIZE with sigma 0, and the
      // division by a vanishing H is avoided.
      float size = NO_SIZE, sigma = 0.0f;
      if (beta >= 1.0e-5f) {
        size = 1.0f / beta;
        // Since size = D / (w H), a is the derivative by H and b the one by eta. The minus sign of
        // the first is left off because both are squared.
        const float a = dd / (w * wd.h * wd.h), b = D_ETA / (w * wd.h);
        sigma = std::sqrt(wd.var_h * a * a + wd.var_eta * b * b);
      }
      // A clamped size carries the limit as its sigma too. With size_max 5000 a direction without
      // broadening goes from 99999 and 0 to 5000 and 5000.
      if (size > size_max) size = sigma = size_max;
      Direction_Line(theta, phi, size, sigma, d);
      grid(theta, phi) = size;
      largest = std::max(largest, size);
    }
  }
  io::close(FILE_UNIT);
  Normalise(grid, largest);
  Write_Diagram_File(phase, grid, base, "size");
}

void Write_Strain_File(int phase, int pattern) {
  const Slot_Reader r{phase, pattern};
  const std::string base = Base_Name("strain", phase);
  if (!Open_Text_File(base + ".str")) return;
  const plat::FMat<float, 3> m = Cartesian_To_Reciprocal(phase);
  const int uni = st::Uni(pattern);

  // Gaussian and Lorentzian isotropic terms and the constants of the pattern.
  float u = 0.0f, sig_u = 0.0f, x = 0.0f, sig_x = 0.0f, c1 = 0.0f, c2 = 0.0f;
  if (uni == 0) {
    u = r.value(3), sig_u = r.sigma(3), x = r.value(15), sig_x = r.sigma(15);
    c1 = 1.0f, c2 = 21.816616f;
  } else {
    if (uni == 1) u = r.value(4), sig_u = r.sigma(4), c1 = 2.35482f, c2 = 1250.0f;
    x = r.value(47) + r.value(49);
    sig_x = r.code(49) != 0 ? r.sigma(49) : r.sigma(47);
  }
  const float z = r.value(33), sig_z = r.sigma(33);

  Line("  FILE containing strain along any direction in space");
  Line("  ---------------------------------------------------");
  Line("  ");
  Cell_Lines(phase, pattern);
  Line(" => Strain parameters:  ");
  Put("(2(A,F10.6))", {"        Isotropic   Gaussian strain: ", u, "   +/-", sig_u});
  Put("(2(A,F10.6))", {"        Isotropic Lorentzian strain: ", x, "   +/-", sig_x});
  Put("(2(A,F10.6))", {"    Anisotropic mixing parameter Xi: ", z, "   +/-", sig_z});
  Line("    Anisotropic strain parameters  : ");
  Parameter_Lines(r, 17, 15);
  Matrix_Lines(m, "  Theta     Phi    Strain      Sigma     h       k       l            Hc       Kc       Lc");

  const pf::Metric_Record metric = pf::Phase_Metric(phase, pattern);
  // z divides the anisotropic strain between the two widths: 1 puts all of it in the Lorentzian
  // and 0 all of it in the Gaussian one. With d2 = 4 and z = 0.25 the Lorentzian part is 0.25 x 2
  // = 0.5, and the Gaussian part adds 0.75^2 x 4 = 2.25 to u.
  const float zc = 1.0f - z;
  float largest = 0.0f;
  Direction_Grid grid = Make_Direction_Grid();
  pf::Micro_Derivs der{};
  float sig_p[16] = {};
  for (int i = 1; i <= 15; ++i) sig_p[i] = r.sigma(17 + i);
  for (int theta = 0; theta <= DIRECTION_THETA_MAX; ++theta) {
    for (int phi = 0; phi <= DIRECTION_PHI_MAX; ++phi) {
      const Direction d = Along(m, theta, phi);
      float d2 = 0.0f;
      pf::STRAIN(pattern, 1, d.hkl(1), d.hkl(2), d.hkl(3), phase, d2, 1.0f, metric, &der);
      float var_d2 = 0.0f;
      for (int i = 1; i <= 15; ++i) {
        const float e = der(i) * sig_p[i];
        var_d2 += e * e;
      }
      // Variance of the root of d2: d2 = 4 with var_d2 = 0.16 gives 0.01, a deviation of 0.1 on
      // dst = 2. For d2 of 0 or less it is set to 0 to avoid the division.
      const float var_dst = d2 > 0.0f ? 0.25f * var_d2 / d2 : 0.0f;
      const float dst = std::sqrt(std::abs(d2));
      const float hl = x + z * dst;
      const float sig_hl = std::sqrt(sig_x * sig_x + d2 * sig_z * sig_z + z * z * var_dst);
      const float hg = c1 * std::sqrt(std::abs(u + zc * zc * d2));
      float sig_hg = 0.0f;
      if (hg > 0.0f)
        sig_hg = 0.5f * c1 *
                 std::sqrt(sig_u * sig_u + zc * zc * (4.0f * sig_z * sig_z * d2 * d2 + zc * zc * var_dst)) / hg;
      const Widths wd = Combined_Widths(hg, sig_hg, hl, sig_hl);
      const float dd = Breadth_Divisor(wd.eta);
      const float e = c2 * wd.h / dd;
      // Here D(eta) is in the denominator, unlike in the size, hence the square of dd in the
      // derivative by eta; its sign does not matter because b is squared.
      const float a = c2 / dd, b = c2 * wd.h * D_ETA / (dd * dd);
      const float sigma = std::sqrt(a * a * wd.var_h + b * b * wd.var_eta);
      Direction_Line(theta, phi, e, sigma, d);
      grid(theta, phi) = e;
      largest = std::max(largest, e);
    }
  }
  io::close(FILE_UNIT);
  Normalise(grid, largest);
  Write_Diagram_File(phase, grid, base, "strain");
}

}  // namespace engine::output
