// The lines of a phase in one pattern of the written PCR file: the profile
// lines (scale, strain, widths) or, for integrated intensities, the scale
// factors or domain fractions and the extinction lines; then the cell line,
// the preferred-orientation and asymmetry lines or the time-of-flight shape
// lines, the phase zero-shift line, the multi-axial preferred-orientation
// table, the widths of the second wavelength and the extra shape pair.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/pcr/pcr_writer.h"
#include "engine/pcr/pcr_writer_lines.h"
#include "engine/pcr/pcr_writer_phase.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_as_read.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "platform/fio.h"
#include "platform/ftext.h"

namespace engine::pcr::phase_writer {

namespace st = engine::state;
using plat::fio::OutItem;

namespace {

// Length of SCALE_SLOT and also the highest domain count: one slot holds the scale, 23 hold Dom1
// to Dom23, and a 24th domain needs no slot because its fraction is derived.
constexpr int MAX_SCALE_FACTORS = 24;

// Value of slot s. What a slot means depends on the layout: slot 14 is Ext2 for integrated
// intensities, Asy1 in the asymmetry line and alph0 in the time-of-flight line.
float V(int iph, int s, int ip) { return st::Phase_Param(iph, s, ip); }
// Code word of the same slot, kept in a table parallel to the values, so a value and its code must
// always be fetched with the same slot number.
float C(int iph, int s, int ip) { return st::Phase_Param_Mult(iph, s, ip); }

// Values of the slots, then their code words.
void Slot_Write(std::string_view fmt, int iph, int ip, std::initializer_list<int> slots) {
  // All values go in before the first code, so fmt needs two groups of fields, each as long as the
  // slot list, usually parted by a slash. Five slots, for example, need a format like
  // (5F10.3,/,5F10.2).
  std::vector<OutItem> items;
  for (int s : slots) items.emplace_back(V(iph, s, ip));
  for (int s : slots) items.emplace_back(C(iph, s, ip));
  wr::Put(fmt, items);
}

// Selects the layout for the whole phase block. Cry equal to 4 forces the integrated layout on
// every phase and pattern, while Irf decides for one phase in one pattern, with either sign.
bool Integrated(int iph, int ip) { return std::abs(st::Irf(iph, ip)) == 4 || st::Cry == 4; }

// The slots of the scale factors Sc1 to Sc24 (and of the domain fractions:
// Dom d is the slot of Sc(d + 1)).
constexpr int SCALE_SLOT[MAX_SCALE_FACTORS] = {1,  2,  3,  4,  5,  12, 20, 21, 22, 23, 24, 25,
                                               26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38};

// ---- Integrated-intensity layout --------------------------------------------------------------

std::string Domain_Header(int from, int to, bool first_line) {
  // Each title is 12 characters wide to sit above the F12.6 fields: eight blanks, Dom and one
  // digit on the first line, seven blanks, Dom and two digits on later ones. The one-digit form
  // therefore holds only up to Dom9; the callers stop at Dom6.
  std::string h = first_line ? "!    Scale   " : "!";
  for (int d = from; d <= to; ++d)
    h += first_line ? "        Dom" + plat::fio::format("(I1)", {d}) : "       Dom" + plat::fio::format("(I2)", {d});
  return std::string(plat::trimmed(h));
}

// Up to six domains fit on one value line after the scale. Larger counts are split into a first
// group with the scale and Dom1 to Dom5, full groups of six, and a last group of two to seven
// domains. The last domain has one value more than there are codes to refine, which is why value
// lines can be one field longer than code lines.
void Domain_Lines(int iph, int ip) {
  const int n = st::N_Domains(iph);
  wr::Line("!  Scale Factor + Domain Fractions ");
  // Keeps value[n] inside the array, whose last index is 24. For a count outside 1 to 24 only the
  // heading above has been written.
  if (n < 1 || n > MAX_SCALE_FACTORS) return;
  // Scale and Dom1..Dom23 from their slots; the last domain takes what the
  // others leave.
  float value[MAX_SCALE_FACTORS + 1] = {};
  // Index 0 is the scale and index d is Dom d, in both arrays. Index 24 has no slot behind it and
  // is filled only when n is 24.
  float code[MAX_SCALE_FACTORS + 1] = {};
  for (int k = 0; k < MAX_SCALE_FACTORS; ++k) {
    value[k] = V(iph, SCALE_SLOT[k], ip);
    code[k] = C(iph, SCALE_SLOT[k], ip);
  }
  // With n = 3, Dom1 = 0.2 and Dom2 = 0.3 the sum is 0.5 and Dom3 is written as 0.5. This replaces
  // whatever value[n] got from its slot, but only in the local copy; the phase table is not
  // changed. The scale at index 0 must stay out of the sum.
  float sum = 0.0f;
  for (int d = 1; d < n; ++d) sum += value[d];
  value[n] = 1.0f - sum;
  // The formats passed here have room for seven values and may get fewer, as with n = 1, where
  // only the scale and Dom1 are given. The output then has to end where the items run out.
  auto values = [&](std::string_view fmt, int from, int to, bool scale) {
    std::vector<OutItem> items;
    if (scale) items.emplace_back(value[0]);
    for (int d = from; d <= to; ++d) items.emplace_back(value[d]);
    wr::Put(fmt, items);
  };
  // An empty range still writes a blank line, so the code line keeps its place below the values.
  auto codes = [&](int from, int to) {
    std::vector<OutItem> items;
    for (int d = from; d <= to; ++d) items.emplace_back(code[d]);
    if (items.empty())
      wr::Line("");
    else
      wr::Put("(1X,6F12.2)", items);
  };
  // The codes run from 0 to n - 1 in both arms of the choice: the scale and every domain but the
  // last. For n = 3 that is four values (scale, Dom1 to Dom3) above three codes.
  if (n <= 6) {
    wr::Line(Domain_Header(1, n, true));
    values("(1X,G12.4,6F12.6)", 1, n, true);
    codes(0, n == 6 ? 5 : n - 1);
    return;
  }
  // Full groups of six values with their codes, then the last group.
  wr::Line(Domain_Header(1, 5, true));
  {
    // Six values and six codes in one record, with the scale in the first field. The codes of Dom1
    // to Dom5 are all wanted here because n is above 6, so none of them is the derived domain.
    std::vector<OutItem> items{value[0]};
    for (int d = 1; d <= 5; ++d) items.emplace_back(value[d]);
    for (int d = 0; d <= 5; ++d) items.emplace_back(code[d]);
    wr::Put("(1X,G12.4,5F12.6,/,1X,6F12.2)", items);
  }
  int from = 6;
  // The bound holds back the last group, so that the derived domain never falls into a full group.
  // For n = 12 there is no pass and Dom6 to Dom12 form the last group; for n = 13 one pass writes
  // Dom6 to Dom11 and the last group is Dom12 and Dom13. Afterwards from equals 6 * ((n - 1) / 6).
  for (int g = 1; g <= (n - 1) / 6 - 1; ++g, from += 6) {
    wr::Line(Domain_Header(from, from + 5, false));
    std::vector<OutItem> items;
    for (int d = from; d <= from + 5; ++d) items.emplace_back(value[d]);
    for (int d = from; d <= from + 5; ++d) items.emplace_back(code[d]);
    wr::Put("(1X,6F12.6,/,1X,6F12.2)", items);
  }
  wr::Line(Domain_Header(from, n, false));
  values("(1X,7F12.6)", from, n, false);
  // A last group that starts at Dom18, which means n from 19 to 24, gets six codes whatever n is.
  // Otherwise the codes stop before the derived domain: n = 8 gives those of Dom6 and Dom7.
  codes(from, from == 18 ? 23 : n - 1);
}

// Scale factors are written in whole groups of six, so a count of 7 gives two groups and the slots
// of Sc8 to Sc12 are written as they stand. The count itself appears only in the first group, and
// only when it is not zero.
void Scale_Factor_Lines(int iph, int ip) {
  wr::Line("!  Scale Factors ");
  const int nsf = st::Num_ScaleFact(iph, ip);
  // Group g covers the table entries 6g to 6g + 5; group 1 is Sc7 to Sc12, taken from slots 20 to
  // 25.
  auto group = [&](int g, bool count) {
    std::vector<OutItem> items;
    for (int k = 6 * g; k < 6 * g + 6; ++k) items.emplace_back(V(iph, SCALE_SLOT[k], ip));
    // The count sits between the values and the codes because the I6 field closes the value line.
    // This item and the choice of format below must change together.
    if (count) items.emplace_back(nsf);
    for (int k = 6 * g; k < 6 * g + 6; ++k) items.emplace_back(C(iph, SCALE_SLOT[k], ip));
    wr::Put(count ? "(6G12.4,I6,/,6F12.2)" : "(6G12.4,/,6F12.2)", items);
  };
  // Without a count the title has no Num_ScaleFact column and a single group is written.
  if (nsf == 0) {
    wr::Line("!   Sc1        Sc2         Sc3         Sc4         Sc5         Sc6");
    group(0, false);
    return;
  }
  wr::Line("!   Sc1        Sc2         Sc3         Sc4         Sc5         Sc6   Num_ScaleFact");
  group(0, true);
  if (nsf > 6) {
    wr::Line("!   Sc7        Sc8         Sc9         Sc10        Sc11        Sc12  ");
    group(1, false);
  }
  if (nsf > 12) {
    wr::Line("!   Sc13       Sc14        Sc15        Sc16        Sc17        Sc18  ");
    group(2, false);
  }
  if (nsf > 18) {
    wr::Line("!   Sc19       Sc20        Sc21        Sc22        Sc23        Sc24  ");
    group(3, false);
  }
}

// The domain count decides which of the two scale blocks is written; both draw on SCALE_SLOT, so a
// phase can only carry one of them. The extinction lines follow in either case.
void Integrated_Lines(int iph, int ip) {
  wr::Put("(A,I3)", {"!-------> Scale, Extinction and  Cell Parameters for Pattern #", ip});
  if (st::N_Domains(iph) != 0)
    Domain_Lines(iph, ip);
  else
    Scale_Factor_Lines(iph, ip);
  wr::Line("!  Extinction Parameters ");
  wr::Line("! Ext1       Ext2       Ext3       Ext4       Ext5       Ext6       Ext7   Ext-Model");
  std::vector<OutItem> items;
  // Slots 13 to 19 are the gap that SCALE_SLOT leaves between Sc6 (slot 12) and Sc7 (slot 20). The
  // model number ends the value line and has no code.
  for (int s = 13; s <= 19; ++s) items.emplace_back(V(iph, s, ip));
  items.emplace_back(st::Ext_Model(iph));
  for (int s = 13; s <= 19; ++s) items.emplace_back(C(iph, s, ip));
  wr::Put("(7G11.4,I4,/,7F11.2)", items);
}

// ---- Profile layout ---------------------------------------------------------------------------

void Profile_Lines(int iph, int ip) {
  // Strain and size are taken from their slots only for certain models. For the others the fields
  // are written as zeros, values and codes alike, so that the columns stay filled; the slots keep
  // their contents.
  const int str = st::Str(iph);
  const bool strain = str == 0 || str == 3 || (str == 1 && st::Strain_Model(iph) == 0);
  const int size_model = st::Size_Model(iph);
  // Models from -9 to -2 and above 14 write a zero size: -10 and 14 still print slot 51, -5 and 15
  // do not.
  const bool size = size_model <= -10 || (size_model >= -1 && size_model <= 14);
  float strain_v[3] = {}, strain_c[3] = {};
  for (int k = 0; k < 3 && strain; ++k) {
    strain_v[k] = V(iph, 18 + k, ip);
    strain_c[k] = C(iph, 18 + k, ip);
  }
  const float size_v = size ? V(iph, 51, ip) : 0.0f, size_c = size ? C(iph, 51, ip) : 0.0f;
  const int npr = st::Phase_Npr(iph, ip);

  // The time-of-flight layout is complete in itself and returns at its end. It shares slots with
  // the layout below under other titles, for instance slot 17, which is Extinc here and Shape1
  // there.
  if (st::Uni(ip) == 1) {
    wr::Line("!  Scale       Extinc      Bov     Str1     Str2     Str3    Strain-Model");
    wr::Put("(G12.5,5F9.4,I8,/,F12.5,5F9.2)",
            {V(iph, 1, ip), V(iph, 17, ip), V(iph, 2, ip), strain_v[0], strain_v[1], strain_v[2],
             st::Strain_Model(iph), C(iph, 1, ip), C(iph, 17, ip), C(iph, 2, ip), strain_c[0], strain_c[1],
             strain_c[2]});
    wr::Line("!     Sig-2      Sig-1      Sig-0        Xt         Yt         Z1      Z0      Size-Model");
    const char* shifts = " <- Instr. par. + shifts. Only shifts are refined";
    // With an instrument resolution in use, a line starting with an exclamation mark shows the
    // sums of instrument value and shift. The numbers below it remain the bare slot values, which
    // are the shifts. When the resolution comes from a list there are no coefficients to add, so a
    // remark takes the place of the sums.
    if (st::Res(ip) != 0) {
      if (st::Resol_SigGam_List(ip))
        wr::Line("!  Instrumental Sigma interpolated from list in IRF file (Only sample contribution is refined)");
      else
        wr::Put("(A,F10.3,2F11.3,A)", {"!", st::Sig2_i(ip) + V(iph, 3, ip), st::Sig1_i(ip) + V(iph, 4, ip),
                                        st::Sig0_i(ip) + V(iph, 5, ip), shifts});
    }
    wr::Put("(7F11.3,I4,/,7F11.2)",
            {V(iph, 3, ip), V(iph, 4, ip), V(iph, 5, ip), V(iph, 15, ip), V(iph, 16, ip), V(iph, 34, ip), size_v,
             size_model, C(iph, 3, ip), C(iph, 4, ip), C(iph, 5, ip), C(iph, 15, ip), C(iph, 16, ip),
             C(iph, 34, ip), size_c});
    wr::Line("!    Gam-2     Gam-1     Gam-0     LStr       LSiz  ");
    // Same scheme for the Gamma terms, with the shifts in slots 46 to 48. LStr and LSiz in slots
    // 49 and 50 have no instrument part in the sums.
    if (st::Res(ip) != 0) {
      if (st::Resol_SigGam_List(ip))
        wr::Line("!  Instrumental Gamma interpolated from list in IRF file (Only sample contribution is refined)");
      else
        wr::Put("(A,F9.3,2F10.3,A)", {"!", st::Gamma2_i(ip) + V(iph, 46, ip), st::Gamma1_i(ip) + V(iph, 47, ip),
                                       st::Gamma0_i(ip) + V(iph, 48, ip), shifts});
    }
    Slot_Write("(5F10.3,/,5F10.2)", iph, ip, {46, 47, 48, 49, 50});
    return;
  }
  wr::Line("!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model");
  wr::Put("(G12.5,5F10.5,I8,/,F12.5,5F10.3)",
          {V(iph, 1, ip), V(iph, 17, ip), V(iph, 2, ip), strain_v[0], strain_v[1], strain_v[2], st::Strain_Model(iph),
           C(iph, 1, ip), C(iph, 17, ip), C(iph, 2, ip), strain_c[0], strain_c[1], strain_c[2]});
  // Profile 11 changes only the titles of this line. The slots and the format are the same for
  // every profile of this layout.
  wr::Line(npr == 11 ? "!       Ul        Vl         Wl          Xl         Y        GauSiz    LorSiz Size-Model"
                     : "!       U         V          W           X          Y        GauSiz   LorSiz Size-Model");
  wr::Put("(7F11.6,I5,/,7F11.3)",
          {V(iph, 3, ip), V(iph, 4, ip), V(iph, 5, ip), V(iph, 15, ip), V(iph, 16, ip), V(iph, 34, ip), size_v,
           size_model, C(iph, 3, ip), C(iph, 4, ip), C(iph, 5, ip), C(iph, 15, ip), C(iph, 16, ip), C(iph, 34, ip),
           size_c});
  // Profile 11 needs five further widths. They use slots 46 to 50, which hold the Gamma terms,
  // LStr and LSiz in the time-of-flight layout, so the two uses cannot meet in one pattern.
  if (npr == 11) {
    wr::Line("!       Ur        Vr         Wr        Etar0       Xr   ");
    Slot_Write("(5F11.6,/,5F11.2)", iph, ip, {46, 47, 48, 49, 50});
  }
}

// ---- Cell, orientation and shape lines ------------------------------------------------------

void Cell_Line(int iph, int ip) {
  wr::Put("(A,A)", {"!     a          b         c        alpha", "      beta       gamma      #Cell Info"});
  const std::string comment(plat::trimmed(st::Cell_Info(iph)));
  std::vector<OutItem> items;
  for (int k = 1; k <= 6; ++k) items.emplace_back(st::Pattern_Cell(k, iph, ip));
  items.emplace_back(comment);
  // The loop stops at slot 10 because the code of gamma, slot 11, may have been overwritten by the
  // tie. The code as read is then written in its place, so the file does not pick up the tied one.
  for (int s = 6; s <= 10; ++s) items.emplace_back(C(iph, s, ip));
  // The code of gamma that the hexagonal tie of F to A replaced.
  items.emplace_back(st::Gamma_Code_Tied(iph, ip) ? st::Gamma_Code_Read(iph, ip) : C(iph, 11, ip));
  wr::Put("(6F11.6,3X,A,/,6F11.5)", items);
}

// Slots 12 and 13 hold the orientation values and 14, 35, 36 and 37 the shape values, the same six
// that Asymmetry_Lines writes under other titles. For profile 13 the last one is titled Kappa
// instead of beta1.
void Tof_Shape_Lines(int iph, int ip) {
  const int npr = st::Phase_Npr(iph, ip);
  wr::Line(npr == 13 ? "!      Pref1      Pref2        alph0       beta0       alph1       Kappa"
                     : "!      Pref1      Pref2        alph0       beta0       alph1       beta1");
  const char* shifts = " <- Only shifts are refined";
  // Only the four shape values have an instrument part, so the sums start at slot 14. As with the
  // widths, the line written afterwards holds the shifts alone.
  if (st::Res(ip) != 0) {
    if (st::Resol_AlfBet_List(ip))
      wr::Line("!  Instrumental alpha & beta interpolated from list in IRF file (Only shifts can be refined)");
    else
      wr::Put("(A,4F12.6,A)", {"!  Instr. par. + shifts:", st::Alpha0_i(ip) + V(iph, 14, ip),
                                st::Beta0_i(ip) + V(iph, 35, ip), st::Alpha1_i(ip) + V(iph, 36, ip),
                                st::Beta1_i(ip) + V(iph, 37, ip), shifts});
  }
  Slot_Write("(6F12.6,/,6F12.2)", iph, ip, {12, 13, 14, 35, 36, 37});
  // Only profile 10 has the second set of alpha and beta, in slots 60 to 63.
  if (npr != 10) return;
  wr::Line("!     alph0t      beta0t      alph1t      beta1t");
  if (st::Res(ip) != 0)
    wr::Put("(A,4F12.6,A)", {"!  Instr. par. + shifts:", st::Alpha0t_i(ip) + V(iph, 60, ip),
                              st::Beta0t_i(ip) + V(iph, 61, ip), st::Alpha1t_i(ip) + V(iph, 62, ip),
                              st::Beta1t_i(ip) + V(iph, 63, ip), shifts});
  Slot_Write("(4F12.6,/,4F12.2)", iph, ip, {60, 61, 62, 63});
}

void Asymmetry_Lines(int iph, int ip) {
  // Profile 7 carries S_L and D_L (slots 41 and 42) on this line. Second_Wavelength_And_Shape
  // writes the same slots for profile 4 and for 8 and above but skips 7, so they appear only once.
  if (st::Phase_Npr(iph, ip) == 7) {
    wr::Line("!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4      S_L      D_L");
    Slot_Write("(8F9.5,/,8F9.2)", iph, ip, {12, 13, 14, 35, 36, 37, 41, 42});
  } else {
    wr::Line("!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4  ");
    Slot_Write("(6F9.5,/,6F9.2)", iph, ip, {12, 13, 14, 35, 36, 37});
  }
}

// The two parts are independent: the zero-shift lines depend on Ph_Shift of the phase, the axis
// table on Nor of the pattern. The early return for Nor up to 1 must therefore stay behind the
// zero-shift part.
void Zero_Shift_And_Orientation(int iph, int ip) {
  if (st::Ph_Shift(iph, ip) != 0) {
    wr::Line("!      Zero_ph      SyCos_ph      SySin_ph ");
    wr::Put("(3F14.6)", {V(iph, 95, ip), V(iph, 96, ip), V(iph, 97, ip)});
    wr::Put("(3F14.6)", {C(iph, 95, ip), C(iph, 96, ip), C(iph, 97, ip)});
  }
  const int nor = st::Nor(ip);
  if (nor <= 1) return;
  if (nor == 2) {
    wr::Line("!  March-Dollase multi-axial model for preferred orientation (naxes)");
    wr::Put("(I6)", {st::naxes(iph, ip)});
  } else if (nor == 3) {
    wr::Line("!  March-Dollase-Wright multi-axial model for preferred orientation (naxes, N_Int_steps)");
    wr::Put("(2I6)", {st::naxes(iph, ip), st::N_Int_steps(iph, ip)});
  }
  wr::Line("!    Pref-hkl           MD-r   Code(MD-r)    Fraction  Code(Fract.)");
  // Each axis takes two slots, 83 + 2i for the MD-r value and 84 + 2i for the fraction: axis 1
  // uses 85 and 86, axis 5 uses 93 and 94. A sixth axis would run into slots 95 and 96 of the zero
  // shift. Each value is followed directly by its code here.
  const int n = std::min(st::naxes(iph, ip), st::MAX_PO_AXES);
  for (int i = 1; i <= n; ++i)
    wr::Put("(3F6.2,2(F12.4,F9.3))", {st::PO_Axis(1, i, iph, ip), st::PO_Axis(2, i, iph, ip),
                                      st::PO_Axis(3, i, iph, ip), V(iph, 83 + 2 * i, ip), C(iph, 83 + 2 * i, ip),
                                      V(iph, 84 + 2 * i, ip), C(iph, 84 + 2 * i, ip)});
}

// The x-Lambda/2 line of an integrated pattern: slot 35 and the four values
// the reader keeps beside it (the slots 36 to 39 belong to scale factors
// and the chiral fraction).
void Lambda_Half_Line(int iph, int ip) {
  wr::Line("! x-Lambda/2  +          Not yet used parameters");
  // Five values, then five codes. The reserved ones must not be taken from slots 36 to 38, where
  // an integrated phase keeps Sc22 to Sc24.
  std::vector<OutItem> items{V(iph, 35, ip)};
  for (int k = 1; k <= 4; ++k) items.emplace_back(st::Lambda2_Reserved(k, iph, ip));
  items.emplace_back(C(iph, 35, ip));
  for (int k = 1; k <= 4; ++k) items.emplace_back(st::Lambda2_Reserved_Mult(k, iph, ip));
  wr::Put("(5F12.5,/,5F12.2)", items);
}

// Called for both layouts, after everything else of the pattern. The two blocks have separate
// conditions, so either can appear without the other.
void Second_Wavelength_And_Shape(int iph, int ip) {
  if (st::Lambda2_Widths_Flag(ip) == 1) {
    wr::Line("!Additional U,V,W parameters for Lambda2");
    wr::Put("(3F11.6,A,/,3F11.6)", {V(iph, 43, ip), V(iph, 44, ip), V(iph, 45, ip), "   <--  U2,V2,W2 for lambda(2) ",
                                     C(iph, 43, ip), C(iph, 44, ip), C(iph, 45, ip)});
  }
  const int npr = st::Phase_Npr(iph, ip);
  // Slots 41 and 42 are written for profile 4 and for profiles from 8 upwards.
  if (npr != 4 && npr < 8) return;
  // Job -1 uses the same two slots as absorption corrections, so only the title and the text
  // inside the format change. Both formats take value and code in pairs, not all values first.
  const std::string_view fmt =
      st::Job(ip) == -1 ? "(2(F10.5,F8.2),'            ABS: ABSCOR1  ABSCOR2')"
                        : "(2(F10.5,F8.2),'            Shape: Shp1 CShp1 & Shp2 CShp2')";
  if (st::Job(ip) == -1)
    wr::Line("!Absorption correction parameters");
  else
    wr::Line(npr == 12 ? "!Additional asymmetry parameters (S_L, D_L)" : "!Additional shape parameters");
  wr::Put(fmt, {V(iph, 41, ip), C(iph, 41, ip), V(iph, 42, ip), C(iph, 42, ip)});
}

}  // namespace

// The sequence of calls is the sequence of lines in the file. Both layouts share the cell line and
// the closing block; the lines between them differ, and the zero-shift lines and the axis table
// are written only for profile phases.
void Write_Phase_Pattern_Lines(int iph, int ip) {
  const bool integrated = Integrated(iph, ip);
  if (integrated) {
    Integrated_Lines(iph, ip);
  } else {
    wr::Put("(A,I3)", {"!-------> Profile Parameters for Pattern #", ip});
    Profile_Lines(iph, ip);
  }
  Cell_Line(iph, ip);
  if (integrated) {
    Lambda_Half_Line(iph, ip);
  } else {
    if (st::Uni(ip) == 1)
      Tof_Shape_Lines(iph, ip);
    else
      Asymmetry_Lines(iph, ip);
    Zero_Shift_And_Orientation(iph, ip);
  }
  Second_Wavelength_And_Shape(iph, ip);
}

}  // namespace engine::pcr::phase_writer
