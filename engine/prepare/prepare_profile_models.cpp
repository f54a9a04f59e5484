// The size and strain broadening models of a phase in the phase echo: which
// model is used, what it means, and the parameters of the models that have
// a parameter table.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/prepare/prepare_profile.h"
#include "engine/prepare/prepare_symmetry.h"
#include "engine/state/job_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "platform/fio.h"
#include "platform/io.h"

namespace engine::prepare {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

// The helpers of this file, apart from those of the sources compiled with it.
namespace prepare_profile_models {
namespace {

constexpr int OUT = LISTING_CHANNEL;
// Parameters count from 1, so the first is in slot 51. The longest uses, nine conditions or the
// nine monoclinic coefficients, end at slot 59.
constexpr int SIZE_SLOT0 = 50;  // size parameter i is phase slot 50 + i

// Added by Harmonic_Lines after every harmonic description, so the texts of models 15 to 22 do not
// repeat it.
constexpr std::string_view REFERENCE = "    (harmonics treatment: J. Appl. C., 1993, p. 527)";

// Adds no closing blank record, so a text that needs one must end with an empty string, as the
// antiphase text does, or have its caller write it.
void Lines(std::initializer_list<std::string_view> lines) {
  for (std::string_view l : lines) io::write_record(OUT, l);
}

void Harmonic_Lines(std::initializer_list<std::string_view> lines) {
  Lines(lines);
  io::write_record(OUT, REFERENCE);
}

// Serves all models from -9 to -2, which differ only in their number of conditions. The conditions
// themselves are printed afterwards by Size_Conditions.
void Antiphase_Lines() {
  Lines({" =>  Broadening of Bragg reflections according to the expressions: ",
         "     HL(size) =  SZ * (0.360/pi^2)*Lambda/CosTheta   (TwoTheta space)",
         "     HL(size) =  SZ * (2.0/pi) d^5* Dtt1 *1.E-03     (T.O.F.   space)",
         "     HL(size) =  SZ * 0.5* Dtt1/d        *1.E-03     (Energy   space)",
         "     SZ is the refined parameter for reflections with hkl satisfying the ",
         "     conditions given below, of the form: n1.H+n2.K+n3.L = n4. n + n5",
         "     The presence of this type of broadening is typical of antiphase domains ", ""});
}

// One coefficient table of a Laue class: its title, lattice line, and label
// lines each with the values and code words of its parameters.
struct Harmonic_Table {
  // Printed as two separate records above the label line.
  std::string_view Title, Lattice;
  std::string_view Label1;
  // Must equal the number of names in Label1, since it sets both how many parameters are read and
  // how many columns are printed.
  int Count1;
  std::string_view Label2;
  // Zero means the class fits on one label line; Size_Block then skips Label2. Otherwise these
  // parameters continue the numbering where Count1 stopped.
  int Count2;
};

constexpr std::string_view SPHERICAL = " => Coefficients of Spherical Harmonics for anisotropic size ";
constexpr std::string_view CUBIC = " => Coefficients of Cubic Harmonics for anisotropic size ";

// Takes the absolute model number and returns null for a model without a table, which Size_Block
// uses as its test. The tables are static, so the returned pointer stays valid after the call.
const Harmonic_Table* Table_Of(int am) {
  static const Harmonic_Table tables[] = {
      {SPHERICAL, "    broadening for a monoclinic lattice (b-unique)",
       "    Y00        Y22+        Y22-       Y20         Y44+      Y44-", 6, "    Y42+       Y42-        Y40", 3},
      {SPHERICAL, "    broadening for a trigonal lattice (hexagonal setting)",
       "    Y00        Y20         Y40        Y43-        Y60       Y63       Y66+", 7, "", 0},
      {CUBIC, "    broadening for a cubic lattice", "    K00        K41         K61        K62         K81 ", 5, "", 0},
      {SPHERICAL, "    broadening for an orthorhombic lattice ",
       "    Y00        Y20         Y22+       Y40         Y42+      Y44+", 6, "", 0},
      {SPHERICAL, "    broadening for a hexagonal lattice ",
       "    Y00        Y20         Y40        Y60         Y66+      Y66-", 6, "", 0},
      {SPHERICAL, "    broadening for a trigonal lattice (hexagonal setting)",
       "    Y00        Y20         Y40        Y43+        Y43- ", 5, "", 0},
      {SPHERICAL, "    broadening for a tetragonal lattice ",
       "    Y00        Y20         Y40        Y44+        Y44-      Y60", 6, "    Y64+       Y64-", 2},
      {SPHERICAL, "    broadening for a triclinic lattice ",
       "    Y00        Y20         Y21+       Y21-        Y22+      Y22-", 6, "", 0},
  };
  if (am < 15 || am > 22) return nullptr;
  // Rows are found by position, so they must stay in model order from 15 to 22: model 17 gives row
  // 2, the cubic one. A new row also needs the range test above changed.
  return &tables[am - 15];
}

// Values of size parameters first .. first + n - 1 on one line and their
// code words on the next.
void Size_Values(int iph, int ip, int first, int n) {
  // Two lists filled in one pass, so that the code words can go on their own line under the
  // values.
  std::vector<fio::OutItem> values, codes;
  for (int i = first; i < first + n; ++i) {
    values.emplace_back(st::Phase_Param(iph, SIZE_SLOT0 + i, ip));
    codes.emplace_back(st::Phase_Param_Mult(iph, SIZE_SLOT0 + i, ip));
  }
  // The repeat count is built into the format: six parameters give (6f11.6) here and (6f11.4) for
  // the codes. The shared width of 11 keeps each code under its value. The count has to be at
  // least 1, which holds for both calls in Size_Block.
  fio::write(OUT, "(" + std::to_string(n) + "f11.6)", fio::OutList(values.data(), values.size()));
  fio::write(OUT, "(" + std::to_string(n) + "f11.4)", fio::OutList(codes.data(), codes.size()));
}

// Expects the negative model number itself, from -9 to -2.
void Size_Conditions(int iph, int ip, int m) {
  io::write_record(OUT, " => Size-Broadening hkl-conditions and corresponding size parameter (p=1000/D): ");
  // Model -3 lists three conditions, whose size parameters are in slots 51 to 53.
  for (int i = 1; i <= -m; ++i) {
    // Unlike the shift conditions, these factors are stored as reals, hence the f6.2 fields. The
    // three integers of the additional condition come from a separate table.
    const auto n = [&](int j) { return st::Size_Cond_Real(j, i, iph); };
    fio::write(OUT, "(3x,f6.2,a,f6.2,a,f6.2,a,f6.2,a,f6.2,a,a,f12.5,a,f10.3,a,3i3)",
               {n(1), " H + ", n(2), " K + ", n(3), " L = ", n(4), " n +/- ", n(5), " ; ", "   Size-param:",
                st::Phase_Param(iph, SIZE_SLOT0 + i, ip), "  Code: ", st::Phase_Param_Mult(iph, SIZE_SLOT0 + i, ip),
                "  Additional condition:", st::Size_Cond_Int(1, i, iph), st::Size_Cond_Int(2, i, iph),
                st::Size_Cond_Int(3, i, iph)});
  }
}

// Writes the model number, its description, and then whichever of axis, conditions or coefficients
// the model has. A model such as 5 has none of these and ends after its description.
void Size_Block(int iph, int ip) {
  const int m = st::Size_Model(iph);
  fio::write(OUT, "(a,i2,a,/)", {" => The ", m, "th model for size is used"});
  Report_Size_Model(m);
  // The sign separates variants with the same data: 1 and -1 both need the axis line. The
  // description above and the condition test below use the signed number.
  const int am = std::abs(m);
  if (am == 1)
    fio::write(OUT, "(a,3f8.4,/)",
               {" => Platelet(1) or Needle(-1) axis: ", st::Size_Axis(1, iph), st::Size_Axis(2, iph),
                st::Size_Axis(3, iph)});
  if (m >= -9 && m <= -2) Size_Conditions(iph, ip, m);
  if (const Harmonic_Table* t = Table_Of(am)) {
    Lines({t->Title, t->Lattice, t->Label1});
    Size_Values(iph, ip, 1, t->Count1);
    if (t->Count2 > 0) {
      io::write_record(OUT, t->Label2);
      // Starts right after the first group. For the monoclinic model the first line shows
      // parameters 1 to 6 and this one 7 to 9; for the tetragonal model it shows 7 and 8.
      Size_Values(iph, ip, t->Count1 + 1, t->Count2);
    }
  }
}

// Needs no pattern number because it prints only the model, its description and its axis, which
// are kept per phase. It prints no strain parameter values.
void Strain_Block(int iph) {
  const int s = st::Strain_Model(iph);
  fio::write(OUT, "(a,i2,a,/)", {" => The ", s, "th model for strain is used"});
  Report_Strain_Model(s);
  // Model 7 is the uniaxial one, whose formula uses the angle between [hkl] and this axis.
  if (s == 7)
    fio::write(OUT, "(a,3f8.4,/)",
               {" => Microstrain axis: ", st::Strain_Axis(1, iph), st::Strain_Axis(2, iph), st::Strain_Axis(3, iph)});
}

}  // namespace
}  // namespace prepare_profile_models

void Report_Size_Model(int m) {
  // Tested before the switch, so the only negative numbers that reach a case are -1 and -14.
  if (m >= -9 && m <= -2) return prepare_profile_models::Antiphase_Lines();
  switch (m) {
    // The cosine makes the anisotropic part largest for reflections along the axis: at Phi = 0 the
    // width term is Y + e, and at 90 degrees just Y.
    case 1:
      return prepare_profile_models::Lines({" => Platelet-like size effect: Lorentzian FWHM",
                    "    modeled as HL*cos(theta)=Y + e cos(Phi), Y is the isotropic part",
                    "    e is the anisotropic component and Phi=[hkl]^[uvw]"});
    // The sine reverses this: nothing is added along the axis, and the full e at right angles to
    // it.
    case -1:
      return prepare_profile_models::Lines({" => Needle-like size effect: Lorentzian FWHM",
                    "    modeled as HL*cos(theta)=Y + e sin(Phi), Y is the isotropic part",
                    "    e is the anisotropic component AND phi=[hkl]^[uvw]"});
    // Models 2 to 14 each name a fixed class of reflections, so the description is all that
    // Size_Block has to print for them.
    case 2: return prepare_profile_models::Lines({" => Only 00L reflections are broadened by size"});
    case 3: return prepare_profile_models::Lines({" => Only 0K0 reflections are broadened by size"});
    case 4: return prepare_profile_models::Lines({" => Only H00 reflections are broadened by size"});
    case 5: return prepare_profile_models::Lines({" => Only HK0 reflections are broadened by size"});
    case 6: return prepare_profile_models::Lines({" => Only H0L reflections are broadened by size"});
    case 7: return prepare_profile_models::Lines({" => Only 0KL reflections are broadened by size"});
    case 8: return prepare_profile_models::Lines({" => Only satellites are broadened by size effects"});
    case 9: return prepare_profile_models::Lines({" => Only h=2n+1,k=2m+1 are broadened by size effects"});
    case 10: return prepare_profile_models::Lines({" => Only (H0L) wiht H+L=2n are broadened by size effects"});
    case 11: return prepare_profile_models::Lines({" => Only (HKL) with H<>K are broadened by size effects"});
    case 12: return prepare_profile_models::Lines({" => Only (HKL) with h=2n+1 are broadened by size effects"});
    case 13: return prepare_profile_models::Lines({" => Only (HKL) with h=2n, k=2n+1 are broadened by size effects"});
    case 14:
      return prepare_profile_models::Lines({" => Only (HKL) with h=2n+1 or k=2m+1 and l=2n+1 are broadened by size effects"});
    // Indices all even or all odd, such as 200 or 111, stay sharp, while mixed ones such as 100 or
    // 110 are broadened. This is a model of its own and not the opposite sign of 14.
    case -14:
      return prepare_profile_models::Lines(
          {" => Only (HKL) of the same parity are free from broadening effects (Cu3Au-Antiphase Domains) "});
    // From here to 22 each text names the coefficients of the matching row in Table_Of. A change
    // to the terms of a class has to be made in both places.
    case 15:
      return prepare_profile_models::Harmonic_Lines({" => Lorentzian broadening for Monoclinic with b-axis up to",
                             "    4th-order (Laue class: 2/m, only lorentzian comp.)",
                             "    Ylm's: Y00,Y22+,Y22-,Y20,Y44+,Y44-,Y42+,Y42-,Y40"});
    case 16:
      return prepare_profile_models::Harmonic_Lines(
          {" => Trigonal Anisotropic Broadening using Spherical Harmonics up",
           "    to 6-th order (Laue class: -3 m, hexagonal setting, only lorentzian comp.) ",
           "    Ylm's up to 6th order:  Y00,Y20,Y40,Y43-,Y60,Y63-,Y66+ "});
    // K62 vanishes for the higher cubic class, yet Size_Values still prints its column, since the
    // table does not depend on the space group. The same holds for Y66- in the hexagonal model.
    case 17:
      return prepare_profile_models::Harmonic_Lines({" => Cubic Anisotropic Broadening using Cubic Harmonics up",
                             "    to 8-th order (only lorentzian comp.) ",
                             "    Klm's up to 8th order:  K00, K41, K61, K62, K81 ",
                             "    K62 =0 for Laue class m -3 m (SPG:207-230)      ",
                             "    No restrictions for Laue class m -3  (SPG:195-206)"});
    case 18:
      return prepare_profile_models::Harmonic_Lines({" => Orthorhombic Anisotropic Broadening using Spherical Harmonics up",
                             "    to 4-th order (Laue class: mmm, SPG:16-74, only lorentzian comp.)",
                             "    Ylm's up to 4th order: Y00,Y20,Y22+,Y40,Y42+,Y44+ "});
    case 19:
      return prepare_profile_models::Harmonic_Lines({" => Hexagonal Anisotropic Broadening using Spherical Harmonics up",
                             "    to 6-th order (only lorentzian comp.) ",
                             "    Ylm's up to 6th order:  Y00, Y20, Y40, Y60, Y66+, Y66- ",
                             "    Y66- =0 for Laue class 6/mmm (SPG:177-194)      ",
                             "    No restrictions for Laue class 6/m  (SPG:168-176)"});
    case 20:
      return prepare_profile_models::Harmonic_Lines(
          {" => Trigonal Anisotropic Broadening using Spherical Harmonics up to 4-th order",
           "    (Laue class -3, SPG: 143-148, hexagonal setting, only lorentzian comp.) ",
           "    Ylm's up to 4th order:  Y00, Y20, Y40, Y43-, Y43+  "});
    case 21:
      return prepare_profile_models::Harmonic_Lines({" => Tetragonal Anisotropic Broadening using Spherical Harmonics up",
                             "    to 6-th order (only lorentzian comp.) ",
                             "    Ylm's up to 6th order:  Y00, Y20, Y40, Y44+, Y44-, Y60, Y64+, Y64-",
                             "    Y44-=0 & Y64=0 for Laue class 4/mmm (SPG:89-142)      ",
                             "    No restrictions for Laue class 4/m  (SPG:75-88)"});
    // Stops at second order, where the lowest symmetry already needs six coefficients.
    case 22:
      return prepare_profile_models::Harmonic_Lines({" => Triclinic Anisotropic Broadening using Spherical Harmonics up",
                             "    to 2-th order (only lorentzian comp.) ",
                             "    Ylm s up to 2th order:  Y00, Y20, Y21+, Y21-, Y22+, Y22- "});
    // Model 0 and unknown numbers write nothing and raise no message.
    default: return;
  }
}

void Report_Strain_Model(int s) {
  // P turns a standard deviation of strain into a peak width: sqrt(8 ln 2), about 2.355, gives the
  // Gaussian full width, and 180/pi gives degrees. With the factor 1.E-03 this is about 0.135
  // tan(theta). P3 and P4 differ only in their indentation.
  constexpr std::string_view P3 = "               P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)";
  constexpr std::string_view P4 = "    P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)";
  constexpr std::string_view FW = " FW^2= Var(SQ)(P/SQ)^2 {P=180/pi*sqrt(8Ln2) 1.E-03 tan(theta)}";
  switch (s) {
    // The term H*H-K*K is zero when H equals K, so under this model 110 is not broadened while 200
    // is.
    case 1:
      prepare_profile_models::Lines({" => Orth. strain in a tetragonal lattice ", "    Gaussian FWHM=2.0*P*e*ABS(H*H-K*K)/(a*a)/SQ", P3});
      break;
    case 2:
      // Only H enters, so reflections with H = 0 get no width from this model.
      prepare_profile_models::Lines({" => Strain along a-axis ", "    Gaussian FWHM=2.0*P*e*H*H/(a*a)/SQ",
             "         P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"});
      break;
    case 3:
      // The width follows (H+K) squared, so it vanishes for reflections with K = -H.
      prepare_profile_models::Lines({" => Strain along [110] in a monoclinic P112/m lattice ",
             "    Gaussian FWHM=P*e*{(H+K)/(a*cos(gam/2))}^2/(2.SQ)", P3});
      break;
    case 4:
      // The two directions are independent, and their widths add as squares.
      prepare_profile_models::Lines({" => Strain along [1,1,0] and [1,-1,0] in a P112/m lattice ", "    Gaussian FWHM^2= D1^2 + D2^2,  where:",
             "      D1=P*e1*{(H+K)/(a*cos(gam/2))}^2/(2.SQ)", "      D2=P*e2*{(H-K)/(b*sin(gam/2))}^2/(2.SQ)",
             "      P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)"});
      break;
    case 5:
      prepare_profile_models::Lines({" => Strain along a and/or b in an orthorrombic lattice ",
             "    Gaussian FWHM^2= 4.P^2.{sx**2.(h/a)**4 + sy**2.(k/b)**4 +",
             "       +2.corr(ab).sx.sy.(h/a)**2.(k/b)**2}/SQ.SQ ,  where:",
             "    the refined parameters are: sx,sy and corr(ab)", P4});
      break;
    case 6:
      prepare_profile_models::Lines({" => Strain along a, b and c in an orthorrombic lattice ",
             "    with corr(a,b) = corr(a,c) = -1 and corr(b,c)=0",
             "    Gaussian FWHM^2= 4.P^2.{sx**2.(h/a)**4 + sy**2.(k/b)**4 +", "       +sz**2.(l/c)**4}/SQ.SQ ,  where:",
             "    the refined parameters are: sx,sy and sz", P4});
      break;
    case 7:
      // The axis [S1,S2,S3] is printed after this text by Strain_Block.
      prepare_profile_models::Lines({" => Uniaxial strain along a direction [S1,S2,S3] ", "    Gaussian FWHM= P.E.cos(Phi)",
             "    where E is the refined parameter and Phi=[hkl]^[S1,S2,S3]", P4});
      break;
    case 8:
      // Here m^2 stands for h^2+k^2+hk, so 110 has m^2 = 3 and only 00l reflections are free of
      // the Saa term.
      prepare_profile_models::Lines({" => Strain adapted for hexagonal lattices   ", "    3 strain parameters corresponding to: ",
             "    Saa=Sigma(A), Scc=Sigma(C) and Cac=Correl(A,C)", "  ->    SQ = A (h^2+k^2+hk) + C l^2 = A m^2 + C l^2",
             "  -> Var(SQ)= Saa^2 m^4 + Scc^2 l^4 + 2 Saa Scc Cac m^2 l^2 ", FW});
      break;
    case 9:
      // Par(1) acts on every reflection alike. For 100 the other three terms are zero; for 002 the
      // second is 16/4 = 4 times Par(2).
      prepare_profile_models::Lines({" => Strain adapted for compounds LaNi5-like. Formula by:  ",
             "    (J. Less Comm. Met. 129, 105-114, 1987)",
             "    Four param.: Gaussian FWHM=Sqrt(Sumj[S(j)]) tan(theta)",
             "    -> S(1) =                                   x   Par(1)",
             "    -> S(2) =  l^4             /(h^2+k^2+l^2)   x   Par(2)",
             "    -> S(3) = (h^2 k^2+k^2 l^2)/(h^2+k^2+l^2)   x   Par(3)",
             "    -> S(4) =  h^2 k^2         /(h^2+k^2+l^2)   x   Par(4)"});
      break;
    case 10:
      // Six parameters: three deviations, one for each squared term, and three correlations, one
      // for each cross term.
      prepare_profile_models::Lines({" => Strain adapted for Orthogonal lattices   ", "    6 strain parameters corresponding to :",
             "    Saa=Sigma(A), Sbb, Scc, Cab, Cac and Cbc=Correl(B,C) ", "  ->     SQ = A h^2+ B k^2 + C l^2 ",
             "  -> Var(SQ)= Saa^2 h^4 + Sbb^2 k^4 + Scc^2 l^4 + ", "              2 Saa Sbb Cab h^2 k^2 +",
             "              2 Saa Scc Cac h^2 l^2 +", "              2 Sbb Scc Cbc k^2 l^2 ", FW});
      break;
    case 11:
      // Compared with the orthogonal model, this adds the hk term D with its deviation Sdd, and a
      // single correlation for it, with C.
      prepare_profile_models::Lines({" => Strain in Monoclinic lattices (001-> 2-fold axis)", "    8 strain parameters corresponding to :",
             "    Saa=Sigma(A), Sbb, Scc, Sdd, Cab, Cac, Cbc, Ccd=Corr(C,D)",
             "  ->     SQ = A h^2+ B k^2 + C l^2  + D hk ",
             "  -> Var(SQ)= Saa^2 h^4 + Sbb^2 k^4 + Scc^2 l^4 + (Sdd hk)^2+", "              2 Saa Sbb Cab h^2 k^2 +",
             "              2 Saa Scc Cac h^2 l^2 +", "              2 Sbb Scc Cbc k^2 l^2 ",
             "              2 Scc Sdd Ccd h k l^2 ", FW});
      break;
    default: return;
  }
  // Reached only through the break of a known model, so every description ends with one blank
  // record, while an unknown number returns above and leaves no empty line.
  io::write_record(prepare_profile_models::OUT, "");
}

// Str selects what is echoed: 0 allows both size and strain, 1 only size, and anything above 1
// neither. A model number of 0 means the phase has no such model, and its block is skipped.
void Size_Strain_Model_Echo(int iph, int ip) {
  if (st::Str(iph) > 1) return;
  if (st::Size_Model(iph) != 0) prepare_profile_models::Size_Block(iph, ip);
  if (st::Str(iph) == 0 && st::Strain_Model(iph) != 0) prepare_profile_models::Strain_Block(iph);
}

}  // namespace engine::prepare
