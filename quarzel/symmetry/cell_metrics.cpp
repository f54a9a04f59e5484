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

// Cosines and sines of the three cell angles.
struct Trig {
  float ca, cb, cg, sa, sb, sg;
  explicit Trig(const FVec<float, 3>& angles)
      : ca(Cos_Deg(angles(1))), cb(Cos_Deg(angles(2))), cg(Cos_Deg(angles(3))),
        sa(Sin_Deg(angles(1))), sb(Sin_Deg(angles(2))), sg(Sin_Deg(angles(3))) {}
  // 1 - ca^2 - cb^2 - cg^2 + 2 ca cb cg: positive for angles that close a cell.
  float closure() const { return 1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg; }
};

float closure(const FVec<float, 3>& angles) { return Trig(angles).closure(); }

bool x_along_a(std::optional<std::string_view> frame) {
  return frame && !frame->empty() && ((*frame)[0] == 'A' || (*frame)[0] == 'a');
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
  FMat<float, 3> g;
  const float a = edges(1), b = edges(2), c = edges(3);
  g(1, 1) = a * a;
  g(2, 2) = b * b;
  g(3, 3) = c * c;
  g(1, 2) = g(2, 1) = a * b * Cos_Deg(angles(3));
  g(1, 3) = g(3, 1) = a * c * Cos_Deg(angles(2));
  g(2, 3) = g(3, 2) = b * c * Cos_Deg(angles(1));
  return g;
}

void Reciprocal_Cell_Of(const FVec<float, 3>& edges, const FVec<float, 3>& angles,
                        FVec<float, 3>& rec_edges, FVec<float, 3>& rec_angles, float& volume,
                        float& rec_volume) {
  const Trig tr(angles);
  const float ca = tr.ca, cb = tr.cb, cg = tr.cg, sa = tr.sa, sb = tr.sb, sg = tr.sg;
  const float a = edges(1), b = edges(2), c = edges(3);
  volume = a * b * c * std::sqrt(std::fabs(tr.closure()));
  if (volume == 0.0f) {
    Set_Cell_Error(BAD_CELL);
    rec_edges = FVec<float, 3>{};
    rec_angles = FVec<float, 3>{};
    rec_volume = 0.0f;
    return;
  }
  rec_volume = 1.0f / volume;
  rec_edges(1) = b * c * sa / volume;
  rec_edges(2) = c * a * sb / volume;
  rec_edges(3) = a * b * sg / volume;
  rec_angles(1) = Acos_Deg((cb * cg - ca) / (sb * sg));
  rec_angles(2) = Acos_Deg((ca * cg - cb) / (sa * sg));
  rec_angles(3) = Acos_Deg((ca * cb - cg) / (sa * sb));
}

void Cartesian_Frame_Matrix(const FVec<float, 3>& edges, const FVec<float, 3>& angles,
                            FMat<float, 3>& matrix, std::optional<std::string_view> frame) {
  if (!x_along_a(frame)) {
    Cartesian_Frame_Matrix_C(edges, angles, matrix);
    return;
  }
  matrix = FMat<float, 3>{};
  const Trig t(angles);
  if (!(t.closure() > 0.0f)) {
    Set_Cell_Error(OPEN_CELL);
    return;
  }
  const float ca = t.ca, cb = t.cb, cg = t.cg, sb = t.sb, sg = t.sg;
  const float cas = (cb * cg - ca) / (sb * sg);
  matrix(1, 1) = edges(1);
  matrix(1, 2) = edges(2) * cg;
  matrix(2, 2) = edges(2) * sg;
  matrix(1, 3) = edges(3) * cb;
  matrix(2, 3) = -edges(3) * sb * cas;
  matrix(3, 3) = edges(3) * sb * std::sqrt(1.0f - cas * cas);
}

