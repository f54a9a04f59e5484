// Reading a crystal structure, or a molecular crystal, from a file in any of
// the module's formats.  The file's lines are read into memory (or taken
// from a lines record that already holds them) and handed to the reader that
// the mode names; only the first three letters of the mode count, in any
// case:
//   "cif"  CIF structure reader (cell, group, atoms, frame, block number)
//   "pcr"  PCR phase reader (cell, group, atoms, frame, phase)
//   "shx"  SHELX reader (cell, group, atoms, frame)
//   any other mode, or none: the QRL reader (cell, group, atoms, frame,
//          phase, job description)
// The optional arguments are handed on exactly as they come.  The result
// comes through the outputs and the module's error state, which both entry
// routines clear near their start.
#pragma once

#include <optional>
#include <string_view>

#include "quarzel/atoms/atom_types.h"
#include "quarzel/formats/formats_job_info.h"
#include "quarzel/formats/formats_lines.h"
#include "quarzel/formats/formats_state.h"
#include "quarzel/molecules/molecule_types.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::formats {

// The job description (when given) and the atom list are emptied and the
// space group set to its empty record; the cell is left as it comes until a
// reader builds it.  With a lines record holding lines, those lines are read
// (each cut to 132 characters) and the file name is not used; otherwise the
// file is read and, when a lines record is given, its lines are returned
// there as 256-character texts.  A missing or empty file sets "The file
// <name> contains nothing".
void Read_Structure_File(std::string_view file_name, cell::Cell_Type& cell,
                         symmetry::Space_Group_Type& group, atoms::Atom_List_Type& atoms,
                         std::optional<std::string_view> mode = std::nullopt,
                         std::optional<int> phase = std::nullopt, Job_Info_Type* job = nullptr,
                         File_Lines_Type* file_lines = nullptr,
                         std::optional<std::string_view> frame = std::nullopt);

// The same for a molecular crystal: the crystal is emptied first, the reader
// fills its cell and space group, its atoms become the crystal's free atoms,
// and in the QRL case the molecule blocks of the same phase are read after
// the structure (only when the structure was read without error).  When the
// crystal's three cell edges are positive every molecule is marked as placed
// in the crystal.  After a failure the crystal has no free atoms.
void Read_Molecular_Crystal_File(std::string_view file_name,
                                 molecules::Molecular_Crystal_Type& crystal,
                                 std::optional<std::string_view> mode = std::nullopt,
                                 std::optional<int> phase = std::nullopt,
                                 Job_Info_Type* job = nullptr,
                                 File_Lines_Type* file_lines = nullptr,
                                 std::optional<std::string_view> frame = std::nullopt);

}  // namespace quarzel::formats
