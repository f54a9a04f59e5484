// The last lines of a phase block: per pattern the TLS parameters and the
// special reflections; once per phase the propagation vectors, the chiral
// fractions of every pattern and the soft distance, angle and moment
// constraints.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/pcr/pcr_writer.h"
#include "engine/pcr/pcr_writer_lines.h"
#include "engine/pcr/pcr_writer_tail.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "platform/fio.h"
#include "platform/io.h"

namespace engine::pcr {

namespace st = engine::state;
using plat::fio::OutItem;

namespace wr {

// Marks the write as failed and reports the reason, but only for the first refusal; while the
// outcome stays Failed, later ones return silently. It does not throw or stop anything, so a
// caller has to return by itself after calling it.
void Refuse(const std::string& text) {
  if (Writer_Outcome == Write_Outcome::Failed) return;
  Writer_Outcome = Write_Outcome::Failed;
  st::Write_Line("WARNING! " + text);
  constexpr int LISTING_UNIT = 7;
  // The message also goes to the listing, but only if that unit is connected.
  if (plat::io::is_connected(LISTING_UNIT)) plat::io::write_record(LISTING_UNIT, " => WARNING! " + text);
}

}  // namespace wr

// Applies only to phases with Jbt of 4 or -4 and a Furth count other than 0.
void Write_PCR_TLS_Lines(int iph, int ip) {
  const int n = st::Furth(iph);
  if (n == 0 || std::abs(st::Jbt(iph)) != 4) return;
  // The parameters lie directly behind the fixed slots, so parameter i is in slot
  // PHASE_FIXED_SLOTS + i and the last one must not pass PHASE_PARAM_SLOTS. The test comes before
  // the title so that a refused block writes no line at all.
  if (n > st::PHASE_PARAM_SLOTS - st::PHASE_FIXED_SLOTS) {
    wr::Refuse("The PCR file is not written: too many TLS parameters (Furth) in phase " + std::to_string(iph));
    return;
  }
  wr::Line("! TLS parameters: ");
  for (int i = 1; i <= n; ++i) {
    const int slot = st::PHASE_FIXED_SLOTS + i;
    wr::Put("(A,F14.6,F14.6)",
            {st::Furth_Name(iph, i), st::Phase_Param(iph, slot, ip), st::Phase_Param_Mult(iph, slot, ip)});
  }
}

// Each reflection owns five consecutive slots behind the last regular slot of the phase, shared
// out in phase order. A negative count passes the first test, skips the table check and yields the
// titles without rows.
void Write_PCR_Special_Reflections(int iph, int ip) {
  const int n = st::Nsp_Ref(iph, ip);
  if (n == 0) return;
  // The reflections of the earlier phases in this pattern come first (a
  // count below 0 stands for none, as for the reader).
  long before = 0;
  // If phases 1 and 2 have 2 and -1 reflections, before is 2 for phase 3 and its base lies 10
  // slots behind the last regular one. Without the max the -1 would shift the base back by five
  // slots.
  for (int k = 1; k < iph; ++k) before += std::max(st::Nsp_Ref(k, ip), 0);
  const long base = st::Phase_Last_Slot(iph) + 5L * before;
  if (n > 0) {
    const auto& hkl = st::Spec_Refl_HKL;
    // The allocation test has to come first, since the extents are meant only for an allocated
    // table. The extents are then checked for reflection, phase and pattern, in the order of the
    // indices used below.
    const bool stored = hkl.allocated() && n <= hkl.extent(2) && iph <= hkl.extent(3) && ip <= hkl.extent(4);
    if (!stored || base + 5L * n > st::PHASE_PARAM_SLOTS || base < 0) {
      wr::Refuse("The PCR file is not written: the special reflections of phase " + std::to_string(iph) +
                 " in pattern " + std::to_string(ip) + " do not fit their tables");
      return;
    }
  }
  // The formats differ only in the first value, f12.3 for time of flight and g13.5 otherwise. Both
  // take four index items and then five pairs of value and code, 14 items per row.
  const char* fmt = st::Uni(ip) == 1 ? "(3i4,i5,2f12.3,4(f12.5,f12.3))" : "(3i4,i5,g13.5,f12.3,4(f12.5,f12.3))";
  wr::Line("! Special reflections: ");
  wr::Line(
      "!  h   k   l  nvk       D-HG^2  Cod_D-HG^2      D-HL      Cod_D-HL      Shift    Cod_Shift    "
      "Del_U/sig1      Code     Del_Y/gam2     Code");
  for (int j = 1; j <= n; ++j) {
    std::vector<OutItem> items;
    for (int c = 1; c <= 4; ++c) items.emplace_back(st::Spec_Refl_HKL(c, j, iph, ip));
    // The cast loses nothing: for n above 0 the check has kept base between 0 and
    // PHASE_PARAM_SLOTS. Reflection 2 starts at base + 5, so it uses the slots base + 6 to base +
    // 10.
    const int s0 = static_cast<int>(base) + 5 * (j - 1);
    for (int q = 1; q <= 5; ++q) {
      items.emplace_back(st::Phase_Param(iph, s0 + q, ip));
      items.emplace_back(st::Phase_Param_Mult(iph, s0 + q, ip));
    }
    wr::Put(fmt, items);
  }
}

void Write_PCR_Propagation_Vectors(int iph) {
  const int stored = st::Nvk(iph);
  if (stored == 0) return;
  // A count that was negative on reading is held doubled, so it is halved here and only the first
  // half of the vectors is written: 4 stored with the mark Y gives -2 and two vectors, without the
  // mark four.
  const int n = st::Nvk_Was_Negative(iph) == 'Y' ? -(stored / 2) : stored;
  // The sign serves no further purpose here; the limit keeps the index inside the vector tables.
  const int count = std::min(std::abs(n), st::MAX_KVECTORS);
  wr::Line("! Propagation vectors: ");
  for (int i = 1; i <= count; ++i) {
    wr::Put("(3F12.7,10X,A,I2)",
            {st::Kvec(1, i, iph), st::Kvec(2, i, iph), st::Kvec(3, i, iph), "Propagation Vector ", i});
    wr::Put("(3F12.6)", {st::Kvec_Mult(1, i, iph), st::Kvec_Mult(2, i, iph), st::Kvec_Mult(3, i, iph)});
  }
}

// Called once per phase but loops over all patterns, giving a title and a value line for each.
// Slot 39 is free for this because SCALE_SLOT ends at 38.
void Write_PCR_Chiral_Fractions(int iph) {
  if (!st::K_Not_Equiv(iph)) return;
  for (int p = 1; p <= st::N_Patterns; ++p) {
    wr::Line("! Chiral fraction + code");
    wr::Put("(2F14.5)", {st::Phase_Param(iph, 39, p), st::Phase_Param_Mult(iph, 39, p)});
  }
}

// Rows are capped at NCONST, the limit of the constraint tables, while each title depends on the
// uncapped count being other than 0. The three kinds are independent and keep the order distances,
// angles, moments.
void Write_PCR_Soft_Constraints(int iph) {
  const int nd = std::min(st::Dis(iph), st::NCONST);
  const int na = std::min(st::Ang(iph), st::NCONST);
  const int nm = std::min(st::Mom(iph), st::NCONST);
  if (st::Dis(iph) != 0) {
    wr::Line("! Soft distance constraints:");
    for (int i = 1; i <= nd; ++i)
      wr::Put("(2(A,1X),I3,5(1X,F10.5))",
              {st::Dist_Labels(1, i, iph), st::Dist_Labels(2, i, iph), st::Dist_Sym(i, iph),
               st::Dist_Trans(1, i, iph), st::Dist_Trans(2, i, iph), st::Dist_Trans(3, i, iph),
               st::Dist_Value(i, iph), st::Dist_Sigma(i, iph)});
  }
  if (st::Ang(iph) != 0) {
    wr::Line("! Soft angle constraints:");
    // Each row has three labels, two symmetry numbers and two translations of three components; in
    // Angle_Trans the first index is the component and the second the translation.
    for (int i = 1; i <= na; ++i)
      wr::Put("(3(A,1X),I3,I4,2(1X,3F7.4),F7.2,F5.2)",
              {st::Angle_Labels(1, i, iph), st::Angle_Labels(2, i, iph), st::Angle_Labels(3, i, iph),
               st::Angle_Sym(1, i, iph), st::Angle_Sym(2, i, iph), st::Angle_Trans(1, 1, i, iph),
               st::Angle_Trans(2, 1, i, iph), st::Angle_Trans(3, 1, i, iph), st::Angle_Trans(1, 2, i, iph),
               st::Angle_Trans(2, 2, i, iph), st::Angle_Trans(3, 2, i, iph), st::Angle_Value(i, iph),
               st::Angle_Sigma(i, iph)});
  }
  if (st::Mom(iph) != 0) {
    wr::Line("! Soft moment constraints:");
    for (int i = 1; i <= nm; ++i)
      wr::Put("(A,F8.3,F8.5)", {st::Moment_Label(i, iph), st::Moment_Value(i, iph), st::Moment_Sigma(i, iph)});
  }
}

}  // namespace engine::pcr
