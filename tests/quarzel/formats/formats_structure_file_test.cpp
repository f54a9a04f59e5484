// The structure-file dispatcher and its molecular-crystal twin: the mode
// table, the lines record in both directions, empty and missing files, the
// QRL file of the engine's bond-valence run, the molecule blocks of the
// twin, and garbage files in every mode.  Expected values are worked by
// hand from the files.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/formats/formats_structure_file.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "tests/support/work_directory.h"

// The names of this file, apart from those of the tests compiled with it.
namespace formats_structure_file_test {

namespace qf = quarzel::formats;
namespace qa = quarzel::atoms;
namespace qm = quarzel::molecules;

namespace {

std::string trim(const std::string& s) { return std::string(plat::trimmed(s)); }

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// A QRL structure (a = 3) followed by a CIF block (a = 5) that the QRL
// reader does not see.
const std::vector<std::string> kQrlAndCif = {
    "Title  both formats",
    "cell 3 3 3 90 90 90",
    "spgr P -1",
    "Atom Q1 C 0.1 0.2 0.3",
    "data_both",
    "_cell_length_a 5.0",
    "_cell_length_b 5.0",
    "_cell_length_c 5.0",
    "_cell_angle_alpha 90",
    "_cell_angle_beta 90",
    "_cell_angle_gamma 90",
    "_symmetry_space_group_name_H-M 'P m m m'",
    "loop_",
    "_atom_site_label",
    "_atom_site_fract_x",
    "_atom_site_fract_y",
    "_atom_site_fract_z",
    "C1 0.1 0.2 0.3",
    "C2 0.4 0.5 0.6",
};

// One PCR phase: P 21/c, a = 5.5, one atom.
const std::vector<std::string> kPcr = {
    "Phase file",
    "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut",
    "   0   5   1   0   2   0   0   0   0   0   0   0   0   0   0   0   0   0   1",
    "!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  1:  0.00",
    "Phase one",
    "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More",
    "   1 7  0 0.0 0.0 1.0   0   0   0   0   0        0.000   0   5   0",
    "P 21/c                   <--Space group symbol",
    "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes",
    "Fe1    FE      0.10000  0.20000  0.30000  0.50000  1.00000   0   0   0    0",
    "                  0.00     0.00     0.00     0.00      0.00",
    "!     a          b         c        alpha      beta       gamma      #Cell Info",
    "   5.500000   6.000000   7.000000  90.000000 100.000000  90.000000    #Cell Info",
};

// SHELX instructions: a = 6.5, P -1, two atoms.
const std::vector<std::string> kShx = {
    "TITL shelx", "CELL 0.71073 6.5 7 8 90 90 90", "ZERR 2 0.001 0.001 0.001 0 0 0",
    "LATT 1", "SFAC C O", "C1 1 0.1 0.2 0.3 11.0 0.02", "O1 2 0.4 0.5 0.6 11.0 0.03", "END"};

struct Structure {
  quarzel::cell::Cell_Type cell;
  quarzel::symmetry::Space_Group_Type group;
  qa::Atom_List_Type atoms;
};

Structure read(const std::string& file, std::optional<std::string_view> mode,
               qf::File_Lines_Type* record = nullptr) {
  Structure s;
  qf::Read_Structure_File(file, s.cell, s.group, s.atoms, mode, std::nullopt, nullptr, record);
  return s;
}

class StructureFile : public test_support::Work_Directory {};

// The line that the engine's bond-valence run writes for an atom: label in
// six columns after "Atom ", species in columns 13 to 16, the five value
// texts from columns 19, 33, 47, 61 and 75.
std::string engine_atom(const std::string& label, const std::string& species,
                        const std::vector<std::string>& values) {
  std::string line(256, ' ');
  line.replace(0, 12, "Atom " + plat::fixed(label, 6) + " ");
  line.replace(12, 4, plat::fixed(species, 4));
  for (std::size_t k = 0; k < values.size(); ++k) {
    const std::size_t col = 18 + 14 * k;
    line.replace(col, std::string::npos, plat::fixed(values[k], 256 - col));
  }
  return trim(line);
}

}  // namespace

TEST_F(StructureFile, ModesChooseTheReader) {
  put("both.txt", joined(kQrlAndCif));
  put("phase.pcr", joined(kPcr));
  put("shelx.ins", joined(kShx));
  struct Case {
    std::optional<std::string_view> mode;
    const char* file;
    float a;  // the first cell edge that the chosen reader gives
    int atoms;
  } cases[] = {
      {"CIF", "both.txt", 5.0f, 2},   {"Cif", "both.txt", 5.0f, 2},  {"cif", "both.txt", 5.0f, 2},
      {"CIFX", "both.txt", 5.0f, 2},  {"QRL", "both.txt", 3.0f, 1},  {"xyz", "both.txt", 3.0f, 1},
      {"", "both.txt", 3.0f, 1},      {"   ", "both.txt", 3.0f, 1},  {std::nullopt, "both.txt", 3.0f, 1},
      {"c", "both.txt", 3.0f, 1},     {"ci", "both.txt", 3.0f, 1},   {" cif", "both.txt", 3.0f, 1},
      {"pcr", "phase.pcr", 5.5f, 1},  {"PCR", "phase.pcr", 5.5f, 1}, {"Pcr1", "phase.pcr", 5.5f, 1},
      {"shx", "shelx.ins", 6.5f, 2},  {"SHX", "shelx.ins", 6.5f, 2}, {"sHxX", "shelx.ins", 6.5f, 2},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.mode.value_or("<absent>")) + " " + c.file;
    const Structure s = read(c.file, c.mode);
    EXPECT_FALSE(qf::Error_Flag) << label << ": " << qf::Error_Message;
    EXPECT_FLOAT_EQ(s.cell.Edges(1), c.a) << label;
    EXPECT_EQ(s.atoms.N_Atoms, c.atoms) << label;
  }
  // The same PCR and SHELX files through the QRL reader find no cell line.
  for (const char* file : {"phase.pcr", "shelx.ins"}) {
    read(file, "qrl");
    EXPECT_EQ(trim(qf::Error_Message), " Bad Cell Parameters...") << file;
  }
}

