// Head of a phase block: the name line, the command block, the phase lines,
// the distance and bond-valence lines, the space-group line and the phase's
// space group.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/pcr/pcr_lines.h"
#include "engine/pcr/pcr_reader.h"
#include "engine/state/pcr_as_read.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/strings_findfmt.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/scattering/chem_table.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_magnetic_text.h"
#include "quarzel/symmetry/symmetry_optext.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace engine::pcr {

namespace st = engine::state;
namespace qs = quarzel::strings;
namespace sy = quarzel::symmetry;
using namespace detail;

namespace {

// A message followed by the phase number, written free-format.
std::string With_Phase(std::string_view text, int iph) {
  return Free_Format_Line({std::string(text), iph});
}

bool Contains(std::string_view s, std::string_view w) { return plat::index_of(s, w) > 0; }

// Reads lines whole until one is neither a comment ("!" in column 1) nor
// blank; false at the end of the file.
bool Next_Text_Line(std::string& line) {
  for (;;) {
    if (!Read_Whole_Line(line)) return false;
    Echo(line);
    if (line[0] != '!' && !plat::is_blank(line)) return true;
  }
}

void Read_Content(int iph, const std::string& stored) {
  std::string text(plat::cols(stored, 8, static_cast<int>(stored.size())));
  std::string format = plat::blank(st::PCR_LINE_LENGTH);
  const int saved_code = qs::Input_Error_Code;
  qs::FindFMT(0, text, "2i2i2i2i2i2i2i2i2i2i2i2i2i2i2i2i", format, 0);
  if (qs::Input_Error_Code != 0) {
    qs::Input_Error_Code = saved_code;
    return;
  }
  std::string sp[16];
  int n[16] = {};
  std::vector<plat::fio::InItem> items;
  for (int k = 0; k < 16; ++k) {
    sp[k] = "  ";
    items.emplace_back(&sp[k]);
    items.emplace_back(&n[k]);
  }
  if (qs::Decode_Format_Line(text, format, plat::fio::InList(items.data(), items.size())) != 0)
    return;
  int count = 0;
  while (count < 16 && n[count] != 0) ++count;
  st::Content_Count = count;
  for (int k = 1; k <= count; ++k) {
    st::Content_Species(k) = plat::fixed(sp[k - 1], 2);
    st::Content_Number(k) = n[k - 1];
    std::string symbol = "  ";
    int z = 0;
    quarzel::scattering::Atomic_Number_Of_Symbol(st::Content_Species(k), symbol, &z);
    st::Content_Z(k) = z;
  }
  st::Content_Flag(iph) = true;
}

int Domain_Set_Number(int iph) {
  for (int k = iph - 1; k >= 1; --k)
    if (st::Domain_Set_Index(k) > 0) return st::Domain_Set_Index(k) + 1;
  return 1;
}

// The moment matrix and the time-inversion value of the operator text of a
// MAGDOM line.  The letters x, y, z stand for u, v, w, and a text of three
// fields without a trailing value has none (0); false when the text gives
// no operator or a singular one.
bool Domain_Moment_Matrix(std::string text, plat::FMat<int, 3>& rot, float& inversion) {
  for (char& c : text) {
    const char low = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (low >= 'x' && low <= 'z') c = static_cast<char>('u' + (low - 'x'));
  }
  if (std::count(text.begin(), text.end(), ',') == 2) text = std::string(plat::trimmed(text)) + ",0";
  sy::Magnetic_Op_From_Text(text, rot, inversion);
  const bool read = !sy::Error_Flag;
  sy::Clear_Symmetry_Error();
  return read && quarzel::math3d::Determinant_Int3(rot) != 0;
}

// A MAGDOM or MAGDOMT line of set s; false when the reading must stop.
bool Read_Domain(int iph, int s, const std::string& line, const std::string& up) {
  const std::string stored = plat::adjustl(line);  // columns as in up
  auto& set = st::Magnetic_Domains(s);
  if (set.Count >= st::MAX_DOMAINS) {
    Set_Error({Free_Format_Line({" Too many magnetic domains for Phase: ", iph, " # limited to: ",
                                 st::MAX_DOMAINS})});
    return false;
  }
  st::Domain_Set_Index(iph) = s;
  const int d = ++set.Count;
  if (Contains(up, "TWIN")) set.Domain_Twin = true;
  const int p = plat::index_of(stored, ":");
  plat::FMat<int, 3> rot{};
  plat::FVec<float, 3> tr{};
  float inversion = 0.0f;
  if (int k = plat::index_of(up, "MAGDOMT"); k > 0) {
    sy::Op_From_Text(std::string(plat::cols(stored, k + 7, p > 0 ? p - 1 : k + 6)), 1, rot, &tr);
    set.Domain_Translations = true;
  } else {
    const int k0 = plat::index_of(up, "MAGDOM");
    const int last = std::min(p > 0 ? p - 1 : k0 + 5, k0 + 5 + 30);
    // (A line without its ":" is refused below for its populations.)
    if (!Domain_Moment_Matrix(std::string(plat::cols(stored, k0 + 6, last)), rot, inversion) &&
        p > 0) {
      Set_Error({With_Phase(" Wrong magnetic domain operator (u,v,w or x,y,z form) in Phase: ", iph),
                 " " + std::string(plat::trimmed(line))});
      return false;
    }
  }
  sy::Clear_Symmetry_Error();
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) set.Rotation(i, j, d) = rot(i, j);
    set.Translation(i, d) = tr(i);
  }
  if (inversion > 0.001f) set.Chirality = true;
  st::Domain_Values_Read(d, s) = set.Chirality ? 4 : 2;
  std::string_view rest = p > 0 ? std::string_view(stored).substr(static_cast<std::size_t>(p))
                                : std::string_view();
  const int bad =
      set.Chirality
          ? plat::fio::read_list_text(rest, {&set.Domain_Pop(1, d), &set.Domain_Pop(2, d),
                                             &set.Domain_Pop_Mult(1, d), &set.Domain_Pop_Mult(2, d)})
          : plat::fio::read_list_text(rest, {&set.Domain_Pop(1, d), &set.Domain_Pop_Mult(1, d)});
  if (p == 0 || bad != 0) {
    Set_Error({With_Phase(" Error reading population of magnetic domains. Phase: ", iph)});
    return false;
  }
  return true;
}

