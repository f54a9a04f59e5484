#include "quarzel/formats/formats_structure_file.h"

#include <algorithm>
#include <string>

#include "platform/ftext.h"
#include "quarzel/formats/formats_cif.h"
#include "quarzel/formats/formats_pcr_phase.h"
#include "quarzel/formats/formats_qrl.h"
#include "quarzel/formats/formats_qrl_molecules.h"
#include "quarzel/formats/formats_shx.h"
#include "quarzel/math/strings_text.h"

namespace quarzel::formats {

namespace {

using Lines = plat::FArray<std::string, 1>;

// The working lines of one call: those of the lines record when it holds
// any (each cut to 132 characters), else those of the file, which are then
// copied back into the record as 256-character texts.  False, with the
// error state set, when the file has no line.
bool obtain_lines(std::string_view file_name, File_Lines_Type* record, Lines& work, int& nlines) {
  nlines = 0;
  if (record && record->Nlines > 0 && record->Line.allocated()) {
    // A count beyond the array's room reads what the array holds.
    const long n = std::min<long>(record->Nlines, record->Line.extent());
    if (n > 0) {
      nlines = static_cast<int>(n);
      work.reshape({plat::Bounds{1, n}});
      const long lo = record->Line.lbound();
      for (long i = 1; i <= n; ++i)
        work(i) = plat::fixed(record->Line(lo + i - 1), STRUCTURE_LINE_LENGTH);
      return true;
    }
  }

  const std::string name(plat::trimmed(file_name));
  int count = 0;
  strings::Count_File_Lines(name, count);
  if (count <= 0) {
    if (record) record->Nlines = 0;
    Set_Formats_Error("The file " + name + " contains nothing");
    return false;
  }
  work.reshape({plat::Bounds{1, count}}, plat::blank(STRUCTURE_LINE_LENGTH));
  strings::Read_File_Lines(name, count, work);
  nlines = count;
  if (record) {
    record->Nlines = count;
    record->Line.reshape({plat::Bounds{1, count}});
    for (int i = 1; i <= count; ++i) record->Line(i) = plat::fixed(work(i), FILE_LINE_LENGTH);
  }
  return true;
}

// The first three characters of the mode, blank-padded, in lower case.
std::string folded_mode(std::optional<std::string_view> mode) {
  if (!mode) return "   ";
  return strings::Lowercase_Copy(plat::fixed(*mode, 3));
}

// Calls the reader that the mode names.
void dispatch(const std::string& mode, const Lines& work, int nlines, cell::Cell_Type& cell,
              symmetry::Space_Group_Type& group, atoms::Atom_List_Type& atoms,
              std::optional<int> phase, Job_Info_Type* job,
              std::optional<std::string_view> frame) {
  if (mode == "cif")
    Read_CIF_Structure(work, nlines, cell, group, atoms, frame, phase);
  else if (mode == "pcr")
    Read_PCR_Phase(work, nlines, cell, group, atoms, frame, phase);
  else if (mode == "shx")
    Read_SHX_Structure(work, nlines, cell, group, atoms, frame);
  else
    Read_QRL_Structure(work, nlines, cell, group, atoms, frame, phase, job);
}

}  // namespace

void Read_Structure_File(std::string_view file_name, cell::Cell_Type& cell,
                         symmetry::Space_Group_Type& group, atoms::Atom_List_Type& atoms,
                         std::optional<std::string_view> mode, std::optional<int> phase,
                         Job_Info_Type* job, File_Lines_Type* file_lines,
                         std::optional<std::string_view> frame) {
  if (job) *job = Job_Info_Type{};
  atoms::Free_Atom_List(atoms);
  atoms.N_Atoms = 0;
  group = symmetry::Space_Group_Type{};
  Clear_Formats_Error();

  Lines work;
  int nlines = 0;
  if (!obtain_lines(file_name, file_lines, work, nlines)) return;
  dispatch(folded_mode(mode), work, nlines, cell, group, atoms, phase, job, frame);
}

void Read_Molecular_Crystal_File(std::string_view file_name,
                                 molecules::Molecular_Crystal_Type& crystal,
                                 std::optional<std::string_view> mode, std::optional<int> phase,
                                 Job_Info_Type* job, File_Lines_Type* file_lines,
                                 std::optional<std::string_view> frame) {
  if (job) *job = Job_Info_Type{};
  crystal = molecules::Molecular_Crystal_Type{};
  Clear_Formats_Error();

  Lines work;
  int nlines = 0;
  if (!obtain_lines(file_name, file_lines, work, nlines)) return;

  atoms::Atom_List_Type atoms;
  const std::string m = folded_mode(mode);
  dispatch(m, work, nlines, crystal.Cell, crystal.Space_Group, atoms, phase, job, frame);
  // The molecule blocks are read only after a good structure, so that a
  // failed structure reading stays what the caller sees.
  const bool qrl = m != "cif" && m != "pcr" && m != "shx";
  if (qrl && !Error_Flag) Read_QRL_Molecules(work, nlines, crystal, phase);
  if (Error_Flag) return;

  const long room = atoms.Atoms.allocated() ? atoms.Atoms.extent() : 0;
  crystal.N_Free = static_cast<int>(std::clamp<long>(atoms.N_Atoms, 0, room));
  if (crystal.N_Free > 0) {
    crystal.Free_Atoms.reshape({plat::Bounds{1, crystal.N_Free}});
    for (int k = 1; k <= crystal.N_Free; ++k) crystal.Free_Atoms(k) = atoms.Atoms(k);
  }
  const auto& e = crystal.Cell.Edges;
  if (e(1) > 0.0f && e(2) > 0.0f && e(3) > 0.0f && crystal.Molecules.allocated()) {
    const long n = std::min<long>(crystal.N_Mol, crystal.Molecules.extent());
    for (long k = 1; k <= n; ++k) crystal.Molecules(k).In_Crystal = true;
  }
}

}  // namespace quarzel::formats
