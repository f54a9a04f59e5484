// Structure factor of a phase of rigid-body groups with TLS thermal motion.
// Per atom the sums over the operators
//   Ac = sum T gr cos, Ai = sum T gi cos, Bs = sum T gr sin, Bi = sum T gi sin
// (T the anisotropic factor: betas of a free atom, W of a TLS atom; g the
// object form factor or 1) give its share of F(h) and F(-h):
//   (f + i f'') occ exp(-B s^2) (Ac -/+ Bi + i (Ai +/- Bs)).
// The derivatives of the sums with respect to the fractional position and
// the six exponent coefficients are kept per atom; after F is known they are
// turned into the derivatives of F2 with respect to atom slots, group
// origins, angles and internal coordinates, and the TLS parameters.
//
// The TLS tensor of an atom at r (Cartesian, from the group's centre) is
// U = T + A L A^T + A S + S^T A^T, A = ((0, rz, -ry), (-rz, 0, rx), (ry, -rx, 0)).
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

#include "engine/prepare/prepare_scattering.h"
#include "engine/state/code_tables.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/scattering_store.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/form_factor_models.h"
#include "engine/strfac/group_molecules.h"
#include "engine/strfac/tls_groups.h"
#include "platform/fio.h"
#include "platform/io.h"
#include "quarzel/math/math3d_geometry.h"

namespace engine::strfac {

namespace st = engine::state;

// The helpers of this file, apart from those of the sources compiled with it.
namespace tls_strfac {
namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr double TWO_PI2 = 19.739208802178716;  // 2 pi^2
constexpr int SLOTS = st::ATOM_SLOTS;
// These values index the four sums, the four blocks of the position and exponent accumulators, the
// four blocks of the model accumulator and the coefficients c. The arrays v and e in the operator
// loop are written out in this same order, so a change here must be carried to them.
enum { AC = 0, AI = 1, BS = 2, BI = 3 };

using D3 = std::array<std::array<double, 3>, 3>;
using V3 = FVec<float, 3>;

// A is the matrix of a cross product: A times a rotation vector w gives w x r, the displacement of
// the atom under a small libration w. That is why L enters U as A L A^T.
D3 a_matrix(const V3& r) {
  return {{{0.0, r(3), -r(2)}, {-r(3), 0.0, r(1)}, {r(2), -r(1), 0.0}}};
}

// Six-value tensors are packed as 11, 22, 33, 12, 13, 23, with the off-diagonal terms stored once.
// The exponent coefficients and the operator products q follow the same order.
D3 sym_matrix(const FVec<float, 6>& t) {
  return {{{t(1), t(4), t(5)}, {t(4), t(2), t(6)}, {t(5), t(6), t(3)}}};
}

// S is not symmetric, so all nine terms are stored: 11, 22, 33, 12, 13, 23, then 21, 31, 32. The
// last nine outputs of tls_gradient must keep this order.
D3 s_matrix(const FVec<float, 9>& s) {
  return {{{s(1), s(4), s(5)}, {s(7), s(2), s(6)}, {s(8), s(9), s(3)}}};
}

D3 mul(const D3& a, const D3& b) {
  D3 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) c[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return c;
}

D3 transpose(const D3& a) {
  D3 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) c[i][j] = a[j][i];
  return c;
}

D3 from_mat(const FMat<float, 3>& m) {
  D3 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) c[i][j] = m(i + 1, j + 1);
  return c;
}

double trace_product(const D3& a, const D3& b) {
  double t = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t += a[i][j] * b[j][i];
  return t;
}

