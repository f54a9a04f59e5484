/*
 * Maps parameter numbers to the memory slots that carry them, shifts those slots during the
 * annealing and puts them back when a step is rejected. Build_Slot_Lists has to run before
 * Annealing_Move, and a sweep must take the parameters in the order they were listed, because a
 * move finds its further slots only through the running position left by the one before. Each move
 * starts a new undo record, so just one move can be taken back. The remaining functions reach
 * slots by parameter number without the lists, or write one frame of atom positions.
 */
#include "engine/search/annealing_moves.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/search/search_state.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/symmetry/symmetry_site.h"

namespace engine::search {

Slot_Lists Search_Slots;
bool First_Frame = true;

namespace {

constexpr int MAX_HALVINGS = 60;
constexpr int MAX_ORBIT = 192;

// The slots changed by the last move with their values before it.
std::vector<std::pair<float*, float>>& undo_record() {
  static std::vector<std::pair<float*, float>> r;
  return r;
}

// Keeps the old value itself, since subtracting delta again could leave a rounding difference.
void move_slot(float& value, float delta) {
  undo_record().emplace_back(&value, value);
  value += delta;
}

// Splits 65 * atom + slot: entry 202 gives atom 3, slot 7. An empty entry 0 gives atom 0 and is
// refused.
bool atom_entry(int e, int& atom, int& slot) {
  atom = e / 65;
  slot = e % 65;
  return atom >= 1 && atom <= st::MAX_ATOMS && slot >= 1 && slot <= st::ATOM_SLOTS;
}

void list_overflow(const char* which) {
  Error_Flag = true;
  Error_Message = std::string(" => Too many parameter slots for the ") + which +
                  " list of the search";
  st::Write_Line(Error_Message);
}

}  // namespace

void Build_Slot_Lists(int ip, int iph, int iat0, int nat, int n, Slot_Lists& lists) {
  lists = Slot_Lists{};
  if (!Phase_Slots_Valid(iph, iat0, nat)) return;
  if (n > PHASE_SLOT_LIST_SIZE) {
    list_overflow("parameter");
    n = PHASE_SLOT_LIST_SIZE;
  }
  // Taken after n is cut to the list size, so further slots start behind the first entries. With n
  // = 3 and three atom slots for parameter 1, its entries stand at 1, 4 and 5, and a further slot
  // of parameter 2 goes to 6.
  int pos = n;
  st::Magnetic_Domain_Set* set = Phase_Domains(iph);
  const int nd = Domain_Count(iph);
  // Records entry in list (capacity cap): position i first, then appended.
  auto record = [&](auto& list, int cap, int i, int found, int entry) {
    if (found == 0) {
      list(i) = entry;
      return true;
    }
    if (pos + 1 > cap) {
      list_overflow(cap == ATOM_SLOT_LIST_SIZE ? "atom" : "phase or domain");
      return false;
    }
    list(++pos) = entry;
    return true;
  };
  for (int i = 1; i <= n; ++i) {
    const int v = st::ILI(i);
    int found = 0;
    // The v != 0 test keeps parameter number 0 from matching slots whose code is 0. A slot that
    // record cannot store is not counted.
    for (int a = iat0 + 1; a <= iat0 + nat; ++a)
      for (int s = 1; s <= st::ATOM_SLOTS; ++s)
        if (st::Xl_Code(s, a) == v && v != 0 &&
            record(lists.Atom_Slot_List, ATOM_SLOT_LIST_SIZE, i, found, 65 * a + s))
          ++found;
    if (found > 0) {
      lists.Slot_Count(i) = found;
      continue;
    }
    for (int s = 1; s <= st::PHASE_PARAM_SLOTS; ++s)
      if (st::Phase_Param_Code(iph, s, ip) == v && v != 0 &&
          record(lists.Phase_Slot_List, PHASE_SLOT_LIST_SIZE, i, found, s))
        ++found;
    // Domain codes are searched only when no phase slot matched. With nd = 4, the second
    // population of domain 3 becomes entry 3 + 4 = 7.
    if (found == 0 && set && v != 0)
      for (int j = 1; j <= nd; ++j)
        for (int k = 1; k <= 2; ++k)
          if (Domain_Code(set->Domain_Pop_Code(k, j)) == v &&
              record(lists.Domain_Slot_List, PHASE_SLOT_LIST_SIZE, i, found, j + (k - 1) * nd))
            ++found;
    lists.Slot_Count(i) = -found;
  }
}

void Annealing_Move(int ip, int iph, int i, int& pos, int count, Slot_Lists& lists, float& shift,
                    bool& halved) {
  undo_record().clear();
  halved = false;
  if (i < 1 || i > PHASE_SLOT_LIST_SIZE || iph < 1 || iph > st::MAX_PHASES || count == 0) {
    shift = 0.0f;
    return;
  }
  // A count of -3 means one entry at i and two more after pos.
  const int further = std::abs(count) - 1;
  int atom = 0, slot = 0;
  if (lists.Atom_Slot_List(i) != 0) {
    if (atom_entry(lists.Atom_Slot_List(i), atom, slot))
      move_slot(st::xl(slot, atom), st::Xl_Mult(slot, atom) * shift);
    for (int k = 1; k <= further; ++k) {
      const int e = pos + k;
      if (e >= 1 && e <= ATOM_SLOT_LIST_SIZE && atom_entry(lists.Atom_Slot_List(e), atom, slot))
        move_slot(st::xl(slot, atom), st::Xl_Mult(slot, atom) * shift);
    }
    pos += std::max(further, 0);
    return;
  }
  if (lists.Phase_Slot_List(i) != 0) {
    auto move_phase = [&](int s) {
      if (s >= 1 && s <= st::PHASE_PARAM_SLOTS)
        move_slot(st::Phase_Param(iph, s, ip), st::Phase_Param_Mult(iph, s, ip) * shift);
    };
    move_phase(lists.Phase_Slot_List(i));
    for (int k = 1; k <= further; ++k) {
      const int e = pos + k;
      if (e >= 1 && e <= PHASE_SLOT_LIST_SIZE) move_phase(lists.Phase_Slot_List(e));
    }
    pos += std::max(further, 0);
    return;
  }
  // A magnetic-domain population against the dependent one of the last domain.
  st::Magnetic_Domain_Set* set = Phase_Domains(iph);
  const int nd = Domain_Count(iph);
  const int m = lists.Domain_Slot_List(i);
  pos += std::max(further, 0);
  if (!set || nd < 1 || m < 1 || m > 2 * nd) {
    shift = 0.0f;
    return;
  }
  const int k = m <= nd ? 1 : 2, d = m <= nd ? m : m - nd;
  float& moved = set->Domain_Pop(k, d);
  const float g = set->Domain_Pop_Mult(k, d);
  float& dep = set->Domain_Pop(set->Chirality ? 2 : 1, nd);
  int halvings = 0;
  // Only the dependent population is tested. With dep = 0.25, g = 1 and shift = 1, two halvings
  // give shift 0.25 and dep ends at 0. A dep that starts outside the range may never pass, so the
  // limit ends the loop with nothing moved.
  while (dep - g * shift < 0.0f || dep - g * shift > 1.0f) {
    if (halvings == MAX_HALVINGS) {
      shift = 0.0f;
      halved = true;
      return;
    }
    shift *= 0.5f;
    halved = true;
    ++halvings;
  }
  // Opposite steps keep the sum of the two populations unchanged.
  move_slot(dep, -g * shift);
  move_slot(moved, g * shift);
}

void Undo_Annealing_Move() {
  auto& r = undo_record();
  // Newest first, so a slot changed twice in one move ends with its oldest saved value.
  for (auto it = r.rbegin(); it != r.rend(); ++it) *it->first = it->second;
  r.clear();
}

void Collect_Parameter_Values(int ip, int iph, int iat0, int nat) {
  if (!Phase_Slots_Valid(iph, iat0, nat) || !st::IANA.allocated()) return;
  // IANA serves here as the mark of numbers already met, so its earlier contents are lost.
  st::IANA.fill(0);
  For_Each_Phase_Slot(ip, iph, iat0, nat, true, [&](const Slot_Ref& s) {
    if (!Parameter_In_Range(s.code) || st::IANA(s.code) != 0) return;
    st::IANA(s.code) = 1;
    st::DVX(s.code) = *s.value;
  });
}

void Set_Parameter_Value(int ip, int iph, int iat0, int nat, int number, float value) {
  Set_Parameter(ip, iph, iat0, nat, number, value);
}

void Write_Frame_Atoms(int iph, int iat0, int unit) {
  if (iph < 1 || iph > st::MAX_PHASES) return;
  const int nat = std::max(st::Nat(iph), 0);
  if (!Phase_Slots_Valid(iph, iat0, nat)) return;
  plat::fio::write(unit, "(a)", {"   "});
  std::string label = plat::blank(16);
  const auto& group = st::Phase_Space_Group(iph);
  plat::FArray<float, 2> orbit(3, MAX_ORBIT);
  for (int a = iat0 + 1; a <= iat0 + nat; ++a) {
    // After the first frame the same 16 columns stay blank.
    if (First_Frame)
      label = plat::fixed(plat::fixed(st::Typ(a), 4) + "  " + plat::fixed(st::Atom_Label(a), 6), 16);
    const plat::FVec<float, 3> x{{st::xl(1, a), st::xl(2, a), st::xl(3, a)}};
    int n = 0;
    quarzel::symmetry::Position_Orbit(x, group, n, orbit);
    for (int p = 1; p <= std::min(n, MAX_ORBIT); ++p)
      plat::fio::write(unit, "(3f14.8,10x,a)", {orbit(1, p), orbit(2, p), orbit(3, p), label});
  }
  First_Frame = false;
}

}  // namespace engine::search