// The command block; false when the reading must stop.
bool Read_Commands(int iph) {
  std::string line;
  for (;;) {
    if (!Read_Whole_Line(line)) return true;  // the phase line reader reports the end
    std::string up = plat::adjustl(qs::Uppercase_Copy(line));
    if (up[0] == '!' || up[0] == '#') {
      Echo(line);
      continue;
    }
    if (up.compare(0, 8, "COMMANDS") != 0) {
      Put_Back();
      return true;
    }
    Echo(line);
    break;
  }
  int n = 0;
  for (;;) {
    if (!Read_Whole_Line(line)) {
      Set_Error({With_Phase(" Error reading the command lines of Phase: ", iph)});
      return false;
    }
    Echo(line);
    std::string up = plat::adjustl(qs::Uppercase_Copy(line));
    if (up.compare(0, 3, "END") == 0) break;
    ++n;
    // Refused before it is stored: the table holds MAX_COMMANDS lines.
    if (n > st::MAX_COMMANDS) {
      Set_Error({Free_Format_Line({" Too many command lines for Phase: ", iph, " # limited to: ",
                                   st::MAX_COMMANDS})});
      return false;
    }
    st::Phase_Commands(n, iph) = plat::fixed(line, st::COMMAND_LENGTH);
    const std::string& stored = st::Phase_Commands(n, iph);
    if (Contains(up, "CONTENT")) Read_Content(iph, stored);
    if (int k = plat::index_of(up, "NN_GRID"); k > 0) {
      if (plat::fio::read_list_text(std::string_view(up).substr(static_cast<std::size_t>(k + 6)),
                                    {&st::Density_Grid(1, iph), &st::Density_Grid(2, iph),
                                     &st::Density_Grid(3, iph)}) != 0) {
        Set_Error({With_Phase(" Error reading the grid for density map in phase number: ", iph)});
        return false;
      }
    }
    int axis = 0, at = 0;
    for (int a = 1; a <= 3 && axis == 0; ++a) {
      const std::string key = std::string("LAYER_") + static_cast<char>('A' + a - 1);
      if ((at = plat::index_of(up, key)) > 0) axis = a;
    }
    if (axis > 0) {
      st::Layer_Axis(iph) = axis;
      if (!Number_After(up, at + 6, st::Layer_Order(iph))) {
        Set_Error({With_Phase(" Error reading the order of the supercell in layered structure. Phase: ", iph)});
        return false;
      }
    } else if (Contains(up, "MAG_MERGE")) {
      st::Mag_Merge(iph) = true;
    } else if (Contains(up, "EFF_MOMENT")) {
      st::Eff_Moment(iph) = true;
    } else if (Contains(up, "SAVE_MAG_STRF")) {
      st::Save_Mag_Strf(iph) = true;
    } else if (Contains(up, "MAG_ONLY")) {
      st::Mag_Only(iph) = true;
    } else if (Contains(up, "MAGDOM")) {
      const int s = Domain_Set_Number(iph);
      if (s <= st::MAX_DOMAIN_SETS && !Read_Domain(iph, s, stored, up)) return false;
    }
  }
  st::N_Commands(iph) = n;
  return true;
}