// Gradient of sum_cd D_cd U_cd (D symmetric, U the TLS tensor of r) with
// respect to the 21 parameters; with l and s also with respect to r.
void tls_gradient(const D3& d, const V3& r, double out[21], const D3* l = nullptr,
                  const D3* s = nullptr, double* dr = nullptr) {
  // The output runs in storage order, six values for T, six for L and nine for S. A caller that
  // passes dr must also pass l and s, because both are dereferenced once dr is set.
  const D3 a = a_matrix(r);
  const D3 at = transpose(a);
  out[0] = d[0][0];
  out[1] = d[1][1];
  out[2] = d[2][2];
  // T12 fills both U12 and U21, so its gradient collects D12 and D21, which are equal because D is
  // symmetric.
  out[3] = 2.0 * d[0][1];
  out[4] = 2.0 * d[0][2];
  out[5] = 2.0 * d[1][2];
  // From tr(D A L A^T) = tr(A^T D A L) the gradient with respect to L is A^T D A. The off-diagonal
  // terms are doubled because each stored value stands for two elements.
  const D3 m = mul(mul(at, d), a);
  out[6] = m[0][0];
  out[7] = m[1][1];
  out[8] = m[2][2];
  out[9] = 2.0 * m[0][1];
  out[10] = 2.0 * m[0][2];
  out[11] = 2.0 * m[1][2];
  // A S and its transpose contribute equally when traced with a symmetric D, so the gradient with
  // respect to S_ij is 2 (A^T D)_ij. Here the 2 applies to the diagonal as well, unlike T and L.
  const D3 n = mul(at, d);
  out[12] = 2.0 * n[0][0];
  out[13] = 2.0 * n[1][1];
  out[14] = 2.0 * n[2][2];
  out[15] = 2.0 * n[0][1];
  out[16] = 2.0 * n[0][2];
  out[17] = 2.0 * n[1][2];
  out[18] = 2.0 * n[1][0];
  out[19] = 2.0 * n[2][0];
  out[20] = 2.0 * n[2][1];
  if (!dr) return;
  // dA/dr_j and the trace of D dU/dr_j = 2 tr(D Aj L A^T) + 2 tr(D Aj S).
  static const D3 aj[3] = {{{{0, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
                           {{{0, 0, -1}, {0, 0, 0}, {1, 0, 0}}},
                           {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 0}}}};
  const D3 lat = mul(*l, at);
  for (int j = 0; j < 3; ++j)
    dr[j] = 2.0 * trace_product(d, mul(aj[j], lat)) + 2.0 * trace_product(d, mul(aj[j], *s));
}

V3 offset(int iat) {
  return {{Atom_Cartesian_Offset(1, iat), Atom_Cartesian_Offset(2, iat), Atom_Cartesian_Offset(3, iat)}};
}

// The group holding the TLS tensors of atom iat's group, and r of the atom.
int tls_owner(int iat, V3& r) {
  // The atom must belong to a group, since the group number is used as an index without a check.
  // Callers test Atom_Group before coming here.
  const int g = Atom_Group(iat);
  const Rigid_Group_Type& grp = Rigid_Groups(g);
  r = offset(iat);
  int owner = g;
  if (std::abs(grp.Kind) == SATELLITE_GROUP) {
    // The offset of a satellite atom is counted from its pivot atom. Adding the pivot's own offset
    // brings it to the origin of the reference group, whose tensors and centre are then used.
    owner = grp.Reference;
    const V3 p = offset(grp.Pivot_Atom);
    for (int i = 1; i <= 3; ++i) r(i) += p(i);
  }
  for (int i = 1; i <= 3; ++i) r(i) -= Rigid_Groups(owner).Mass_Centre(i);
  return owner;
}

// A negative Nsc marks user tables: species up to -Nsc that have points are interpolated at 2000
// sqrt(s2), so s2 = 0.25 is looked up at 500 * 2 = 1000, and the stored f' is added. Other species
// go to Species_Form_Factor. A species number out of range leaves f = 1 and f'' = 0.
void species_factor(int ip, int iph, int sp, float s2, float& f, float& fpp) {
  f = 1.0f;
  fpp = 0.0f;
  if (sp < 1 || sp > st::MAX_SPECIES) return;
  const int nsc = st::Nsc(ip);
  if (nsc < 0 && sp <= -nsc && st::SCAT_NPTS(sp, ip) > 0) {
    engine::prepare::Interpolate_Scattering_Table(ip, 2000.0f * std::sqrt(s2), sp, f);
    f += st::SCAT_FP(sp, ip);
    fpp = st::SCAT_FPP(sp, ip);
    return;
  }
  f = Species_Form_Factor(ip, iph, sp, s2, fpp);
}

// Both indices are 1-based. A false result makes the caller skip storing or reading the value, so
// F2 is still computed when an array was not allocated or is too small.
bool reflection_slot_ok(const plat::FArray<float, 2>& a, int iref, int ip) {
  return a.allocated() && iref >= 1 && iref <= a.extent(1) && ip >= 1 && ip <= a.extent(2);
}

// Per-atom derivative accumulators: fractional position (3) and exponent
// coefficients (6) of each of the four sums.
constexpr int ACC = 9;

// Scratch storage of one structure-factor call, filled in the summation stage and read back in the
// derivative stage. The vectors are indexed by atom within the phase, by operator, or by group
// within the phase, in each case from zero.
struct Work {
  std::vector<float> h1, h2, h3, ht, q[6];
  std::vector<double> sums;                   // 4 per atom
  std::vector<float> acc;                     // 4 x ACC per atom
  std::vector<int> model_index;               // -1, or the block in model_acc
  std::vector<float> model_acc;               // 4 x SLOTS per model atom
  std::vector<std::complex<double>> weight;   // (f + i f'') exp(-B s^2)
  std::vector<std::array<double, 6>> w_tls;   // W of each TLS atom
  std::vector<V3> r_tls;
  std::vector<int> owner;
  // Derivative stage: fractional gradient g, Cartesian gradients G and
  // the gradient through the TLS tensor Gu of each atom.
  std::vector<std::array<double, 3>> g, big_g, gu;
  std::vector<int> group_atom;                // per group of the phase
  std::vector<std::array<double, 3>> origin_sum, gu_sum;
};

Work& work() {
  // Each thread keeps its own buffers, and their capacity survives from one reflection to the
  // next. The contents do not, so a vector must be reset before it is accumulated into.
  static thread_local Work w;
  return w;
}

// Position derivatives of the group atoms (rows 1-3: their group's angles,
// or for a satellite atom the reference group's; rows 4-6: the internal
// coordinates), built once per set-up of the phase.
struct Jacobian_Cache {
  std::vector<FMat<float, 6, 3>> table;
  // The internal-coordinate type of each atom. The value -1 set at the start of a rebuild remains
  // for atoms outside the phase's groups; the derivative stage uses rows 4-6 of a non-satellite
  // atom only for types 0 to 2.
  std::vector<int> coords;
  int setup = -1;
};

Jacobian_Cache& jacobians(int iph) {
  // One cache per phase and thread, sized at the thread's first call. The phase number must lie in
  // 1 to MAX_PHASES, as it is used as an index unchecked.
  static thread_local std::vector<Jacobian_Cache> c(static_cast<std::size_t>(st::MAX_PHASES));
  return c[static_cast<std::size_t>(iph - 1)];
}

void add_deriv(int code, float mult, double d) { st::Add_Slot_Derivative(code, mult, d); }

// The code and multiplier of the slot are read from the given atom. Group parameters therefore
// pass the atom that carries the group's codes, not the atom that is moving.
void add_slot(int slot, int iat, double d) { add_deriv(st::Xl_Code(slot, iat), st::Xl_Mult(slot, iat), d); }

double dot(const std::array<double, 3>& a, const V3& b) { return a[0] * b(1) + a[1] * b(2) + a[2] * b(3); }

}  // namespace
}  // namespace tls_strfac

// With T and S zero, r = (0, 0, 2) and L11 = 0.01 alone, the first column of A is (0, -2, 0), so
// U22 = 4 * 0.01 = 0.04 and the other terms vanish. The result is packed 11, 22, 33, 12, 13, 23.
FVec<double, 6> TLS_U_Tensor(const FVec<float, 6>& t, const FVec<float, 6>& l,
                             const FVec<float, 9>& s, const tls_strfac::V3& r) {
  const tls_strfac::D3 a = tls_strfac::a_matrix(r), at = tls_strfac::transpose(a);
  const tls_strfac::D3 sm = tls_strfac::s_matrix(s);
  const tls_strfac::D3 ala = tls_strfac::mul(tls_strfac::mul(a, tls_strfac::sym_matrix(l)), at);
  const tls_strfac::D3 as = tls_strfac::mul(a, sm);
  const tls_strfac::D3 u0 = tls_strfac::sym_matrix(t);
  tls_strfac::D3 u{};
  // Adding A S and its transposed element gives A S + S^T A^T, which keeps U symmetric although S
  // is not.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) u[i][j] = u0[i][j] + ala[i][j] + as[i][j] + as[j][i];
  return {{u[0][0], u[1][1], u[2][2], u[0][1], u[0][2], u[1][2]}};
}