TEST_F(StructureFile, LinesRecordInBothDirections) {
  // A record that holds lines is read, whatever the file name.
  qf::File_Lines_Type given;
  given.Nlines = 3;
  given.Line.reshape({plat::Bounds{1, 4}}, std::string(256, ' '));
  given.Line(1) = plat::fixed("cell 4 4 4 90 90 90", 256);
  given.Line(2) = plat::fixed("spgr P 1", 256);
  given.Line(3) = plat::fixed("Atom X1 C 0.1 0.2 0.3", 256);
  given.Line(4) = plat::fixed("Atom X2 C 0.1 0.2 0.3", 256);  // beyond the count
  const Structure s = read("no_such_file.qrl", "QRL", &given);
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  EXPECT_FLOAT_EQ(s.cell.Edges(1), 4.0f);
  EXPECT_EQ(s.atoms.N_Atoms, 1);
  EXPECT_EQ(given.Nlines, 3);

  // Lines of the record are cut to 132 characters: the sixth number of
  // this cell line stands beyond.
  qf::File_Lines_Type cut;
  cut.Nlines = 2;
  cut.Line.reshape({plat::Bounds{1, 2}});
  cut.Line(1) = plat::fixed("cell 4 4 4 90 90" + std::string(120, ' ') + "90", 256);
  cut.Line(2) = plat::fixed("spgr P 1", 256);
  read("x", std::nullopt, &cut);
  EXPECT_EQ(trim(qf::Error_Message), " Bad Cell Parameters...");

  // An empty record comes back with every line of the file, 256 characters
  // each, a long line holding its first 132 characters.
  const std::string long_line = "! " + std::string(150, 'x') + "END";
  put("long.qrl", joined({"cell 4 4 4 90 90 90", long_line, "spgr P 1", "", "Atom X1 C 0 0 0"}));
  qf::File_Lines_Type back;
  read("long.qrl", "qrl", &back);
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  ASSERT_EQ(back.Nlines, 5);
  ASSERT_GE(back.Line.extent(), 5);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(back.Line(i).size(), 256u) << i;
  EXPECT_EQ(back.Line(1), plat::fixed("cell 4 4 4 90 90 90", 256));
  EXPECT_EQ(back.Line(2), plat::fixed(long_line.substr(0, 132), 256));
  EXPECT_EQ(back.Line(4), std::string(256, ' '));
}

