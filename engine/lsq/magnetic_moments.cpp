// Moments of the magnetic atoms in the cycle results: moduli and components
// along the cell axes with standard deviations from the covariances of the
// solution, their lines on the listing, the summary and the keyword records,
// the phase's moment table, and the magnetization per unit cell.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/lsq/magnetic_results_detail.h"
#include "engine/lsq/normal_equations.h"
#include "engine/lsq/slot_shift.h"
#include "engine/state/code_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/magnetic_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::lsq::magnetic_detail {

namespace st = engine::state;
namespace fio = plat::fio;
namespace io = plat::io;

namespace {

// Slot s of atom a; the slot comes first in xl.
float Value(int a, int s) { return st::xl(s, a); }

// Integer part of x times f, the product taken in single precision.
int Scaled(float x, float f) {
  // The listings print a sigma as an integer in units of the last decimal: 0.0123 times 1000 shows
  // as 12, cut and not rounded.
  const float product = x * f;
  return plat::itrunc(product);
}

// Parameter numbers start at 1, so the code 0 of an unrefined slot fails here as well.
bool In_Rjac(int n) {
  return n >= 1 && n <= Covariance_Extent();
}

// sqrt(g C g) / modulus over the slots s0, s0 + 1, s0 + 2 of atom a, g the
// gradient of the squared modulus over two in the metric of the atom lines;
// warn: the negative form is reported.
float Modulus_Sigma(const Moment_Call& call, int a, int s0, float modulus, bool warn) {
  const Vec3& ca = call.cos_angles;
  const float x = Value(a, s0), y = Value(a, s0 + 1), z = Value(a, s0 + 2);
  // With components along unit cell axes the squared modulus is x^2 + y^2 + z^2 plus 2xy, 2xz and
  // 2yz times the cosines of the angles between the axes, and g is half its gradient. For 90
  // degree angles, a moment (3, 4, 0) and independent variances of 0.01, g is (3, 4, 0), q is 0.25
  // and the sigma is 0.5 / 5 = 0.1.
  const float g[3] = {x + y * ca(3) + z * ca(2), y + x * ca(3) + z * ca(1), z + x * ca(2) + y * ca(1)};
  float q = 0.0f;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) q += g[i] * g[j] * Slot_Covariance(a, s0 + i, s0 + j);
  // Rounding in the covariances can make the form slightly negative, and the square root below
  // needs a value that is not.
  if (q < 0.0f) {
    if (warn) st::Write_Line(" Something is going wrong in magnetic moment!");
    q = std::abs(q);
  }
  // A moment of modulus 0 has no direction along which it could vary.
  return modulus > 0.0f ? std::sqrt(q) / modulus : 0.0f;
}

// Components along the axes of the moment (slots s0 to s0 + 2 of atom a as
// modulus, phi and theta) and their standard deviations.
void Spherical_Components(const Moment_Call& call, int a, int s0, Vec3& v, Vec3& sigma) {
  // The angles are stored in degrees. DEG converts them here and comes back as a factor in the
  // derivatives below, because the covariances refer to the stored degrees.
  const float rho = Value(a, s0), phi = Value(a, s0 + 1) * DEG, theta = Value(a, s0 + 2) * DEG;
  const float cp = std::cos(phi), sp = std::sin(phi), ct = std::cos(theta), st_ = std::sin(theta);
  const float m[3] = {rho * cp * st_, rho * sp * st_, rho * ct};
  // Row p holds the derivatives of the Cartesian moment by parameter p: modulus, phi, theta. The
  // last Cartesian component does not depend on phi, hence the zero.
  const float dm[3][3] = {{cp * st_, sp * st_, ct},
                          {DEG * rho * -sp * st_, DEG * rho * cp * st_, 0.0f},
                          {DEG * rho * cp * ct, DEG * rho * sp * ct, DEG * rho * -st_}};
  float jac[3][3];
  for (int i = 1; i <= 3; ++i) {
    float s = 0.0f;
    for (int k = 1; k <= 3; ++k) s += call.orth_cr(i, k) * m[k - 1];
    // orth_cr gives fractions of the cell edges; multiplying by the edge turns them into
    // components along unit axes, the form in which Cartesian_Lines holds its moments and which
    // Axis_Modulus expects.
    v(i) = call.edges(i) * s;
    for (int p = 0; p < 3; ++p) {
      float d = 0.0f;
      for (int k = 1; k <= 3; ++k) d += call.orth_cr(i, k) * dm[p][k - 1];
      jac[i - 1][p] = call.edges(i) * d;
    }
  }
  for (int i = 0; i < 3; ++i) {
    float q = 0.0f;
    // Full propagation J C J^T for one component, with the correlations between modulus and
    // angles. The absolute value below guards the root against a negative form.
    for (int p = 0; p < 3; ++p)
      for (int r = 0; r < 3; ++r) q += jac[i][p] * Slot_Covariance(a, s0 + p, s0 + r) * jac[i][r];
    sigma(i + 1) = std::sqrt(std::abs(q));
  }
}

