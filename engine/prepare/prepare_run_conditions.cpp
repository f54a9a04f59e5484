// The conditions of the run of each pattern: the numerical peak shape, the
// intensity corrections and the description of the data, geometry,
// abscissa, weighting, background and profile function.
#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/prepare/prepare_corrections.h"
#include "engine/prepare/prepare_run.h"
#include "engine/profile/peak_shape_state.h"
#include "quarzel/profiles/asym_shapes.h"
#include "quarzel/profiles/asym_state.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/read_refusals.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::prepare {

namespace st = engine::state;
namespace fio = plat::fio;
namespace io = plat::io;

// The helpers of this file, apart from those of the sources compiled with it.
namespace prepare_run_conditions {
namespace {

constexpr int LISTING = 7;
constexpr int SUMMARY = 8;
// Values of the first list of the shape file that are read without asking
// whether the file can hold them; beyond this, lines are gathered first.
constexpr int SHAPE_VALUES_UNCHECKED = 4096;

void Out(std::string_view line) { io::write_record(LISTING, line); }
void Both(std::string_view line) {
  io::write_record(LISTING, line);
  io::write_record(SUMMARY, line);
}
void Out_Lines(std::initializer_list<std::string_view> lines) {
  for (auto l : lines) Out(l);
}

void Open_Or_Stop(int kind, int p) {
  st::Open_Error_Flag = false;
  st::Open_Job_File(kind, p, 1);
  if (st::Open_Error_Flag) st::Stop_Warning(plat::trimmed(st::Open_Error_Text), 1);
}

// Closes the file and ends the program with a line naming it.
[[noreturn]] void Read_Failure(int unit, std::string_view what, const std::string& name) {
  io::close(unit);
  st::Stop_Warning(std::string(what) + name, 1);
  std::abort();  // Stop_Warning with its flag set does not return
}
// The same after a read of the file that failed with status: the file, the
// line and (for a value refused) its column and text; kind names the file
// in the text of a value that is not a finite number.
[[noreturn]] void Read_Failure(int unit, std::string_view what, std::string_view kind, int status) {
  st::Refusal_Stop(unit, status, kind, what);
}

// Reads one list that may run over several lines of unit, gathering the
// lines into records until the list is satisfied.  The status: not 0 at the
// end of the file or on a value that cannot be read.
int Gather_And_Read(int unit, std::vector<std::string>& records, fio::InList items) {
  for (;;) {
    if (!records.empty()) {
      const int status = fio::read_list_records(records, items);
      if (status != io::IOSTAT_END) return status;
    }
    std::string record;
    if (const int status = io::read_record(unit, record); status != 0) return status;
    records.push_back(std::move(record));
  }
}

// The characters of the gathered records, a bound on the values they hold.
std::size_t Characters(const std::vector<std::string>& records) {
  std::size_t n = 0;
  for (const auto& r : records) n += r.size() + 1;
  return n;
}

// ---- Data description -----------------------------------------------------------------------

void Data_Kind(int p, bool powder) {
  const int job = st::Job(p);
  if (job == 0) {
    st::Xray_Pattern_Mark(p) = 1;
    Both(powder ? " => Global Refinement of X-ray powder diffraction data"
                : " => Refinement/Calculation of X-ray integrated intensity data (Laue or "
                  "Monochromatic)");
    if (st::Uni(p) == 2) Both(" => Energy Dispersive X-ray data");
  } else if (std::abs(job) == 1) {
    Both(powder ? " => Global Refinement of neutron powder data "
                : " => Refinement/Calculation of Neutron integrated intensity(Laue or "
                  "monochromatic) data or Flipping Ratios");
    if (job < 0) Both(" => Neutron Time-Of-Flight data");
  } else if (std::abs(job) == 4) {
    Both(st::Cry == 0 ? " => Global Refinement of Electron diffraction data "
                      : " => Refinement/Calculation of Electron Diffraction integrated intensity "
                        "data");
    if (job < 0) Both(" => Calculation of Electron Diffraction structure factors");
  }
}

void Geometry(int p) {
  switch (st::Ilo(p)) {
    case 0: Both("    Bragg-Brentano(X-rays) or Debye-Scherrer geometry(Neutrons)"); break;
    case -1: Both("    Lorentz-Polarisation not applied: profile LP-corrected"); break;
    case 1: Both("    Flat plate with PSD"); break;
    case 2: Both("    Transmission Geometry (Flat Sample)"); break;
    case -2: Both("    Debye-Scherrer Geometry (X-rays)"); break;
    case 3: Both("    Synchrotron Debye-Scherrer Geometry"); break;
    default: break;
  }
}

void Abscissa(int p) {
  switch (st::Uni(p)) {
    case 1: Both(" => Abcisa variable is T.O.F. in microsecs"); break;
    case 2: Both(" => Abcisa variable is Energy in Kev"); break;
    case 3: Both(" => Abcisa variable is Q in recipr. Angstr"); break;
    case 4: Both(" => Abcisa variable is S in recipr. Angstr"); break;
    default: break;
  }
}

// The coefficients a, b, c, d, e, f of the weighting record (its 2nd to 7th
// values); the defaults of the record when the work arrays are absent.
plat::FVec<float, 6> Weight_Coefficients(int p) {
  if (st::WGHT.allocated() && p >= st::WGHT.lbound(1) && p <= st::WGHT.ubound(1))
    return st::WGHT(p).Par;
  return st::Weighting_Type{}.Par;
}

void Weighting(int p, bool powder) {
  const int iwg = st::Iwg(p);
  if (iwg == 1) {
    Out(powder ? " => Maximum Likelihood weighting scheme ( w=1/(calculated variance) )"
               : " => Same weights for all reflections will be applied, using average variance");
  } else if (iwg == 2) {
    Out(powder ? " => Unit weights will be applied"
               : " => Modified weights: w(H)=1.0/(Variance(GobsH)+0.2*(GobsH+2GcalH)/3)");
  } else if (iwg == 3) {
    const auto w = Weight_Coefficients(p);
    if (powder) {
      Out_Lines({" => SHELX-like weights: w = 1 / [ variance(yobs) + (a*P)^2 + b*P + d ]",
                 "    with P = f*max(0,yobs)+(1-f)*ycal", "",
                 "    User=gigen weighting coefficients:   a        b        d        f"});
      Out(fio::format("(a,4f9.4)",
                      {"    WGHT                            ", w(1), w(2), w(4), w(6)}));
    } else {
      Out_Lines({" => SHELX-like weights: w = q / [ variance(Fo^2) + (a*P)^2 + b*P + d + "
                 "e*sin(theta)/Lambda ]",
                 "    with P = f*max(0,Fo^2)+(1-f)*Fc^2",
                 "    q=exp[c*(sin(theta)/lambda)^2] if c is positive",
                 "    q=1-exp[c*(sin(theta)/lambda)^2] if c is negative", "",
                 "    User=gigen weighting coefficients:   a        b        c        d        e"
                 "        f"});
      Out(fio::format("(a,6f9.4)", {"    WGHT                            ", w(1), w(2), w(3),
                                    w(4), w(5), w(6)}));
    }
  } else {
    Out(" => Conventional weights: w=1.0/Variance(yobs)");
  }
}

void Background(int p) {
  const int nba = st::Nba(p);
  const bool minus = st::Nba_Sign(p) < 0;
  const std::string linear =
      fio::format("(a,i4,a)", {" => Background linearly interpolated between the ", nba,
                               " points given"});
  if (nba == 0) {
    Out(" => Background refined by polynomial function");
  } else if (nba == 1) {
    Out(minus ? " => Background refined by Debye-like and Polynomial functions"
              : " => Background read from file");
  } else if (!minus) {
    Out(linear);
  } else if (nba == 2) {
    Out(" => Background adjusted by Fourier filtering ");
    st::Ppl(p) = 2;
  } else if (nba == 3) {
    Out(" => Background adjusted by 12-terms polynomial function ");
  } else if (nba == 4) {
    Out(" => Background adjusted by 12/18-terms cosine Fourier series ");
  } else if (nba == 5) {
    Out(" => Background adjusted by 24-terms Chebychev polynomials ");
  } else {
    Out(fio::format("(a,i4,a)", {" => Background interpolated by cubic splines between the ",
                                 nba, " points given"}));
  }
}

void Axial_Divergence_Lines() {
  Out_Lines({"    This function is convoluted with asymmetry due to axial ",
             "    divergence as formulated by: ",
             "    B. van Laar and W.B. Yelon, J. Appl. Cryst. 17, 47 (1984)",
             "    and using the method of:",
             "    L.W. Finger, D.E. Cox and A.P. Jephcoat, J. Appl. Cryst. 27, 892 (1994)",
             "    The calculation is adapted from the published axial-divergence routine of:",
             "    L.W. Finger, J. Appl. Cryst. 31, 111 (1998)"});
}

void Profile_Function(int p) {
  const int npr = st::Npr(p);
  const std::string head =
      fio::format("(a,i4,a)", {" => The ", npr, "th default profile function was selected"});
  Both(head);
  static constexpr std::string_view PV_VARIABLE[] = {
      " => Pseudo-Voigt function (ETA variable)",
      "                 X-parameter correspond to: ETA=ETA0+X*2theta",
      "                       pV(x)= ETA*L(x)+(1-ETA)*G(x)"};
  bool axial = false;
  switch (npr) {
    case 4:
      Out_Lines({" => Tripled pseudo-Voigt function (ETA unique)",
                 "      p4(x) = X*pV(x-D) + (1-X-Y)*pV(x) + Y*pV(x+D) ",
                 "          D = Shp1*tan(theta)      ", "      pV(x) = ETA*L(x)+(1-ETA)*G(x)"});
      break;
    case 5:
      for (auto l : PV_VARIABLE) Out(l);
      break;
    case 6:
      Out_Lines({" => Normalized Pearson VII (m exponent variable)",
                 "                 X and Y parameters correspond to:",
                 "                m=m0+100*X/2theta+10000*Y/2theta**2 "});
      break;
    case 7:
      if (st::Uni(p) == 1) {
        Out_Lines({" => T-C-H Pseudo-Voigt function for Time-of-flight",
                   "    This function is supposedly appropriate for pulse-shaping TOF machines ",
                   ""});
      } else {
        Out(" => T-C-H Pseudo-Voigt function ");
        Axial_Divergence_Lines();
        Out("");
      }
      axial = true;
      break;
    case 8: Out(" => Numerical profile provided by user in file GLOBAL.SHP"); break;
    case 9:
    case 10:
      Out_Lines({" => T.O.F Profile Function #1 ",
                 "    Decay double Exponential convoluted with pseudo-Voigt:",
                 "    Omega(DT) = (1-eta)N {Exp(u).Erfc(y)+ Exp(v).Erfc(z)} +  ",
                 "                2N eta/pi{-Im[Exp(p)E1(p)]-Im[Exp(q)E1(q)]}  "});
      break;
    case 11:
      Out_Lines({" => Split pseudo-Voigt function ",
                 "    For x<=0 eta and FWHM (H) are different than for x>0",
                 "     x<=0    pV(x)= {ETAl*L(x,Hl)+(1-ETAl)*G(x,Hl)}/(N/4)",
                 "     x>0     pV(x)= {ETAr*L(x,Hr)+(1-ETAr)*G(x,Hr)}/(N/4)",
                 "   L(x,H)=1/{1+4*(x/H)^2};  G(x,H)= exp{-4Ln2*(x/H)^2}",
                 "   N ={Hl*((pi-a)*ETAl+a)+Hr*((pi-a)*ETAr+a)}; a=sqrt(pi/Ln2)"});
      break;
    case 12:
      for (auto l : PV_VARIABLE) Out(l);
      Axial_Divergence_Lines();
      Out("");
      axial = true;
      break;
    case 13:
      Out_Lines({" => T.O.F Profile Function #3 ",
                 "    Ikeda-Carpenter function convoluted with pseudo-Voigt:",
                 "    Omega(DT) =  (1+delta(t)*R) <*> TCH-Pseudo-Voigt  "});
      break;
    default: break;
  }
  if (axial && !quarzel::asym_shapes::Gl_Ready) quarzel::asym_shapes::Init_Gauss_Legendre();
}

}  // namespace
}  // namespace prepare_run_conditions

