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
struct Asym_Cache_Type {
  float key_tt0 = 0.0f;   // peak position 2theta0
  float key_sl = 0.0f;    // first asymmetry argument, as passed
  float key_dl = 0.0f;    // second asymmetry argument, as passed
  bool key_split = false; // the arguments were taken as sum and difference
  // The set-up is worked in double precision: the lowest angle fixes the
  // nodes, and rounded to single precision it would make the profile
  // jitter from one peak position to the next.
  double cos_tt0 = 0.0;
  float s = 0.0f;         // effective source ratio
  float d = 0.0f;         // effective detector ratio
  double s_plus_d = 0.0;
  double emin = 0.0;      // lowest apparent angle, degrees
  double einfl = 0.0;     // angle of the inflection point of the weight, degrees
  int n = 0;              // points of the chosen rule
  int n_half = 0;
  int offset = 0;         // Gl_Set_First of the rule minus n_half
  double norm = 0.0;      // analytic normalisation of the weight
  // For the derivatives: sin 2theta0 and the slopes of Emin (degrees) with
  // respect to S + D and to 2theta0.
  double sin_tt0 = 0.0;
  double demin_dsum = 0.0;
  double demin_dtt0 = 0.0;
};
extern thread_local Asym_Cache_Type Asym_Cache;

// The terms of one node of the rule that do not depend on the point: the
// node, its weight and the slopes of the weight and of the node with
// respect to the peak position and to S and D.
struct Asym_Node {
  double delta = 0.0;        // apparent peak position, degrees
  double ww = 0.0;           // weight of the profile times the rule's weight
  double wj = 0.0;           // the rule's weight
  double w = 0.0;            // weight of the profile
  double dw_dtt0 = 0.0;      // slope of w with the peak position
  double ddelta_dtt0 = 0.0;  // slope of the node with the peak position
  double dw_s = 0.0;         // slopes of w with S and D (through Emin too)
  double dw_d = 0.0;
  double ddelta_dsum = 0.0;  // slope of the node with S + D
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
  double sw = 0.0;
  double sw_tt0 = 0.0, sw_s = 0.0, sw_d = 0.0;
  std::vector<Asym_Node> nodes;
};

}  // namespace quarzel::asym_shapes
