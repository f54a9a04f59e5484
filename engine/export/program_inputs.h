// Inputs of outside programs (SHELX, Fourier, Superflip, EDMA): the writers
// are declared in structure_exports.h; this header adds the text
// substitution that the Superflip and EDMA symmetry blocks use.
#pragma once

#include <string>
#include <string_view>

namespace engine::exports {

// Replaces in text every occurrence of searched that starts within the
// text's non-blank part by replacement; the characters after the occurrence
// (from its position plus the length of searched without trailing blanks)
// follow the replacement, and the text keeps its length (what passes it is
// cut).  The search goes on after each inserted replacement.
void Substitute_Text(std::string& text, std::string_view searched, std::string_view replacement);

}  // namespace engine::exports