void Component_Line(int unit, int indent, const Vec3& v, const Vec3& s, const char* tail) {
  // The indent goes into the format text, so 6 gives a line starting with 6X. Sigmas are printed
  // here as decimals, not as scaled integers.
  fio::write(unit, "(" + std::to_string(indent) + "X,3(F8.3,A,F6.3,A,1X),A)",
             {v(1), "(", s(1), ")", v(2), "(", s(2), ")", v(3), "(", s(3), ")", tail});
}

}  // namespace

std::string Label(int a) { return plat::fixed(st::Atom_Label(a), st::ATOM_LABEL_LENGTH); }

// Covariance of two slots of one atom: that of the parameters behind them, times both multipliers.
// Slots sharing a parameter come out fully correlated; with multipliers 1 and -0.5 and a variance
// of 0.04 the result is -0.02. An unrefined slot, or a parameter outside the stored covariance
// matrix, contributes 0.
float Slot_Covariance(int a, int s, int t) {
  const int ns = st::Xl_Code(s, a), nt = st::Xl_Code(t, a);
  if (ns == 0 || nt == 0 || !In_Rjac(ns) || !In_Rjac(nt)) return 0.0f;
  return st::Xl_Mult(s, a) * st::Xl_Mult(t, a) * Covariance_Element(ns, nt);
}

float Axis_Modulus(const Moment_Call& call, const Vec3& x) {
  float m2 = 0.0f;
  for (int i = 1; i <= 3; ++i) {
    float u = 0.0f;
    // Dividing by the edge gives fractional components, which cr_orth takes to the Cartesian frame
    // where the length is a plain root of squares. On orthogonal axes of length 10, (3, 4, 0)
    // becomes (0.3, 0.4, 0), then (3, 4, 0), modulus 5. A zero edge drops its component instead of
    // dividing by zero.
    for (int k = 1; k <= 3; ++k) u += call.cr_orth(i, k) * (call.edges(k) != 0.0f ? x(k) / call.edges(k) : 0.0f);
    m2 += u * u;
  }
  return std::sqrt(m2);
}

// c is the running number of the magnetic atom within its phase, from 1, not the atom's index. It
// places the moment in the table and the occupancy at c - 1, so that Magnetization can pair the
// two again. Atoms past the table's end are dropped, with one warning per call record.
void Store_Moment(Moment_Call& call, int c, const Vec3& moment, const Vec3& sigma, float occupancy) {
  if (c > st::MOMENT_TABLE_ENTRIES) {
    if (!call.table_full_warned)
      st::Write_Line(" => Warning: the moment table of phase " + std::to_string(call.phase) + " keeps " +
                     std::to_string(st::MOMENT_TABLE_ENTRIES) + " magnetic atoms; the further ones are left out");
    call.table_full_warned = true;
    return;
  }
  auto& table = st::Phase_Moment_Table;
  auto& sig = st::Phase_Moment_Sigma;
  if (table.allocated() && call.phase <= table.extent(3))
    for (int i = 1; i <= 3; ++i) table(i, c, call.phase) = moment(i), sig(i, c, call.phase) = sigma(i);
  // Grows only as far as needed; numbers skipped on the way get occupancy 0 and so add nothing to
  // the magnetization.
  if (static_cast<int>(call.occupancy.size()) < c) call.occupancy.resize(static_cast<std::size_t>(c), 0.0f);
  call.occupancy[static_cast<std::size_t>(c - 1)] = occupancy;
}

