/*
 * Derives the geometry of a crystal cell from three edges and three angles in degrees: volume,
 * reciprocal cell, metric tensors and the matrices to and from Cartesian axes. Set_Cell_Metrics
 * runs the whole chain and stores the results in a Cell_Type, which the vector, rotation,
 * derivative and volume-deviation routines then read, so it has to come first. The steps work in
 * double precision and round to float when they store. Failures go to the shared Error_Flag and
 * Error_Message; Set_Cell_Metrics clears them on entry, while the smaller routines only set them,
 * so a caller of those clears the state itself.
 */
#include "quarzel/symmetry/cell_metrics.h"

#include <cmath>

#include "platform/ftext.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/math_trig.h"

namespace quarzel::cell {

using math::Acos_Deg;
using math::Cos_Deg;
using math::Sin_Deg;

bool Error_Flag = false;
std::string Error_Message(150, ' ');

void Clear_Cell_Error() {
  Error_Flag = false;
  Error_Message.assign(150, ' ');
}

void Set_Cell_Error(std::string_view msg) {
  Error_Flag = true;
  Error_Message = plat::fixed(msg, 150);
}

namespace {

constexpr std::string_view BAD_CELL = " Bad cell parameters ";
constexpr std::string_view OPEN_CELL = " Bad cell parameters: the angles do not close a cell";

// The metric is worked in double precision whatever the record keeps: the
// closure 1 - ca^2 - cb^2 - cg^2 + 2 ca cb cg of a cell with small or large
// angles (a rhombohedral cell with alpha 24 degrees closes to 0.02) loses
// most of the digits of single precision to cancellation, and every
// d-spacing then moves.
using DMat = FMat<double, 3>;

// Cosines and sines of the three cell angles.
struct Trig {
  double ca, cb, cg, sa, sb, sg;
  // The angles are widened before the call so that the cosines and sines are themselves computed
  // in double precision; widening the results would come too late for the closure.
  explicit Trig(const FVec<float, 3>& angles)
      : ca(Cos_Deg(double{angles(1)})), cb(Cos_Deg(double{angles(2)})),
        cg(Cos_Deg(double{angles(3)})), sa(Sin_Deg(double{angles(1)})),
        sb(Sin_Deg(double{angles(2)})), sg(Sin_Deg(double{angles(3)})) {}
  // 1 - ca^2 - cb^2 - cg^2 + 2 ca cb cg: positive for angles that close a cell.
  double closure() const { return 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg; }
};

double closure(const FVec<float, 3>& angles) { return Trig(angles).closure(); }

// The reciprocal cell in double precision: edges, cosines and sines of the
// angles, the volume (0 for a cell that has none).
struct Reciprocal {
  double edge[3] = {}, cosine[3] = {}, sine[3] = {}, volume = 0.0;
};
// The absolute value keeps the root real, so angles with a negative closure still yield a volume
// here; Reciprocal_Metric and Set_Cell_Metrics therefore test the closure before they call. A
// volume of 0 returns early with zeros, ahead of the divisions. For a cubic cell of edge 4 the
// volume is 64 and each reciprocal edge 16 / 64 = 0.25.
Reciprocal Reciprocal_Of(const FVec<float, 3>& edges, const FVec<float, 3>& angles) {
  const Trig t(angles);
  Reciprocal r;
  const double a = edges(1), b = edges(2), c = edges(3);
  r.volume = a * b * c * std::sqrt(std::fabs(t.closure()));
  if (r.volume == 0.0) return r;
  r.edge[0] = b * c * t.sa / r.volume;
  r.edge[1] = c * a * t.sb / r.volume;
  r.edge[2] = a * b * t.sg / r.volume;
  // With alpha = beta = 90 and gamma = 120 the third cosine is (0 + 0.5) / 1 = 0.5, a reciprocal
  // angle of 60 degrees.
  r.cosine[0] = (t.cb * t.cg - t.ca) / (t.sb * t.sg);
  r.cosine[1] = (t.ca * t.cg - t.cb) / (t.sa * t.sg);
  r.cosine[2] = (t.ca * t.cb - t.cg) / (t.sa * t.sb);
  // The angles lie between 0 and 180 degrees, so the positive root is the right one; the absolute
  // value covers a cosine that rounding has pushed just past 1.
  for (int i = 0; i < 3; ++i) r.sine[i] = std::sqrt(std::fabs(1.0 - r.cosine[i] * r.cosine[i]));
  return r;
}

// The metric tensor of three edges and the cosines of their angles.
DMat Metric_Of(double a, double b, double c, double ca, double cb, double cg) {
  DMat g;
  g(1, 1) = a * a;
  g(2, 2) = b * b;
  g(3, 3) = c * c;
  // Each off-diagonal element pairs two edges with the angle between them: gamma for a and b, beta
  // for a and c, alpha for b and c.
  g(1, 2) = g(2, 1) = a * b * cg;
  g(1, 3) = g(3, 1) = a * c * cb;
  g(2, 3) = g(3, 2) = b * c * ca;
  return g;
}

FMat<float, 3> Single(const DMat& m) {
  FMat<float, 3> r;
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) r(i, j) = static_cast<float>(m(i, j));
  return r;
}

// Inverse by the adjugate; false when |det| is below 1.0E-20.
bool Invert(const DMat& m, DMat& inv) {
  // The indices run cyclically (for i = 2 they are 3 and 1), which builds the alternating sign of
  // the cofactor into the order of the factors; no separate sign is needed.
  auto cof = [&m](int i, int j) {
    const int i1 = i % 3 + 1, i2 = (i + 1) % 3 + 1, j1 = j % 3 + 1, j2 = (j + 1) % 3 + 1;
    return m(i1, j1) * m(i2, j2) - m(i1, j2) * m(i2, j1);
  };
  const double det = m(1, 1) * cof(1, 1) + m(1, 2) * cof(1, 2) + m(1, 3) * cof(1, 3);
  if (std::fabs(det) < 1.0E-20) return false;
  // The swapped indices of inv transpose the cofactors, as the adjugate requires.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) inv(j, i) = cof(i, j) / det;
  return true;
}

// Just the first character counts. An absent or empty frame gives false, which selects the frame
// with z along c.
bool x_along_a(std::optional<std::string_view> frame) {
  return frame && !frame->empty() && ((*frame)[0] == 'A' || (*frame)[0] == 'a');
}

// The frame matrix in double precision; false for angles that close no cell.
bool Frame_Matrix(const FVec<float, 3>& edges, const FVec<float, 3>& angles, bool along_a,
                  DMat& m) {
  // Zeroing first supplies the elements that the branches below do not set, and leaves a zero
  // matrix when the angles are rejected.
  m = DMat{};
  const Trig t(angles);
  // Written as a negated comparison so that a NaN closure is rejected as well.
  if (!(t.closure() > 0.0)) return false;
  const double a = edges(1), b = edges(2), c = edges(3);
  // The columns of m are the cell edges in Cartesian axes. This branch puts a on x and b in the xy
  // plane, giving an upper triangular matrix.
  if (along_a) {
    const double cas = (t.cb * t.cg - t.ca) / (t.sb * t.sg);
    m(1, 1) = a;
    m(1, 2) = b * t.cg;
    m(2, 2) = b * t.sg;
    m(1, 3) = c * t.cb;
    m(2, 3) = -c * t.sb * cas;
    m(3, 3) = c * t.sb * std::sqrt(1.0 - cas * cas);
  } else {
    // Here c lies on z and b in the yz plane, giving a lower triangular matrix. For a = b = 3, c =
    // 5, gamma = 120, cgs is 0.5 and the first column becomes (2.598, -1.5, 0).
    const double cgs = (t.ca * t.cb - t.cg) / (t.sa * t.sb);
    m(1, 1) = a * t.sb * std::sqrt(1.0 - cgs * cgs);
    m(2, 1) = -a * t.sb * cgs;
    m(3, 1) = a * t.cb;
    m(2, 2) = b * t.sa;
    m(3, 2) = b * t.ca;
    m(3, 3) = c;
  }
  return true;
}

FMat<float, 3> transpose(const FMat<float, 3>& m) {
  FMat<float, 3> t;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) t(i, j) = m(j, i);
  return t;
}