// ---- Auxiliary files ------------------------------------------------------------------------

void Read_Numeric_Shape(int p) {
  const int u = SHAPE_CHANNEL;
  prepare_run_conditions::Open_Or_Stop(20, p);
  constexpr std::string_view BAD = " => Error reading the numerical profile file:";
  constexpr std::string_view KIND = "the numerical profile file";
  std::string skipped;
  if (const int status = io::read_record(u, skipped); status != 0) prepare_run_conditions::Read_Failure(u, BAD, KIND, status);

  // n, m and the m values of the components, over as many lines as needed.
  std::vector<std::string> records;
  int n = 0, m = 0;
  if (const int status = prepare_run_conditions::Gather_And_Read(u, records, std::vector<fio::InItem>{&n, &m}); status != 0)
    prepare_run_conditions::Read_Failure(u, BAD, KIND, status);
  const int components = std::max(m, 0);
  if (n > NUMERIC_SHAPE_POINTS) {
    io::close(u);
    st::Stop_Warning(" => Too many points in numerical profile!", 1);
  }
  std::vector<float> values(0);
  if (components > 0) {
    // A count larger than the lines can hold is read only once lines enough
    // for it have been gathered (or the file has ended).
    while (components > prepare_run_conditions::SHAPE_VALUES_UNCHECKED &&
           prepare_run_conditions::Characters(records) / 2 < static_cast<std::size_t>(components) + 2) {
      std::string record;
      if (const int status = io::read_record(u, record); status != 0) prepare_run_conditions::Read_Failure(u, BAD, KIND, status);
      records.push_back(std::move(record));
    }
    values.assign(static_cast<std::size_t>(components), 0.0f);
    std::vector<fio::InItem> items{&n, &m};
    for (float& v : values) items.emplace_back(&v);
    if (const int status = prepare_run_conditions::Gather_And_Read(u, records, items); status != 0) prepare_run_conditions::Read_Failure(u, BAD, KIND, status);
  }

  // The file's components are the peak positions of the table, its points
  // the offsets (in FWHM), and the first value of each pair the shape at
  // that offset and position; the profile has no use for the second.
  if (components > engine::profile::MAX_SHAPE_ANGLES) {
    io::close(u);
    st::Stop_Warning(" => Too many peak positions in numerical profile!", 1);
  }
  engine::profile::Numeric_Shape_Table_Type shape;
  shape.NT = components;
  for (int j = 1; j <= components; ++j) shape.TT(j) = values[static_cast<std::size_t>(j - 1)];
  shape.NX = std::max(n, 0);
  std::vector<float> row(static_cast<std::size_t>(1 + 2 * components));
  for (int i = 1; i <= shape.NX; ++i) {
    std::vector<fio::InItem> items;
    for (float& v : row) items.emplace_back(&v);
    if (const int status = fio::read_list(u, items); status != 0) prepare_run_conditions::Read_Failure(u, BAD, KIND, status);
    shape.U(i) = row[0];
    for (int j = 1; j <= components; ++j) shape.S(i, j) = row[static_cast<std::size_t>(2 * j - 1)];
  }
  io::close(u);
  engine::profile::Numeric_Shape_Table = shape;
  Numeric_Shape_Read = true;
}

