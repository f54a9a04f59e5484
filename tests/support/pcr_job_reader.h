// For probes that run on a job folder: the PCR file <code>.pcr of the
// current folder read as the job driver reads it, with the listings
// <code>.out and <code>.sum open.  Returns false, after printing each
// reading error as "ERROR <line>", when the file cannot be taken.
#pragma once

#include <cstdio>
#include <string>

#include "engine/pcr/pcr_reader.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/pcr_tables.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_findfmt.h"

namespace test_support {

inline bool Read_Pcr_Job(const std::string& code) {
  namespace st = engine::state;
  namespace io = plat::io;
  namespace qs = quarzel::strings;
  plat::assign(st::Job_Code, code);
  for (int p = 1; p <= st::MAX_PATTERNS; ++p) {
    plat::assign(st::Data_File_Code(p), "");
    plat::assign(st::Data_File_Ext(p), "");
  }
  st::Sequential_Run = 0;
  st::Multi_Pattern_Run = false;
  st::Resol_File_Open = false;
  qs::Input_Error_Code = 0;
  qs::Reset_Format_Reader(0);
  io::open(7, {.file = code + ".out", .status = io::Status::Replace, .action = io::Action::Write});
  io::open(8, {.file = code + ".sum", .status = io::Status::Replace, .action = io::Action::Write});
  io::open(engine::pcr::PCR_UNIT, {.file = code + ".pcr", .status = io::Status::Old, .action = io::Action::Read});
  engine::pcr::Read_PCR_File();
  io::close(engine::pcr::PCR_UNIT);
  if (qs::Input_Error_Code <= 0) return true;
  for (int i = 1; i <= qs::Input_Error_Lines.Count; ++i)
    std::printf("ERROR %s\n", std::string(plat::trimmed(qs::Input_Error_Lines.Line(i))).c_str());
  return false;
}

}  // namespace test_support