TEST_F(StructureFile, EmptyAndMissingFilesResetTheOutputs) {
  put("empty.qrl", "");
  for (const char* name : {"empty.qrl", "missing.qrl   "}) {
    Structure s;
    s.cell.Edges = {9.0f, 9.0f, 9.0f};
    qa::Allocate_Atom_List(3, s.atoms);
    quarzel::symmetry::Set_SpaceGroup("P 21/c", s.group);
    qf::Job_Info_Type job;
    job.Job_Title = "old";
    job.Phase_Count = 2;
    qf::File_Lines_Type record;
    for (const char* mode : {"QRL", "cif", "pcr", "shx"}) {
      qf::Read_Structure_File(name, s.cell, s.group, s.atoms, mode, 1, &job, &record, "C");
      EXPECT_TRUE(qf::Error_Flag);
      EXPECT_EQ(trim(qf::Error_Message), "The file " + trim(name) + " contains nothing")
          << name;
      EXPECT_EQ(s.atoms.N_Atoms, 0);
      EXPECT_FALSE(s.atoms.Atoms.allocated());
      EXPECT_EQ(s.group.Number, 0);
      EXPECT_EQ(s.group.Multiplicity, 0);
      EXPECT_TRUE(job.Job_Title.empty());
      EXPECT_EQ(job.Phase_Count, 0);
      EXPECT_EQ(record.Nlines, 0);
      EXPECT_FLOAT_EQ(s.cell.Edges(1), 9.0f);  // untouched
    }

    qm::Molecular_Crystal_Type crystal;
    qm::Allocate_Molecular_Crystal(crystal, 2, 3);
    quarzel::symmetry::Set_SpaceGroup("P 21/c", crystal.Space_Group);
    qf::Read_Molecular_Crystal_File(name, crystal, "QRL");
    EXPECT_EQ(trim(qf::Error_Message), "The file " + trim(name) + " contains nothing");
    EXPECT_EQ(crystal.N_Free, 0);
    EXPECT_EQ(crystal.N_Mol, 0);
    EXPECT_FALSE(crystal.Molecules.allocated());
    EXPECT_FALSE(crystal.Free_Atoms.allocated());
    EXPECT_EQ(crystal.Space_Group.Multiplicity, 0);
  }
}

TEST_F(StructureFile, BondValenceRunFile) {
  // The QRL file as the engine writes it before its bond-valence run.
  const std::vector<std::string> file = {
      "!",
      "Title  QRL-file generated from Dalverin for phase: Cellulose I",
      "!",
      "Cell   7.784(8) 8.201(8) 10.38(1) 90.0000 90.0000 96.5(1)",
      "!",
      "SpGR  P 1 1 21",
      "!",
      "!  Atom-strings in the order: Label, Species, x, y, z, Biso, Occ [,2*Spin, charge]",
      engine_atom("C1", "C", {" 0.0143(5)", " 0.9652(5)", " 0.0444(4)", " 1.1(1)", " 1.0000"}),
      engine_atom("O5_abc", "O2-", {" 0.167(1)", "-0.0380(5)", " 0.2000(5)", " 1.4000", " 0.5(1)"}),
      "!",
      "!   Korvalen instructions ",
      "DISTANCE ",
      "RESTRAINTS ",
      "DMAX   3.2000  2.5000",
      "TOL   20.0000",
  };
  ASSERT_EQ(file[8].find("0.0143"), 19u);  // the first text begins in column 19
  ASSERT_EQ(file[9].substr(12, 3), "O2-");
  ASSERT_EQ(file[9].find("-0.0380"), 32u);
  put("job_1.qrl", joined(file));

  qf::File_Lines_Type lines;
  Structure s;
  qf::Read_Structure_File("job_1.qrl", s.cell, s.group, s.atoms, "QRL", std::nullopt, nullptr,
                          &lines);
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  ASSERT_EQ(lines.Nlines, static_cast<int>(file.size()));
  for (int i = 1; i <= lines.Nlines; ++i) EXPECT_EQ(trim(lines.Line(i)), trim(file[i - 1]));

  const float edges[3] = {7.784f, 8.201f, 10.38f}, edge_sd[3] = {0.008f, 0.008f, 0.01f};
  for (int k = 1; k <= 3; ++k) {
    EXPECT_FLOAT_EQ(s.cell.Edges(k), edges[k - 1]);
    EXPECT_NEAR(s.cell.Edge_Sigmas(k), edge_sd[k - 1], 1e-7f);
  }
  EXPECT_FLOAT_EQ(s.cell.Angles(3), 96.5f);
  EXPECT_NEAR(s.cell.Angle_Sigmas(3), 0.1f, 1e-7f);
  EXPECT_EQ(s.cell.Cartesian_Frame_Letter, 'A');
  EXPECT_EQ(s.group.Number, 4);
  EXPECT_EQ(s.group.Multiplicity, 2);
  ASSERT_EQ(s.atoms.N_Atoms, 2);
  const qa::Atom_Type& c = s.atoms.Atoms(1);
  EXPECT_EQ(trim(c.Label), "C1");
  EXPECT_FLOAT_EQ(c.X(2), 0.9652f);
  EXPECT_NEAR(c.X_Sigma(3), 0.0004f, 1e-8f);
  EXPECT_FLOAT_EQ(c.Biso, 1.1f);
  EXPECT_FLOAT_EQ(c.Occupancy, 1.0f);
  const qa::Atom_Type& o = s.atoms.Atoms(2);
  EXPECT_EQ(trim(o.Label), "O5_abc");  // labels keep 6 characters
  EXPECT_EQ(o.Chemical_Symbol, "O ");
  EXPECT_EQ(o.Scattering_Symbol, "O2- ");
  EXPECT_FLOAT_EQ(o.Charge, -2.0f);
  EXPECT_FLOAT_EQ(o.X(2), -0.038f);
  EXPECT_FLOAT_EQ(o.Occupancy, 0.5f);
  EXPECT_NEAR(o.Occupancy_Sigma, 0.1f, 1e-7f);
}

