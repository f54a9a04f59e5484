// The viewer structure file of a phase: header, cell and box, the drawing
// instructions of the phase name, the atoms with their bond, connectivity
// and polyhedron instructions; magnetic phases continue with the magnetic
// block (viewer_magnetic.cpp).
#include <cstdlib>
#include <string>

#include "engine/export/structure_exports.h"
#include "engine/export/viewer_detail.h"
#include "engine/export/viewer_file.h"
#include "engine/output/final_results.h"
#include "engine/state/job_files.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::exports {

namespace st = engine::state;
namespace fio = plat::fio;
namespace io = plat::io;
using namespace viewer_detail;

namespace {

constexpr int VIEWER_UNIT_BASE = 130;

// ATOM records, then the BOND, CONN and POLY records of the phase.  The
// positions are those of the atom table: for a phase described by symmetry
// modes the final output has already put the distorted positions there.
void Write_Atoms(int unit, int phase, int offset) {
  const int nat = st::Nat(phase);
  const int n = st::ATOM_INFO_LENGTH;
  const int jbt = std::abs(st::Jbt(phase));
  const bool magnetic_phase = jbt == 10 || jbt == 15 || st::Jbt(phase) == -6;
  for (int j = 1; j <= nat; ++j) {
    const int a = offset + j;
    const std::string info = plat::fixed(st::Atom_Info(a), n);
    const std::string up = Upper(info);
    const int bond = plat::index_of(up, "BOND"), conn = plat::index_of(up, "CONN"),
              poly = plat::index_of(up, "POLY"), hash = plat::index_of(up, "#");
    const int last = bond > 0 ? bond - 1 : conn > 0 ? conn - 1 : poly > 0 ? poly - 1 : n;
    const std::string kept = Colour_Kept_Text(Cut(info, hash + 1, last));
    const Vec3 x{{st::xl(1, a), st::xl(2, a), st::xl(3, a)}};
    // The species of a magnetic atom of a crystal-and-magnetic phase is a
    // magnetic ion code: its leading "M" is not part of the element.
    const int first = magnetic_phase && (st::N_t(a) == 1 || st::N_t(a) == 3) ? 2 : 1;
    fio::write(unit, "(a,a,2x,a,2x,3f9.5,a,a)",
               {"ATOM ", plat::fixed(st::Atom_Label(a), st::ATOM_LABEL_LENGTH), Element_Symbol(st::Typ(a), first),
                x(1), x(2), x(3), "  ", plat::trimmed(kept)});
  }
  for (int j = 1; j <= nat; ++j) {
    const std::string info = plat::fixed(st::Atom_Info(offset + j), n);
    if (plat::is_blank(info)) continue;
    const std::string up = Upper(info);
    for (std::string_view key : {"BOND", "CONN", "POLY"})
      if (const int at = plat::index_of(up, key); at > 0) fio::write(unit, "(a)", {Cut(info, at, n)});
  }
}

std::string Phase_File_Name(int n) {
  return st::Phase_File_Code(n) + ".dvs";
}

}  // namespace

void Write_Viewer_File(int phase, int atom_offset, int unit, int mode) {
  if (phase < 1 || phase > st::MAX_PHASES) return;
  const Drawing_Lines drawing = Drawing_Instructions(phase);
  const std::string symbol = plat::fixed(st::Space_Group_Symbol(phase), st::SPACE_GROUP_SYMBOL_LENGTH);
  if (mode == 0 || mode == -1) {
    fio::write(unit, "(a)", {FILE_HEAD});
    fio::write(unit, "(a,a)", {"!Title: ", plat::fixed(st::Phase_Name(phase), st::PHASE_NAME_LENGTH)});
    if (mode == 0 || st::Cen(phase) == 2)
      fio::write(unit, "(a,a)", {"SPACEG ", symbol});
    else
      fio::write(unit, "(a,a)", {"SPACEG ", std::string(1, Lattice_Letter(phase)) + " 1"});
    Write_Cell_Records(unit, phase, false);
    Write_Drawing_Records(unit, drawing);
    if (mode == 0) {
      Write_Atoms(unit, phase, atom_offset);
      return;
    }
  } else if (mode == -10) {
    fio::write(unit, "(a)", {FILE_HEAD});
    fio::write(unit, "(a,a)", {"!Title: ", plat::trimmed(st::Phase_Name(phase))});
    Write_Combined_Symmetry(unit, phase);
    Write_Cell_Records(unit, phase, true);
    Write_Drawing_Records(unit, drawing);
    Write_Atoms(unit, phase, atom_offset);
  }
  Write_Magnetic_Block(unit, phase, atom_offset, mode);
}

void Write_Cycle_Viewer_Files() {
  int offset = 0;
  for (int n = 1; n <= st::Nph; ++n) {
    const int jbt = std::abs(st::Jbt(n));
    int mode = jbt == 10 ? -10 : 0;
    int host = 0;
    if (jbt == 1 || jbt == 5) {
      host = engine::output::Viewer_Host_Phase(n);
      mode = host > 0 ? host : -1;
    }
    if (host > 0) {
      Write_Viewer_File(n, offset, VIEWER_UNIT_BASE + host, mode);
    } else {
      const std::string name = Phase_File_Name(n);
      const int unit = VIEWER_UNIT_BASE + n;
      if (io::open(unit, {name, io::Status::Replace, io::Action::Write}) == 0)
        Write_Viewer_File(n, offset, unit, mode);
      else
        st::Write_Line(" => Error opening file: " + name);
    }
    offset += st::Nat(n);
  }
  for (int n = 1; n <= st::Nph; ++n)
    if (io::is_connected(VIEWER_UNIT_BASE + n)) io::close(VIEWER_UNIT_BASE + n);
}

}  // namespace engine::exports
