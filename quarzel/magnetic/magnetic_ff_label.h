// The magnetic form-factor label of an ion ("MFE3", "JCE3") from the symbol
// a user writes (Fe3+, Mn, Ce).
#pragma once

#include <string>
#include <string_view>

namespace quarzel::magnetic {

// Six characters: "J", the element and the charge (default 3) for the rare
// earths Ce to Yb, otherwise "M", the symbol without its charge and the
// charge (default 2, 3 when the character before "+" is no digit), upper
// case.  Only the first six characters of symbol count.
std::string Magnetic_Form_Factor_Label(std::string_view symbol);

}  // namespace quarzel::magnetic
