// Object form factors: a species on a thin spherical shell ("SPHS"), a
// species with refinable anomalous terms ("ANOM"), solid spheres ("SPHE")
// and oriented objects of uniform density with up to three nested parts
// (spheroids "ELLI", tubes "CYLI", boxes "PARA").  The oriented objects are
// set up once per cycle in the object table (engine/state/object_table.h),
// which also writes their description on the listing.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/state/code_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/object_table.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/scattering_store.h"
#include "engine/strfac/form_factor_models.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math_trig.h"

namespace engine::strfac {

namespace st = engine::state;
namespace fio = plat::fio;

// The helpers of this file, apart from those of the sources compiled with it.
namespace object_form_factor {
namespace {

// Object_Form_Factor is the entry for one atom and one reflection: it sets a neutral result, then
// picks a branch by the four-character type. The shell, anomalous and solid-sphere types are
// worked out directly from the atom's slots. A remaining non-magnetic type goes through the shared
// object table, which Object_Setup fills from the slots the first time an atom is met in a cycle.
// Object_Direction then turns the scattering vector into two angles in the object's frame, and
// Object_Shape_Factor gives the amplitude and its derivatives for them. A slot changed within a
// cycle therefore reaches the oriented objects only when the cycle number moves on.
constexpr double FOUR_PI = 12.566370614359172;
constexpr float FOUR_PI_THIRD = 4.1887903f;
constexpr float PI_F = 3.14159265f;
// One absolute threshold serves lengths, sines, wave numbers and products of derivatives alike, so
// changing it moves several unrelated guards at once.
constexpr float TINY = 1.0e-8f;
constexpr int LISTING = 7;

// The match is exact, so the caller has to pass the type already cut or padded to four characters.
bool is_magnetic_code(std::string_view t) {
  for (std::string_view c : {"MPOL", "DIPO", "QUAD", "HXAP", "OCTU", "DISP", "MULT"})
    if (t == c) return true;
  return false;
}

// Phi(x) = 3 (sin x - x cos x)/x^3 and its derivative, in double precision;
// below x = 0.1 by the series, whose limit at 0 is 1 (derivative 0).
void sphere_function(double x, double& phi, double& dphi) {
  const double ax = std::abs(x);
  // The closed form subtracts nearly equal numbers at small x and divides by x^3, which would
  // magnify the rounding. At x = 0.1 the first series term left out is x^8/1330560, about 7.5e-15,
  // so the two branches join smoothly.
  if (ax < 0.1) {
    const double x2 = x * x;
    phi = 1.0 - x2 / 10.0 + x2 * x2 / 280.0 - x2 * x2 * x2 / 15120.0;
    dphi = x * (-1.0 / 5.0 + x2 / 70.0 - x2 * x2 / 2520.0);
    return;
  }
  const double s = std::sin(x), c = std::cos(x), x2 = x * x;
  phi = 3.0 * (s - x * c) / (x2 * x);
  dphi = 3.0 * ((x2 - 3.0) * s + 3.0 * x * c) / (x2 * x2);
}

// 60 (x cos x - 3 sin x + 2x)/x^5 and its derivative, in double precision;
// below x = 0.1 by the series, whose limit at 0 is 1.
void graded_sphere_function(double x, double& g, double& dg) {
  const double ax = std::abs(x);
  // In x cos x - 3 sin x + 2x the terms in x and x^3 cancel and x^5/60 is left. At x = 0.1 that is
  // about 1.7e-7 out of terms near 0.3, so the quotient would lose six or more digits without the
  // series.
  if (ax < 0.1) {
    const double x2 = x * x;
    g = 1.0 - x2 / 21.0 + x2 * x2 / 1008.0 - x2 * x2 * x2 / 83160.0;
    dg = x * (-2.0 / 21.0 + 4.0 * x2 / 1008.0 - 6.0 * x2 * x2 / 83160.0);
    return;
  }
  const double s = std::sin(x), c = std::cos(x);
  const double num = x * c - 3.0 * s + 2.0 * x;
  const double dnum = 2.0 - 2.0 * c - x * s;
  const double x5 = x * x * x * x * x;
  g = 60.0 * num / x5;
  // Quotient rule with one power of x taken out: (num/x^5)' = (num' x - 5 num)/x^6.
  dg = 60.0 * (dnum * x - 5.0 * num) / (x5 * x);
}

// sin(x)/x and its derivative, in double precision; series below 0.01.
void sinc_function(double x, double& s, double& ds) {
  // The first term left out of s is x^6/5040, about 2e-16 at the limit. The branch also covers x =
  // 0, where both quotients below would be 0/0.
  if (std::abs(x) < 0.01) {
    const double x2 = x * x;
    s = 1.0 - x2 / 6.0 + x2 * x2 / 120.0;
    ds = x * (-1.0 / 3.0 + x2 / 30.0);
    return;
  }
  s = std::sin(x) / x;
  ds = (x * std::cos(x) - std::sin(x)) / (x * x);
}

using Mat3 = plat::FMat<float, 3>;
using Vec3 = plat::FVec<float, 3>;

// Rotation about z by t radians, or its derivative by t. In the derivative the element (3,3) stays
// 0, because the 1 of the rotation is a constant.
Mat3 rot_z(float t, bool deriv) {
  const float c = std::cos(t), s = std::sin(t);
  Mat3 m{};
  if (deriv) {
    m(1, 1) = -s; m(1, 2) = -c;
    m(2, 1) = c;  m(2, 2) = -s;
  } else {
    m(1, 1) = c; m(1, 2) = -s;
    m(2, 1) = s; m(2, 2) = c;
    m(3, 3) = 1.0f;
  }
  return m;
}
// Rotation about y with the same convention as rot_z: with deriv set, the constant element (2,2)
// drops out to 0.
Mat3 rot_y(float t, bool deriv) {
  const float c = std::cos(t), s = std::sin(t);
  Mat3 m{};
  if (deriv) {
    m(1, 1) = -s; m(1, 3) = c;
    m(3, 1) = -c; m(3, 3) = -s;
  } else {
    m(1, 1) = c;  m(1, 3) = s;
    m(2, 2) = 1.0f;
    m(3, 1) = -s; m(3, 3) = c;
  }
  return m;
}
Mat3 mul(const Mat3& a, const Mat3& b) {
  Mat3 m{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      for (int k = 1; k <= 3; ++k) m(i, j) += a(i, k) * b(k, j);
  return m;
}
// R^T q.
Vec3 mul_t(const Mat3& r, const Vec3& q) {
  Vec3 w{};
  for (int i = 1; i <= 3; ++i) w(i) = r(1, i) * q(1) + r(2, i) * q(2) + r(3, i) * q(3);
  return w;
}

// Derivatives of alpha and beta with respect to Th, Phi, Chi.
void angle_derivatives(const Object_Parameters& p, const Vec3& cart, float (&da)[3],
                       float (&db)[3]) {
  // The orientation is rebuilt from the angles in p, so these must be the same angles that gave
  // alpha and beta, or the derivatives belong to another direction.
  const Mat3 r = Object_Orientation(p.Th, p.Phi, p.Chi);
  const Vec3 w = mul_t(r, cart);
  const float wn = std::sqrt(w(1) * w(1) + w(2) * w(2) + w(3) * w(3));
  // rho2 is the squared length of the part across the object's axis, so sqrt(rho2)/wn is
  // sin(alpha) without calling acos and sin again.
  const float rho2 = w(1) * w(1) + w(2) * w(2);
  const float sina = wn > TINY ? std::sqrt(rho2) / wn : 0.0f;
  // R is a product of three rotations, so its derivative by one angle is the same product with
  // only that factor differentiated.
  const Mat3 dth = mul(mul(rot_z(p.Th, true), rot_y(p.Phi, false)), rot_z(p.Chi, false));
  const Mat3 dph = mul(mul(rot_z(p.Th, false), rot_y(p.Phi, true)), rot_z(p.Chi, false));
  const Mat3* dm[2] = {&dth, &dph};
  for (int j = 0; j < 2; ++j) {
    const Vec3 dw = mul_t(*dm[j], cart);
    // A rotation keeps the length wn, so from cos(alpha) = w3/wn follows d(alpha) = -dw3/(wn
    // sin(alpha)). The derivative by beta is that of the polar angle of (w1, w2). On the axis
    // neither quotient is defined and 0 is taken.
    da[j] = (wn > TINY && sina > TINY) ? -dw(3) / (wn * sina) : 0.0f;
    db[j] = rho2 > TINY * TINY ? (w(1) * dw(2) - w(2) * dw(1)) / rho2 : 0.0f;
  }
  // Chi is the rotation next to the object's own axis: turning by Chi leaves alpha alone and
  // lowers beta by the same amount, whatever the direction. No matrix is needed for it.
  da[2] = 0.0f;
  db[2] = -1.0f;
}

// Lines are dropped silently when the listing unit is not connected, so callers need no test of
// their own.
void write_listing(const std::string& line) {
  if (plat::io::is_connected(LISTING)) plat::io::write_record(LISTING, line);
}

// The labels follow the slot layout of each type. The fourth size of a spheroid is its axis ratio,
// printed as Exc., while for boxes the same place holds the first edge of the second box. Another
// type gets only the heading with the atom's label and position.
void describe_object(int a, std::string_view typ, const Object_Parameters& p) {
  const std::string head = fio::format(
      "(a,a6,a,3f8.5)", {" ==> ", plat::fixed(st::Atom_Label(a), 6), "    ", st::xl(1, a),
                         st::xl(2, a), st::xl(3, a)});
  const auto& s = p.Sizes;
  const auto& d = p.D;
  write_listing("");
  write_listing(head);
  if (typ == "ELLI") {
    write_listing(fio::format("(a,f6.3,a,f6.3,a,f6.3,a,f7.3)",
                              {"       R1=", s(1), "   R2=", s(2), "   R3=", s(3), "   Exc.=", s(4)}));
    write_listing(fio::format("(a,f6.3,a,f6.3,a,f6.3)",
                              {"       Th.=", p.Th, "   Phi=", p.Phi, "   Chi=", p.Chi}));
    write_listing(fio::format("(a,f8.3,a,f8.3,a,f8.3)", {"       D.sh1.=", d(1), "   D.sh2=",
                                                         d(2), "   D.sh3=", d(3)}));
  } else if (typ == "CYLI") {
    write_listing(fio::format("(a,f7.3,a,f7.3,a,f7.3)", {"         Rint.=", s(1), "   Rext.=",
                                                         s(2), "   Height=", s(3)}));
    write_listing(fio::format("(a,f6.3,a,f6.3,a,f6.3)",
                              {"         Th.=", p.Th, "   Phi=", p.Phi, "   Chi=", p.Chi}));
    write_listing(fio::format("(a,f8.3,a,f8.3)", {"         D.Sh1=", d(1), "   D.sh2=", d(2)}));
  } else if (typ == "PARA") {
    write_listing(fio::format("(a,f6.3,a,f6.3,a,f6.3)",
                              {"         XL1=", s(1), "   YL1=", s(2), "   ZL1=", s(3)}));
    write_listing(fio::format("(a,f6.3,a,f6.3,a,f6.3)",
                              {"         XL2=", s(4), "   YL2=", s(5), "   ZL2=", s(6)}));
    write_listing(fio::format("(a,f6.3,a,f6.3,a,f6.3)",
                              {"         Th.=", p.Th, "   Phi=", p.Phi, "   Chi=", p.Chi}));
    write_listing(fio::format("(a,f8.3,a,f8.3)", {"         D.Sh1=", d(1), "   D.sh2=", d(2)}));
  }
}

// Sizes come from slots 19 to 24, angles from 26 to 28 and densities from 29 to 31. E is read from
// slot 22 and is thus the same number as Sizes(4); only spheroids use it as a ratio.
Object_Parameters parameters_of(int a) {
  Object_Parameters p;
  for (int i = 1; i <= 6; ++i) p.Sizes(i) = st::xl(18 + i, a);
  p.E = st::xl(22, a);
  p.Th = st::xl(26, a);
  p.Phi = st::xl(27, a);
  p.Chi = st::xl(28, a);
  for (int i = 1; i <= 3; ++i) p.D(i) = st::xl(28 + i, a);
  return p;
}

}  // namespace
}  // namespace object_form_factor

// R = Rz(th) Ry(phi) Rz(chi), angles in radians. The columns of R are the object's axes in the
// Cartesian frame. The third is (cos th sin phi, sin th sin phi, cos phi), so phi is the tilt from
// z and th the azimuth. With phi = 0, th and chi simply add up to one turn about z.
object_form_factor::Mat3 Object_Orientation(float th, float phi, float chi) {
  return object_form_factor::mul(object_form_factor::mul(object_form_factor::rot_z(th, false), object_form_factor::rot_y(phi, false)), object_form_factor::rot_z(chi, false));
}

// The transpose of r brings the vector into the object's frame. There alpha is the angle to the
// object's axis and beta the azimuth around it. q serves only to detect a vanishing scattering
// vector, for which alpha stays 0.
void Object_Direction(const object_form_factor::Mat3& r, const object_form_factor::Vec3& cart, float q, float& alpha, float& beta) {
  const object_form_factor::Vec3 w = object_form_factor::mul_t(r, cart);
  const float wn = std::sqrt(w(1) * w(1) + w(2) * w(2) + w(3) * w(3));
  alpha = 0.0f;
  // Rounding can push w3/wn slightly beyond 1, and acos would then give NaN; the clamp prevents
  // that.
  if (q > object_form_factor::TINY && wn > 0.0f) alpha = std::acos(std::clamp(w(3) / wn, -1.0f, 1.0f));
  // atan covers only half the circle, so pi is added for negative w1. For w = (-1, 1) it gives
  // -0.785 + 3.142 = 2.356. beta therefore runs from -pi/2 to 3 pi/2, which does no harm as only
  // its sine and cosine are used.
  if (std::abs(w(1)) > object_form_factor::TINY) {
    beta = std::atan(w(2) / w(1));
    if (w(1) < 0.0f) beta += object_form_factor::PI_F;
  } else {
    beta = w(2) > 0.0f ? object_form_factor::PI_F / 2.0f : -object_form_factor::PI_F / 2.0f;
  }
}

// A spheroid of radius r across its axis and e r along it scatters like a sphere of radius r g,
// where g depends on the direction. phi is normalised to 1 at q = 0; the volume is applied by the
// caller.
void Spheroid_Term(float q, float r, float e, float alpha, float& phi, float& dr, float& de,
                   float& dalpha) {
  const double sa = std::sin(alpha), ca = std::cos(alpha);
  // With e = 2, g is 2 along the axis (alpha = 0) and 1 across it (alpha = pi/2); with e = 1 it is
  // 1 for every direction.
  const double g = std::sqrt(sa * sa + static_cast<double>(e) * e * ca * ca);
  double f = 0.0, df = 0.0;
  object_form_factor::sphere_function(static_cast<double>(q) * r * g, f, df);
  phi = static_cast<float>(f);
  dr = static_cast<float>(df * q * g);
  // g vanishes only for e = 0 seen along the axis; the guard then gives 0 instead of dividing by
  // it. Otherwise both lines follow from differentiating g^2 = sin^2 + e^2 cos^2.
  const double dge = g > 1.0e-12 ? e * ca * ca / g : 0.0;
  const double dga = g > 1.0e-12 ? (1.0 - static_cast<double>(e) * e) * sa * ca / g : 0.0;
  de = static_cast<float>(df * q * r * dge);
  dalpha = static_cast<float>(df * q * r * dga);
}

// a, b and c are half edges: at q = 0 the result is 8abc, so 1, 2, 3 give 48, the volume of a 2 x
// 4 x 6 box. The derivative outputs are written only when want_derivs is set, and the caller must
// preset them otherwise.
void Box_Shape_Factor(float& f, float q, float a, float b, float c, float alpha, float beta,
                      float& dfa, float& dfb, float& dfc, float& dfalpha, float& dfbeta,
                      bool want_derivs) {
  f = 1.0f;
  if (want_derivs) dfa = dfb = dfc = dfalpha = dfbeta = 0.0f;
  const float sa = std::sin(alpha), ca = std::cos(alpha), sb = std::sin(beta),
              cb = std::cos(beta);
  if (std::abs(a) < object_form_factor::TINY || std::abs(b) < object_form_factor::TINY || std::abs(c) < object_form_factor::TINY) return;
  // Each factor sin(e qi)/qi = e sinc(e qi), which tends to e when the
  // scattering vector is perpendicular to the edge: the product is
  // continuous in the direction.
  const double qc[3] = {static_cast<double>(q) * sa * cb, static_cast<double>(q) * sa * sb,
                        static_cast<double>(q) * ca};
  const double edge[3] = {a, b, c};
  double u[3], du[3], cs[3];
  for (int i = 0; i < 3; ++i) {
    double s = 0.0, ds = 0.0;
    object_form_factor::sinc_function(edge[i] * qc[i], s, ds);
    u[i] = edge[i] * s;            // sin(e qi)/qi
    du[i] = edge[i] * edge[i] * ds;  // its derivative by qi
    cs[i] = std::cos(edge[i] * qc[i]);  // its derivative by e
  }
  f = static_cast<float>(8.0 * u[0] * u[1] * u[2]);
  if (!want_derivs) return;
  dfa = static_cast<float>(8.0 * cs[0] * u[1] * u[2]);
  dfb = static_cast<float>(8.0 * u[0] * cs[1] * u[2]);
  dfc = static_cast<float>(8.0 * u[0] * u[1] * cs[2]);
  // g1 to g3 are the derivatives by the three components of the scattering vector. The chain rule
  // then carries them to alpha and beta; the third component, q cos(alpha), does not depend on
  // beta.
  const double g1 = 8.0 * du[0] * u[1] * u[2], g2 = 8.0 * u[0] * du[1] * u[2],
               g3 = 8.0 * u[0] * u[1] * du[2];
  dfalpha = static_cast<float>(g1 * q * ca * cb + g2 * q * ca * sb - g3 * q * sa);
  dfbeta = static_cast<float>(-g1 * q * sa * sb + g2 * q * sa * cb);
}

// Entries 1 to 3 of df belong to the angles Th, Phi and Chi, 4 to 9 to the six sizes and 10 to 12
// to the three densities. A type not known here leaves f at 1. alpha and beta must have been
// derived from the same cart and angles as are passed in, because the last step differentiates
// them again.
void Object_Shape_Factor(std::string_view typ, const Object_Parameters& par, float q, float alpha,
                         float beta, bool want_derivs, const object_form_factor::Vec3& cart, float& f,
                         Shape_Derivatives& df) {
  f = 1.0f;
  if (want_derivs) df = Shape_Derivatives{};
  const auto& s = par.Sizes;
  const auto& d = par.D;
  // Derivatives with respect to alpha and beta, turned into those of the
  // three angles at the end.
  float dfda = 0.0f, dfdb = 0.0f;
  bool angles = false;
  if (typ == "ELLI") {
    const float e = par.E;
    float sum = 0.0f, sum_de = 0.0f, sum_da = 0.0f;
    float dfr[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 1; i <= 3; ++i) {
      float ph = 0.0f, dr = 0.0f, de = 0.0f, da = 0.0f;
      const float r = s(i);
      Spheroid_Term(q, r, e, alpha, ph, dr, de, da);
      const float r3 = r * r * r;
      // Each density multiplies a whole spheroid, not a shell, so densities add where the parts
      // overlap. With R1 = 1, D1 = 2 and R2 = 2, D2 = 1 the inner part has density 3 and the rest
      // 1.
      sum += d(i) * r3 * ph;
      sum_de += d(i) * r3 * de;
      sum_da += d(i) * r3 * da;
      // Product rule on r^3 Phi(q r g): the radius enters both through the volume and through the
      // argument.
      dfr[i - 1] = object_form_factor::FOUR_PI_THIRD * e * d(i) * (3.0f * r * r * ph + r3 * dr);
    }
    f = object_form_factor::FOUR_PI_THIRD * e * sum;
    if (!want_derivs) return;
    // e also enters twice, as a factor of the volume, giving sum, and inside g, giving e times
    // sum_de.
    const float dfe = object_form_factor::FOUR_PI_THIRD * (sum + e * sum_de);
    for (int i = 1; i <= 3; ++i) df(3 + i) = dfr[i - 1];
    // The ratio sits in the fourth size, so its derivative takes the fourth size entry.
    df(7) = dfe;
    for (int i = 1; i <= 3; ++i) {
      const float x1 = s(i) * dfr[i - 1], x2 = e * dfe;
      if (std::abs(x1) <= object_form_factor::TINY || std::abs(x2) <= object_form_factor::TINY) continue;
      const float rec = 3.0f / x1 + 1.0f / x2;
      if (std::abs(rec) <= object_form_factor::TINY) continue;
      df(9 + i) = -s(i) / rec;
    }
    dfda = object_form_factor::FOUR_PI_THIRD * e * sum_da;
    angles = true;
  } else if (typ == "CYLI") {
    // f = (4 pi/Q^2) sin(h Q cos a)/sin(2a) (D1 Ri J1(Q Ri sin a) + D2 Re J1(Q Re sin a)),
    // written as 2 pi A (D1 B(Ri) + D2 B(Re)) with A = sin(h t)/t, t = Q cos a,
    // and B(r) = r J1(r u)/u, u = Q sin a: both factors have finite limits
    // (h and r^2/2) along and across the axis and at Q = 0.
    const double rint = s(1), rext = s(2), h = s(3);
    const double sa = std::sin(alpha), ca = std::cos(alpha);
    const double t = static_cast<double>(q) * ca, u = static_cast<double>(q) * sa;
    double sc = 0.0, dsc = 0.0;
    object_form_factor::sinc_function(h * t, sc, dsc);
    // At Q = 0, A is h and B is r^2/2. For h = 5, D1 = 0, Re = 2 and D2 = 1 this gives f = 2 pi *
    // 5 * 2 = 62.8.
    const double A = h * sc, dA_dt = h * h * dsc, dA_dh = std::cos(h * t);
    // B(r) = r^2 g(r u) with g(x) = J1(x)/x; dB/dr = r J0(r u).
    auto tube_b = [u](double r, double& b, double& db_dr, double& db_du) {
      const double x = r * u;
      double g = 0.0, dg = 0.0, j0 = 0.0;
      // The Bessel functions are called with a single precision argument, and j0 - 2g shrinks like
      // x^2/8, only 1.25e-5 at x = 0.01. The series avoids that loss and the division by zero at r
      // = 0 or along the axis.
      if (std::abs(x) < 1.0e-2) {
        const double x2 = x * x;
        g = 0.5 - x2 / 16.0 + x2 * x2 / 384.0;
        dg = x * (-1.0 / 8.0 + x2 / 96.0);
        j0 = 1.0 - x2 / 4.0 + x2 * x2 / 64.0;
      } else {
        const double j1 = quarzel::math::Bessel_J1(static_cast<float>(x));
        j0 = quarzel::math::Bessel_J0(static_cast<float>(x));
        g = j1 / x;
        dg = (j0 - 2.0 * g) / x;
      }
      b = r * r * g;
      db_dr = r * j0;
      db_du = r * r * r * dg;
    };
    double bi = 0.0, dbi_dr = 0.0, dbi_du = 0.0, be = 0.0, dbe_dr = 0.0, dbe_du = 0.0;
    tube_b(rint, bi, dbi_dr, dbi_du);
    tube_b(rext, be, dbe_dr, dbe_du);
    const double two_pi = 0.5 * object_form_factor::FOUR_PI;
    const double bv = d(1) * bi + d(2) * be;
    f = static_cast<float>(two_pi * A * bv);
    if (!want_derivs) return;
    const float dfri = static_cast<float>(two_pi * A * d(1) * dbi_dr);
    const float dfre = static_cast<float>(two_pi * A * d(2) * dbe_dr);
    df(4) = dfri;
    df(5) = dfre;
    df(6) = static_cast<float>(two_pi * dA_dh * bv);
    // dt/da = -Q sin a, du/da = Q cos a.
    const double dbv_du = d(1) * dbi_du + d(2) * dbe_du;
    // Only alpha contributes: a tube looks the same from every azimuth, so dfdb stays 0 and with
    // it the derivative by Chi.
    dfda = static_cast<float>(two_pi * (-dA_dt * u * bv + A * dbv_du * t));
    if (std::abs(d(1)) > object_form_factor::TINY) df(10) = -dfri * s(1) / d(1);
    if (std::abs(d(2)) > object_form_factor::TINY) df(11) = -dfre * s(2) / d(2);
    angles = true;
  } else if (typ == "PARA") {
    float b1 = 0.0f, b2 = 0.0f;
    float g1[5] = {}, g2[5] = {};
    // Both boxes share the centre, the orientation and the direction angles; only their half edges
    // differ. The five outputs are the three edges, then alpha and beta.
    Box_Shape_Factor(b1, q, s(1), s(2), s(3), alpha, beta, g1[0], g1[1], g1[2], g1[3], g1[4],
                     want_derivs);
    Box_Shape_Factor(b2, q, s(4), s(5), s(6), alpha, beta, g2[0], g2[1], g2[2], g2[3], g2[4],
                     want_derivs);
    f = d(1) * b1 + d(2) * b2;
    if (!want_derivs) return;
    for (int i = 0; i < 3; ++i) {
      df(4 + i) = d(1) * g1[i];
      df(7 + i) = d(2) * g2[i];
    }
    for (int box = 0; box < 2; ++box) {
      const float dd = d(box + 1);
      float rec = 0.0f;
      bool ok = true;
      for (int i = 0; i < 3; ++i) {
        const float x = s(3 * box + 1 + i) * df(4 + 3 * box + i);
        if (std::abs(x) <= object_form_factor::TINY) ok = false;
        else rec += 1.0f / x;
      }
      if (!ok || std::abs(dd * rec) <= object_form_factor::TINY) continue;
      df(10 + box) = -1.0f / (dd * rec);
    }
    dfda = d(1) * g1[3] + d(2) * g2[3];
    dfdb = d(1) * g1[4] + d(2) * g2[4];
    angles = true;
  } else {
    return;
  }
  if (angles) {
    float da[3], db[3];
    object_form_factor::angle_derivatives(par, cart, da, db);
    // Chain rule from the object's direction angles back to Th, Phi and Chi, which are what the
    // slots hold.
    for (int j = 0; j < 3; ++j) df(1 + j) = dfda * da[j] + dfdb * db[j];
  }
}

// a is both the atom number and the index in the object table, so only atoms numbered up to
// OBJECT_TABLE_SIZE can carry an oriented object.
void Object_Setup(int a, std::string_view typ) {
  if (a < 1 || a > st::OBJECT_TABLE_SIZE) {
    st::Write_Line(" => Number of objects greater than the maximum:" +
                   fio::format("(i3)", {st::OBJECT_TABLE_SIZE}));
    st::Stop_Warning(" Too many form factors ", 1);
    return;
  }
  object_form_factor::write_listing("");
  object_form_factor::write_listing(std::string(33, ' ') + "Form factor option");
  object_form_factor::write_listing("");
  object_form_factor::write_listing(std::string(15, ' ') +
                plat::fixed("Oriented objects of uniform density: spheroids, tubes and boxes", 70));
  object_form_factor::write_listing(std::string(15, ' ') + std::string(52, '='));
  object_form_factor::write_listing("");
  st::Object_Record& rec = st::Object_Table.Records(a);
  const Object_Parameters p = object_form_factor::parameters_of(a);
  rec.Set_Up = true;
  // The matrix is stored along with its angles: the matrix gives the direction for each
  // reflection, while the angles are needed again for the derivatives. Both have to be written
  // together.
  rec.Orientation = Object_Orientation(p.Th, p.Phi, p.Chi);
  rec.Sizes = p.Sizes;
  rec.Angles = object_form_factor::Vec3{{p.Th, p.Phi, p.Chi}};
  rec.Densities = p.D;
  object_form_factor::describe_object(a, typ, p);
}

// fr and fi always leave with a value, 1 and 0 if no branch applies, and the derivative tables are
// cleared first, so entries that are not set read as 0. dfr and dfi may be null.
void Object_Form_Factor(int ip, int iph, int isp, int a, float stl2, const Hkl_Vector& hrot,
                        float& fr, float& fi, Atom_Slot_Derivatives* dfr,
                        Atom_Slot_Derivatives* dfi) {
  fr = 1.0f;
  fi = 0.0f;
  if (dfr) *dfr = Atom_Slot_Derivatives{};
  if (dfi) *dfi = Atom_Slot_Derivatives{};
  const std::string typ = plat::fixed(st::Typ(a), 4);
  // stl2 is (sin theta/lambda)^2, so q = 4 pi sin theta/lambda. For stl2 = 0.0625 it is 4 pi *
  // 0.25 = 3.14.
  const double qd = object_form_factor::FOUR_PI * std::sqrt(static_cast<double>(stl2));
  const float q = static_cast<float>(qd);
  const bool derivs_on = st::N_Refined != 0 && std::abs(st::Cry) < 2;
  // wanted covers dfr only; a branch that writes to dfi has to test that pointer itself.
  const bool wanted = derivs_on && !st::No_Structural_Codes(iph) && dfr != nullptr;
  auto coded = [&](int slot) { return st::Xl_Code(slot, a) != 0; };
  const int k = std::abs(isp);

  if (typ == "SPHS") {
    if (k < 1 || k > st::MAX_SPECIES) return;
    float fpp = 0.0f;
    const float f = Species_Form_Factor(ip, iph, k, stl2, fpp);
    const double r = st::xl(19, a), p = st::xl(20, a);
    double sc = 0.0, dsc = 0.0;
    // The sinc is the average of the phase factor over a sphere of radius r. Its derivative by r
    // needs the further factor q, from the argument q r.
    object_form_factor::sinc_function(qd * r, sc, dsc);
    fr = static_cast<float>(f * p * sc);
    fi = fpp;
    if (wanted) {
      if (coded(19)) (*dfr)(19) = static_cast<float>(f * p * qd * dsc);
      if (coded(20)) (*dfr)(20) = static_cast<float>(f * sc);
    }
    return;
  }
  if (typ == "ANOM") {
    if (k < 1 || k > st::MAX_SPECIES) return;
    float fpp = 0.0f;
    const float* c = &st::SCAT_VALUES(1, k, ip);
    // Slot 19 takes the place of the tabulated real anomalous term and slot 20 that of the
    // imaginary one. Both enter linearly, hence the derivatives of 1 below.
    fr = c[0] * std::exp(-c[1] * stl2) + c[2] * std::exp(-c[3] * stl2) +
         c[4] * std::exp(-c[5] * stl2) + c[6] * std::exp(-c[7] * stl2) + c[8] + st::xl(19, a);
    fi = st::xl(20, a);
    (void)fpp;
    if (wanted) {
      if (coded(19)) (*dfr)(19) = 1.0f;
      if (dfi && coded(20)) (*dfi)(20) = 1.0f;
    }
    return;
  }
  // These types keep the neutral value. They have to be sorted out before the object branch, which
  // would otherwise set up a table record for them.
  if (object_form_factor::is_magnetic_code(typ)) return;
  if (typ == "SPHE") {
    const double r = st::xl(19, a), p = st::xl(20, a);
    // The profile number is cut to an integer, not rounded: 1.9 selects profile 1.
    const int n = static_cast<int>(st::xl(21, a));
    if (n != 1 && n != 2) return;  // fr = 1, derivatives 0
    double g = 0.0, dg = 0.0;
    if (n == 1)
      object_form_factor::sphere_function(qd * r, g, dg);
    else
      object_form_factor::graded_sphere_function(qd * r, g, dg);
    fr = static_cast<float>(p * g);
    if (dfr) {
      (*dfr)(20) = static_cast<float>(g);
      (*dfr)(19) = static_cast<float>(p * qd * dg);
    }
    return;
  }

  // Oriented objects.
  auto& table = st::Object_Table;
  // The first call of a new cycle invalidates every record, so each object is set up afresh from
  // the current slots. Cycle_Recorded covers the very first call, when Cycle holds no meaningful
  // number yet.
  if (!table.Cycle_Recorded || table.Cycle != st::ICYCLE) {
    for (int i = 1; i <= st::OBJECT_TABLE_SIZE; ++i) table.Records(i).Set_Up = false;
    table.Cycle = st::ICYCLE;
    table.Cycle_Recorded = true;
  }
  // An atom number outside the table is sent to Object_Setup as well, because the message is
  // issued there. The line after it keeps the table from being indexed should control come back.
  if (a < 1 || a > st::OBJECT_TABLE_SIZE || !table.Records(a).Set_Up) Object_Setup(a, typ);
  if (a < 1 || a > st::OBJECT_TABLE_SIZE) return;
  const st::Object_Record& rec = table.Records(a);

  // The scattering vector in the Cartesian frame of the cell: the transpose
  // of the Cartesian-to-fractional matrix turns reciprocal-lattice
  // components into Cartesian ones.
  const object_form_factor::Mat3& o = st::Phase_Cell_Record(iph).Orth_Cr_cel;
  // Only the direction of cart is used further on; the length of the scattering vector comes from
  // stl2 through q.
  const object_form_factor::Vec3 cart = object_form_factor::mul_t(o, hrot);
  float alpha = 0.0f, beta = 0.0f;
  Object_Direction(rec.Orientation, cart, q, alpha, beta);
  // The parameters come from the record, not from the slots, so shape, direction and derivatives
  // all refer to the same state of the cycle.
  Object_Parameters par;
  par.Sizes = rec.Sizes;
  par.E = rec.Sizes(4);
  par.Th = rec.Angles(1);
  par.Phi = rec.Angles(2);
  par.Chi = rec.Angles(3);
  par.D = rec.Densities;
  Shape_Derivatives sd{};
  const bool flag = derivs_on;
  Object_Shape_Factor(typ, par, q, alpha, beta, flag, cart, fr, sd);
  if (wanted && flag) {
    (*dfr)(26) = sd(1);
    (*dfr)(27) = sd(2);
    (*dfr)(28) = sd(3);
    // The entries go back to the slots they were read from: 4 to 9 to slots 19 to 24, and 10 to 12
    // to slots 29 to 31.
    for (int i = 1; i <= 6; ++i) (*dfr)(18 + i) = sd(3 + i);
    for (int i = 1; i <= 3; ++i) (*dfr)(28 + i) = sd(9 + i);
  }
}

}  // namespace engine::strfac
