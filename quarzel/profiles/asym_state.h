// State of the axial-divergence asymmetry module: the Gauss-Legendre tables
// and the set-up of the last peak.  The module reports no errors.
#pragma once

#include <vector>

#include "platform/farray.h"

namespace quarzel::asym_shapes {

inline constexpr int GL_RULES = 14;
inline constexpr int GL_TABLE_LAST = 1887;  // tables run from 0 to 1887

// Nodes and weights: entry 0 is 0; rule k takes entries Gl_Set_First(k) + 1
// to Gl_Set_First(k) + Gl_Set_Points(k)/2 (its positive nodes, ascending;
// the negative half follows by symmetry); entries 1884 to 1887 stay 0.  All
// zero until Init_Gauss_Legendre runs.
extern plat::FArray<float, 1> Gl_Abscissa;
extern plat::FArray<float, 1> Gl_Weight;
// Points of each rule and the entry before its first stored node.
extern const plat::FVec<int, GL_RULES> Gl_Set_Points;
extern const plat::FVec<int, GL_RULES> Gl_Set_First;
// True once Init_Gauss_Legendre has filled the tables.
extern bool Gl_Ready;

// The set-up of the last peak, reused while the peak position and the two
// asymmetry arguments (as passed) stay the same and the arguments are split
// the same way.  All fields start at 0.
//
// The apparent positions are written delta = 2theta0 - sign u^2 (degrees;
// sign is +1 below 90 degrees, where they lie below the peak): u runs from
// 0 at the peak, where the weight has its inverse square-root end, to u_min
// at Emin, and the weight takes its second form (between the inflection
// point and the peak) for u below u_infl.  In u the weight times the
// Jacobian 2u is smooth and finite at the peak, so each of the two parts
// is integrated by a Gauss-Legendre rule of its own without dropping any
// node, and the profile moves smoothly with the peak.
struct Asym_Cache_Type {
  float key_tt0 = 0.0f;   // peak position 2theta0
  float key_sl = 0.0f;    // first asymmetry argument, as passed
  float key_dl = 0.0f;    // second asymmetry argument, as passed
  bool key_split = false; // the arguments were taken as sum and difference
  double cos_tt0 = 0.0;
  double sin_tt0 = 0.0;
  float s = 0.0f;         // effective source ratio
  float d = 0.0f;         // effective detector ratio
  double s_plus_d = 0.0;
  double emin = 0.0;      // lowest apparent angle, degrees
  double einfl = 0.0;     // angle of the inflection point of the weight, degrees
  double sign = 0.0;      // +1 below 90 degrees, -1 above
  double u_min = 0.0, u_infl = 0.0;
  // Slopes of u_min^2 and u_infl^2 with respect to 2theta0, S and D.
  double du2_min[3] = {}, du2_infl[3] = {};
  int n = 0;              // points of both rules (0: the peak alone, S + D = 0)
  int n_near = 0;         // points of the rule from the peak to u_infl
  int first_near = 0;     // its Gl_Set_First
  int n_far = 0;          // points of the rule from u_infl to u_min
  int first_far = 0;
  double norm = 0.0;      // analytic normalisation of the weight
};
extern thread_local Asym_Cache_Type Asym_Cache;

// The terms of one node that do not depend on the point: the apparent
// position, the weight of the node and its slopes with respect to the peak
// position, S and D, and the weight times the slopes of the position.
struct Asym_Node {
  double delta = 0.0;        // apparent peak position, degrees
  double q = 0.0;            // weight of the node
  double dq[3] = {};         // its slopes with respect to 2theta0, S and D
  double q_ddelta[3] = {};   // q times the slopes of delta
};

// One peak kept over all the points it reaches: its set-up, the sums of
// the weights and their slopes, and the terms of every node, so that a
// point only evaluates the pseudo-Voigt at the nodes.  Filled by
// Asym_Peak_Prepare for the key it holds.
struct Asym_Peak_Table {
  bool ready = false;
  float key_tt0 = 0.0f, key_sl = 0.0f, key_dl = 0.0f;
  bool key_asym = false, key_sum_diff = false, key_gl = false;
  bool plain = true;  // the asymmetry is off: the plain pseudo-Voigt
  bool split = false;
  Asym_Cache_Type set = {};
  double sw = 0.0;       // sum of the weights of the nodes
  double dsw[3] = {};    // its slopes with respect to 2theta0, S and D
  std::vector<Asym_Node> nodes;
};

}  // namespace quarzel::asym_shapes
