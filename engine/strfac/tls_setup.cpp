// Set-up of the rigid-body groups of a phase with TLS thermal motion: groups
// from the atom labels, member positions from the group parameters, centres
// of mass, the U to beta conversion of free atoms, the listings and the
// TLS orientation file.
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/strfac/tls_groups.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/formats/geometry_primitives.h"
#include "quarzel/math/math3d_geometry.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/math_trig.h"

namespace engine::strfac {

namespace st = engine::state;
namespace m3 = quarzel::math3d;
namespace fio = plat::fio;

// Turns the labels and parameter slots of a phase's atoms into group records, atom positions and
// centres of mass. Setup_TLS_Groups walks the atoms twice: the first pass opens a group at
// sequence number 1, places its members and adds their masses, and the second converts free atoms
// and prints the listings. The helpers share the global group and atom tables and a Phase_Context
// that lives for one call. Results also go back into st::xl, so some input is converted in one
// set-up and read in its new form by the next. Members must follow their group atom, and
// satellites their reference group.
FVec<TLS_Group_Type, MAX_RIGID_GROUPS> TLS_Groups{};
FVec<int, st::MAX_ATOMS> Atom_Group{}, Atom_TLS_Block{};
FVec<float, st::MAX_ATOMS> Atom_Mass{};
bool TLS_Banner_Written = false, TLS_Orientation_Done = false;
int TLS_Setup_Count = 0;

// The helpers of this file, apart from those of the sources compiled with it.
namespace tls_setup {
namespace {

constexpr int LISTING = 7, SUMMARY = 8;
// Slot numbers in st::xl of a group atom. X0 is the first of three consecutive slots, 12 to 14,
// that hold the group origin.
constexpr int P6 = 6, THETA = 7, PHI = 8, X0 = 12, CHI = 15, P16 = 16;
// The first factor is the square of the second, since L is a squared angle (rad^2 to deg^2) and S
// holds one angle (rad A to deg A).
constexpr float RAD2_TO_DEG2 = 3282.8064f, RAD_TO_DEG = 57.29578f;

using V3 = FVec<float, 3>;
using M3 = FMat<float, 3>;

V3 apply(const M3& m, const V3& x) {
  V3 y;
  for (int i = 1; i <= 3; ++i) y(i) = m(i, 1) * x(1) + m(i, 2) * x(2) + m(i, 3) * x(3);
  return y;
}

// Multiplies by the transpose of m. For an orthonormal frame stored in columns this is the
// inverse, so it takes a Cartesian vector into the frame.
V3 apply_t(const M3& m, const V3& x) {
  V3 y;
  for (int i = 1; i <= 3; ++i) y(i) = m(1, i) * x(1) + m(2, i) * x(2) + m(3, i) * x(3);
  return y;
}

M3 product(const M3& a, const M3& b) {
  M3 c;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) c(i, j) = a(i, 1) * b(1, j) + a(i, 2) * b(2, j) + a(i, 3) * b(3, j);
  return c;
}

// Copies three consecutive slots from first on: slots(iat, 12) gives slots 12, 13 and 14. It is a
// snapshot, so a later write to st::xl does not change a vector already taken.
V3 slots(int iat, int first) {
  return {{st::xl(first, iat), st::xl(first + 1, iat), st::xl(first + 2, iat)}};
}

// Callers have no recovery path after this call: the code behind it relies on the check having
// passed.
void stop_with(const std::string& text) { st::Stop_Warning(text, 1); }

// A line on the message sink, built in a buffer of 150 characters.
void sink(const std::string& line) { st::Write_Line(plat::fixed(plat::trimmed(line), 150)); }

// The listing receives the whole line, while the sink's copy is fitted to its 150-character
// buffer.
void both(const std::string& line) {
  sink(line);
  fio::write(LISTING, "(A)", {line});
}

std::string label6(int iat) { return plat::fixed(st::Atom_Label(iat), 6); }

// Rz(phi) Ry(theta) and Rz(chi) with F = A B and its derivatives.
void build_rotations(Rigid_Group_Type& g) {
  const float ct = std::cos(g.Theta), stt = std::sin(g.Theta);
  const float cp = std::cos(g.Phi), sp = std::sin(g.Phi);
  const float cc = std::cos(g.Chi), sc = std::sin(g.Chi);
  // The third column is the unit vector with polar angle Theta and azimuth Phi, so the group's z
  // axis points along it. With both angles zero the matrix is the identity.
  g.Rotation = M3::from_rows({{ct * cp, -sp, stt * cp}, {ct * sp, cp, stt * sp}, {-stt, 0.0f, ct}});
  g.Chi_Rotation = M3::from_rows({{cc, -sc, 0.0f}, {sc, cc, 0.0f}, {0.0f, 0.0f, 1.0f}});
  g.Euler = product(g.Rotation, g.Chi_Rotation);
  // Theta and Phi occur only in the first factor and Chi only in the second, so each derivative of
  // the product needs just one differentiated factor. These matrices must change together with the
  // rotations above.
  const M3 da_dt = M3::from_rows({{-stt * cp, 0.0f, ct * cp}, {-stt * sp, 0.0f, ct * sp}, {-ct, 0.0f, -stt}});
  const M3 da_dp = M3::from_rows({{-ct * sp, -cp, -stt * sp}, {ct * cp, -sp, stt * cp}, {0.0f, 0.0f, 0.0f}});
  const M3 db_dc = M3::from_rows({{-sc, -cc, 0.0f}, {cc, -sc, 0.0f}, {0.0f, 0.0f, 0.0f}});
  g.Euler_dTheta = product(da_dt, g.Chi_Rotation);
  g.Euler_dPhi = product(da_dp, g.Chi_Rotation);
  g.Euler_dChi = product(g.Rotation, db_dc);
}

void label_error(const std::string& prefix) {
  sink(" =>PB : Atoms in a group must have the same label i.e \"" +
       plat::fixed(prefix, GROUP_PREFIX_LENGTH) + "\"");
  stop_with("  Atoms in a group must have the same label");
}

// The satellite g of phase iph must hang on an earlier group holding its
// pivot atom.
void check_satellite(int g, int iph, int atom_count, int offset) {
  // Repeats the numbering of the first pass: the count starts at the groups of earlier phases and
  // rises at each sequence number 1. Reference is therefore a program-wide group number, not one
  // within the phase; with two groups in earlier phases, the first group here is 3. The pivot must
  // be a global atom index inside that group.
  const Rigid_Group_Type& grp = Rigid_Groups(g);
  bool found = false;
  int count = Groups_Before(iph);
  for (int j = 1; j <= atom_count && grp.Reference >= 1; ++j) {
    std::string prefix;
    int number = 0;
    Split_Group_Label(st::Atom_Label(offset + j), prefix, number);
    if (number == 1) ++count;
    if (count == grp.Reference && offset + j == grp.Pivot_Atom) {
      found = true;
      break;
    }
  }
  // Zero means that no direction atom was given, which is allowed; otherwise the global index must
  // lie within this phase's atoms.
  const bool direction_ok = grp.Direction_Atom == 0 ||
                            (grp.Direction_Atom > offset && grp.Direction_Atom <= offset + atom_count);
  if (!found || !direction_ok) {
    sink(fio::format("(A,I2,A)", {" => The satellite group No", g, " has not a reference group"}));
    sink("   or the reference group is not correct");
    stop_with(" Satellite group without ref. group");
  }
  // The search above runs over all atoms of the phase, so it also accepts the satellite itself or
  // a later group. Those have no finished orientation and positions yet, hence this separate
  // check.
  if (g <= grp.Reference) stop_with("Put Main Group before its satellites");
}

// The leading letters of a species, at most two, padded with a blank.
std::string chemical_symbol(const std::string& species) {
  std::string s;
  for (char c : species) {
    // "Fe3+" gives "Fe", and "O2-" gives "O" with a blank. A species that does not begin with a
    // letter gives two blanks.
    if (s.size() == 2 || !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) break;
    s += c;
  }
  return plat::fixed(s, 2);
}

// Values that stay fixed during one set-up, plus two running ones: tls_next, the first slot of the
// next free TLS block, and listed, set once a group asks for a listing. mfc takes fractional to
// Cartesian coordinates and mcf the reverse. The set-up fills the first six members by position,
// so their order matters.
struct Phase_Context {
  int ip, iph, count, offset;
  M3 mfc, mcf;
  int tls_next = TLS_FIRST_PARAM + 1;
  bool listed = false;
};

// Opens group g at its group atom iat.
void open_group(Phase_Context& c, int g, int iat, int& molecules) {
  Rigid_Group_Type& grp = Rigid_Groups(g);
  TLS_Group_Type& tls = TLS_Groups(g);
  // Both records start afresh in each set-up, so angles, masses and TLS values come from the
  // current slots and nothing accumulates over cycles.
  grp = Rigid_Group_Type{};
  tls = TLS_Group_Type{};
  grp.Prefix = Atom_Prefix(iat);
  // A negative P6 requests a listing. In these modes the sign is removed in the slot itself, so
  // the request is also gone for later set-ups.
  if (std::abs(st::Cry) >= 2) st::xl(P6, iat) = std::abs(st::xl(P6, iat));
  const float p6 = st::xl(P6, iat);
  // P6 packs two numbers: the rounded value is the kind, its sign the listing request, and the
  // hundredths the sub-code. 2.03 gives kind 2 and sub-code 3, and -2.03 gives kind -2 with the
  // same sub-code. The hundredths must stay below 50, because 2.60 would round to kind 3.
  grp.Kind = plat::nint(p6);
  grp.Subcode = std::abs(plat::nint((p6 - static_cast<float>(grp.Kind)) * 100.0f));
  if (grp.Kind == 0) {
    grp.Kind = 1;
    st::xl(P6, iat) = 1.0f;
  }
  if (grp.Kind < 0) c.listed = true;
  grp.Theta = st::xl(THETA, iat);
  grp.Phi = st::xl(PHI, iat);
  grp.Chi = st::xl(CHI, iat);
  grp.Origin = slots(iat, X0);
  switch (std::abs(grp.Kind)) {
    case STANDARD_GROUP:
      break;
    case TLS_GROUP: {
      // Blocks are handed out in the order in which the phase's TLS groups appear, starting at
      // slot 98: the first group owns 98 to 118, the second 119 to 139. Reordering the groups
      // therefore reassigns their parameters.
      const int v = c.tls_next;
      if (v + TLS_BLOCK - 1 > st::PHASE_PARAM_SLOTS) {
        sink(fio::format("(A,I0,A,I0)", {"==> Dimension of MPAR = ", st::PHASE_PARAM_SLOTS,
                                          " too low ! Dimension required : ", v + TLS_BLOCK - 1}));
        stop_with("Dimension out of range with TLS option");
      }
      auto par = [&](int k) -> float& { return st::Phase_Param(c.iph, v + k, c.ip); };
      for (int k = 1; k <= 6; ++k) {
        tls.T(k) = par(k - 1);
        tls.L(k) = par(k + 5);
      }
      tls.S(1) = par(12);
      tls.S(3) = par(14);
      // S is kept traceless, so S22 is derived and not read: S11 = 0.02 and S33 = -0.05 give S22 =
      // 0.03. The result is stored back into its slot, so the parameter table agrees with the
      // tensor in use.
      tls.S(2) = -(tls.S(1) + tls.S(3));
      par(13) = tls.S(2);
      for (int k = 4; k <= 9; ++k) tls.S(k) = par(k + 11);
      tls.Flag = true;
      tls.First_Param = v;
      c.tls_next = v + TLS_BLOCK;
      break;
    }
    case MOLECULE_GROUP:
      ++molecules;
      // The member count starts at zero here because the first pass counts this atom too when it
      // reaches place_atom.
      Molecule_First_Atom(molecules) = iat;
      Molecule_Atom_Count(molecules) = 0;
      break;
    case FRAME_GROUP: {
      float phi = 0.0f, theta = 0.0f, chi = 0.0f;
      M3 frame = M3::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
      // The three points are read from slots 1, 9 and 12 onwards. This has to happen before
      // place_atom, which overwrites slots 9 to 11 of this same atom with spherical coordinates.
      quarzel::geometry::Euler_Angles_Of_Frame(slots(iat, 1), slots(iat, 9), slots(iat, X0), c.mfc,
                                               phi, theta, chi, &frame);
      tls.Frame = frame;
      grp.Theta = theta;
      grp.Phi = phi;
      grp.Chi = chi;
      st::xl(PHI, iat) = phi;
      st::xl(THETA, iat) = theta;
      st::xl(CHI, iat) = chi;
      // With the angles now stored, the next set-up reads an ordinary standard group. The sign is
      // kept so that its listing request survives, while grp.Kind remains 3 or -3 for the rest of
      // this set-up.
      st::xl(P6, iat) = p6 >= 0.0f ? 1.0f : -1.0f;
      break;
    }
    case SATELLITE_GROUP: {
      grp.Reference = grp.Subcode;
      const float p16 = st::xl(P16, iat);
      // The pivot and direction atoms are packed in one slot: 12.07 gives pivot 12 and direction
      // atom 7. As with P6, the hundredths must stay below 50 or the pivot rounds up.
      grp.Pivot_Atom = plat::nint(p16);
      grp.Direction_Atom = plat::nint((p16 - static_cast<float>(grp.Pivot_Atom)) * 100.0f);
      check_satellite(g, c.iph, c.count, c.offset);
      // The pivot was already placed in this pass, because its group comes earlier, so slots 1 to
      // 3 hold its current position. The satellite's origin follows it in every set-up, whatever
      // was in the X0 slots.
      grp.Pivot_Position = slots(grp.Pivot_Atom, 1);
      for (int i = 1; i <= 3; ++i) st::xl(X0 + i - 1, iat) = grp.Pivot_Position(i);
      grp.Origin = grp.Pivot_Position;
      // When both atoms are the same, the direction point comes from the pivot's X0 slots, since
      // its own position would give a zero vector below.
      if (grp.Direction_Atom == grp.Pivot_Atom) grp.Direction_Position = slots(grp.Pivot_Atom, X0);
      if (grp.Direction_Atom == 0) {
        grp.Theta = Rigid_Groups(grp.Reference).Theta;
        grp.Phi = Rigid_Groups(grp.Reference).Phi;
      } else {
        if (grp.Direction_Atom != grp.Pivot_Atom)
          grp.Direction_Position = slots(grp.Direction_Atom, 1);
        V3 d;
        // The vector runs from the direction point to the pivot, so the satellite's z axis
        // continues that line beyond the pivot. Only its angles are used; the length r is dropped,
        // and Chi stays as read from its slot.
        for (int i = 1; i <= 3; ++i) d(i) = grp.Pivot_Position(i) - grp.Direction_Position(i);
        float r = 0.0f;
        m3::Point_Cartesian_To_Spherical(apply(c.mfc, d), r, grp.Theta, grp.Phi);
      }
      st::xl(THETA, iat) = grp.Theta;
      st::xl(PHI, iat) = grp.Phi;
      break;
    }
    default:
      sink(fio::format("(A,I2,A)", {" => Group No", g, " unknown option"}));
      stop_with(" abs(P6) must be equal to: 1, 2, 3, 4 OR 5");
  }
  // Comes after the switch because frame and satellite groups replace the angles read from the
  // slots.
  build_rotations(grp);
}

// Internal coordinates, Cartesian offset and fractional position of atom
// iat of group g; returns false for a molecule atom.
bool place_atom(const Phase_Context& c, int g, int iat) {
  const Rigid_Group_Type& grp = Rigid_Groups(g);
  const int kind = std::abs(grp.Kind);
  if (kind == MOLECULE_GROUP) return false;
  float r = st::xl(9, iat), theta = st::xl(10, iat), phi = st::xl(11, iat);
  V3 x;
  if (kind == FRAME_GROUP) {
    // Removes the origin, goes to Cartesian axes and projects on the frame columns, which gives
    // the coordinates inside the group. Their spherical form is what the slots keep from now on.
    V3 v = slots(iat, 1);
    for (int i = 1; i <= 3; ++i) v(i) -= grp.Origin(i);
    const V3 w = apply_t(TLS_Groups(g).Frame, apply(c.mfc, v));
    m3::Point_Cartesian_To_Spherical(w, r, theta, phi);
    st::xl(9, iat) = r;
    st::xl(10, iat) = theta;
    st::xl(11, iat) = phi;
    // The slots now hold spherical coordinates, and later cycles read them
    // so.
    st::Mag(iat) = 0;
    V3 u;
    m3::Point_Spherical_To_Cartesian(r, theta, phi, u);
    x = apply(TLS_Groups(g).Frame, u);
  } else {
    // Tells how slots 9 to 11 are to be read: 1 is Cartesian, 2 cylindrical, and other values
    // spherical. The slots keep their input form here; only the local copies become spherical.
    const int coords = st::Mag(iat);
    if (coords == 1 || coords == 2) {
      V3 v{{r, theta, phi}};
      if (coords == 2) m3::Point_Cylindrical_To_Cartesian(r, theta, phi, v);
      m3::Point_Cartesian_To_Spherical(v, r, theta, phi);
    }
    const float s = std::sin(theta);
    // Chi is a turn about the group's z axis, so adding it to the azimuth equals multiplying by
    // Chi_Rotation: phi 0.2 and Chi 0.5 give 0.7. That is why only Rotation is applied next.
    // Atom_Spherical keeps phi without Chi.
    const V3 u{{r * s * std::cos(phi + grp.Chi), r * s * std::sin(phi + grp.Chi), r * std::cos(theta)}};
    x = apply(grp.Rotation, u);
  }
  Atom_Spherical(1, iat) = r;
  Atom_Spherical(2, iat) = theta;
  Atom_Spherical(3, iat) = phi;
  for (int i = 1; i <= 3; ++i) Atom_Cartesian_Offset(i, iat) = x(i);
  const V3 f = apply(c.mcf, x);
  for (int i = 1; i <= 3; ++i) st::xl(i, iat) = f(i) + grp.Origin(i);
  return true;
}

// Mass of atom iat added to the centre of its group (or of the reference
// group of a satellite, with the offset taken from the reference origin).
void add_mass(int g, int iat) {
  const Rigid_Group_Type& grp = Rigid_Groups(g);
  int owner = g;
  V3 x{{Atom_Cartesian_Offset(1, iat), Atom_Cartesian_Offset(2, iat), Atom_Cartesian_Offset(3, iat)}};
  if (std::abs(grp.Kind) == SATELLITE_GROUP) {
    owner = grp.Reference;
    // The satellite's offsets start at its pivot atom, so the pivot's own offset is added. It is
    // available because the pivot was placed earlier in the same pass.
    for (int i = 1; i <= 3; ++i) x(i) += Atom_Cartesian_Offset(i, grp.Pivot_Atom);
  }
  Rigid_Group_Type& o = Rigid_Groups(owner);
  // The sub-code of the owner decides, not that of the satellite: only an owner with sub-code 1
  // collects masses.
  if (o.Subcode != 1 || std::abs(grp.Kind) == MOLECULE_GROUP) return;
  std::string symbol = chemical_symbol(st::Typ(iat));
  float m = 0.0f;
  int missing = 0;
  Element_Mass(symbol, m, missing);
  if (missing != 0) {
    sink(fio::format("(3A)", {" => Undefined atom : ", plat::fixed(st::Typ(iat), 4),
                              " in centre of mass calculations"}));
    stop_with(" Problem with IPG=1 option");
  }
  Atom_Mass(iat) = m;
  const float total = o.Total_Mass + m;
  // Running weighted mean, in Cartesian coordinates from the owner's origin: 12 at 0 followed by
  // 16 at 1.4 gives 22.4 / 28 = 0.8. Total_Mass must be updated after the loop, which needs the
  // old total. The test avoids dividing by zero.
  if (total > 0.0f)
    for (int i = 1; i <= 3; ++i) o.Mass_Centre(i) = (o.Mass_Centre(i) * o.Total_Mass + x(i) * m) / total;
  o.Total_Mass = total;
}

V3 fractional_centre(const Phase_Context& c, const Rigid_Group_Type& g) {
  V3 f = apply(c.mcf, g.Mass_Centre);
  for (int i = 1; i <= 3; ++i) f(i) += g.Origin(i);
  return f;
}

// The U to beta conversion of free atom iat.
void convert_free_atom(const Phase_Context& c, int iat) {
  float sum = 0.0f;
  for (int s = 13; s <= 18; ++s) sum += std::abs(st::xl(s, iat));
  // With all six tensor slots practically zero there is nothing to convert, and slot 7 keeps its
  // value.
  if (sum < 1.0e-7f) return;
  // 1 marks Cartesian U values in slots 13 to 18, and 0 marks values that are already beta; other
  // values stop the run.
  const int flag = plat::nint(st::xl(7, iat));
  if (flag != 0 && flag != 1) {
    sink("Error in converting atomic temperature factors");
    stop_with("Parameter xl(iat,15) is 1 (Uij)");
  }
  if (flag == 1) {
    st::Dum = 1;
    FVec<double, 6> u;
    for (int k = 1; k <= 6; ++k) u(k) = st::xl(12 + k, iat);
    const FVec<double, 6> b = U_Cart_To_Beta(u, c.mcf);
    for (int k = 1; k <= 6; ++k) st::xl(12 + k, iat) = static_cast<float>(b(k));
  }
  if (st::xl(8, iat) < 0.0f) {
    const std::string first = fio::format("(3A)", {"==> Converting ", "Uij", " factors into Betaij factors"});
    const std::string betas = fio::format("(A,6F10.5)", {" Betaij: ", st::xl(13, iat), st::xl(14, iat),
                                                         st::xl(15, iat), st::xl(16, iat),
                                                         st::xl(17, iat), st::xl(18, iat)});
    fio::write(LISTING, "(A)", {first});
    fio::write(LISTING, "(A)", {betas});
    if (flag != 0) sink(first);
    sink(betas);
  }
  // Marks the tensor as beta. Without this, the next set-up would convert the already converted
  // values again.
  st::xl(7, iat) = 0.0f;
}

void tls_report(const Phase_Context& c, int g) {
  const Rigid_Group_Type& grp = Rigid_Groups(g);
  const TLS_Group_Type& t = TLS_Groups(g);
  const V3 centre = fractional_centre(c, grp);
  fio::write(LISTING, "(2A,3F6.3)", {" ==> TLS option: coord. ", "of centre of mass:", centre(1), centre(2), centre(3)});
  const float l = RAD2_TO_DEG2, s = RAD_TO_DEG;
  // S in the order 11 22 33 12 13 23 21 31 32.
  fio::write(LISTING,
             "('    |',3(f6.4,' '),'|    |', 3(f6.2,' '),'|    |',3(f6.4,' '),'|',/,"
             "' T= |       ',2(f6.4,' '),'| L= |       ',2(f6.2,' '),'| S= |', 3(f6.4,' '),'|'/"
             "'    |              ',(f6.4,' '),'|    |              ',(f6.2,' '),'|    |', 3(f6.4,' '),'|')",
             {t.T(1), t.T(4), t.T(5), t.L(1) * l, t.L(4) * l, t.L(5) * l, t.S(1) * s, t.S(4) * s, t.S(5) * s,
              t.T(2), t.T(6), t.L(2) * l, t.L(6) * l, t.S(7) * s, t.S(2) * s, t.S(6) * s,
              t.T(3), t.L(3) * l, t.S(8) * s, t.S(9) * s, t.S(3) * s});
  sink(fio::format("(2A,3F7.3)", {" ==> TLS option: coord.", " of centre of mass:", centre(1), centre(2), centre(3)}));
  sink(fio::format("(1X,2X,'|',3(f6.4,1X),'|',1X,2X,'|', 3(f6.2,1X),'|',1X,2X,'|',3(f6.4,1X),'|')",
                   {t.T(1), t.T(4), t.T(5), t.L(1) * l, t.L(4) * l, t.L(5) * l, t.S(1) * s, t.S(4) * s, t.S(5) * s}));
  sink(fio::format("(1X,'T=|',7X,2(f6.4,1X),'|',1X,'L=|',7X,2(f6.2,1X),'|',1X,'S=|',3(f6.4,1X),'|')",
                   {t.T(2), t.T(6), t.L(2) * l, t.L(6) * l, t.S(7) * s, t.S(2) * s, t.S(6) * s}));
  sink(fio::format("(1X,2X,'|',14X,(f6.4,1X),'|',1X,2X,'|',14X,(f6.2,1X),'|',1X,2X,'|', 3(f6.4,1X),'|')",
                   {t.T(3), t.L(3) * l, t.S(8) * s, t.S(9) * s, t.S(3) * s}));
  Write_TLS_Eigen_Listing(grp.Prefix, t.T, t.L, g, LISTING, SUMMARY, st::ICYCLE, st::NCY);
}

// Listing lines of a group atom of a listed group.
void group_header(const Phase_Context& c, int g) {
  const Rigid_Group_Type& grp = Rigid_Groups(g);
  // The sign is kept here, since only groups with a negative kind are listed. Kind -4 matches none
  // of the tests below and prints nothing.
  const int kind = grp.Kind;
  if (kind == -1 || kind == -3 || kind == -5) {
    sink(" ");
    sink(fio::format("(1X,A,A2,A,I2)", {"==> Standard option : rigid-body group ", grp.Prefix, " Nr ", g}));
    fio::write(LISTING, "(/,A,A2,A,I2)", {" ==> Standard option : rigid-body group ", grp.Prefix, " Nr ", g});
  }
  if (kind == -3) both(" ==> Generating spherical coordinates");
  if (kind == -2) {
    const int dir = grp.Direction_Atom == 0 ? grp.Pivot_Atom : grp.Direction_Atom;
    both(fio::format("(A,A2,A,I2,A,A6,A,A6,A,I2)",
                     {" ==> Satellite group ", grp.Prefix, " Nr ", g, "  -> reference atoms : (",
                      label6(grp.Pivot_Atom), ",", label6(dir), ") of group Nr ", grp.Reference}));
  }
  if (kind != -4)
    both(fio::format("(A,A2,A,3F6.3,3(A,F6.3))", {" ", grp.Prefix, " :", grp.Origin(1), grp.Origin(2),
                                                   grp.Origin(3), "    Theta :", grp.Theta, "  Phi :",
                                                   grp.Phi, "  Chi :", grp.Chi}));
  if (kind == -5) tls_report(c, g);
  if (kind == -1 || kind == -3 || kind == -5)
    both(" Nr   X     Y     Z     Biso      D     Alpha     Rz");
}

// Lines of an atom of a listed satellite group.
void satellite_line(const Phase_Context& c, int g, int iat) {
  const Rigid_Group_Type& grp = Rigid_Groups(g);
  const int n = Atom_Sequence(iat);
  const int pivot = grp.Pivot_Atom;
  const int np = Atom_Sequence(pivot);
  const V3 x = slots(iat, 1);
  auto dist = [&](const V3& a, const V3& b) {
    V3 d;
    for (int i = 1; i <= 3; ++i) d(i) = a(i) - b(i);
    return m3::Transformed_Length(c.mfc, d);
  };
  const float phi = Atom_Spherical(3, iat);
  const std::string plain =
      fio::format("(1X,I2,3F6.3,F8.3,2(A,I2),2(A,F6.3))",
                  {n, x(1), x(2), x(3), st::xl(4, iat), " D(", n, "-", np, ") :",
                   dist(x, grp.Pivot_Position), "                      RZ:", phi});
  // Without a direction atom there is no third point, so no angle can be given.
  if (grp.Direction_Atom == 0) {
    both(plain);
    return;
  }
  const float d1 = dist(x, grp.Pivot_Position);
  const float d2 = dist(grp.Pivot_Position, grp.Direction_Position);
  const float d3 = dist(x, grp.Direction_Position);
  auto zero = [&](int a, int b) {
    both(" **** The distance (" + std::string(plat::trimmed(label6(a))) + ")-(" +
         std::string(plat::trimmed(label6(b))) + ") is zero ****");
  };
  if (d1 < 1.0e-6f) zero(iat, pivot);
  if (d2 < 1.0e-6f) {
    both(" *** PB of distance in the main chain ***");
    zero(grp.Direction_Atom, pivot);
  }
  if (d3 < 1.0e-6f) zero(iat, grp.Direction_Atom);
  float angle = 0.0f;
  if (d1 >= 1.0e-6f && d2 >= 1.0e-6f) {
    // Law of cosines for the angle at the pivot: distances d1 = 3, d2 = 4 and d3 = 5 give q = 0
    // and 90 degrees. The clamp keeps rounding from pushing q outside the range of the arc cosine
    // for points on a line.
    float q = (d1 * d1 + d2 * d2 - d3 * d3) / (2.0f * d2 * d1);
    q = std::min(1.0f, std::max(-1.0f, q));
    angle = quarzel::math::Acos_Deg(q);
  }
  // The angle is also zero when it could not be computed above, and then the line without an angle
  // is printed.
  if (std::abs(angle) > 1.0e-7f)
    both(fio::format("(' ',i2,3f6.3,f8.3,' D(',i2,'-',i2,') :',f6.3,' (',i2,'-',i2,'-',i2,') :',f8.3,' RZ:',f6.3)",
                     {n, x(1), x(2), x(3), st::xl(4, iat), n, np, d1, n, np,
                      Atom_Sequence(grp.Direction_Atom), angle, phi}));
  else
    both(plain);
}

}  // namespace
}  // namespace tls_setup

