/*
 * Holds the fixed-width descriptions of a group's centre of symmetry, indexed by centre code 0 to
 * 2.
 */
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::symmetry {

const std::array<std::string_view, 3> Centrosymmetry_Texts = {
    "Centric (-1 not at origin)",
    "Acentric                  ",
    "Centric (-1 at origin)    ",
};

}  // namespace quarzel::symmetry
