/*
 * Turns the six anisotropic coefficients of one atom into a displacement tensor in the Cartesian
 * frame of the phase's cell, diagonalizes it and lists the result on unit 7. The factor 10000 of
 * the input stays in the tensor and its eigenvalues and is taken out just before printing. The
 * four namespace-level matrices are shared state that the next analysis overwrites. A negative
 * eigenvalue ends the listing after the equivalent U and B, and U_Direction_Cosines then keeps
 * what it held before the call.
 */
#include "engine/lsq/displacement_eigen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/state/job_state.h"
#include "engine/state/phase_profile_tables.h"
#include "platform/fio.h"
#include "platform/io.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/math_trig.h"

namespace engine::lsq {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

plat::FMat<float, 3> U_Cartesian{};
plat::FVec<float, 3> U_Eigenvalues{};
plat::FMat<float, 3> U_Eigenvectors{};
plat::FMat<float, 3> U_Direction_Cosines{};

// The helpers of this file, apart from those of the sources compiled with it.
namespace displacement_eigen {
namespace {
constexpr int LISTING = 7;
}
}  // namespace displacement_eigen

void U_Eigen_Analysis(int phase, const plat::FVec<float, 6>& coefficients) {
  if (phase < 1 || phase > st::MAX_PHASES) return;
  const auto& cell = st::Phase_Cell_Record(phase);
  const auto& m = cell.Cr_Orth_cel;

  // u = beta / (2 pi^2), symmetric, from the six coefficients.
  const double two_pi2 = 2.0 * std::numbers::pi * std::numbers::pi;
  // Coefficient k + 1 belongs at (row[k], col[k]): k = 3, the beta12 term, fills (1, 2) and its
  // mirror (2, 1).
  static constexpr int row[6] = {1, 2, 3, 1, 1, 2}, col[6] = {1, 2, 3, 2, 3, 3};
  plat::FMat<float, 3> u{};
  for (int k = 0; k < 6; ++k) {
    const float v = static_cast<float>(coefficients(k + 1) / two_pi2);
    u(row[k], col[k]) = v;
    u(col[k], row[k]) = v;
  }
  // U_c = M u M^T.
  plat::FMat<float, 3> mu{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      float s = 0.0f;
      for (int k = 1; k <= 3; ++k) s += m(i, k) * u(k, j);
      mu(i, j) = s;
    }
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      float s = 0.0f;
      // The swapped indices of m(j, k) make this the product with the transpose; the result stays
      // symmetric up to rounding, as the diagonalization requires.
      for (int k = 1; k <= 3; ++k) s += mu(i, k) * m(j, k);
      U_Cartesian(i, j) = s;
    }
  quarzel::math3d::Diagonalize_Symmetric(U_Cartesian, U_Eigenvalues, U_Eigenvectors);

  io::write_record(displacement_eigen::LISTING, "");
  io::write_record(displacement_eigen::LISTING, "    U-Eigen Value (A**2) ----      Eigen vector(Orth. syst.)");
  plat::FVec<float, 3> e{};
  for (int i = 1; i <= 3; ++i) {
    // An eigenvalue of 200 becomes 0.02 A**2; U_Eigenvalues itself stays scaled.
    e(i) = U_Eigenvalues(i) * 0.0001f;
    io::write_record(displacement_eigen::LISTING, fio::format("(5x,f10.5,a,3(1x,f10.5))", {e(i), "          ----", U_Eigenvectors(1, i),
                                                                       U_Eigenvectors(2, i), U_Eigenvectors(3, i)}));
  }
  bool positive = true;
  plat::FVec<float, 3> rms{};
  for (int i = 1; i <= 3; ++i) {
    if (e(i) < 0.0f) {
      positive = false;
      io::write_record(displacement_eigen::LISTING, "");
      io::write_record(displacement_eigen::LISTING, "   -> Matrix U non-positive definite! ");
    } else {
      rms(i) = std::sqrt(e(i));
    }
  }
  // The mean of the eigenvalues equals a third of the trace of U. Values 0.01, 0.02 and 0.03 give
  // Uequiv 0.02 and, times 8 pi^2, Bequiv 1.579.
  const float ueq = (e(1) + e(2) + e(3)) / 3.0f;
  io::write_record(displacement_eigen::LISTING, "");
  io::write_record(displacement_eigen::LISTING, fio::format("(a,f8.4)", {"    Isotropic temperature factor Uequiv(A**2): ", ueq}));
  io::write_record(displacement_eigen::LISTING,
                   fio::format("(a,f8.4)", {"    Isotropic temperature factor Bequiv(A**2): ", 8.0f * 9.869604f * ueq}));
  io::write_record(displacement_eigen::LISTING, "");
  if (!positive) return;

  io::write_record(displacement_eigen::LISTING, "     R.M.S. in ANGSTROMS ------       Angles with A, B, C");
  for (int i = 1; i <= 3; ++i) {
    plat::FVec<float, 3> angle{};
    for (int j = 1; j <= 3; ++j) {
      float dot = 0.0f;
      // Column j of m is cell axis j in Cartesian coordinates, so dividing by the edge leaves the
      // cosine. The clamp keeps rounding from pushing it outside the domain of the arc cosine, and
      // a zero edge gives cosine 0.
      for (int k = 1; k <= 3; ++k) dot += U_Eigenvectors(k, i) * m(k, j);
      const float edge = cell.Edges(j);
      const float c = edge != 0.0f ? std::clamp(dot / edge, -1.0f, 1.0f) : 0.0f;
      U_Direction_Cosines(i, j) = c;
      angle(j) = quarzel::math::Acos_Deg(c);
    }
    io::write_record(displacement_eigen::LISTING, fio::format("(5x,f10.5,a,3(1x,f10.3))", {rms(i), "          ----", angle(1), angle(2),
                                                                       angle(3)}));
  }
  io::write_record(displacement_eigen::LISTING, " ");
}

}  // namespace engine::lsq
