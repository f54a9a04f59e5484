// The distance, angle and bond-valence run on one refined phase (its banners
// call the program Korvalen).  The phase is written as a QRL structure file
// whose last lines carry the run's options (a symmetry-mode phase uses the
// file its mode writer left), the file is read back with the library's
// structure reader, and the report "<job>_<n>.dis" receives the file's
// content, the cell, group and atom reports, the distances and angles, and
// the bond-valence sums.  Suggested restraints go to
// "QRZL_Restraints_<n>.tpcr", the CIF geometry loops (Rpa -5, -4, -1) to
// "<job>_<n>_dis.cif" and the bond-valence summary to "<job>_<n>_sum.bvs".
// Nothing is reported to the caller: every failure ends the run with its
// lines on the listing or in the report.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/export/structure_exports.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/atoms/atom_listing.h"
#include "quarzel/bondvalence/bvs.h"
#include "quarzel/formats/formats_lines.h"
#include "quarzel/formats/formats_state.h"
#include "quarzel/formats/formats_structure_file.h"
#include "quarzel/formats/geometry_coordination.h"
#include "quarzel/formats/geometry_state.h"
#include "quarzel/math/math_state.h"
#include "quarzel/math/strings_numbers.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/symmetry/cell_report.h"
#include "quarzel/symmetry/symmetry_report.h"

