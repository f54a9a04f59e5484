// The propagation vectors of a phase and the echo of its distance, angle and
// moment constraints.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/prepare/prepare_symmetry.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/magnetic/propagation_vectors.h"
#include "quarzel/symmetry/symmetry_lattice.h"
#include "quarzel/symmetry/symmetry_operators.h"

namespace engine::prepare {

namespace st = engine::state;
namespace sy = quarzel::symmetry;
namespace io = plat::io;

// Settles which propagation vectors of a phase count as distinct and writes them, and separately
// the phase's soft constraints, as text records. For the vectors the order matters: the lattice
// letter comes first, then the equivalence flags, then the marks of unused vectors that rest on
// those flags, and last the listing that reads the marks. Both tables outlive the call and are
// indexed by vector and phase. The constraint echo changes no state; it sends full details to the
// listing and a shorter form to the summary.
plat::FArray<int, 2> K_Equiv_Flag(st::MAX_KVECTORS, st::MAX_PHASES);
plat::FArray<int, 2> K_Vector_Used(st::MAX_KVECTORS, st::MAX_PHASES);

// The helpers of this file, apart from those of the sources compiled with it.
namespace prepare_symmetry_echo {
namespace {

void Out(int unit, std::string_view text) { io::write_record(unit, text); }

std::string F(std::string_view fmt, std::initializer_list<plat::fio::OutItem> items) {
  return plat::fio::format(fmt, items);
}

// Strips the padding of a stored label so that it can stand inside a sentence.
std::string Label(const std::string& label) { return std::string(plat::trimmed(label)); }

// The line of operation number n (a rotation code, negative for the
// rotation times the inversion) with translation t; nothing for a number
// outside the rotation table.
void Operation_Line(int n, const plat::FVec<float, 3>& t) {
  const int a = std::abs(n);
  // A code of 0 or beyond 36 writes no row, so the column heading may stand alone above it.
  if (a < 1 || a > 36) return;
  int itnum = 0;
  std::string text;
  if (a > 24) {
    // Codes 25 to 36 are the hexagonal rotations, numbered from 1 in their own text table, with
    // the inverted ones 12 places further on: 27 gives 3 and -27 gives 15.
    itnum = n > 0 ? a - 24 : a - 12;
    text = sy::Rotation_Texts_Hexagonal(itnum);
  } else {
    // The other codes index the cubic table directly, with the inverted ones 24 places further on:
    // 5 gives 5 and -5 gives 29.
    itnum = n > 0 ? a : a + 24;
    text = sy::Rotation_Texts_Cubic(itnum);
  }
  // The text is brought to 14 characters before it is right-adjusted, which keeps the translations
  // in one column whatever the length of the rotation part.
  Out(LISTING_CHANNEL, F("(a,i2,a)", {"     (", itnum, ") "}) + plat::adjustr(plat::fixed(text, 14)) +
                           " + {" + F("(3f8.4)", {t(1), t(2), t(3)}) + "}");
}

// The heading of one kind of constraint on both files.
void Heading(std::string_view text, int iph) {
  const std::string line = std::string(text) + F("(i3)", {iph});
  Out(LISTING_CHANNEL, "");
  Out(LISTING_CHANNEL, line);
  Out(LISTING_CHANNEL, "");
  Out(SUMMARY_CHANNEL, line);
}

const char* OPERATION_COLUMNS = "    ITnum  Rotation part       Associated Translation";

// The lattice letter against which the vectors of phase iph are compared
// with their opposites: that of the phase's space group, or, for a phase
// described by a magnetic space group (whose space-group record is copied
// from the magnetic group without a letter), that of the group's
// translations without time reversal.
std::string K_Lattice(int iph) {
  const auto& group = st::Phase_Space_Group(iph);
  // The stored letter is used unless the phase is magnetic and its letter is blank; only that
  // combination goes on to derive one from the centring vectors.
  if (!st::Magnetic_Group_Phase(iph) || group.Lattice_Type != ' ') return std::string(1, group.Lattice_Type);
  const auto& magnetic = st::Phase_Magnetic_Group(iph);
  // Column 1 holds the null translation.
  const int stored = static_cast<int>(magnetic.Centring_Vectors.extent(2));
  // The count is limited by the columns really stored, less the null translation, and by the size
  // of the local array. N_Centring = 2 with 4 stored columns gives n = 1, and N_Centring = 0 gives
  // 0 rather than -1.
  int n = std::clamp(std::min(magnetic.N_Centring, stored) - 1, 0, quarzel::symmetry::MAX_CENTRING_VECTORS);
  plat::FArray<float, 2> vectors(3, quarzel::symmetry::MAX_CENTRING_VECTORS);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= 3; ++i) vectors(i, j) = magnetic.Centring_Vectors(i, j + 1);
  // Preset to P before the call, which receives the letter together with the n non-null vectors
  // copied above.
  std::string letter(1, 'P');
  quarzel::symmetry::Lattice_Symbol_From_Centrings(n, vectors, letter);
  return letter;
}

}  // namespace
}  // namespace prepare_symmetry_echo