TEST_F(StructureFile, MolecularCrystalTwin) {
  const std::vector<std::string> body = {
      "spgr P -1",
      "Atom Na1 Na 0.1 0.2 0.3",
      "Atom Cl1 Cl 0.5 0.5 0.5",
      "MOLE 2 water C",
      "O1 O 0 0 0",
      "H1 H 0.96 0 0 1",
      "MOLEX 1 ion F",
      "0.5 0.5 0.5 10 20 30 E NNN",
      "0 0 0 0 0 0",
      "Na1 Na 0 0 0",
  };
  auto file_with = [&](const std::string& cell) {
    std::vector<std::string> t = {"TITLE molecules", cell};
    t.insert(t.end(), body.begin(), body.end());
    return joined(t);
  };

  // Positive edges: every molecule is placed in the crystal.
  put("good.qrl", file_with("cell 10 10 10 90 90 90"));
  qm::Molecular_Crystal_Type crystal;
  qf::Job_Info_Type job;
  qf::Read_Molecular_Crystal_File("good.qrl", crystal, "QRL", std::nullopt, &job);
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  EXPECT_EQ(trim(job.Job_Title), "MOLECULES");
  ASSERT_EQ(crystal.N_Free, 2);
  EXPECT_EQ(trim(crystal.Free_Atoms(2).Label), "Cl1");
  EXPECT_EQ(crystal.Space_Group.Number, 2);
  ASSERT_EQ(crystal.N_Mol, 2);
  EXPECT_TRUE(crystal.Molecules(1).In_Crystal);
  EXPECT_FALSE(crystal.Molecules(1).Euler_Computed);
  EXPECT_TRUE(crystal.Molecules(2).In_Crystal);

  // An edge that is not positive leaves the flags as the molecule reader set
  // them: a "MOLE" block unplaced, a "MOLEX" block placed.
  put("edge.qrl", file_with("cell -10 10 10 90 90 90"));
  qf::Read_Molecular_Crystal_File("edge.qrl", crystal, "qrl");
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  ASSERT_EQ(crystal.N_Mol, 2);
  EXPECT_FALSE(crystal.Molecules(1).In_Crystal);
  EXPECT_TRUE(crystal.Molecules(2).In_Crystal);

  // A structure that cannot be read (a zero edge, or no cell line) is what
  // the caller sees: the readable molecule blocks after it are not read.
  for (const char* cell : {"cell 0 10 10 90 90 90", "! no cell"}) {
    put("bad.qrl", file_with(cell));
    qf::Read_Molecular_Crystal_File("bad.qrl", crystal, "QRL");
    EXPECT_TRUE(qf::Error_Flag) << cell;
    EXPECT_FALSE(plat::is_blank(qf::Error_Message)) << cell;
    EXPECT_EQ(crystal.N_Mol, 0) << cell;
    EXPECT_EQ(crystal.N_Free, 0) << cell;
  }
  EXPECT_EQ(trim(qf::Error_Message), " Bad Cell Parameters...");

  // A failing molecule block: the free atoms stay empty.
  put("mol.qrl", file_with("cell 10 10 10 90 90 90") + "MOLE 1 bad X\nC1 C 0 0 0\n");
  qf::Read_Molecular_Crystal_File("mol.qrl", crystal);
  EXPECT_EQ(trim(qf::Error_Message), "Coordinates Type for Molecule Unknown!");
  EXPECT_EQ(crystal.N_Free, 0);
  EXPECT_EQ(crystal.N_Mol, 2);

  // Other formats: free atoms only.
  put("both.txt", joined(kQrlAndCif));
  qf::Read_Molecular_Crystal_File("both.txt", crystal, "cif");
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  EXPECT_EQ(crystal.N_Free, 2);
  EXPECT_EQ(crystal.N_Mol, 0);
  EXPECT_FLOAT_EQ(crystal.Cell.Edges(1), 5.0f);
}

