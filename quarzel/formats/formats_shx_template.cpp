/*
 * Turns a cell, a space group and an atom list into the records of a SHELX instruction file.
 * Write_SHX_Template opens a unit, writes the records in the order in which Read_SHX_Structure
 * looks for them, and closes the unit on the refusal path as well as at the end.
 */
#include <string>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/formats/formats_shx.h"
#include "quarzel/formats/formats_units.h"
#include "quarzel/math/strings_text.h"

namespace quarzel::formats {

namespace {

// The reverse of the centring switch in Read_SHX_Structure; P and any unknown letter give 1.
int lattice_number(char letter) {
  switch (letter) {
    case 'I': return 2;
    case 'R': return 3;
    case 'F': return 4;
    case 'A': return 5;
    case 'B': return 6;
    case 'C': return 7;
    default: return 1;
  }
}

}  // namespace

void Write_SHX_Template(std::string_view file_name, int job, std::string_view title,
                        float wavelength, int z, const cell::Cell_Type& cell,
                        const symmetry::Space_Group_Type& group,
                        const atoms::Atom_List_Type& atoms) {
  // A negative unit means nothing was opened, so the call ends without writing and without a
  // status.
  const int unit = Open_Write_Unit(file_name);
  if (unit < 0) return;

  auto put = [unit](std::string_view text) { plat::io::write_record(unit, text); };
  put("TITL " + std::string(plat::trimmed(title)));
  // Angles in eight columns: in seven, 120.000 or 100.500 would run into
  // the angle before it and the record could not be read back.
  plat::fio::write(unit, "(a,f8.5,3f9.4,3f8.3)",
                   {"CELL ", wavelength, cell.Edges(1), cell.Edges(2), cell.Edges(3),
                    cell.Angles(1), cell.Angles(2), cell.Angles(3)});
  plat::fio::write(unit, "(a,i3,a,3f8.4,3f7.3)",
                   {"ZERR ", z, "     ", cell.Edge_Sigmas(1), cell.Edge_Sigmas(2),
                    cell.Edge_Sigmas(3), cell.Angle_Sigmas(1), cell.Angle_Sigmas(2),
                    cell.Angle_Sigmas(3)});
  if (group.Centre_Code == 0) {
    put(" ERROR: Origin not at -1 ");
    plat::io::close(unit);
    return;
  }
  // A negative LATT code means no inversion centre: a C lattice with Centre_Code 1 gives -7.
  const int sign = group.Centre_Code == 1 ? -1 : 1;
  plat::fio::write(unit, "(a,i2)", {"LATT ", sign * lattice_number(group.Lattice_Type)});
  // Starts at 2 because SHELX files leave the identity unlisted; the second test guards against a
  // count larger than the stored symbols.
  for (int k = 2; k <= group.Num_Reduced_Ops && k <= group.Op_Symbols.extent(); ++k)
    put("SYMM " + strings::Uppercase_Copy(plat::fixed(group.Op_Symbols(k),
                                                       symmetry::OP_SYMBOL_LENGTH)));
  put("SFAC ");
  put("UNIT ");
  switch (job) {
    case 0: put("PATT "); break;
    case 1: put("TREF "); break;
    case 2:
      put("L.S. 10");
      put("FVAR 1.0");
      put("WGHT 0.2");
      put("FMAP 2");
      for (int k = 1; k <= atoms.N_Atoms; ++k) {
        const atoms::Atom_Type& a = atoms.Atoms(k);
        // Adding 10 holds the occupancy fixed: 1.0 is written as 11.0, and Read_SHX_Atoms takes
        // the 10 off again. No U is written.
        plat::fio::write(unit, "(a4,i3,4f11.5)",
                         {plat::fixed(a.Label, 4), 0, a.X(1), a.X(2), a.X(3),
                          a.Occupancy + 10.0f});
      }
      break;
    default: break;
  }
  // Also the line at which Read_SHX_Atoms ends its scan.
  put("HKLF 4");
  put("END ");
  plat::io::close(unit);
}

}  // namespace quarzel::formats
