// A magnetic space group from the data base by its BNS or OG symbol or its
// ordering number, and the change of setting of a magnetic group.
#pragma once

#include <optional>
#include <string_view>

#include "quarzel/magnetic/magnetic_group.h"

namespace quarzel::magnetic {

// Builds group from entry symbol of the data base (an ordering number 1 to
// 1651 or a BNS or OG symbol spelt exactly as the data base spells it) and
// puts it into the setting given (blank or "a,b,c;0,0,0" is the standard
// setting).  parent: "symbol [number] transformation".  The data base is
// read on the first call of the process and kept.  Clears the magnetic
// error state on entry.
void Magnetic_Group_From_BNS(std::string_view symbol, std::string_view setting,
                             Magnetic_Space_Group_Type& group,
                             std::optional<std::string_view> parent = std::nullopt,
                             std::optional<bool> mxyz = std::nullopt,
                             std::optional<bool> inverse = std::nullopt);

// Rewrites group_in in the setting of the transformation text; with inverse
// true the text is the transformation from the wanted setting to that of
// group_in and its inverse is applied.  Clears the magnetic error state.
void Set_Magnetic_Space_Group(std::string_view setting, const Magnetic_Space_Group_Type& group_in,
                              Magnetic_Space_Group_Type& group_out,
                              std::optional<bool> inverse = std::nullopt);

// Splits a text written by Magnetic_Op_Symbols into the operator and the
// moment-operator texts (40 characters each).
void Split_Magnetic_Op_Text(std::string_view text, std::string& op, std::string& moment);

}  // namespace quarzel::magnetic
