// Automatic numbering of the refined slots: the numbers that no slot
// carries are the holes; slots refined without a number take the holes in
// ascending order, then numbers above the highest; when holes remain, the
// highest numbers move into them, so that the numbers in use are 1 to
// N_Refined.  Each stage is one walk over the slots.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "engine/pcr/pcr_codes.h"
#include "engine/pcr/pcr_codes_slots.h"
#include "engine/state/code_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/work_arrays.h"

namespace engine::pcr::detail {

namespace st = engine::state;

namespace {

// The code words kept aside by the decoding follow the new numbering: a
// number that active slots share keeps the parameter it belongs to, a
// number carried only by kept-aside slots gets a number above N_Refined
// (one per old number, so that the slots refined together stay together).
void Renumber_Held(int highest, const std::vector<int>& count, const std::vector<int>& new_number) {
  std::map<int, int> fresh;
  int next = st::N_Refined;
  for (st::Held_Code_Word& h : st::Held_Code_Words) {
    const int k = Code_Number(h.Code);
    if (k == 0 || k > st::MaxPARAM) continue;
    int n = 0;
    if (k <= highest && count[static_cast<std::size_t>(k)] > 0) {
      n = new_number[static_cast<std::size_t>(k)];
    } else {
      auto [it, added] = fresh.try_emplace(k, next + 1);
      if (added) ++next;
      n = it->second;
    }
    h.Code = Code_Word(n, Code_Multiplier(h.Code, k));
  }
}

}  // namespace

bool Automatic_Numbering(int highest) {
  const int max = std::max(highest, 0);
  const auto size = static_cast<std::size_t>(max) + 1;

  // Holes: the numbers 1 to max that no slot carries.
  std::vector<int> count(size, 0);
  For_Each_Code_Slot([&](const Code_Slot& s) {
    const int n = s.number();
    if (n >= 1 && n <= max) ++count[static_cast<std::size_t>(n)];
  });
  std::vector<int> holes;
  for (int k = 1; k <= max; ++k)
    if (count[static_cast<std::size_t>(k)] == 0) holes.push_back(k);
  std::vector<char> in_use(size, 0);
  for (int k = 1; k <= max; ++k) in_use[static_cast<std::size_t>(k)] = count[static_cast<std::size_t>(k)] > 0;

  // Numbers for the refined slots without one.
  std::size_t next_hole = 0;
  int given = max, taken = 0;
  bool good = true;
  For_Each_Code_Slot([&](const Code_Slot& s) {
    if (!good) return;
    float& m = *s.Word;
    if (!(std::fabs(m) > 0.001f) || s.number() != 0) return;
    const float sign = m < 0.0f ? -1.0f : 1.0f;
    const float mult = std::fabs(m) > 1.001f ? (std::fabs(m) - 1.0f) * sign : m;
    const int n = next_hole < holes.size() ? holes[next_hole++] : given + 1;
    if (n > st::MaxPARAM) {
      Report_Bad_Code(Code_Word(n, mult));
      good = false;
      return;
    }
    if (n > given) given = n;
    if (n <= max) in_use[static_cast<std::size_t>(n)] = 1;
    m = mult;
    s.set_number(n);
    st::VALX(n) = *s.Value;
    ++taken;
  });
  if (!good) return false;

  std::vector<int> new_number(size);
  for (int k = 0; k <= max; ++k) new_number[static_cast<std::size_t>(k)] = k;
  if (next_hole >= holes.size()) {
    st::N_Refined = given;
  } else {
    const int used = max - static_cast<int>(holes.size());
    st::N_Refined = used + taken;
    // The highest numbers move into the holes left, lowest hole first.
    bool moved = false;
    std::size_t h = next_hole;
    for (int k = max, i = 0; i < max - st::N_Refined && h < holes.size(); --k, ++i)
      if (in_use[static_cast<std::size_t>(k)]) {
        new_number[static_cast<std::size_t>(k)] = holes[h++];
        moved = true;
      }
    if (moved)
      For_Each_Code_Slot([&](const Code_Slot& s) {
        const int n = s.number();
        if (n < 1 || n > max) return;
        const int to = new_number[static_cast<std::size_t>(n)];
        if (to == n) return;
        s.set_number(to);
        if (*s.Word > 0.0f) st::VALX(to) = *s.Value;
      });
  }
  Renumber_Held(max, count, new_number);
  return true;
}

}  // namespace engine::pcr::detail
