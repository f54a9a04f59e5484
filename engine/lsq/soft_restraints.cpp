/*
 * Turns soft distance, angle and moment constraints into extra observations of the normal
 * equations and gathers fit statistics by phase. Distance_Angle_Restraints runs Check_Inputs
 * first, then builds the cell metric of each phase, gets values and gradients from Distance_Of and
 * Angle_Of, and hands them to Update_Atom, which adds the terms of the refined parameters. The
 * check has to come first because Image and Back index the rotation table without testing the
 * operator number. Restraint_Distance and Restraint_Angle give the same geometry for one
 * constraint, test the operator themselves and add nothing to the equations.
 */
#include "engine/lsq/soft_restraints.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/lsq/normal_equations.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/math/math_trig.h"
#include "quarzel/symmetry/symmetry_operators.h"

namespace engine::lsq {

namespace st = engine::state;
namespace fio = plat::fio;
namespace qm = quarzel::math;
using V3 = plat::FVec<float, 3>;

plat::FArray<Soft_Constraint_Stats_Type, 2> Soft_Constraint_Stats(3, st::MAX_PHASES);
plat::FArray<float, 2> Dcalc(st::NCONST, st::MAX_PHASES), Angle_Calc(st::NCONST, st::MAX_PHASES);

namespace {

constexpr int ROTATIONS = 36;

// Cell of a phase (pattern 1): edges and the cosines of the angles.
struct Metric {
  float a[3];
  float ca, cb, cg;
  // Vectors given here are lengths along the axes, so the matrix has ones on its diagonal and
  // cosines elsewhere: u = (1, 0, 0) gives (1, cg, cb). Fractional differences must go through S
  // first; moment components are used as they stand.
  V3 G(const V3& u) const {
    return V3{{u(1) + u(2) * cg + u(3) * cb, u(1) * cg + u(2) + u(3) * ca, u(1) * cb + u(2) * ca + u(3)}};
  }
  float Dot(const V3& u, const V3& v) const {
    const V3 gv = G(v);
    return u(1) * gv(1) + u(2) * gv(2) + u(3) * gv(3);
  }
  // Keeps one cosine term per row where G has two, so the two agree when all three angles are 90
  // degrees. Angle_Of uses it for its cross terms; distances go through G alone.
  V3 C(const V3& y) const { return V3{{y(1) + y(2) * cg, y(2) + y(3) * ca, y(3) + y(1) * cb}}; }
  V3 S(const V3& u) const { return V3{{a[0] * u(1), a[1] * u(2), a[2] * u(3)}}; }
};

// Reads the cell tables anew at each call, so the restraints follow a cell that changes between
// calls. Entries 4 to 6 are angles in degrees.
Metric Phase_Metric(int phase) {
  Metric m{};
  for (int i = 0; i < 3; ++i) m.a[i] = st::Pattern_Cell(i + 1, phase, 1);
  m.ca = qm::Cos_Deg(st::Pattern_Cell(4, phase, 1));
  m.cb = qm::Cos_Deg(st::Pattern_Cell(5, phase, 1));
  m.cg = qm::Cos_Deg(st::Pattern_Cell(6, phase, 1));
  return m;
}

// The sign selects s and the magnitude selects R, so 0 names no operator at all.
bool Valid_Operator(int it) { return it != 0 && std::abs(it) <= ROTATIONS; }

// s R x + t.
V3 Image(const V3& x, int it, const V3& t) {
  // The sign acts on the rotated vector but not on the translation: it = -5 gives -(R x) + t with
  // rotation 5.
  const float s = it < 0 ? -1.0f : 1.0f;
  const int k = std::abs(it);
  V3 y{};
  for (int i = 1; i <= 3; ++i) {
    float sum = 0.0f;
    for (int j = 1; j <= 3; ++j) sum += static_cast<float>(quarzel::symmetry::Rotation_Table(k, i, j)) * x(j);
    y(i) = s * sum + t(i);
  }
  return y;
}

// s R^T g.
V3 Back(const V3& g, int it) {
  const float s = it < 0 ? -1.0f : 1.0f;
  const int k = std::abs(it);
  V3 y{};
  for (int j = 1; j <= 3; ++j) {
    // Summing over the first matrix index, where Image sums over the second, gives the transpose.
    // By the chain rule it carries a gradient taken at the image back to the coordinates of the
    // stored atom.
    float sum = 0.0f;
    for (int i = 1; i <= 3; ++i) sum += static_cast<float>(quarzel::symmetry::Rotation_Table(k, i, j)) * g(i);
    y(j) = s * sum;
  }
  return y;
}

V3 Sub(const V3& u, const V3& v) { return V3{{u(1) - v(1), u(2) - v(2), u(3) - v(3)}}; }

V3 Position(int atom) { return V3{{st::xl(1, atom), st::xl(2, atom), st::xl(3, atom)}}; }

void Distance_Of(const Metric& m, const V3& x1, const V3& x2, int it, const V3& t, float& d, V3& g1, V3& g2) {
  const V3 u = m.S(Sub(x1, Image(x2, it, t)));
  d = std::sqrt(m.Dot(u, u));
  // The true derivative is this vector divided by d. Leaving the division out keeps d = 0 from
  // dividing by zero here; the caller puts 1 / d into the factors it passes to Update_Atom.
  g1 = m.S(m.G(u));
  g2 = Back(g1, it);
  for (int i = 1; i <= 3; ++i) g2(i) = -g2(i);
}

// False when the angle is 0 or 180 degrees (or a bond has length 0): the
// gradients are then left at 0.
bool Angle_Of(const Metric& m, const V3& x1, const V3& x2, const V3& x3, int it2, const V3& t2, int it3,
              const V3& t3, float& angle, V3& g1, V3& g2, V3& g3) {
  // The image of x2 is the vertex: p and q both start there, and x1 is used without an operator.
  const V3 x2i = Image(x2, it2, t2), x3i = Image(x3, it3, t3);
  const V3 p = m.S(Sub(x1, x2i)), q = m.S(Sub(x3i, x2i));
  const float lp = std::sqrt(m.Dot(p, p)), lq = std::sqrt(m.Dot(q, q));
  g1 = g2 = g3 = V3{};
  // Written as a negated comparison so that a NaN length is turned away together with a zero one.
  if (!(lp * lq > 0.0f)) {
    angle = 0.0f;
    return false;
  }
  const float cs = m.Dot(p, q) / (lp * lq);
  angle = qm::Acos_Deg(cs);
  // Rounding can push cs slightly beyond 1 in magnitude; the absolute value keeps the square root
  // real. The angle is already set by now, so 0 or 180 degrees is still reported when the
  // gradients are not.
  const float sn = std::sqrt(std::abs(1.0f - cs * cs));
  if (!(sn > 0.0f)) return false;
  const float mm = -1.0f / (lp * lq * sn);
  const float kp = cs / (2.0f * lp * lp * sn), kq = cs / (2.0f * lq * lq * sn);
  const V3 cq = m.C(q), cp = m.C(p), gp = m.G(p), gq = m.G(q);
  V3 h1{}, h3{}, h13{};
  for (int i = 1; i <= 3; ++i) {
    h1(i) = mm * cq(i) + kp * gp(i);
    h3(i) = mm * cp(i) + kq * gq(i);
    // Moving the vertex changes p and q together and with opposite sign, so its gradient is minus
    // the sum of the two end gradients, carried back through the operator of x2.
    h13(i) = h1(i) + h3(i);
  }
  g1 = m.S(h1);
  g3 = Back(m.S(h3), it3);
  g2 = Back(m.S(h13), it2);
  for (int i = 1; i <= 3; ++i) g2(i) = -g2(i);
  return true;
}

// VX and RJAC terms of one atom: slots first .. first + 2 with derivatives D.
void Update_Atom(int atom, int first, const V3& D, float w, float fv, float fr) {
  int n[3];
  float d[3];
  for (int k = 0; k < 3; ++k) {
    // Each slot maps to a parameter number and a multiplier, and the multiplier enters the
    // derivative by the chain rule. Slots 1 to 3 are the coordinates and 6 to 8 the moment
    // entries.
    n[k] = st::Xl_Code(first + k, atom);
    d[k] = D(k + 1) * st::Xl_Mult(first + k, atom);
  }
  for (int i = 0; i < 3; ++i) {
    // Numbers outside 1..N_Refined are not being refined and have no row in the equations.
    if (n[i] < 1 || n[i] > st::N_Refined) continue;
    Add_Right_Hand_Term(n[i], w * fv * d[i]);
    for (int j = 0; j < 3; ++j) {
      if (n[j] < 1 || n[j] > st::N_Refined) continue;
      // Slots sharing one parameter add up correctly: with derivatives a and b the four passes
      // give a*a + 2*a*b + b*b, the square of the total derivative.
      Add_Normal_Term(n[i], n[j], w * fr * d[i] * d[j]);
    }
  }
}

struct Sums {
  int count = 0;
  float wdev2 = 0.0f, dev2 = 0.0f;
  void Add(float w, float e) {
    ++count;
    wdev2 += w * e * e;
    dev2 += e * e;
  }
};

void Store(int kind, int phase, int field, const Sums& s) {
  auto& r = Soft_Constraint_Stats(kind, phase);
  // Cleared before the early return, so a kind with nothing applied shows zeros and not the
  // figures of the last call, and the means are not divided by a zero count.
  r = Soft_Constraint_Stats_Type{};
  if (field == 0 || s.count == 0) return;
  r.N_Applied = s.count;
  r.Mean_WDev2 = s.wdev2 / static_cast<float>(s.count);
  r.Rms_Dev = std::sqrt(s.dev2 / static_cast<float>(s.count));
}

void Stop_Constraint(const char* kind, int r, int phase, const char* what) {
  st::Stop_Warning(fio::format("(a,a,a,i3,a,i2,a,a)", {" => ", kind, " constraint:", r, " of phase", phase, ": ", what}), 1);
}

// Inputs the formulas cannot use: stops before anything is added.
bool Check_Inputs() {
  // Goes through all the phases before any term is added, so a bad constraint in a later phase
  // cannot leave the equations half filled. The first one found ends the search.
  for (int ph = 1; ph <= std::min(st::Nph, st::MAX_PHASES); ++ph) {
    for (int r = 1; r <= std::min(st::Dis(ph), st::NCONST); ++r) {
      if (!Valid_Operator(st::Dist_Sym(r, ph))) {
        Stop_Constraint("Distance", r, ph, "symmetry operator number must be 1 to 36 or -1 to -36!");
        return false;
      }
    }
    for (int r = 1; r <= std::min(st::Ang(ph), st::NCONST); ++r) {
      if (!Valid_Operator(st::Angle_Sym(1, r, ph)) || !Valid_Operator(st::Angle_Sym(2, r, ph))) {
        Stop_Constraint("Angle", r, ph, "symmetry operator number must be 1 to 36 or -1 to -36!");
        return false;
      }
    }
    for (int r = 1; r <= std::min(st::Mom(ph), st::NCONST); ++r) {
      if (st::Moment_Sigma(r, ph) == 0.0f) {
        Stop_Constraint("Moment", r, ph, "sigma 0 gives an infinite weight!");
        return false;
      }
    }
  }
  return true;
}

}  // namespace

void Restraint_Distance(const V3& x1, const V3& x2, float& d, V3& grad1, V3& grad2, int phase, int number) {
  const V3 t{{st::Dist_Trans(1, number, phase), st::Dist_Trans(2, number, phase), st::Dist_Trans(3, number, phase)}};
  const int it = st::Dist_Sym(number, phase);
  // The outputs are set before the operator is tested, so an invalid operator returns distance 0
  // and zero gradients.
  grad1 = grad2 = V3{};
  d = 0.0f;
  if (!Valid_Operator(it)) return;
  Distance_Of(Phase_Metric(phase), x1, x2, it, t, d, grad1, grad2);
}

void Restraint_Angle(const V3& x1, const V3& x2, const V3& x3, float& angle, V3& grad1, V3& grad2, V3& grad3,
                     int phase, int number) {
  const int it2 = st::Angle_Sym(1, number, phase), it3 = st::Angle_Sym(2, number, phase);
  grad1 = grad2 = grad3 = V3{};
  angle = 0.0f;
  if (!Valid_Operator(it2) || !Valid_Operator(it3)) return;
  V3 t2{}, t3{};
  for (int i = 1; i <= 3; ++i) {
    t2(i) = st::Angle_Trans(i, 1, number, phase);
    t3(i) = st::Angle_Trans(i, 2, number, phase);
  }
  Angle_Of(Phase_Metric(phase), x1, x2, x3, it2, t2, it3, t3, angle, grad1, grad2, grad3);
}

void Distance_Angle_Restraints(float chi2) {
  if (!Check_Inputs()) return;
  // Atoms of all phases lie one after another; offset is the number before the current phase. With
  // 4 atoms in phase 1 and 3 in phase 2, phase 2 covers atoms 5 to 7. It must advance even for
  // phases without moment constraints.
  int offset = 0;
  for (int ph = 1; ph <= std::min(st::Nph, st::MAX_PHASES); ++ph) {
    const Metric m = Phase_Metric(ph);
    Sums dist, ang, mom;
    for (int r = 1; r <= std::min(st::Dis(ph), st::NCONST); ++r) {
      const int a1 = st::Dist_Atoms(1, r, ph), a2 = st::Dist_Atoms(2, r, ph);
      if (a1 == 0 || a2 == 0) {
        st::Write_Line(fio::format("(a,i3,a)", {" => Warning distance constraint: ", r, " not applied!"}));
        continue;
      }
      const V3 t{{st::Dist_Trans(1, r, ph), st::Dist_Trans(2, r, ph), st::Dist_Trans(3, r, ph)}};
      float d = 0.0f;
      V3 g1{}, g2{};
      Distance_Of(m, Position(a1), Position(a2), st::Dist_Sym(r, ph), t, d, g1, g2);
      // With chi2 = 2 and sigma = 0.02 the weight is 2 / 0.0004 = 5000.
      const float w = chi2 / (st::Dist_Sigma(r, ph) * st::Dist_Sigma(r, ph));
      const float e = st::Dist_Value(r, ph) - d;
      // Statistics and Dcalc are updated before the zero-distance test, so such a pair still
      // counts as applied although it adds no terms.
      dist.Add(w, e);
      Dcalc(r, ph) = d;
      // Two atoms at one place give no direction to move them along.
      if (!(d > 0.0f)) continue;
      // g1 is d times the derivative, so e / d and 1 / d^2 undo that factor. For d = 2 and e = 0.1
      // the factors are 0.05 and 0.25: 0.05 times 2 gives back e, and 0.25 times 2 * 2 gives 1.
      Update_Atom(a1, 1, g1, w, e / d, 1.0f / (d * d));
      Update_Atom(a2, 1, g2, w, e / d, 1.0f / (d * d));
    }
    for (int r = 1; r <= std::min(st::Ang(ph), st::NCONST); ++r) {
      const int a1 = st::Angle_Atoms(1, r, ph), a2 = st::Angle_Atoms(2, r, ph), a3 = st::Angle_Atoms(3, r, ph);
      if (a1 == 0 || a2 == 0 || a3 == 0) {
        st::Write_Line(fio::format("(a,i3,a)", {" => Warning angle constraint: ", r, " not applied!"}));
        continue;
      }
      V3 t2{}, t3{};
      for (int i = 1; i <= 3; ++i) {
        t2(i) = st::Angle_Trans(i, 1, r, ph);
        t3(i) = st::Angle_Trans(i, 2, r, ph);
      }
      float angle = 0.0f;
      V3 g1{}, g2{}, g3{};
      const bool usable = Angle_Of(m, Position(a1), Position(a2), Position(a3), st::Angle_Sym(1, r, ph), t2,
                                   st::Angle_Sym(2, r, ph), t3, angle, g1, g2, g3);
      const float w = chi2 / (st::Angle_Sigma(r, ph) * st::Angle_Sigma(r, ph));
      const float e = st::Angle_Value(r, ph) - angle;
      ang.Add(w, e);
      Angle_Calc(r, ph) = angle;
      // A straight or degenerate angle has been counted and stored but has no gradient to apply.
      if (!usable) continue;
      Update_Atom(a1, 1, g1, w, e, 1.0f);
      Update_Atom(a2, 1, g2, w, e, 1.0f);
      Update_Atom(a3, 1, g3, w, e, 1.0f);
    }
    if (st::Mom(ph) != 0) {
      const int j = st::Jbt(ph);
      // For these codes slots 6 to 8 hold three moment components; otherwise slot 6 alone is
      // compared with the target.
      const bool components = j == 1 || j == 10 || j == 15;
      for (int k = 1; k <= st::Nat(ph); ++k) {
        const int atom = offset + k;
        if (atom > st::MAX_ATOMS) break;
        if (st::N_t(atom) == 0 || st::N_t(atom) == 2) continue;
        for (int r = 1; r <= std::min(st::Mom(ph), st::NCONST); ++r) {
          // Matching is by label, so one constraint acts on every atom of the phase that bears it,
          // and each match counts separately in the statistics.
          if (!plat::text_eq(st::Moment_Label(r, ph), st::Atom_Label(atom))) continue;
          const float w = chi2 / (st::Moment_Sigma(r, ph) * st::Moment_Sigma(r, ph));
          if (components) {
            const V3 mv{{st::xl(6, atom), st::xl(7, atom), st::xl(8, atom)}};
            // Components lie along the cell axes, hence the cosine terms: (1, 1, 0) with cg = -0.5
            // gives 1 + 1 - 1 = 1, not 2, under the root.
            const float len = std::sqrt(mv(1) * mv(1) + mv(2) * mv(2) + mv(3) * mv(3) +
                                        2.0f * (mv(1) * mv(2) * m.cg + mv(1) * mv(3) * m.cb + mv(2) * mv(3) * m.ca));
            const float e = st::Moment_Value(r, ph) - len;
            mom.Add(w, e);
            // A moment of length 0 has no direction to grow along.
            if (len > 0.0f) Update_Atom(atom, 6, m.G(mv), w, e / len, 1.0f / (len * len));
          } else {
            const float e = st::Moment_Value(r, ph) - st::xl(6, atom);
            mom.Add(w, e);
            const int n = st::Xl_Code(6, atom);
            if (n >= 1 && n <= st::N_Refined) {
              const float mult = st::Xl_Mult(6, atom);
              // The derivative is just the multiplier: w = 4, mult = 0.5 and e = 0.2 add 0.4 to
              // the right-hand side and 1 to the diagonal.
              Add_Right_Hand_Term(n, w * mult * e);
              Add_Normal_Term(n, n, w * mult * mult);
            }
          }
        }
      }
    }
    Store(SOFT_DISTANCE, ph, st::Dis(ph), dist);
    Store(SOFT_ANGLE, ph, st::Ang(ph), ang);
    Store(SOFT_MOMENT, ph, st::Mom(ph), mom);
    offset += st::Nat(ph);
  }
}

}  // namespace engine::lsq
