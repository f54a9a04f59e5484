/*
 * Treats each linear restraint as one more observation: its current value and deviation are
 * computed, then its weighted terms are added to the right-hand side and the normal matrix. The
 * values and the weighted sum stay in the two globals for the listings.
 */
#include "engine/lsq/linear_restraints.h"

#include <algorithm>
#include <string>

#include "engine/lsq/normal_equations.h"
#include "engine/state/job_state.h"
#include "engine/state/messages.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"

namespace engine::lsq {

namespace st = engine::state;

plat::FVec<float, st::N_LINC> Linear_Restraint_Value;
float Linear_Restraint_LR = 0.0f;

namespace {

float Value_Of(int n) {
  if (!st::VALX.allocated() || n < st::VALX.lbound() || n > st::VALX.ubound()) return 0.0f;
  return st::VALX(n);
}

bool Refined(int n) { return n >= 1 && n <= st::N_Refined; }

}  // namespace

void Linear_Restraints(float chi2) {
  const int nli = std::min(st::NLI, st::N_LINC);
  if (nli < 1) {
    Linear_Restraint_LR = 0.0f;
    return;
  }
  float sum = 0.0f;
  for (int r = 1; r <= nli; ++r) {
    const float sigma = st::Lin_Restr_Sigma(r);
    if (sigma == 0.0f) {
      st::Stop_Warning(" => Linear restraint " + std::string(plat::trimmed(st::Lin_Restr_Name(r))) +
                           ": sigma 0 gives an infinite weight!",
                       1);
      return;
    }
    const int terms = std::clamp(st::Lin_Restr_Count(r), 0, st::LINC_TERMS);
    float v = 0.0f;
    // Unrefined parameters count here too, though they get no terms below.
    for (int k = 1; k <= terms; ++k) v += st::Lin_Restr_Coef(k, r) * Value_Of(st::Lin_Restr_Param(k, r));
    Linear_Restraint_Value(r) = v;
    const float d = st::Lin_Restr_Value(r) - v;
    // With chi2 2 and sigma 0.01 the weight is 20000; a deviation of 0.1 then adds 200 to the sum.
    const float w = chi2 / (sigma * sigma);
    for (int k = 1; k <= terms; ++k) {
      const int p = st::Lin_Restr_Param(k, r);
      if (!Refined(p)) continue;
      const float ck = st::Lin_Restr_Coef(k, r);
      Add_Right_Hand_Term(p, ck * w * d);
      for (int l = 1; l <= terms; ++l) {
        const int q = st::Lin_Restr_Param(l, r);
        // Only the upper triangle is filled. A parameter named twice still gets the square of its
        // summed coefficients, since both orders of the pair pass this test.
        if (!Refined(q) || q < p) continue;
        Add_Normal_Term(p, q, st::Lin_Restr_Coef(l, r) * (w * ck));
      }
    }
    sum += d * (w * d);
  }
  Linear_Restraint_LR = sum;
}

}  // namespace engine::lsq