bool Check_A(int iph, int ip, bool multi) {
  if (std::abs(st::Jbt(iph)) == 2 && st::Irf(iph, ip) == 0 && st::Job(ip) > 1) {
    const char* text =
        "  ERROR: You are trying to perform a calculation of intensities without atoms for phase ";
    const std::string first = multi ? Free_Format_Line({text, iph, " and pattern #", ip})
                                    : Free_Format_Line({text, iph});
    Set_Error({first,
               "  Introduce atoms or, if you have experimental data, just do a Profile Matching "
               "refinement!!! "});
    return false;
  }
  return true;
}

bool Read_Phase_Lines(int iph) {
  int dummy_jtyp = 0;
  if (st::N_Patterns == 1 && st::Single_Pattern_Form) {
    if (!Data_Line("iiifffiiiiifiii",
                   {&st::Nat(iph), &st::Dis(iph), &st::Ang(iph), &st::PO_Axis(1, 1, iph, 1),
                    &st::PO_Axis(2, 1, iph, 1), &st::PO_Axis(3, 1, iph, 1), &st::Jbt(iph),
                    &st::Irf(iph, 1), &st::Isy(iph), &st::Str(iph), &st::Furth(iph), &st::ATZ(iph),
                    &st::Nvk(iph), &st::Phase_Npr(iph, 1), &st::More(iph)}))
      return false;
    st::Jtyp(iph, 1) = st::Job(1);
    if (!Check_A(iph, 1, false)) return false;
    if (st::More(iph) != 0) {
      if (!Data_Line("iiiiiiffffiiii",
                     {&st::Jvi(iph), &st::Jdi(iph), &st::Hel(iph), &st::Sol(iph), &st::Mom(iph),
                      &st::Ter(iph), &st::Brind(iph, 1), &st::RMua(iph, 1), &st::RMub(iph, 1),
                      &st::RMuc(iph, 1), &dummy_jtyp, &st::Nsp_Ref(iph, 1),
                      &st::Ph_Shift(iph, 1), &st::N_Domains(iph)}))
        return false;
      if (st::N_Domains(iph) != 0) st::Domains_Present = true;
      st::Jtyp(iph, 1) = st::Job(1);
    }
    st::Contrib(iph, 1) = 1;
    return true;
  }
  if (!Data_Line("iiiiiiifii", {&st::Nat(iph), &st::Dis(iph), &st::Ang(iph), &st::Jbt(iph),
                                &st::Isy(iph), &st::Str(iph), &st::Furth(iph), &st::ATZ(iph),
                                &st::Nvk(iph), &st::More(iph)}))
    return false;
  if (st::More(iph) != 0) {
    if (!Data_Line("iiiiiii", {&st::Jvi(iph), &st::Jdi(iph), &st::Hel(iph), &st::Sol(iph),
                               &st::Mom(iph), &st::Ter(iph), &st::N_Domains(iph)}))
      return false;
    if (st::N_Domains(iph) != 0) st::Domains_Present = true;
  }
  std::vector<plat::fio::InItem> items;
  for (int ip = 1; ip <= st::N_Patterns; ++ip) items.emplace_back(&st::Contrib(iph, ip));
  if (!Data_Line(std::string(82, 'i'), plat::fio::InList(items.data(), items.size())))
    return false;
  for (int ip = 1; ip <= st::N_Patterns; ++ip) {
    if (st::Contrib(iph, ip) == 0) continue;
    if (!Data_Line("iiiii", {&st::Irf(iph, ip), &st::Phase_Npr(iph, ip), &st::Jtyp(iph, ip),
                             &st::Nsp_Ref(iph, ip), &st::Ph_Shift(iph, ip)}))
      return false;
    if (!Check_A(iph, ip, true)) return false;
    if (!Data_Line("fffffff", {&st::PO_Axis(1, 1, iph, ip), &st::PO_Axis(2, 1, iph, ip),
                               &st::PO_Axis(3, 1, iph, ip), &st::Brind(iph, ip), &st::RMua(iph, ip),
                               &st::RMub(iph, ip), &st::RMuc(iph, ip)}))
      return false;
  }
  return true;
}

