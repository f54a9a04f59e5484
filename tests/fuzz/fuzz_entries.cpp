/*
 * Feeds raw bytes to the program's readers, one call per input, and counts how often each routine
 * is reached. Entry_Of turns a name into a function; the file-based ones move to a private work
 * folder, write the bytes under a fixed name, set up what the reader needs and run it under
 * guarded, which absorbs a program stop. Symmetry_Text passes its text directly. Except for the
 * pcr and mcif entries, the first byte selects a variant and the rest is the text. Job tables,
 * open units and counts belong to the whole process, so inputs must run one after another.
 */
#include "fuzz/fuzz_entries.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

#include "engine/data/integrated_data.h"
#include "engine/data/profile_data.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "platform/farray.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/atoms/atom_types.h"
#include "quarzel/formats/formats_structure_file.h"
#include "quarzel/magnetic/magnetic_bns.h"
#include "quarzel/magnetic/magnetic_cif_reader.h"
#include "quarzel/math/strings_fractions.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_lattice.h"
#include "quarzel/symmetry/symmetry_magnetic_text.h"
#include "quarzel/symmetry/symmetry_optext.h"
#include "quarzel/symmetry/symmetry_setting.h"
#include "support/job_limits.h"
#include "support/message_capture.h"
#include "support/pcr_job_reader.h"

