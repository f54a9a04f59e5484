// The ".atm" file of a phase: the atoms of the whole cell generated from the
// asymmetric unit by the phase's symmetry, one named line per atom image of
// a crystal phase, and for a magnetic phase the moment that each image
// carries, turned by the operator's moment matrix, with its phase.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/export/structure_exports.h"
#include "engine/export/viewer_detail.h"
#include "engine/output/frame_tools.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math_trig.h"
#include "quarzel/symmetry/symmetry_operators.h"

namespace engine::exports {

namespace {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

constexpr int ATM_UNIT = 22;
constexpr int MAX_IMAGES = 384;
constexpr float UPPER = 0.99999f;
constexpr float SAME = 0.0002f;

using Point = std::array<float, 3>;

// Whether the phase's group is centrosymmetric with its inversion applied
// apart from the reduced operators, and its centre: the origin for Cen 2,
// the group's centre when the inversion lies off the origin (its partners
// are then summed operator by operator, with Cen 1).
bool Centric(int phase, Point& centre) {
  centre = Point{};
  if (st::Cen(phase) == 2) return true;
  const auto& sg = st::Phase_Space_Group(phase);
  if (sg.Centre_Code != 0 || sg.Num_Reduced_Ops <= 0 || st::Nsym(phase) != 2 * sg.Num_Reduced_Ops) return false;
  for (int i = 0; i < 3; ++i) centre[static_cast<std::size_t>(i)] = sg.Centre(i + 1);
  return true;
}

// The coordinate brought into [0, 0.99999) by subtracting its floor; a
// result at 0.99999 or above becomes 0 (one more cell).
float Into_Cell(float v) {
  float r = v - std::floor(v);
  if (r >= UPPER) r = 0.0f;
  return r;
}

// The same, with the whole number of cells added to v kept in shift (so
// that the value written is v + shift within 0.00001).
float Into_Cell(float v, int& shift) {
  const float f = std::floor(v);
  float r = v - f;
  // A value too large for a cell count (or not a number) moves no cell.
  shift = std::fabs(f) < 1.0e9f ? -static_cast<int>(f) : 0;
  if (r >= UPPER) {
    r = 0.0f;
    shift -= 1;
  }
  return r;
}

bool Near(const Point& p, const Point& q) {
  return std::fabs(p[0] - q[0]) <= SAME && std::fabs(p[1] - q[1]) <= SAME && std::fabs(p[2] - q[2]) <= SAME;
}

bool Known(const std::vector<Point>& list, const Point& p) {
  for (const auto& q : list)
    if (Near(p, q)) return true;
  return false;
}

bool Magnetic_Phase(int phase) {
  const int j = std::abs(st::Jbt(phase));
  return j == 1 || j == 5 || j == 10 || (j == 15 && st::Jdi(phase) != 2);
}

using Matrix = std::array<std::array<float, 3>, 3>;

// An operator applied to the atoms: rotation, translation, and the operator
// lines of the magnetic table whose moment matrix and phase it takes (the
// line of its own place when that holds a matrix, else the line of the
// operator it derives from).
struct Magnetic_Op {
  Matrix r{};
  Point t{};
  int own = 1, source = 1;
};

std::vector<Magnetic_Op> Magnetic_Operators(int phase) {
  const auto& sg = st::Phase_Space_Group(phase);
  std::vector<Magnetic_Op> ops;
  const int n = std::min({sg.Num_Reduced_Ops, sg.Multiplicity, static_cast<int>(sg.Ops.extent()), st::MAX_SYM_OPS});
  if (std::abs(st::Jbt(phase)) == 5 || n <= 0) {
    Magnetic_Op op;
    for (int i = 0; i < 3; ++i) op.r[i][i] = 1.0f;
    ops.push_back(op);
    return ops;
  }
  for (int k = 1; k <= n; ++k) {
    Magnetic_Op op;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) op.r[i][j] = static_cast<float>(sg.Ops(k).Rot(i + 1, j + 1));
      op.t[i] = sg.Ops(k).Tr(i + 1);
    }
    op.own = op.source = k;
    ops.push_back(op);
  }
  // The inversion-related operators, applied explicitly: -R and 2c - t
  // brought into [0, 1), c the centre of symmetry (the origin for Cen 2).
  Point centre{};
  if (Centric(phase, centre))
    for (int k = 1; k <= n && n + k <= st::MAX_SYM_OPS; ++k) {
      Magnetic_Op op = ops[static_cast<std::size_t>(k - 1)];
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) op.r[i][j] = -op.r[i][j];
        const float t = 2.0f * centre[i] - op.t[i];
        op.t[i] = t - std::floor(t);
      }
      op.own = n + k;
      op.source = k;
      ops.push_back(op);
    }
  return ops;
}