void Setup_TLS_Groups(int ip, int iph, int atom_count, int offset) {
  if (!TLS_Banner_Written) {
    TLS_Banner_Written = true;
    const std::string title = "Rigid-body-constraints / TLS option  Version 2.0 (January 2005)";
    const std::string credit = "Rigid-body groups with TLS thermal motion of the refinement engine";
    const std::string rule(72, '=');
    tls_setup::sink(" ");
    tls_setup::sink(std::string(8, ' ') + title);
    tls_setup::sink(" ");
    tls_setup::sink(std::string(4, ' ') + credit);
    tls_setup::sink(std::string(4, ' ') + rule);
    fio::write(tls_setup::LISTING, "(/,8X,A,/,/,4X,A,/,4X,A,/)", {title, credit, rule});
  }
  Groups_Set_Up(iph) = true;
  ++TLS_Setup_Count;
  if (atom_count > st::MAX_ATOMS || offset < 0 || offset + atom_count > st::MAX_ATOMS)
    tls_setup::stop_with(fio::format("(A,I3)", {" Number of atoms greater than the maximum:", st::MAX_ATOMS}));

  tls_setup::Phase_Context c{ip, iph, atom_count, offset, st::Phase_Cell_Record(iph).Cr_Orth_cel,
                  st::Phase_Cell_Record(iph).Orth_Cr_cel};
  // Group and molecule numbers run on across phases, so the totals of the earlier phases are the
  // starting point for this one.
  const Group_Counts before = Groups_Of_Earlier_Phases(iph);
  Groups_Before(iph) = before.groups;
  int g = Groups_Before(iph);
  int molecules = before.molecules;
  const int first_molecule = molecules;

  if (!TLS_Orientation_Done) {
    const std::string name = st::Phase_File_Code(iph) + ".ort";
    plat::io::OpenSpec spec;
    spec.file = name;
    spec.status = plat::io::Status::Unknown;
    // Each phase has its own unit, 140 for phase 1. Once the orientation file is done, later
    // set-ups no longer open it.
    plat::io::open(139 + iph, spec);
  }

  // First pass: groups, positions, masses.
  for (int k = 1; k <= atom_count; ++k) {
    const int iat = offset + k;
    bool ok = true;
    Split_Group_Label(st::Atom_Label(iat), Atom_Prefix(iat), Atom_Sequence(iat), &ok);
    const int number = Atom_Sequence(iat);
    Atom_Group(iat) = 0;
    Atom_TLS_Block(iat) = 0;
    Atom_Mass(iat) = 0.0f;
    if (ok && number == 0) {
      // A free atom has no group origin, so its offset is its full Cartesian position. It does not
      // close the current group: a later atom with the same prefix still joins it.
      const tls_setup::V3 x = tls_setup::apply(c.mfc, tls_setup::slots(iat, 1));
      for (int i = 1; i <= 3; ++i) Atom_Cartesian_Offset(i, iat) = x(i);
      continue;
    }
    if (ok && number == 1) {
      if (g + 1 > MAX_RIGID_GROUPS)
        tls_setup::stop_with(fio::format("(A,I3)", {"  Number of groups greater than maximum: ", MAX_RIGID_GROUPS}));
      ++g;
      tls_setup::open_group(c, g, iat, molecules);
    }
    const std::string& prefix = g > 0 ? Rigid_Groups(g).Prefix : std::string(GROUP_PREFIX_LENGTH, ' ');
    // The test against Groups_Before catches a phase whose first group label does not have number
    // 1; otherwise the atom could join the last group of an earlier phase.
    if (!ok || g == Groups_Before(iph) || Atom_Prefix(iat) != prefix) tls_setup::label_error(prefix);
    const Rigid_Group_Type& grp = Rigid_Groups(g);
    Atom_Group(iat) = g;
    // A satellite moves with its reference group's TLS tensors, so its atoms point to that block.
    // The reference is already open, which makes its flag final here.
    const int owner = std::abs(grp.Kind) == SATELLITE_GROUP ? grp.Reference : g;
    if (TLS_Groups(owner).Flag) Atom_TLS_Block(iat) = TLS_Groups(owner).First_Param;
    if (!tls_setup::place_atom(c, g, iat)) {
      ++Molecule_Atom_Count(molecules);
      continue;
    }
    tls_setup::add_mass(g, iat);
  }
  // Together with Groups_Before this bounds the phase's groups: Groups_Before + 1 to Groups_After.
  Groups_After(iph) = g;
  Molecule_Group_Count(iph) = molecules - first_molecule;

  if (c.listed) {
    tls_setup::sink(" ");
    tls_setup::sink(fio::format("(A,I2)", {"==========> Phase ", iph}));
    fio::write(tls_setup::LISTING, "(/,A,I2)", {" ==========> Phase ", iph});
  }
  for (int j = Groups_Before(iph) + 1; j <= g; ++j) {
    const Rigid_Group_Type& grp = Rigid_Groups(j);
    if (std::abs(grp.Kind) == FRAME_GROUP && grp.Subcode == 1) {
      const tls_setup::V3 f = tls_setup::fractional_centre(c, grp);
      fio::write(tls_setup::LISTING, "(/,A,I2,A,F8.1,A)", {" => Mass of RBG no.: ", j, " is ", grp.Total_Mass, " atomic units"});
      fio::write(tls_setup::LISTING, "(A,3F9.4,/)", {" => Fractional coordinates of the Center of Mass:", f(1), f(2), f(3)});
    }
  }

  // Second pass: free atoms and listings.
  for (int k = 1; k <= atom_count; ++k) {
    const int iat = offset + k;
    const int gi = Atom_Group(iat);
    if (gi == 0) {
      if (st::xl(6, iat) < 0.0f)
        tls_setup::both(fio::format("(1X,A,3F6.3,A,F6.3)", {tls_setup::label6(iat), st::xl(1, iat), st::xl(2, iat),
                                                 st::xl(3, iat), "  Biso:", st::xl(4, iat)}));
      tls_setup::convert_free_atom(c, iat);
      continue;
    }
    const int kind = Rigid_Groups(gi).Kind;
    if (kind >= 0) continue;
    // The group atom comes first among its members, so the header precedes their lines.
    if (Atom_Sequence(iat) == 1) tls_setup::group_header(c, gi);
    if (kind == -1 || kind == -3 || kind == -5)
      tls_setup::both(fio::format("(1X,I2,3F6.3,4F8.3)", {Atom_Sequence(iat), st::xl(1, iat), st::xl(2, iat),
                                               st::xl(3, iat), st::xl(4, iat), Atom_Spherical(1, iat),
                                               Atom_Spherical(2, iat), Atom_Spherical(3, iat)}));
    else if (kind == -2)
      tls_setup::satellite_line(c, gi, iat);
  }
}

}  // namespace engine::strfac
