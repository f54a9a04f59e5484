// Viewer files of the magnetic domains of a phase: one file per domain with
// the reference moments turned by the domain's operator (and the atoms moved
// by its translation for domains given with one).
#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/export/structure_exports.h"
#include "engine/export/viewer_detail.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_text.h"

namespace engine::exports {

namespace st = engine::state;
namespace fio = plat::fio;
namespace io = plat::io;
using namespace viewer_detail;

// The helpers of this file, apart from those of the sources compiled with it.
namespace domain_files {
namespace {

using Mat3 = plat::FMat<float, 3>;

// Plain matrix times column vector with 1-based indices. The same product turns the positions and
// both parts of a moment, so these all follow one convention.
Vec3 Turned(const Mat3& r, const Vec3& v) {
  Vec3 out;
  for (int i = 1; i <= 3; ++i) out(i) = r(i, 1) * v(1) + r(i, 2) * v(2) + r(i, 3) * v(3);
  return out;
}

void Put(int unit, std::string_view text) { fio::write(unit, "(a)", {text}); }

// Writes one domain to a unit that the caller has already opened and will close. The cell, lattice
// and k records do not depend on the domain: only the moments, and with move also the positions,
// differ between the files of a phase.
void Write_Domain(int unit, int iph, int d, const Mat3& rot, const Vec3& tr, bool move) {
  fio::write(unit, "(a,i2)", {"!   FILE for Dalverin Studio: Magnetic Domain #", d});
  fio::write(unit, "(a,a)", {"!Title: ", plat::fixed(st::Phase_Name(iph), st::PHASE_NAME_LENGTH)});
  const std::string symbol = plat::fixed(st::Space_Group_Symbol(iph), st::SPACE_GROUP_SYMBOL_LENGTH);
  fio::write(unit, "(a,a)", {"SPACEG ", symbol});
  Write_Cell_Records(unit, iph, false);
  Put(unit, " ");
  Put(unit, "{");
  fio::write(unit, "(a,a)", {"LATTICE ", std::string(1, Lattice_Letter(iph))});
  Write_K_Records(unit, iph);
  const auto& lines = st::Magnetic_Group_Lines(iph);
  // The count is held within the stored lines, so the index below stays in range and a negative
  // count acts as 0.
  const int nlines = std::clamp(st::N_Magnetic_Group_Lines(iph), 0, static_cast<int>(lines.size()));
  const bool basis = st::Isy(iph) == -2;
  // With basis functions the atom loop writes the image under each operator itself, so the
  // identity is the only operator the file needs. A phase without group lines gets the same pair.
  if (nlines == 0 || basis) {
    Put(unit, "SYMM  x,y,z");
    Put(unit, "MSYM  u,v,w,0.0");
  } else {
    for (int k = 0; k < nlines; ++k) Put(unit, plat::trimmed(Compact_Line(lines[static_cast<std::size_t>(k)])));
  }

  // Atoms of all phases share one numbering. With 4 atoms in phase 1 and 3 in phase 2, phase 3
  // starts at atom 8.
  int offset = 0;
  for (int p = 1; p < iph; ++p) offset += st::Nat(p);
  bool warned = false;
  for (int g = offset + 1; g <= offset + st::Nat(iph); ++g) {
    Vec3 x{{st::xl(1, g), st::xl(2, g), st::xl(3, g)}};
    if (move) {
      // The order matters: the rotation acts first and the translation is added to the turned
      // position. x is a local copy, so the atom table keeps the reference position for the next
      // domain.
      x = Turned(rot, x);
      for (int i = 1; i <= 3; ++i) x(i) += tr(i);
    }
    const Magnetic_Texts texts = Magnetic_Atom_Texts(g);
    const std::string element = Element_Symbol(st::Typ(g), 2);
    // The sign of the vector number is dropped and 0 becomes 1: -2 gives 2.
    const int vector = std::max(std::abs(st::Vek(g)), 1);
    if (basis) {
      if (st::N_t(g) == 0 || st::N_t(g) == 2) continue;
      for (int k = 1; k <= st::Nsym(iph); ++k) {
        Vec3 y;
        // A failure drops only the remaining operators of this atom; images already written stay.
        // The flag outlives the atom, so this message is not repeated for later ones.
        if (!Operator_Position(iph, k, x, y)) {
          if (!warned) Warn(" => WARNING! Operator " + std::to_string(k) + " beyond the space group: atoms skipped");
          warned = true;
          break;
        }
        const Moment_Parts m = Basis_Moment(iph, g, k, warned);
        Write_Matom(unit, Operator_Label(g, k), element, y, texts.envelope);
        // The moment already belongs to operator k and the header has a single MSYM line, hence
        // matrix number 1 here instead of the atom's own Mag.
        Write_Skp(unit, vector, 1, Turned(rot, m.R), Turned(rot, m.I), st::xl(12, g), texts.kept);
      }
      continue;
    }
    Moment_Parts m;
    // The helix test comes first, so it wins over the spherical form when both settings are
    // present.
    if (st::Hel(iph) == 2)
      m = Helix_Moment(iph, g);
    else if (st::Jbt(iph) == -1)
      m = Spherical_Moment(iph, g);
    else
      m = Stored_Moment(g);
    Write_Matom(unit, plat::fixed(st::Atom_Label(g), st::ATOM_LABEL_LENGTH), element, x, texts.envelope);
    Write_Skp(unit, vector, st::Mag(g), Turned(rot, m.R), Turned(rot, m.I), st::xl(12, g), texts.kept);
  }
  Put(unit, "}");
}

}  // namespace
}  // namespace domain_files

// Returns without a message when the phase is out of range, has no domain set, or its set is
// marked as twins.
void Write_Domain_Files(int iph) {
  if (iph < 1 || iph > st::MAX_PHASES) return;
  const int index = st::Domain_Set_Index(iph);
  if (index < 1 || index > st::MAX_DOMAIN_SETS) return;
  const auto& set = st::Magnetic_Domains(index);
  if (set.Domain_Twin) return;
  const int n = std::clamp(set.Count, 0, st::MAX_DOMAINS);
  for (int d = 1; d <= n; ++d) {
    domain_files::Mat3 rot;
    Vec3 tr;
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) rot(i, j) = static_cast<float>(set.Rotation(i, j, d));
      tr(i) = set.Translation(i, d);
    }
    // Job code "abc", phase 2 and domain 3 give abc_ph2_dom3.dvs. Both numbers are needed to keep
    // the files of one job apart.
    const std::string name = std::string(plat::trimmed(st::Job_Code)) + "_ph" + std::to_string(iph) + "_dom" +
                             std::to_string(d) + ".dvs";
    int unit = 0;
    quarzel::strings::Free_Logical_Unit(unit);
    // A domain whose file cannot be opened is reported and skipped, and the loop goes on with the
    // next one.
    if (unit <= 0 || io::open(unit, {name, io::Status::Replace, io::Action::Write}) != 0) {
      st::Write_Line(" => Error opening file: " + name);
      continue;
    }
    domain_files::Write_Domain(unit, iph, d, rot, tr, set.Domain_Translations);
    io::close(unit);
  }
}

}  // namespace engine::exports