// Computes beta = 2 pi^2 M U M^T, with M taking Cartesian vectors to fractional ones. The
// off-diagonal betas are not doubled here; the factor 2 sits in the operator products they are
// multiplied by.
FVec<double, 6> U_Cart_To_Beta(const FVec<double, 6>& u, const FMat<float, 3>& mcf) {
  const tls_strfac::D3 um = {{{u(1), u(4), u(5)}, {u(4), u(2), u(6)}, {u(5), u(6), u(3)}}};
  const tls_strfac::D3 m = tls_strfac::from_mat(mcf);
  const tls_strfac::D3 b = tls_strfac::mul(tls_strfac::mul(m, um), tls_strfac::transpose(m));
  return {{tls_strfac::TWO_PI2 * b[0][0], tls_strfac::TWO_PI2 * b[1][1], tls_strfac::TWO_PI2 * b[2][2], tls_strfac::TWO_PI2 * b[0][1],
           tls_strfac::TWO_PI2 * b[0][2], tls_strfac::TWO_PI2 * b[1][2]}};
}

// The exponent is -2 pi^2 q^T U q with q = M^T h, the index carried to Cartesian axes. It is
// linear in U, so D = -2 pi^2 q q^T can be handed to tls_gradient, which returns the 21
// derivatives in T, L, S order.
FVec<float, 21> TLS_Exponent_Derivatives(const tls_strfac::V3& h, const FMat<float, 3>& mcf, const tls_strfac::V3& r) {
  double q[3];
  for (int i = 0; i < 3; ++i) q[i] = mcf(1, i + 1) * h(1) + mcf(2, i + 1) * h(2) + mcf(3, i + 1) * h(3);
  tls_strfac::D3 d{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) d[i][j] = -tls_strfac::TWO_PI2 * q[i] * q[j];
  double out[21];
  tls_strfac::tls_gradient(d, r, out);
  FVec<float, 21> v;
  for (int k = 1; k <= 21; ++k) v(k) = static_cast<float>(out[k - 1]);
  return v;
}

// The atom sits at A u, where u has the spherical coordinates r, ti and pi + chi in the group's
// frame. Rows 1-6 are the derivatives by theta, phi, chi, r, ti and pi, and columns are Cartesian
// components. Here pi is the atom's azimuth, not the constant, and the angles are in radians.
FMat<float, 6, 3> Group_Atom_Position_Derivatives(float theta, float phi, float chi, float r,
                                                  float ti, float pi) {
  const float ct = std::cos(theta), stt = std::sin(theta), cp = std::cos(phi), sp = std::sin(phi);
  const float ci = std::cos(ti), si = std::sin(ti), ca = std::cos(pi + chi), sa = std::sin(pi + chi);
  // A = Rz(phi) Ry(theta) and its derivatives, applied to the local vectors.
  const float a[3][3] = {{ct * cp, -sp, stt * cp}, {ct * sp, cp, stt * sp}, {-stt, 0.0f, ct}};
  const float at[3][3] = {{-stt * cp, 0.0f, ct * cp}, {-stt * sp, 0.0f, ct * sp}, {-ct, 0.0f, -stt}};
  const float ap[3][3] = {{-ct * sp, -cp, -stt * sp}, {ct * cp, -sp, stt * cp}, {0.0f, 0.0f, 0.0f}};
  const float u[3] = {r * si * ca, r * si * sa, r * ci};
  const float du_chi[3] = {-r * si * sa, r * si * ca, 0.0f};
  const float du_r[3] = {si * ca, si * sa, ci};
  const float du_t[3] = {r * ci * ca, r * ci * sa, -r * si};
  FMat<float, 6, 3> d;
  for (int i = 0; i < 3; ++i) {
    auto row = [&](const float m[3][3], const float v[3]) {
      return m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    };
    d(1, i + 1) = row(at, u);
    d(2, i + 1) = row(ap, u);
    d(3, i + 1) = row(a, du_chi);
    d(4, i + 1) = row(a, du_r);
    d(5, i + 1) = row(a, du_t);
    // The azimuth and chi enter only through their sum, so rows 3 and 6 are equal.
    d(6, i + 1) = row(a, du_chi);
  }
  return d;
}

bool TLS_Groups_Set_Up(int iph) {
  // A phase counts as ready only in the cycle of the last set-up. While the orientation unit is
  // connected and its file has not been written, the answer stays false.
  return st::ICYCLE == Setup_Cycle && Groups_Set_Up(iph) &&
         (TLS_Orientation_Done || !plat::io::is_connected(139 + iph));
}