void Complete_Patterns(int iph) {
  for (int ip = 1; ip <= st::N_Patterns; ++ip) {
    int& irf = st::Irf(iph, ip);
    if (ip == 1) st::Irf_As_Read(iph) = irf;
    if (st::Integrated_Pattern(ip)) irf = 4;
    if (irf == 4 || irf == -4) {
      st::Intensity_Data_Flag = 1;
      if (irf == -4 && std::abs(st::Jbt(iph)) == 1) irf = 4;
    } else {
      if (st::Cry == 4) st::Intensity_Data_Flag = 1;
      if (st::Cry != 0 && st::Cry != 4) irf = 4;
    }
    if (std::fabs(st::PO_Axis(1, 1, iph, ip)) + std::fabs(st::PO_Axis(2, 1, iph, ip)) +
            std::fabs(st::PO_Axis(3, 1, iph, ip)) < 0.01f)
      st::PO_Axis(3, 1, iph, ip) = 1.0f;
    if (st::Sol(iph) == 1 && irf == 1) st::Fou(ip) = 0;
    if (irf == 4 || irf == -4 || st::Cry == 4) st::Sol(iph) = 0;
    if ((irf == 4 || irf == -4) && st::RMua(iph, ip) < 1.0e-5f) st::RMua(iph, ip) = 1.0f;
    if (st::Brind(iph, ip) < 1.0e-15f) st::Brind(iph, ip) = 1.0f;
    st::Npr_Zero_Read(iph, ip) = st::Phase_Npr(iph, ip) == 0 ? 1 : 0;
    if (st::Phase_Npr(iph, ip) == 0) st::Phase_Npr(iph, ip) = st::Npr(ip);
    // Without the More line the single-pattern form has no Jtyp of its own:
    // the pattern's, as a Jtyp of 0 gives.
    st::Jtyp_Zero_Read(iph, ip) = (st::Single_Pattern_Form || st::Jtyp(iph, ip) == 0) && st::More(iph) == 0 ? 1 : 0;
    if (st::Jtyp(iph, ip) == 0 && st::More(iph) == 0) st::Jtyp(iph, ip) = st::Job(ip);
  }
}

// The lines of the PCR file that this reading took as the Max_dst lines of
// phases (their numbers).
std::vector<long> Max_Dst_Lines_Read;