void Cartesian_Frame_Matrix_C(const FVec<float, 3>& edges, const FVec<float, 3>& angles,
                              FMat<float, 3>& matrix) {
  matrix = FMat<float, 3>{};
  const Trig t(angles);
  if (!(t.closure() > 0.0f)) {
    Set_Cell_Error(OPEN_CELL);
    return;
  }
  const float ca = t.ca, cb = t.cb, cg = t.cg, sa = t.sa, sb = t.sb;
  const float cgs = (ca * cb - cg) / (sa * sb);
  matrix(1, 1) = edges(1) * sb * std::sqrt(1.0f - cgs * cgs);
  matrix(2, 1) = -edges(1) * sb * cgs;
  matrix(3, 1) = edges(1) * cb;
  matrix(2, 2) = edges(2) * sa;
  matrix(3, 2) = edges(2) * ca;
  matrix(3, 3) = edges(3);
}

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
  if (!(closure(cell.Angles) > 0.0f)) {
    Set_Cell_Error(OPEN_CELL);
    return;
  }
  // A zero edge gives no volume and no reciprocal cell.
  Reciprocal_Cell_Of(cell.Edges, cell.Angles, cell.Rec_Edges, cell.Rec_Angles, cell.Direct_Volume,
                     cell.Reciprocal_Volume);
  if (Error_Flag) return;
  const float ca = Cos_Deg(cell.Angles(1));
  const float c = edges(3);

  if (frame) {
    Cartesian_Frame_Matrix(cell.Edges, cell.Angles, cell.Cr_Orth_cel, frame);
    cell.Cartesian_Frame_Letter = frame->empty() ? ' ' : (*frame)[0];
  } else {
    Cartesian_Frame_Matrix_C(cell.Edges, cell.Angles, cell.Cr_Orth_cel);
    cell.Cartesian_Frame_Letter = 'C';
  }

  int singular = 0;
  math3d::Invert_Matrix3(cell.Cr_Orth_cel, cell.Orth_Cr_cel, singular);
  if (singular != 0) {
    Set_Cell_Error(BAD_CELL);
    return;
  }

  cell.GD = Metric_Tensor_Of(cell.Edges, cell.Angles);
  cell.GR = Metric_Tensor_Of(cell.Rec_Edges, cell.Rec_Angles);

  if (cell.Cartesian_Frame_Letter == 'C') {
    cell.BL_M = transpose(cell.Orth_Cr_cel);
    cell.BL_Minv = transpose(cell.Cr_Orth_cel);
  } else {
    const FVec<float, 3>& r = cell.Rec_Edges;
    const float cbs = Cos_Deg(cell.Rec_Angles(2)), cgs = Cos_Deg(cell.Rec_Angles(3));
    const float sbs = Sin_Deg(cell.Rec_Angles(2)), sgs = Sin_Deg(cell.Rec_Angles(3));
    FMat<float, 3> m{};
    m(1, 1) = r(1);
    m(1, 2) = r(2) * cgs;
    m(1, 3) = r(3) * cbs;
    m(2, 2) = r(2) * sgs;
    m(2, 3) = -r(3) * sbs * ca;
    m(3, 3) = 1.0f / c;
    cell.BL_M = m;
    math3d::Invert_Matrix3(cell.BL_M, cell.BL_Minv, singular);
    if (singular != 0) Set_Cell_Error(BAD_CELL);
  }
}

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
  if (len > 0.0f)
    for (int i = 1; i <= 3; ++i) u(i) /= len;
  return u;
}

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

void Cr_Orth_Derivatives(const Cell_Type& cell, plat::FArray<float, 3>& de,
                         std::optional<std::string_view> frame) {
  de.resize(3, 3, 6);
  for (float& x : de) x = 0.0f;
  const float a = cell.Edges(1), b = cell.Edges(2), c = cell.Edges(3);
  const FVec<float, 3>& ang = cell.Angles;
  const Trig tr(ang);
  const float ca = tr.ca, cb = tr.cb, cg = tr.cg, sa = tr.sa, sb = tr.sb, sg = tr.sg;
  if (x_along_a(frame)) {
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
    const float d = tr.closure();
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

void Volume_Sigma_Of(const FVec<float, 3>& edges, const FVec<float, 3>& angles,
                     const FVec<float, 3>& edge_sigmas, const FVec<float, 3>& angle_sigmas,
                     float& volume, float& sigma) {
  volume = 0.0f;
  sigma = 0.0f;
  const Trig tr(angles);
  const float ca = tr.ca, cb = tr.cb, cg = tr.cg, sa = tr.sa, sb = tr.sb, sgm = tr.sg;
  const float d = tr.closure();
  if (!(d > 0.0f)) {
    Set_Cell_Error(OPEN_CELL);
    return;
  }
  const float a = edges(1), b = edges(2), c = edges(3);
  const float rd = std::sqrt(d);
  volume = a * b * c * rd;
  const float sum_e = std::fabs(edge_sigmas(1)) + std::fabs(edge_sigmas(2)) + std::fabs(edge_sigmas(3));
  const float sum_a =
      std::fabs(angle_sigmas(1)) + std::fabs(angle_sigmas(2)) + std::fabs(angle_sigmas(3));
  if (sum_e < 1.0E-5f && sum_a < 1.0E-5f) return;
  const float k = 0.017453292f;
  const float abc = a * b * c;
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
