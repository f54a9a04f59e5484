// A cell built from its six parameters for the cell tests.
#pragma once

#include "quarzel/symmetry/cell_metrics.h"

namespace symtest {

inline quarzel::cell::Cell_Type cell_of(float a, float b, float c, float alpha, float beta, float gamma) {
  quarzel::cell::Cell_Type cell;
  quarzel::cell::Set_Cell_Metrics(plat::FVec<float, 3>{{a, b, c}}, plat::FVec<float, 3>{{alpha, beta, gamma}}, cell);
  return cell;
}

}  // namespace symtest