// Works on atoms offset_ + 1 to offset_ + atom_count. The order of stages matters: the operator
// terms serve all atoms, the atom loop builds F(h) and F(-h) and keeps sums and weights, and the
// derivatives can start only when both totals are complete, because each atom's derivative
// contains the conjugate of the whole F.
void RBG_TLS_Structure_Factor(int ip, int refl, int iph, int op_count, int atom_count,
                              int offset_, int centric, const FVec<float, 3>& h, float s2,
                              float& f2) {
  // 1. The set-up once per phase and cycle.
  if (st::ICYCLE != Setup_Cycle) {
    // A new cycle can bring changed parameters, so the set-up of all phases is marked stale here,
    // not just that of the phase being computed.
    for (int i = 1; i <= st::MAX_PHASES; ++i) Groups_Set_Up(i) = false;
    Setup_Cycle = st::ICYCLE;
  }
  if (!Groups_Set_Up(iph)) {
    Setup_TLS_Groups(ip, iph, atom_count, offset_);
    if (Molecule_Group_Count(iph) > 0) Setup_Group_Molecules(iph);
  }

  tls_strfac::Work& w = tls_strfac::work();
  const auto& group = st::Phase_Space_Group(iph);
  const int nop = std::clamp(op_count, 0, group.Multiplicity);
  const int nat = std::max(atom_count, 0);
  // The sine sums count only for centric == 1. Otherwise they are set to zero after the atom's
  // loop, and their derivative coefficients are zeroed in the same way later on.
  const bool sine = centric == 1;
  const bool derivs = st::N_Refined != 0 && std::abs(st::Cry) < 2 && !st::No_Structural_Codes(iph);
  const FMat<float, 3>& mcf = st::Phase_Cell_Record(iph).Orth_Cr_cel;
  const bool write_ort = !TLS_Orientation_Done && plat::io::is_connected(139 + iph);

  // Operator terms of the reflection.
  for (auto* v : {&w.h1, &w.h2, &w.h3, &w.ht, &w.q[0], &w.q[1], &w.q[2], &w.q[3], &w.q[4], &w.q[5]})
    v->resize(static_cast<std::size_t>(std::max(nop, 1)));
  for (int k = 1; k <= nop; ++k) {
    const auto& op = group.Ops(k);
    // The index is multiplied by the rotation from the left, because h.(R x + t) = (h R).x + h.t.
    // This lets the operators be worked out once per reflection and applied to unmoved atom
    // positions.
    float hr[3];
    for (int i = 1; i <= 3; ++i)
      hr[i - 1] = h(1) * op.Rot(1, i) + h(2) * op.Rot(2, i) + h(3) * op.Rot(3, i);
    const std::size_t j = static_cast<std::size_t>(k - 1);
    w.h1[j] = hr[0];
    w.h2[j] = hr[1];
    w.h3[j] = hr[2];
    w.ht[j] = h(1) * op.Tr(1) + h(2) * op.Tr(2) + h(3) * op.Tr(3);
    w.q[0][j] = hr[0] * hr[0];
    w.q[1][j] = hr[1] * hr[1];
    w.q[2][j] = hr[2] * hr[2];
    // The cross terms are doubled since each off-diagonal coefficient is stored once but occurs
    // twice in h^T b h. For a rotated index (1, 2, 0) the six products are 1, 4, 0, 4, 0, 0.
    w.q[3][j] = 2.0f * hr[0] * hr[1];
    w.q[4][j] = 2.0f * hr[0] * hr[2];
    w.q[5][j] = 2.0f * hr[1] * hr[2];
  }

  // 2. Work storage of this phase only.
  const std::size_t n = static_cast<std::size_t>(nat);
  w.sums.assign(4 * n, 0.0);
  if (derivs) w.acc.assign(4 * tls_strfac::ACC * n, 0.0f);
  w.model_index.assign(n, -1);
  w.model_acc.clear();
  w.weight.assign(n, {0.0, 0.0});
  w.w_tls.assign(n, {});
  w.r_tls.assign(n, tls_strfac::V3{});
  w.owner.assign(n, 0);

  std::complex<double> fh(0.0, 0.0), fmh(0.0, 0.0);
  Atom_Slot_Derivatives dfr{}, dfi{};

  for (int j = 1; j <= nat; ++j) {
    const std::size_t ja = static_cast<std::size_t>(j - 1);
    const int a = offset_ + j;
    const bool free_atom = Atom_Group(a) == 0;
    const bool tls = !free_atom && Atom_TLS_Block(a) > 0;
    // 3. Scattering factor.
    const int sp = st::ATOM_SPECIES(1, a, ip);
    float f = 1.0f, fpp = 0.0f;
    if (sp >= 1) tls_strfac::species_factor(ip, iph, sp, s2, f, fpp);
    const bool model = sp < 0;
    const bool sash = model && st::Typ(a).compare(0, 4, "SASH") == 0;
    // 5. Exponent coefficients.
    double b[6] = {0, 0, 0, 0, 0, 0};
    // Slots 13-18 are read as betas for free atoms only. On the atom that carries a group's codes,
    // slots 12-14 belong to the origin and 15 to an angle. A group atom without a TLS block keeps
    // six zeros and has only its isotropic factor.
    if (free_atom) {
      for (int k = 0; k < 6; ++k) b[k] = st::xl(13 + k, a);
    } else if (tls) {
      tls_strfac::V3 r;
      const int owner = tls_strfac::tls_owner(a, r);
      const TLS_Group_Type& t = TLS_Groups(owner);
      const FVec<double, 6> beta = U_Cart_To_Beta(TLS_U_Tensor(t.T, t.L, t.S, r), mcf);
      for (int k = 0; k < 6; ++k) b[k] = beta(k + 1);
      w.w_tls[ja] = {b[0], b[1], b[2], b[3], b[4], b[5]};
      // The position and owner are kept so that the derivative stage differentiates the tensor at
      // exactly the r used for the sums.
      w.r_tls[ja] = r;
      w.owner[ja] = owner;
    }
    const bool aniso = b[0] != 0.0 || b[1] != 0.0 || b[2] != 0.0 || b[3] != 0.0 || b[4] != 0.0 || b[5] != 0.0;
    float* acc = derivs ? &w.acc[4 * tls_strfac::ACC * ja] : nullptr;
    float* macc = nullptr;
    if (model && derivs) {
      // The block number is taken before the vector grows: the first model atom gets 0, the second
      // 1. The pointer macc is taken after the resize, which may move the storage, and it is used
      // only until the next model atom.
      w.model_index[ja] = static_cast<int>(w.model_acc.size() / (4 * tls_strfac::SLOTS));
      w.model_acc.resize(w.model_acc.size() + 4 * tls_strfac::SLOTS, 0.0f);
      macc = &w.model_acc[w.model_acc.size() - 4 * tls_strfac::SLOTS];
    }
    const double px = st::xl(1, a), py = st::xl(2, a), pz = st::xl(3, a);
    double ac = 0.0, ai = 0.0, bs = 0.0, bi = 0.0;
    for (int k = 1; k <= nop; ++k) {
      const std::size_t m = static_cast<std::size_t>(k - 1);
      const double arg = tls_strfac::TWO_PI * (w.h1[m] * px + w.h2[m] * py + w.h3[m] * pz + w.ht[m]);
      double t = 1.0;
      if (aniso)
        t = std::exp(-(b[0] * w.q[0][m] + b[1] * w.q[1][m] + b[2] * w.q[2][m] + b[3] * w.q[3][m] +
                       b[4] * w.q[4][m] + b[5] * w.q[5][m]));
      double s, c;
      ::sincos(arg, &s, &c);
      // A model atom has f = 1 and f'' = 0, so its whole scattering power comes through fr and fi.
      // These depend on orientation and are therefore evaluated for every operator with its
      // rotated index.
      float fr = 1.0f, fi = 0.0f;
      if (model) {
        const Hkl_Vector hr{{w.h1[m], w.h2[m], w.h3[m]}};
        if (sash)
          Multipole_Form_Factor(ip, iph, sp, a, s2, hr, fr, fi, macc ? &dfr : nullptr, macc ? &dfi : nullptr);
        else
          Object_Form_Factor(ip, iph, sp, a, s2, hr, fr, fi, macc ? &dfr : nullptr, macc ? &dfi : nullptr);
      }
      const double tc = t * c, ts = t * s;
      ac += tc * fr;
      ai += tc * fi;
      bs += ts * fr;
      bi += ts * fi;
      if (acc) {
        const float hh[3] = {w.h1[m], w.h2[m], w.h3[m]};
        // Derivatives by position: the cosine sums give -2 pi sin and the sine sums 2 pi cos, each
        // still to be multiplied by a component of the rotated index.
        const float v[4] = {static_cast<float>(-tls_strfac::TWO_PI * ts * fr), static_cast<float>(-tls_strfac::TWO_PI * ts * fi),
                            static_cast<float>(tls_strfac::TWO_PI * tc * fr), static_cast<float>(tls_strfac::TWO_PI * tc * fi)};
        // Derivatives by an exponent coefficient: exp(-b q) brings down -q, so each term is its
        // own contribution with the sign changed, multiplied by q below.
        const float e[4] = {static_cast<float>(-tc * fr), static_cast<float>(-tc * fi),
                            static_cast<float>(-ts * fr), static_cast<float>(-ts * fi)};
        for (int S = 0; S < 4; ++S) {
          float* q = acc + S * tls_strfac::ACC;
          q[0] += v[S] * hh[0];
          q[1] += v[S] * hh[1];
          q[2] += v[S] * hh[2];
          for (int p = 0; p < 6; ++p) q[3 + p] += e[S] * w.q[p][m];
        }
      }
      // Slots from 19 upwards hold the derivatives of the form factor models. They enter through
      // fr and fi, so they are weighted with T cos and T sin just as the factors are.
      if (macc)
        for (int p = 19; p <= tls_strfac::SLOTS; ++p) {
          const float dr = dfr(p), di = dfi(p);
          if (dr == 0.0f && di == 0.0f) continue;
          macc[tls_strfac::AC * tls_strfac::SLOTS + p - 1] += static_cast<float>(tc * dr);
          macc[tls_strfac::AI * tls_strfac::SLOTS + p - 1] += static_cast<float>(tc * di);
          macc[tls_strfac::BS * tls_strfac::SLOTS + p - 1] += static_cast<float>(ts * dr);
          macc[tls_strfac::BI * tls_strfac::SLOTS + p - 1] += static_cast<float>(ts * di);
        }
    }
    // Orientation file: the positions and exponent coefficients of the free
    // and TLS atoms of the first phase computed.
    if (write_ort && (free_atom || tls)) {
      const std::string species = plat::fixed(st::Typ(a), 2);
      plat::fio::write(139 + iph, "(A,A2,I2,3F8.5,/,A,A2,I2,1X,6F8.5)",
                       {"ATOM      ", species, j, st::xl(1, a), st::xl(2, a), st::xl(3, a), "BETA      ",
                        species, j, static_cast<float>(b[0]), static_cast<float>(b[1]),
                        static_cast<float>(b[2]), static_cast<float>(b[3]), static_cast<float>(b[4]),
                        static_cast<float>(b[5])});
    }
    if (!sine) {
      bs = 0.0;
      bi = 0.0;
    }
    double* sm = &w.sums[4 * ja];
    sm[tls_strfac::AC] = ac;
    sm[tls_strfac::AI] = ai;
    sm[tls_strfac::BS] = bs;
    sm[tls_strfac::BI] = bi;
    // The weight is stored without the occupancy. The derivative by occupancy needs the sum per
    // unit occupancy, and this way it is still available for an atom whose occupancy is zero.
    const std::complex<double> g0 =
        std::complex<double>(f, fpp) * static_cast<double>(std::exp(-st::xl(4, a) * s2));
    w.weight[ja] = g0;
    const std::complex<double> gw = g0 * static_cast<double>(st::xl(5, a));
    // Expanding (gr + i gi)(cos + i sin) gives Ac - Bi for the real part and Ai + Bs for the
    // imaginary one. For -h the sine changes sign, which flips Bs and Bi in the next line.
    fh += gw * std::complex<double>(ac - bi, ai + bs);
    fmh += gw * std::complex<double>(ac + bi, ai - bs);
  }
  // Closing the unit and setting the flag after the first reflection ensures that the positions
  // are written once and not again for every reflection.
  if (write_ort) {
    plat::io::close(139 + iph);
    TLS_Orientation_Done = true;
  }

  // 8. F, the stored parts, F2 and the phase angle.
  const double A = fh.real(), B = fh.imag();
  const int irf = st::Irf(iph, ip);
  const double fmult = st::Lattice_Factor(iph);
  const double f2mult = st::Intensity_Factor(iph);
  // In these two modes the stored parts are an input: they are divided by the lattice factor,
  // since F is still unscaled here, and added to F. In the other modes the arrays are an output
  // and receive the scaled F.
  if (irf == 3 || irf == -4) {
    if (tls_strfac::reflection_slot_ok(st::ASFA, refl, ip) && fmult != 0.0) {
      const std::complex<double> part(st::ASFA(refl, ip) / fmult, st::BSFA(refl, ip) / fmult);
      // The added part enters F(-h) as its conjugate. It does not depend on the atoms, so it
      // affects the derivatives only through the totals.
      fh += part;
      fmh += std::conj(part);
    }
  } else if (tls_strfac::reflection_slot_ok(st::ASFA, refl, ip)) {
    st::ASFA(refl, ip) = static_cast<float>(A * fmult);
    st::BSFA(refl, ip) = static_cast<float>(B * fmult);
  }
  // A single reflection uses |F(h)|^2 alone, otherwise the mean with |F(-h)|^2 is taken. With
  // norms 100 and 80 and a factor of 2, F2 is 200 in the first case and 180 in the second.
  const bool single = std::abs(irf) == 4 && std::abs(st::iPow(iph, ip)) < 2;
  f2 = static_cast<float>(single ? f2mult * std::norm(fh) : f2mult * 0.5 * (std::norm(fh) + std::norm(fmh)));
  if ((st::Fou(ip) != 0 || st::Rpa == -5 || st::Rpa == -4 || st::Rpa == -1) &&
      tls_strfac::reflection_slot_ok(st::PHASEN, refl, ip)) {
    const double fa = fh.real(), fb = fh.imag();
    const double q = fa * fa + fb * fb;
    // The arcsine covers only the right half plane, so a negative real part is reflected to pi -
    // angle and a negative angle gets 2 pi added. F = (-1, 1) gives pi/4, then 3 pi/4; F = (1, -1)
    // gives -pi/4, then 7 pi/4. For |F|^2 below 1e-5 the angle is 0, or pi if the real part is
    // negative.
    double sn = q >= 1.0e-5 ? fb / std::sqrt(q) : 0.0;
    sn = std::clamp(sn, -1.0, 1.0);
    double angle = q >= 1.0e-6 ? std::asin(sn) : 0.0;
    if (fa < 0.0) angle = 3.14159265358979323846 - angle;
    if (angle < 0.0) angle += tls_strfac::TWO_PI;
    st::PHASEN(refl, ip) = static_cast<float>(angle);
  }
  if (!derivs) return;

  // 9. Derivatives.  Atom slots first.
  w.g.assign(n, {0.0, 0.0, 0.0});
  w.big_g.assign(n, {0.0, 0.0, 0.0});
  w.gu.assign(n, {0.0, 0.0, 0.0});
  for (int j = 1; j <= nat; ++j) {
    const std::size_t ja = static_cast<std::size_t>(j - 1);
    const int a = offset_ + j;
    const std::complex<double> g0 = w.weight[ja];
    const std::complex<double> u = std::conj(fh) * g0, v = std::conj(fmh) * g0;
    // From d|F|^2 = 2 Re(conj(F) dF), c holds the derivative of F2 by each of the atom's four
    // sums. The factor 2 cancels the 0.5 of the mean in the general case and stays in the single
    // one. As an example, Bi enters F(h) with a minus and F(-h) with a plus, hence v.real() -
    // u.real().
    double c[4];
    if (single) {
      c[tls_strfac::AC] = 2.0 * u.real();
      c[tls_strfac::BI] = -2.0 * u.real();
      c[tls_strfac::AI] = -2.0 * u.imag();
      c[tls_strfac::BS] = -2.0 * u.imag();
    } else {
      c[tls_strfac::AC] = u.real() + v.real();
      c[tls_strfac::BI] = v.real() - u.real();
      c[tls_strfac::AI] = -(u.imag() + v.imag());
      c[tls_strfac::BS] = v.imag() - u.imag();
    }
    if (!sine) c[tls_strfac::BS] = c[tls_strfac::BI] = 0.0;
    for (double& x : c) x *= f2mult;
    const double occ = st::xl(5, a);
    const double* sm = &w.sums[4 * ja];
    const float* acc = &w.acc[4 * tls_strfac::ACC * ja];
    // Contribution per unit occupancy.
    const double per_occ = c[tls_strfac::AC] * sm[tls_strfac::AC] + c[tls_strfac::AI] * sm[tls_strfac::AI] + c[tls_strfac::BS] * sm[tls_strfac::BS] + c[tls_strfac::BI] * sm[tls_strfac::BI];
    tls_strfac::add_slot(4, a, -s2 * occ * per_occ);
    tls_strfac::add_slot(5, a, per_occ);
    double d[tls_strfac::ACC];
    for (int p = 0; p < tls_strfac::ACC; ++p)
      d[p] = occ * (c[tls_strfac::AC] * acc[tls_strfac::AC * tls_strfac::ACC + p] + c[tls_strfac::AI] * acc[tls_strfac::AI * tls_strfac::ACC + p] + c[tls_strfac::BS] * acc[tls_strfac::BS * tls_strfac::ACC + p] +
                    c[tls_strfac::BI] * acc[tls_strfac::BI * tls_strfac::ACC + p]);
    for (int i = 0; i < 3; ++i) {
      tls_strfac::add_slot(i + 1, a, d[i]);
      w.g[ja][static_cast<std::size_t>(i)] = d[i];
    }
    // Fractional coordinates are M times Cartesian ones, so the chain rule applies the transpose
    // of M: component i sums column i of mcf over the fractional gradient.
    for (int i = 0; i < 3; ++i)
      w.big_g[ja][static_cast<std::size_t>(i)] = mcf(1, i + 1) * d[0] + mcf(2, i + 1) * d[1] + mcf(3, i + 1) * d[2];
    const bool free_atom = Atom_Group(a) == 0;
    // Only free atoms receive derivatives in slots 13 and up here, as those slots have other uses
    // in group atoms. The exponent derivatives of TLS atoms are carried on to the tensors below.
    if (free_atom && st::N_t(a) > 1) {
      for (int p = 0; p < 6; ++p) tls_strfac::add_slot(13 + p, a, d[3 + p]);
      const int mi = w.model_index[ja];
      if (mi >= 0) {
        const float* macc = &w.model_acc[static_cast<std::size_t>(mi) * 4 * tls_strfac::SLOTS];
        for (int p = 19; p <= tls_strfac::SLOTS; ++p)
          tls_strfac::add_slot(p, a, occ * (c[tls_strfac::AC] * macc[tls_strfac::AC * tls_strfac::SLOTS + p - 1] + c[tls_strfac::AI] * macc[tls_strfac::AI * tls_strfac::SLOTS + p - 1] +
                                c[tls_strfac::BS] * macc[tls_strfac::BS * tls_strfac::SLOTS + p - 1] + c[tls_strfac::BI] * macc[tls_strfac::BI * tls_strfac::SLOTS + p - 1]));
      }
    }
    if (!free_atom && Atom_TLS_Block(a) > 0) {
      // dF2/dW (W_ab and W_ba counted apart), carried to dF2/dU.
      const tls_strfac::D3 dw = {{{d[3], d[6] / 2, d[7] / 2}, {d[6] / 2, d[4], d[8] / 2}, {d[7] / 2, d[8] / 2, d[5]}}};
      const tls_strfac::D3 m = tls_strfac::from_mat(mcf);
      // This reverses beta = 2 pi^2 M U M^T: the gradient by U is 2 pi^2 M^T dW M. It stays
      // symmetric, as tls_gradient requires.
      tls_strfac::D3 du = tls_strfac::mul(tls_strfac::mul(tls_strfac::transpose(m), dw), m);
      for (auto& row : du)
        for (double& x : row) x *= tls_strfac::TWO_PI2;
      const TLS_Group_Type& t = TLS_Groups(w.owner[ja]);
      const tls_strfac::D3 l = tls_strfac::sym_matrix(t.L), sm3 = tls_strfac::s_matrix(t.S);
      double out[21], dr[3];
      tls_strfac::tls_gradient(du, w.r_tls[ja], out, &l, &sm3, dr);
      // The block number is the index of the first of 21 consecutive phase parameters, stored in
      // the T, L, S order of out.
      const int v0 = Atom_TLS_Block(a);
      for (int q = 0; q < 21; ++q)
        tls_strfac::add_deriv(st::Phase_Param_Code(iph, v0 + q, ip), st::Phase_Param_Mult(iph, v0 + q, ip), out[q]);
      w.gu[ja] = {dr[0], dr[1], dr[2]};
    }
  }

  // Group parameters.
  const int g_first = Groups_Before(iph) + 1, g_last = Groups_After(iph);
  const std::size_t ng = static_cast<std::size_t>(std::max(g_last - g_first + 1, 0));
  if (ng == 0) return;
  w.group_atom.assign(ng, 0);
  w.origin_sum.assign(ng, {0.0, 0.0, 0.0});
  w.gu_sum.assign(ng, {0.0, 0.0, 0.0});
  auto gi = [&](int g) { return static_cast<std::size_t>(g - g_first); };
  for (int j = 1; j <= nat; ++j) {
    const int a = offset_ + j;
    const int g = Atom_Group(a);
    if (g < g_first || g > g_last) continue;
    // The atom with sequence number 1 carries the codes of its group's origin and angles. If none
    // is found the entry stays 0 and those derivatives are skipped.
    if (Atom_Sequence(a) == 1) w.group_atom[gi(g)] = a;
    const Rigid_Group_Type& grp = Rigid_Groups(g);
    // Satellite atoms move with their reference group, so their gradients are summed into that
    // group's entry and not their own.
    const int owner = std::abs(grp.Kind) == SATELLITE_GROUP ? grp.Reference : g;
    if (owner < g_first || owner > g_last) continue;
    const std::size_t ja = static_cast<std::size_t>(j - 1);
    for (std::size_t i = 0; i < 3; ++i) {
      w.origin_sum[gi(owner)][i] += w.g[ja][i];
      w.gu_sum[gi(owner)][i] += w.gu[ja][i];
    }
  }
  // Origins, and the centre of a TLS group turning with the group.
  for (int g = g_first; g <= g_last; ++g) {
    const Rigid_Group_Type& grp = Rigid_Groups(g);
    const int ga = w.group_atom[gi(g)];
    const int kind = std::abs(grp.Kind);
    if (ga == 0 || kind == SATELLITE_GROUP || kind == FRAME_GROUP) continue;
    for (int i = 0; i < 3; ++i) tls_strfac::add_slot(12 + i, ga, w.origin_sum[gi(g)][static_cast<std::size_t>(i)]);
    if (grp.Subcode == 1 && kind != MOLECULE_GROUP) {
      // With Subcode 1 the centre of mass turns with the group. Here it is taken back to the
      // group's own frame with the transposed Euler matrix, so that the derivative matrices can be
      // applied to it.
      tls_strfac::V3 ub;
      for (int i = 1; i <= 3; ++i)
        ub(i) = grp.Euler(1, i) * grp.Mass_Centre(1) + grp.Euler(2, i) * grp.Mass_Centre(2) +
                grp.Euler(3, i) * grp.Mass_Centre(3);
      const FMat<float, 3>* dm[3] = {&grp.Euler_dTheta, &grp.Euler_dPhi, &grp.Euler_dChi};
      const int slot[3] = {7, 8, 15};
      for (int p = 0; p < 3; ++p) {
        tls_strfac::V3 dc;
        for (int i = 1; i <= 3; ++i) dc(i) = (*dm[p])(i, 1) * ub(1) + (*dm[p])(i, 2) * ub(2) + (*dm[p])(i, 3) * ub(3);
        // The tensor depends on the atom position minus the centre, so a moving centre enters with
        // a minus sign. Summing gu over the group first lets this be done once per angle instead
        // of once per atom.
        tls_strfac::add_slot(slot[p], ga, -tls_strfac::dot(w.gu_sum[gi(g)], dc));
      }
    }
  }
  // Angles and internal coordinates.
  tls_strfac::Jacobian_Cache& jc = tls_strfac::jacobians(iph);
  // The table depends on the group geometry and not on the reflection, so it is rebuilt only after
  // a new set-up or when the number of atoms differs.
  if (jc.setup != TLS_Setup_Count || static_cast<int>(jc.table.size()) != nat) {
    jc.setup = TLS_Setup_Count;
    jc.table.assign(n, FMat<float, 6, 3>{});
    jc.coords.assign(n, -1);
    for (int j = 1; j <= nat; ++j) {
      const int a = offset_ + j;
      const int g = Atom_Group(a);
      if (g < g_first || g > g_last) continue;
      const std::size_t ja = static_cast<std::size_t>(j - 1);
      const Rigid_Group_Type& grp = Rigid_Groups(g);
      if (std::abs(grp.Kind) != SATELLITE_GROUP) {
        jc.coords[ja] = Group_Atom_Position_Jacobian(g, a, jc.table[ja]);
        continue;
      }
      const Rigid_Group_Type& ref = Rigid_Groups(grp.Reference);
      // For the reference group's angles a satellite atom is treated as a member of that group:
      // its position from the reference origin is turned into the local frame and expressed in
      // spherical coordinates. Rows 4-6 still come from the satellite's own angles and
      // coordinates.
      tls_strfac::V3 x = tls_strfac::offset(a);
      const tls_strfac::V3 p = tls_strfac::offset(grp.Pivot_Atom);
      for (int i = 1; i <= 3; ++i) x(i) += p(i);
      tls_strfac::V3 local;
      for (int i = 1; i <= 3; ++i) local(i) = ref.Euler(1, i) * x(1) + ref.Euler(2, i) * x(2) + ref.Euler(3, i) * x(3);
      float rr = 0.0f, tt = 0.0f, pp = 0.0f;
      quarzel::math3d::Point_Cartesian_To_Spherical(local, rr, tt, pp);
      const FMat<float, 6, 3> rt = Group_Atom_Position_Derivatives(ref.Theta, ref.Phi, ref.Chi, rr, tt, pp);
      const FMat<float, 6, 3> own = Group_Atom_Position_Derivatives(
          grp.Theta, grp.Phi, grp.Chi, Atom_Spherical(1, a), Atom_Spherical(2, a), Atom_Spherical(3, a));
      for (int q = 1; q <= 6; ++q)
        for (int i = 1; i <= 3; ++i) jc.table[ja](q, i) = q <= 3 ? rt(q, i) : own(q, i);
      jc.coords[ja] = 0;
    }
  }
  for (int j = 1; j <= nat; ++j) {
    const int a = offset_ + j;
    const int g = Atom_Group(a);
    if (g < g_first || g > g_last) continue;
    const std::size_t ja = static_cast<std::size_t>(j - 1);
    const Rigid_Group_Type& grp = Rigid_Groups(g);
    const int kind = std::abs(grp.Kind);
    if (kind == FRAME_GROUP) continue;
    std::array<double, 3> gt;
    // Moving an atom changes F2 through its phase and through its TLS tensor. Both gradients are
    // Cartesian, so they can be added before projecting on the table's rows.
    for (std::size_t i = 0; i < 3; ++i) gt[i] = w.big_g[ja][i] + w.gu[ja][i];
    const int owner = kind == SATELLITE_GROUP ? grp.Reference : g;
    const bool in_phase = owner >= g_first && owner <= g_last;
    // The shift of the owner's centre of mass when this atom moves.
    std::array<double, 3> centre{0.0, 0.0, 0.0};
    // Moving one atom by x moves the centre by its mass fraction of x, 0.2 x for mass 12 in a
    // total of 60, which shifts r for the group's atoms the opposite way. The test on Total_Mass
    // also guards the division.
    if (in_phase && Rigid_Groups(owner).Subcode == 1 && Rigid_Groups(owner).Total_Mass > 0.0f) {
      const double frac = Atom_Mass(a) / Rigid_Groups(owner).Total_Mass;
      for (std::size_t i = 0; i < 3; ++i) centre[i] = frac * w.gu_sum[gi(owner)][i];
    }
    const FMat<float, 6, 3>& table = jc.table[ja];
    if (kind != SATELLITE_GROUP) {
      const int coords = jc.coords[ja];
      const int ga = w.group_atom[gi(g)];
      const int slot[3] = {7, 8, 15};
      // The angle derivatives of the group's atoms add up on the slots of its first atom. No
      // centre term is subtracted here, because the turning of the centre was added once per group
      // above.
      for (int p = 1; p <= 3; ++p) {
        const tls_strfac::V3 row{{table(p, 1), table(p, 2), table(p, 3)}};
        if (ga != 0) tls_strfac::add_slot(slot[p - 1], ga, tls_strfac::dot(gt, row));
      }
      if (kind == MOLECULE_GROUP || coords < 0 || coords > 2) continue;
      for (int p = 4; p <= 6; ++p) {
        const tls_strfac::V3 row{{table(p, 1), table(p, 2), table(p, 3)}};
        // Slots 9-11 belong to the moving atom itself. The centre term is subtracted because
        // changing an internal coordinate displaces the centre of mass as well.
        tls_strfac::add_slot(9 + p - 4, a, tls_strfac::dot(gt, row) - tls_strfac::dot(centre, row));
      }
      continue;
    }
    // Satellite atom: the reference group's angles turn the atom about the
    // reference origin; its own internal coordinates move it in its frame.
    if (!in_phase) continue;
    // The angle derivatives of a satellite atom go to the atom carrying the reference group's
    // codes, while those of its internal coordinates stay on the atom itself.
    const int ra = w.group_atom[gi(owner)];
    const int slot[3] = {7, 8, 15};
    for (int q = 1; q <= 3; ++q)
      if (ra != 0) tls_strfac::add_slot(slot[q - 1], ra, tls_strfac::dot(gt, tls_strfac::V3{{table(q, 1), table(q, 2), table(q, 3)}}));
    for (int q = 4; q <= 6; ++q) {
      const tls_strfac::V3 row{{table(q, 1), table(q, 2), table(q, 3)}};
      tls_strfac::add_slot(9 + q - 4, a, tls_strfac::dot(gt, row) - tls_strfac::dot(centre, row));
    }
  }
}

}  // namespace engine::strfac
