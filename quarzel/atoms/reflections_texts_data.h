// Constant texts of the reflections module: the reflection conditions in
// their numbers 1 to 58, and the reciprocal asymmetric units of the Laue
// classes in the order -1, 2/m (axes b, c, a), mmm, 4/m, 4/mmm, -3, -3m,
// -31m, 6/m, 6/mmm, m-3, m-3m.
#pragma once

#include <array>
#include <string_view>

namespace quarzel::reflections {

extern const std::array<std::string_view, 58> Reflection_Condition_Source_Texts;

struct Asymmetric_Unit_Text_Row {
  std::string_view Laue;
  std::string_view Text;
};
extern const std::array<Asymmetric_Unit_Text_Row, 14> Asymmetric_Unit_Texts;

}  // namespace quarzel::reflections
