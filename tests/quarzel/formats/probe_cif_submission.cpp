// Reads structures and writes them as CIF files for the oracle scripts:
//   probe_cif_submission <cif|shx> <form code> <block name> <in> <out> [<in> <out> ...]
// Each input is read with the CIF structure reader (first block) or the
// SHELX reader and written to its output file.  One line per input:
//   OK <in>            written
//   ERR <in> message   the reader failed (nothing written)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ftext.h"
#include "quarzel/formats/formats_cif.h"
#include "quarzel/formats/formats_cif_submission.h"
#include "quarzel/formats/formats_lines.h"
#include "quarzel/formats/formats_shx.h"

namespace qf = quarzel::formats;

int main(int argc, char** argv) {
  if (argc < 6 || (argc - 4) % 2 != 0) return 2;
  const std::string kind = argv[1];
  const int code = std::atoi(argv[2]);
  for (int a = 4; a + 1 < argc; a += 2) {
    qf::Clear_Formats_Error();
    qf::File_Lines_Type file;
    qf::Read_Text_File(argv[a], file);
    quarzel::cell::Cell_Type cell;
    quarzel::symmetry::Space_Group_Type group;
    quarzel::atoms::Atom_List_Type atoms;
    if (!qf::Error_Flag) {
      if (kind == "shx") qf::Read_SHX_Structure(file.Line, file.Nlines, cell, group, atoms);
      else qf::Read_CIF_Structure(file.Line, file.Nlines, cell, group, atoms);
    }
    if (qf::Error_Flag) {
      std::printf("ERR %s %s\n", argv[a], std::string(plat::trimmed(qf::Error_Message)).c_str());
      continue;
    }
    qf::Write_CIF_Submission_Form(argv[a + 1], code, argv[3], cell, group, atoms);
    std::printf("OK %s\n", argv[a]);
  }
  return 0;
}
