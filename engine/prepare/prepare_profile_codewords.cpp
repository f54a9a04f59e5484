// The code words of the profile parameters of a phase in one pattern, in the
// grouping of the value lines of the phase echo, and the clamping of the
// symmetry-mode amplitudes into the phase's limits.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/prepare/prepare_profile.h"
#include "engine/prepare/prepare_symmetry.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/phase_symmetry.h"
#include "platform/fio.h"
#include "platform/io.h"

namespace engine::prepare {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

namespace {

constexpr int OUT = LISTING_CHANNEL;
constexpr int FURTH_SLOT0 = 97;  // further parameter j is slot 97 + j

// The helpers below build one flat item list, labels and numbers mixed, and the Fortran-style
// format alone decides how it breaks into records. The order and kind of the items must therefore
// follow the edits exactly: "a" for a label, then as many numeric edits as the codes that come
// after it.
void Write(std::string_view fmt, const std::vector<fio::OutItem>& items) {
  fio::write(OUT, fmt, fio::OutList(items.data(), items.size()));
}

// Code and Value read two parallel tables with the same phase, slot and pattern indices, so a slot
// number chosen for a value line also finds its code word.
float Code(int iph, int slot, int ip) { return st::Phase_Param_Mult(iph, slot, ip); }
float Value(int iph, int slot, int ip) { return st::Phase_Param(iph, slot, ip); }

using profile_lines::Integrated_Slot;

// A label followed by the code words of the given slots.
void Append_Codes(std::vector<fio::OutItem>& items, std::string_view label, int iph, int ip,
                  std::initializer_list<int> slots) {
  // The label takes one "a" edit and each slot one numeric edit. Adding a slot to a call therefore
  // means raising the repeat count in the format that prints the list.
  items.emplace_back(label);
  for (int s : slots) items.emplace_back(Code(iph, s, ip));
}

// The labels and slots come from the shared table, but the format is fixed here: its repeat counts
// 1, 1, 1, 3, 2, 6, 2, 4, 3, 2 are the Count fields of the ten lines in order. Changing, adding or
// moving a table line needs the same change in the format, and CW_STRAIN_LINE must keep pointing
// at the strain line.
void Block_C(int iph, int ip) {
  std::vector<fio::OutItem> it;
  const auto& lines = profile_lines::Constant_Wavelength_Lines;
  for (int n = 0; n < static_cast<int>(lines.size()); ++n) {
    const auto& line = lines[static_cast<std::size_t>(n)];
    it.emplace_back(line.Label);
    // A phase with Str not 0 shows zero codes on the strain line.
    const bool zeros = n == profile_lines::CW_STRAIN_LINE && st::Str(iph) != 0;
    for (int i = 0; i < line.Count; ++i)
      it.emplace_back(zeros ? 0.0f : Code(iph, line.Slots[static_cast<std::size_t>(i)], ip));
  }
  Write("(/,a,f8.3,/,a,f8.3,/,a,f8.3,/,a,3f8.3,/,a,2f8.3,/,a,6f8.3,/,a,2f8.3,/,a,4f8.3,/,a,3f8.3,/,a,2f8.3)", it);
}

// Time-of-flight patterns reuse slots under other meanings: slot 17, the ETA or M place of a
// constant-wavelength pattern, is the extinction parameter here, and 3 to 5 are the Gaussian
// variances. The twelve calls must stay in the order of the twelve label groups of the format,
// since the widths and decimals differ from line to line.
void Block_T(int iph, int ip) {
  std::vector<fio::OutItem> it;
  Append_Codes(it, " => Codeword - Overall scale factor: ", iph, ip, {1});
  Append_Codes(it, " => Codeword  - T.O.F. Extinction parameter: ", iph, ip, {17});
  Append_Codes(it, " => Codeword  - Overall temperature factor: ", iph, ip, {2});
  Append_Codes(it, " => Codewords - T.O.F. Gaussian variances Sig-2, Sig-1, Sig-0: ", iph, ip, {3, 4, 5});
  Append_Codes(it, " => Codewords - T.O.F. <Unused> Xt,Yt parameters: ", iph, ip, {15, 16});
  Append_Codes(it, " => Codewords - T.O.F. Gaussian and <unused> Size parameters Z1,Z0  : ", iph, ip, {34, 51});
  Append_Codes(it, " => Codewords - T.O.F. Lorentzian FWHM Gam-2, Gam-1, Gam-0: ", iph, ip, {46, 47, 48});
  Append_Codes(it, " => Codewords - T.O.F. Lorentzian strain and size parameters (LStr,LSiz): ", iph, ip, {49, 50});
  Append_Codes(it, " => Codewords - Direct cell parameters: ", iph, ip, {6, 7, 8, 9, 10, 11});
  Append_Codes(it, " => Codewords - Preferred orientation parameters: ", iph, ip, {12, 13});
  Append_Codes(it, " => Codewords - T.O.F. Peak shape parameter alpha0,beta0,alpha1,beta1/kappa: ", iph, ip,
               {14, 35, 36, 37});
  Append_Codes(it, " => Codewords - Strain parameters s2,s1,s0: ", iph, ip, {18, 19, 20});
  Write("(/,a,g13.6,/,a,f8.4,/,a,f12.5,/,a,3f12.5,/,a,2f12.4,/,a,2f12.5,/,a,3f12.5,/,a,2f12.5,/,a,6f9.4,/,a,"
        "2f8.4,/,a,4f12.5,/,a,3f12.5,/)",
        it);
}

// A label and the code words of integrated-data places first .. last (or of
// domain fractions, place j + 1, when fractions is set).
void Places_Line(std::string_view fmt, std::string_view label, int iph, int ip, int first, int last, bool fractions) {
  // With fractions set, place j reads Integrated_Slot(j + 1), because place 1 holds the overall
  // scale factor. Places 1 to 6 thus become k = 2 to 7, which are slots 2, 3, 4, 5, 12 and 20.
  std::vector<fio::OutItem> it{label};
  for (int k = first; k <= last; ++k) it.emplace_back(Code(iph, Integrated_Slot(fractions ? k + 1 : k), ip));
  Write(fmt, it);
}

// Without domains the places hold scale factors; with n domains, place 1 is the scale and the next
// n - 1 places are the fractions. Integrated_Slot jumps over slots 13 to 19, which is why the
// extinction codes at the end can be read from them directly in both cases.
void Block_I(int iph, int ip) {
  const int n = st::N_Domains(iph);
  if (n == 0) {
    fio::write(OUT, "(/,a,i2)", {" ==> CODEWORDS FOR Scale and Extinction PARAMETERS for Pattern ", ip});
    static constexpr std::string_view labels[4] = {" => Scale factors ( 1: 6): ", " => Scale factors ( 7:12): ",
                                                   " => Scale factors (13:18): ", " => Scale factors (19:24): "};
    const int count = st::Num_ScaleFact(iph, ip);
    for (int line = 0; line < 4 && (line == 0 || count > 6 * line); ++line)
      Places_Line("(/,a,6f8.3)", labels[line], iph, ip, 6 * line + 1, 6 * line + 6, false);
  } else {
    io::write_record(OUT, "");
    io::write_record(OUT, " ==> CODEWORDS FOR Scale, Domain Fractons and Extinction PARAMETERS:");
    fio::write(OUT, "(/,a,f8.3)", {" => Scale factor : ", Code(iph, Integrated_Slot(1), ip)});
    if (n <= 6) {
      Places_Line("(/,a,5f8.3)", " => Domain Fractions ( 1: 5): ", iph, ip, 1, n - 1, true);
    } else if (n <= 24) {
      static constexpr std::string_view more[3] = {"                     ( 7:12): ",
                                                   "                     (13:18): ",
                                                   "                     (19:24): "};
      Places_Line("(/,a,6f8.3)", " => Domain Fractions ( 1: 6): ", iph, ip, 1, 6, true);
      for (int line = 1; line <= 3 && n > 6 * line; ++line)
        Places_Line("(a,6f8.3)", more[line - 1], iph, ip, 6 * line + 1, std::min(6 * line + 6, n - 1), true);
    }
  }
  std::vector<fio::OutItem> it;
  Append_Codes(it, " => Extinction parameters: ", iph, ip, {13, 14, 15, 16, 17, 18, 19});
  Write("(/,a,7f8.3,/)", it);
}

// Values of slots first .. last on one line and their code words on the
// next, each in edit.
void Value_Code_Record(int iph, int ip, int first, int last, std::string_view values_edit,
                       std::string_view codes_edit) {
  std::vector<fio::OutItem> it;
  for (int s = first; s <= last; ++s) it.emplace_back(Value(iph, s, ip));
  for (int s = first; s <= last; ++s) it.emplace_back(Code(iph, s, ip));
  // The repeat count comes from the slot range, so one helper serves groups of different lengths.
  // Slots 18 to 22 with edits "g14.6" and "f14.6" give "(5g14.6,/,5f14.6)": five values, then five
  // codes beneath them.
  const std::string n = std::to_string(last - first + 1);
  Write("(" + n + std::string(values_edit) + ",/," + n + std::string(codes_edit) + ")", it);
}

constexpr std::string_view LAUE_NAMES[14] = {" -1  ", " 2/m ", " mmm ", " 4/m ", "4/mmm", " -3 R", "-3m R",
                                             " -3  ", " -3m1", " -31m", " 6/m ", "6/mmm", " m3  ", " m3m "};

// One heading line with the inclusive slot range printed under it. The range must hold as many
// slots as the heading has column names, and Edit must suit the column spacing, as it is used for
// both values and codes.
struct Strain_Group {
  std::string_view Label;
  int First, Last;
  std::string_view Edit;
};

// Maps a strain model to its heading groups; the models sharing a return have the same independent
// terms. Each layout starts at slot 18 and runs on without gaps, up to slot 32 for model 1. A
// model with no case gives an empty list, so only the class header is printed. The labels are
// views of string literals and stay valid after the return.
std::vector<Strain_Group> Strain_Groups(int s) {
  constexpr std::string_view L5a = "    S_400         S_040         S_004         S_220         S_202";
  switch (s) {
    case 14:
    case 13: return {{"        S_400         S_220", 18, 19, "f14.6"}};
    case 12:
    case 11:
    case 10:
    case 9:
    case 8: return {{"        S_400         S_004         S_112", 18, 20, "f14.6"}};
    case 7:
    case 6: return {{"        S_400         S_004         S_112         S_211", 18, 21, "f14.6"}};
    case 5:
    case 4: return {{"        S_400         S_004         S_220         S_202", 18, 21, "f14.6"}};
    case 3:
      return {{"       S_400        S_040        S_004        S_220        S_202        S_022", 18, 23, "f13.6"}};
    case 2:
      return {{L5a, 18, 22, "f14.6"}, {"        S_022         S_121         S_301         S_103", 23, 26, "f14.6"}};
    case 1:
      return {{L5a, 18, 22, "f14.6"},
              {"    S_022         S_211         S_121         S_112         S_301", 23, 27, "f14.6"},
              {"    S_301         S_130         S_103         S_013         S_031", 28, 32, "f14.6"}};
    // Model -2 has the same slots 18 to 26 as model 2 but other terms in its second group. The
    // sign matters only here, since the class name is looked up by absolute value.
    case -2:
      return {{"        S_400         S_040         S_004         S_220         S_202", 18, 22, "f14.6"},
              {"        S_022         S_112         S_310         S_130", 23, 26, "f14.6"}};
    default: return {};
  }
}

void Block_G(int iph, int ip) {
  const int s = st::Strain_Model(iph);
  // Model 0 has no Laue class to name the terms, so slots 18 to 27 are listed as two plain rows of
  // five, without column headings. Returning here also keeps the name lookup below from using
  // index -1.
  if (s == 0) {
    fio::write(OUT, "(/,/,a,/,/)", {" => Generalized Strain parameters and codes"});
    Value_Code_Record(iph, ip, 18, 22, "g14.6", "f14.6");
    Value_Code_Record(iph, ip, 23, 27, "g14.6", "f14.6");
    return;
  }
  const int as = std::abs(s);
  // The name table has 14 entries: a larger model number has no name.
  const std::string_view name = as <= 14 ? LAUE_NAMES[as - 1] : std::string_view("     ");
  fio::write(OUT, "(/,/,a,a)", {" => Generalized S_HKL Strain parameters and codes for Laue Class ", name});
  for (const Strain_Group& g : Strain_Groups(s)) {
    io::write_record(OUT, g.Label);
    Value_Code_Record(iph, ip, g.First, g.Last, g.Edit, g.Edit);
  }
}

// The limit line of one kind of amplitudes and the clamping of amplitudes
// first .. last of the pattern into [-limit, limit] when the limit applies.
void Amplitude_Limit(int iph, int ip, bool applies, float limit, std::string_view limited,
                     std::string_view free_text, int first, int last) {
  if (!applies) {
    io::write_record(OUT, free_text);
    return;
  }
  fio::write(OUT, "(a,2f8.4,a)", {limited, -limit, limit, " )"});
  // The loop changes the stored parameters, not just the listing. Its upper bound keeps slot 97 +
  // j inside the parameter table when there are more amplitudes than slots. With limit 1.5, a
  // stored -2.0 becomes -1.5 and 0.7 stays as it is.
  for (int j = first; j <= std::min(last, st::PHASE_PARAM_SLOTS - FURTH_SLOT0); ++j) {
    float& a = st::Phase_Param(iph, FURTH_SLOT0 + j, ip);
    a = std::min(limit, std::max(-limit, a));
  }
}

// Ordinary amplitudes come first among the further parameters and magnetic ones follow directly.
// With 3 ordinary and 2 magnetic, the second call clamps j = 4 and 5, slots 101 and 102. Each kind
// has its own limit, and the magnetic part applies only to Jbt -6.
void Amplitude_Limits(int iph, int ip) {
  const int na = st::N_amplitudes(iph);
  Amplitude_Limit(iph, ip, st::Max_Amplitude_Given(iph), st::Max_Amplitude(iph),
                  " => Amplitudes of symmetry modes limited to interval: (",
                  " => Amplitudes of symmetry modes not constrained ", 1, na);
  if (st::Jbt(iph) == -6)
    Amplitude_Limit(iph, ip, st::Max_Magnetic_Amplitude_Given(iph), st::Max_Magnetic_Amplitude(iph),
                    " => Amplitudes of magnetic symmetry modes limited to interval: (",
                    " => Amplitudes of magnetic symmetry modes not constrained ", na + 1,
                    na + st::N_magnetic_amplitudes(iph));
}

void Tail(int iph, int ip, int npr) {
  const int s = st::Strain_Model(iph), str = st::Str(iph), furth = st::Furth(iph), jbt = std::abs(st::Jbt(iph));
  // These five extra terms use slots 21 to 25, which the Laue-class groups of models above 8 leave
  // free, as those end at slot 20 or earlier. Both listings can therefore appear for the same
  // phase.
  if (s > 8) {
    std::vector<fio::OutItem> it{" => Additional strain parameters and codes: "};
    for (int k = 21; k <= 25; ++k) it.emplace_back(Value(iph, k, ip));
    for (int k = 21; k <= 25; ++k) it.emplace_back(Code(iph, k, ip));
    Write("(a,/,5g14.5,/,5g14.5)", it);
  }
  if (furth != 0 && jbt == 4) {
    fio::write(OUT, "(/,/,a,/,/)", {" => TLS parameters : "});
    for (int j = 1; j <= furth; ++j)
      fio::write(OUT, "(2x,a,f12.4,f12.4)",
                 {st::Furth_Name(iph, j), Value(iph, FURTH_SLOT0 + j, ip), Code(iph, FURTH_SLOT0 + j, ip)});
  }
  if (furth != 0 && jbt == 6) Amplitude_Limits(iph, ip);
  // Str picks the generalised blocks: 1 writes strain only, 2 size only, and 3 strain and then
  // size.
  if (str != 0 && str != 2) Block_G(iph, ip);
  if (str >= 2) {
    fio::write(OUT, "(/,/,a,/,/)", {" => Generalized Size parameters and codes"});
    Value_Code_Record(iph, ip, 51, 56, "g14.6", "f14.6");
  }
  // Slot 33 lies just past the longest strain group, which ends at 32, so this coefficient never
  // shares a slot with the generalised strain terms.
  if (s != 0 && npr >= 7) {
    io::write_record(OUT, " =>  Lorentzian strain coeff.+ code ");
    fio::write(OUT, "(2f14.6)", {Value(iph, 33, ip), Code(iph, 33, ip)});
  }
}

}  // namespace

// Besides listing, the call may clamp amplitudes of this pattern through Tail, so leaving it out
// for a pattern changes the stored parameters and not only the output.
void Report_Profile_Codewords(int iph, int ip) {
  if (st::Contrib(iph, ip) == 0) return;
  const int npr = st::Phase_Npr(iph, ip);
  // Integrated data have no peak-profile lines, so this path skips the blocks chosen by Uni and
  // npr but still ends in Tail, which holds the strain, TLS, amplitude and size parts common to
  // both paths.
  if (std::abs(st::Irf(iph, ip)) == 4 || st::Cry == 4) {
    Block_I(iph, ip);
    return Tail(iph, ip, npr);
  }
  fio::write(OUT, "(/,a,i3)", {" ==> CODEWORDS FOR PROFILE PARAMETERS of PATTERN#", ip});
  if (st::Uni(ip) == 1) {
    Block_T(iph, ip);
    if (npr == 10) {
      const std::string label =
          std::string(" => Codewords - Thermal alpha0t,beta0t,alpha1t,beta1t ") + THERMAL_FORMULATION + ": ";
      std::vector<fio::OutItem> it;
      Append_Codes(it, label, iph, ip, {60, 61, 62, 63});
      Write("(a,4f10.4)", it);
    }
  } else {
    Block_C(iph, ip);
  }
  if (st::Lambda2_Widths_Flag(ip) == 1) {
    std::vector<fio::OutItem> it;
    Append_Codes(it, " => CU2,CV2,CW2 for lambda(2) :", iph, ip, {43, 44, 45});
    Write("(a,3f8.3)", it);
  }
  // The meaning of slots 41, 42 and 46 to 50 depends on the profile function. Function 11 uses 46
  // to 50 for its right-hand side and 41, 42 for the two CPar terms, while function 4 uses 41, 42
  // as shape parameters.
  if (npr == 11) {
    std::vector<fio::OutItem> a, b, c;
    Append_Codes(a, " => Split pV right halfwidth parameters CUr,CVr,CWr: ", iph, ip, {46, 47, 48});
    Write("(a,3f8.3)", a);
    Append_Codes(b, " => Split pV right CEtaR0 and CXr parameters: ", iph, ip, {49, 50});
    Write("(a,2f8.3)", b);
    Append_Codes(c, " => Left and right CPar (FWHM~Par/TanT):", iph, ip, {41, 42});
    Write("(a,2f8.3)", c);
  } else if (npr == 4) {
    std::vector<fio::OutItem> it;
    Append_Codes(it, " => Further shape parameters :", iph, ip, {41, 42});
    Write("(a,2f8.3)", it);
  }
  Tail(iph, ip, npr);
}

}  // namespace engine::prepare
