// The cell of a phase and the code words of its six cell slots made to agree
// with the phase's Laue class, and the reciprocal metric of the constrained
// cell.
#include <cmath>
#include <string>

#include "engine/pcr/pcr_phase_profile.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_as_read.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace engine::pcr {

namespace st = engine::state;

namespace {

// A code word between 0.01 and 10 in magnitude asks for refinement without
// a parameter number: it gets the next number with multiplier 1.
void Number_Code(float& code, int& counter) {
  if (static_cast<int>(code / 10.0f) == 0 && std::fabs(code) >= 0.01f) {
    ++counter;
    code = 10.0f * static_cast<float>(counter) + 1.0f;
  }
}

// The unique axis of a monoclinic setting: the first letter of the setting
// choice, or the second when the first is "-".
char Unique_Axis(int iph) {
  const std::string& s = st::Phase_Space_Group(iph).Setting_Choice;
  if (s.empty()) return ' ';
  if (s[0] == '-') return s.size() > 1 ? s[1] : ' ';
  return s[0];
}

}  // namespace

void CELL_const(int iph, int ip, int* counter) {
  auto& cell = st::Cell_Work;
  auto code = [&](int k) -> float& { return st::Phase_Param_Mult(iph, 5 + k, ip); };  // k = 1..6
  if (counter) Number_Code(code(1), *counter);

  auto right_angles = [&](std::initializer_list<int> ks) {
    for (int k : ks) {
      cell(k) = 90.0f;
      code(k) = 0.0f;
    }
  };
  switch (const int laue = st::Phase_Laue_Class(iph)) {
    case 2:
      switch (Unique_Axis(iph)) {
        case 'b': right_angles({4, 6}); break;
        case 'c': right_angles({4, 5}); break;
        case 'a': right_angles({5, 6}); break;
        default: break;
      }
      break;
    case 3: right_angles({4, 5, 6}); break;
    case 4:
    case 5:
      cell(2) = cell(1);
      code(2) = code(1);
      right_angles({4, 5, 6});
      break;
    case 6:
    case 7:
      if (counter) Number_Code(code(4), *counter);
      cell(2) = cell(3) = cell(1);
      cell(5) = cell(6) = cell(4);
      code(2) = code(3) = code(1);
      code(5) = code(6) = code(4);
      break;
    default:
      if (laue >= 8 && laue <= 12) {
        cell(2) = cell(1);
        right_angles({4, 5});
        cell(6) = 120.0f;
        code(2) = code(1);
        // F equals A in a hexagonal metric.  The code gamma had is kept for
        // the PCR file written back: gamma itself is not refined.
        if (st::Gamma_Code_Tied(iph, ip) == 0) {
          st::Gamma_Code_Tied(iph, ip) = 1;
          st::Gamma_Code_Read(iph, ip) = code(6);
        }
        code(6) = code(1);
      } else if (laue == 13 || laue == 14) {
        cell(2) = cell(3) = cell(1);
        code(2) = code(3) = code(1);
        right_angles({4, 5, 6});
      }
      break;
  }
  if (counter) return;

  quarzel::cell::Cell_Type work;
  quarzel::cell::Set_Cell_Metrics({{cell(1), cell(2), cell(3)}}, {{cell(4), cell(5), cell(6)}}, work,
                                  "A");
  quarzel::cell::Clear_Cell_Error();
  auto& m = st::Metric_Work;
  m = {};
  m(1, 1) = work.GR(1, 1);
  m(2, 2) = work.GR(2, 2);
  m(3, 3) = work.GR(3, 3);
  m(1, 2) = 2.0f * work.GR(1, 2);
  m(1, 3) = 2.0f * work.GR(1, 3);
  m(2, 3) = 2.0f * work.GR(2, 3);
  if (!st::Phase_Cell_Set(iph)) {
    st::Phase_Cell_Record(iph) = work;
    st::Phase_Cell_Set(iph) = true;
  }
}

}  // namespace engine::pcr
