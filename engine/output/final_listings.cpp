// Final parameter listings, the profile listing and the dimension report.
#include "engine/output/final_listings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/lsq/normal_equations.h"
#include "engine/state/job_state.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "platform/threads.h"

namespace engine::output {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

namespace {

// Write_Out_Profile_Listing writes to this fixed unit, which nothing here opens; the other writers
// take their unit from the caller.
constexpr int LISTING = 7;

void Put(int unit, std::string_view fmt, std::initializer_list<fio::OutItem> items) { fio::write(unit, fmt, items); }
std::string Name(int i) { return plat::fixed(st::NAMPAR(i), st::NAMPAR_LENGTH); }

}  // namespace

// For 3 parameters this is (i4,3g11.3,g14.3): the row number, three covariances and the shift.
// Write_Inverse_Matrix must push its items in that order.
std::string Matrix_Row_Format(int n) { return "(i4," + std::to_string(n) + "g11.3,g14.3)"; }

void Write_Inverse_Matrix(int unit) {
  const plat::FArray<float, 2>& covariance = engine::lsq::Covariance_Matrix();
  const int n = st::N_Refined;
  Put(unit, "(/,A,/)", {" ==> Inverse of the LSQ matrix and final list of shifts:"});
  std::vector<fio::OutItem> numbers;
  for (int j = 1; j <= n; ++j) numbers.emplace_back(j);
  // 4X and I11 repeat the widths of i4 and g11.3 in the rows, so each number stands over its
  // column; one line of heads has room for 50.
  fio::write(unit, "(4X,50I11)", numbers);
  const std::string row_format = Matrix_Row_Format(n);
  for (int i = 1; i <= n; ++i) {
    std::vector<fio::OutItem> row{fio::OutItem(i)};
    for (int j = 1; j <= n; ++j) row.emplace_back(covariance(i, j));
    row.emplace_back(st::VX(i));
    fio::write(unit, row_format, row);
  }
}

std::vector<Correlated_Pair> Strong_Correlations() {
  std::vector<Correlated_Pair> pairs;
  // The smaller of the two counts keeps the indices inside the matrix if it was built for fewer
  // parameters than are refined now.
  const int n = std::min(st::N_Refined, engine::lsq::Covariance_Extent());
  if (n < 2) return pairs;
  const plat::FArray<float, 2>& covariance = engine::lsq::Covariance_Matrix();
  for (int i = 1; i <= n - 1; ++i) {
    for (int j = i + 1; j <= n; ++j) {
      // The product is formed in double because two small variances can underflow in float: 1e-25
      // times 1e-25 is 1e-50. The negated test that follows drops a NaN as well as a zero.
      const double p = static_cast<double>(covariance(j, j)) * static_cast<double>(covariance(i, i));
      // A pair with a vanishing variance has no correlation.
      if (!(std::fabs(p) > 0.0)) continue;
      // Normally s is 1: variances 4 and 9 with a covariance of 4.8 give 100 x 4.8 / 6 = 80. A
      // negative product, from one negative variance, has its magnitude under the root and its
      // sign carried over to c.
      const double s = p < 0.0 ? -1.0 : 1.0;
      const double c = s * 100.0 * static_cast<double>(covariance(i, j)) / std::sqrt(std::fabs(p));
      if (!std::isfinite(c)) continue;
      const int r = plat::nint(c);
      // The rounded percentage is compared, and strictly, so one equal to STRONG_CORRELATION is
      // left out. Negative correlations count by magnitude but keep their sign in the list.
      if (std::abs(r) > STRONG_CORRELATION) pairs.push_back({i, j, r});
    }
  }
  return pairs;
}

void Write_Correlations(int unit) {
  // The 50% is plain text while the limit is STRONG_CORRELATION, so the two have to be changed
  // together. The heading is printed even when no pair follows.
  Put(unit, "(/,/,A)", {" => Parameters with Correlation greater that 50% ==>"});
  for (const Correlated_Pair& c : Strong_Correlations())
    Put(unit, "(A,A,A,A,I4,A)",
        {" -> Correlation of parameter: ", Name(c.i), "      with: ", Name(c.j) + "  -> ", c.r, "%"});
}

void Write_Final_Values(int unit) {
  const bool annealing = st::Cry == 3;
  // The rule lengths equal those of the two headings, 87 and 65 characters with the leading blank.
  // The values come from VALX and SVALX in both cases.
  const std::string dashes(annealing ? 87 : 65, '-');
  Put(unit, "(/,5X,A)", {dashes});
  Put(unit, "(5X,A)",
      {annealing ? " SYMBOLIC NAMES AND AVERAGE VALUES AND SIGMA OF PARAMETERS USED IN SIMULATED ANNEALING:"
                 : " SYMBOLIC NAMES AND FINAL VALUES AND SIGMA OF REFINED PARAMETERS:"});
  Put(unit, "(5X,A,/)", {dashes});
  for (int k = 1; k <= st::N_Refined; ++k)
    Put(unit, "(5X,A,I4,A,A,G18.8,A,G18.8,A)",
        {" ->  Parameter number ", k, " : ", Name(k), st::VALX(k), "( +/-", st::SVALX(k), " )"});
}

void Write_Out_Profile_Listing(int p) {
  const int n = st::N_Points(p);
  const char* heading = st::Uni(p) == 1   ? "T.O.F.   YOBS    YCALC VARIANCE "
                        : st::Uni(p) == 2 ? "Energy   YOBS    YCALC VARIANCE "
                                          : "2THETA   YOBS    YCALC VARIANCE ";
  // One group is 1 + 7 + 3 x 8 = 32 characters, the length of each heading above, so four groups
  // stand under four headings. Times of flight and energies are printed without decimals, angles
  // with three.
  const char* group = (st::Uni(p) == 1 || st::Uni(p) == 2) ? "(1X,F7.0,3F8.0)" : "(1X,F7.3,3F8.0)";
  // A 1 in the first column is the Fortran carriage-control sign for a new page.
  const std::string header = "1 " + std::string(heading) + heading + heading + heading;
  auto point = [&](int i) { return fio::format(group, {st::TXV(i, p), st::Y(i, p), st::YC(i, p), st::VAR(i, p)}); };
  // One line: the points first, first + 60, ... for the given count.
  auto line = [&](int first, int count) {
    std::string text;
    for (int c = 0; c < count; ++c) text += point(first + 60 * c);
    io::write_record(LISTING, text);
  };
  // A page holds 60 rows of 4 points, read down the columns: row 1 of page 2 has points 241, 301,
  // 361 and 421. With n = 500 there are 2 full pages and 20 points over.
  const int pages = n / 240, rest = n - 240 * pages;
  for (int page = 1; page <= pages; ++page) {
    const int s = 240 * (page - 1);
    io::write_record(LISTING, header);
    for (int r = 1; r <= 60; ++r) line(s + r, 4);
    io::write_record(LISTING, "");
  }
  if (rest > 0) {
    // For rest = 150, full is 2 and part is 30: rows 1 to 30 carry three points and rows 31 to 60
    // two. With fewer than 60 points left, full is 0 and the rows after part come out blank.
    const int s = 240 * pages, full = rest / 60, part = rest - 60 * full;
    io::write_record(LISTING, "");
    io::write_record(LISTING, header);
    for (int r = 1; r <= part; ++r) line(s + r, full + 1);
    for (int r = part + 1; r <= 60; ++r) line(s + r, full);
  }
}

void Dimension_Report(int unit) {
  struct Row {
    const char* name;
    long value;
    const char* text;
  };
  auto rows = [unit](std::initializer_list<Row> list) {
    for (const Row& r : list) Put(unit, "(A,I8,A)", {r.name, r.value, r.text});
  };
  const std::string wide(66, '-'), narrow(58, '-');
  io::write_record(unit, "");
  io::write_record(unit, " " + wide);
  Put(unit, "(A,I2)", {" => Number of bytes for floating point variables:", 4});
  io::write_record(unit, " => Dimensions of dynamic allocated arrays in this run of Dalverin:");
  io::write_record(unit, " " + wide);
  io::write_record(unit, "");
  Put(unit, "(A,I9,A)", {" => Total approximate array memory (dynamic + static): ", static_cast<long>(st::Allocated_Bytes), " bytes"});
  io::write_record(unit, "");
  rows({{"    MaxPOINT= ", st::MaxPOINT, " Max.num. of points(+int. Inten.)/diffraction pattern       "},
        {"    MaxREFLT= ", st::MaxREFLX, " Max.num. of reflections/diffraction pattern                "},
        {"    MaxPARAM= ", st::MaxPARAM, " Max.num. of refinable parameters                           "},
        {"    MaxOVERL= ", st::MaxOVERL, " Max.num. of overlapping reflections                        "}});
  // Written apart from rows() because the line holds two numbers, the threads that took part and
  // the number allowed.
  Put(unit, "(A,I8,A,I4,A)", {"    Threads = ", static_cast<long>(plat::threads::most_used()),
                              " Threads that ran the calculation (of", static_cast<long>(plat::threads::count()),
                              " allowed)"});
  io::write_record(unit, "");
  io::write_record(unit, " " + narrow);
  Put(unit, "(A,I2)", {" => Number of bytes for floating point arrays:", 4});
  io::write_record(unit, " => Dimensions of fixed arrays in this release of Dalverin:");
  io::write_record(unit, " " + narrow);
  io::write_record(unit, "");
  // These figures are typed in here and not taken from the declarations, so a changed array size
  // does not show up until it is edited here too.
  rows({{"    NPATT   = ", 80, " Max.num. of powder diffraction patterns                    "},
        {"    NATS    = ", 830, " Max.num. of atoms (all kind) in asymmetric unit            "},
        {"    MPAR    = ", 1800, " Max.num. of non atomic parameters/phase                    "},
        {"    IEXCL   = ", 30, " Max.num. of excluded regions                               "},
        {"    IBACP   = ", 277, " Max.num. of background points for interpolation            "},
        {"    NPHT    = ", 16, " Max.num. of phases                                         "},
        {"    NMAGM   = ", 8, " Max.num. of rotation-matrices sets for magnetic structure  "},
        {"    NBASIS  = ", 12, " Max.num. of basis functions associated to a single atom    "},
        {"    NIREPS  = ", 9, " Max.num. of irreducible representations to be combined     "},
        {"    N_EQ    = ", 384, " Max.num. of user-supplied symmetry operators/propagation vectors"},
        {"    NGL     = ", 300, " Max.num. of global parameters/diffraction pattern          "},
        {"    N_LINC  = ", 30, " Max.num. of global linear restraints                        "},
        {"    NAT_P   = ", 64, " Max.num. of atomic parameters per atom                     "},
        {"    NCONST  = ", 500, " Max.num. of slack constraints per phase                    "},
        {"    N_SPE   = ", 30, " Max.num. of different chemical species                     "},
        {"    N_FORM  = ", 60, " Max.num. of scattering factor values in a table            "},
        {"    NPR     = ", 150, " Max.num. of points defining a numerical profile            "},
        {"    INPR    = ", 25, " Max.num. of different numerical peak shapes                "},
        {"    NPRC    = ", 150, " Max.num. of terms in the table for correcting intensities  "},
        {"    NSOL    = ", 10, " Max.num. of solutions to be stored in Montecarlo searchs   "}});
}

}  // namespace engine::output
