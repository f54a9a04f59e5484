// The cell and the propagation vectors of a phase after a cycle: their
// shifts, the cell records and volume, and their lines on ".out", ".sum"
// and ".rpa".
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/lsq/box_limits.h"
#include "engine/lsq/normal_equations.h"
#include "engine/lsq/slot_shift.h"
#include "engine/lsq/profile_parameters.h"
#include "engine/prepare/prepare_symmetry.h"
#include "engine/profile/derivative_chain.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math_trig.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace engine::lsq {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

plat::FArray<float, 2> Kvec_Shift, Kvec_Sigma;
plat::FVec<float, 6> New_Cell{}, New_Cell_Sigma{};

// The helpers of this file, apart from those of the sources compiled with it.
namespace profile_cell {
namespace {

constexpr int RPA = 2;
constexpr int LISTING = 7;
constexpr int SUMMARY = 8;
constexpr int TAIL_LENGTH = 50;
constexpr float SNAP = 2.0E-5f;

// Vectors of the phase held in the tables.
int Vector_Count(int phase) { return std::clamp(st::Nvk(phase), 0, st::MAX_KVECTORS); }

bool Hexagonal_Axes(int phase) {
  const int laue = st::Phase_Laue_Class(phase);
  return laue >= 8 && laue <= 12;
}

int Equivalence(int j, int phase) { return engine::prepare::K_Equiv_Flag(j, phase); }

// Overwrites the record of the cell parameter in slot s with value and sigma.
void Record_Cell_Value(int pattern, int phase, int s, float value, float sigma) {
  const int n = st::Phase_Param_Code(phase, s, pattern);
  if (n < 1 || n > st::VALX.ubound() || n > st::SVALX.ubound()) return;
  st::VALX(n) = value;
  st::SVALX(n) = sigma;
}

// The vectors belong to the phase, not to a pattern: they move in the first
// pattern of the cycle to which the phase contributes.
bool First_Pattern_Of_Phase(int pattern, int phase) {
  for (int p = 1; p < pattern && p <= st::MAX_PATTERNS; ++p)
    if (st::Patt_Flag(p) != 0 && st::Contrib(phase, p) != 0) return false;
  return true;
}

void Cell_Not_Closed(int phase) {
  const std::string line = fio::format(
      "(a,i3,a)", {" WARNING, Refined cell of phase", phase, " cannot be closed: previous cell kept"});
  st::Write_Line(line);
  io::write_record(LISTING, line);
}

}  // namespace
}  // namespace profile_cell

void Update_Propagation_Vectors(int pattern, int phase, int& box_count, plat::FArray<bool, 1>& param_stored) {
  const int nvk = profile_cell::Vector_Count(phase);
  const bool first = profile_cell::First_Pattern_Of_Phase(pattern, phase);
  // A later pattern of the cycle lists the shifts of the first one.
  if (!first && Kvec_Shift.extent(1) == nvk && Kvec_Sigma.extent(1) == nvk) return;
  Kvec_Shift = plat::FArray<float, 2>(nvk, 3);
  Kvec_Sigma = plat::FArray<float, 2>(nvk, 3);
  if (!first) return;
  for (int j = 1; j <= nvk; ++j) {
    for (int c = 1; c <= 3; ++c) {
      const int n = st::Kvec_Code(c, j, phase);
      if (n == 0 || !detail::Parameter_In_Solution(n)) continue;
      const float mult = st::Kvec_Mult(c, j, phase);
      float& value = st::Kvec(c, j, phase);
      Kvec_Sigma(j, c) = std::abs(mult) * std::sqrt(std::abs(Covariance_Diagonal(n)));
      Kvec_Shift(j, c) = st::R_pr * mult * st::VX(n) * Range_Factor(n);
      if (st::Nre != 0 && n <= st::N_Refined)
        Apply_Shift_With_Limits(value, Kvec_Shift(j, c), mult, n, box_count);
      else
        value = value + Kvec_Shift(j, c);
      detail::Store_Parameter(n, mult, value, Kvec_Sigma(j, c), Kvec_Shift(j, c), param_stored);
    }
  }
}

