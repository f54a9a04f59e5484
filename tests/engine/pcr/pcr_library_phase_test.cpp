// The library's PCR phase reader against the engine's PCR reader: for every
// phase of a whole PCR file, the cell, the space-group symbol, the atom
// labels, coordinates, B and occupancies (and the betas of the atoms the
// library reads as anisotropic) agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/state/phase_profile_tables.h"
#include "pcr_fixture.h"
#include "pcr_job_texts.h"
#include "quarzel/atoms/atom_types.h"
#include "quarzel/formats/formats_pcr_phase.h"
#include "quarzel/formats/formats_state.h"

namespace {

using namespace pcr_test;
namespace qf = quarzel::formats;

// The file's lines as the library holds them (132 characters each).
plat::FArray<std::string, 1> lines_of(const std::string& text, int& n) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(plat::fixed(l, 132));
  n = static_cast<int>(v.size());
  plat::FArray<std::string, 1> a(static_cast<long>(v.size()));
  for (long i = 1; i <= a.extent(); ++i) a(i) = v[static_cast<std::size_t>(i - 1)];
  return a;
}

struct Library_Phase {
  quarzel::cell::Cell_Type cell;
  quarzel::symmetry::Space_Group_Type group;
  quarzel::atoms::Atom_List_Type atoms;
};

Library_Phase library_phase(const std::string& text, int phase) {
  int n = 0;
  const auto lines = lines_of(text, n);
  Library_Phase r;
  qf::Clear_Formats_Error();
  qf::Read_PCR_Phase(lines, n, r.cell, r.group, r.atoms, std::nullopt, phase);
  EXPECT_FALSE(qf::Error_Flag) << phase << ": " << qf::Error_Message;
  return r;
}

class Pcr_Library_Phase : public Pcr_File {
 protected:
  // Reads text with the engine, then every phase with the library, and
  // compares.  Phases whose symbol line has no "<--Space" marker (a
  // magnetic symbol line) give the library no space group: their symbols
  // are not compared.
  void compare(const std::string& text, const std::vector<int>& no_marker = {}) {
    ASSERT_EQ(read(text), 0) << testing::PrintToString(errors());
    int offset = 0;
    for (int iph = 1; iph <= st::Nph; ++iph) {
      const Library_Phase lib = library_phase(text, iph);
      const auto& cell = st::Phase_Cell_Record(iph);
      for (int k = 1; k <= 3; ++k) {
        EXPECT_FLOAT_EQ(lib.cell.Edges(k), cell.Edges(k)) << iph << " edge " << k;
        EXPECT_FLOAT_EQ(lib.cell.Angles(k), cell.Angles(k)) << iph << " angle " << k;
      }
      const auto& group = st::Phase_Space_Group(iph);
      if (std::find(no_marker.begin(), no_marker.end(), iph) == no_marker.end()) {
        EXPECT_EQ(lib.group.HM_Symbol, group.HM_Symbol) << iph;
        EXPECT_EQ(lib.group.Number, group.Number) << iph;
        EXPECT_EQ(lib.group.Multiplicity, group.Multiplicity) << iph;
      } else {
        EXPECT_EQ(lib.group.Number, 0) << iph;
      }
      ASSERT_EQ(lib.atoms.N_Atoms, st::Nat(iph)) << iph;
      for (int j = 1; j <= st::Nat(iph); ++j) {
        const auto& a = lib.atoms.Atoms(j);
        const int e = offset + j;
        const std::string tag = std::to_string(iph) + " atom " + std::to_string(j);
        EXPECT_EQ(plat::trimmed(a.Label), plat::trimmed(st::Atom_Label(e))) << tag;
        for (int k = 1; k <= 3; ++k) EXPECT_FLOAT_EQ(a.X(k), st::xl(k, e)) << tag << " x" << k;
        EXPECT_FLOAT_EQ(a.Biso, st::xl(4, e)) << tag;
        EXPECT_FLOAT_EQ(a.Occupancy, st::xl(5, e)) << tag;
        if (a.Thermal_Kind == "aniso") {
          for (int k = 1; k <= 6; ++k) EXPECT_FLOAT_EQ(a.U(k), st::xl(12 + k, e)) << tag << " beta" << k;
        }
      }
      offset += st::Nat(iph);
    }
  }
};

TEST_F(Pcr_Library_Phase, OnePatternTwoPhasesWithAtoms) {
  compare(TWO_PHASE_ATOM_JOB);
  ASSERT_EQ(st::Nph, 2);
  ASSERT_EQ(st::Nat(1), 5);
  EXPECT_EQ(plat::trimmed(st::Atom_Label(5)), "Zn1");
  EXPECT_FLOAT_EQ(st::xl(26, 4), 1.1f);
  // The library reads betas of N_t 2 only; the engine of N_t 2 and 3.
  const Library_Phase lib = library_phase(TWO_PHASE_ATOM_JOB, 1);
  EXPECT_EQ(lib.atoms.Atoms(1).Thermal_Kind, "aniso");
  EXPECT_FLOAT_EQ(lib.atoms.Atoms(1).U(5), 0.0002f);
  EXPECT_EQ(lib.atoms.Atoms(3).Thermal_Kind, "isotr");
  EXPECT_FLOAT_EQ(st::xl(17, 3), 0.0007f);
  EXPECT_EQ(st::Phase_Space_Group(2).Multiplicity, 192);
}

TEST_F(Pcr_Library_Phase, TwoPatternsTwoPhasesWithoutAtoms) {
  put("d1.dat", "");
  put("d2.dat", "");
  // Phase 2's symbol line reads "<--Magnetic Space group symbol".
  compare(TWO_PATTERN_JOB, {2});
  EXPECT_EQ(st::Nph, 2);
  EXPECT_EQ(st::Phase_Space_Group(2).Number, 2);
}

TEST_F(Pcr_Library_Phase, TwoPatternsWithAtoms) {
  put("d1.dat", "");
  put("d2.dat", "");
  const std::string text = two_pattern_atom_job();
  compare(text, {2});
  ASSERT_EQ(st::Nat(1), 2);
  const Library_Phase lib = library_phase(text, 1);
  EXPECT_EQ(lib.atoms.Atoms(1).Thermal_Kind, "aniso");
  EXPECT_FLOAT_EQ(st::xl(13, 1), 0.003f);
}

}  // namespace
