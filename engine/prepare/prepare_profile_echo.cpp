// The profile block of the phase echo: for every pattern a phase takes part
// in, its profile parameters, the models of its peak broadening and of its
// hkl-dependent peak shifts, and the cell constraints.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/prepare/prepare_corrections.h"
#include "engine/prepare/prepare_profile.h"
#include "engine/prepare/prepare_symmetry.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "platform/fio.h"
#include "platform/io.h"
#include "quarzel/math/math_trig.h"
#include "quarzel/symmetry/cell_report.h"

namespace engine::prepare {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

// The helpers of this file, apart from those of the sources compiled with it.
namespace prepare_profile_echo {
namespace {

constexpr int OUT = LISTING_CHANNEL;
// The slot holds 2 sin(theta), so Pattern_Block passes half of it, sin(theta), to
// Absorption_Coefficients.
constexpr int TOF_2THETA_SLOT = 9;     // pattern parameter holding 2 sin(theta) of the bank
// Condition lines count from 1, so the first condition's parameter is in slot 64. Slot 63 itself
// still belongs to the thermal line of the time-of-flight block.
constexpr int SHIFT_PARAM_SLOT0 = 63;  // shift parameter of condition j is slot 63 + j
// A class model's number is minus its count of conditions. Models from -2 down to this bound have
// condition lines; a number below it has none.
constexpr int LOWEST_CONDITION_MODEL = -st::MAX_SHIFT_CONDITIONS;  // the class model with most conditions

// Returns a reference into the phase table, so the repairs made through it in this file change the
// stored parameter and not just the printed one.
float& Value(int iph, int slot, int ip) { return st::Phase_Param(iph, slot, ip); }
// The code word stored beside the parameter of the same phase, slot and pattern. It is a reference
// too: Pattern_Block clears a scale factor's code through it.
float& Code(int iph, int slot, int ip) { return st::Phase_Param_Mult(iph, slot, ip); }

// The value listed for a slot: slots 6 to 11 hold the reciprocal-metric
// coefficients that the refinement varies, the listing shows the cell itself.
float Listed(int iph, int slot, int ip) {
  // Slot 6 maps to cell element 1 and slot 11 to element 6, lengths first and then angles in
  // degrees. Printing slots 6 to 11 with Value instead would list metric coefficients under a cell
  // label.
  return slot >= 6 && slot <= 11 ? st::Pattern_Cell(slot - 5, iph, ip) : Value(iph, slot, ip);
}

// Items are matched to the format purely by position, so each caller must keep its labels and
// values in the order and number that its format string expects.
void Write(std::string_view fmt, const std::vector<fio::OutItem>& items) {
  fio::write(OUT, fmt, fio::OutList(items.data(), items.size()));
}

// A label followed by the values of the given slots.
void Append(std::vector<fio::OutItem>& items, std::string_view label, int iph, int ip,
            std::initializer_list<int> slots) {
  // The label goes in before its values because each group in the formats is an "a" followed by
  // numeric fields. Calling Append repeatedly builds a multi-line record for one Write.
  items.emplace_back(label);
  for (int s : slots) items.emplace_back(Listed(iph, s, ip));
}

// For a single label and its values; blocks of several groups use Append and Write directly, so
// that one format covers them all.
void Line(std::string_view fmt, std::string_view label, int iph, int ip, std::initializer_list<int> slots) {
  std::vector<fio::OutItem> it;
  Append(it, label, iph, ip, slots);
  Write(fmt, it);
}

// Computes the volume from this pattern's own cell, so a phase can have a different volume in each
// pattern.
void Store_Volume(int iph, int ip) {
  const float a = Listed(iph, 6, ip), b = Listed(iph, 7, ip), c = Listed(iph, 8, ip);
  const float ca = quarzel::math::Cos_Deg(Listed(iph, 9, ip)), cb = quarzel::math::Cos_Deg(Listed(iph, 10, ip)),
              cg = quarzel::math::Cos_Deg(Listed(iph, 11, ip));
  // The general triclinic formula. With three right angles the root is 1 and the volume is a*b*c;
  // with gamma = 120 the cosine is -0.5 and the root is sqrt(0.75), about 0.866.
  st::Phase_Volume(1, iph, ip) = a * b * c * std::sqrt(1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg);
}

using profile_lines::Integrated_Slot;

// Prints places first to last, each turned into its table slot by Integrated_Slot, because the
// places are not addressed by slot number directly. It reads through Value, so no cell
// substitution happens here. With last below first, only the label is written.
void Places_Line(std::string_view fmt, std::string_view label, int iph, int ip, int first, int last) {
  std::vector<fio::OutItem> it{label};
  for (int k = first; k <= last; ++k) it.emplace_back(Value(iph, Integrated_Slot(k), ip));
  Write(fmt, it);
}

void Integrated_Block(int iph, int ip) {
  // The domain count decides what the places mean: with none they are independent scale factors,
  // otherwise place 1 is the common scale and the following places are domain fractions.
  const int n = st::N_Domains(iph);
  if (n == 0) {
    static constexpr std::string_view labels[4] = {" => Scale factors ( 1: 6) : ", " => Scale factors ( 7:12) :",
                                                   " => Scale factors (13:18) :", " => Scale factors (19:24) :"};
    const int count = st::Num_ScaleFact(iph, ip);
    // The first line is printed whatever the count, and a further line only when the count reaches
    // into it. A count of 13 gives three lines, since 13 > 12 but not > 18. Each line shows all
    // six places, even those beyond the count.
    for (int line = 0; line < 4 && (line == 0 || count > 6 * line); ++line)
      Places_Line("(/,a,6g14.6)", labels[line], iph, ip, 6 * line + 1, 6 * line + 6);
  } else {
    fio::write(OUT, "(/,a)", {" ==> Scale and Domain Fractions:"});
    fio::write(OUT, "(/,a,f8.3)", {" => Scale factor : ", Value(iph, 1, ip)});
    // Domain fraction j is place j + 1; the last domain's fraction is not shown.
    if (n <= 6) {
      // With n = 4 this prints places 2 to 4, which are fractions 1 to 3.
      Places_Line("(/,a,5f8.3)", " => Domain Fractions ( 1: 5): ", iph, ip, 2, n);
    } else if (n <= 24) {
      static constexpr std::string_view more[3] = {"                     ( 7:12): ",
                                                   "                     (13:18): ",
                                                   "                     (19:24): "};
      Places_Line("(/,a,6f8.3)", " => Domain Fractions ( 1: 6): ", iph, ip, 2, 7);
      // Line k starts at place 6k + 2 and stops at place n at the latest. With n = 14 the first
      // line has places 2 to 7, the next 8 to 13, and the last only place 14, which is fraction
      // 13.
      for (int line = 1; line <= 3 && n > 6 * line; ++line)
        Places_Line("(a,6f8.3)", more[line - 1], iph, ip, 6 * line + 2, std::min(6 * line + 7, n));
    }
  }
  std::vector<fio::OutItem> it;
  Append(it, " => Extinction  parameters: ", iph, ip, {13, 14, 15, 16, 17, 18, 19});
  Append(it, " => Direct cell parameters: ", iph, ip, {6, 7, 8, 9, 10, 11});
  Append(it, " => Lambda/2    parameters: ", iph, ip, {35});
  // The groups of 7, 6 and 1 values must match the three Append calls above; adding a slot to one
  // means changing its repeat count here.
  Write("(/,a,7f14.4,/,a,6f14.4,/,a,f14.4,/)", it);
}

void Time_Of_Flight_Block(int iph, int ip) {
  std::vector<fio::OutItem> it;
  Append(it, " => Overall scale factor: ", iph, ip, {1});
  Append(it, " => T.O.F. Extinction parameter: ", iph, ip, {17});
  Append(it, " => Overall temperature factor: ", iph, ip, {2});
  Append(it, " => T.O.F. Gaussian variances Sig-2, Sig-1, Sig-0: ", iph, ip, {3, 4, 5});
  Append(it, " => T.O.F. <Unused> Xt,Yt parameters: ", iph, ip, {15, 16});
  Append(it, " => T.O.F. Gaussian and <unused> Size parameters Z1,Z0  : ", iph, ip, {34, 51});
  Append(it, " => T.O.F. Lorentzian FWHM Gam-2, Gam-1, Gam-0: ", iph, ip, {46, 47, 48});
  Append(it, " => T.O.F. Lorentzian strain and size parameters (LStr,LSiz): ", iph, ip, {49, 50});
  Append(it, " => Direct cell parameters: ", iph, ip, {6, 7, 8, 9, 10, 11});
  Append(it, " => Preferred orientation parameters: ", iph, ip, {12, 13});
  Append(it, " => T.O.F. Peak shape parameter alpha0,beta0,alpha1,beta1/kappa: ", iph, ip, {14, 35, 36, 37});
  Append(it, " => Strain parameters s2,s1,s0: ", iph, ip, {18, 19, 20});
  // Twelve label groups, in the order of the Append calls. The widths differ from group to group,
  // so moving a call without moving its group would print values in the wrong form.
  Write("(/,a,g14.6,/,a,f8.4,/,a,f12.5,/,a,3f12.5,/,a,2f12.4,/,a,2f12.5,/,a,3f12.5,/,a,2f12.5,/,a,6f9.4,/,a,"
        "2f8.4,/,a,4f12.5,/,a,3f12.5,/)",
        it);
  // Only profile function 10 has these four extra parameters. The label is built in a named string
  // so that the text outlives the Line call that views it.
  if (st::Phase_Npr(iph, ip) == 10) {
    const std::string label = std::string(" => Thermal alpha0t,beta0t,alpha1t,beta1t") + THERMAL_FORMULATION + ": ";
    Line("(a,4f10.4)", label, iph, ip, {60, 61, 62, 63});
  }
}

void Constant_Wavelength_Block(int iph, int ip) {
  std::vector<fio::OutItem> it;
  // Labels and slots come from a shared table, but the format below is fixed here: the table's
  // rows must hold 1, 1, 1, 3, 2, 6, 2, 4, 3 and 2 values, in that order.
  for (const auto& line : profile_lines::Constant_Wavelength_Lines) {
    it.emplace_back(line.Label);
    for (int i = 0; i < line.Count; ++i) it.emplace_back(Listed(iph, line.Slots[static_cast<std::size_t>(i)], ip));
  }
  Write("(/,a,g14.6,/,a,f8.4,/,a,f12.5,/,a,3f12.5,/,a,2f12.4,/,a,6f9.4,/,a,2f8.4,/,a,4f12.5,/,a,3f12.5,/,a,2f12.5)",
        it);
}

// Steps 6 to 9: second wavelength, the lines of particular profile
// functions, the repair of negative X and Y, the March-Dollase axes.
void Further_Profile_Lines(int iph, int ip) {
  const int npr = st::Phase_Npr(iph, ip);
  if (st::Lambda2_Widths_Flag(ip) != 0) Line("(a,3f10.5)", " => U2,V2,W2 for lambda(2) :", iph, ip, {43, 44, 45});
  // Slots 41 and 42 mean different things for different profile functions, so the function number
  // picks the label. Function 7 takes the S_L and D_L reading only in patterns with Uni equal to
  // 0.
  if (npr == 11) {
    Line("(a,3f10.5)", " => Split pV right halfwidth parameters Ur,Vr,Wr: ", iph, ip, {46, 47, 48});
    Line("(a,2f10.5)", " => Split pV right EtaR0 and Xr parameters: ", iph, ip, {49, 50});
    Line("(a,2f10.5)", " => Left and right Par (FWHM ~ Par/tanT):", iph, ip, {41, 42});
  } else if (npr == 4) {
    Line("(a,2f10.5)", " => Further shape parameters :", iph, ip, {41, 42});
  } else if (npr == 12 || (npr == 7 && st::Uni(ip) == 0)) {
    Line("(a,2f10.5)", " => Further shape parameters (S_L and D_L):", iph, ip, {41, 42});
    fio::write(OUT, "(a,/,a)",
               {"    S_L is source width/detector distance", "    D_L is detector width/detector distance"});
  }
  // Runs after the main block has been printed, so the listing shows the value as read while the
  // table already holds 0.001. Only a negative one is replaced: X = -0.02 with Y = 0.1 becomes
  // 0.001 and 0.1, and an exact zero stays.
  if (npr == 7 && (Value(iph, 15, ip) < 0.0f || Value(iph, 16, ip) < 0.0f)) {
    st::Write_Line(" Input X and/or Y parameters negative!");
    st::Write_Line("                (value fixed at 0.001)");
    for (int s : {15, 16})
      if (Value(iph, s, ip) < 0.0f) Value(iph, s, ip) = 0.001f;
  }
  if (st::Nor(ip) == 2 || st::Nor(ip) == 3) {
    io::write_record(OUT, " =>  March-Dollase multi-axial model for preferred orientation (naxes, NOrstp)");
    fio::write(OUT, "(2i6)", {st::naxes(iph, ip), st::N_Int_steps(iph, ip)});
    io::write_record(OUT, "!    Pref-hkl           MD-r   Code(MD-r)    Fraction  Code(Fract.)");
    // Cut at the size of the axis table, while the count printed above is the number as stored.
    for (int i = 1; i <= std::min(st::naxes(iph, ip), st::MAX_PO_AXES); ++i) {
      // Each axis owns a pair of neighbouring slots, coefficient first and then fraction: axis 1
      // has 85 and 86, axis 2 has 87 and 88.
      const int md = 83 + 2 * i, fr = 84 + 2 * i;
      fio::write(OUT, "(3f6.2,2(f12.4,f9.3))",
                 {st::PO_Axis(1, i, iph, ip), st::PO_Axis(2, i, iph, ip), st::PO_Axis(3, i, iph, ip),
                  Value(iph, md, ip), Code(iph, md, ip), Value(iph, fr, ip), Code(iph, fr, ip)});
    }
  }
}

// Closes each description with an empty record, so callers do not add their own spacing.
void Record(std::initializer_list<std::string_view> lines) {
  for (std::string_view l : lines) io::write_record(OUT, l);
  io::write_record(OUT, "");
}

// Chooses the text by model number: -3 gets the class conditions, 105 the quadratic and quartic
// form, and a number such as 50 the message at the end. That message does not stop Shift_Model,
// which goes on to print the parameters.
void Shift_Description(int m) {
  if (m == 1 || m == -1) {
    Record({" => Uniaxial shifts along a direction [S1,S2,S3] ", "     Shift of Bragg reflections of the form: ",
            "             Shv = Shift1 * cos(Phi)    (Ishif= 1)", "          or Shv = Shift1 * sin(Phi)    (Ishif=-1)",
            "     Where Phi is the angle: between [hkl] and [S1,S2,S3]"});
  } else if (m == 2) {
    Record({" =>  Shift of Bragg reflections of the form (Ishif= 2): ",
            "        Shv = coeff(hkl) * Shift1 * tan(theta)  ",
            "     Where coeff(hkl) is a user-given coefficient for each", "     reflection read in CODFILn.hkl"});
  } else if (m >= LOWEST_CONDITION_MODEL && m <= -2) {
    Record({" =>  Shifts of Bragg reflections according to the expressions: ",
            "        Shv =  Shift(i) * 2.0*d^2*tan(theta)*1.E-02   (TwoTheta space)",
            "        Shv = -Shift(i) * d^3* Dtt1         *1.E-02   (T.O.F.   space)",
            "        Shv =  Shift(i) * 0.5* Dtt1/d       *1.E-02   (Energy   space)",
            "     Shift(i) is the refined parameter for reflections with hkl satisfying the ",
            "     conditions given below, of the form: n1.H+n2.K+n3.L = n4. n + n5",
            "     The presence of this type of shifts is typical of stacking and twin faults "});
  } else if ((m >= 101 && m <= 114) || m == -102) {
    Record({" =>  Shifts of Bragg reflections according to the expressions: ",
            "        Shv =  Shift * 2.0*d^2*tan(theta)*1.E-02   (TwoTheta space)",
            "        Shv = -Shift * d^3* Dtt1         *1.E-02   (T.O.F.   space)",
            "        Shv =  Shift * 0.5* Dtt1/d       *1.E-02   (Energy   space)",
            "     Shift is calculated according to a general expression of the form:",
            "     Shift = SUM(H+K+L=2){ D2_HKL h^H k^K l^L } + SUM(H+K+L=4){ D4_HKL h^H k^K l^L}",
            "     The refined parameters are the coefficients of the quadratic, D2_HKL,",
            "     and quartic, D4_HKL, forms. A maximum of 21 (6+15) parameters are refinable "});
  } else {
    fio::write(OUT, "(a,i3)", {" ==> Sorry, no shift model available! ", m});
  }
}

void Shift_Model(int iph, int ip) {
  const int m = st::ModS(iph);
  fio::write(OUT, "(/,a,i2,a,/)", {" => The ", m, "th model for hkl-dependent Shift is used"});
  Shift_Description(m);
  Line("(/,a,3f10.5)", " => Shift parameters: ", iph, ip, {38, 39, 40});
  fio::write(OUT, "(a,3f10.5,/)", {"              Codes : ", Code(iph, 38, ip), Code(iph, 39, ip), Code(iph, 40, ip)});
  if (m == 1 || m == -1)
    fio::write(OUT, "(a,3f8.4,/)",
               {" => Shift-cos(1) or Shift-sin(-1) axis: ", st::Shift_Axis(1, iph), st::Shift_Axis(2, iph),
                st::Shift_Axis(3, iph)});
  // Condition lines belong to the class models only: the phase holds at
  // most MAX_SHIFT_CONDITIONS conditions, and -102 is a quadratic form.
  if (m < LOWEST_CONDITION_MODEL || m > -2) return;
  io::write_record(OUT, " => Shift conditions and shift parameters");
  // A reference to the phase's counter, which is cleared first because this runs once per
  // contributing pattern; without the reset the same conditions would be counted again for each
  // pattern.
  int& null_lines = st::Zero_Shift_Lines(iph);
  null_lines = 0;
  // Model -3 has three conditions, with their parameters in slots 64 to 66.
  for (int j = 1; j <= -m; ++j) {
    const auto n = [&](int k) { return st::Shift_Conditions(k, j, iph); };
    // Counts conditions whose H, K and L factors are all zero. They are still printed like the
    // others.
    if (n(1) == 0 && n(2) == 0 && n(3) == 0) ++null_lines;
    fio::write(OUT, "(3x,5(i3,a),a,f12.5,a,f10.3)",
               {n(1), "H + ", n(2), "K + ", n(3), "L = ", n(4), "n +/- ", n(5), " ; ", "   Shift-param:",
                Value(iph, SHIFT_PARAM_SLOT0 + j, ip), "  Code: ", Code(iph, SHIFT_PARAM_SLOT0 + j, ip)});
  }
}

void Copy_Cell_Matrices(int iph) {
  const quarzel::cell::Cell_Type& cell = st::Phase_Cell_Record(iph);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      st::Phase_Cr_Orth(i, j, iph) = cell.Cr_Orth_cel(i, j);
      st::Phase_Orth_Cr(i, j, iph) = cell.Orth_Cr_cel(i, j);
      // The indices are swapped on purpose: this array keeps the transpose of the matrix copied
      // just above it.
      st::Phase_Orth_Cr_T(i, j, iph) = cell.Orth_Cr_cel(j, i);
    }
}

// Order matters here: the changes to stored values and codes come before the steps that report
// them, and the cell report comes last. The flag is shared by all patterns of one phase.
void Pattern_Block(int iph, int ip, bool& metrics_written) {
  const bool integrated = std::abs(st::Irf(iph, ip)) == 4 || st::Cry == 4;
  fio::write(OUT, "(/,a,i3)",
             {st::Irf(iph, ip) == 4 || st::Cry == 4
                  ? " =>-------> SCALE FACTORS, EXTINCTION AND CELL PARAMETERS FOR PATTERN:"
                  : " =>-------> PROFILE PARAMETERS FOR PATTERN:",
              ip});
  Store_Volume(iph, ip);
  // Every time-of-flight profile function (7 among them) takes the
  // absorption correction of its bank.
  if (st::Uni(ip) == 1 && (st::Iabscor(ip) == 2 || st::Iabscor(ip) == 4))
    Absorption_Coefficients(ip, 0.5f * st::Pattern_Param(TOF_2THETA_SLOT, ip));
  // For these phases the scale factor may not be refined, so a non-zero code is reported and
  // cleared. This must come before Report_Profile_Codewords, which would otherwise be called with
  // the old code in the table.
  if (std::abs(st::Jbt(iph)) == 2 && std::fabs(Code(iph, 1, ip)) >= 1.0e-7f) {
    st::Write_Line_Value(" Scale factor fixed for phase:", iph, 0.0f, 1);
    Code(iph, 1, ip) = 0.0f;
  }
  if (integrated) {
    Integrated_Block(iph, ip);
  } else {
    // A preferred-orientation value of 1 that has a code word of at least 0.2 in size is moved to
    // 0.999 before the block prints it. With a code of 0 it stays exactly 1.
    if (st::Nor(ip) == 1 && std::fabs(Code(iph, 12, ip)) >= 0.2f && std::fabs(Value(iph, 12, ip) - 1.0f) < 1.0e-5f)
      Value(iph, 12, ip) = 0.999f;
    if (st::Uni(ip) == 1)
      Time_Of_Flight_Block(iph, ip);
    else
      Constant_Wavelength_Block(iph, ip);
    Further_Profile_Lines(iph, ip);
  }
  Report_Profile_Codewords(iph, ip);
  if (st::Str(iph) <= 1) Size_Strain_Model_Echo(iph, ip);
  if (st::ModS(iph) != 0) Shift_Model(iph, ip);
  fio::write(OUT, "(/,a,a)",
             {" => Cell constraints according to Laue symmetry: ", st::Phase_Space_Group(iph).Laue_Class});
  // The cell record and the atoms' local axes belong to the phase and not to a pattern, so only
  // the first contributing pattern writes them.
  if (!metrics_written) {
    quarzel::cell::Write_Cell_Info(st::Phase_Cell_Record(iph), OUT);
    Model_Atoms_Local_Axes(iph);
    metrics_written = true;
  }
  Copy_Cell_Matrices(iph);
}

}  // namespace
}  // namespace prepare_profile_echo

// The flag starts afresh for each phase. Patterns with a zero Contrib entry are skipped entirely,
// so they get no volume and no listing, and a phase with no contributing pattern writes nothing.
void Profile_Parameters_Echo(int iph) {
  bool metrics_written = false;
  for (int ip = 1; ip <= st::N_Patterns; ++ip)
    if (st::Contrib(iph, ip) != 0) prepare_profile_echo::Pattern_Block(iph, ip, metrics_written);
}

}  // namespace engine::prepare