namespace engine::exports {

namespace {

namespace st = engine::state;
namespace fio = plat::fio;
namespace io = plat::io;
namespace bv = quarzel::bond_valence;
namespace qf = quarzel::formats;
namespace qg = quarzel::geometry;

constexpr int LISTING = 7;
constexpr int ATOM_LINE = 256;
constexpr float RUN_TOLERANCE = 0.001f;
constexpr const char* FINISHED_IN_ERROR = " => PROGRAM KORVALEN finished in error!";

void Put(int unit, std::string_view text) { fio::write(unit, "(a)", {text}); }
std::string Trim(std::string_view s) { return std::string(plat::trimmed(s)); }

// The value text of a value and its standard deviation, trailing blanks cut.
std::string Esd(float value, float sigma) {
  std::string t = plat::blank(40);
  quarzel::strings::Value_Esd_To_String(value, sigma, t);
  return Trim(t);
}

float Sigma_Of(int code) { return code > 0 && code <= st::SVALX.ubound(1) ? st::SVALX(code) : 0.0f; }

// Opens name for writing (status replace) on the first free channel; 0 when
// no channel is free or the open fails.
int Open_Replace(const std::string& name) {
  int unit = -1;
  quarzel::strings::Free_Logical_Unit(unit);
  if (unit <= 0) return 0;
  return io::open(unit, {name, io::Status::Replace, io::Action::Write}) == 0 ? unit : 0;
}

// The species columns of an atom line: the bond-valence species of the atom
// when the phase asks for bond-valence sums and its species number names
// one, else its scattering type.
std::string Species_Of(int iph, int atom, bool bvs) {
  std::string species = plat::fixed(st::Typ(atom), 4);
  if (!bvs) return species;
  const int s = st::Spc(atom), nc = st::N_cations(iph);
  const bool cation = s <= nc;
  const int k = cation ? s : s - nc;
  const auto& names = cation ? st::Cation_Names : st::Anion_Names;
  if (k >= 1 && k <= names.ubound(1) && iph <= names.ubound(2)) species = plat::fixed(names(k, iph), 4);
  return species;
}

// The line of one atom: label and species in columns 6 to 16, then the
// value texts of x, y, z, Biso and Occ from columns 19, 33, 47, 61 and 75,
// each one replacing what the line held from its column on.
std::string Atom_Line(int iph, int atom, bool bvs) {
  std::string line = plat::fixed("Atom " + plat::fixed(st::Atom_Label(atom), 6) + " " + Species_Of(iph, atom, bvs),
                                 ATOM_LINE);
  for (int k = 1; k <= 5; ++k) {
    const std::size_t col = static_cast<std::size_t>(19 + 14 * (k - 1));
    line = plat::fixed(line.substr(0, col - 1) + Esd(st::xl(k, atom), Sigma_Of(st::Xl_Code(k, atom))), ATOM_LINE);
  }
  return Trim(line);
}

// The QRL file of the phase; false when it cannot be opened.
bool Write_Qrl_File(int iph, const std::string& name, bool restraints, bool bvs) {
  const int u = Open_Replace(name);
  if (u == 0) return false;
  const auto& cell = st::Phase_Cell_Record(iph);
  const auto& g = st::Phase_Space_Group(iph);
  Put(u, "!");
  Put(u, Trim("Title  QRL-file generated from Dalverin for phase: " + st::Phase_Name(iph)));
  Put(u, "!");
  std::string c = "Cell  ";
  for (int i = 1; i <= 3; ++i) c += " " + Esd(cell.Edges(i), cell.Edge_Sigmas(i));
  for (int i = 1; i <= 3; ++i) c += " " + Esd(cell.Angles(i), cell.Angle_Sigmas(i));
  Put(u, Trim(c));
  Put(u, "!");
  const std::string symbol = plat::fixed(g.HM_Symbol, 20);
  if (plat::is_blank(symbol) || symbol.find("unknown") != std::string::npos) {
    const int n = g.Op_Symbols.allocated() ? std::min<int>(g.Multiplicity, static_cast<int>(g.Op_Symbols.extent())) : 0;
    for (int k = 1; k <= n; ++k) Put(u, "Symm  " + Trim(g.Op_Symbols(k)));
  } else {
    Put(u, "SpGR  " + Trim(symbol));
  }
  Put(u, "!");
  const int nat = st::Nat(iph);
  if (nat > 0) {
    int offset = 0;
    for (int p = 1; p < iph; ++p) offset += st::Nat(p);
    Put(u, "!  Atom-strings in the order: Label, Species, x, y, z, Biso, Occ [,2*Spin, charge]");
    for (int a = offset + 1; a <= offset + nat; ++a) Put(u, Atom_Line(iph, a, bvs));
    Put(u, "!");
  }
  Put(u, "!   Korvalen instructions ");
  if (restraints) {
    Put(u, "DISTANCE ");
    Put(u, "RESTRAINTS ");
  }
  fio::write(u, "(a,2f8.4)", {"DMAX ", st::Max_Dst(iph), st::Max_Dst_Angles(iph)});
  fio::write(u, "(a,f8.4)", {"TOL  ", st::Bvs_Tolerance(iph)});
  io::close(u);
  return true;
}

// The head of the report, the echo of the QRL file read back and the cell,
// group and atom reports.
void Write_Report_Head(int dis, const qf::File_Lines_Type& lines, const quarzel::cell::Cell_Type& cell,
                       const quarzel::symmetry::Space_Group_Type& group,
                       const quarzel::atoms::Atom_List_Type& atoms) {
  const std::string equals = std::string(22, ' ') + std::string(30, '=');
  const std::string stars = std::string(4, ' ') + std::string(71, '*');
  fio::write(dis, "(/,/,6(a,/))",
             {equals, "                      ====== PROGRAM KORVALEN ======", equals, stars,
              "    * Distances, angles and Bond-Valence Sums from  *.qrl or *.cif files  *", stars,
              "            (Version: December-2026, bound to the Dalverin program)"});
  fio::write(dis, "(/,a,/)", {" => Content of the Dalverin generated QRL file: "});
  const int n = lines.Line.allocated() ? std::min<int>(lines.Nlines, static_cast<int>(lines.Line.extent())) : 0;
  for (int i = 1; i <= n; ++i) Put(dis, "         " + Trim(lines.Line(i)));
  fio::write(dis, "(/,a,i9,f10.3,/)",
             {" => PARVAL (Numfile/Temperature): ", st::Processed_Files + 1, st::Tsample(1)});
  quarzel::cell::Write_Cell_Info(cell, dis);
  quarzel::symmetry::Write_SpaceGroup_Info(group, dis, true);
  quarzel::atoms::Print_Atom_List(atoms, std::nullopt, dis);
}

// "data_" and the file's base name without its folders, blanks made "_".
std::string Data_Block_Line(const std::string& base) {
  std::string name = std::filesystem::path(base).filename().string();
  for (char& c : name)
    if (c == ' ' || c == '\t') c = '_';
  return "data_" + (name.empty() ? std::string("?") : name);
}

// What the run holds open or allocated; released on every way out.
struct Run_Resources {
  int dis = 0, cif = 0;
  bv::BVS_Configuration_Type conf;
  Run_Resources() { quarzel::math::Set_Tolerance(RUN_TOLERANCE); }
  ~Run_Resources() {
    if (dis > 0) io::close(dis);
    if (cif > 0) io::close(cif);
    bv::Free_BVS_Configuration(conf);
    quarzel::math::Reset_Tolerance();
  }
  Run_Resources(const Run_Resources&) = delete;
  Run_Resources& operator=(const Run_Resources&) = delete;
};

}  // namespace

void Run_Bond_Valence(int iph) {
  const std::string n = std::to_string(iph);
  const std::string base = Trim(st::Job_Code) + "_" + n;
  const std::string restraints_file = "QRZL_Restraints_" + n + ".tpcr";
  Run_Resources run;
  const bool restraints = st::Jdi(iph) != 4;
  const bool bvs = plat::fixed(st::Bvs_Word(iph), 3) == "BVS";
  const bool cif = st::Rpa == -5 || st::Rpa == -4 || st::Rpa == -1;

  // The structure file; a symmetry-mode phase has had its own written by
  // the mode writer, with the distorted structure.
  if (std::abs(st::Jbt(iph)) != 6 && !Write_Qrl_File(iph, base + ".qrl", restraints, bvs)) {
    Put(LISTING, " => Error opening the file: " + base + ".qrl");
    return;
  }

  quarzel::cell::Cell_Type cell;
  quarzel::symmetry::Space_Group_Type group;
  quarzel::atoms::Atom_List_Type atoms;
  qf::File_Lines_Type lines;
  qf::Read_Structure_File(base + ".qrl", cell, group, atoms, "QRL", std::nullopt, nullptr, &lines);
  if (qf::Error_Flag) {
    const std::string message = Trim(qf::Error_Message);
    st::Write_Line(message);
    fio::write(LISTING, "(/,a)", {" => " + message});
    fio::write(LISTING, "(a,/)", {FINISHED_IN_ERROR});
    return;
  }

  run.dis = Open_Replace(base + ".dis");
  if (run.dis == 0) {
    Put(LISTING, " => Error opening the file: " + base + ".dis," +
                     " probably there are two instances of the program running simultaneuously");
    Put(LISTING, " => No calculation of distances/angles/BVS have been performed ");
    return;
  }
  // The CIF of the geometry is written only when distances go into it: a
  // run that ends before them, or one without restraints, leaves none (and
  // none of an earlier run).
  const std::string cif_file = base + "_dis.cif";
  if (cif) io::remove_file(cif_file);

  Write_Report_Head(run.dis, lines, cell, group, atoms);

  if (bvs) {
    bv::Clear_BVS_Error();
    bv::Make_BVS_Configuration(atoms, run.conf);
    run.conf.Atom = atoms.Atoms;
    bv::Set_BVS_Species(run.conf, group.Multiplicity, st::Bvs_Tolerance(iph));
    if (!bv::Error_Flag) bv::Set_BVS_Pair_Table(run.conf);
    if (bv::Error_Flag) {
      // Also where the user looks first: the message channel and the listing.
      const std::string message = Trim(bv::Error_Message);
      Put(run.dis, message);
      fio::write(run.dis, "(/,a)", {FINISHED_IN_ERROR});
      st::Write_Line(message);
      fio::write(LISTING, "(/,a)", {" => " + message});
      fio::write(LISTING, "(a,/)", {FINISHED_IN_ERROR});
      return;
    }
    // A pair the tables lack adds nothing to the sums: said on the screen
    // and in the listing, the report says it at the pair and at each bond.
    for (const std::string& pair : bv::Pairs_Without_Parameters(run.conf)) {
      const std::string message = " => WARNING! No bond-valence parameters for the pair " + pair +
                                  ": its bonds are left out of the bond-valence sums of phase " + n;
      st::Write_Line(message);
      Put(LISTING, message);
    }
  }

  const float dmax = st::Max_Dst(iph), dangl = st::Max_Dst_Angles(iph);
  if (restraints) {
    if (cif) {
      run.cif = Open_Replace(cif_file);
      if (run.cif == 0) {
        Put(LISTING, " => Error opening the file: " + cif_file);
        return;
      }
    }
    int lun_rest = -1;
    quarzel::strings::Free_Logical_Unit(lun_rest);
    const std::optional<int> lun_cif = run.cif > 0 ? std::optional<int>(run.cif) : std::nullopt;
    // The geometry loops come without a data-block line: without one the
    // file would not be a CIF.
    if (run.cif > 0) Put(run.cif, Data_Block_Line(base));
    qg::Distances_Angles_Restraints(dmax, dangl, cell, group, atoms, run.dis, lun_rest, lun_cif,
                                    restraints_file);
  } else {
    qg::Distances_Angles_Restraints(dmax, dangl, cell, group, atoms);
  }
  if (qg::Error_Flag) {
    fio::write(run.dis, "(/,a)", {qg::Error_Message});
    st::Write_Line(qg::Error_Message);
  }

  if (bvs) {
    bv::Calc_BVS(run.conf, run.dis, std::nullopt, nullptr, base);
    if (bv::Error_Flag) fio::write(run.dis, "(/,a)", {bv::Error_Message});
  }
}

}  // namespace engine::exports
