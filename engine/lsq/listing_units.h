// The units of the cycle listings: the listing itself, the summary and the
// refined-parameter (rpa) file, one definition for every group of listing
// helpers that names them.
#pragma once

namespace engine::lsq::units {

inline constexpr int RPA = 2;
inline constexpr int LISTING = 7;
inline constexpr int SUMMARY = 8;

}  // namespace engine::lsq::units
