/*
 * Copies the searched values of a phase from its slots into a column of SOLUC, puts column 1 back,
 * or replaces the values with random draws. The three operations share one walk over the slots and
 * the work array IANA, whose marks tell the first slot of a parameter from the later ones; they
 * are cleared before a walk, so marks left by other code are lost. The two operations that write
 * slots leave the change of the first slot in SHF for the slots that follow. A draw must be saved
 * before the next one overwrites it.
 */
#include "engine/search/search_configuration.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/search/search_state.h"
#include "engine/state/job_state.h"
#include "engine/state/messages.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/rng.h"

namespace engine::search {

namespace {

// Parameter numbers usable with SOLUC and the work arrays.
int solution_rows() { return st::SOLUC.allocated() ? st::SOLUC.extent(1) : 0; }

bool takes_part(int k) { return k >= 1 && Parameter_In_Range(k) && st::NUMPAR(k) != 0; }

void clear_marks() {
  const int n = std::min(st::N_Refined, static_cast<int>(st::IANA.size()));
  for (int k = 1; k <= n; ++k) st::IANA(k) = 0;
}

void list_line(std::string_view fmt, const std::vector<plat::fio::OutItem>& items) {
  std::string text(80, ' ');
  plat::fio::write_text(text, fmt, items);
  st::Write_Line(text);
}

}  // namespace

void Print_Configuration(int ip, int position, int configuration, int iph, int iat0, int nat,
                         float cost, int list_flag) {
  const int nsolu = std::min(st::Nsolu, NSOL);
  if (position < 1 || position > nsolu || !Phase_Slots_Valid(iph, iat0, nat) ||
      !st::IANA.allocated())
    return;
  const int rows = std::min(st::N_Refined, solution_rows());
  // Runs from the end so that a column is copied before it is overwritten: with nsolu = 4 and
  // position = 2, column 3 goes to 4, then 2 to 3.
  for (int j = nsolu; j >= position + 1; --j) {
    Best_Cost(j) = Best_Cost(j - 1);
    for (int k = 1; k <= rows; ++k) st::SOLUC(k, j) = st::SOLUC(k, j - 1);
  }
  Best_Cost(position) = cost;
  clear_marks();
  For_Each_Phase_Slot(ip, iph, iat0, nat, true, [&](const Slot_Ref& s) {
    if (!takes_part(s.code) || s.code > solution_rows() || st::IANA(s.code) != 0) return;
    st::SOLUC(s.code, position) = *s.value;
    st::IANA(s.code) = 1;
  });
  if (list_flag == 0) return;
  if (configuration != 1)
    st::Write_Line_Value(" -> Parameters of configuration no.: ", configuration, 0.0f, 1);
  for (int g = 1; g <= st::Nre / 8 + 1; ++g) {
    const int n = std::min(8, st::Nre - 8 * (g - 1));
    std::vector<plat::fio::OutItem> numbers, values;
    for (int e = 8 * (g - 1) + 1; e <= 8 * (g - 1) + n; ++e) {
      const int k = st::ILI(e);
      numbers.emplace_back(k);
      values.emplace_back(k >= 1 && k <= solution_rows() ? st::SOLUC(k, position) : 0.0f);
    }
    list_line("(8i9)", numbers);
    list_line("(8f9.4)", values);
  }
}

void Restore_Best_Configuration(int ip, int iph, int iat0, int nat) {
  if (!Phase_Slots_Valid(iph, iat0, nat) || !st::IANA.allocated()) return;
  clear_marks();
  For_Each_Phase_Slot(ip, iph, iat0, nat, true, [&](const Slot_Ref& s) {
    if (!takes_part(s.code) || s.code > solution_rows()) return;
    const int k = s.code;
    if (st::IANA(k) == 0) {
      const float v = st::SOLUC(k, 1);
      // The change, not the value, is passed on: a first slot going from 0.10 to 0.25 gives SHF =
      // 0.15, and a later slot at 0.90 with multiplier -1 moves to 0.75.
      st::SHF(k) = v - *s.value;
      *s.value = v;
      st::IANA(k) = 1;
    } else {
      *s.value += s.mult * st::SHF(k);
    }
  });
}

void Random_Configuration(int ip, int iph, int iat0, int nat) {
  if (!Phase_Slots_Valid(iph, iat0, nat) || !st::IANA.allocated()) return;
  clear_marks();
  // Domain populations are left out of this walk, although Print_Configuration stores them, so a
  // draw does not change them.
  For_Each_Phase_Slot(ip, iph, iat0, nat, false, [&](const Slot_Ref& s) {
    if (!takes_part(s.code)) return;
    const int k = s.code;
    if (st::IANA(k) == 0) {
      // One random number per parameter, not per slot. A box from 0.2 to 0.6 with r = 0.25 gives
      // 0.3.
      const float r = plat::rng::uniform();
      const float v = st::VLIM1(k) + (st::VLIM2(k) - st::VLIM1(k)) * r;
      st::SHF(k) = v - *s.value;
      *s.value = v;
      st::IANA(k) = 1;
    } else {
      *s.value += s.mult * st::SHF(k);
    }
  });
}

}  // namespace engine::search