FVec<float, 3> times(const FMat<float, 3>& m, const FVec<float, 3>& v) {
  FVec<float, 3> r;
  for (int i = 1; i <= 3; ++i) r(i) = m(i, 1) * v(1) + m(i, 2) * v(2) + m(i, 3) * v(3);
  return r;
}

}  // namespace

FMat<float, 3> Metric_Tensor_Of(const FVec<float, 3>& edges, const FVec<float, 3>& angles) {
  const Trig t(angles);
  return Single(Metric_Of(edges(1), edges(2), edges(3), t.ca, t.cb, t.cg));
}

void Reciprocal_Cell_Of(const FVec<float, 3>& edges, const FVec<float, 3>& angles,
                        FVec<float, 3>& rec_edges, FVec<float, 3>& rec_angles, float& volume,
                        float& rec_volume) {
  const Reciprocal r = Reciprocal_Of(edges, angles);
  volume = static_cast<float>(r.volume);
  // Tested on the double value before anything is divided by it; the outputs are all zeroed so
  // that no earlier values survive a failure.
  if (r.volume == 0.0) {
    Set_Cell_Error(BAD_CELL);
    rec_edges = FVec<float, 3>{};
    rec_angles = FVec<float, 3>{};
    rec_volume = 0.0f;
    return;
  }
  rec_volume = static_cast<float>(1.0 / r.volume);
  for (int i = 1; i <= 3; ++i) {
    rec_edges(i) = static_cast<float>(r.edge[i - 1]);
    rec_angles(i) = static_cast<float>(Acos_Deg(r.cosine[i - 1]));
  }
}

