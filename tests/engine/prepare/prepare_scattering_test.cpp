// The scattering store of job preparation: species of X-ray, electron,
// neutron and magnetic atoms with their report and stops, the X-ray
// coefficients of a user species, and the interpolation in user tables.
// Library values are those of the printed tables (International Tables
// coefficients, anomalous terms at Cu K-alpha1, Sears scattering lengths).
#include "engine/prepare/prepare_scattering.h"

#include <cmath>
#include <limits>

#include "scattering_fixture.h"

namespace scattering_test {
namespace {

namespace pp = engine::prepare;

// Radiation codes, passed as the last argument of Setup_Scattering_Factors. Before it come the
// phase (second), the number of atoms in that phase (third), the number of user entries (fourth)
// and the wavelength index (fifth).
constexpr int XRAY = 0, NEUTRON = 1, ELECTRON = 4;
constexpr int CU = 3;  // wavelength index of Cu K-alpha1

using Species_Setup = Scattering_Job;

// Entries are shared through their symbol, across atoms and phases. Atoms are numbered on from
// phase to phase, so the two atoms of phase 2 are atoms 3 and 4; the entries become fe 1, o 2 and
// si 3.
TEST_F(Species_Setup, XrayPhasesShareEntriesAndPhaseOneStartsAgain) {
  atoms(1, {{"Fe1", "Fe"}, {"O1", "O"}});
  atoms(2, {{"Fe2", "Fe"}, {"Si1", "Si"}});
  pp::Setup_Scattering_Factors(1, 1, 2, 0, CU, XRAY);
  pp::Setup_Scattering_Factors(1, 2, 2, 0, CU, XRAY);
  EXPECT_EQ(st::ATOM_SPECIES(1, 1, 1), 1);
  EXPECT_EQ(st::ATOM_SPECIES(1, 2, 1), 2);
  EXPECT_EQ(st::ATOM_SPECIES(1, 3, 1), 1);  // Fe of phase 2 reuses the entry of phase 1
  EXPECT_EQ(st::ATOM_SPECIES(1, 4, 1), 3);
  EXPECT_EQ(st::N_SPECIES(1), 3);
  EXPECT_EQ(st::SCAT_SYMBOL(1, 1), "fe  ");
  // Stored order: four pairs of A and B, the constant C, f(0) and Z. f(0) is the sum of the A
  // values and C: 11.7695 + 7.3573 + 3.5222 + 2.3045 + 1.0369 = 25.9904.
  const float fe[11] = {11.7695f, 4.7611f,  7.3573f, 0.3072f,  3.5222f, 15.3535f,
                        2.3045f,  76.8805f, 1.0369f, 25.9904f, 26.0f};
  for (int i = 1; i <= 11; ++i) EXPECT_NEAR(st::SCAT_VALUES(i, 1, 1), fe[i - 1], 1.0e-4f) << i;
  EXPECT_FLOAT_EQ(st::SCAT_FP(1, 1), -1.179f);
  EXPECT_FLOAT_EQ(st::SCAT_FPP(1, 1), 3.204f);
  EXPECT_TRUE(listed(" => Scattering coefficients from internal table"));
  EXPECT_TRUE(listed(" => X-ray scattering coeff. (A1, B1, A2,...C, f(0), Z, Dfp,Dfpp)"));
  EXPECT_TRUE(
      listed(" FE     11.7695   4.7611   7.3573   0.3072   3.5222  15.3535   2.3045  "
             "76.8805   1.0369  25.9904  26.0000  -1.1790   3.2040"));
  EXPECT_EQ(count_containing(" FE  "), 1);  // the shared entry is reported once

  // Phase 1 set up again: the numbering restarts after the user entries.
  pp::Setup_Scattering_Factors(1, 1, 2, 0, CU, XRAY);
  // The silicon entry of phase 2 no longer counts. Phases must therefore be set up in order from
  // phase 1, since setting up phase 1 discards the numbering of the later ones.
  EXPECT_EQ(st::N_SPECIES(1), 2);
  EXPECT_EQ(st::ATOM_SPECIES(1, 2, 1), 2);
}

TEST_F(Species_Setup, UserSymbolWinsOverTheLibrary) {
  // The number of user entries is given twice, here and as the fourth argument of the call; the
  // two must agree for new entries to start at 2.
  st::Nsc(1) = 1;
  user_entry(1, "fe");
  // A value the library does not have for iron (11.7695), so that overwriting the user's
  // coefficients would show.
  st::SCAT_VALUES(1, 1, 1) = 5.0f;
  atoms(1, {{"O1", "O"}, {"Fe1", "FE"}});
  pp::Setup_Scattering_Factors(1, 1, 2, 1, CU, XRAY);
  EXPECT_EQ(st::ATOM_SPECIES(1, 1, 1), 2);  // new entries come after the user's
  // "FE" of the atom finds "fe" of the user: the comparison ignores case.
  EXPECT_EQ(st::ATOM_SPECIES(1, 2, 1), 1);
  EXPECT_FLOAT_EQ(st::SCAT_VALUES(1, 1, 1), 5.0f);
  EXPECT_EQ(st::N_SPECIES(1), 2);
  EXPECT_EQ(count_containing(" FE  "), 0);
}

TEST_F(Species_Setup, ChargedIonTakesTheAnomalousTermsOfItsElement) {
  atoms(1, {{"Cu1", "Cu+2"}});
  pp::Setup_Scattering_Factors(1, 1, 1, 0, CU, XRAY);
  // The charge stays in the symbol and selects the ion's own coefficients, while f' and f'' are
  // looked up by atomic number, here 29.
  EXPECT_EQ(st::SCAT_SYMBOL(1, 1), "cu+2");
  EXPECT_FLOAT_EQ(st::SCAT_VALUES(11, 1, 1), 29.0f);
  EXPECT_FLOAT_EQ(st::SCAT_VALUES(1, 1, 1), 11.8168f);
  EXPECT_FLOAT_EQ(st::SCAT_FP(1, 1), -2.019f);
  EXPECT_FLOAT_EQ(st::SCAT_FPP(1, 1), 0.589f);
  // The library's keys carry the sign before the charge digit: the form
  // with the digit first finds no row.
  atoms(1, {{"Cu1", "Cu2+"}});
  EXPECT_EQ(stop_of([] { pp::Setup_Scattering_Factors(1, 1, 1, 0, CU, XRAY); }),
            " Some scattering coefficients NOT FOUND");
  EXPECT_TRUE(listed(" => Scattering coefficients NOT FOUND for * Cu2+ *"));
  EXPECT_TRUE(shown("Scattering coefficients NOT FOUND for * Cu2+ *"));
}

TEST_F(Species_Setup, AnomalousTermsOutsideTheTableAreZero) {
  // Atomic numbers and wavelength indices outside the anomalous table.
  struct Case {
    int z, index;
  };
  // The oxygen row is found by its symbol, so the test does not rely on the order of the library.
  // The assertion below keeps row 0 from being written.
  int o_row = 0;
  for (int r = 1; r <= qs::XRAY_FF_TABLE_ROWS; ++r)
    if (qs::Xray_FF_Table(r).Symbol == "o   ") o_row = r;
  ASSERT_GT(o_row, 0);
  // The first three cases pair a valid wavelength index with an atomic number outside the table;
  // the last two pair oxygen's number 8 with an index just below and just above the valid ones.
  for (const Case c : {Case{0, CU}, Case{99, CU}, Case{-3, CU}, Case{8, 0}, Case{8, 6}}) {
    qs::Xray_FF_Table(o_row).Z = c.z;
    // Preset to 7 so that the zeros expected below must have been written by the setup and cannot
    // be left over.
    st::SCAT_FP(1, 1) = st::SCAT_FPP(1, 1) = 7.0f;
    atoms(1, {{"O1", "O"}});
    pp::Setup_Scattering_Factors(1, 1, 1, 0, c.index, XRAY);
    EXPECT_EQ(st::ATOM_SPECIES(1, 1, 1), 1);
    EXPECT_EQ(st::SCAT_FP(1, 1), 0.0f) << c.z << " " << c.index;
    EXPECT_EQ(st::SCAT_FPP(1, 1), 0.0f) << c.z << " " << c.index;
  }
  // The library table is shared by the tests of the program, so the changed atomic number must be
  // undone. The checks in the loop do not return on failure, so a failed one still gets here.
  qs::Fill_Xray_FF_Table();
}

TEST_F(Species_Setup, ElectronsReportNoAnomalousTermsButKeepThem) {
  atoms(1, {{"Cu1", "Cu+2"}});
  pp::Setup_Scattering_Factors(1, 1, 1, 0, CU, ELECTRON);
  // The store holds the same f' as for X-rays; just the printed line shows zeros for the two
  // anomalous terms. Code that reads the store for electrons still finds -2.019.
  EXPECT_FLOAT_EQ(st::SCAT_FP(1, 1), -2.019f);
  EXPECT_TRUE(listed("    for calculating Electron Diffraction Scattering Factors."));
  EXPECT_EQ(count_containing(" CU+2   11.8168"), 1);
  EXPECT_EQ(count_containing("   0.0000   0.0000"), 1);
}

TEST_F(Species_Setup, XrayObjectsTakeTheSpeciesOfTheirLabel) {
  atoms(1, {{"Fe1", "SPHS"}, {"Fe2", "SPHS"}, {"O1", "SASH"}, {"O2", "SASH"}});
  pp::Setup_Scattering_Factors(1, 1, 4, 0, CU, XRAY);
  // An object is stored as the negative of its entry number, which tells it apart from an ordinary
  // atom using the same entry. Both iron objects share entry 1, hence -1 twice.
  EXPECT_EQ(st::ATOM_SPECIES(1, 1, 1), -1);
  EXPECT_EQ(st::ATOM_SPECIES(1, 2, 1), -1);
  EXPECT_EQ(st::SCAT_SYMBOL(1, 1), "fe  ");
  EXPECT_FLOAT_EQ(st::SCAT_FP(1, 1), -1.179f);
  // "o1" and "o2" are no library keys: an entry each, with zero
  // coefficients, f' = 1 and no symbol.
  EXPECT_EQ(st::ATOM_SPECIES(1, 3, 1), -2);
  // The digit after a one-letter element stays in the key, so O1 and O2 count as two different
  // species. Fe1 and Fe2 both give "fe" and share an entry.
  EXPECT_EQ(st::ATOM_SPECIES(1, 4, 1), -3);
  for (int k : {2, 3}) {
    EXPECT_EQ(st::SCAT_SYMBOL(k, 1), "    ");
    EXPECT_EQ(st::SCAT_FP(k, 1), 1.0f);
    EXPECT_EQ(st::SCAT_VALUES(1, k, 1), 0.0f);
  }
  // Species are counted by entry and objects by atom: fe, o1 and o2 make 3 species for 4 objects.
  EXPECT_EQ(st::N_SPECIES(1), 3);
  EXPECT_EQ(st::N_OBJECTS(1), 4);
  EXPECT_EQ(count_containing(" SPHS   Form-factor of an user-supplied object"), 2);
  EXPECT_EQ(count_containing(" => X-ray chemical Species form-factor associated to the object:"),
            2);
  EXPECT_EQ(count_containing(" SASH   Form-factor of an user-supplied object"), 2);
}

TEST_F(Species_Setup, CrystalAndMagneticNeutronPhase) {
  // With this phase type a magnetic atom is entered twice. The first index of ATOM_SPECIES selects
  // the part: 1 the nuclear entry, 2 the magnetic one.
  st::Jbt(1) = 10;
  atoms(1, {{"Fe1", "MFE3", 1}, {"O1", "O"}});
  pp::Setup_Scattering_Factors(1, 1, 2, 0, CU, NEUTRON);
  EXPECT_EQ(st::ATOM_SPECIES(1, 1, 1), 1);
  EXPECT_EQ(st::SCAT_SYMBOL(1, 1), "FE  ");
  // For neutrons SCAT_FP holds the scattering length instead of f'; the magnetic entry checked
  // below leaves it at 0.
  EXPECT_FLOAT_EQ(st::SCAT_FP(1, 1), 0.945f);
  EXPECT_EQ(st::ATOM_SPECIES(1, 2, 1), 2);
  EXPECT_FLOAT_EQ(st::SCAT_FP(2, 1), 0.5803f);
  // The magnetic entry follows the nuclear entries of the whole phase: FE is 1, O is 2 and MFE3 is
  // 3, although the iron atom comes first.
  EXPECT_EQ(st::ATOM_SPECIES(2, 1, 1), 3);
  EXPECT_EQ(st::SCAT_SYMBOL(3, 1), "MFE3");
  const float j0[7] = {0.3972f, 13.2442f, 0.6295f, 4.9034f, -0.0314f, 0.3496f, 0.0044f};
  for (int i = 1; i <= 7; ++i) EXPECT_FLOAT_EQ(st::SCAT_VALUES(i, 3, 1), j0[i - 1]) << i;
  EXPECT_EQ(st::SCAT_FP(3, 1), 0.0f);
  EXPECT_EQ(st::N_SPECIES(1), 3);
  EXPECT_TRUE(listed(" => Scattering lengths:"));
  EXPECT_TRUE(listed(" FE     0.9450"));
  EXPECT_TRUE(listed(" => Magnetic form-factor coeff. (A,a,B,b,C,c,D)"));
  EXPECT_TRUE(listed(" MFE3    0.3972  13.2442   0.6295   4.9034  -0.0314   0.3496   0.0044"));
}

// Unlike the X-ray case, the digit of a one-letter element does not get in the way: O1 and O2 both
// find oxygen and share entry 1. The report still has one block per object.
TEST_F(Species_Setup, NeutronObjectLabelledO1IsOxygen) {
  atoms(1, {{"O1", "SPHS"}, {"O2", "SPHS"}});
  pp::Setup_Scattering_Factors(1, 1, 2, 0, CU, NEUTRON);
  EXPECT_EQ(st::ATOM_SPECIES(1, 1, 1), -1);
  EXPECT_EQ(st::ATOM_SPECIES(1, 2, 1), -1);
  EXPECT_EQ(st::SCAT_SYMBOL(1, 1), "O   ");
  EXPECT_FLOAT_EQ(st::SCAT_FP(1, 1), 0.5803f);
  EXPECT_EQ(st::N_OBJECTS(1), 2);
  EXPECT_EQ(count_containing(" O1       SPHS   Form-factor of an user-supplied object"), 1);
  EXPECT_EQ(
      count_containing(" => Fermi length of the Chemical Species of the object: O       0.5803"),
      2);
}

TEST_F(Species_Setup, MagneticModelsAreCountedWithoutEntries) {
  st::Jbt(1) = 1;
  atoms(1, {{"Fe1", "DIPO", 1}, {"Fe2", "MULT", 1}});
  // The dipole's radial function is a Slater function: no table needed.
  st::Mag_FF_Count = 1;
  // Ties atom 1 to model record 1, whose second exponent selects the radial function; the negative
  // value here calls for no table. The second atom has no record and needs no entry either.
  st::Spc(1) = 1;
  st::Mag_FF_Model(1).Exponents(2) = -3;
  pp::Setup_Scattering_Factors(1, 1, 2, 0, CU, NEUTRON);
  EXPECT_EQ(st::N_OBJECTS(1), 2);
  EXPECT_EQ(st::N_SPECIES(1), 0);
  // Zero means that the atom has no entry in the store, in contrast to the negative number of an
  // object that has one.
  EXPECT_EQ(st::ATOM_SPECIES(2, 1, 1), 0);
  EXPECT_EQ(st::ATOM_SPECIES(1, 1, 1), 0);
  EXPECT_FALSE(listed(" => Scattering lengths:"));  // a magnetic phase has no nuclear part
  EXPECT_EQ(listing().back(), "");                  // nothing after the heading
}

// The type MPOL names no ion, so the ion comes from the label: Nd2 and Nd2b both give MND2 and
// share entry 1, Xx2 gives MXX2. Each atom still counts as an object.
TEST_F(Species_Setup, RefinableFormFactorListsTheRadialIntegralsOfItsIon) {
  st::Jbt(1) = 1;
  // MND2 is row 60 of <j0> (with <j2>, <j4>, <j6>), MXX2 row 100 (<j0> only).
  atoms(1, {{"Nd2", "MPOL", 1}, {"Nd2b", "MPOL", 1}, {"Xx2", "MPOL", 1}});
  pp::Setup_Scattering_Factors(1, 1, 3, 0, CU, NEUTRON);
  EXPECT_EQ(st::ATOM_SPECIES(2, 1, 1), -1);
  EXPECT_EQ(st::ATOM_SPECIES(2, 2, 1), -1);
  EXPECT_EQ(st::ATOM_SPECIES(2, 3, 1), -2);
  EXPECT_EQ(st::SCAT_SYMBOL(1, 1), "MND2");
  EXPECT_FLOAT_EQ(st::SCAT_VALUES(1, 1, 1), 0.1645f);
  // The integrals lie one after another, seven coefficients each: <j0> from 1, <j2> from 8, <j4>
  // from 15 and <j6> from 22.
  EXPECT_NE(st::SCAT_VALUES(22, 1, 1), 0.0f);  // <j6> is there
  EXPECT_EQ(st::N_OBJECTS(1), 3);
  EXPECT_EQ(count_containing(" MPOL   Magnetic Form-factor of an user-supplied object"), 2);
  // One line for each of the four integrals, printed once although two atoms use the entry. MXX2
  // has just <j0> and gets a single line.
  EXPECT_EQ(count_containing(" MND2 <j"), 4);
  EXPECT_TRUE(
      listed(" MND2 <j0>:    0.1645  25.0453   0.2522  11.9782   0.6012   4.9461  -0.0180"));
  EXPECT_EQ(count_containing(" MXX2 <j"), 1);
  EXPECT_EQ(count_containing(" MXX2 <j0>:"), 1);
  EXPECT_EQ(count_containing(" => Spin component of the magnetic moment <j0> :"), 1);
}

TEST_F(Species_Setup, TabulatedOrbitalModelsTakeTheRadialIntegralsOfTheLabelsIon) {
  st::Jbt(1) = 1;
  // Radial models 0 to l read the tables of the ion named by the label
  // (Fe3 and Fe3b: MFE3; Nd2: MND2, which has <j6>); a hydrogen-like or
  // Slater radial function needs none.
  atoms(1, {{"Fe3", "DIPO", 1}, {"Fe3b", "QUAD", 1}, {"Nd2", "HXAP", 1}, {"Fe2", "DIPO", 1},
            {"Fe2b", "QUAD", 1}});
  // In atom order. 0, 2 and 3 lie within 0 to l for their models and need the tables. -2 and the 4
  // of a QUAD model lie outside, so atoms 4 and 5 get no entry.
  const int radial[] = {0, 2, 3, -2, 4};
  st::Mag_FF_Count = 5;
  for (int a = 1; a <= 5; ++a) {
    st::Spc(a) = a;
    st::Mag_FF_Model(a).Exponents(2) = radial[a - 1];
  }
  pp::Setup_Scattering_Factors(1, 1, 5, 0, CU, NEUTRON);
  EXPECT_EQ(st::N_OBJECTS(1), 5);
  // MFE3, shared by the first two atoms, and MND2. The ion of the Fe2 labels is not entered
  // because no model of those atoms reads a table.
  EXPECT_EQ(st::N_SPECIES(1), 2);
  EXPECT_EQ(st::ATOM_SPECIES(2, 1, 1), -1);
  EXPECT_EQ(st::ATOM_SPECIES(2, 2, 1), -1);
  EXPECT_EQ(st::ATOM_SPECIES(2, 3, 1), -2);
  EXPECT_EQ(st::ATOM_SPECIES(2, 4, 1), 0);
  EXPECT_EQ(st::ATOM_SPECIES(2, 5, 1), 0);
  EXPECT_EQ(st::SCAT_SYMBOL(1, 1), "MFE3");
  EXPECT_FLOAT_EQ(st::SCAT_VALUES(1, 1, 1), 0.3972f);  // <j0> A of Fe3+
  EXPECT_NE(st::SCAT_VALUES(8, 1, 1), 0.0f);           // <j2>
  EXPECT_NE(st::SCAT_VALUES(15, 1, 1), 0.0f);          // <j4>
  EXPECT_EQ(st::SCAT_SYMBOL(2, 1), "MND2");
  EXPECT_FLOAT_EQ(st::SCAT_VALUES(1, 2, 1), 0.1645f);
  EXPECT_NE(st::SCAT_VALUES(22, 2, 1), 0.0f);  // <j6>
  EXPECT_EQ(count_containing(" MPOL "), 0);
}

TEST_F(Species_Setup, AThirtyFirstSpeciesStops) {
  const char* elements[] = {"H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na",
                            "Mg", "Al", "Si", "P",  "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti",
                            "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga"};
  std::vector<Atom> list;
  // The element serves as label and type. All 31 differ, so no entry is shared and each atom needs
  // a new one.
  for (const char* e : elements) list.push_back({e, e});
  atoms(1, list);
  EXPECT_EQ(stop_of([] { pp::Setup_Scattering_Factors(1, 1, 31, 0, CU, XRAY); }),
            " Too many chemical species");
  EXPECT_TRUE(shown(" => Maximum number of chemical species:"));
  EXPECT_TRUE(shown("30"));
  // The stop comes when the 31st entry is asked for: the 30 before it are already assigned, and
  // atom 31 keeps its 0.
  EXPECT_EQ(st::ATOM_SPECIES(1, 30, 1), 30);
  EXPECT_EQ(st::ATOM_SPECIES(1, 31, 1), 0);
}

TEST_F(Species_Setup, EveryNewEntryIsCountedAgainstTheLimit) {
  // 30 user entries leave no room; each way of making an entry stops.
  struct Case {
    int radiation, jbt;
    Atom atom;
  };
  // In order: a plain atom and an object for X-rays, the same two for neutrons, then a magnetic
  // ion named by its type and one named by the label of an MPOL atom.
  const Case cases[] = {
      {XRAY, 0, {"Fe1", "Fe"}},         {XRAY, 0, {"Fe1", "SPHS"}},
      {NEUTRON, 0, {"Fe1", "Fe"}},      {NEUTRON, 0, {"Fe1", "SPHS"}},
      {NEUTRON, 1, {"Fe1", "MFE3", 1}}, {NEUTRON, 1, {"Fe3", "MPOL", 1}},
  };
  for (const Case& c : cases) {
    // Each case ends in a stop that leaves the store half set up, so the state is cleared and the
    // 30 entries are made anew.
    st::Reset_Global_State();
    st::Nsc(1) = 30;
    // The names u1 to u30 match none of the atoms, so no case can get by with an existing entry.
    for (int k = 1; k <= 30; ++k) user_entry(k, "u" + std::to_string(k));
    st::Jbt(1) = c.jbt;
    atoms(1, {c.atom});
    EXPECT_EQ(stop_of([&] { pp::Setup_Scattering_Factors(1, 1, 1, 30, CU, c.radiation); }),
              " Too many chemical species")
        << c.atom.typ;
  }
}

TEST_F(Species_Setup, UnresolvedAtomsStop) {
  struct Case {
    int radiation, jbt;
    Atom atom;
    const char *line, *stop;
  };
  // Each case gives the line expected in the listing and the text of the stop. Where the ion comes
  // from the label (MPOL, DIPO, HXAP), the line names the type of the atom and not the ion that
  // was looked for.
  const Case cases[] = {
      {XRAY,
       0,
       {"Q1", "Qq"},
       " => Scattering coefficients NOT FOUND for * Qq   *",
       " Some scattering coefficients NOT FOUND"},
      {NEUTRON,
       0,
       {"Q1", "Qq"},
       " => Scattering length NOT FOUND for *Qq   *",
       " Some scattering length NOT FOUND"},
      {NEUTRON,
       1,
       {"Q1", "MQQ1", 1},
       " => Scattering coefficients NOT FOUND for * MQQ1 *",
       " Some scattering coefficients NOT FOUND"},
      {NEUTRON,
       1,
       {"Qq1", "MPOL", 1},
       " => Scattering coefficients NOT FOUND for * MPOL *",
       " Some scattering coefficients NOT FOUND"},
      // Tabulated radial integrals (no model record: radial model 0) of an
      // ion not in the table, and of an ion without <j6> for a hexapole.
      {NEUTRON,
       1,
       {"Qq1", "DIPO", 1},
       " => Scattering coefficients NOT FOUND for * DIPO *",
       " Some scattering coefficients NOT FOUND"},
      {NEUTRON,
       1,
       {"Fe3", "HXAP", 1},
       " => Scattering coefficients NOT FOUND for * HXAP *",
       " Some scattering coefficients NOT FOUND"},
  };
  // The state is not reset between cases. The expected lines all differ, so a line left by an
  // earlier case cannot satisfy a later one.
  for (const Case& c : cases) {
    st::Jbt(1) = c.jbt;
    atoms(1, {c.atom});
    EXPECT_EQ(stop_of([&] { pp::Setup_Scattering_Factors(1, 1, 1, 0, CU, c.radiation); }), c.stop);
    EXPECT_TRUE(listed(c.line)) << c.line;
  }
}

TEST_F(Species_Setup, LoadXrayCoefficientsOfAUserSpecies) {
  user_entry(2, "FE+3");
  // Values unlike the library's, to show that loading replaces the coefficients, f(0) and Z but
  // keeps the user's f' and f''.
  st::SCAT_FP(2, 1) = 0.7f;
  st::SCAT_FPP(2, 1) = 0.2f;
  pp::Load_Xray_Table_Coefficients(2, 1);
  EXPECT_EQ(st::SCAT_SYMBOL(2, 1), "fe+3");
  EXPECT_FLOAT_EQ(st::SCAT_VALUES(1, 2, 1), 11.1764f);
  EXPECT_FLOAT_EQ(st::SCAT_VALUES(2, 2, 1), 4.6147f);
  // f(0) is recomputed from the loaded coefficients: the four A values and C add up to 23.0006,
  // the electron count of Fe3+.
  EXPECT_NEAR(st::SCAT_VALUES(10, 2, 1), 11.1764f + 7.3863f + 3.3948f + 0.0724f + 0.9707f, 1e-4f);
  EXPECT_FLOAT_EQ(st::SCAT_VALUES(11, 2, 1), 26.0f);
  EXPECT_FLOAT_EQ(st::SCAT_FP(2, 1), 0.7f);
  EXPECT_FLOAT_EQ(st::SCAT_FPP(2, 1), 0.2f);

  user_entry(3, "ZZ");
  EXPECT_EQ(stop_of([] { pp::Load_Xray_Table_Coefficients(3, 1); }),
            " Some scattering coefficients NOT FOUND");
  // The symbol is turned to lower case before the search, so the message shows "zz" for the user's
  // "ZZ", whereas the setup of an atom reports its type as entered.
  EXPECT_TRUE(listed(" => Scattering coefficients NOT FOUND for * zz   *"));
}

TEST_F(Species_Setup, UserEntriesAreTheAdditionalScatteringFactorsAndResetWithTheJob) {
  // One table: what the PCR reader stores is what the store holds.
  st::Add_SF_Label(2, 3) = "cu  ";
  st::Add_SF_Coef(5, 2, 3) = 1.25f;
  st::Add_SF_Stl(4, 2, 3) = 300.0f;
  st::Add_SF_Value1(2, 3) = -2.0f;
  st::Add_SF_Value2(2, 3) = 0.5f;
  st::Add_SF_Type(2, 3) = 2;
  st::Add_SF_Count(2, 3) = 4;
  EXPECT_EQ(st::SCAT_SYMBOL(2, 3), "cu  ");
  EXPECT_EQ(st::SCAT_VALUES(5, 2, 3), 1.25f);
  EXPECT_EQ(st::SCAT_S(4, 2, 3), 300.0f);
  EXPECT_EQ(st::SCAT_FP(2, 3), -2.0f);
  EXPECT_EQ(st::SCAT_FPP(2, 3), 0.5f);
  EXPECT_EQ(st::SCAT_KIND(2, 3), 2);
  EXPECT_EQ(st::SCAT_NPTS(2, 3), 4);
  // The same holds for these two names of the object count: a change to either changes both.
  st::Phase_Species_Count(2) = 3;
  EXPECT_EQ(st::N_OBJECTS(2), 3);

  st::N_SPECIES(3) = 7;
  // High indices are used here and in the next line so that the reset has to clear the arrays far
  // beyond their first elements.
  st::ATOM_SPECIES(2, 830, 80) = -4;
  st::SCAT_FIT_S(60, 80) = 1.0f;
  st::SCAT_FIT_VALUES(1, 1) = 2.0f;
  // After the reset a symbol is four blanks and not an empty string, and counts, indices and fit
  // tables are zero.
  st::Reset_Global_State();
  EXPECT_EQ(st::SCAT_SYMBOL(2, 3), "    ");
  EXPECT_EQ(st::SCAT_NPTS(2, 3), 0);
  EXPECT_EQ(st::N_SPECIES(3), 0);
  EXPECT_EQ(st::ATOM_SPECIES(2, 830, 80), 0);
  EXPECT_EQ(st::SCAT_FIT_S(60, 80), 0.0f);
  EXPECT_EQ(st::SCAT_FIT_VALUES(1, 1), 0.0f);
}

// ---- Interpolation -----------------------------------------------------------------------

using Table_Interpolation = Scattering_Job;

// Between two points the value is linear; below the first and above the last point the end value
// is kept. At 300, halfway from 200 to 400, 20 falls to 10; at 399 it is 20 - 20 * 199 / 200 =
// 0.1.
TEST_F(Table_Interpolation, BelowOnInsideAndAboveATable) {
  const float s[] = {100.0f, 200.0f, 400.0f}, v[] = {10.0f, 20.0f, 0.0f};
  st::SCAT_NPTS(2, 1) = 3;
  for (int i = 1; i <= 3; ++i) {
    st::SCAT_S(i, 2, 1) = s[i - 1];
    st::SCAT_VALUES(i, 2, 1) = v[i - 1];
  }
  struct Case {
    float rstar, value;
  };
  for (const Case c : {Case{50, 10}, Case{100, 10}, Case{150, 15}, Case{200, 20}, Case{300, 10},
                       Case{399, 0.1f}, Case{400, 0}, Case{1000, 0}}) {
    // Starts at 1, which no case expects, so a call that leaves the value alone is noticed.
    float value = 1.0f;
    // The pattern comes first and the entry third. They differ here (1 and 2), so exchanging them
    // would read another table.
    pp::Interpolate_Scattering_Table(1, c.rstar, 2, value);
    EXPECT_NEAR(value, c.value, 1.0e-5f) << c.rstar;
  }
  // Only an abscissa for which no interval holds leaves the caller's value.
  float value = 1.0f;
  // Comparisons with NaN are false, so it counts neither as below, inside nor above the table and
  // no value is assigned.
  pp::Interpolate_Scattering_Table(1, std::numeric_limits<float>::quiet_NaN(), 2, value);
  EXPECT_EQ(value, 1.0f);
}

TEST_F(Table_Interpolation, OnePointTable) {
  st::SCAT_NPTS(1, 1) = 1;
  st::SCAT_S(1, 1, 1) = 100.0f;
  st::SCAT_VALUES(1, 1, 1) = 7.0f;
  // With one point there is no interval to interpolate in: below, on and above it the single value
  // 7 is returned.
  for (float r : {0.0f, 100.0f, 250.0f}) {
    float value = 1.0f;
    pp::Interpolate_Scattering_Table(1, r, 1, value);
    EXPECT_EQ(value, 7.0f) << r;
  }
}

}  // namespace
}  // namespace scattering_test