// Moment matrix and phase of operator op for the atom's matrix set; the
// identity and 0 when the atom has no set.
void Moment_Matrix(int phase, const Magnetic_Op& op, int set, Matrix& m, float& ph) {
  m = Matrix{};
  ph = 0.0f;
  int code = 0;
  if (set >= 1 && set <= st::MAX_OP_MATRICES) {
    int line = op.own;
    if (st::Mag_Rot_Index(phase, set, line) == 0) line = op.source;
    code = st::Mag_Rot_Index(phase, set, line);
    ph = st::Mag_Rot_Phase(phase, set, line);
  }
  int d = std::abs(code);
  const float s = code < 0 ? -1.0f : 1.0f;
  if (d < 1 || d > 36) d = 1;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      m[i][j] = s * static_cast<float>(quarzel::symmetry::Rotation_Table(d, i + 1, j + 1));
}

Point Turn(const Matrix& m, const Point& v) {
  Point r{};
  for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return r;
}

void Write_Magnetic_Atoms(int u, int phase, int atom_offset) {
  namespace vd = viewer_detail;
  const int jbt = st::Jbt(phase), jdi = st::Jdi(phase);
  const bool helical = std::abs(jbt) == 5;
  const bool spherical = jbt == -1 || jbt == -10 || jbt == -15;
  const bool only_moment_atoms = (std::abs(jbt) == 10 || std::abs(jbt) == 15) && std::abs(jdi) == 1;
  const std::vector<Magnetic_Op> ops = Magnetic_Operators(phase);
  const int first_atom = atom_offset + 1;
  for (int k = 1; k <= st::Nat(phase); ++k) {
    const int a = atom_offset + k;
    if (only_moment_atoms && st::N_t(a) != 1 && st::N_t(a) != 3) continue;
    const std::string label = plat::fixed(st::Atom_Label(a), 6);
    const std::string typ = plat::fixed(st::Typ(a), 4);
    const vd::Moment_Parts moment = spherical ? vd::Spherical_Moment(phase, a) : vd::Stored_Moment(a);
    const Point R{moment.R(1), moment.R(2), moment.R(3)}, I{moment.I(1), moment.I(2), moment.I(3)};
    int v = st::Vek(a);
    if (v < 1 || v > st::MAX_KVECTORS) v = 1;
    const int vector_number = std::max(1, std::abs(st::Vek(a)));
    const Point x{st::xl(1, a), st::xl(2, a), st::xl(3, a)};
    std::vector<Point> kept;
    for (const auto& op : ops) {
      if (static_cast<int>(kept.size()) >= MAX_IMAGES) break;
      Point p{};
      std::array<int, 3> T{};
      for (int i = 0; i < 3; ++i)
        p[i] = Into_Cell(op.r[i][0] * x[0] + op.r[i][1] * x[1] + op.r[i][2] * x[2] + op.t[i], T[i]);
      if (Known(kept, p)) continue;
      kept.push_back(p);
      Matrix m;
      float op_phase;
      Moment_Matrix(phase, op, st::Mag(a), m, op_phase);
      const Point r = Turn(m, R), im = Turn(m, I);
      float ph = st::xl(12, a);
      if (st::Nvk(phase) != 0)
        for (int i = 0; i < 3; ++i) ph += static_cast<float>(T[i]) * st::Kvec(i + 1, v, phase);
      if (st::Mag(a) != 0) ph += op_phase;
      const float biso = st::xl(4, a);
      if (helical) {
        fio::write(u, "(a,a,1x,5f9.5,5x,a)", {"ATOM ", label, p[0], p[1], p[2], biso, 1.0f, typ});
        if (st::Irf(phase, 1) != 0) {
          fio::write(u, "(a,i3,1x,6f9.3,f9.5)",
                     {"MK_P ", vector_number, r[0], r[1], r[2], im[0], im[1], im[2], ph});
        } else {
          // The part of the moment along the cone axis (angles of the
          // phase's first atom), as components along the cell edges.
          const auto& cell = st::Phase_Cell_Record(phase);
          engine::output::Vec3 axial;
          engine::output::Sph_Moment_Cart_Components(
              st::xl(6, a) * quarzel::math::Cos_Deg(st::xl(7, a)), st::xl(9, first_atom), st::xl(10, first_atom),
              cell.Orth_Cr_cel, cell.Edges, axial);
          fio::write(u, "(a,i3,1x,6f9.3,f9.5)",
                     {"MK_P ", 1, axial(1), axial(2), axial(3), 0.0f, 0.0f, 0.0f, 0.0f});
          fio::write(u, "(a,i3,1x,6f9.3,f9.5)", {"MK_P ", 2, r[0], r[1], r[2], im[0], im[1], im[2], ph});
        }
      } else if (jdi != -1) {
        auto mult = [&](int slot) { return st::Xl_Mult(slot, a); };
        fio::write(u, "(a,1x,a,i3,1x,i2,1x,5f8.5,3f8.3,/16x,8f8.2,/,6f8.3,f8.5,/,7f8.2)",
                   {label, typ, st::Mag(a), st::Vek(a), p[0], p[1], p[2], biso, 1.0f, r[0], r[1], r[2], mult(1),
                    mult(2), mult(3), mult(4), mult(5), mult(6), mult(7), mult(8), im[0], im[1], im[2],
                    st::xl(13, a), st::xl(14, a), st::xl(15, a), ph, mult(9), mult(10), mult(11), mult(13),
                    mult(14), mult(15), mult(12)});
      } else if (std::abs(st::Vek(a)) < 2) {
        fio::write(u, "(a,a,1x,5f9.5,5x,a,/a,i3,1x,6f9.3,f9.5)",
                   {"ATOM ", label, p[0], p[1], p[2], biso, 1.0f, typ, "MK_P ", vector_number, r[0], r[1], r[2],
                    im[0], im[1], im[2], ph});
      } else {
        fio::write(u, "(a,i3,1x,6f9.3,f9.5)",
                   {"MK_P ", vector_number, r[0], r[1], r[2], im[0], im[1], im[2], ph});
      }
    }
  }
}

}  // namespace

