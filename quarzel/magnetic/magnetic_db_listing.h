// Listings of one group of the magnetic data base: the readable listing
// (with its Wyckoff positions optionally in another setting), the record of
// unformatted items and the short summary.  The tables must be filled.
#pragma once

#include <optional>
#include <string_view>

#include "platform/farray.h"

namespace quarzel::magnetic {

// Listing of group g on channel unit (standard output when absent; a given
// channel also selects the long lines of translations and positions).  The
// Wyckoff positions are transformed by (p, origin) when both are given,
// the other way round when direction is false; description "OG" lists the
// OG description of a type-4 group.
void write_magnetic_data(int g, std::optional<int> unit = std::nullopt,
                         const plat::FMat<float, 3>* p = nullptr,
                         const plat::FVec<float, 3>* origin = nullptr,
                         std::optional<bool> direction = std::nullopt,
                         std::optional<std::string_view> description = std::nullopt);

// Group g as unformatted sequential records on unit.
void Write_Magnetic_Group_Record(int g, int unit);
// Group g as short labelled lines on unit.
void Write_Magnetic_Group_Summary(int g, int unit);

}  // namespace quarzel::magnetic