// Slots 6 to 8 hold the components along the axes, 9 to 11 the imaginary ones, 5 the occupancy.
// Slot_Shift and Slot_Sigma take no atom, so they must already describe atom a when this is
// called.
void Cartesian_Lines(Moment_Call& call, int a, int c, bool opposite) {
  const std::string label = Label(a);
  const Vec3 x{{Value(a, 6), Value(a, 7), Value(a, 8)}};
  const float m = Axis_Modulus(call, x);
  const float sm = Modulus_Sigma(call, a, 6, m, true);
  // The summary prints this sigma times 10000 in four digits: 1.2 would need 12000 and overflow
  // the field, so anything above 0.9 is shown as 0.9999.
  const float shown = std::abs(sm) > 0.9f ? 0.9999f : sm;
  const float mph = Value(a, 12);
  if (call.final) {
    fio::write(SUMMARY, "(1X,A,1X,3(F7.3,A,I3,A,1X),2X,F7.4,A,I4,A,3X,F7.4,A,I4,A)",
               {label, x(1), "(", Scaled(Slot_Sigma(6), 1000.0f), ")", x(2), "(", Scaled(Slot_Sigma(7), 1000.0f),
                ")", x(3), "(", Scaled(Slot_Sigma(8), 1000.0f), ")", m, "(", Scaled(shown, 10000.0f), ")", mph,
                "(", Scaled(Slot_Sigma(12), 10000.0f), ")"});
    if (st::Rpa > 0) {
      fio::write(RPA, "(A,A,5F10.5)", {"MOMR ", label, x(1), x(2), x(3), m, mph});
      fio::write(RPA, "(A,5F10.5)", {"SIGM     ", Slot_Sigma(6), Slot_Sigma(7), Slot_Sigma(8), shown, Slot_Sigma(12)});
    }
  }
  if (call.listing)
    fio::write(LISTING, "(1X,A,2X,3(3F7.3,1X),2(F8.4,1X),3F7.4)",
               {label, x(1), Slot_Shift(6), Slot_Sigma(6), x(2), Slot_Shift(7), Slot_Sigma(7), x(3), Slot_Shift(8),
                Slot_Sigma(8), m, shown, mph, Slot_Shift(12), Slot_Sigma(12)});
  // Stored on each call, final or not, and before the return below, so an atom without imaginary
  // lines still enters the table.
  Store_Moment(call, c, x, Vec3{{Slot_Sigma(6), Slot_Sigma(7), Slot_Sigma(8)}}, Value(a, 5));

  if (opposite || st::Phase_Atom_Level(call.phase) != 2) return;
  const Vec3 im{{Value(a, 9), Value(a, 10), Value(a, 11)}};
  float mi = Axis_Modulus(call, im);
  float smi = 0.0f;
  // A modulus this small counts as zero and keeps sigma 0, since Modulus_Sigma would otherwise
  // divide by it.
  if (mi < 1.0e-12f)
    mi = 0.0f;
  else
    smi = Modulus_Sigma(call, a, 9, mi, false);
  if (call.final) {
    fio::write(SUMMARY, "(6X,3(F7.3,A,I3,A,1X),2X,F7.4,A,I4,A,A)",
               {im(1), "(", Scaled(Slot_Sigma(9), 1000.0f), ")", im(2), "(", Scaled(Slot_Sigma(10), 1000.0f), ")",
                im(3), "(", Scaled(Slot_Sigma(11), 1000.0f), ")", mi, "(", Scaled(smi, 10000.0f), ")",
                "-> Imag. components"});
    if (st::Rpa > 0) {
      fio::write(RPA, "(A,A,4F10.5)", {"MOMI ", label, im(1), im(2), im(3), mi});
      fio::write(RPA, "(A,4F10.5)", {"SIGM     ", Slot_Sigma(9), Slot_Sigma(10), Slot_Sigma(11), smi});
    }
  }
  if (call.listing)
    fio::write(LISTING, "(9X,3(3F7.3,1X),2(F8.4,1X),3F7.4,A)",
               {im(1), Slot_Shift(9), Slot_Sigma(9), im(2), Slot_Shift(10), Slot_Sigma(10), im(3), Slot_Shift(11),
                Slot_Sigma(11), mi, smi, mph, Slot_Shift(12), Slot_Sigma(12), "-> Imaginary components"});
}

