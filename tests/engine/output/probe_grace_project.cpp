// Writes Grace project files for a table of patterns, for
// oracle_grace_project.py.  Argument: the folder to write in.  Prints one
// line per file: its name.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/output/grace_project.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "support/job_limits.h"

namespace st = engine::state;

namespace {

// The engine's packing: phases 9 to 16 are stored negated with phase - 8.
int Packed(unsigned phase, int h, int k, int l) {
  const int t = phase > 8 ? static_cast<int>(phase) - 8 : static_cast<int>(phase);
  const int body = static_cast<int>((unsigned(t) << 27) | (unsigned(h + 128) << 16) | (unsigned(k + 128) << 8) |
                                    unsigned(l + 128));
  return phase > 8 ? -body : body;
}

// One job of one pattern: n points from start by step with two peaks.
void Pattern(int uni, int n, float start, float step, float height) {
  st::Reset_Global_State();
  st::N_Patterns = 1;
  st::Job_Title = plat::fixed("Grace probe", st::JOB_TITLE_LENGTH);
  st::Uni(1) = uni;
  st::N_Points(1) = n;
  st::Thmin(1) = start, st::Step(1) = step, st::Thmax(1) = start + step * (n - 1);
  for (int i = 1; i <= n; ++i) {
    const float x = start + step * (i - 1);
    const float u = (i - n / 3.0f) / 3.0f, v = (i - 2.0f * n / 3.0f) / 4.0f;
    st::TXV(i, 1) = x;
    st::YC(i, 1) = height * (0.1f + 0.9f * std::exp(-u * u)) + 0.5f * height * std::exp(-v * v);
    st::Y(i, 1) = st::YC(i, 1) * (1.0f + 0.05f * std::sin(0.7f * i));
  }
  st::Nph = 1;
}

void Marks(int n, float start, float step, int phases) {
  st::Nph = phases;
  for (int j = 1; j <= n; ++j) {
    const int q = 1 + (j - 1) % phases;
    st::IREFS(j, 1) = Packed(static_cast<unsigned>(q), j, 0, q);
    st::REFS(j, 2, 1) = start + step * j;
    st::REFS(j, 4, 1) = 1.0f + 0.1f * j;
    st::Nrefl_Phase(q, 1) += 1;
  }
}

void Write(const std::string& name, int nref, float ymax) {
  st::Job_Code = plat::fixed(name, st::FILE_CODE_LENGTH);
  engine::output::Write_Grace_Project(1, nref, ymax, st::N_Points(1));
  std::printf("%s.agr\n", name.c_str());
}

float Max_Intensity() {
  float m = 0.0f;
  for (int i = 1; i <= st::N_Points(1); ++i) m = std::max({m, st::Y(i, 1), st::YC(i, 1)});
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::filesystem::current_path(argv[1]);
  test_support::set_job_limits(400, 50, 10, 10, 1);
  st::Allocate_Work_Arrays();

  // Constant wavelength, Ymax exactly 1000: F12.3 and a y tick of 1000;
  // marks of three phases.
  Pattern(0, 200, 10.0f, 0.05f, 900.0f);
  Marks(12, 10.0f, 0.7f, 3);
  st::Y(50, 1) = 1000.0f;
  Write("cw", 12, 1000.0f);
  // Time of flight over 20000.
  Pattern(1, 201, 2000.0f, 100.0f, 5.0e4f);
  Marks(10, 2000.0f, 1800.0f, 1);
  st::Pattern_Param(1, 1) = -5.0f, st::Zero_i(1) = 2.0f, st::Dtt2_Total(1) = -1.0f;
  Write("tof", 10, Max_Intensity());
  // Energy.
  Pattern(2, 150, 5.0f, 0.2f, 2.0e5f);
  Marks(8, 5.0f, 3.0f, 2);
  st::Dtt2_Total(1) = 0.3f;
  Write("energy", 8, Max_Intensity());
  // Excluded regions, with a point on each limit.
  Pattern(0, 200, 10.0f, 0.05f, 3000.0f);
  Marks(12, 10.0f, 0.7f, 2);
  st::Nex(1) = 2;
  st::Excl_Low(1, 1) = 5.0f, st::Excl_High(1, 1) = 11.0f;
  st::Excl_Low(2, 1) = 16.0f, st::Excl_High(2, 1) = 17.0f;
  Write("excluded", 12, Max_Intensity());
  // No reflection.
  Pattern(0, 100, 20.0f, 0.1f, 50.0f);
  Write("noref", 0, Max_Intensity());
  // Three phases and a title with a double quote.
  Pattern(0, 200, 10.0f, 0.05f, 2.0e6f);
  Marks(30, 10.0f, 0.3f, 3);
  st::Job_Title = plat::fixed("COMM Phase \"A\" and B", st::JOB_TITLE_LENGTH);
  Write("quote", 30, Max_Intensity());
  // Every point excluded.
  Pattern(0, 50, 10.0f, 0.1f, 400.0f);
  st::Nex(1) = 1, st::Excl_Low(1, 1) = 0.0f, st::Excl_High(1, 1) = 180.0f;
  Write("allexcl", 0, Max_Intensity());
  // All intensities zero.
  Pattern(0, 50, 10.0f, 0.1f, 0.0f);
  Write("zeros", 0, 0.0f);
  // One point.
  Pattern(0, 1, 30.0f, 0.1f, 100.0f);
  Write("onepoint", 0, Max_Intensity());
  // A title of the whole 150 characters.
  Pattern(0, 100, 20.0f, 0.1f, 500.0f);
  Marks(10, 20.0f, 0.9f, 2);
  std::string title;
  while (title.size() < st::JOB_TITLE_LENGTH) title += "Spinel MgAl2O4, laboratory X-rays at 295 K, run 12; ";
  st::Job_Title = plat::fixed(title, st::JOB_TITLE_LENGTH);
  Write("longtitle", 10, Max_Intensity());
  test_support::release_test_job();
  return 0;
}
