// Template of an empty CIF powder-profile block: the profile data names of
// the powder dictionary with one row of "?" values, and the character-set
// test lines of CIF files.
#pragma once

#include <string_view>

namespace quarzel::formats {

// Writes the template into file_name (on the unit already holding that
// file, else unit 61); block 0 leaves the block identifier "?".
void Write_CIF_Profile(std::string_view file_name, int block);

}  // namespace quarzel::formats