TEST_F(StructureFile, GarbageInEveryMode) {
  std::vector<std::string> files;
  int serial = 0;
  auto add = [&](const std::string& text) {
    const std::string name = "garbage_" + std::to_string(serial++) + ".txt";
    put(name, text);
    files.push_back(name);
  };
  // Cut files: each good file cut at every line and in the middle of a line.
  for (const auto* good : {&kQrlAndCif, &kPcr, &kShx}) {
    const std::string all = joined(*good);
    for (std::size_t n = 0; n <= all.size(); n += 29) add(all.substr(0, n));
  }
  // Random bytes, and the good files with random bytes scattered in them.
  std::mt19937 rng(87);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int t = 0; t < 30; ++t) {
    std::string s(static_cast<std::size_t>(rng() % 3000), ' ');
    for (char& c : s) c = static_cast<char>(byte(rng));
    add(s);
  }
  for (int t = 0; t < 30; ++t) {
    std::string s = joined(t % 3 == 0 ? kQrlAndCif : t % 3 == 1 ? kPcr : kShx);
    for (int k = 0; k < 40; ++k) s[rng() % s.size()] = static_cast<char>(byte(rng));
    add(s);
  }
  // Huge counts, long lines, molecule blocks that run out.
  add("cell 5 5 5 90 90 90\nspgr P 1\nMOLE 2147483647 big C\nC1 C 0 0 0\n");
  add("cell 5 5 5 90 90 90\nspgr P 1\nMOLEX 99999999999999999999 big C\n");
  add("cell 5 5 5 90 90 90\nspgr P 1\nMOLE 1 a C\nC1 C 0 0 0\nXYZ_FRAME 1e38 1e38 1e38 -1e38 0 0 0 0 0\n");
  add("cell 5 5 5 90 90 90\nspgr P 1\nMOLEX 1 a F\n1 2 3 4 5 6 E TLS\n0 0 0 0 0 0\n1 2 3\n");
  add("CELL 0.7 5 5 5 90 90 90\nLATT 99999999\nSFAC C\nC1 99999999 0 0 0 11 0.02\n");
  add("   1 7  0\n!Nat\n99999999 0 0\n!  Data for PHASE number:   1\n!Nat\n2147483647\n");
  add("data_x\nloop_\n_atom_site_label\n_atom_site_fract_x\n" + std::string(100000, 'A') + "\n");
  add(std::string(200000, 'x') + "\n" + std::string(1000, '\n'));
  std::string phases;
  for (int k = 0; k < 50; ++k) phases += "phase_ " + std::to_string(k) + "\nMOLE 1 m C\nC1 C 0 0 0\n";
  add(phases);
  add("");

  for (std::size_t n = 0; n < files.size(); ++n) {
    const std::string& f = files[n];
    for (const char* mode : {"QRL", "CIF", "PCR", "SHX"}) {
      // Phase 1, or a phase beyond any the file holds.
      for (int phase : {n % 2 == 0 ? 1 : 25}) {
        Structure s;
        qf::Read_Structure_File(f, s.cell, s.group, s.atoms, mode, phase);
        if (qf::Error_Flag) { EXPECT_FALSE(plat::is_blank(qf::Error_Message)) << f << mode; }
        EXPECT_LE(s.atoms.N_Atoms, s.atoms.Atoms.allocated() ? s.atoms.Atoms.extent() : 0)
            << f << mode;
        qm::Molecular_Crystal_Type crystal;
        qf::Read_Molecular_Crystal_File(f, crystal, mode, phase);
        if (qf::Error_Flag) {
          EXPECT_FALSE(plat::is_blank(qf::Error_Message)) << f << mode;
          EXPECT_EQ(crystal.N_Free, 0);
        }
        EXPECT_LE(crystal.N_Mol, crystal.Molecules.allocated() ? crystal.Molecules.extent() : 0);
      }
    }
  }
}

}  // namespace formats_structure_file_test