bool Reciprocal_Metric(const FVec<float, 3>& edges, const FVec<float, 3>& angles,
                       FMat<double, 3>& gr) {
  gr = DMat{};
  FVec<float, 3> a;
  // An angle below 1.0E-5, such as one left at 0, stands for 90 degrees. Set_Cell_Metrics applies
  // the same rule, so both see the same cell.
  for (int i = 1; i <= 3; ++i) a(i) = angles(i) < 1.0E-5f ? 90.0f : angles(i);
  if (!(closure(a) > 0.0)) return false;
  const Reciprocal r = Reciprocal_Of(edges, a);
  if (r.volume == 0.0) return false;
  gr = Metric_Of(r.edge[0], r.edge[1], r.edge[2], r.cosine[0], r.cosine[1], r.cosine[2]);
  return true;
}

void Cartesian_Frame_Matrix(const FVec<float, 3>& edges, const FVec<float, 3>& angles,
                            FMat<float, 3>& matrix, std::optional<std::string_view> frame) {
  DMat m;
  // On failure the matrix is still written, as zeros; the error flag is what tells the caller.
  if (!Frame_Matrix(edges, angles, x_along_a(frame), m)) Set_Cell_Error(OPEN_CELL);
  matrix = Single(m);
}

void Cartesian_Frame_Matrix_C(const FVec<float, 3>& edges, const FVec<float, 3>& angles,
                              FMat<float, 3>& matrix) {
  Cartesian_Frame_Matrix(edges, angles, matrix, std::nullopt);
}

