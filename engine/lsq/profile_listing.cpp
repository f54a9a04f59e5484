// The profile parameters of a phase in a pattern in the cycle listing: the
// ".out" block (value, shift, sigma), the ".sum" block (value, sigma), the
// nine-line ".rpa" record and the lines of the second wavelength's widths
// and of the absorption or further shape parameters.
//
// Each block is one formatted write whose format text is joined from
// pieces according to the pattern kind and the phase's strain model.
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/lsq/profile_parameters.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "platform/fio.h"

namespace engine::lsq {

namespace st = engine::state;
namespace fio = plat::fio;

// The helpers of this file, apart from those of the sources compiled with it.
namespace profile_listing {
namespace {

// Prints one phase in one pattern by growing a format string and an item list side by side and
// handing both to a single fio::write. List_Profile_Block writes value, shift and sigma to the
// listing unit; Summarize_Profile_Block writes value and sigma to the summary unit and, when
// st::Rpa is positive, a tagged record to unit RPA. Values come from the phase table, but shifts
// and sigmas come from Slot_Shift and Slot_Sigma, which Update_Phase_Slots refills on each call.
// Both functions therefore have to run after that update for the same phase and pattern, and
// before the next one.
constexpr int RPA = 2;
constexpr int LISTING = 7;
constexpr int SUMMARY = 8;

using Items = std::vector<fio::OutItem>;

// The texts of the two blocks, constant wavelength and time of flight.
struct Block_Texts {
  // The four tables differ in wording only: a member goes with the same slots in each of them.
  // Slot 17, for instance, is headed as Eta or m at constant wavelength and as extinction for time
  // of flight.
  const char* scale;
  const char* shape;
  const char* btemp;
  const char* widths;
  const char* cell;
  const char* pref;
  const char* asym;
  const char* xy;
  const char* strain;
  const char* size;
};

// The initializers are positional, so the texts have to stay in the member order of Block_Texts; a
// swapped pair would still compile and would head the wrong numbers.
constexpr Block_Texts OUT_CW{" => Overall scale factor: ",     " => Eta(p-Voigt) or m(Pearson VII): ",
                             " => Overall tem. factor: ",      " => Halfwidth parameters: ",
                             " => Cell parameters: ",          " => Preferred orientation: ",
                             " => Asymmetry parameters: ",     " => X and Y parameters: ",
                             " => Strain parameters: ",        " => Size   parameters (G,L): "};
constexpr Block_Texts OUT_TOF{" => Overall scale factor: ",    " => T.O.F. extinct. parameter : ",
                              " => Overall tem. factor: ",     " => T.O.F. FWHM: sig2,sig1,sig0: ",
                              " => Cell parameters: ",         " => Preferred orientation: ",
                              " => T.O.F. shape a0,b0,a1,b1/kappa: ", " => Xtof and Ytof parameters: ",
                              " => Strain parameters s2,s1,s0: ", " => Size   parameters z1,z0: "};
// Summarize_Profile_Block never reads the cell member of the two summary tables, as it prints no
// cell group.
constexpr Block_Texts SUM_CW{" => overall scale factor : ",    " => Eta(p-v) or m(p-vii) : ",
                             " => Overall tem. factor  : ",    " => Halfwidth parameters : ",
                             "",                               " => Preferred orientation: ",
                             " => Asymmetry parameters : ",    " => X and y parameters   : ",
                             " => Strain parameters    : ",    " => Size parameters (G,L): "};
constexpr Block_Texts SUM_TOF{" => Overall scale factor : ",   " => T.O.F. extinction    : ",
                              " => Overall tem. factor  : ",   " => T.O.F. FWHM sig-2,1,0: ",
                              "",                              " => Preferred orientation: ",
                              " => T.O.F.   a0,b0,a1,b1 : ",   " => Xtof and ytof params : ",
                              " => Strain par. s2,s1,s0 : ",   " => Size parameters z1,z0: "};

// The functions here take pattern before phase, while the table is indexed by phase, slot,
// pattern; the swap is made in this one place.
float Value(int pattern, int phase, int s) { return st::Phase_Param(phase, s, pattern); }

// Value, shift and sigma of slot s.
void Triple(Items& it, int pattern, int phase, int s) {
  // The order of the three items is the column order of the listing, and each call uses up three
  // numeric fields of the format.
  it.emplace_back(Value(pattern, phase, s));
  it.emplace_back(Slot_Shift(s));
  it.emplace_back(Slot_Sigma(s));
}
// Slots are taken in the order given, which need not be consecutive: the asymmetry group passes
// 14, 35, 36, 37.
void Triples(Items& it, int pattern, int phase, std::initializer_list<int> slots) {
  for (int s : slots) Triple(it, pattern, phase, s);
}
// Value and sigma of slot s.
void Pairs(Items& it, int pattern, int phase, std::initializer_list<int> slots) {
  // Two numeric fields are used per slot, so a format for n slots needs 2n of them.
  for (int s : slots) {
    it.emplace_back(Value(pattern, phase, s));
    it.emplace_back(Slot_Sigma(s));
  }
}

// A text on its own line, then one line 5X,3F12.6 per slot.
void Out_Group(std::string& fmt, Items& it, const char* text, int pattern, int phase,
               std::initializer_list<int> slots) {
  // The repeat count comes from the slot list, which keeps format and items in step: three slots
  // append ",/,A,3(/,5X,3F12.6)" and add one text and nine numbers.
  fmt += ",/,A," + std::to_string(slots.size()) + "(/,5X,3F12.6)";
  it.emplace_back(text);
  Triples(it, pattern, phase, slots);
}
// A text followed by the pair of its first slot, then one line 27X,2F10.5
// per further slot.
void Sum_Group(std::string& fmt, Items& it, const char* text, int pattern, int phase,
               std::initializer_list<int> slots) {
  fmt += ",/,A,2F10.5";
  // The first pair shares the line of the text, so the repeat count is one less than the slots:
  // four slots give 3(/,27X,2F10.5). A single slot adds no repeat group, which avoids a count of
  // zero.
  if (slots.size() > 1) fmt += "," + std::to_string(slots.size() - 1) + "(/,27X,2F10.5)";
  it.emplace_back(text);
  Pairs(it, pattern, phase, slots);
}

// The sign of Irf is ignored, so 4 and -4 both count as integrated.
bool Integrated(int pattern, int phase) { return std::abs(st::Irf(phase, pattern)) == 4; }
bool Further_Shape(int pattern, int phase) {
  // True for 4 and for 7 upward; 5 and 6 have no further shape lines. Both the listing and the
  // summary rely on this test for slots 41 and 42.
  const int npr = st::Phase_Npr(phase, pattern);
  return npr == 4 || npr > 6;
}

}  // namespace
}  // namespace profile_listing

// Assembles the main block in one pass, then writes the optional blocks as separate records.
// Values are read from the table at this point, so they include the corrections that
// Output_Profile_Parameters makes before the call, while the shift column still shows what is in
// Slot_Shift.
void List_Profile_Block(int pattern, int phase) {
  const bool tof = st::Uni(pattern) == 1;
  const bool iso_strain = st::Str(phase) == 0;
  const profile_listing::Block_Texts& t = tof ? profile_listing::OUT_TOF : profile_listing::OUT_CW;

  // Only an integrated phase with Str equal to 0 skips the main block, and it then leaves at the
  // return below with nothing written. An integrated phase with another Str gets the main block
  // alone.
  if (!iso_strain || !profile_listing::Integrated(pattern, phase)) {
    profile_listing::Items it;
    // The parenthesis stays open while the groups append their pieces and is closed just before
    // the write. Each piece of format has to be added together with its items, in the same order.
    std::string fmt = "(/,A,3F16.9";
    it.emplace_back(t.scale);
    profile_listing::Triple(it, pattern, phase, 1);
    // Both choices take three numbers, so the items do not depend on the case; only the field
    // width changes, to 10 at constant wavelength with Str equal to 0.
    fmt += !tof && iso_strain ? ",/,A,3F10.6" : ",/,A,3F12.6";
    it.emplace_back(t.shape);
    profile_listing::Triple(it, pattern, phase, 17);
    fmt += ",/,A,3F12.6";
    it.emplace_back(t.btemp);
    profile_listing::Triple(it, pattern, phase, 2);
    profile_listing::Out_Group(fmt, it, t.widths, pattern, phase, {3, 4, 5});
    fmt += ",/,A,6(/,4X,3F12.6)";
    it.emplace_back(t.cell);
    for (int k = 1; k <= 6; ++k) {
      // Value and sigma of the cell come from New_Cell and New_Cell_Sigma instead of the slots;
      // only the shift is the slot's own. Cell parameter k belongs to slot 5 + k, so k = 1 to 6
      // covers slots 6 to 11.
      it.emplace_back(New_Cell(k));
      it.emplace_back(Slot_Shift(5 + k));
      it.emplace_back(New_Cell_Sigma(k));
    }
    profile_listing::Out_Group(fmt, it, t.pref, pattern, phase, {12, 13});
    profile_listing::Out_Group(fmt, it, t.asym, pattern, phase, {14, 35, 36, 37});
    profile_listing::Out_Group(fmt, it, t.xy, pattern, phase, {15, 16});
    // Format piece and items are both added inside Out_Group, so leaving out the strain group for
    // a nonzero Str cannot put the later groups out of step.
    if (iso_strain) profile_listing::Out_Group(fmt, it, t.strain, pattern, phase, {18, 19, 20});
    profile_listing::Out_Group(fmt, it, t.size, pattern, phase, {34, 51});
    fmt += ")";
    fio::write(profile_listing::LISTING, fmt, it);
  }
  // The blocks below are for phases that are not integrated.
  if (profile_listing::Integrated(pattern, phase)) return;

  if (iso_strain) {
    // Five slots give fifteen numbers, matching 5(/,5X,3F12.6). Slots 46 to 49 are also the ones
    // read by the time-of-flight block that follows.
    if (st::Phase_Npr(phase, pattern) == 11) {
      profile_listing::Items it{" => SPLIT PV PARAMS. (UR,VR,WR,ET0R,XR): "};
      profile_listing::Triples(it, pattern, phase, {46, 47, 48, 49, 50});
      fio::write(profile_listing::LISTING, "(A,5(/,5X,3F12.6))", it);
    }
    if (tof) {
      profile_listing::Items it{" => T.O.F. FWHM: GAM2,GAM1,GAM0: "};
      profile_listing::Triples(it, pattern, phase, {46, 47, 48});
      // The second text sits between the numbers of slot 48 and slot 49, where the format has its
      // second A; moving it would pair a text with a numeric field.
      it.emplace_back(" => STRAIN PARAMETER  LSTR : ");
      profile_listing::Triple(it, pattern, phase, 49);
      fio::write(profile_listing::LISTING, "(/,A,3(/,5X,3F12.6),/,A,/,5X,3F12.6,/)", it);
    }
  }

  // This block and the next do not depend on Str, unlike the two above.
  if (st::Lambda2_Widths_Flag(pattern) == 1) {
    profile_listing::Items it{" => U,V,W for Lambda(2): "};
    profile_listing::Triples(it, pattern, phase, {43, 44, 45});
    fio::write(profile_listing::LISTING, "(A,3(/,5X,3F8.5))", it);
  }
  if (profile_listing::Further_Shape(pattern, phase)) {
    // The kind of pattern is tested first, so a time-of-flight phase gets the absorption text even
    // when its Npr is 7. The slots, 41 and 42, are the same in all three cases.
    const char* text = tof                                     ? " => Absorption parameters: "
                       : st::Phase_Npr(phase, pattern) == 7 ? " => Further shape parameters (S_L and D_L): "
                                                              : " => Further shape parameters : ";
    profile_listing::Items it{text};
    profile_listing::Triples(it, pattern, phase, {41, 42});
    fio::write(profile_listing::LISTING, "(A,2(/,5X,3F10.6))", it);
  }
}

// Mirrors List_Profile_Block with pairs in place of triples and without the cell. It makes no test
// for integrated phases itself; Output_Profile_Parameters calls it only for the others.
void Summarize_Profile_Block(int pattern, int phase) {
  const bool tof = st::Uni(pattern) == 1;
  const bool iso_strain = st::Str(phase) == 0;
  const profile_listing::Block_Texts& t = tof ? profile_listing::SUM_TOF : profile_listing::SUM_CW;

  {
    profile_listing::Items it{t.scale};
    profile_listing::Pairs(it, pattern, phase, {1});
    // The scale factor has a wider field than the Sum_Group lines, so its piece of format is
    // written out by hand and opens the parenthesis.
    std::string fmt = "(A,2F16.9";
    profile_listing::Sum_Group(fmt, it, t.shape, pattern, phase, {17});
    profile_listing::Sum_Group(fmt, it, t.btemp, pattern, phase, {2});
    profile_listing::Sum_Group(fmt, it, t.widths, pattern, phase, {3, 4, 5});
    profile_listing::Sum_Group(fmt, it, t.pref, pattern, phase, {12, 13});
    profile_listing::Sum_Group(fmt, it, t.asym, pattern, phase, {14, 35, 36, 37});
    profile_listing::Sum_Group(fmt, it, t.xy, pattern, phase, {15, 16});
    if (iso_strain) profile_listing::Sum_Group(fmt, it, t.strain, pattern, phase, {18, 19, 20});
    profile_listing::Sum_Group(fmt, it, t.size, pattern, phase, {34, 51});
    fmt += ")";
    fio::write(profile_listing::SUMMARY, fmt, it);
  }

  if (iso_strain) {
    if (st::Phase_Npr(phase, pattern) == 11) {
      profile_listing::Items it{" => Split PV parameters (Ur,Vr,Wr,ETAr0,Xr): "};
      profile_listing::Pairs(it, pattern, phase, {46, 47, 48, 49, 50});
      fio::write(profile_listing::SUMMARY, "(A,5(/,27X,2F10.5))", it);
    }
    if (tof) {
      profile_listing::Items it{" => T.O.F. FWHM gam-2,1,0: "};
      profile_listing::Pairs(it, pattern, phase, {46, 47, 48});
      // LSTR adds its own text and one pair, so the items run text, six numbers, text, two
      // numbers, as the format below expects.
      it.emplace_back(" => Strain parameter LSTR: ");
      profile_listing::Pairs(it, pattern, phase, {49});
      fio::write(profile_listing::SUMMARY, "(/,A,2F10.5,2(/,27X,2F10.5),/,A,2F10.5)", it);
    }
  }

  // The record is written in addition to the summary block and from the same slots. Each line
  // starts with a five-character tag, four letters and a blank.
  if (st::Rpa > 0) {
    profile_listing::Items it{"SCAL "};
    profile_listing::Pairs(it, pattern, phase, {1});
    it.emplace_back("SHAP ");
    profile_listing::Pairs(it, pattern, phase, {17});
    it.emplace_back("BOVE ");
    profile_listing::Pairs(it, pattern, phase, {2});
    it.emplace_back("HUVW ");
    profile_listing::Pairs(it, pattern, phase, {3, 4, 5});
    it.emplace_back("PREF ");
    profile_listing::Pairs(it, pattern, phase, {12, 13});
    it.emplace_back("ASYM ");
    profile_listing::Pairs(it, pattern, phase, {14, 35, 36, 37});
    it.emplace_back("XYPA ");
    profile_listing::Pairs(it, pattern, phase, {15, 16});
    it.emplace_back("STRA ");
    // With a nonzero Str the item list ends at the tag "STRA ": no strain pairs, no "SIZE " tag
    // and no size pairs are added.
    if (iso_strain) {
      profile_listing::Pairs(it, pattern, phase, {18, 19, 20});
      it.emplace_back("SIZE ");
      profile_listing::Pairs(it, pattern, phase, {34, 51});
    }
    // The repeat counts are twice the slots of each tag, for example 6F9.4 for the three width
    // slots and 8F9.4 for the four asymmetry slots. A slot added above needs its count raised
    // here.
    fio::write(profile_listing::RPA,
               "(A,2F14.9,/,A,2F9.5,/,A,2F9.4,/,A,6F9.4,/,A,4F9.4,/,A,8F9.4,/,A,4F9.4,/,A,6F9.4,/,"
               "A,4F9.4)",
               it);
  }

  if (st::Lambda2_Widths_Flag(pattern) == 1) {
    profile_listing::Items it{" => U,V,W for Lambda(2)  : "};
    profile_listing::Pairs(it, pattern, phase, {43, 44, 45});
    // The text stands on a line of its own here, and each of the three pairs ends its line, so the
    // layout differs from that of Sum_Group.
    fio::write(profile_listing::SUMMARY, "(A,/,3(27X,2F10.5,/),/)", it);
  }
  if (profile_listing::Further_Shape(pattern, phase)) {
    // Only two texts are told apart here; Npr 7 has no wording of its own as it has in the
    // listing.
    profile_listing::Items it{tof ? " => Absorption parameters: " : " => Add. shape parameters: "};
    profile_listing::Pairs(it, pattern, phase, {41, 42});
    fio::write(profile_listing::SUMMARY, "(/,A,/,2(27X,2F10.5,/),/)", it);
  }
}

}  // namespace engine::lsq
