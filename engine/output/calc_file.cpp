/*
 * Writes the calculated profile of one pattern, limited to its plotting range, to a ".calc" text
 * file. A pattern with constant step gets a start, step and end record followed by intensities
 * alone; any other gets an XYDATA file with one abscissa and intensity per record, since its
 * positions cannot be rebuilt from a step.
 */
#include "engine/output/calc_file.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/output/prf_columns.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/strings_text.h"

namespace engine::output {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

void Write_Calc_Xydata(int pattern, float ymax) {
  const int p = pattern;
  const std::string data_code(plat::trimmed(st::Data_File_Code(p)));
  const std::string name = data_code + ".calc";
  int unit = -1;
  quarzel::strings::Free_Logical_Unit(unit);
  // A unit below 1 means none was obtained, so the open is not tried.
  if (unit < 1 || io::open(unit, {name, io::Status::Replace, io::Action::Write}) != 0) {
    st::Stop_Warning(" => Error opening file: " + name + " Unit:" + std::to_string(unit), 1);
    return;
  }
  const int n = st::N_Points(p);
  const float start = st::Plot_Low(p), end = st::Plot_High(p);
  if (st::Const_Step_Flag(p) == 1) {
    const double y = ymax;
    // One format serves the whole file, so ymax should be no smaller than the largest value
    // written; from 100000 on, the wider field without decimals is used.
    const std::string fmt = y < 100000.0
                                ? "(8(F7." + std::to_string(Profile_Decimals(y)) + ",1X))"
                                : std::string("(8(F9.0,1X))");
    io::write_record(unit, "! Calculated Pattern for " + data_code);
    io::write_record(unit, "! TITLE: " + std::string(plat::trimmed(st::Job_Title)));
    fio::write(unit, "(3F15.6,A,F10.3)", {start, st::Step(p), end, "   TSAMP ", st::Tsample(p)});
    // Turns an angle into a 1-based index; the extra 0.05 absorbs rounding before truncation. With
    // Thmin = 5, step 0.02 and start 10, 250 + 1.05 truncates to 251, and a quotient of 249.999
    // still does.
    int i1 = plat::itrunc((start - st::Thmin(p)) / st::Step(p) + 1.05f);
    int i2 = plat::itrunc(1.05f + (end - st::Thmin(p)) / st::Step(p));
    // Only measured points are written.
    i1 = std::max(i1, 1);
    i2 = std::min(i2, n);
    std::vector<fio::OutItem> items;
    for (int i = i1; i <= i2; ++i) items.emplace_back(st::YC(i, p));
    fio::write(unit, fmt, items);
  } else {
    // This empty range stands when there are no points, so only the heading is written and TXV is
    // not touched.
    int i1 = 1, i2 = 0;
    if (n >= 1) {
      plat::Vector_View<const float> txv(&st::TXV(1, p), n);
      // Bisection relies on the abscissas of the pattern being in order.
      i1 = quarzel::math::Bisect_Real_Table(txv, n, start);
      i2 = quarzel::math::Bisect_Real_Table(txv, n, end);
    }
    io::write_record(unit, "XYDATA");
    io::write_record(unit, "! Calculated pattern for data  file: " + data_code);
    io::write_record(unit, "! Calculated pattern using PCR file: " + std::string(plat::trimmed(st::Job_Code)));
    io::write_record(unit, "! Step size is not constant");
    io::write_record(unit, "! TITLE: " + std::string(plat::trimmed(st::Job_Title)));
    fio::write(unit, "(A,F10.3)", {"TEMP  ", st::Tsample(p)});
    for (int i = i1; i <= i2; ++i) fio::write(unit, "(2F14.4)", {st::TXV(i, p), st::YC(i, p)});
  }
  io::close(unit);
}

}  // namespace engine::output