void Propagation_Vectors_Echo(int iph) {
  const int nvk = st::Nvk(iph);
  // Without vectors nothing is written, and the flags of this phase keep whatever they held.
  if (nvk == 0) return;
  const int n = std::min(nvk, st::MAX_KVECTORS);
  // A negative count skips the flags and, as n is then negative too, the listing loop; only the
  // headings below are written.
  if (nvk > 0) {
    const std::string lattice = prepare_symmetry_echo::K_Lattice(iph);
    for (int i = 1; i <= n; ++i) {
      const plat::FVec<float, 3> k{{st::Kvec(1, i, iph), st::Kvec(2, i, iph), st::Kvec(3, i, iph)}};
      // Each vector starts as used, so a mark from an earlier call for the same phase does not
      // survive.
      K_Vector_Used(i, iph) = 1;
      K_Equiv_Flag(i, iph) = quarzel::magnetic::K_Equiv_Minus_K(k, lattice) ? 1 : 0;
    }
    // The second half of a list augmented with the -K vectors repeats the
    // first half; a vector equivalent to its opposite is there twice.
    if (st::Nvk_Was_Negative(iph) == 'Y')
      for (int i = n / 2 + 1; i <= n; ++i)
        if (K_Equiv_Flag(i, iph) == 1) K_Vector_Used(i, iph) = 0;
  }

  prepare_symmetry_echo::Out(LISTING_CHANNEL, "");
  // Only 'N' selects the plain heading. Both headings print nvk itself, whereas the list below
  // them stops at MAX_KVECTORS.
  if (st::Nvk_Was_Negative(iph) == 'N') {
    prepare_symmetry_echo::Out(LISTING_CHANNEL, prepare_symmetry_echo::F("(a,i3)", {" => Number of propagation vectors [K] = ", nvk}));
  } else {
    prepare_symmetry_echo::Out(LISTING_CHANNEL, " => The list of [K] vectors has been augmented with [-K]");
    prepare_symmetry_echo::Out(LISTING_CHANNEL, "");
    prepare_symmetry_echo::Out(LISTING_CHANNEL, "");
    prepare_symmetry_echo::Out(LISTING_CHANNEL,
        prepare_symmetry_echo::F("(a,i3,a)", {" => Number of propagation vectors [K]+[-K] = ", nvk,
                       " -> The effective number may be lower if some Ks are equivalent to -K"}));
  }
  for (int i = 1; i <= n; ++i) {
    std::string line = prepare_symmetry_echo::F("(a,i3,3f8.4)", {" => Vector [K]: ", i, st::Kvec(1, i, iph), st::Kvec(2, i, iph),
                                          st::Kvec(3, i, iph)});
    if (K_Vector_Used(i, iph) == 0) line += " -> Not used (eq. to a previous k-vector)";
    prepare_symmetry_echo::Out(LISTING_CHANNEL, line);
    prepare_symmetry_echo::Out(LISTING_CHANNEL, prepare_symmetry_echo::F("(a,i3,3f8.2)", {"          Code: ", i, st::Kvec_Mult(1, i, iph),
                                            st::Kvec_Mult(2, i, iph), st::Kvec_Mult(3, i, iph)}));
  }
}

