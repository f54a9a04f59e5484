// The site symmetry of an atom on the symmetry file: its site point group,
// the multipliers of the automatic constraints and its complete orbit.
#include <string>

#include "engine/prepare/prepare_atoms.h"
#include "engine/prepare/prepare_symmetry.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/symmetry/symmetry_geometric.h"
#include "quarzel/symmetry/symmetry_optext.h"
#include "quarzel/symmetry/symmetry_site.h"

namespace engine::prepare {

namespace st = engine::state;
namespace sy = quarzel::symmetry;
namespace io = plat::io;

// The helpers of this file, apart from those of the sources compiled with it.
namespace prepare_symmetry_sites {
namespace {

// 192 is the largest general multiplicity of a space group, 48 rotations times 4 centrings, so the
// arrays hold a full orbit of a conventional cell.
constexpr int MAX_ORBIT = 192;
// 48 is the order of the largest crystallographic point group, m-3m, and a site group is no
// larger.
constexpr int MAX_STABILISER = 48;
constexpr int OP_TEXT_LENGTH = 40;
constexpr int SYMBOL_LENGTH = 80;

void Out(std::string_view text) { io::write_record(SYMMETRY_CHANNEL, text); }

}  // namespace
}  // namespace prepare_symmetry_sites

// Does nothing unless st::Sym is 1. The orbit and the stabiliser are worked out before the first
// line is written, because the stabiliser count decides between the general-position sentence and
// the list of operators.
void Site_Symmetry_Block(int iph, int a) {
  if (st::Sym != 1) return;
  const auto& group = st::Phase_Space_Group(iph);
  const std::string& label = st::Atom_Label(a);
  const plat::FVec<float, 3> x{{st::xl(1, a), st::xl(2, a), st::xl(3, a)}};
  // The symmetry routines get the position reduced to the cell, while the heading prints the
  // coordinates as they stand in the parameter table. The orbit below can therefore start from
  // values that differ from the heading by whole cells.
  const plat::FVec<float, 3> p = quarzel::math::Reduce_To_Cell(x);

  int n_orbit = 0, n_stab = 0;
  plat::FArray<float, 2> orbit(3, prepare_symmetry_sites::MAX_ORBIT);
  plat::FArray<int, 1> orbit_ops(prepare_symmetry_sites::MAX_ORBIT);
  sy::Position_Orbit(p, group, n_orbit, orbit, &orbit_ops);
  plat::FArray<int, 1> stab_ops(prepare_symmetry_sites::MAX_STABILISER);
  plat::FArray<float, 2> stab_tr(3, prepare_symmetry_sites::MAX_STABILISER);
  sy::Site_Stabilizer(p, group, n_stab, stab_ops, stab_tr);

  prepare_symmetry_sites::Out("");
  prepare_symmetry_sites::Out(plat::fio::format("(a,a,a,3f10.5,a,i3)", {"  -> Information on Atom: ", plat::fixed(label, 6),
                                                 " at position: ", x(1), x(2), x(3),
                                                 "  Multiplicity: ", Atom_Multiplicity(a)}));
  // The identity leaves every point in place, so a count of 1 is a general position.
  if (n_stab < 2) {
    prepare_symmetry_sites::Out("     The above atom is in a general position (no constraints in atom positions)");
  } else {
    prepare_symmetry_sites::Out("     List of symmetry operators and symmetry elements of the site point group:");
    // Entry 1 is taken as the identity and passed over, so the numbers printed start at 2.
    for (int k = 2; k <= n_stab; ++k) {
      // The operator that leaves the position exactly in place.
      const auto& op = group.Ops(stab_ops(k));
      plat::FVec<float, 3> t;
      // The stabiliser's shift is added to the operator's own translation. For a point at x = 0.5
      // the operator -x gives -0.5, so a shift of 1 is needed and the text describes -x+1, an
      // inversion through the point itself.
      for (int i = 1; i <= 3; ++i) t(i) = op.Tr(i) + stab_tr(i, k);
      std::string text = plat::blank(prepare_symmetry_sites::OP_TEXT_LENGTH), symbol = plat::blank(prepare_symmetry_sites::SYMBOL_LENGTH);
      sy::Op_To_Text(op.Rot, t, text);
      sy::Symbol_From_Op_Text(text, symbol);
      prepare_symmetry_sites::Out(plat::fio::format("(a,i2,a,t20,a,t50,a)",
                            {"     Operator ", k, ": ", text, plat::trimmed(symbol)}));
    }
    // The multipliers are written for special positions alone: slots 1 to 3 belong to the
    // coordinates and 13 to 18 to the anisotropic betas.
    if (st::Aut_Flag) {
      prepare_symmetry_sites::Out(plat::fio::format("(a,3f10.4)", {"     Codes for atom coordinates  (Automatic Constraints):",
                                           st::Xl_Mult(1, a), st::Xl_Mult(2, a), st::Xl_Mult(3, a)}));
      prepare_symmetry_sites::Out(plat::fio::format("(a,6f10.4)",
                            {"     Codes for anisotropic betas (Automatic Constraints):",
                             st::Xl_Mult(13, a), st::Xl_Mult(14, a), st::Xl_Mult(15, a),
                             st::Xl_Mult(16, a), st::Xl_Mult(17, a), st::Xl_Mult(18, a)}));
    }
  }

  prepare_symmetry_sites::Out("");
  prepare_symmetry_sites::Out("     --> Complete orbit of the atom: " + label);
  prepare_symmetry_sites::Out("");
  for (int k = 1; k <= n_orbit; ++k) {
    const int op = orbit_ops(k);
    // An operator number outside 1 to Multiplicity gives an empty symbol instead of an index
    // beyond the table, and the orbit point is still listed.
    const std::string_view symbol =
        op >= 1 && op <= group.Multiplicity ? plat::trimmed(group.Op_Symbols(op)) : std::string_view();
    prepare_symmetry_sites::Out(plat::fio::format("(a,i3,a,t20,3f9.5,4x,a)",
                          {"         " + std::string(plat::trimmed(label)) + "(", k, ")", orbit(1, k),
                           orbit(2, k), orbit(3, k), symbol}));
  }
}

}  // namespace engine::prepare