// Fills the cell in stages and returns at the first failure, so fields of later stages keep
// whatever they held before. Callers must check Error_Flag before using the cell. The deviations
// are stored only when both sets are given; one set alone is dropped and both are zeroed.
void Set_Cell_Metrics(const FVec<float, 3>& edges, const FVec<float, 3>& angles, Cell_Type& cell,
                      std::optional<std::string_view> frame,
                      std::optional<FVec<float, 3>> edge_sigmas,
                      std::optional<FVec<float, 3>> angle_sigmas) {
  Clear_Cell_Error();
  if (edge_sigmas && angle_sigmas) {
    cell.Edge_Sigmas = *edge_sigmas;
    cell.Angle_Sigmas = *angle_sigmas;
  } else {
    cell.Edge_Sigmas = FVec<float, 3>{};
    cell.Angle_Sigmas = FVec<float, 3>{};
    cell.Reserved_Slots = {};
  }
  cell.Edges = edges;
  for (int i = 1; i <= 3; ++i) cell.Angles(i) = angles(i) < 1.0E-5f ? 90.0f : angles(i);

  // Angles that cannot close a cell have no frame and no volume.
  if (!(closure(cell.Angles) > 0.0)) {
    // By now only the deviations, edges and angles have been written; the frame, volume and
    // metrics are still those of an earlier call.
    Set_Cell_Error(OPEN_CELL);
    return;
  }
  // A zero edge gives no volume and no reciprocal cell.
  Reciprocal_Cell_Of(cell.Edges, cell.Angles, cell.Rec_Edges, cell.Rec_Angles, cell.Direct_Volume,
                     cell.Reciprocal_Volume);
  // The flag can be trusted to mean this call because it was cleared on entry.
  if (Error_Flag) return;
  // Computed again because the cell keeps only rounded values, while the matrices below need the
  // double ones.
  const Reciprocal r = Reciprocal_Of(cell.Edges, cell.Angles);

  const bool along_a = frame && x_along_a(frame);
  DMat m, inv;
  Frame_Matrix(cell.Edges, cell.Angles, along_a, m);
  cell.Cr_Orth_cel = Single(m);
  // No frame is recorded as 'C' and an empty one as a blank; otherwise the first character is kept
  // in the case given. The choice of BL_M below depends on this letter.
  cell.Cartesian_Frame_Letter = frame ? (frame->empty() ? ' ' : (*frame)[0]) : 'C';
  if (!Invert(m, inv)) {
    Set_Cell_Error(BAD_CELL);
    return;
  }
  cell.Orth_Cr_cel = Single(inv);

  cell.GD = Metric_Tensor_Of(cell.Edges, cell.Angles);
  cell.GR = Single(Metric_Of(r.edge[0], r.edge[1], r.edge[2], r.cosine[0], r.cosine[1], r.cosine[2]));

  if (cell.Cartesian_Frame_Letter == 'C') {
    // The transposed inverse of the frame matrix has the reciprocal edges as its columns, so BL_M
    // shares the Cartesian axes of Cr_Orth_cel and needs no second inversion.
    cell.BL_M = transpose(cell.Orth_Cr_cel);
    cell.BL_Minv = transpose(cell.Cr_Orth_cel);
  } else {
    const double ca = Trig(cell.Angles).ca;
    // For other letters BL_M has its own axes: x along a*, y in the plane of a* and b*, and z
    // along c, hence 1/c in the last element. The matrix starts at zero because just the upper
    // triangle is set.
    DMat bl{}, bl_inv;
    bl(1, 1) = r.edge[0];
    bl(1, 2) = r.edge[1] * r.cosine[2];
    bl(1, 3) = r.edge[2] * r.cosine[1];
    bl(2, 2) = r.edge[1] * r.sine[2];
    bl(2, 3) = -r.edge[2] * r.sine[1] * ca;
    bl(3, 3) = 1.0 / double{edges(3)};
    cell.BL_M = Single(bl);
    if (!Invert(bl, bl_inv)) {
      Set_Cell_Error(BAD_CELL);
      return;
    }
    cell.BL_Minv = Single(bl_inv);
  }
}

// The mode says what v holds: "d" and "bld" take direct components, "r" and "bl" reciprocal ones.
// GR turns reciprocal components into direct ones and GD does the reverse, so each product ends in
// the matrix that fits. "d" and "r" use the axes of Cr_Orth_cel, the other two those of BL_M. An
// unknown mode, including a mixed-case "Bl", gives a zero vector and no error.
FVec<float, 3> Cartesian_Vector_Of(std::string_view mode, const FVec<float, 3>& v,
                                   const Cell_Type& cell) {
  const std::string_view m = plat::trimmed(mode);
  if (m == "d" || m == "D") return times(cell.Cr_Orth_cel, v);
  if (m == "r" || m == "R") return times(cell.Cr_Orth_cel, times(cell.GR, v));
  if (m == "bl" || m == "BL") return times(cell.BL_M, v);
  if (m == "bld" || m == "BLD") return times(cell.BL_M, times(cell.GD, v));
  return FVec<float, 3>{};
}

FVec<float, 3> Cartesian_Unit_Vector_Of(std::string_view mode, const FVec<float, 3>& v,
                                        const Cell_Type& cell) {
  FVec<float, 3> u = Cartesian_Vector_Of(mode, v, cell);
  const float len = std::sqrt(u(1) * u(1) + u(2) * u(2) + u(3) * u(3));
  // A zero vector, also the result of an unknown mode, is returned as it is rather than divided by
  // 0.
  if (len > 0.0f)
    for (int i = 1; i <= 3; ++i) u(i) /= len;
  return u;
}

