// The free-format layout (Ins 0): comment and title lines, a limits line (or
// a BANK line, or the two heading lines of an ".mdi" file), then the counts
// in free format.
#include <cmath>
#include <string>
#include <vector>

#include "engine/data/profile_data.h"
#include "engine/data/profile_values.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::data {

namespace st = engine::state;

namespace {

constexpr int MAX_TITLE_LINES = 8;

bool Is_Mdi_File(int p) {
  std::string ext(plat::trimmed(st::Data_File_Ext(p)));
  for (char& c : ext) c = plat::lower(c);
  return ext == ".mdi";
}

void Check_Step(float step) {
  if (step == 0.0f || !std::isfinite(step)) Read_Error_Stop();
}

}  // namespace

void Read_Free_Format(int p) {
  int failures = 0;
  for (;;) {
    const int status = Read_Data_Line(Data_Line);
    if (status == plat::io::IOSTAT_END) st::Stop_Warning(" End of file *.DAT ", 1);
    if (status != 0) Read_Error_Stop();
    if (Data_Line[0] == '!' || Data_Line[0] == '#') continue;

    if (Data_Line.compare(0, 4, "BANK") == 0) {
      int n = 0;
      float thmin = 0.0f, step = 0.0f;
      if (Read_Line_Values(plat::cols(Data_Line, 5, 41), {&Bank_Number, &n}) != 0) Read_Error_Stop();
      if (Read_Line_Values(plat::cols(Data_Line, 47, 90), {&thmin, &step}) != 0) Read_Error_Stop();
      Check_Step(step);
      Check_Point_Count(n);
      st::N_Points(p) = n;
      st::Thmin(p) = thmin;
      st::Step(p) = step;
      st::Thmax(p) = thmin + static_cast<float>(n - 1) * step;
      break;
    }

    if (Is_Mdi_File(p)) {
      // The line just read is the title; the limits stand on the next one.
      if (Read_Data_Line(Data_Line) != 0) Read_Error_Stop();
      float thmin = 0.0f, step = 0.0f, thmax = 0.0f;
      int n = 0;
      if (Read_Line_Values(Data_Line, {&thmin, &step}) != 0) Read_Error_Stop();
      if (Read_Line_Values(plat::cols(Data_Line, 33, DATA_LINE_LENGTH), {&thmax, &n}) != 0)
        Read_Error_Stop();
      Check_Step(step);
      st::Thmin(p) = thmin;
      st::Step(p) = step;
      st::Thmax(p) = thmax;
      st::N_Points(p) = n;
      break;
    }

    float thmin = 0.0f, step = 0.0f, thmax = 0.0f;
    if (Read_Line_Values(Data_Line, {&thmin, &step, &thmax}) != 0) {
      if (++failures >= MAX_TITLE_LINES) Read_Error_Stop();
      continue;
    }
    st::Thmin(p) = thmin;
    st::Step(p) = step;
    st::Thmax(p) = thmax;
    Read_Tsample(Data_Line, st::Tsample(p));
    st::N_Points(p) = Point_Count(thmin, step, thmax, 1.5f);
    break;
  }

  const int n = st::N_Points(p);
  Check_Point_Limit(n);
  if (Read_Free_Values(st::Y, p, 1, n) != 0) Read_Error_Stop();
  for (int i = 1; i <= n; ++i) {
    st::VAR(i, p) = st::Y(i, p);
    st::TXV(i, p) = st::Thmin(p) + static_cast<float>(i - 1) * st::Step(p);
  }
  Write_Datt_Record(p);
}

}  // namespace engine::data
