// The magnetic block of the viewer file: lattice, propagation vectors,
// symmetry operators with their matrices acting on moments, and the
// magnetic atoms with the Fourier coefficients of their moments.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/export/viewer_detail.h"
#include "engine/export/viewer_file.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/math_trig.h"
#include "quarzel/symmetry/symmetry_optext.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace engine::exports {

namespace st = engine::state;
namespace sy = quarzel::symmetry;
namespace fio = plat::fio;
using namespace viewer_detail;
using quarzel::math::Cos_Deg;
using quarzel::math::Sin_Deg;

// Writes the magnetic part of a viewer file: lattice, propagation vectors, symmetry operators
// paired with their action on moments, and atoms with the Fourier coefficients of their moments.
// Write_Magnetic_Block fixes the order of these records and sends phases with |Jbt| = 5 through
// the helix branches instead of the general ones. Write_Symmetry_Records picks a single source of
// operators and needs Symop_To_Magnetic_String where it has just rotations and time-reversal
// signs. Write_Combined_Symmetry stands apart and writes symmetry alone, as generators, operators
// or the space group symbol.
void Symop_To_Magnetic_String(const plat::FMat<int, 3>& rot, int t, std::string& text) {
  const int d = quarzel::math3d::Determinant_Int3(rot);
  // A moment is an axial vector, so an improper rotation acts on it with the opposite sign. The
  // inversion has determinant -1: t = 1 gives s = -1 and the text u,v,w, while t = -1 gives
  // -u,-v,-w.
  const int s = d < 0 ? -t : t;
  plat::FMat<int, 3> m;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) m(i, j) = s * rot(i, j);
  sy::Op_To_Text(m, plat::FVec<float, 3>{}, text);
  const std::size_t n = plat::len_trim(text);
  for (std::size_t i = 0; i < n; ++i) {
    if (text[i] == 'x') text[i] = 'u';
    else if (text[i] == 'y') text[i] = 'v';
    else if (text[i] == 'z') text[i] = 'w';
  }
}