// With a cell the axis is given in direct cell components and converted first; without one it is
// already Cartesian. The matrix acts on Cartesian vectors in either case. An axis of practically
// no length is replaced by z. About z by 90 degrees, r(2, 1) = 1 and r(1, 2) = -1, so x turns to
// y.
FMat<float, 3> Rotation_About_Axis(const FVec<float, 3>& axis, float angle, const Cell_Type* cell) {
  FVec<float, 3> u = cell ? times(cell->Cr_Orth_cel, axis) : axis;
  const float len = std::sqrt(u(1) * u(1) + u(2) * u(2) + u(3) * u(3));
  if (len < 1.1754944E-38f) {
    u = FVec<float, 3>{};
    u(3) = 1.0f;
  } else {
    for (int i = 1; i <= 3; ++i) u(i) /= len;
  }
  const float c = Cos_Deg(angle), s = Sin_Deg(angle), t = 1.0f - c;
  const float x = u(1), y = u(2), z = u(3);
  FMat<float, 3> r;
  r(1, 1) = t * x * x + c;
  r(1, 2) = t * x * y - s * z;
  r(1, 3) = t * x * z + s * y;
  r(2, 1) = t * x * y + s * z;
  r(2, 2) = t * y * y + c;
  r(2, 3) = t * y * z - s * x;
  r(3, 1) = t * x * z - s * y;
  r(3, 2) = t * y * z + s * x;
  r(3, 3) = t * z * z + c;
  return r;
}

// Element (i, j, k) is the derivative of frame matrix element (i, j) by parameter k: 1 to 3 are
// the edges, 4 to 6 the angles, per radian. The frame is not read from the cell, so the caller
// must pass the one used to build it. On an error the array stays zero.
void Cr_Orth_Derivatives(const Cell_Type& cell, plat::FArray<float, 3>& de,
                         std::optional<std::string_view> frame) {
  de.resize(3, 3, 6);
  for (float& x : de) x = 0.0f;
  const float a = cell.Edges(1), b = cell.Edges(2), c = cell.Edges(3);
  const FVec<float, 3>& ang = cell.Angles;
  const Trig tr(ang);
  const float ca = tr.ca, cb = tr.cb, cg = tr.cg, sa = tr.sa, sb = tr.sb, sg = tr.sg;
  if (x_along_a(frame)) {
    // Per unit of c, q and r are the y and z components of the third edge. The quantity rr equals
    // the closure divided by sg^2, so it is positive just when the angles close a cell.
    const float q = (ca - cb * cg) / sg;
    const float rr = sb * sb - q * q;
    if (!(rr > 0.0f)) {
      Set_Cell_Error(OPEN_CELL);
      return;
    }
    const float r = std::sqrt(rr);
    de(1, 1, 1) = 1.0f;
    de(1, 2, 2) = cg;
    de(2, 2, 2) = sg;
    de(1, 3, 3) = cb;
    de(2, 3, 3) = q;
    de(3, 3, 3) = r;
    // In each angle block qp is the derivative of q by that angle; r follows from r^2 = sb^2 -
    // q^2, and the extra sb * cb term appears for beta alone.
    float qp = -sa / sg;  // alpha
    de(2, 3, 4) = c * qp;
    de(3, 3, 4) = -c * q * qp / r;
    qp = sb * cg / sg;  // beta
    de(1, 3, 5) = -c * sb;
    de(2, 3, 5) = c * qp;
    de(3, 3, 5) = c * (sb * cb - q * qp) / r;
    qp = (cb - ca * cg) / (sg * sg);  // gamma
    de(1, 2, 6) = -b * sg;
    de(2, 2, 6) = b * cg;
    de(2, 3, 6) = c * qp;
    de(3, 3, 6) = -c * q * qp / r;
  } else {
    // The same scheme with a in place of c: p and s are the y and x components of the first edge
    // per unit of a, and pp is the derivative of p.
    const float p = (cg - ca * cb) / sa;
    const float ss = sb * sb - p * p;
    if (!(ss > 0.0f)) {
      Set_Cell_Error(OPEN_CELL);
      return;
    }
    const float s = std::sqrt(ss);
    de(1, 1, 1) = s;
    de(2, 1, 1) = p;
    de(3, 1, 1) = cb;
    de(2, 2, 2) = sa;
    de(3, 2, 2) = ca;
    de(3, 3, 3) = 1.0f;
    float pp = (cb - ca * cg) / (sa * sa);  // alpha
    de(1, 1, 4) = -a * p * pp / s;
    de(2, 1, 4) = a * pp;
    de(2, 2, 4) = b * ca;
    de(3, 2, 4) = -b * sa;
    pp = ca * sb / sa;  // beta
    de(1, 1, 5) = a * (sb * cb - p * pp) / s;
    de(2, 1, 5) = a * pp;
    de(3, 1, 5) = -a * sb;
    pp = -sg / sa;  // gamma
    de(1, 1, 6) = -a * p * pp / s;
    de(2, 1, 6) = a * pp;
  }
}

