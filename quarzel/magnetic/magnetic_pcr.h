// The magnetic-group block of a PCR phase: an explicit list of magnetic
// operators with centring and anti-centring translations, or a BNS symbol
// or number taken from the magnetic data base.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quarzel/magnetic/magnetic_group.h"

namespace quarzel::magnetic {

// Builds group from lines first..last (1-based positions in lines; the
// first 132 characters of each line count).  mode: "pcr", "qrl" or
// "database".  With notation present the moment texts are written in u, v,
// w whatever the block uses.  Sets the magnetic error state on failure and
// does not clear it on entry.
void Read_PCR_Magnetic_Group(std::span<const std::string> lines, int first, int last,
                             Magnetic_Space_Group_Type& group, std::string_view mode,
                             std::optional<std::string_view> notation = std::nullopt);

// The operator text rewritten for moments: x, y, z become mx, my, mz (flag
// true) or u, v, w; blanks are dropped; the result is as long as text.
std::string Moment_Op_Text(std::string_view text, bool mxyz);

}  // namespace quarzel::magnetic