void Update_Phase_Cell(int pattern, int phase) {
  plat::FMat<float, 6> matrix{};
  plat::FVec<float, 6> cell{};
  engine::profile::Phase_Profile_Shifts(pattern, matrix, cell, phase);
  for (int k = 1; k <= 6; ++k) New_Cell_Sigma(k) = matrix(k, k);
  // A metric far from any cell may give no number at all: the listed cell
  // and the parameter records keep the previous cell then.
  bool finite = true;
  for (int k = 1; k <= 6; ++k) finite = finite && std::isfinite(cell(k)) && std::isfinite(New_Cell_Sigma(k));
  if (!finite) {
    for (int k = 1; k <= 6; ++k) {
      New_Cell(k) = st::Pattern_Cell(k, phase, pattern);
      New_Cell_Sigma(k) = 0.0f;
      Slot_Shift(5 + k) = 0.0f;
    }
    profile_cell::Cell_Not_Closed(phase);
    return;
  }
  for (int k = 4; k <= 6; ++k) {
    if (std::abs(cell(k) - 90.0f) <= profile_cell::SNAP) cell(k) = 90.0f;
    if (std::abs(cell(k) - 120.0f) <= profile_cell::SNAP) cell(k) = 120.0f;
  }
  // A cell that nothing refines stays as read: rebuilt from its metric in
  // single precision it would move in its last digits at every cycle.
  bool refined = false;
  for (int s = 6; s <= 11; ++s) refined = refined || st::Phase_Param_Code(phase, s, pattern) != 0;
  if (!refined)
    for (int k = 1; k <= 6; ++k) cell(k) = st::Pattern_Cell(k, phase, pattern);
  New_Cell = cell;

  for (int k = 1; k <= 6; ++k) {
    Slot_Shift(5 + k) = cell(k) - st::Pattern_Cell(k, phase, pattern);
    st::Pattern_Cell(k, phase, pattern) = cell(k);
  }
  const bool hexagonal = profile_cell::Hexagonal_Axes(phase);
  if (hexagonal) {
    profile_cell::Record_Cell_Value(pattern, phase, 6, cell(1), New_Cell_Sigma(1));
    profile_cell::Record_Cell_Value(pattern, phase, 8, cell(3), New_Cell_Sigma(3));
  } else {
    for (int k = 1; k <= 6; ++k) profile_cell::Record_Cell_Value(pattern, phase, 5 + k, cell(k), New_Cell_Sigma(k));
  }

  // The volume; a cell whose angles cannot close keeps what it had.
  const double ca = quarzel::math::Cos_Deg(static_cast<double>(cell(4)));
  const double cb = quarzel::math::Cos_Deg(static_cast<double>(cell(5)));
  const double cg = quarzel::math::Cos_Deg(static_cast<double>(cell(6)));
  const double radicand = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
  if (!(radicand >= 0.0)) {
    profile_cell::Cell_Not_Closed(phase);
    return;
  }
  const double a = cell(1), b = cell(2), c = cell(3);
  const double volume = a * b * c * std::sqrt(radicand);

  plat::FVec<float, 3> edges{{cell(1), cell(2), cell(3)}}, angles{{cell(4), cell(5), cell(6)}};
  plat::FVec<float, 3> edge_sigmas{{New_Cell_Sigma(1), New_Cell_Sigma(2), New_Cell_Sigma(3)}};
  plat::FVec<float, 3> angle_sigmas{{New_Cell_Sigma(4), New_Cell_Sigma(5), New_Cell_Sigma(6)}};
  if (hexagonal) angle_sigmas = {};
  quarzel::cell::Cell_Type record = st::Phase_Cell_Record(phase);
  quarzel::cell::Set_Cell_Metrics(edges, angles, record, "A");
  if (quarzel::cell::Error_Flag) {
    profile_cell::Cell_Not_Closed(phase);
    return;
  }
  record.Edge_Sigmas = edge_sigmas;
  record.Angle_Sigmas = angle_sigmas;
  st::Phase_Cell_Record(phase) = record;

  // The variance of the volume from the covariance of the refined metric
  // coefficients: edges tied by the lattice (a = b = c of a cubic cell) or
  // correlated move the volume together.
  plat::FMat<float, 6> covariance{};
  plat::FVec<float, 6> coef{};
  engine::profile::Metric_Covariance(pattern, phase, covariance, coef);
  const double volume_sigma = refined ? engine::profile::Volume_Sigma_From_Metric(covariance, coef) : 0.0;
  st::Phase_Volume(1, phase, pattern) = static_cast<float>(volume);
  st::Phase_Volume(2, phase, pattern) = static_cast<float>(volume_sigma * volume_sigma);
  st::Phase_Volume(3, phase, pattern) = Slot_Sigma(1) * Slot_Sigma(1);

  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      st::Phase_Cr_Orth(i, j, phase) = record.Cr_Orth_cel(i, j);
      st::Phase_Orth_Cr(i, j, phase) = record.Orth_Cr_cel(i, j);
      st::Phase_Orth_Cr_T(i, j, phase) = record.Orth_Cr_cel(j, i);
    }
  }
}

