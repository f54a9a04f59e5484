// The profile file in columns of eight: constants, observed and calculated
// profile, reflections, excluded regions and propagation vectors in
// fixed-width fields, several values a line.
#include "engine/output/prf_columns.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/output/final_small_files.h"
#include "engine/output/reflection_lists.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::output {

namespace st = engine::state;
namespace fio = plat::fio;

namespace {

constexpr int PRF_UNIT = 17;

void Put(std::string_view fmt, const std::vector<fio::OutItem>& items) { fio::write(PRF_UNIT, fmt, items); }

}  // namespace

std::string Prf_Title_Line() {
  const auto& cell = st::Phase_Cell_Record(1);
  std::string text(200, ' ');
  const std::string symbol_text =
      "   SPGR: " + plat::fixed(st::Space_Group_Symbol(1), st::SPACE_GROUP_SYMBOL_LENGTH) + "   TEMP:  ";
  fio::write_text(text, "(A,3F10.5,3F10.4,A,F8.2)",
                  {"  CELL: ", cell.Edges(1), cell.Edges(2), cell.Edges(3), cell.Angles(1), cell.Angles(2),
                   cell.Angles(3), symbol_text, st::Tsample(1)});
  return std::string(plat::trimmed(Title_Without_Comm())) + "  " + std::string(plat::trimmed(text));
}

// Keeps the numbers within seven characters: 99.9999, 999.999, 9999.99 and 99999.9 each fill the
// field. The limits are strict, so a maximum of 100 already takes 3 decimals.
int Profile_Decimals(double ymax) {
  if (ymax < 100.0) return 4;
  if (ymax < 1000.0) return 3;
  if (ymax < 10000.0) return 2;
  if (ymax < 100000.0) return 1;
  return 0;
}

Packed_Identity Unpack_Identity(int irefs) {
  // The files carry the identity as an unsigned word with the phase in
  // bits 27 to 31 (phase 16 fills the top bit).
  const Reflection_Key key = Unpack_Reflection(irefs);
  Packed_Identity r;
  r.phase = key.phase;
  r.kind = key.kind;
  r.h = key.h;
  r.k = key.k;
  r.l = key.l;
  // The offset 128 lets indices from -128 to 127 fit their eight bits; one outside would spill
  // into the neighbouring field. Phase 1, kind 0 and (1 0 -2) give 134217728 + 8454144 + 32768 +
  // 126 = 142704766.
  const std::uint32_t v = (static_cast<std::uint32_t>(r.phase) << 27) |
                          (static_cast<std::uint32_t>(r.kind) << 24) |
                          (static_cast<std::uint32_t>(r.h + 128) << 16) |
                          (static_cast<std::uint32_t>(r.k + 128) << 8) |
                          static_cast<std::uint32_t>(r.l + 128);
  // Widened from the unsigned word: phase 16 gives at least 2147483648, which a signed 32-bit
  // number would show as negative.
  r.value = static_cast<long long>(v);
  return r;
}

bool In_Excluded_Region(int p, float x) {
  // Caps the loop at the size of the limit tables; with no regions the test is false.
  const int nex = std::min(st::Nex(p), st::MAX_EXCLUDED);
  for (int r = 1; r <= nex; ++r)
    if (st::Excl_Low(r, p) <= x && x <= st::Excl_High(r, p)) return true;
  return false;
}

// The order of the records is part of the format: most values carry no label, so a reader has to
// find its place from the counts written first. The argument ymax only chooses the decimals, and
// zero goes into the second line alone.
void Write_Prf_Columns(int pattern, int n_kvectors, int n_reflections, float zero, float ymax) {
  const int p = pattern;
  const int n = st::N_Points(p);
  const int nph = st::Nph;
  const std::string profile_format =
      "(8(F7." + std::to_string(Profile_Decimals(static_cast<double>(ymax))) + ",1X))";

  plat::io::write_record(PRF_UNIT, Prf_Title_Line());
  Put("(A,F9.4)", {"3111   1.0000", zero});
  Put("(2F8.3,F8.5,2I8)", {st::Thmax(p), st::Thmin(p), st::Step(p), 8, st::Uni(p)});
  // Both forms have seven fields, but the last three hold different constants depending on Uni,
  // which the line before has just given.
  if (st::Uni(p) == 0)
    Put("(I3,I7,5F10.5)", {nph, n, st::Wavelength(1, p), st::Wavelength(2, p), st::Pattern_Param(1, p),
                           st::Pattern_Param(2, p), st::Pattern_Param(3, p)});
  else
    Put("(I3,I7,5F10.5)", {nph, n, st::Wavelength(1, p), st::Wavelength(2, p),
                           st::Pattern_Param(1, p) + st::Zero_i(p), st::Dtt1_Total(p), st::Dtt2_Total(p)});

  // Counts: reflections then vectors, phases 1 to 8 on the first line.
  auto counts = [&](int from, int to) {
    std::vector<fio::OutItem> items;
    for (int k = from; k <= to; ++k) items.emplace_back(st::Nrefl_Phase(k, p));
    for (int k = from; k <= to; ++k) items.emplace_back(st::Nvk(k));
    Put("(16I5)", items);
  };
  counts(1, std::min(nph, 8));
  if (nph > 8) counts(9, nph);

  std::vector<fio::OutItem> items;
  auto profile = [&](const plat::FArray<float, 2>& a) {
    // The list is shared by the blocks below, so it is emptied before each one. A profile of 20
    // points takes lines of 8, 8 and 4.
    items.clear();
    for (int i = 1; i <= n; ++i) items.emplace_back(a(i, p));
    Put(profile_format, items);
  };
  profile(st::Y);
  profile(st::YC);

  // Identities as unsigned numbers: phase 16 sets the top bit.
  items.clear();
  // Ten-digit values fill their I10 field, so neighbours can stand without a blank between them
  // and have to be read by column.
  for (int j = 1; j <= n_reflections; ++j) items.emplace_back(Unpack_Identity(st::IREFS(j, p)).value);
  Put("(8I10)", items);
  items.clear();
  for (int j = 1; j <= n_reflections; ++j) items.emplace_back(st::REFS(j, 2, p));
  Put("(10F8.3)", items);

  const int nex = st::Nex(p);
  Put("(I8)", {nex});
  for (int r = 1; r <= std::min(nex, st::MAX_EXCLUDED); ++r) Put("(2F8.2)", {st::Excl_Low(r, p), st::Excl_High(r, p)});

  // Without propagation vectors both blocks are left out, the vectors and the IHKL list. Where
  // they are written, the vectors run phase by phase.
  if (n_kvectors != 0) {
    for (int k = 1; k <= nph; ++k)
      for (int j = 1; j <= std::min(st::Nvk(k), st::MAX_KVECTORS); ++j)
        Put("(3F10.5)", {st::Kvec(1, j, k), st::Kvec(2, j, k), st::Kvec(3, j, k)});
    items.clear();
    // Same order as the identities and positions above, so entry j belongs to reflection j.
    for (int j = 1; j <= n_reflections; ++j) items.emplace_back(st::IHKL(j, p));
    Put("(24I3)", items);
  }
}

}  // namespace engine::output
