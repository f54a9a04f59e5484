// A job set up in the engine tables for the PCR writer: n constant-wavelength
// patterns with their data files, no phase; the tests change what they look
// at, write the blocks on a unit of their own and read the lines, or read
// the written file back with the PCR reader.
#pragma once

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/pcr/pcr_writer.h"
#include "engine/state/code_tables.h"
#include "pcr_fixture.h"
#include "support/job_limits.h"

namespace pcr_test {

namespace pw = engine::pcr;
namespace io = plat::io;

class Pcr_Writer : public Pcr_File {
 protected:
  static constexpr int UNIT = 19;

  // The job of n patterns: 2theta from 10 to 120 in steps of 0.05, Cu
  // K-alpha with ratio 0.5, a sixth-degree polynomial background.
  void job(int n) {
    test_support::set_job_limits(100, 200, 50, 10, n);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
    st::Codes_Decoded = false;
    st::N_Patterns = n;
    st::Single_Pattern_Form = false;
    plat::assign(st::Job_Title, "Writer test");
    st::Nph = 0;
    st::Cry = 0;
    st::Pcr = 1;
    st::NCY = 5;
    st::Eps = 0.1f;
    st::R_at = st::R_an = st::R_pr = st::R_gl = 1.0f;
    st::Chi2_Global = 0.0f;
    st::Opt_Flag = st::Aut_Flag = false;
    for (int p = 1; p <= n; ++p) {
      st::Patt_Flag(p) = 1;
      st::W_PAT(p) = 1.0f / static_cast<float>(n);
      plat::assign(st::Data_File_Code(p), "d" + std::to_string(p));
      plat::assign(st::Data_File_Ext(p), ".dat");
      put("d" + std::to_string(p) + ".dat", "");
      st::Job(p) = 0;
      st::Npr(p) = 5;
      st::Uni(p) = 0;
      st::Ins(p) = 10;
      st::Prf(p) = 1;
      st::Nba_Sign(p) = 1;
      st::Thmin(p) = 10.0f;
      st::Step(p) = 0.05f;
      st::Thmax(p) = 120.0f;
      st::Wavelength(1, p) = 1.54056f;
      st::Wavelength(2, p) = 1.54439f;
      st::Wavelength_Weight(1, p) = 1.0f;
      st::Wavelength_Weight(2, p) = 0.5f;
      st::Bkpos(p) = 40.0f;
      st::Wdt(p) = 8.0f;
      st::AsyLim(p) = 30.0f;
      st::Pattern_Param(9, p) = 1.54056f;
      st::Pattern_Param(14, p) = 100.0f + static_cast<float>(p);
    }
  }

  // The lines of a file.
  static std::vector<std::string> lines_of(const std::string& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }

  // Runs body with the writer on a file of its own; the lines written.
  static std::vector<std::string> write_with(const std::function<void()>& body) {
    io::open(UNIT, {.file = "written.pcr", .status = io::Status::Replace, .action = io::Action::Write});
    pw::Start_PCR_Writing(UNIT);
    body();
    io::close(UNIT);
    return lines_of("written.pcr");
  }

  // Blocks 1 to 16 as the entry writes them.
  static std::vector<std::string> write_head() {
    return write_with([] {
      const auto f = pw::Prepare_PCR_Writing();
      pw::Write_PCR_Job_Header(f);
      pw::Write_PCR_Instrument_Blocks();
      pw::Write_PCR_Run_Controls();
      pw::Write_PCR_Pattern_Constants();
    });
  }

  // The lines after the first line that begins with key (count of them).
  static std::vector<std::string> after(const std::vector<std::string>& lines, const std::string& key,
                                        int count) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(key, 0) == 0) {
        std::vector<std::string> out;
        for (std::size_t j = i + 1; j < lines.size() && static_cast<int>(out.size()) < count; ++j)
          out.push_back(lines[j]);
        return out;
      }
    ADD_FAILURE() << "no line begins with " << key;
    return {};
  }

  static int count_starting(const std::vector<std::string>& lines, const std::string& key) {
    int n = 0;
    for (const auto& l : lines) n += l.rfind(key, 0) == 0 ? 1 : 0;
    return n;
  }

  // Number of blank-separated fields of a line.
  static int fields(const std::string& line) {
    int n = 0;
    bool in = false;
    for (char c : line) {
      if (c != ' ' && !in) ++n;
      in = c != ' ';
    }
    return n;
  }
};

}  // namespace pcr_test