namespace fuzz {

namespace st = engine::state;
namespace dt = engine::data;
namespace io = plat::io;

namespace {

// Inputs longer than this are cut: the readers' limits are all far below.
constexpr std::size_t MAX_INPUT = 64 * 1024;

std::string text_of(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size < MAX_INPUT ? size : MAX_INPUT);
}

// Binary mode keeps line ends and zero bytes exactly as given. The stream is closed on return, so
// a reader called next finds the whole text.
void put(const std::string& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Runs a reader of the engine: a stop ends the reading, not the process.
template <typename F>
void guarded(F&& f) {
  // Drops the messages of the previous input first. Only Program_End is absorbed below; another
  // exception passes on to the caller.
  test_support::clear_captured();
  try {
    f();
  } catch (const test_support::Program_End&) {
  }
}

// Called before and after a job, so that a unit left open by one input does not stay connected to
// its old file in the next.
void close_job_units() {
  for (int unit : {dt::DATA_UNIT, dt::INT_UNIT, dt::LISTING_UNIT, dt::SUMMARY_UNIT, dt::RPA_UNIT, 7, 8})
    io::close(unit);
}

// A small job of one pattern and two phases (cubic P m -3 m, a = 5) with
// the listing open.
void small_job(int points) {
  close_job_units();
  test_support::set_job_limits(points, 200, 10, 10, 1);
  // The caller has to release these arrays with Deallocate_Work_Arrays once its reader is done, as
  // both users of this function do.
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  plat::assign(st::Job_Code, "fuzz");
  // Every pattern gets the same plain defaults; Integrated_File later replaces the file name and
  // extension of pattern 1.
  for (int p = 1; p <= st::MAX_PATTERNS; ++p) {
    st::TOF_Range_Min(p) = 0.0f;
    st::TOF_Range_Max(p) = 0.0f;
    plat::assign(st::Data_File_Code(p), "data");
    plat::assign(st::Data_File_Ext(p), "");
  }
  dt::Data_File_Kept_Open = false;
  dt::Bank_Number = 0;
  io::open(dt::LISTING_UNIT, {.file = "fuzz.out", .status = io::Status::Replace, .action = io::Action::Write});
  io::open(dt::SUMMARY_UNIT, {.file = "fuzz.sum", .status = io::Status::Replace, .action = io::Action::Write});
}

// The group whose settings the magnetic-setting routines take: one the data
// base lists, so that every such input reaches the setting change.
constexpr const char* BASE_MAGNETIC_GROUP = "Pn'ma'";

// Profile_File picks one by the first byte modulo the 18 entries: byte 23 gives index 5, which is
// -4. Reordering or inserting values changes what a saved input selects.
constexpr int LAYOUTS[] = {0, 1, 2, 3, 4, -4, 5, 6, 7, 8, 9, 10, 11, -11, 12, 13, 14, -14};

// The routines of each entry, by the name under which their calls are
// counted: an input counts when its bytes reach the routine.
const std::map<std::string, std::vector<std::string>, std::less<>> ROUTINES = {
    {"pcr", {"pcr"}},
    {"profile", {"profile"}},
    {"integrated", {"integrated"}},
    {"structure", {"structure CIF", "structure SHX", "structure PCR", "structure QRL"}},
    {"mcif", {"mcif"}},
    {"symmetry",
     {"symmetry operator", "symmetry magnetic operator", "symmetry group symbol", "symmetry generators",
      "symmetry setting text", "symmetry magnetic setting", "symmetry magnetic setting inverse",
      "symmetry magnetic symbol"}},
};
// Counts for the whole run. The keys must be spelled as in ROUTINES, since a name missing there is
// counted but not reported by Reach_Counts.
std::map<std::string, int, std::less<>> Reach;

void reached(const std::string& routine) { ++Reach[routine]; }

}  // namespace

// Follows the order in ROUTINES and gives 0 for a routine not reached yet, so a gap shows up in
// the result. An unknown entry gives an empty list.
std::vector<std::pair<std::string, int>> Reach_Counts(std::string_view entry) {
  std::vector<std::pair<std::string, int>> counts;
  const auto it = ROUTINES.find(entry);
  if (it == ROUTINES.end()) return counts;
  for (const std::string& r : it->second) {
    const auto c = Reach.find(r);
    counts.emplace_back(r, c == Reach.end() ? 0 : c->second);
  }
  return counts;
}

// Acts once per process. The flag is set before the work, so if the folder cannot be made there is
// no second try and the run stays where it started.
void Enter_Work_Folder() {
  static bool entered = false;
  if (entered) return;
  entered = true;
  // The installation folder given relative to where the run started still
  // names it from the work folder, so that the magnetic data base is found.
  if (const char* home = ::getenv("DALVERIN"); home != nullptr && *home != '\0') {
    // Must come before the change of folder, because a relative path is resolved against the
    // current one.
    const std::filesystem::path p(home);
    if (p.is_relative()) ::setenv("DALVERIN", std::filesystem::absolute(p).c_str(), 1);
  }
  // mkdtemp writes the final name over the X's in place, so this string then holds the real
  // folder. It is static so that the exit handler can use it without a capture, and being built
  // before the handler is registered, it is destroyed after the handler has run.
  static std::string folder = (std::filesystem::temp_directory_path() / "dalverin_fuzz_XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return;
  std::filesystem::current_path(folder);
  // Removed when the run ends, by the process that made it.
  static const pid_t owner = ::getpid();
  // A forked child inherits this handler, and the process id check keeps it from deleting its
  // parent's folder. The error code form reports a failed removal without throwing during exit.
  std::atexit([] {
    if (::getpid() != owner) return;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  });
}

// The group itself is dropped, so only what the lookup keeps for later calls can carry over. The
// copy held in Symmetry_Text is built separately.
void Warm_Up() {
  quarzel::magnetic::Magnetic_Space_Group_Type g;
  quarzel::magnetic::Magnetic_Group_From_BNS(BASE_MAGNETIC_GROUP, "", g);
}

// There is no selector byte, so an empty input is also read, as an empty file.
void Pcr_File(const std::uint8_t* data, std::size_t size) {
  Enter_Work_Folder();
  put("fuzz.pcr", text_of(data, size));
  close_job_units();
  reached("pcr");
  guarded([] { test_support::Read_Pcr_Job("fuzz"); });
  // Every unit the reader may have left open (the standard ones stay).
  for (int unit = 1; unit <= 99; ++unit)
    if (unit != 5 && unit != 6) io::close(unit);
}

void Profile_File(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  Enter_Work_Folder();
  const int ins = LAYOUTS[data[0] % std::size(LAYOUTS)];
  put("data.dat", text_of(data + 1, size - 1));
  small_job(4000);
  // Set after small_job, which allocates and resets the job state.
  st::Ins(1) = ins;
  reached("profile");
  guarded([] { dt::Read_Profile_Data(1); });
  // Also reached after a program stop, since guarded returns normally then; the arrays must be
  // released before the next input allocates them again.
  close_job_units();
  st::Deallocate_Work_Arrays();
}

void Integrated_File(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  Enter_Work_Folder();
  constexpr int TYPES[] = {0, 1, -1, 4, 3};
  const int jtyp = TYPES[data[0] % std::size(TYPES)];
  // One byte makes both choices: the remainder by 5 picks the type and the parity of the quotient
  // the vectors. Byte 7 gives index 2, so type -1, and quotient 1, so vectors are on.
  const bool vectors = (data[0] / std::size(TYPES)) % 2 == 1;
  put("obs.int", text_of(data + 1, size - 1));
  small_job(1000);
  plat::assign(st::Data_File_Code(1), "obs");
  plat::assign(st::Data_File_Ext(1), ".int");
  st::Integrated_Pattern(1) = true;
  // The range starts reversed, with its minimum above its maximum, so it contains no value yet.
  st::Thmin(1) = 1.0e6f;
  st::Thmax(1) = 0.0f;
  st::Nph = 1;
  quarzel::symmetry::Set_SpaceGroup("P m -3 m", st::Phase_Space_Group(1));
  // Equal edges and right angles, as the cubic group set just above requires.
  quarzel::cell::Set_Cell_Metrics({5, 5, 5}, {90, 90, 90}, st::Phase_Cell_Record(1));
  st::Jbt(1) = 0;
  st::Irf(1, 1) = 4;
  st::Jtyp(1, 1) = jtyp;
  st::Nvk(1) = vectors ? 1 : 0;
  reached("integrated");
  guarded([] { dt::Read_Integrated_Intensities(1, 1); });
  close_job_units();
  st::Deallocate_Work_Arrays();
}

void Structure_File(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  Enter_Work_Folder();
  constexpr const char* MODES[] = {"CIF", "SHX", "PCR", "QRL"};
  const char* mode = MODES[data[0] % std::size(MODES)];
  put("fuzz.str", text_of(data + 1, size - 1));
  quarzel::cell::Cell_Type cell;
  quarzel::symmetry::Space_Group_Type group;
  quarzel::atoms::Atom_List_Type atoms;
  quarzel::formats::Job_Info_Type job;
  // The mode completes the counter's name, so an added mode also needs its line in ROUTINES.
  reached(std::string("structure ") + mode);
  guarded([&] { quarzel::formats::Read_Structure_File("fuzz.str", cell, group, atoms, mode, 1, &job); });
}

void Magnetic_Cif_File(const std::uint8_t* data, std::size_t size) {
  Enter_Work_Folder();
  put("fuzz.mcif", text_of(data, size));
  quarzel::cell::Cell_Type cell;
  quarzel::magnetic::Magnetic_Space_Group_Type group;
  quarzel::atoms::Magnetic_Atom_List_Type atoms;
  reached("mcif");
  guarded([&] { quarzel::magnetic::Read_MCIF("fuzz.mcif", cell, group, atoms); });
}

void Symmetry_Text(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  namespace sy = quarzel::symmetry;
  namespace qm = quarzel::magnetic;
  const int kind = data[0] % 8;
  // At most 512 bytes of text are used here, far below the general limit.
  const std::string text = text_of(data + 1, size - 1 < 512 ? size - 1 : 512);
  // The whole switch is guarded, so a stop in any step ends the case. In case 0, for instance, a
  // stop in the first call skips the generator check.
  guarded([&] {
    switch (kind) {
      case 0: {  // an operator text, then its group
        reached("symmetry operator");
        plat::FMat<int, 3> rot;
        plat::FVec<float, 3> tr;
        sy::Op_From_Text(text, 1, rot, &tr);
        bool ok = false;
        sy::Check_Generator_Text(text, ok);
        break;
      }
      case 1: {  // a magnetic operator text
        reached("symmetry magnetic operator");
        plat::FMat<int, 3> m;
        float value = 0.0f;
        sy::Magnetic_Op_From_Text(text, m, value);
        break;
      }
      case 2: {  // a space-group symbol, number or Hall symbol
        reached("symmetry group symbol");
        sy::Space_Group_Type g;
        sy::Set_SpaceGroup(text, g);
        break;
      }
      case 3: {  // generators separated by ";"
        sy::Space_Group_Type g;
        plat::FArray<std::string, 1> gen(20);
        int n = 0;
        std::size_t from = 0;
        // Cuts the text at each ";" and drops what follows the twentieth piece. The test is <= so
        // that an empty last piece still counts: "a;" gives two generators, the second blank, and
        // an empty text gives one.
        while (n < 20 && from <= text.size()) {
          const std::size_t to = text.find(';', from);
          gen(++n) = plat::fixed(text.substr(from, to == std::string::npos ? std::string::npos : to - from),
                                 50);
          if (to == std::string::npos) break;
          from = to + 1;
        }
        reached("symmetry generators");
        // The symbol is blank, so the group has to come from the n generators.
        sy::Set_SpaceGroup(" ", g, &gen, n, "GEN");
        break;
      }
      case 4: {  // a setting text
        reached("symmetry setting text");
        plat::FMat<float, 3> m;
        plat::FVec<float, 3> o;
        quarzel::strings::Parse_Setting_Text(text, m, o);
        break;
      }
      case 5:
      case 6: {  // a magnetic group in the setting of the text, either way
        // Built on first need and kept for later inputs. A failed build leaves the flag false, so
        // the next such input tries again, and this one ends without being counted.
        static qm::Magnetic_Space_Group_Type standard;
        static bool built = false;
        if (!built) {
          qm::Magnetic_Group_From_BNS(BASE_MAGNETIC_GROUP, "", standard);
          built = !qm::Error_Flag && standard.Multiplicity > 0;
        }
        if (!built) break;
        reached(kind == 6 ? "symmetry magnetic setting inverse" : "symmetry magnetic setting");
        qm::Magnetic_Space_Group_Type g;
        qm::Set_Magnetic_Space_Group(text, standard, g, kind == 6);
        break;
      }
      case 7: {  // a magnetic group by symbol: "symbol|setting"
        const std::size_t bar = text.find('|');
        reached("symmetry magnetic symbol");
        qm::Magnetic_Space_Group_Type g;
        // Only the first bar splits: "A|b|c" gives symbol "A" and setting "b|c". Without a bar,
        // substr up to npos takes the whole text and the setting is empty.
        qm::Magnetic_Group_From_BNS(text.substr(0, bar),
                                    bar == std::string::npos ? std::string() : text.substr(bar + 1), g,
                                    std::nullopt, std::nullopt, true);
        break;
      }
    }
  });
}

// An unknown name gives a null pointer, which the caller must check before calling. The names are
// also the keys of ROUTINES, so an entry added here needs its list there for Reach_Counts to
// report it.
Entry Entry_Of(std::string_view name) {
  if (name == "pcr") return Pcr_File;
  if (name == "profile") return Profile_File;
  if (name == "integrated") return Integrated_File;
  if (name == "structure") return Structure_File;
  if (name == "mcif") return Magnetic_Cif_File;
  if (name == "symmetry") return Symmetry_Text;
  return nullptr;
}

}  // namespace fuzz
