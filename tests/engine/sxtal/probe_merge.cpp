// Probe of the merging of a Fourier file: reads cases from standard input
// ("CASE symbol a b c alpha beta gamma job n", then n lines "h k l fo sigma
// s"), writes each list as a Fourier file of Fou 5, merges it and prints the
// final list and the statistics of the listing:
//   GROUP h k l <F> sigma_m      (one per unique reflection)
//   STATS n U m R-internal
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <string>

#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/sxtal/merge_equivalents.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_build.h"

namespace st = engine::state;
namespace io = plat::io;

int main() {
  const std::string code = "merge_probe_" + std::to_string(::getpid());
  plat::assign(st::Job_Code, code);
  std::string word;
  while (std::cin >> word) {
    if (word != "CASE") continue;
    std::string symbol;
    float cell[6];
    int job = 0, n = 0;
    std::cin >> std::ws;
    std::getline(std::cin, symbol, ';');
    for (float& c : cell) std::cin >> c;
    std::cin >> job >> n;
    quarzel::symmetry::Set_SpaceGroup(symbol, st::Phase_Space_Group(1));
    quarzel::cell::Set_Cell_Metrics(plat::FVec<float, 3>{{cell[0], cell[1], cell[2]}},
                                    plat::FVec<float, 3>{{cell[3], cell[4], cell[5]}}, st::Phase_Cell_Record(1));
    st::Job(1) = job;
    const std::string fou = code + ".fou";
    io::open(9, {fou, io::Status::Replace, io::Action::ReadWrite});
    for (int i = 0; i < n; ++i) {
      int h, k, l;
      float fo, sigma, s;
      std::cin >> h >> k >> l >> fo >> sigma >> s;
      plat::fio::write(9, "(3i4,5f14.6,a)", {h, k, l, 1.0f, 0.0f, fo, sigma, s, "     "});
    }
    io::flush(9);
    engine::sxtal::Merge_Equivalents(9, 1);
    io::close(9, true);
    io::open(201, {code + ".mrg", io::Status::Old, io::Action::Read});
    std::string line;
    bool final_list = false;
    int skip = 0;
    int nread = 0, u = 0, m = 0;
    float rint = 0.0f;
    while (io::read_record(201, line) == 0) {
      if (line.find("FINAL LIST OF UNIQUE") != std::string::npos) {
        final_list = true;
        skip = 3;
        continue;
      }
      if (final_list && skip > 0) {
        --skip;
        continue;
      }
      if (final_list && plat::trimmed(line).empty()) final_list = false;
      if (final_list) {
        int h, k, l;
        float mean, sig, fc, phi, s;
        plat::fio::read_text(line, "(3i4,5f14.8)", {&h, &k, &l, &mean, &sig, &fc, &phi, &s});
        std::cout << "GROUP " << h << " " << k << " " << l << " " << mean << " " << sig << "\n";
      }
      auto value = [&](const char* key, auto& v) {
        const auto at = line.find(key);
        if (at != std::string::npos) std::istringstream(line.substr(line.find(':', at) + 1)) >> v;
      };
      value("Number of reflections read", nread);
      value("Number of valid independent", u);
      value("Number of equivalent", m);
      value("R-internal", rint);
    }
    io::close(201, true);
    std::cout.precision(9);
    std::cout << "STATS " << nread << " " << u << " " << m << " " << rint << "\n";
  }
  return 0;
}