// Counterpart of Cartesian_Lines for moments held as modulus, phi and theta in slots 6 to 8, with
// imaginary ones in 9 to 11. The listing shows the refined values themselves.
void Spherical_Lines(Moment_Call& call, int a, int c, bool opposite) {
  const std::string label = Label(a);
  const float mph = Value(a, 12);
  if (call.listing)
    fio::write(LISTING, "(1X,A,2X,3(3F8.3,1X),3F7.4)",
               {label, Value(a, 6), Slot_Shift(6), Slot_Sigma(6), Value(a, 7), Slot_Shift(7), Slot_Sigma(7),
                Value(a, 8), Slot_Shift(8), Slot_Sigma(8), mph, Slot_Shift(12), Slot_Sigma(12)});
  if (call.final) {
    fio::write(SUMMARY, "(1X,A,1X,3(F8.3,A,F6.3,A,1X),2X,F7.4,A,I4,A)",
               {label, Value(a, 6), "(", Slot_Sigma(6), ")", Value(a, 7), "(", Slot_Sigma(7), ")", Value(a, 8), "(",
                Slot_Sigma(8), ")", mph, "(", Scaled(Slot_Sigma(12), 10000.0f), ")"});
    if (st::Rpa > 0) {
      fio::write(RPA, "(A,A,4F10.5)", {"SPHR ", label, Value(a, 6), Value(a, 7), Value(a, 8), mph});
      fio::write(RPA, "(A,4F10.5)", {"SIGM     ", Slot_Sigma(6), Slot_Sigma(7), Slot_Sigma(8), Slot_Sigma(12)});
    }
    // The components along the axes are derived only on the final call, so here the moment table
    // is filled only then. It must receive v and s, not the spherical values, because
    // Magnetization applies the operators to components along the axes.
    Vec3 v{}, s{};
    Spherical_Components(call, a, 6, v, s);
    Component_Line(SUMMARY, 6, v, s, "");
    Store_Moment(call, c, v, s, Value(a, 5));
  }

  if (opposite || st::Phase_Atom_Level(call.phase) != 2) return;
  if (call.listing)
    fio::write(LISTING, "(9X,3(3F8.3,1X),A)",
               {Value(a, 9), Slot_Shift(9), Slot_Sigma(9), Value(a, 10), Slot_Shift(10), Slot_Sigma(10), Value(a, 11),
                Slot_Shift(11), Slot_Sigma(11), "-> Imaginary components"});
  if (!call.final) return;
  fio::write(SUMMARY, "(8X,3(F8.3,A,F6.3,A,1X),A)",
             {Value(a, 9), "(", Slot_Sigma(9), ")", Value(a, 10), "(", Slot_Sigma(10), ")", Value(a, 11), "(",
              Slot_Sigma(11), ")", "-> Imag. components"});
  if (st::Rpa > 0) {
    fio::write(RPA, "(A,A,3F10.5)", {"SPHI ", label, Value(a, 9), Value(a, 10), Value(a, 11)});
    fio::write(RPA, "(A,3F10.5)", {"SIGM     ", Slot_Sigma(9), Slot_Sigma(10), Slot_Sigma(11)});
  }
  // The imaginary components are only printed; the moment table keeps the real ones stored above.
  Vec3 v{}, s{};
  Spherical_Components(call, a, 9, v, s);
  Component_Line(SUMMARY, 6, v, s, "-> Imag. components");
  io::write_record(SUMMARY, "");
}