void Read_Intensity_Corrections(int p) {
  const fio::Largest_Value limit(st::LARGEST_DATA_VALUE);
  const int u = CORRECTIONS_CHANNEL;
  prepare_run_conditions::Open_Or_Stop(21, p);
  const std::string name(plat::trimmed(st::Open_File_Name));
  constexpr std::string_view BAD = " => Error reading the intensity corrections file:";
  constexpr std::string_view KIND = "the intensity corrections file";
  std::string skipped;
  if (const int status = io::read_record(u, skipped); status != 0) prepare_run_conditions::Read_Failure(u, BAD, KIND, status);

  if (st::Cor(p) == 1) {
    int n = 0;
    while (n < COR_TABLE_ENTRIES) {
      float x = 0.0f, y = 0.0f;
      const fio::InItem items[] = {&x, &y};
      long lines[] = {0, 0};
      const int status = fio::read_list(u, items, lines);
      // The end of the file ends the table, unless it cuts an entry.
      if (status == io::IOSTAT_END && lines[0] == 0) break;
      // An entry that does not read is refused, never taken for zeros.
      if (status != 0) prepare_run_conditions::Read_Failure(u, BAD, KIND, status);
      ++n;
      Cor_Table_X(n, p) = x;
      Cor_Table_Y(n, p) = y;
    }
    Cor_Count(p) = n;
  } else if (st::Cor(p) == 2) {
    int kind = 0, mode = 0, n = 0;
    if (const int status = fio::read_list(u, {&kind, &mode, &n}); status != 0) prepare_run_conditions::Read_Failure(u, BAD, KIND, status);
    if (n < 0 || n > COR_TABLE_ENTRIES)
      prepare_run_conditions::Read_Failure(u, " => Number of corrections outside 0 to 150 in file: ", name);
    Cor_Kind(p) = kind;
    Cor_Mode(p) = mode;
    Cor_Count(p) = n;
    if ((kind == 1 || kind == 2) && n > 0) {
      std::vector<fio::InItem> items;
      for (int k = 1; k <= n; ++k) {
        items.emplace_back(&Cor_Table_Y(k, p));
        if (kind == 2) items.emplace_back(&Cor_Table_X(k, p));
      }
      if (const int status = fio::read_list(u, items); status != 0) prepare_run_conditions::Read_Failure(u, BAD, KIND, status);
    }
  }
  io::close(u);
}