void List_Propagation_Vectors(int phase) {
  const int nvk = profile_cell::Vector_Count(phase);
  const int jbt = std::abs(st::Jbt(phase));
  bool headed = false;
  for (int j = 1; j <= nvk; ++j) {
    const int equiv = profile_cell::Equivalence(j, phase);
    if (j > st::Nvk(phase) / 2 && equiv == 1) continue;
    std::string tail = jbt == 5 ? " "
                       : equiv != 0 ? " -> K equivalent to -K "
                                    : " -> K non-equivalent to -K (1/2 * Fourier_C)";
    tail = plat::fixed(tail, profile_cell::TAIL_LENGTH);
    if (!headed) {
      fio::write(profile_cell::LISTING, "(/,35X,A)",
                 {"Kx     dKx     sKx       Ky     dKy     sKy       Kz     dKz     sKz"});
      headed = true;
    }
    std::vector<fio::OutItem> items{" => Propagation Vector", j, " [K]="};
    for (int c = 1; c <= 3; ++c) {
      items.emplace_back(st::Kvec(c, j, phase));
      items.emplace_back(Kvec_Shift(j, c));
      items.emplace_back(Kvec_Sigma(j, c));
    }
    items.emplace_back(tail);
    fio::write(profile_cell::LISTING, "(A,I3,A,3(3F8.4,1X),A)", items);
  }
}

void Summarize_Cell_And_Vectors(int phase) {
  fio::write(profile_cell::SUMMARY, "(/,A)", {" => Cell parameters      :"});
  for (int k = 1; k <= 6; ++k) fio::write(profile_cell::SUMMARY, "(27X,2F10.5)", {New_Cell(k), New_Cell_Sigma(k)});
  io::write_record(profile_cell::SUMMARY, " ");
  const bool records = st::Rpa > 0;
  if (records) {
    std::vector<fio::OutItem> values{"CELL "}, sigmas{"SIGM "};
    for (int k = 1; k <= 6; ++k) {
      values.emplace_back(New_Cell(k));
      sigmas.emplace_back(New_Cell_Sigma(k));
    }
    fio::write(profile_cell::RPA, "(A,6F10.5)", values);
    fio::write(profile_cell::RPA, "(A,6F10.5)", sigmas);
    fio::write(profile_cell::RPA, "(A,I5)", {"NNVK ", st::Nvk(phase)});
  }
  if (st::Nvk(phase) == 0) return;

  fio::write(profile_cell::SUMMARY, "(/,A,/)", {" => Propagation vectors [K]:"});
  const int jbt = std::abs(st::Jbt(phase));
  const int nvk = std::min(profile_cell::Vector_Count(phase), static_cast<int>(Kvec_Sigma.extent(1)));
  for (int j = 1; j <= nvk; ++j) {
    const std::string text = plat::fixed(jbt == 5                         ? " "
                                         : profile_cell::Equivalence(j, phase) == 0 ? "K non-equivalent to -K (1/2 * Fourier_C)"
                                                                      : " K equivalent to -K ",
                                         profile_cell::TAIL_LENGTH);
    const float k1 = st::Kvec(1, j, phase), k2 = st::Kvec(2, j, phase), k3 = st::Kvec(3, j, phase);
    const float s1 = Kvec_Sigma(j, 1), s2 = Kvec_Sigma(j, 2), s3 = Kvec_Sigma(j, 3);
    fio::write(profile_cell::SUMMARY, "(I5,3F10.5,' ->',A,/,5X,3F10.5)", {j, k1, k2, k3, text, s1, s2, s3});
    if (records) fio::write(profile_cell::RPA, "(A,I2,3F10.5,/,A,3F10.5)", {"VECK", j, k1, k2, k3, "SIGM ", s1, s2, s3});
  }
  io::write_record(profile_cell::SUMMARY, " ");
}

}  // namespace engine::lsq
