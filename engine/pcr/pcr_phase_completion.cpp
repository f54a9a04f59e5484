// End of the block of a phase in one pattern (the cell constraint, the
// direct cell of the pattern, the reciprocal metric coefficients in the cell
// slots, the squared lengths of the axes, the special reflections) and,
// after the last pattern, the propagation vectors with the test of each
// against its opposite and the chirality lines.
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/pcr/pcr_lines.h"
#include "engine/pcr/pcr_phase_profile.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_as_read.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/magnetic/propagation_vectors.h"
#include "quarzel/math/strings_findfmt.h"

namespace engine::pcr::detail {

namespace st = engine::state;
namespace qs = quarzel::strings;

namespace {

// The sign of Jbt does not matter: -10 counts like 10.
bool Magnetic(int iph) {
  const int j = std::abs(st::Jbt(iph));
  return j == 1 || j == 5 || j == 10 || j == 15;
}

// Squared length of the vector (x, y, z) in the metric of slots 6 to 11.
float Squared_Length(int iph, int ip, float x, float y, float z) {
  // The cross terms take slots 9, 10 and 11 as full coefficients of yz, xz and xy, with no factor
  // 2 added: (0, 1, 1) gives slot 7 + slot 8 + slot 9.
  auto q = [&](int s) { return st::Phase_Param(iph, s, ip); };
  return q(6) * x * x + q(7) * y * y + q(8) * z * z + q(9) * y * z + q(10) * x * z + q(11) * x * y;
}

}  // namespace

// The order matters: the cell is taken from slots 6 to 11, constrained and saved, then the metric
// replaces it in those slots, and the axis lengths are computed from that metric.
bool Complete_Phase_Pattern(int iph, int ip) {
  for (int k = 1; k <= 6; ++k) st::Cell_Work(k) = st::Phase_Param(iph, 5 + k, ip);
  CELL_const(iph, ip);
  // Saves the direct cell while it is still at hand; further down its slots are overwritten.
  for (int k = 1; k <= 6; ++k) st::Pattern_Cell(k, iph, ip) = st::Cell_Work(k);
  // An edge of 0 (or below) leaves no metric to work with.
  for (int k = 1; k <= 3; ++k) {
    // Written as a test for above 0, so a value that is not a number fails as well.
    if (st::Cell_Work(k) > 0.0f) continue;
    Set_Error({" Cell parameter " + std::string(1, "abc"[k - 1]) + " of phase" + Int_Field(iph, 3) +
                   " for pattern" + Int_Field(ip, 3) + " is " + std::string(plat::stripped(plat::fio::format("(f10.5)", {st::Cell_Work(k)}))),
               " => A cell edge must be above 0"});
    return false;
  }

  const int laue = st::Phase_Laue_Class(iph);
  if (Magnetic(iph) && (laue < 8 || laue > 12)) {
    const auto& c = st::Cell_Work;
    // The three deviations are summed, so together they must stay below 0.001: angles of 90, 90
    // and 120 pass, while 90, 90 and 119.99 do not.
    if (std::fabs(c(4) - 90.0f) + std::fabs(c(5) - 90.0f) + std::fabs(c(6) - 120.0f) < 0.001f &&
        std::fabs(st::Phase_Param_Mult(iph, 11, ip)) > 0.5f)
      st::Phase_Laue_Class(iph) = 10;
  }

  const auto& m = st::Metric_Work;
  // The off-diagonal order 23, 13, 12 is the one Squared_Length expects in slots 9 to 11.
  const float metric[6] = {m(1, 1), m(2, 2), m(3, 3), m(2, 3), m(1, 3), m(1, 2)};
  for (int k = 0; k < 6; ++k) st::Phase_Param(iph, 6 + k, ip) = metric[k];

  for (auto* axis : {&st::Strain_Axis, &st::Size_Axis, &st::Shift_Axis}) {
    auto& a = *axis;
    a(4, iph) = 0.0f;
    // Element 4 holds the squared length. These axes have no pattern index, so a call for another
    // pattern replaces it.
    a(4, iph) = Squared_Length(iph, ip, a(1, iph), a(2, iph), a(3, iph));
  }
  // At least one axis is handled, even when naxes is 0.
  const int last = (st::Nor(ip) == 2 || st::Nor(ip) == 3) ? std::max(1, st::naxes(iph, ip)) : 1;
  for (int i = 1; i <= last; ++i) {
    auto& a = st::PO_Axis;
    a(4, i, iph, ip) = Squared_Length(iph, ip, a(1, i, iph, ip), a(2, i, iph, ip), a(3, i, iph, ip));
  }

  Read_PCR_Special_Reflections(iph, ip);
  return qs::Input_Error_Code == 0;
}

bool Read_Phase_Propagation_Vectors(int iph) {
  const int nvk = st::Nvk(iph);
  // Checked before reading because the vectors go straight into the table.
  if (nvk > st::MAX_KVECTORS) {
    Set_Error({Free_Format_Line({" Too many propagation vectors in phase: ", iph, " # limited to: ",
                                 st::MAX_KVECTORS})});
    return false;
  }
  for (int j = 1; j <= nvk; ++j) {
    if (!Data_Line("fff", {&st::Kvec(1, j, iph), &st::Kvec(2, j, iph), &st::Kvec(3, j, iph)}) ||
        !Data_Line("fff",
                   {&st::Kvec_Mult(1, j, iph), &st::Kvec_Mult(2, j, iph), &st::Kvec_Mult(3, j, iph)}))
      return false;
  }
  if (nvk <= 0 || std::abs(st::Jbt(iph)) != 1) return true;

  const char lattice = st::Phase_Space_Group(iph).Lattice_Type;
  bool& not_equiv = st::K_Not_Equiv(iph);
  not_equiv = false;
  // One vector that differs from its opposite settles the flag for the phase, so the loop stops
  // there.
  for (int j = 1; j <= nvk && !not_equiv; ++j) {
    const plat::FVec<float, 3> k{{st::Kvec(1, j, iph), st::Kvec(2, j, iph), st::Kvec(3, j, iph)}};
    if (!quarzel::magnetic::K_Equiv_Minus_K(k, std::string_view(&lattice, 1))) not_equiv = true;
  }
  if (not_equiv) {
    if (nvk == 1 && st::Nvk_Was_Negative(iph) != 'Y') {
      Set_Error({"  K is not equivalent to -K and you have provided only a single vector: put "
                 "Nvk=-1!"});
      // Must follow Set_Error, so that this code is the one that remains.
      qs::Input_Error_Code = -2;
      return false;
    }
    std::string line;
    // The chirality lines are optional. Without them the flag goes back to false, and the end of
    // the file is no error.
    if (!Read_Whole_Line(line)) {
      not_equiv = false;
    } else if (plat::index_of(line, "Chiral") > 0) {
      Echo(line);
      for (int ip = 1; ip <= st::N_Patterns; ++ip)
        if (!Data_Line("ff", {&st::Phase_Param(iph, 39, ip), &st::Phase_Param_Mult(iph, 39, ip)}))
          return false;
    } else {
      not_equiv = false;
      Put_Back();
    }
  }
  for (int ip = 1; ip <= st::N_Patterns; ++ip)
    if (st::Irf(iph, ip) == 0) {
      // The 0 is replaced by -1, and Irf_Zero_Read remembers that 0 was read. Only phases with
      // vectors and Jbt of 1 or -1 get this far.
      st::Irf(iph, ip) = -1;
      st::Irf_Zero_Read(iph, ip) = 1;
    }
  return true;
}

}  // namespace engine::pcr::detail
