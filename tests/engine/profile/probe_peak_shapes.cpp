// Prints values of the engine's peak shapes for oracle_peak_shapes.py.
// Reads one request a line from standard input:
//   PF npr delta fwhm fwhm_right eta eta_right
// and answers with the shape Profile_Function gives at that offset (for
// npr 6 eta is the exponent m, whose constants Pearson_VII prepares first),
// printed with 9 significant digits.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/profile/peak_shape_state.h"
#include "engine/profile/peak_shapes.h"

namespace ep = engine::profile;

int main() {
  constexpr int pattern = 1;
  ep::Peak_Shape_State.Current_Phase = 1;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string tag;
    int npr = 0;
    float delta, h, hr, eta, eta_r;
    if (!(in >> tag >> npr >> delta >> h >> hr >> eta >> eta_r) || tag != "PF") {
      std::printf("UNKNOWN\n");
      continue;
    }
    ep::Peak_Shape_State_Type& st = ep::Peak_Shape_State;
    st.Delta = delta;
    st.Fwhm = h;
    st.Fwhm_Right = hr;
    ep::Shape_Eta(1, pattern) = eta;
    ep::Shape_Eta_Right(1, pattern) = eta_r;
    if (npr == 6) ep::Pearson_VII(pattern);
    const float side = (npr == 11 && delta > 0.0f) ? hr : h;
    const float u = delta / side;
    std::printf("%.9g\n", static_cast<double>(ep::Profile_Function(pattern, npr, u * u, 0.0f)));
  }
  return 0;
}
