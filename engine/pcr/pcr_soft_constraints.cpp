// Soft distance, angle and moment constraints at the end of a phase block,
// tied to the atoms of the phase by their labels.
#include <string>

#include "engine/pcr/pcr_lines.h"
#include "engine/pcr/pcr_reader.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/math/strings_findfmt.h"

namespace engine::pcr {

namespace st = engine::state;
namespace qs = quarzel::strings;
using namespace detail;

namespace {

// Refuses a count beyond the tables (NCONST per phase).
bool Count_Fits(int iph, int n, const char* what) {
  // A count equal to NCONST still fits. Zero or a negative count passes too, and the loops over it
  // then do not run.
  if (n <= st::NCONST) return true;
  Set_Error({Free_Format_Line({std::string(" Too many soft ") + what + " constraints in phase: ", iph,
                               " # limited to: ", st::NCONST})});
  return false;
}

// For each atom of the phase in order, fills the atom numbers of the
// constraints that still lack one of their nl atoms.
template <typename Labels, typename Atoms>
void Match_Atoms(int iph, int first, int n, int nl, const Labels& labels, Atoms& atoms) {
  // Atom numbers run on through the phases: with 5 atoms in phase 1 and 3 in phase 2, first is 5
  // for phase 2 and a goes from 6 to 8.
  for (int a = first + 1; a <= first + st::Nat(iph); ++a) {
    const std::string& label = st::Atom_Label(a);
    for (int k = 1; k <= n; ++k) {
      // An atom number of 0 means not found yet. A complete constraint is left alone, but while
      // one label is still open a later atom with an equal label replaces a number already set:
      // for labels A and B and atoms A, A, B numbered 6, 7, 8 the result is 7 and 8.
      bool complete = true;
      for (int j = 1; j <= nl; ++j) complete = complete && atoms(j, k, iph) != 0;
      if (complete) continue;
      // No break after a hit, so a constraint naming the same label twice gets both numbers from
      // one atom.
      for (int j = 1; j <= nl; ++j)
        if (label == labels(j, k, iph)) atoms(j, k, iph) = a;
    }
  }
}

}  // namespace

// Reads distances, angles and moments in that order, the order of their lines in the file; the
// first failure returns and leaves the rest unread.
void Read_PCR_Soft_Constraints(int iph) {
  int first = 0;
  for (int p = 1; p < iph; ++p) first += st::Nat(p);
  // Checked before any line is read, because the counts bound the table index k below.
  if (!Count_Fits(iph, st::Dis(iph), "distance") || !Count_Fits(iph, st::Ang(iph), "angle") ||
      !Count_Fits(iph, st::Mom(iph), "moment"))
    return;

  const int nd = st::Dis(iph);
  for (int k = 1; k <= nd; ++k) {
    std::string l1 = plat::blank(st::ATOM_LABEL_LENGTH), l2 = l1;
    if (!Data_Line("66ifffff", {&l1, &l2, &st::Dist_Sym(k, iph), &st::Dist_Trans(1, k, iph),
                                &st::Dist_Trans(2, k, iph), &st::Dist_Trans(3, k, iph),
                                &st::Dist_Value(k, iph), &st::Dist_Sigma(k, iph)})) {
      Name_Count("Dis", nd, "distance constraints of phase " + std::to_string(iph));
      return;
    }
    st::Dist_Labels(1, k, iph) = plat::fixed(l1, st::ATOM_LABEL_LENGTH);
    st::Dist_Labels(2, k, iph) = plat::fixed(l2, st::ATOM_LABEL_LENGTH);
    // Cleared before matching: a number left from earlier would make the constraint look complete
    // and Match_Atoms would skip it.
    st::Dist_Atoms(1, k, iph) = st::Dist_Atoms(2, k, iph) = 0;
    // A sigma of 0 or below becomes 1.0e-5, so the stored value is always positive.
    if (st::Dist_Sigma(k, iph) < 1.0e-8f) st::Dist_Sigma(k, iph) = 1.0e-5f;
  }
  // Runs only once every line has been read, so a failed line leaves the earlier constraints
  // without atom numbers.
  if (nd > 0) Match_Atoms(iph, first, nd, 2, st::Dist_Labels, st::Dist_Atoms);

  const int na = st::Ang(iph);
  for (int k = 1; k <= na; ++k) {
    std::string l[3] = {"    ", "    ", "    "};
    if (!Data_Line("444iiffffffff",
                   {&l[0], &l[1], &l[2], &st::Angle_Sym(1, k, iph), &st::Angle_Sym(2, k, iph),
                    &st::Angle_Trans(1, 1, k, iph), &st::Angle_Trans(2, 1, k, iph),
                    &st::Angle_Trans(3, 1, k, iph), &st::Angle_Trans(1, 2, k, iph),
                    &st::Angle_Trans(2, 2, k, iph), &st::Angle_Trans(3, 2, k, iph),
                    &st::Angle_Value(k, iph), &st::Angle_Sigma(k, iph)})) {
      Name_Count("Ang", na, "angle constraints of phase " + std::to_string(iph));
      return;
    }
    for (int j = 1; j <= 3; ++j) {
      st::Angle_Labels(j, k, iph) = plat::fixed(l[j - 1], st::ATOM_LABEL_LENGTH);
      st::Angle_Atoms(j, k, iph) = 0;
    }
    if (st::Angle_Sigma(k, iph) < 1.0e-7f) st::Angle_Sigma(k, iph) = 1.0e-4f;
  }
  if (na > 0) Match_Atoms(iph, first, na, 3, st::Angle_Labels, st::Angle_Atoms);

  // Moments keep their label alone, with no atom number looked up here, and their sigma stays as
  // read.
  for (int k = 1; k <= st::Mom(iph); ++k) {
    std::string label = plat::blank(st::ATOM_LABEL_LENGTH);
    if (!Data_Line("6ff", {&label, &st::Moment_Value(k, iph), &st::Moment_Sigma(k, iph)})) {
      Name_Count("Mom", st::Mom(iph), "moment constraints of phase " + std::to_string(iph));
      return;
    }
    st::Moment_Label(k, iph) = plat::fixed(label, st::ATOM_LABEL_LENGTH);
  }
}

}  // namespace engine::pcr