// ---- The block of a pattern ------------------------------------------------------------------

void Pattern_Run_Conditions(int p) {
  if (st::Npr(p) == 8 && !Numeric_Shape_Read) Read_Numeric_Shape(p);
  if (st::Cor(p) != 0) Read_Intensity_Corrections(p);
  const int nba = st::Nba(p);
  const bool minus = st::Nba_Sign(p) < 0;
  Background_Model_Flag(p) = (nba == 1 && !minus) || (nba == 2 && minus) || (nba == 3 && minus);

  prepare_run_conditions::Both("");
  prepare_run_conditions::Both(fio::format("(a,i3)", {" ==> CONDITIONS OF THIS RUN FOR PATTERN No.:", p}));
  prepare_run_conditions::Both("");
  const bool integrated = st::Integrated_Pattern(p);
  const bool powder = st::Cry == 0 && !integrated;
  prepare_run_conditions::Data_Kind(p, powder);
  if (st::Cor(p) != 0) prepare_run_conditions::Both(" => Intensities corrections in file *.cor");
  if (st::Cry != 0) return;

  const int job = st::Job(p);
  if (job == 2) {
    prepare_run_conditions::Out(" => Pattern calculation, X-ray");
    st::Xray_Pattern_Mark(p) = 1;
  }
  if (st::Xray_Pattern_Mark(p) == 1) prepare_run_conditions::Geometry(p);
  prepare_run_conditions::Abscissa(p);
  if (std::abs(job) == 3) prepare_run_conditions::Out(" => Pattern calculation, Neutrons");
  if (std::abs(job) > 4) st::Stop_Warning(" Invalid JOBTYP ", 1);
  prepare_run_conditions::Out(" => Title:" + Job_Title_Text());
  prepare_run_conditions::Out("");
  prepare_run_conditions::Out(fio::format("(a,i4)", {" => Number of phases: ", st::Nph}));
  prepare_run_conditions::Out(fio::format("(a,i4)", {" => Number of excluded regions: ", st::Nex(p)}));
  prepare_run_conditions::Out(fio::format("(a,i4)", {" => Number of scattering factors supplied: ", std::abs(st::Nsc(p))}));
  switch (st::Nor(p)) {
    case 1: prepare_run_conditions::Out(" => March-Dollase model for preferred orientation"); break;
    case 2: prepare_run_conditions::Out(" => Multi-axial March-Dollase model for preferred orientation"); break;
    case 3: prepare_run_conditions::Out(" => Multi-axial March-Dollase-Wright model for preferred orientation"); break;
    default: break;
  }
  prepare_run_conditions::Weighting(p, powder);
  if (integrated) return;
  prepare_run_conditions::Out(" => Asymmetry correction as in J.Appl.Cryst. 26,128(1993)");
  prepare_run_conditions::Background(p);
  prepare_run_conditions::Profile_Function(p);
}

}  // namespace engine::prepare
