// Reflection conditions of a space group: the integral conditions of
// centred lattices, the zonal conditions of glide planes and the serial
// conditions of screw axes that the group obeys, each found by testing that
// every reflection of a fixed set breaking its rule is systematically absent.
// The searches write their report on a channel (nothing without one);
// Get_Reflection_Conditions collects the same report as text lines.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/farray.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::reflections {

inline constexpr int NUM_REFLECTION_CONDITIONS = 58;
inline constexpr int CONDITION_TEXT_LENGTH = 80;

// Texts of conditions 1-6 integral, 7-39 zonal, 40-58 serial, 80 characters.
extern std::array<std::string, NUM_REFLECTION_CONDITIONS> Reflection_Condition_Texts;
extern bool Condition_Texts_Filled;
void Fill_Reflection_Condition_Texts();

void Search_Reflection_Conditions(const quarzel::symmetry::Space_Group_Type& group,
                                  std::optional<int> channel = std::nullopt);
void Search_Integral_Conditions(const quarzel::symmetry::Space_Group_Type& group,
                                std::optional<int> channel = std::nullopt);
void Search_Zonal_Conditions(const quarzel::symmetry::Space_Group_Type& group,
                             std::optional<int> channel = std::nullopt);
void Search_Serial_Conditions(const quarzel::symmetry::Space_Group_Type& group,
                              std::optional<int> channel = std::nullopt);

// The report of Search_Reflection_Conditions, line by line without trailing
// blanks, into lines (each element keeps its length); n = the lines stored.
// The report passes through a private scratch file; a report longer than
// lines is cut to its extent, and n = 0 when no scratch file can be had.
void Get_Reflection_Conditions(const quarzel::symmetry::Space_Group_Type& group, int& n,
                               plat::Vector_View<std::string> lines);

}  // namespace quarzel::reflections