bool Read_Bvs_Lines(int iph) {
  if (st::More(iph) == 0 || (st::Jdi(iph) != 3 && st::Jdi(iph) != 4)) return true;
  std::string word = plat::blank(st::BVS_WORD_LENGTH);
  const bool read = Data_Line("ff3", {&st::Max_Dst(iph), &st::Max_Dst_Angles(iph), &word});
  // Counted also when its values are refused: the line is where it belongs.
  Max_Dst_Lines_Read.push_back(plat::io::record_number(PCR_UNIT));
  if (!read) {
    Name_Count("Jdi", st::Jdi(iph), "phase " + std::to_string(iph) + " reads its Max_dst line here");
    return false;
  }
  st::Bvs_Word(iph) = plat::fixed(qs::Uppercase_Copy(word), st::BVS_WORD_LENGTH);
  if (st::Bvs_Word(iph) != "BVS") return true;
  if (!Data_Line("iif", {&st::N_cations(iph), &st::N_anions(iph), &st::Bvs_Tolerance(iph)}))
    return false;
  for (int* n : {&st::N_cations(iph), &st::N_anions(iph)})
    if (*n < 0 || *n > st::MAX_BVS_IONS) {
      Set_Error({Free_Format_Line({" Too many ions for bond-valence sums in phase: ", iph,
                                   " # limited to: ", st::MAX_BVS_IONS})});
      return false;
    }
  for (auto* table : {&st::Cation_Names, &st::Anion_Names}) {
    std::string names[st::MAX_BVS_IONS];
    std::vector<plat::fio::InItem> items;
    const int n = table == &st::Cation_Names ? st::N_cations(iph) : st::N_anions(iph);
    for (int k = 0; k < n; ++k) {
      names[k] = "    ";
      items.emplace_back(&names[k]);
    }
    if (!Data_Line("4444444444444444", plat::fio::InList(items.data(), items.size())))
      return false;
    for (int k = 1; k <= n; ++k) (*table)(k, iph) = plat::fixed(names[k - 1], 4);
  }
  return true;
}

// The space-group symbol: the text before a "<", left-adjusted, with runs of
// blanks inside reduced to one.
std::string Clean_Symbol(std::string_view symbol) {
  std::string s(symbol);
  if (std::size_t k = s.find('<'); k != std::string::npos) s.erase(k);
  s = std::string(plat::trimmed(plat::adjustl(s)));
  for (std::size_t k; (k = s.find("  ")) != std::string::npos;) s.erase(k, 1);
  return plat::fixed(s, st::SPACE_GROUP_SYMBOL_LENGTH);
}

// The symbol of the phase in the reflection file of each pattern: the line
// after the phase's "Phase No.:" line holds it between ":" and ";".  A file
// that cannot be opened or ends before the phase is a reading error.
bool Check_Hkl_Symbols(int iph) {
  constexpr int HKL_UNIT = 15;
  for (int ip = 1; ip <= st::N_Patterns; ++ip) {
    const std::string name(plat::trimmed(st::Hkl_File_Name(iph, ip)));
    if (name.empty()) continue;
    if (plat::io::open(HKL_UNIT, {.file = name, .status = plat::io::Status::Old,
                                  .action = plat::io::Action::Read,
                                  .position = plat::io::Position::Rewind}) != 0) {
      Set_Error({" => Error opening the file " + name + " when checking space group"});
      return false;
    }
    std::string line, next;
    bool found = false;
    while (!found && plat::io::read_record(HKL_UNIT, line) == 0) {
      const int k = plat::index_of(line, "Phase No.:");
      int n = 0;
      found = k > 0 && Number_After(line, k + 9, n) && n == st::Phase_File_Number(iph);
    }
    found = found && plat::io::read_record(HKL_UNIT, next) == 0;
    plat::io::close(HKL_UNIT);
    if (!found) {
      Set_Error({" => Error reading the phase number in the file " + name +
                 " when checking space group"});
      return false;
    }
    const std::size_t a = next.find(':');
    if (a == std::string::npos) continue;
    const std::size_t b = next.find(';', a + 1);
    if (b == std::string::npos) continue;
    const std::string between = next.substr(a + 1, b - a - 1);
    if (!Contains(between, plat::trimmed(st::Space_Group_Symbol(iph))))
      st::Space_Group_Symbol(iph) = plat::fixed(between, st::SPACE_GROUP_SYMBOL_LENGTH);
  }
  return true;
}

}  // namespace