namespace viewer_detail {

namespace {

void Put(int unit, std::string_view text) { fio::write(unit, "(a)", {text}); }

// Returns a copy of the stored lines in use. The count is clamped to the size of the table, so a
// negative count gives an empty list and one too large gives the whole table.
std::vector<std::string> Stored_Lines(int phase) {
  const auto& lines = st::Magnetic_Group_Lines(phase);
  const int n = std::clamp(st::N_Magnetic_Group_Lines(phase), 0, static_cast<int>(lines.size()));
  return {lines.begin(), lines.begin() + n};
}

// Stored SYMM line turned by the inversion at the origin; a line whose
// operator cannot be read is repeated as it is.
std::string Inverted_Line(const std::string& line) {
  const std::string s = plat::adjustl(line);
  // Lines with another keyword pass through unchanged. That suits an MSYM line, because the
  // inversion leaves an axial vector as it is.
  if (Upper(s.substr(0, std::min<std::size_t>(4, s.size()))) != "SYMM") return line;
  plat::FMat<int, 3> rot;
  plat::FVec<float, 3> tr{};
  sy::Op_From_Text(s, 5, rot, &tr);
  // The error flag is global to the symmetry library, so it is copied first and then cleared; left
  // set, it would look like a failure of a later call.
  const bool failed = sy::Error_Flag;
  sy::Clear_Symmetry_Error();
  if (failed) return line;
  // Only the rotation changes sign. Applying the operator after the inversion gives R(-x) + t =
  // -Rx + t, so x,y,z+1/2 becomes -x,-y,-z+1/2.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) rot(i, j) = -rot(i, j);
  std::string text = plat::blank(80);
  sy::Op_To_Text(rot, tr, text);
  return "SYMM " + std::string(plat::trimmed(text));
}

void Identity_Pair(int unit) {
  Put(unit, "SYMM  x,y,z");
  Put(unit, "MSYM  u,v,w,0.0");
}

// Writes operator n and its action on moments as two adjacent records. The index n is not checked
// here; Write_Symmetry_Records keeps it within the operator tables.
void Time_Reversal_Pair(int unit, int phase, int n, int t) {
  const auto& group = st::Phase_Space_Group(phase);
  std::string moment = plat::blank(20);
  Symop_To_Magnetic_String(group.Ops(n).Rot, t, moment);
  Put(unit, "SYMM " + plat::fixed(group.Op_Symbols(n), sy::OP_SYMBOL_LENGTH));
  Put(unit, "MSYM " + std::string(plat::trimmed(moment)) + ",0.0");
}

// The sources are tried in a fixed order and each branch returns, so one set of operators is
// written. If none applies, the identity pair at the end stands in for them.
void Write_Symmetry_Records(int unit, int phase, int mode) {
  if (std::abs(st::Jbt(phase)) == 5) {
    Identity_Pair(unit);
    return;
  }
  const std::vector<std::string> lines = Stored_Lines(phase);
  const bool basis = st::Isy(phase) == -2;
  // Isy = -2 is kept out because Write_Magnetic_Atoms then writes the atoms at every operator
  // position itself. Mode -10 with Isy = 2 is kept out so that the magnetic group below supplies
  // the operators.
  if (!lines.empty() && !basis && !(mode == -10 && st::Isy(phase) == 2)) {
    for (const auto& line : lines) Put(unit, plat::trimmed(Compact_Line(line)));
    // The second pass keeps the order of the lines, so each MSYM line still follows its own SYMM
    // line after the inversion.
    if (st::Cen(phase) == 2)
      for (const auto& line : lines) Put(unit, plat::trimmed(Compact_Line(Inverted_Line(line))));
    return;
  }
  if (mode == -10 && st::Isy(phase) == 2) {
    const auto& g = st::Phase_Magnetic_Group(phase);
    // The smallest of the multiplicity and the two table sizes bounds the loop, so neither symbol
    // table is read past its end.
    const long n = std::min<long>({g.Multiplicity, g.Op_Symbols.extent(), g.Mag_Op_Symbols.extent()});
    for (int k = 1; k <= n; ++k) {
      Put(unit, "SYMM  " + std::string(plat::trimmed(g.Op_Symbols(k))));
      Put(unit, "MSYM  " + std::string(plat::trimmed(g.Mag_Op_Symbols(k))) + ",0.0");
    }
    return;
  }
  // The sign of the first operator decides whether the time-reversal table is used; any value
  // other than 1 leads to the identity pair.
  if (mode == -10 && st::Time_Reversal(phase, 1) == 1) {
    const auto& group = st::Phase_Space_Group(phase);
    const int available = static_cast<int>(std::min<long>({group.Multiplicity, group.Ops.extent(),
                                                           group.Op_Symbols.extent()}));
    const int reduced = std::min({group.Num_Reduced_Ops, available, st::MAX_SYM_OPS});
    for (int k = 1; k <= reduced; ++k) Time_Reversal_Pair(unit, phase, k, st::Time_Reversal(phase, k));
    if (group.Centre_Code == 2) {
      // The sign of the inversion stands right behind those of the reduced operators, and an
      // operator combined with the inversion takes the product of both signs. With 4 reduced
      // operators the inversion sign is entry 5, and operator 6 gets entry 5 times entry 2, so -1
      // and -1 give +1.
      const int inversion = st::Time_Reversal(phase, std::clamp(group.Num_Reduced_Ops, 0, st::MAX_SYM_OPS) + 1);
      for (int k = 1; k <= reduced && k + group.Num_Reduced_Ops <= available; ++k)
        Time_Reversal_Pair(unit, phase, k + group.Num_Reduced_Ops, inversion * st::Time_Reversal(phase, k));
    }
    return;
  }
  Identity_Pair(unit);
}

// Compares atom a only with the atoms from first up to a - 1, by the sum of the three coordinate
// differences. Lattice translations are not removed, so 0.0 and 1.0 count as different places.
bool Same_Site(int first, int a) {
  for (int b = first; b < a; ++b)
    if (std::fabs(st::xl(1, a) - st::xl(1, b)) + std::fabs(st::xl(2, a) - st::xl(2, b)) +
            std::fabs(st::xl(3, a) - st::xl(3, b)) < 0.001f)
      return true;
  return false;
}

Vec3 Position(int a) { return Vec3{{st::xl(1, a), st::xl(2, a), st::xl(3, a)}}; }

// Atoms of a phase of kind 5: a helix whose axes come from the first atom.
void Write_Helix_Atoms(int unit, int phase, int offset) {
  const int nat = st::Nat(phase);
  // The axis angles are read from the first atom, so an empty phase has to leave before that.
  if (nat <= 0) return;
  const auto& cell = st::Phase_Cell_Record(phase);
  const float phi = st::xl(9, offset + 1), theta = st::xl(10, offset + 1);
  const float cp = Cos_Deg(phi), sp = Sin_Deg(phi), ct = Cos_Deg(theta), s_t = Sin_Deg(theta);
  // Cartesian unit vectors of the helix; a moment along them is turned into
  // fractions of the cell edges, then into components along the axes (as
  // for the helices of the other kinds).
  const Vec3 e1{{cp * ct, sp * ct, -s_t}}, e2{{-sp, cp, 0.0f}}, e3{{cp * s_t, sp * s_t, ct}};
  const auto orth = [&](const Vec3& v, float f) {
    Vec3 r;
    for (int i = 1; i <= 3; ++i)
      r(i) = f * cell.Edges(i) *
             (cell.Orth_Cr_cel(i, 1) * v(1) + cell.Orth_Cr_cel(i, 2) * v(2) + cell.Orth_Cr_cel(i, 3) * v(3));
    return r;
  };
  // Must agree with the test in Write_Magnetic_Block, which writes a zero vector ahead of the
  // helix vector in this case. The constant part then refers to vector 1 and the rotating part to
  // vector 2.
  const bool cone = st::Irf(phase, 1) == 0;
  for (int j = 1; j <= nat; ++j) {
    const int a = offset + j;
    const Magnetic_Texts texts = Magnetic_Atom_Texts(a);
    const float m = st::xl(6, a), psi = st::xl(7, a);
    // psi is the angle between the moment and e3: m = 2 and psi = 30 give 1.0 for the rotating
    // part and 1.732 for the constant part along e3.
    const Vec3 R = orth(e1, m * Sin_Deg(psi)), I = orth(e2, m * Sin_Deg(psi));
    float phase_value = st::xl(8, a) + st::xl(12, a);
    // Adds k.r to the phase, with the coordinates of this atom and the first propagation vector.
    for (int i = 1; i <= 3; ++i) phase_value += st::Kvec(i, 1, phase) * st::xl(i, a);
    Write_Matom(unit, plat::fixed(st::Atom_Label(a), st::ATOM_LABEL_LENGTH), Element_Symbol(st::Typ(a), 2),
                Position(a), texts.envelope);
    if (cone) {
      Write_Skp(unit, 1, 1, orth(e3, m * Cos_Deg(psi)), Vec3{}, 0.0f, texts.kept);
      Write_Skp(unit, 2, 1, R, I, phase_value, "", false);
    } else {
      Write_Skp(unit, 1, 1, R, I, phase_value, texts.kept);
    }
  }
}

void Write_Magnetic_Atoms(int unit, int phase, int offset, int mode) {
  const int nat = st::Nat(phase);
  bool warned = false;
  int written = 0;
  for (int j = 1; j <= nat; ++j) {
    const int a = offset + j;
    const Magnetic_Texts texts = Magnetic_Atom_Texts(a);
    const std::string element = Element_Symbol(st::Typ(a), 2);
    // A vector number of 0 becomes 1 and a negative one loses its sign, so -2 refers to vector 2.
    const int vector = std::max(std::abs(st::Vek(a)), 1);
    if (st::Isy(phase) == -2) {
      if (st::N_t(a) == 0 || st::N_t(a) == 2) continue;
      for (int n = 1; n <= st::Nsym(phase); ++n) {
        Vec3 x;
        if (!Operator_Position(phase, n, Position(a), x)) {
          // The flag is shared with Basis_Moment and Table_Moment, so a phase gives one warning,
          // from whichever meets trouble first.
          if (!warned) Warn(" => WARNING! Operator " + std::to_string(n) + " beyond the space group: atoms skipped");
          warned = true;
          break;
        }
        const Moment_Parts m = Basis_Moment(phase, a, n, warned);
        Write_Matom(unit, Operator_Label(a, n), element, x, texts.envelope);
        Write_Skp(unit, vector, 1, m.R, m.I, st::xl(12, a), texts.kept);
      }
      continue;
    }
    if (mode == -10 && st::N_t(a) != 1 && st::N_t(a) != 3) continue;
    // Counts the atoms that pass the filter above, since Table_Moment looks up its entry by this
    // count and not by the atom number. It has to advance before the moment is fetched.
    ++written;
    Moment_Parts m;
    if (st::Hel(phase) == 2)
      m = Helix_Moment(phase, a);
    else if ((mode != -10 && st::Jbt(phase) == -1) || (mode == -10 && st::Jbt(phase) == -10))
      m = Spherical_Moment(phase, a);
    else if (mode == -10 && st::Jbt(phase) == -6)
      m = Table_Moment(phase, written, warned);
    else
      m = Stored_Moment(a);
    // Atoms sharing a site get one MATOM record; a later one adds only its SKP record.
    if (!Same_Site(offset + 1, a))
      Write_Matom(unit, plat::fixed(st::Atom_Label(a), st::ATOM_LABEL_LENGTH), element, Position(a),
                  texts.envelope);
    Write_Skp(unit, vector, st::Mag(a), m.R, m.I, st::xl(12, a), texts.kept);
  }
}

}  // namespace

void Write_Combined_Symmetry(int unit, int phase) {
  const std::string symbol = plat::fixed(st::Space_Group_Symbol(phase), st::SPACE_GROUP_SYMBOL_LENGTH);
  if (st::Isy(phase) == -1) {
    for (const auto& line : Stored_Lines(phase))
      if (plat::index_of(line, "MSYM") == 0) Put(unit, "GENR " + Operator_Part(line));
    if (st::Cen(phase) == 2) Put(unit, "GENR -x,-y,-z");
    // Two generators are enough for F, because their sum is the third centring vector 0,1/2,1/2 up
    // to a whole translation. A primitive lattice adds none.
    switch (Lattice_Letter(phase)) {
      case 'A': Put(unit, "GENR x,y+1/2,z+1/2"); break;
      case 'B': Put(unit, "GENR x+1/2,y,z+1/2"); break;
      case 'C': Put(unit, "GENR x+1/2,y+1/2,z"); break;
      case 'I': Put(unit, "GENR x+1/2,y+1/2,z+1/2"); break;
      case 'R':
        Put(unit, "GENR x+2/3,y+1/3,z+1/3");
        Put(unit, "GENR x+1/3 ,y+2/3,z+2/3");
        break;
      case 'F':
        Put(unit, "GENR x+1/2,y+1/2,z");
        Put(unit, "GENR x+1/2,y,z+1/2");
        break;
      default: break;
    }
  } else if (st::Isy(phase) == 2) {
    Put(unit, "!Symmetry Operators of the Shubnikov Group: " +
                  std::string(plat::trimmed(st::Phase_Magnetic_Group(phase).BNS_Symbol)));
    const auto& group = st::Phase_Space_Group(phase);
    const long n = std::min<long>(group.Multiplicity, group.Op_Symbols.extent());
    for (int k = 1; k <= n; ++k) Put(unit, "SYMM  " + std::string(plat::trimmed(group.Op_Symbols(k))));
  } else {
    fio::write(unit, "(a,a)", {"SPACEG ", symbol});
  }
}

void Write_Magnetic_Block(int unit, int phase, int offset, int mode) {
  const bool helix = std::abs(st::Jbt(phase)) == 5;
  Put(unit, " ");
  Put(unit, "{");
  if (st::Magnetic_Group_Phase(phase) && !helix)
    Put(unit, "LATTICE  P");
  else
    fio::write(unit, "(a,a)", {"LATTICE ", std::string(1, Lattice_Letter(phase))});
  if (helix) {
    if (st::Irf(phase, 1) == 0) Put(unit, "K     0.00000   0.00000   0.00000");
    fio::write(unit, "(a,3f10.5)", {"K  ", st::Kvec(1, 1, phase), st::Kvec(2, 1, phase), st::Kvec(3, 1, phase)});
  } else {
    Write_K_Records(unit, phase);
  }
  Write_Symmetry_Records(unit, phase, mode);
  if (helix)
    Write_Helix_Atoms(unit, phase, offset);
  else
    Write_Magnetic_Atoms(unit, phase, offset, mode);
  Put(unit, "}");
}

}  // namespace viewer_detail

}  // namespace engine::exports