// Adds squared relative deviations and scales the root by the stored volume, treating the six
// parameters as independent. A cubic cell of edge 10 with 0.01 on each edge gives sqrt(3.0E-6) *
// 1000, about 1.73. At right angles the angle terms vanish.
float Cell_Volume_Sigma(const Cell_Type& cell) {
  const FVec<float, 3>& se = cell.Edge_Sigmas;
  const FVec<float, 3>& sg3 = cell.Angle_Sigmas;
  const float sum_e = std::fabs(se(1)) + std::fabs(se(2)) + std::fabs(se(3));
  const float sum_a = std::fabs(sg3(1)) + std::fabs(sg3(2)) + std::fabs(sg3(3));
  if (sum_e < 1.0E-5f && sum_a < 1.0E-5f) return 0.0f;
  const FVec<float, 3>& e = cell.Edges;
  float s = 0.0f;
  for (int i = 1; i <= 3; ++i) s += (se(i) / e(i)) * (se(i) / e(i));
  if (sum_a > 1.0E-5f) {
    const FVec<float, 3>& ang = cell.Angles;
    const Trig tr(ang);
    const float ca = tr.ca, cb = tr.cb, cg = tr.cg, sa = tr.sa, sb = tr.sb, sgm = tr.sg;
    const double d = tr.closure();
    // Angles that close no cell give a deviation of 0 here, without setting the error state.
    if (!(d > 0.0f)) return 0.0f;
    const float s1 = static_cast<float>(sg3(1) * math::TO_RAD);
    const float s2 = static_cast<float>(sg3(2) * math::TO_RAD);
    const float s3 = static_cast<float>(sg3(3) * math::TO_RAD);
    const float ta = sa * (ca - cb * cg), tb = sb * (cb - ca * cg), tg = sgm * (cg - ca * cb);
    // Relative variance of V = abc sqrt(D): (dV/dangle / V)^2 carries 1/D^2.
    s += (s1 * s1 * ta * ta + s2 * s2 * tb * tb + s3 * s3 * tg * tg) / (d * d);
  }
  return std::sqrt(s) * cell.Direct_Volume;
}

// Works without a Cell_Type and takes the angles as given: three zeros are not read as 90 but have
// closure 0 and set the error. The volume is stored before the deviations are looked at, so it is
// valid even when sigma stays 0.
void Volume_Sigma_Of(const FVec<float, 3>& edges, const FVec<float, 3>& angles,
                     const FVec<float, 3>& edge_sigmas, const FVec<float, 3>& angle_sigmas,
                     float& volume, float& sigma) {
  volume = 0.0f;
  sigma = 0.0f;
  const Trig tr(angles);
  const float ca = tr.ca, cb = tr.cb, cg = tr.cg, sa = tr.sa, sb = tr.sb, sgm = tr.sg;
  const double d = tr.closure();
  if (!(d > 0.0f)) {
    Set_Cell_Error(OPEN_CELL);
    return;
  }
  const float a = edges(1), b = edges(2), c = edges(3);
  const float rd = static_cast<float>(std::sqrt(d));
  volume = static_cast<float>(a * b * c * std::sqrt(d));
  const float sum_e = std::fabs(edge_sigmas(1)) + std::fabs(edge_sigmas(2)) + std::fabs(edge_sigmas(3));
  const float sum_a =
      std::fabs(angle_sigmas(1)) + std::fabs(angle_sigmas(2)) + std::fabs(angle_sigmas(3));
  if (sum_e < 1.0E-5f && sum_a < 1.0E-5f) return;
  const float k = 0.017453292f;
  const float abc = a * b * c;
  // Each entry is a deviation times the partial derivative of the volume, with k converting
  // degrees to radians. Nothing is divided by an edge, unlike in Cell_Volume_Sigma.
  const float t[6] = {
      edge_sigmas(1) * b * c * rd,
      edge_sigmas(2) * a * c * rd,
      edge_sigmas(3) * a * b * rd,
      (ca - cb * cg) * angle_sigmas(1) * abc * sa / rd * k,
      (cb - ca * cg) * angle_sigmas(2) * abc * sb / rd * k,
      (cg - ca * cb) * angle_sigmas(3) * abc * sgm / rd * k,
  };
  float s = 0.0f;
  for (float x : t) s += x * x;
  sigma = std::sqrt(s);
}

}  // namespace quarzel::cell
