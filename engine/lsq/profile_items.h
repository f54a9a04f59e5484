// Small helpers shared by the listings of the phase parameters of a phase
// in a pattern: the item lists of a formatted write built from the slot
// values, shifts and standard deviations of the call.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lsq/listing_units.h"
#include "engine/lsq/slot_shift.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "platform/fio.h"
#include "platform/io.h"

namespace engine::lsq::items {

using units::LISTING;
using units::RPA;
using units::SUMMARY;

using Items = std::vector<plat::fio::OutItem>;

inline float Value(int pattern, int phase, int s) { return engine::state::Phase_Param(phase, s, pattern); }

// Value, shift and standard deviation of slot s.
inline void Triple(Items& it, int pattern, int phase, int s) {
  it.emplace_back(Value(pattern, phase, s));
  it.emplace_back(Slot_Shift(s));
  it.emplace_back(Slot_Sigma(s));
}
inline void Triples(Items& it, int pattern, int phase, std::initializer_list<int> slots) {
  for (int s : slots) Triple(it, pattern, phase, s);
}
// Value and standard deviation of slot s.
inline void Pair(Items& it, int pattern, int phase, int s) {
  it.emplace_back(Value(pattern, phase, s));
  it.emplace_back(Slot_Sigma(s));
}
// The values of slots first..last, then their standard deviations.
inline void Values_Then_Sigmas(Items& it, int pattern, int phase, int first, int last) {
  for (int s = first; s <= last; ++s) it.emplace_back(Value(pattern, phase, s));
  for (int s = first; s <= last; ++s) it.emplace_back(Slot_Sigma(s));
}

// One listing line 1X,k(3<edit>,1X) with the value, shift and standard
// deviation of slots first..last.
inline void Triple_Line(int pattern, int phase, int first, int last, const char* edit) {
  Items it;
  for (int s = first; s <= last; ++s) Triple(it, pattern, phase, s);
  plat::fio::write(LISTING, "(1X," + std::to_string(last - first + 1) + "(3" + edit + ",1X))", it);
}

// A count of the phase description that would reach beyond the tables: the
// message channel and the listing files being written get the warning, and
// the caller stops the listing there.
inline void Count_Warning(std::string_view text, bool out_flag, bool sum_flag) {
  engine::state::Write_Line(text);
  if (out_flag) plat::io::write_record(LISTING, text);
  if (sum_flag) plat::io::write_record(SUMMARY, text);
}

}  // namespace engine::lsq::items
