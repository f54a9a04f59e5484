// The ".atm" file of a phase: the atoms of the whole cell generated from the
// asymmetric unit by the phase's symmetry, one named line per atom image.
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/export/structure_exports.h"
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
#include "quarzel/symmetry/symmetry_lattice.h"

namespace engine::exports {

namespace {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;
namespace qsym = quarzel::symmetry;

constexpr int ATM_UNIT = 22;
constexpr int MAX_IMAGES = 384;
constexpr float UPPER = 0.99999f;
constexpr float SAME = 0.0002f;

using Point = std::array<float, 3>;

// The coordinate brought into [0, 0.99999) by subtracting its floor; a
// result at 0.99999 or above becomes 0 (one more cell).
float Into_Cell(float v) {
  float r = v - std::floor(v);
  if (r >= UPPER) r = 0.0f;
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

}  // namespace

void Write_Atom_File(int phase, int atom_offset) {
  if (Magnetic_Phase(phase)) {
    st::Stop_Warning("Write_Atom_File of magnetic phases is not available yet", 1);
    return;
  }
  st::Open_Job_File(18, 1, phase);
  if (st::Open_Error_Flag) {
    st::Stop_Warning(st::Open_Error_Text, 1);
    return;
  }
  const int u = ATM_UNIT;
  const int jdi = st::Jdi(phase);
  const auto& cell = st::Phase_Cell_Record(phase);
  const auto& sg = st::Phase_Space_Group(phase);
  qsym::Set_Lattice_From_Symbol(plat::fixed(st::Space_Group_Symbol(phase), st::SPACE_GROUP_SYMBOL_LENGTH));
  const auto& lattice = qsym::Lattice_Centring_State;
  const int n_centring = std::max(1, lattice.Centring_Count);

  fio::write(u, "(a,i3)", {"TITLE  Atom coordinates of phase no:", phase});
  fio::write(u, "(a,6f11.6)", {"CELL ", cell.Edges(1), cell.Edges(2), cell.Edges(3), cell.Angles(1), cell.Angles(2),
                               cell.Angles(3)});
  fio::write(u, "(a,a)", {"SPGR ", plat::fixed(st::Space_Group_Symbol(phase), st::SPACE_GROUP_SYMBOL_LENGTH)});
  if (std::abs(st::Jbt(phase)) == 15) {
    fio::write(u, "(a,i3)", {"JBTV ", 1});
    int l = std::abs(st::Nvk(phase));
    if (st::Nvk_Was_Negative(phase) == 'Y') l /= 2;
    fio::write(u, "(a,i3)", {"VECK ", l});
    for (int k = 1; k <= l && k <= st::MAX_KVECTORS; ++k) {
      const bool mag = st::Kvec_Moment_Flag(k, phase) != 0;
      const bool dep = st::Kvec_Displacement_Flag(k, phase) != 0;
      const char* tag = mag && dep ? "DEP MAG" : (mag ? "  MAG" : (dep ? "  DEP" : " MAG"));
      fio::write(u, "(a,i1,a,3f9.5,3x,a)", {"Vk_", k, " ", st::Kvec(1, k, phase), st::Kvec(2, k, phase),
                                            st::Kvec(3, k, phase), plat::fixed(tag, 16)});
    }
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

  const bool drop_duplicates = n_centring == 1;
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
      if (drop_duplicates && Known(kept, p)) continue;
      emit(p);
    }
    if (std::abs(jdi) != 2) continue;
    if (st::Cen(phase) == 2) {
      const std::size_t m = kept.size();
      for (std::size_t i = 0; i < m && kept.size() < MAX_IMAGES; ++i) {
        const Point q{Into_Cell(-kept[i][0]), Into_Cell(-kept[i][1]), Into_Cell(-kept[i][2])};
        if (!Known(kept, q)) emit(q);
      }
    }
    const std::size_t m = kept.size();
    for (int v = 2; v <= n_centring; ++v)
      for (std::size_t i = 0; i < m && kept.size() < MAX_IMAGES; ++i) {
        Point q{};
        for (int j = 0; j < 3; ++j) q[j] = Into_Cell(kept[i][j] + lattice.Centring_Vectors(j + 1, v));
        if (!Known(kept, q)) emit(q);
      }
  }
  io::close(u);
}

}  // namespace engine::exports