// Builds each magnetic atom's moment by adding the phase's mode contributions to the atom's own
// components, stores and lists it, and returns the number of magnetic atoms, which may exceed the
// entries kept in the table.
int Mode_Components(Moment_Call& call, int nat, int offset) {
  const int f = call.phase;
  const std::string empty;
  int c = 0;
  const auto& modes = st::Magnetic_Modes;
  // Without a mode table, or for a phase beyond its extent, no mode is applied and the atoms keep
  // their own components.
  const int n_modes = modes.allocated() && f <= modes.extent(2)
                          ? std::min(st::N_magnetic_modes(f), static_cast<int>(modes.extent(1)))
                          : 0;
  const Vec3& L = call.edges;
  for (int k = 1; k <= nat; ++k) {
    const int a = offset + k;
    if (st::N_t(a) != 1 && st::N_t(a) != 3) continue;
    // Counted before any mode is looked at, so an atom that no mode names still takes a number and
    // a table entry.
    ++c;
    Vec3 x{{Value(a, 6), Value(a, 7), Value(a, 8)}};
    float q[3] = {0.0f, 0.0f, 0.0f};
    const std::string_view label = plat::trimmed(st::Atom_Label(a));
    for (int r = 1; r <= n_modes; ++r) {
      const st::Vector_Mode_Type& md = modes(r, f);
      if (plat::trimmed(md.Atm) != label) continue;
      // The amplitude's slot follows from the phase's N_amplitudes and the mode's own number: 4
      // and 2 give slot 103. A mode whose slot falls outside the parameter table is skipped.
      const int slot = 97 + st::N_amplitudes(f) + md.Nm;
      if (slot < 1 || slot > st::PHASE_PARAM_SLOTS) continue;
      const float amp = st::Phase_Param(f, slot, 1);
      const float t = md.Coeff * amp;
      // The edge factor brings the mode vector to the same units as x, components along unit axes.
      for (int i = 1; i <= 3; ++i) x(i) += md.V(i) * t * L(i);
      const int n = st::Phase_Param_Code(f, slot, 1);
      if (n != 0 && In_Rjac(n)) {
        const float mult = st::Phase_Param_Mult(f, slot, 1);
        // Variance of the amplitude, its multiplier squared times the parameter's variance. With V
        // 0.5, Coeff 1 and an edge of 10, g is 5, so a variance of 0.0004 adds 0.01 to q, a sigma
        // of 0.1.
        const float w = mult * mult * Covariance_Diagonal(n);
        for (int i = 1; i <= 3; ++i) {
          const float g = md.V(i) * md.Coeff * L(i);
          q[i - 1] += w * g * g;
        }
      }
    }
    // mode_occupancy is indexed by the atom's place k in the phase, unlike call.occupancy, which
    // goes by the magnetic count c. An atom without an entry falls back to its own slot 5.
    const float occ = st::N_occupational_amplitudes(f) > 0 && k <= static_cast<int>(call.mode_occupancy.size())
                          ? call.mode_occupancy[static_cast<std::size_t>(k - 1)]
                          : Value(a, 5);
    const Vec3 sigma{{std::sqrt(std::abs(q[0])), std::sqrt(std::abs(q[1])), std::sqrt(std::abs(q[2]))}};
    Store_Moment(call, c, x, sigma, occ);
    const float m = Axis_Modulus(call, x);
    // The modulus varies with each component along the gradient of the
    // Cartesian lines; the components vary independently.
    const Vec3& ca = call.cos_angles;
    const float g[3] = {x(1) + x(2) * ca(3) + x(3) * ca(2), x(2) + x(1) * ca(3) + x(3) * ca(1),
                        x(3) + x(1) * ca(2) + x(2) * ca(1)};
    float q2 = 0.0f;
    for (int i = 0; i < 3; ++i) q2 += (g[i] * sigma(i + 1)) * (g[i] * sigma(i + 1));
    const float sm = m > 0.0f ? std::sqrt(q2) / m : 0.0f;
    const std::string fmt = "(1X,A,2X,3(2F8.4,1X),2(F8.4,1X))";
    for (int unit : {LISTING, SUMMARY}) {
      if ((unit == LISTING && !call.listing) || (unit == SUMMARY && !call.final)) continue;
      fio::write(unit, fmt, {Label(a), x(1), sigma(1), x(2), sigma(2), x(3), sigma(3), m, sm});
    }
  }
  return c;
}

