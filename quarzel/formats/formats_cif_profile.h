// Template of an empty CIF powder-profile block: the profile data names of
// the powder dictionary with one row of "?" values, and the character-set
// test lines of CIF files.
#pragma once

#include <string_view>

namespace quarzel::formats {

// The two notice lines (before their padding to 78 characters) that open
// the character-set test at the end of the CIF templates.
inline constexpr std::string_view CIF_CHARSET_NOTICE[2] = {
    "# The following lines are used to test the character set of files sent by",
    "# network email or other means. They are not part of the CIF data set."};

// Writes the template into file_name (on the unit already holding that
// file, else unit 61); block 0 leaves the block identifier "?".
void Write_CIF_Profile(std::string_view file_name, int block);

}  // namespace quarzel::formats