void Write_Atom_File(int phase, int atom_offset) {
  const bool magnetic = Magnetic_Phase(phase);
  st::Open_Job_File(18, 1, phase);
  if (st::Open_Error_Flag) {
    st::Stop_Warning(st::Open_Error_Text, 1);
    return;
  }
  const int u = ATM_UNIT;
  const int jdi = st::Jdi(phase);
  const auto& cell = st::Phase_Cell_Record(phase);
  const auto& sg = st::Phase_Space_Group(phase);
  // The centring vectors of the group (none beyond the zero vector for a
  // rhombohedral group on rhombohedral axes, whatever its symbol's letter).
  const int n_centring = std::max(1, sg.Centring_Count);
  auto centring = [&](int j, int v) { return sg.Centring_Vectors(j, v); };

  fio::write(u, "(a,i3)", {"TITLE  Atom coordinates of phase no:", phase});
  fio::write(u, "(a,6f11.6)", {"CELL ", cell.Edges(1), cell.Edges(2), cell.Edges(3), cell.Angles(1), cell.Angles(2),
                               cell.Angles(3)});
  fio::write(u, "(a,a)", {"SPGR ", plat::fixed(st::Space_Group_Symbol(phase), st::SPACE_GROUP_SYMBOL_LENGTH)});
  if (magnetic || std::abs(st::Jbt(phase)) == 15) {
    fio::write(u, "(a,i3)", {"JBTV ", 1});
    int l = std::abs(st::Nvk(phase));
    if (st::Nvk_Was_Negative(phase) == 'Y') l /= 2;
    const bool cone = std::abs(st::Jbt(phase)) == 5 && st::Irf(phase, 1) == 0;
    fio::write(u, "(a,i3)", {"VECK ", cone ? l + 1 : l});
    if (cone) {
      fio::write(u, "(a,i1,a,3f9.5)", {"Vk_", 1, " ", 0.0f, 0.0f, 0.0f});
      fio::write(u, "(a,i1,a,3f9.5)", {"Vk_", 2, " ", st::Kvec(1, 1, phase), st::Kvec(2, 1, phase),
                                       st::Kvec(3, 1, phase)});
    }
    for (int k = 1; !cone && k <= l && k <= st::MAX_KVECTORS; ++k) {
      const bool mag = st::Kvec_Moment_Flag(k, phase) != 0;
      const bool dep = st::Kvec_Displacement_Flag(k, phase) != 0;
      const char* tag = mag && dep ? "DEP MAG" : (mag ? "  MAG" : (dep ? "  DEP" : " MAG"));
      fio::write(u, "(a,i1,a,3f9.5,3x,a)", {"Vk_", k, " ", st::Kvec(1, k, phase), st::Kvec(2, k, phase),
                                            st::Kvec(3, k, phase), plat::fixed(tag, 16)});
    }
  }

  if (magnetic) {
    Write_Magnetic_Atoms(u, phase, atom_offset);
    io::close(u);
    return;
  }

  // The reduced operators (the identity alone for a group without them).
  struct Op {
    std::array<std::array<float, 3>, 3> r;
    Point t;
  };
  std::vector<Op> ops;
  const int n = std::min(sg.Num_Reduced_Ops, sg.Multiplicity);
  for (int k = 1; k <= n; ++k) {
    Op op{};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) op.r[i][j] = static_cast<float>(sg.Ops(k).Rot(i + 1, j + 1));
      op.t[i] = sg.Ops(k).Tr(i + 1);
    }
    ops.push_back(op);
  }
  if (ops.empty()) ops.push_back(Op{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}});

  // An image already listed, or one that a centring translation of a listed
  // image gives (the centred copies are added apart), is not listed again.
  auto listed = [&](const std::vector<Point>& kept, const Point& p) {
    if (Known(kept, p)) return true;
    for (int v = 2; v <= n_centring; ++v) {
      Point q{};
      for (int j = 0; j < 3; ++j) q[j] = Into_Cell(p[j] + centring(j + 1, v));
      if (Known(kept, q)) return true;
    }
    return false;
  };
  const bool only_moment_atoms = (std::abs(st::Jbt(phase)) == 10 || std::abs(st::Jbt(phase)) == 15) &&
                                 std::abs(jdi) == 1;
  for (int k = 1; k <= st::Nat(phase); ++k) {
    const int a = atom_offset + k;
    if (only_moment_atoms && st::N_t(a) != 1 && st::N_t(a) != 3) continue;
    const std::string label(plat::trimmed(st::Atom_Label(a)));
    std::vector<Point> kept;
    auto emit = [&](const Point& p) {
      kept.push_back(p);
      if (jdi == -1) return;
      const int c = static_cast<int>(kept.size());
      const std::string name = plat::fixed(label + "_" + std::to_string(c), 10);
      fio::write(u, "(a8,1x,3f8.5)", {name.substr(0, 8), p[0], p[1], p[2]});
    };
    const Point x{st::xl(1, a), st::xl(2, a), st::xl(3, a)};
    for (const auto& op : ops) {
      if (static_cast<int>(kept.size()) >= MAX_IMAGES) break;
      Point p{};
      for (int i = 0; i < 3; ++i)
        p[i] = Into_Cell(op.r[i][0] * x[0] + op.r[i][1] * x[1] + op.r[i][2] * x[2] + op.t[i]);
      if (listed(kept, p)) continue;
      emit(p);
    }
    if (std::abs(jdi) != 2) continue;
    Point centre{};
    if (Centric(phase, centre)) {
      const std::size_t m = kept.size();
      for (std::size_t i = 0; i < m && kept.size() < MAX_IMAGES; ++i) {
        const Point q{Into_Cell(2.0f * centre[0] - kept[i][0]), Into_Cell(2.0f * centre[1] - kept[i][1]),
                      Into_Cell(2.0f * centre[2] - kept[i][2])};
        if (!Known(kept, q)) emit(q);
      }
    }
    const std::size_t m = kept.size();
    for (int v = 2; v <= n_centring; ++v)
      for (std::size_t i = 0; i < m && kept.size() < MAX_IMAGES; ++i) {
        Point q{};
        for (int j = 0; j < 3; ++j) q[j] = Into_Cell(kept[i][j] + centring(j + 1, v));
        if (!Known(kept, q)) emit(q);
      }
  }
  io::close(u);
}

}  // namespace engine::exports