void Soft_Constraints_Echo(int iph) {
  // The count is capped at the size of the constraint tables; a count of 0 or less leaves out the
  // whole section, heading included. Angles and moments follow the same rule.
  const int nd = std::min(st::Dis(iph), st::NCONST);
  if (nd > 0) {
    prepare_symmetry_echo::Heading(" => Constraints on distances for phase", iph);
    for (int k = 1; k <= nd; ++k) {
      // Built once because the same sentence goes to both files, while the operation rows go to
      // the listing alone.
      const std::string line = "    Distance between " + prepare_symmetry_echo::Label(st::Dist_Labels(1, k, iph)) + " and " +
                               prepare_symmetry_echo::Label(st::Dist_Labels(2, k, iph)) + " is " +
                               prepare_symmetry_echo::F("(f9.5)", {st::Dist_Value(k, iph)}) + " with standard error: " +
                               prepare_symmetry_echo::F("(f9.5)", {st::Dist_Sigma(k, iph)});
      prepare_symmetry_echo::Out(LISTING_CHANNEL, line);
      prepare_symmetry_echo::Out(LISTING_CHANNEL, " -> The following operation will be applied to the second atom:");
      prepare_symmetry_echo::Out(LISTING_CHANNEL, prepare_symmetry_echo::OPERATION_COLUMNS);
      prepare_symmetry_echo::Operation_Line(st::Dist_Sym(k, iph), {{st::Dist_Trans(1, k, iph), st::Dist_Trans(2, k, iph),
                                             st::Dist_Trans(3, k, iph)}});
      prepare_symmetry_echo::Out(SUMMARY_CHANNEL, line);
    }
    // Written once after the last distance, since the summary has no operation rows and must refer
    // the reader to the listing.
    prepare_symmetry_echo::Out(SUMMARY_CHANNEL, "    (See output file *.OUT for symmetry details)");
  }

  const int na = std::min(st::Ang(iph), st::NCONST);
  if (na > 0) {
    prepare_symmetry_echo::Heading(" => Constraints on angles for phase", iph);
    for (int k = 1; k <= na; ++k) {
      const std::string line = "    Angle between atoms " + prepare_symmetry_echo::Label(st::Angle_Labels(1, k, iph)) + ", " +
                               prepare_symmetry_echo::Label(st::Angle_Labels(2, k, iph)) + " and " +
                               prepare_symmetry_echo::Label(st::Angle_Labels(3, k, iph)) + " is " +
                               prepare_symmetry_echo::F("(f9.5)", {st::Angle_Value(k, iph)}) + " with standard error: " +
                               prepare_symmetry_echo::F("(f9.5)", {st::Angle_Sigma(k, iph)});
      prepare_symmetry_echo::Out(LISTING_CHANNEL, line);
      prepare_symmetry_echo::Out(LISTING_CHANNEL, " -> The following operation will be applied to the second and third atoms:");
      prepare_symmetry_echo::Out(LISTING_CHANNEL, prepare_symmetry_echo::OPERATION_COLUMNS);
      // The first atom is taken as it stands; j = 1 is the operation of the second atom and j = 2
      // that of the third, each with its own translation.
      for (int j = 1; j <= 2; ++j)
        prepare_symmetry_echo::Operation_Line(st::Angle_Sym(j, k, iph),
                       {{st::Angle_Trans(1, j, k, iph), st::Angle_Trans(2, j, k, iph),
                         st::Angle_Trans(3, j, k, iph)}});
      prepare_symmetry_echo::Out(SUMMARY_CHANNEL, line);
    }
    prepare_symmetry_echo::Out(SUMMARY_CHANNEL, "    (See output file *.OUT for symmetry details)");
  }

  const int nm = std::min(st::Mom(iph), st::NCONST);
  if (nm > 0) {
    prepare_symmetry_echo::Heading(" => Constraints on magnetic moments for phase", iph);
    for (int k = 1; k <= nm; ++k) {
      const std::string line = "    Moment of " + prepare_symmetry_echo::Label(st::Moment_Label(k, iph)) + " is " +
                               prepare_symmetry_echo::F("(f8.3)", {st::Moment_Value(k, iph)}) + " with standard error: " +
                               prepare_symmetry_echo::F("(f8.5)", {st::Moment_Sigma(k, iph)});
      // A moment has no symmetry operation to show, so both files get the same text and the
      // summary needs no reference to the listing.
      for (int unit : {LISTING_CHANNEL, SUMMARY_CHANNEL}) {
        prepare_symmetry_echo::Out(unit, line);
        prepare_symmetry_echo::Out(unit, "");
      }
    }
  }
}

}  // namespace engine::prepare