void Read_PCR_Phase_Header(int iph, int& nat) {
  nat = 0;
  // Name line: comments and blank lines before it are skipped.
  std::string line;
  if (!Next_Text_Line(line)) {
    Set_Error({With_Phase(" Error reading the phase name in PCR file. Phase: ", iph)});
    return;
  }
  st::Phase_Name(iph) = plat::fixed(line, st::PHASE_NAME_LENGTH);
  if (Contains(plat::adjustl(qs::Uppercase_Copy(line)), "MAG_ONLY")) st::Mag_Only(iph) = true;

  if (!Read_Commands(iph)) return;
  if (!Read_Phase_Lines(iph)) return;
  st::Furth_As_Read(iph) = st::Furth(iph);
  // The atoms of all phases share one table.
  int atoms = 0;
  for (int p = 1; p <= iph; ++p) atoms += st::Nat(p);
  if (st::Nat(iph) < 0 || atoms > st::MAX_ATOMS) {
    Set_Error(
        {Free_Format_Line({" Too many atoms in phase: ", iph, " # limited to: ", st::MAX_ATOMS})});
    return;
  }

  // A phase whose intensities come from a reflection file has no atom
  // block: its atom lines would be read as its profile lines.
  if (std::abs(st::Jbt(iph)) == 3 && st::Nat(iph) > 0) {
    Set_Error({"  ERROR: Phase #" + std::to_string(iph) + " has Jbt = " + std::to_string(st::Jbt(iph)) +
                   " and Nat = " + std::to_string(st::Nat(iph)),
               "  A phase with Jbt 3 or -3 (intensities from a reflection file) has no atom lines:",
               "  put Nat = 0 and remove its atoms, or use Jbt 2 to keep them"});
    return;
  }

  const int jbt = st::Jbt(iph);
  st::Magnetic_Group_Phase(iph) =
      ((jbt == 10 || jbt == -10) && st::Isy(iph) == 2) || jbt == -6;
  if (jbt == 6 || jbt == -6) {
    std::string& name = st::Phase_Name(iph);
    if (int k = plat::index_of(name, "VARY xyz"); k > 0) name.replace(static_cast<std::size_t>(k - 1), 8, 8, ' ');
    if (!Contains(name, "FIX xyz")) {
      const std::size_t n = plat::len_trim(name);
      const std::size_t at = n <= 30 ? 31 : n + 1;
      if (at + 7 <= name.size()) name.replace(at, 7, "FIX xyz");
    }
  }
  if (st::Isy(iph) == -2 && st::Jbt(iph) == -1) st::Jbt(iph) = 1;
  if (std::abs(st::Jbt(iph)) == 3)
    for (int n = 1; n <= st::N_Commands(iph); ++n) {
      const std::string& c = st::Phase_Commands(n, iph);
      if (c.compare(0, 8, "FILE_HKL") != 0) continue;
      int ip = 1, file = 1;
      std::string_view rest = std::string_view(c).substr(8);
      if (plat::fio::read_list_text(rest, {&ip, &file}) != 0) {
        file = 1;
        if (plat::fio::read_list_text(rest, {&ip}) != 0) ip = 1;
      }
      if (ip < 1 || ip > st::N_Patterns) ip = 1;
      st::Phase_File_Number(iph) = file;
      std::string_view t = plat::trimmed(c);
      const std::size_t b = t.find_last_of(' ');
      st::Hkl_File_Name(iph, ip) =
          plat::fixed(b == std::string_view::npos ? t : t.substr(b + 1), st::HKL_FILE_NAME_LENGTH);
    }
  nat = st::Nat(iph);
  Complete_Patterns(iph);
  if (st::Dis(iph) != 0 || st::Mom(iph) != 0 || st::Ang(iph) != 0) st::Soft_Constraints_Flag = true;
  if (st::Nvk(iph) < 0) {
    st::Nvk(iph) = -st::Nvk(iph);
    st::Nvk_Was_Negative(iph) = 'Y';
  } else {
    st::Nvk_Was_Negative(iph) = 'N';
  }
  if (!Read_Bvs_Lines(iph)) return;

  // Space-group line: comments and blank lines before it are skipped.
  if (!Next_Text_Line(line)) {
    qs::Input_Error_Code = 100;
    qs::Append_Input_Error_Line(With_Phase("  Error reading the space group symbol of phase ", iph));
    return;
  }
  line = plat::adjustl(line);
  if (st::Magnetic_Group_Phase(iph)) {
    // Kept and counted: the writer writes the symbol line from these lines.
    st::Magnetic_Group_Lines(iph).assign(1, plat::fixed(line, st::MAGNETIC_GROUP_LINE_LENGTH));
    st::N_Magnetic_Group_Lines(iph) = 1;
  }
  const std::string tail(plat::cols(line, 21, 30));
  st::Space_Group_Symbol(iph) = st::Magnetic_Group_Phase(iph)
                                    ? plat::fixed(plat::cols(line, 1, 20), st::SPACE_GROUP_SYMBOL_LENGTH)
                                    : Clean_Symbol(plat::cols(line, 1, 20));

  if (std::abs(st::Jbt(iph)) == 3 && !Check_Hkl_Symbols(iph)) return;
  if (std::abs(st::Jbt(iph)) == 2) {
    st::Ias = 1;
    if (st::Dum == 0) st::Dum = 1;
  }
  st::Magnetic_Below_Flag(iph) = 0;
  const int aj = std::abs(st::Jbt(iph));
  if (aj == 10 || aj == 15 || st::Magnetic_Group_Phase(iph)) {
    const int k = plat::index_of(tail, "Mag");
    if (k >= 1 && k <= 8) st::Magnetic_Below_Flag(iph) = 1;
  }

  if (st::Isy(iph) == 0 && st::Jbt(iph) == -6) {
    // A symmetry-mode magnetic phase takes its operators and their time
    // reversal from the magnetic space group of its block; a symbol alone
    // gives none, and every intensity would be 0.
    Set_Error({With_Phase(" A phase with magnetic modes (Jbt -6) needs its magnetic space group "
                          "block after the symbol (Isy 2). Phase: ",
                          iph)});
    return;
  }
  if (st::Isy(iph) == 0) {
    const std::string& sym = st::Space_Group_Symbol(iph);
    auto& group = st::Phase_Space_Group(iph);
    sy::Clear_Symmetry_Error();
    if (qs::Uppercase_Copy(sym.substr(0, 4)) == "HALL") {
      st::Hall_Flag(iph) = 1;
      sy::Set_SpaceGroup(plat::fixed(plat::adjustl(sym.substr(4)), 16), group, nullptr, {}, "HAL");
    } else {
      st::Hall_Flag(iph) = 0;
      sy::Set_SpaceGroup(sym, group);
    }
    // A symbol that gives no group is a reading error, never a wrong group.
    if (sy::Error_Flag) {
      const std::string message(plat::trimmed(sy::Error_Message));
      sy::Clear_Symmetry_Error();
      Set_Error({With_Phase(" Error in the space group symbol of phase ", iph),
                 " Symbol: " + std::string(plat::trimmed(sym)) + " => " + message, Pcr_Line_Text(0)});
      return;
    }
    st::Phase_Nops(iph) = group.Num_Reduced_Ops;
  } else if (st::Magnetic_Group_Phase(iph)) {
    Read_PCR_Magnetic_Group_Block(iph);
    return;
  } else {
    st::Hall_Flag(iph) = 2;
  }
  st::Intensity_Factor(iph) = 1;
  st::Lattice_Factor(iph) = 1.0f;
  Read_PCR_Magnetic_Symmetry(iph, st::Space_Group_Symbol(iph));
}

