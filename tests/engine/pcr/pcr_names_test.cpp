// Names of the parameters: the builders of each family of slots, the names
// of the refined parameters, the list of all names and the reading of a
// name back into its slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "pcr_codes_fixture.h"

namespace {

using namespace codes_test;

// Filled with '#' instead of blanks, so a builder that leaves part of its field unpadded shows up:
// the marks survive the trimming and the comparison with the expected name fails.
std::string field(std::size_t n = 20) { return std::string(n, '#'); }
// Drops the blanks at the end but keeps those at the start, which is why a field holding nothing
// but the marker compares equal to " ..?" with its leading blank.
std::string trim(const std::string& s) { return std::string(plat::trimmed(s)); }

// Runs the atom builder on a field of n characters and returns the text without padding. The
// builder has to write in place: the size check fails if it lengthens or shortens the field, so a
// name too long for n must be cut inside it.
std::string atom_name(int atom, int slot, int iph, std::size_t n = 20) {
  std::string f = field(n);
  pcr::Atom_Param_Name(atom, slot, iph, f);
  EXPECT_EQ(f.size(), n);
  return trim(f);
}
// Same pattern as atom_name, but the first argument is the phase and the last one the pattern. In
// both helpers the slot stands in the middle, so swapped arguments still compile and merely give
// another name.
std::string phase_name(int iph, int slot, int ip, std::size_t n = 20) {
  std::string f = field(n);
  pcr::Phase_Param_Name(iph, slot, ip, f);
  EXPECT_EQ(f.size(), n);
  return trim(f);
}
std::string pattern_name(int slot, int ip) {
  std::string f = field();
  pcr::Pattern_Param_Name(slot, ip, f);
  return trim(f);
}

// One pattern and sixteen phases with a single atom each, all labelled Fe1. Atom number and phase
// number therefore coincide, and tests can pass the same value for both. Tests that need more
// patterns call job again with a larger first argument, and those that need several atoms in a
// phase reset Nph, Nat and the labels.
class Names : public Code_Job {
 protected:
  void SetUp() override {
    job(1, 50);
    st::Nph = 16;
    for (int p = 1; p <= 16; ++p) st::Nat(p) = 1;  // atom p is the atom of phase p
    for (int a = 1; a <= 16; ++a) st::Atom_Label(a) = plat::fixed("Fe1", st::ATOM_LABEL_LENGTH);
  }
};

// ---- Atom slots -----------------------------------------------------------------------------------

TEST_F(Names, AtomSlotsOfAnAtom) {
  struct Case {
    int slot, iph;
    const char* name;
  };
  // Form-factor slots start after slot 18, so the number in the name is the slot minus 18: slot 19
  // gives FF1, 28 gives FF10 and 64 gives FF46. Slots of zero or below leave a blank field here,
  // where the phase builder writes PAR_unknown.
  const Case cases[] = {{1, 1, "X_Fe1_ph1"},      {4, 1, "Biso_Fe1_ph1"}, {17, 1, "bet13_Fe1_ph1"},
                        {5, 12, "Occ_Fe1_ph12"},  {19, 1, "FF1_Fe1_ph1"}, {27, 1, "FF9_Fe1_ph1"},
                        {28, 1, "FF10_Fe1_ph1"},  {64, 1, "FF46_Fe1_ph1"}, {0, 1, ""},
                        {-3, 1, ""}};
  for (const Case& c : cases) EXPECT_EQ(atom_name(c.iph, c.slot, c.iph), c.name) << c.slot;
  // A label that uses all six characters: "bet11_" and "Mn12ab" take six each and "_ph16" five, so
  // the name has 17 characters and still fits in 20.
  st::Atom_Label(16) = "Mn12ab";
  EXPECT_EQ(atom_name(16, 13, 16), "bet11_Mn12ab_ph16");
}

// Slots from 6 upward change their word with the kind of phase, which the builder takes from Jbt,
// Isy and Hel and, for Jbt -6, from the value stored in slot 12 of the atom. The words must agree
// with what the slots hold in that kind of phase, or a refined parameter would be reported under
// another quantity.
TEST_F(Names, AtomSlotsByKindOfPhase) {
  struct Case {
    int jbt, isy, hel;
    float slot12;
    // Slot of the first prefix; the others follow one by one. With Jbt -1 the list starts at 11,
    // so only IThet_ is checked, the slot that reads Iz_ in the Jbt 1 case with the same Hel.
    int first;
    std::vector<std::string> prefixes;
  };
  // Two pairs show where the tables part. Jbt -6 gives Rmom_ or Rx_ for slot 6 as slot 12 holds
  // 2.0 or 1.0. Jbt 4 and 0 agree up to X_RGB_ in slot 12, then slot 13 is Y_RGB_ for 4 but bet11_
  // for 0. With Isy -2 the C words skip slot 12, which stays Mphas_, and slot 16 is bet12_ again.
  const std::vector<Case> cases = {
      {-6, 0, 0, 2.0f, 6, {"Rmom_", "RPhi_", "RThet_"}},
      {-6, 0, 0, 1.0f, 6, {"Rx_", "Ry_", "Rz_"}},
      {1, -2, 0, 0.0f, 6,
       {"C1_", "C2_", "C3_", "C4_", "C5_", "C6_", "Mphas_", "C7_", "C8_", "C9_", "bet12_"}},
      {1, 0, 2, 0.0f, 6, {"Mr_", "Mi_", "HChi_", "HPhi_", "HThet_", "Iz_"}},
      {-1, 0, 2, 0.0f, 11, {"IThet_"}},
      {1, 0, 0, 0.0f, 6, {"Rx_", "Ry_", "Rz_", "Ix_", "Iy_", "Iz_", "Mphas_"}},
      {-10, 0, 0, 0.0f, 6, {"Rmom_", "RPhi_", "RThet_", "Imon_", "IPhi_", "IThet_", "Mphas_"}},
      {4, 0, 0, 0.0f, 6,
       {"Rmom_", "ThRGB_", "PhRGB_", "Dm_In_", "TheIn_", "PhiIn_", "X_RGB_", "Y_RGB_", "Z_RGB_",
        "ChRGB_"}},
      {0, 0, 0, 0.0f, 6,
       {"Rmom_", "ThRGB_", "PhRGB_", "Dm_In_", "TheIn_", "PhiIn_", "X_RGB_", "bet11_", "bet22_",
        "bet33_", "bet12_", "bet13_", "bet23_"}},
      {5, 0, 0, 0.0f, 6, {"Rmom_", "RPhi_", "Mphas_", "PhCon_", "ThCon_", "PhiIn_"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.jbt << " " << c.isy << " " << c.hel << " " << c.slot12);
    st::Jbt(2) = c.jbt;
    st::Isy(2) = c.isy;
    st::Hel(2) = c.hel;
    // Atom 2 is the atom of phase 2 in this fixture. All four selectors are written in each round,
    // so nothing from the case before can choose the word.
    st::xl(12, 2) = c.slot12;
    int slot = c.first;
    for (const std::string& p : c.prefixes) EXPECT_EQ(atom_name(2, slot++, 2), p + "Fe1_ph2");
  }
}

TEST_F(Names, AtomNameInAShortField) {
  // The name has exactly nine characters, so a full field with no blank left at the end is not
  // treated as too short.
  EXPECT_EQ(atom_name(1, 1, 1, 9), "X_Fe1_ph1");
  // A phase number that does not fit after "Biso_Fe1_ph" is left out and the
  // marker follows as far as the field allows.
  EXPECT_EQ(atom_name(12, 1, 12, 10), "X_Fe1_ph12");
  // "Biso_Fe1_ph" takes 11 of the 12 columns and the number 12 needs two, so it is dropped whole
  // rather than cut to a misleading "1". Only the leading blank of the marker " ..?" still fits.
  // The raw field is compared because trimming would hide that blank.
  std::string f = field(12);
  pcr::Atom_Param_Name(12, 4, 12, f);
  EXPECT_EQ(f, "Biso_Fe1_ph ");
  // The text before the phase number, "X_Fe1_ph", needs eight columns and the field has six. It is
  // not written in part, so the marker starts in the first column.
  EXPECT_EQ(atom_name(1, 1, 1, 6), " ..?");  // nothing fitted
}

// ---- Phase-parameter slots --------------------------------------------------------------------------

TEST_F(Names, PhaseSlotsOfAConstantWavelengthPattern) {
  job(3, 50);
  st::Nph = 12;
  // The first index is the phase and the second the pattern. Profile number 7 decides the words of
  // slots such as 17 (Shape1) and 41 (SL_asym) in the table below.
  st::Phase_Npr(1, 2) = 7;
  EXPECT_EQ(phase_name(1, 1, 2), "Scale_ph1_pat2");
  EXPECT_EQ(phase_name(1, 6, 2), "Cell_A_ph1_pat2");
  EXPECT_EQ(phase_name(12, 2, 3), "Bover_ph12_pat3");
  struct Case {
    int slot;
    const char* word;
  };
  // Numbered families follow from the slot: Strain is slot minus 17 (20 gives 3, 32 gives 15) and
  // Shf is slot minus 63 (84 gives 21). The preferred-orientation words alternate from slot 85, so
  // pair k sits in 83 + 2k and 84 + 2k; pair 5 is 93 and 94. Slots of zero or below get the word
  // PAR_unknown, with the usual suffix.
  const Case cases[] = {{3, "U-Cagl"},   {15, "X-tan"},    {17, "Shape1"},    {20, "Strain3"},
                        {26, "Strain9"}, {27, "Strain10"}, {32, "Strain15"},  {34, "G-Size"},
                        {35, "Asym2"},   {40, "Shift3"},   {41, "SL_asym"},   {42, "DL_asym"},
                        {49, "EtaRght0"}, {52, "Size2"},   {59, "Size9"},     {64, "Shf1"},
                        {84, "Shf21"},   {85, "PO_MDol_1"}, {86, "PO_Frac_1"}, {93, "PO_MDol_5"},
                        {94, "PO_Frac_5"}, {0, "PAR_unknown"}, {-5, "PAR_unknown"}};
  for (const Case& c : cases) {
    const std::string word = c.word;
    EXPECT_EQ(phase_name(1, c.slot, 2), word.empty() ? "" : word + "_ph1_pat2") << c.slot;
  }
  // Each entry is profile number, slot and word. Slot 17 alone has four readings: EtaLeft0 for 11,
  // EtaPV for 4, 5 and 12, MPears for 6, and Shape1 for the 7 used above. Slot 41 is Shp1 for
  // profile 5 but SL_asym for 7 and 12.
  const std::tuple<int, int, const char*> by_npr[] = {
      {11, 3, "U-left"}, {11, 15, "X-left"}, {11, 17, "EtaLeft0"}, {4, 17, "EtaPV"}, {5, 17, "EtaPV"},
      {12, 17, "EtaPV"}, {6, 17, "MPears"},  {7, 41, "SL_asym"}, {5, 41, "Shp1"}};
  for (auto [npr, slot, word] : by_npr) {
    st::Phase_Npr(1, 1) = npr;
    EXPECT_EQ(phase_name(1, slot, 1), *word ? std::string(word) + "_ph1_pat1" : "") << npr;
  }
  st::Phase_Npr(1, 1) = 12;
  EXPECT_EQ(phase_name(1, 41, 1), "SL_asym_ph1_pat1");
}

// Energy-dispersive patterns: the widths U E^2 + V E + W, X and Y, and the
// shape of the phase's profile function.
TEST_F(Names, PhaseSlotsOfEnergyPatterns) {
  // With this value slots 3 to 5, 15 and 16 take the -ED words, while slots 17 and 49 go on
  // following the profile number as they do in constant-wavelength patterns.
  st::Uni(1) = 2;
  const std::tuple<int, int, const char*> cases[] = {
      {5, 3, "U-ED"},   {5, 4, "V-ED"},   {5, 5, "W-ED"},      {7, 15, "X-ED"},  {7, 16, "Y-ED"},
      {5, 17, "EtaPV"}, {6, 17, "MPears"}, {11, 17, "EtaLeft0"}, {7, 17, "Shape1"}, {11, 49, "EtaRght0"}};
  for (auto [npr, slot, word] : cases) {
    st::Phase_Npr(1, 1) = npr;
    EXPECT_EQ(phase_name(1, slot, 1), *word ? std::string(word) + "_ph1_pat1" : "") << npr << " " << slot;
  }
}

TEST_F(Names, PhaseSlotsOfTimeOfFlightAndIntegratedPatterns) {
  st::Uni(1) = 1;
  const std::pair<int, const char*> tof[] = {{3, "Sig-2"}, {14, "Alpha0"}, {35, "Beta0"},
                                             {41, "TOF_Abs1"}, {46, "Gam-2"}, {51, "Z0"}};
  for (auto [slot, word] : tof) EXPECT_EQ(phase_name(1, slot, 1), std::string(word) + "_ph1_pat1");
  // Integrated intensities change only some time-of-flight words: slot 14 turns from Alpha0 into
  // Ext2, but slot 35 remains Beta0.
  st::Irf(1, 1) = 4;  // an integrated time-of-flight pattern
  EXPECT_EQ(phase_name(1, 14, 1), "Ext2_ph1_pat1");
  EXPECT_EQ(phase_name(1, 35, 1), "Beta0_ph1_pat1");

  // Irf stays 4, so this is now an integrated pattern that is not time of flight. Its slots carry
  // the scale factors checked next.
  st::Uni(1) = 0;
  // Scale1 and Scale2 sit in slots 1 and 2, and the numbering resumes further on as slot minus 13:
  // slot 20 is Scale7, 23 is Scale10 and 33 is Scale20. Slot 40 has no word, so the whole field
  // stays blank, suffix included.
  const std::pair<int, const char*> scales[] = {{1, "Scale1"},  {2, "Scale2"},   {20, "Scale7"},
                                                {23, "Scale10"}, {33, "Scale20"}, {35, "x-Lamb1_2"},
                                                {39, "Chir_frac"}, {40, ""}};
  for (auto [slot, word] : scales)
    EXPECT_EQ(phase_name(1, slot, 1), *word ? std::string(word) + "_ph1_pat1" : "") << slot;
  // A domain count turns the same slots into one scale and domain fractions. Slot 1 loses its
  // number, slot 2 is Dom_x1, and from slot 20 the number is the slot minus 14, one less than in
  // the scale names: slot 20 gives Dom_x6 and 24 gives Dom_x10.
  st::N_Domains(1) = 3;
  const std::pair<int, const char*> domains[] = {{1, "Scale"},   {2, "Dom_x1"},  {20, "Dom_x6"},
                                                 {22, "Dom_x8"}, {23, "Dom_x9"}, {24, "Dom_x10"}};
  for (auto [slot, word] : domains) EXPECT_EQ(phase_name(1, slot, 1), std::string(word) + "_ph1_pat1");
  // The negative sign brings back the profile words although N_Domains is still 3, so the domain
  // names depend on Irf being 4 and not on the count alone.
  st::Irf(1, 1) = -4;  // a profile
  EXPECT_EQ(phase_name(1, 1, 1), "Scale_ph1_pat1");
  EXPECT_EQ(phase_name(1, 13, 1), "Or2_ph1_pat1");
  // The longest word with the longest suffix just fits.
  st::Irf(16, 80) = 4;
  // Nine characters of word, five of "_ph16" and six of "_pat80" make exactly 20, the default
  // width of the field.
  EXPECT_EQ(phase_name(16, 35, 80), "x-Lamb1_2_ph16_pat80");
}

TEST_F(Names, PhaseSlotsOfShiftModelsAndFurtherSlots) {
  // Values of either sign select the split words. Slots 64 to 69 are D2_Shf1 to D2_Shf6 and the
  // count restarts at slot 70 with D4_Shf1, so slot 84 is D4_Shf15 where the plain model, set
  // below, would say Shf21.
  for (int mods : {101, -100}) {
    st::ModS(1) = mods;
    const std::pair<int, const char*> d[] = {{64, "D2_Shf1"}, {69, "D2_Shf6"}, {70, "D4_Shf1"},
                                             {84, "D4_Shf15"}};
    for (auto [slot, word] : d) EXPECT_EQ(phase_name(1, slot, 1), std::string(word) + "_ph1_pat1");
  }
  st::ModS(1) = 2;
  EXPECT_EQ(phase_name(1, 64, 1), "Shf1_ph1_pat1");
  EXPECT_EQ(phase_name(2, 95, 1), "phZero_ph2_pat1");
  // "phSySin_ph" fills the ten columns exactly; the phase number has no room and neither has the
  // marker.
  EXPECT_EQ(phase_name(2, 97, 1, 10), "phSySin_ph");  // cut, without marker

  // Further parameters follow slot 97, the last of the fixed ones, so two of them fill 98 and 99
  // and the last slot is 99. Special reflections start right after that slot, at 100 here, with
  // five slots each.
  st::Furth(1) = 2;
  st::Phase_Last_Slot(1) = 99;
  st::Furth_Name(1, 1) = plat::fixed("Tx", st::FURTH_PARAM_NAME_LENGTH);
  st::Furth_Name(1, 2) = plat::fixed("Ty", st::FURTH_PARAM_NAME_LENGTH);
  st::Nsp_Ref(1, 1) = 1;
  EXPECT_EQ(phase_name(1, 98, 1), "Tx_ph1_pat1");
  EXPECT_EQ(phase_name(1, 99, 1), "Ty_ph1_pat1");
  const char* special[] = {"DHG2_ref1", "DHLo_ref1", "Shft_ref1", "DUS1_ref1", "DYG2_ref1", "DHG2_ref2"};
  // The five words repeat for each reflection, so slot 105 opens the second group and reads
  // DHG2_ref2.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(phase_name(1, 100 + i, 1), std::string(special[i]) + "_ph1_pat1");

  // Phase 2 after two special reflections of phase 1 in the same pattern:
  // its reflection comes after theirs, in slots 108 to 112.
  st::Nsp_Ref(2, 1) = 1;
  // Phase 2 has no further parameters, so its groups are counted from slot 97: 108 is 97 + 5 * 2 +
  // 1, the first word of the third group, and 112 is its fifth.
  EXPECT_EQ(phase_name(2, 108, 1), "DHG2_ref3_ph2_pat1");
  EXPECT_EQ(phase_name(2, 112, 1), "DYG2_ref3_ph2_pat1");
  st::Nsp_Ref(10, 10) = 1;
  // 97 + 5 * 9 + 1 is slot 143, the first of the tenth group. "DHG2_ref10_ph10_pat10" would need
  // 21 characters, so the whole suffix gives way to the marker.
  EXPECT_EQ(phase_name(10, 97 + 5 * 9 + 1, 10), "DHG2_ref10 ..?");
  // Phase 3 has neither further parameters nor special reflections, so slot 98 lies past its last
  // one and the name is blank.
  EXPECT_EQ(phase_name(3, 98, 1), "");  // nothing there
}

// ---- Vector, domain and pattern slots ---------------------------------------------------------------

TEST_F(Names, VectorDomainAndPatternSlots) {
  // Arguments are phase, vector and component, with components 1 to 3 read as Kx, Ky and Kz. The
  // vector number has two columns: 100 overflows into asterisks, as in a Fortran integer format,
  // and the phase after it is still written. Component 4 gives the unknown word.
  auto kvec = [](int iph, int v, int c) {
    std::string f = field();
    pcr::Kvec_Param_Name(iph, v, c, f);
    return trim(f);
  };
  EXPECT_EQ(kvec(1, 2, 3), "Kz_2_ph1");
  EXPECT_EQ(kvec(3, 12, 1), "Kx_12_ph3");
  EXPECT_EQ(kvec(1, 100, 2), "Ky_**_ph1");
  EXPECT_EQ(kvec(1, 1, 4), "PVK_unknown1_ph1");

  // Kind 1 names the population of a domain and kind 2 that of its chiral partner; another kind
  // gives the unknown word. The width is a parameter because the longest name, 21 characters,
  // exceeds the default field.
  auto domain = [](int iph, int kind, int d, std::size_t n = 20) {
    std::string f = field(n);
    pcr::Domain_Param_Name(iph, kind, d, f);
    return trim(f);
  };
  EXPECT_EQ(domain(1, 1, 1), "Pop_MagD_1_ph1");
  EXPECT_EQ(domain(2, 2, 3), "Pop_Chir_MagD_3_ph2");
  EXPECT_EQ(domain(1, 3, 1), "PMagD_unknown1_ph1");
  EXPECT_EQ(domain(12, 2, 12, 30), "Pop_Chir_MagD_12_ph12");
  EXPECT_EQ(domain(12, 2, 12), "Pop_Chir_MagD_12_ph");  // 21 characters: the phase is left out

  job(80, 50);
  // Patterns 3 and 5 get other kinds of data, so one table can compare the same slot across them:
  // slot 2 is SyCos in pattern 1 and Dtt1 in pattern 3.
  st::Uni(3) = 1;
  st::Uni(5) = 10;
  // Background names count from slot 14, so slot 24 is Bck_10 and 300 is Bck_286. Pattern 5 uses a
  // different layout with Laue_flux numbered from slot 40: 41 gives 1 and 300 gives 260. An
  // invalid slot 0 is GLB_unknown in an ordinary pattern but blank in this one.
  const std::tuple<int, int, const char*> cases[] = {
      {1, 1, "Zero_pat1"},        {2, 1, "SyCos_pat1"},       {2, 3, "Dtt1_pat3"},
      {9, 3, "TOF_2Theta_pat3"},  {13, 1, "Lambda_rat_pat1"}, {14, 1, "Bck_0_pat1"},
      {24, 12, "Bck_10_pat12"},   {300, 80, "Bck_286_pat80"}, {0, 2, "GLB_unknown_pat2"},
      {41, 5, "Laue_flux_1_pat5"}, {11, 5, "Laue_DEff_11_pat5"}, {12, 5, "Laue_Abs_0_pat5"},
      {300, 5, "Laue_flux_260_pat5"}, {0, 5, ""}};
  for (auto [slot, ip, name] : cases) EXPECT_EQ(pattern_name(slot, ip), name) << slot << " " << ip;
  st::Uni(15) = 10;
  EXPECT_EQ(pattern_name(45, 15), "Laue_flux_5_pat15");

  std::string format = plat::fixed("(unchanged)", 12);
  // A first number of zero has no width in this scheme and leaves the text as it was. Otherwise
  // each number gets an integer edit as wide as its digits, so 100 and 80 give i3 and i2, and the
  // result is padded to the 12 characters of the string.
  pcr::Name_With_Numbers(0, 3, format);
  EXPECT_EQ(trim(format), "(unchanged)");
  const std::tuple<int, int, const char*> widths[] = {
      {5, 3, "(a,i1,a,i1)"}, {10, 12, "(a,i2,a,i2)"}, {99, 9, "(a,i2,a,i1)"}, {100, 80, "(a,i3,a,i2)"}};
  for (auto [a, b, text] : widths) {
    pcr::Name_With_Numbers(a, b, format);
    EXPECT_EQ(format.size(), 12u);
    EXPECT_EQ(trim(format), text);
  }
}

// ---- Names of the refined parameters ----------------------------------------------------------------

TEST_F(Code_Job, RefinedParametersTakeTheNameOfTheirFirstSlot) {
  st::Nat(1) = 2;
  st::Atom_Label(1) = plat::fixed("Fe1", 6);
  st::Atom_Label(2) = plat::fixed("O1", 6);
  // A code word carries the parameter number in its tens and above: 21.0 belongs to number 2, 11.0
  // to 1 and 51.0 to 5.
  st::Xl_Mult(1, 1) = 21.0f;  // x of Fe1 and y of O1 share number 2
  st::Xl_Mult(2, 2) = 21.0f;
  st::Phase_Param_Mult(1, 6, 1) = 11.0f;
  pattern_slot(1, 0.0f, 31.0f);
  pattern_slot(2, 0.0f, 51.0f);  // above N
  // The old text shows which entries the call leaves alone. Number 4 is used by no slot and number
  // 5 is above the limit of 3, so both must keep it.
  for (int k = 1; k <= 5; ++k) st::NAMPAR(k) = plat::fixed("old", st::NAMPAR_LENGTH);

  pcr::Set_Param_Names(3);  // before decoding: numbers from the code words
  EXPECT_EQ(trim(st::NAMPAR(1)), "Cell_A_ph1_pat1");
  // X of atom 1 is met before Y of atom 2, so the shared number takes its name from the first
  // atom.
  EXPECT_EQ(trim(st::NAMPAR(2)), "X_Fe1_ph1");
  EXPECT_EQ(trim(st::NAMPAR(3)), "Zero_pat1");
  EXPECT_EQ(trim(st::NAMPAR(4)), "old");
  EXPECT_EQ(trim(st::NAMPAR(5)), "old");
  EXPECT_EQ(st::NAMPAR(2).size(), static_cast<std::size_t>(st::NAMPAR_LENGTH));

  // After decoding the numbers come from the number tables.
  st::N_Refined = 5;
  pcr::Decode_Codewords();
  // Moves y of O1 from number 2 to 4 in the number table alone, after decoding. The name then
  // appearing at 4 proves that the table is read and not the code word, which was given for number
  // 2.
  st::Xl_Code(2, 2) = 4;
  pcr::Set_Param_Names(5);
  EXPECT_EQ(trim(st::NAMPAR(4)), "Y_O1_ph1");
  EXPECT_EQ(trim(st::NAMPAR(5)), "SyCos_pat1");
  pcr::Set_Param_Names(1000);  // beyond MaxPARAM: up to MaxPARAM
  pcr::Set_Param_Names(0);
}

TEST_F(Code_Job, RefinedVectorAndDomainNames) {
  st::Nvk(1) = 2;
  // The indices are component, vector and phase, the reverse of the order in the vector-name
  // builder, so this is Kz of vector 2 in phase 1.
  st::Kvec_Mult(3, 2, 1) = 11.0f;
  // Links phase 1 to domain set 1; an index of 0 means that the phase has no set.
  st::Domain_Set_Index(1) = 1;
  st::Magnetic_Domains(1).Count = 2;
  st::Magnetic_Domains(1).Chirality = true;
  // The first index is the kind, 2 for the chiral partner, and the second the domain, which yields
  // Pop_Chir_MagD_1.
  st::Magnetic_Domains(1).Domain_Pop_Mult(2, 1) = 21.0f;
  st::N_Refined = 2;
  pcr::Decode_Codewords();
  pcr::Set_Param_Names(2);
  EXPECT_EQ(trim(st::NAMPAR(1)), "Kz_2_ph1");
  EXPECT_EQ(trim(st::NAMPAR(2)), "Pop_Chir_MagD_1_ph1");
}

// ---- Names of all parameters ------------------------------------------------------------------------

TEST_F(Code_Job, ListOfAllNames) {
  st::Cry = 0;
  st::Nba(1) = 2;
  st::Nat(1) = 3;
  st::Atom_Label(1) = plat::fixed("A1", 6);
  st::Atom_Label(2) = plat::fixed("A2", 6);
  st::Atom_Label(3) = plat::fixed("A3", 6);
  // The type of an atom sets how many slots it lists: 5 for type 0 and 18 for type 2. The unknown
  // type 9 of the third atom repeats the 18 of the second, giving 41 atom names in all.
  st::N_t(1) = 0;
  st::N_t(2) = 2;
  st::N_t(3) = 9;  // an unknown type lists as many slots as the atom before
  st::Nvk(1) = 1;
  int count = -1;
  pcr::List_All_Param_Names(count);
  EXPECT_EQ(st::All_Param_Names_Status, 0);
  // Room is reserved for 32 slots per atom whatever its type, plus 15 pattern names, three vector
  // components and 1800 phase slots. The count is lower, because the atoms fill only 41 of their
  // 96 places.
  EXPECT_EQ(st::All_Param_Names.extent(), 32 * 3 + 15 + 3 + 1800);
  EXPECT_EQ(count, 15 + 5 + 18 + 18 + 3 + 1800);
  EXPECT_EQ(trim(st::All_Param_Names(1)), "Zero_pat1");
  EXPECT_EQ(trim(st::All_Param_Names(15)), "Bck_1_pat1");
  // Positions follow from the counts: 15 pattern names, then atoms at 16 to 20, 21 to 38 and 39 to
  // 56, the vector at 57 to 59, and phase slots from 60.
  EXPECT_EQ(trim(st::All_Param_Names(16)), "X_A1_ph1");
  EXPECT_EQ(trim(st::All_Param_Names(21)), "X_A2_ph1");
  EXPECT_EQ(trim(st::All_Param_Names(56)), "bet23_A3_ph1");
  EXPECT_EQ(trim(st::All_Param_Names(57)), "Kx_1_ph1");
  EXPECT_EQ(trim(st::All_Param_Names(60)), "Scale_ph1_pat1");
  EXPECT_EQ(st::All_Param_Names(1).size(), 30u);

  // Integrated intensities: the atoms and 19 phase slots of pattern 1.
  st::Cry = 1;
  st::Irf(1, 1) = 4;
  pcr::List_All_Param_Names(count);
  // Pattern and vector names are not listed in this mode, so the first atom moves up to entry 1
  // and the phase slots begin at 42, after the 41 atom names.
  EXPECT_EQ(st::All_Param_Names.extent(), 32 * 3 + 20);
  EXPECT_EQ(count, 41 + 19);
  EXPECT_EQ(trim(st::All_Param_Names(1)), "X_A1_ph1");
  EXPECT_EQ(trim(st::All_Param_Names(42)), "Scale1_ph1_pat1");

  // The list stops when it is full: the size counts half the vectors of a
  // phase whose opposite vectors were added.
  st::Cry = 0;
  st::Nat(1) = 0;
  st::Nvk(1) = 2;
  st::Nvk_Was_Negative(1) = 'Y';
  pcr::List_All_Param_Names(count);
  // Two vectors take six entries but only three are reserved, so the array of 1818 is full before
  // the phase slots end, and the last three go unlisted. The listing must stop there and not write
  // past the end.
  EXPECT_EQ(count, 15 + 3 + 1800);
  EXPECT_EQ(trim(st::All_Param_Names(118)), "phSySin_ph1_pat1");  // slot 97 after six vectors
  EXPECT_EQ(trim(st::All_Param_Names(21)), "Kz_2_ph1");

  // Makes the allocation of this array fail. The count has to drop to 0 so that a caller looping
  // up to it does not touch a list that does not exist.
  st::detail::Failing_Array = "All_Param_Names";
  pcr::List_All_Param_Names(count);
  EXPECT_EQ(count, 0);
  EXPECT_NE(st::All_Param_Names_Status, 0);
}

// ---- Reading names back ------------------------------------------------------------------------------

using Result = plat::FVec<int, 6>;

// The result starts at -9, a value no slot, atom or phase can have, so an entry the decoder
// forgets to write differs from the expected zero.
Result decode(const std::string& name, int& status) {
  Result r;
  r.v.fill(-9);
  pcr::Decode_Param_Name(name, r, status);
  return r;
}
// Puts the six numbers in the decoder's order. Kind is 1 for pattern, 2 for atom, 3 for phase and
// 4 for vector names; entries that a kind does not use are 0, and an unknown name is zero
// throughout.
Result R(int kind, int slot, int atom, int vector, int iph, int ip) {
  return Result{{kind, slot, atom, vector, iph, ip}};
}

TEST_F(Names, DecodingNames) {
  st::Nph = 2;
  // Atoms are numbered through all phases: phase 1 owns 1 and 2, so Fe1 of phase 2 is atom 3.
  // Labels O1 and O12 share their start on purpose, to catch a match on only part of a label.
  st::Nat(1) = 2;
  st::Nat(2) = 1;
  st::Atom_Label(1) = plat::fixed("O1", 6);
  st::Atom_Label(2) = plat::fixed("O12", 6);
  st::Atom_Label(3) = plat::fixed("Fe1", 6);
  int status = -1;
  const std::pair<const char*, Result> cases[] = {
      {"Zero_pat2", R(1, 1, 0, 0, 0, 2)},
      {"  Dtt1t_pat1", R(1, 5, 0, 0, 0, 1)},  // the whole word, not Dtt1
      {"lambda_pat3", R(1, 9, 0, 0, 0, 3)},
      {"Rx_Fe1_ph2", R(2, 6, 3, 0, 2, 0)},    // not X_ inside Rx_
      {"X_O12_ph1", R(2, 1, 2, 0, 1, 0)},     // not O1
      {"X_O1_ph1", R(2, 1, 1, 0, 1, 0)},
      {"FF12_Fe1_ph2", R(2, 30, 3, 0, 2, 0)},
      {"Cell_A_ph1_pat1", R(3, 6, 0, 0, 1, 1)},
      {"Scale2_ph1_pat1", R(3, 2, 0, 0, 1, 1)},  // not Scale
      {"Scale_ph2_pat1", R(3, 1, 0, 0, 2, 1)},
      {"D4_Shf15_ph1_pat1", R(3, 84, 0, 0, 1, 1)},
      {"PO_Frac_5_ph1_pat1", R(3, 94, 0, 0, 1, 1)},
      {"Kz_2_ph1", R(4, 3, 0, 2, 1, 0)},
      {"Kx_12_ph2", R(4, 1, 0, 12, 2, 0)},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(decode(name, status), expected);
    EXPECT_EQ(status, 0);
  }
  // Each name breaks one rule: an unlisted word, extra letters after a word, a label no atom has,
  // a number past the last slot, no prefix, an atom that belongs to the other phase, and a phase
  // above Nph. The results must be cleared to zero as well as the status set to 1.
  const char* unknown[] = {"Bogus_pat1", "Scale2x_ph1_pat1", "X_O123_ph1", "Shf22_ph1_pat1",
                           "Fe1", "X_Fe1_ph1", "X_Fe1_ph7"};
  for (const char* name : unknown) {
    SCOPED_TRACE(name);
    EXPECT_EQ(decode(name, status), R(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(status, 1);
  }
  // A number that cannot be read: the name is recognised, the status is
  // that of the reading.
  EXPECT_EQ(decode("Zero_patX", status), R(1, 1, 0, 0, 0, 0));
  EXPECT_NE(status, 0);
  EXPECT_NE(status, 1);
}

TEST_F(Names, DecodingFurtherAndSpecialReflectionSlots) {
  st::Nph = 2;
  st::Furth(1) = 2;
  st::Phase_Last_Slot(1) = 99;
  st::Furth_Name(1, 1) = plat::fixed("Tx", st::FURTH_PARAM_NAME_LENGTH);
  st::Furth_Name(1, 2) = plat::fixed("Ty", st::FURTH_PARAM_NAME_LENGTH);
  int status = -1;
  EXPECT_EQ(decode("Ty_ph1_pat1", status), R(3, 99, 0, 0, 1, 1));
  // The same name is tried before and after Nsp_Ref is set, which shows that its word is accepted
  // only when the phase has special reflections in that pattern.
  EXPECT_EQ(decode("DYG2_ref2_ph1_pat1", status), R(0, 0, 0, 0, 0, 0));  // no special reflections
  st::Nsp_Ref(1, 1) = 2;
  // DYG2 is the fifth word of a group, so reflection 2 gives 99 + 5 + 5 = 109.
  EXPECT_EQ(decode("DYG2_ref2_ph1_pat1", status), R(3, 109, 0, 0, 1, 1));
  EXPECT_EQ(decode("DHG2_ref1_ph1_pat1", status), R(3, 100, 0, 0, 1, 1));
  EXPECT_EQ(status, 0);
}

// Every name a builder gives reads back as its own slot, where the tables
// of words know the word.
TEST_F(Names, NamesReadBackAsTheirSlots) {
  st::Nph = 2;
  int status = 0;
  // The same slot has different words in these kinds of phase, and the decoder is not told the
  // kind in its arguments. It has to follow the same state as the builder for the slot to come
  // back.
  for (int jbt : {0, 1, -1, 4}) {
    st::Jbt(2) = jbt;
    for (int slot = 1; slot <= 64; ++slot) {
      SCOPED_TRACE(testing::Message() << jbt << " " << slot);
      EXPECT_EQ(decode(atom_name(2, slot, 2), status), R(2, slot, 2, 0, 2, 0));
    }
  }
  struct Kind {
    int uni, irf, npr, mods;
    std::vector<int> unnamed;  // slots whose words the tables do not know
  };
  // In the integrated kind, slots 35 and 39 have a word from the builder that the decoder does not
  // know, and slot 40 has no word at all. A slot added to the builder has to be added to the
  // decoder's tables too, or listed here.
  const Kind kinds[] = {{0, 0, 7, 0, {}}, {0, 0, 11, 101, {}}, {1, 0, 5, 0, {}},
                        {0, 4, 5, 0, {35, 39, 40}}, {2, 0, 11, 0, {}}, {2, 0, 7, 0, {}}};
  for (const Kind& k : kinds) {
    st::Uni(1) = k.uni;
    st::Irf(2, 1) = k.irf;
    st::Phase_Npr(2, 1) = k.npr;
    st::ModS(2) = k.mods;
    // Slot 97 is the last fixed one; the further and special slots above it depend on the phase
    // and have their own test.
    for (int slot = 1; slot <= 97; ++slot) {
      if (std::find(k.unnamed.begin(), k.unnamed.end(), slot) != k.unnamed.end()) continue;
      const std::string name = phase_name(2, slot, 1);
      SCOPED_TRACE(name);
      EXPECT_EQ(decode(name, status), R(3, slot, 0, 0, 2, 1));
    }
  }
  // Stops at 13 because the background names, whose number grows with the slot, begin at 14.
  for (int slot = 1; slot <= 13; ++slot)
    EXPECT_EQ(decode(pattern_name(slot, 1), status), R(1, slot, 0, 0, 0, 1)) << slot;
}

}  // namespace
