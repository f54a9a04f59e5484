// A QRL file read into a cell, a space group and an atom list, for the probe
// and benchmark programs.
#pragma once

#include <string>

#include "platform/ftext.h"
#include "quarzel/formats/formats_lines.h"
#include "quarzel/formats/formats_qrl.h"

namespace probe {

// True when the file reads; otherwise false with the reader's message.
inline bool Read_QRL_File(const char* path, quarzel::cell::Cell_Type& cell,
                          quarzel::symmetry::Space_Group_Type& group,
                          quarzel::atoms::Atom_List_Type& atoms, std::string& message) {
  namespace qf = quarzel::formats;
  qf::File_Lines_Type f;
  qf::Clear_Formats_Error();
  qf::Read_Text_File(path, f);
  if (!qf::Error_Flag) qf::Read_QRL_Structure(f.Line, f.Nlines, cell, group, atoms);
  if (!qf::Error_Flag) return true;
  message = std::string(plat::trimmed(qf::Error_Message));
  return false;
}

}  // namespace probe