// A line of values under a comment that names Max_dst is the distance line
// of a phase, read only where it belongs; placed elsewhere it is read as
// some other line, or not at all: each such line up to the line where the
// reading ended is named on the screen and in the listing.
void Report_Misplaced_Max_Dst_Lines(long last) {
  std::vector<long> read;
  read.swap(Max_Dst_Lines_Read);
  // The file is read again from its start; the reading has ended, so the
  // unit is left where the scan stops.
  if (!plat::io::is_connected(PCR_UNIT) || plat::io::rewind(PCR_UNIT) != 0) return;
  std::string record;
  bool under_max_dst = false;
  for (long n = 1; (last <= 0 || n <= last) && plat::io::read_record(PCR_UNIT, record) == 0; ++n) {
    const std::string_view text = plat::stripped(record);
    if (text.empty()) continue;
    if (text.front() == '!' || text.front() == '#') {
      under_max_dst = Contains(qs::Uppercase_Copy(std::string(text)), "MAX_DST");
      continue;
    }
    if (under_max_dst && std::find(read.begin(), read.end(), n) == read.end()) {
      st::Write_Line_Listed(" => Line " + std::to_string(n) + " of the PCR file is a Max_dst line out of its place " +
                            "(not read as one): " + std::string(text));
      st::Write_Line_Listed(" => (a Max_dst line is read only for a phase with Jdi 3 or 4 on its second phase line,"
                            " right before its space-group symbol)");
    }
    under_max_dst = false;
  }
}

}  // namespace engine::pcr