// Sums the stored moments over atoms and magnetic operators, weighted by occupancy, and lists the
// mean over the operators. It reads what Store_Moment left for this phase, so the atoms must have
// been handled first with the same call record.
void Magnetization(Moment_Call& call, int n) {
  const int f = call.phase;
  const auto& group = st::Phase_Magnetic_Group(f);
  const int ns = group.Mag_Ops.allocated() ? std::min(group.Multiplicity, static_cast<int>(group.Mag_Ops.extent(1)))
                                           : 0;
  // Without the operators of a magnetic group there is nothing to sum.
  if (ns < 1) return;
  // n may count atoms that Store_Moment refused; the smallest of the three bounds keeps both the
  // table and the occupancy reads in range.
  const int entries = std::min({n, st::MOMENT_TABLE_ENTRIES, static_cast<int>(call.occupancy.size())});
  Vec3 s{}, z{};
  for (int c = 1; c <= entries; ++c) {
    const float o = call.occupancy[static_cast<std::size_t>(c - 1)];
    for (int op = 1; op <= ns; ++op) {
      const auto& rot = group.Mag_Ops(op).Rot;
      for (int i = 1; i <= 3; ++i) {
        float rt = 0.0f, rs = 0.0f;
        for (int j = 1; j <= 3; ++j) {
          rt += static_cast<float>(rot(i, j)) * st::Phase_Moment_Table(j, c, f);
          rs += static_cast<float>(rot(i, j)) * st::Phase_Moment_Sigma(j, c, f);
        }
        // A moment (0, 0, 2) with occupancy 0.5 under two operators that both keep it sums to 2
        // and, divided by ns below, gives 1; if one operator reverses it, the two terms cancel to
        // 0.
        s(i) += o * rt;
        z(i) += (o * rs) * (o * rs);
      }
    }
  }
  Vec3 sigma{};
  for (int i = 1; i <= 3; ++i) {
    s(i) /= static_cast<float>(ns);
    sigma(i) = std::sqrt(std::abs(z(i))) / static_cast<float>(ns);
  }
  const float ms = Axis_Modulus(call, s), msig = Axis_Modulus(call, sigma);
  for (int unit : {LISTING, SUMMARY}) {
    io::write_record(unit, "");
    io::write_record(unit, "                                            Ma  (sMa)        Mb  (sMb)        Mc  (sMc)");
  }
  for (int unit : {LISTING, SUMMARY})
    fio::write(unit, "(A,3(F8.3,A,F6.3,A,1X))",
               {" => Vector Magnetization per unit cell:", s(1), "(", sigma(1), ")", s(2), "(", sigma(2), ")", s(3),
                "(", sigma(3), ")"});
  for (int unit : {LISTING, SUMMARY})
    fio::write(unit, "(A,F8.3,A,F6.3,A)", {" => Module of Magnetization per unit cell:", ms, "(", msig, ")"});
}

}  // namespace engine::lsq::magnetic_detail
