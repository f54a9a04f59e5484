// The header of the echo of a phase: its number and name, what the program
// does with it in each pattern, its magnetic domains, its own profile
// function and preferred orientation, the counts of atoms and constraints,
// and the multiple-cell transformation.
#include "engine/prepare/prepare_phase.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/prepare/prepare_atoms.h"
#include "engine/prepare/prepare_symmetry.h"
#include "quarzel/profiles/asym_shapes.h"
#include "quarzel/profiles/asym_state.h"
#include "engine/state/job_state.h"
#include "engine/state/job_files.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/sxtal/magnetic_domains.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::prepare {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

// The helpers of this file, apart from those of the sources compiled with it.
namespace prepare_phase {
namespace {

// Three output units serve the whole echo: OUT gets the full text, SUM a shorter trace in which
// many lines carry the phase number, and MDOM the separate file of the domain contributions.
constexpr int OUT = LISTING_CHANNEL;
constexpr int SUM = SUMMARY_CHANNEL;
constexpr int MDOM = DOMAIN_LISTING_CHANNEL;
constexpr int DATA_KIND_LINE_LENGTH = 80;
// The label line starts with 31 blanks and grows by 10 characters a label, so ten labels end at
// column 131, just inside this width.
constexpr int COLUMN_LABELS_LENGTH = 132;

void Out(int unit, std::string_view text) { io::write_record(unit, text); }
void Both(std::string_view text) {
  Out(OUT, text);
  Out(SUM, text);
}
// One call can make several records, since a "/" in the format ends the current one; the item list
// has to follow the order of the edit descriptors.
void Write(int unit, std::string_view fmt, std::initializer_list<fio::OutItem> items) {
  fio::write(unit, fmt, items);
}

// A text without its trailing blanks and the phase number in two columns.
std::string With_Phase(std::string_view text, int iph) {
  // Trimming first keeps the gap the same whether or not the text ends in a blank: " => Different
  // job for phase: " with phase 3 gives "phase: 3", and with phase 12 "phase:12".
  return std::string(plat::trimmed(text)) + fio::format("(i2)", {iph});
}

// A line on the listing and the same line with " for phase:" and the
// phase number on the summary.
void Kind_Lines(std::string_view text, int iph) {
  Out(OUT, text);
  // The text is trimmed before the suffix is joined, so " => Magnetic Structure Refinement" for
  // phase 2 ends in "Refinement for phase: 2" on the summary.
  Out(SUM, With_Phase(std::string(plat::trimmed(text)) + " for phase:", iph));
}

// Jvi matters only when More is not zero. The values 1 and 2 count with a plus sign alone, while
// 11 and 12 count with either sign; other values leave text null and nothing is written.
void Output_File_Notice(int iph) {
  if (st::More(iph) == 0) return;
  const int jvi = st::Jvi(iph);
  const char* text = nullptr;
  if (jvi == 1)
    text = " => Schakal File (*.sch) is output for phase:";
  else if (jvi == 2)
    text = " => STRUPLO File (*.sch) is output for phase:";
  else if (std::abs(jvi) == 11 || std::abs(jvi) == 12)
    text = " => Clusters of overlapped reflections is output for phase:";
  if (text != nullptr) Both(With_Phase(text, iph));
}

// Silent when the phase has the same job type as the pattern, so the lines appear only where the
// two differ.
void Data_Kind_Lines(int iph, int ip) {
  if (st::Jtyp(iph, ip) == st::Job(ip)) return;
  Both(With_Phase(" => Different job for phase: ", iph));
  const char* kind = nullptr;
  switch (st::Jtyp(iph, ip)) {
    case 0:
      kind = "    X-ray diffraction data";
      break;
    case 1:
      kind = "    Neutron diffraction data";
      break;
    case -1:
      kind = "    Neutron T.O.F. diffraction data";
      break;
    case 4:
      kind = "    Electron diffraction data";
      break;
    default:
      // The "Different job" line is already out at this point; a type outside the four listed gets
      // that line without a description after it.
      return;
  }
  Both(plat::fixed(kind, DATA_KIND_LINE_LENGTH));
}

void Layer_Lines(int iph) {
  static const char* const AXES[] = {"a: x", "b: y", "c: z"};
  const int axis = st::Layer_Axis(iph);
  // An axis outside 1 to 3 means no layer text, and the test also keeps the index into AXES in
  // range: axis 2 reads AXES[1], "b: y".
  if (axis < 1 || axis > 3) return;
  const std::string text = std::string(" => Layered structure along ") + AXES[axis - 1] +
                           "-coordinates in Angstroms trasformed to fractional ";
  Out(OUT, text);
  // The text already ends in a blank, so "for phase:" is joined without one.
  Out(SUM, With_Phase(text + "for phase:", iph));
}

// Called only for Jbt 5 or -5, and written to the listing alone; the " " and "" entries become
// separating lines.
void Conical_Comments(int iph) {
  Write(OUT, "(a,i3)", {" ==> Comments on Magnetic Refinement of phase:", iph});
  for (const char* line :
       {"    Magnetic structure factor calculated for a conical", "    structure following the reference:", " ",
        "  -> Physical Review 126(2), 556 (1962)", " ",
        "  -> P6 is the magnetic moment of the atom (in Bohr magnetons)",
        "  -> P7 is the half-angle cone of the atom (degrees)", "  -> P8 is the magnetic phase of the atom ",
        "  -> P9    of the first atom correspond to Phi", "  -> P10   of the first atom correspond to Theta",
        "  (Phi,Theta) are the spherical angles(degrees) of the cone axis", " ",
        "   It is recommended to generate the reflections using L-1 as ",
        "   Space group symbol and use for conical structures the value",
        "   IRF=0 (Generates satellites+ fundamentals). For a pure helix",
        "   IFR=-1 (only satellites are generated)",
        "   L=P,A,B,C,F,I,R is the lattice type -> Primitive or Centered)", " ", ""})
    Out(OUT, line);
}

// The tests on Jbt, Hel and Magnetic_Below_Flag are independent, so one phase can collect several
// blocks. Jbt -15 with Hel 1 gets the modulated line, the spherical crystal and magnetic line and
// the Fourier lines. Kinds 0, 2 and 3 have no line here: Pattern_Lines and Profile_Matching_Lines
// write theirs.
void Model_Kind_Lines(int iph) {
  const int jbt = st::Jbt(iph);
  const int m = std::abs(jbt);
  if (m == 4) {
    Out(OUT, " => Structural model: Rigid-Body refinement");
    Out(SUM, With_Phase(" => Rigid-Body refinement for phase:", iph));
    // The two leading slashes put two empty records before the title.
    Write(OUT, "(/,/,a,i2)", {" ==>  Rigid Body constraints for phase ", iph});
    Out(OUT, "==>   General Rigid-Body-constraints/TLS Subroutine for Rietveld Refinements   <==");
    Out(OUT, "                 See Dalverin Manual for more informations");
    Out(OUT, "                 =========================================");
    Out(OUT, "");
  }
  // For symmetry modes the sign tells structural (6) from structural and magnetic (-6); for kinds
  // 1, 10 and 15 a negative sign means the spherical description instead.
  if (jbt == 6)
    Kind_Lines(" => Structural model: Refinement in terms of amplitudes of symmetry modes", iph);
  else if (jbt == -6)
    Kind_Lines(" => Structural & Magnetic model: Refinement in terms of amplitudes of structural/magnetic"
               " symmetry modes",
               iph);
  if (jbt == 1) Kind_Lines(" => Magnetic Structure Refinement", iph);
  if (jbt == -1) Kind_Lines(" => Magnetic Structure Refinement (Spherical)", iph);
  if (m == 10 || m == 15) {
    if (m == 15) Out(OUT, " => Modulated structure description");
    Kind_Lines(jbt < 0 ? " => Crystal+Magnetic(Spherical) Structure or Magnetic Form-Factor Refinement"
                       : " => Crystal+Magnetic Structure or Magnetic Form-Factor Refinement",
               iph);
  }
  if (st::Hel(iph) == 1) {
    Out(OUT, " => Fourier coefficients: S=1/2 (m1 u+ i m2 v), with u.v=0");
    Out(OUT, "    ( -> M3(imag) or Phi(imag) is calculated to satisfy u.v=0 )");
    Out(SUM, With_Phase(" => Fourier coefficients: S=1/2 (m1 u+ i m2 v), with u.v=0", iph));
  } else if (st::Hel(iph) == 2) {
    Out(OUT, " => Multi Helical structure described in real space");
    Out(OUT,
        "    Parameters/atom: Mr, Mi, Chi, Phi, Theta, Phase (Chi & Phase should not be refined "
        "simultaneously)");
    Out(OUT, "    Fourier coefficients: Sk=1/2 (Mr u + i Mi v) exp{-2pii Phase}");
    Out(OUT, "    The angles Chi,Phi,Theta correspond to the orientation of the orthonormal frame (u,v,w)");
    Out(OUT, "    The moment amplitudes Mr and Mi should be equal for a circular enveloppe helix");
    // Joined by hand instead of through With_Phase, so the blank ending the text stays: phase 3
    // reads "Phase  3" with two blanks.
    Out(SUM, " => Multi Helical structure described in real space: Mr, Mi, Chi, Phi, Theta, Phase " +
                 fio::format("(i2)", {iph}));
  }
  if (m == 5) {
    Kind_Lines(" => Magnetic model: conical spiral", iph);
    Conical_Comments(iph);
  }
  if (st::Magnetic_Below_Flag(iph) == 1) Out(OUT, " => Time reversal operations used to describe magnetic symmetry");
}

// The domains of a set: matrix number, populations and codes, then the
// matrix rows (with their translations when asked).
void Domain_Lines(int unit, const st::Magnetic_Domain_Set& set, bool translations) {
  // The cap keeps d within MAX_DOMAINS whatever Count says, and a Count of zero or less writes
  // nothing.
  const int n = std::min(set.Count, st::MAX_DOMAINS);
  for (int d = 1; d <= n; ++d) {
    // With chirality each domain has two populations and two codes, one for each partner; without
    // it only the first of each pair is printed.
    if (set.Chirality)
      Write(unit, "(a,i2,2(a,2f12.4))",
            {"      Matrix of Magnetic Domain #:", d, " -> Populations: ", set.Domain_Pop(1, d),
             set.Domain_Pop(2, d), "  Codes:", set.Domain_Pop_Mult(1, d), set.Domain_Pop_Mult(2, d)});
    else
      Write(unit, "(a,i2,2(a,f12.4))",
            {"      Matrix of Magnetic Domain #:", d, " -> Population: ", set.Domain_Pop(1, d), "  Code:",
             set.Domain_Pop_Mult(1, d)});
    for (int i = 1; i <= 3; ++i) {
      const std::string_view lead = "                    ";
      // Row i of the matrix is followed by component i of the translation, so the fourth column
      // read downwards is the translation vector of domain d.
      if (translations)
        Write(unit, "(a,3i4,f8.4)",
              {lead, set.Rotation(i, 1, d), set.Rotation(i, 2, d), set.Rotation(i, 3, d), set.Translation(i, d)});
      else
        Write(unit, "(a,3i4)", {lead, set.Rotation(i, 1, d), set.Rotation(i, 2, d), set.Rotation(i, 3, d)});
    }
  }
}

// Opens "_mdom.hkl" (anew at the first header of the job: a unit still
// connected to the file takes the later headers after the earlier ones) and
// writes its header for the domain set of phase iph.
void Domain_Listing_Header(int iph, const st::Magnetic_Domain_Set& set) {
  const std::string name = std::string(plat::trimmed(st::Job_Code)) + "_mdom.hkl";
  // Both tests are needed: a unit connected to a file of another name must be opened again, while
  // one already on this file must not be, since Status::Replace would discard the headers of the
  // earlier phases. Job code "abc" gives "abc_mdom.hkl".
  if (!io::is_connected(MDOM) || io::connected_name(MDOM) != name) {
    if (io::open(MDOM, {.file = name, .status = io::Status::Replace, .action = io::Action::ReadWrite}) != 0) {
      // The file name is stored before the message routine is called, and Open_Error_Text is read
      // only after it. Stop_Warning with flag 1 does not return, so the header is not written to a
      // unit that failed to open.
      st::Open_File_Name = plat::fixed(name, st::FILE_CODE_LENGTH);
      st::Open_Error_Message(MDOM);
      st::Stop_Warning(plat::trimmed(st::Open_Error_Text), 1);
    }
  }
  Write(MDOM, "(a,i2)",
        {" => Contributions to the square of Magnetic interaction vector of Magnetic Domains for phase:", iph});
  Out(MDOM, " => Calculations displayed only for the first cycle");
  // The chirality columns need both the flag of the set and a phase that can have chiral partners.
  // This value governs the titles and labels below; Domain_Lines looks at the flag of the set
  // itself and still prints both populations.
  const bool chiral = set.Chirality && engine::sxtal::Chiral_Partners_Exist(iph);
  if (chiral) Out(MDOM, "  => Chirality domains are included for this phase");
  if (set.Chirality && !chiral)
    Out(MDOM, "  => No chirality domains for a phase described by symmetry modes or a magnetic space group:"
              " their columns are left out");
  Domain_Lines(MDOM, set, set.Domain_Translations);
  Out(MDOM, "   ");
  const std::string rule = "  " + std::string(85, '=');
  Out(MDOM, rule);
  Out(MDOM, chiral
                ? "  = h      k      l      F2mag      F2-for each domain + F2-for each chirality domain ="
                : "  = h      k      l      F2mag                  F2-for each domain                    =");
  Out(MDOM, rule);
  const int n = std::min(set.Count, st::MAX_DOMAINS);
  // The 31 blanks stand over the columns before the domain values. All D labels come first and
  // then all Ch labels: three chiral domains give D: 1 to D: 3, then Ch: 1 to Ch: 3, 91 characters
  // in all.
  std::string labels = std::string(31, ' ');
  for (int d = 1; d <= n; ++d) labels += "      D:" + fio::format("(i2)", {d});
  if (chiral)
    for (int d = 1; d <= n; ++d) labels += "     Ch:" + fio::format("(i2)", {d});
  Out(MDOM, plat::trimmed(plat::fixed(labels, COLUMN_LABELS_LENGTH)));
}

void Domain_Block(int iph, int ip) {
  const int s = st::Domain_Set_Index(iph);
  // An index outside 1 to MAX_DOMAIN_SETS means the phase has no domain set; the test must come
  // before the set is fetched with that index.
  if (s < 1 || s > st::MAX_DOMAIN_SETS) return;
  const auto& set = st::Magnetic_Domains(s);
  Both(With_Phase(" => Magnetic Domains read for phase:", iph));
  if (set.Chirality) Out(OUT, "    Chirality domains are included for this phase");
  // The listing shows the matrices without translations even for a set that has them; the separate
  // domain file shows them.
  Domain_Lines(OUT, set, false);
  if (st::Hkl(ip) == 10) Domain_Listing_Header(iph, set);
  // An empty set has no populations to report as left out, so the notices below are skipped.
  if (set.Count <= 0) return;
  // The domains act on integrated intensities alone: a powder pattern is
  // calculated without their populations.
  if (std::abs(st::Irf(iph, ip)) != 4 && st::Cry != 4 && !st::Integrated_Pattern(ip)) {
    // Reached only when all three signs of integrated intensities are missing: Irf of 4 or -4, Cry
    // of 4, and a pattern marked as integrated. The run goes on after this notice.
    st::Write_Line_Listed(fio::format("(a,i2,a,i3,a)", {" => Phase", iph, ", pattern", ip,
                                                        ": the MAGDOM domain populations are left out"
                                                        " (domains act on integrated intensities only)"}));
    return;
  }
  // There they act through the magnetic part of the phase (Jbt 1, 10, and
  // -6 but on Laue data): a phase without one, a crystal structure of Jbt 0
  // among them, is calculated as a single domain, twin domains too.
  const int jbt = st::Jbt(iph);
  // Jbt -6 acts on a pattern with Uni 0 but not on one with Uni 10, and Jbt 6 acts on neither.
  const bool acting = std::abs(jbt) == 1 || std::abs(jbt) == 10 || (jbt == -6 && st::Uni(ip) != 10);
  if (acting) return;
  // The twin flag is tested first, so a set with both twin and translation flags is named TWIN.
  const char* command = set.Domain_Twin ? "TWIN" : set.Domain_Translations ? "MAGDOMT" : "MAGDOM";
  st::Write_Line_Listed(fio::format("(a,i2,a,i3,a,a,a,i4,a)",
                                    {" => Phase", iph, ", pattern", ip, ": the ", command,
                                     " domain populations are left out (domains act on the magnetic part of a phase;"
                                     " Jbt =", jbt, " has none)"}));
}

void Profile_Matching_Lines(int iph, int ip) {
  const int jbt = st::Jbt(iph);
  if (std::abs(jbt) == 2) {
    Kind_Lines(" => Profile Matching (fixed scale)", iph);
    // This echo also changes the state of the job: the setting has no phase index, so a single
    // phase with Jbt 2 or -2 sets it to 0 for the others too.
    st::Shift_Convergence_Test = 0;
    Out(OUT, jbt == 2 ? " => Input data if irf=2: Integrated Intensities" : " => Input data if irf=2: F(H)^2");
  }
  if (std::abs(jbt) == 3) {
    Kind_Lines(" => Profile Matching (variable scale)", iph);
    Out(OUT, jbt == 3 ? " => Input data if irf=2: Integrated Intensities" : " => Input data if irf=2: F(H)^2");
    // A refused job: the reason on the screen and in the listing, then the
    // stop of every refusal.
    if (st::Irf(iph, ip) != 2) {
      for (const std::string& line :
           {st::Value_Line("  Illegal JBT and IRF for phase:", iph, 0.0f, 1, std::nullopt),
            std::string("  If ABS(JBT)=3 then IRF must be = 2")}) {
        st::Write_Reason_Line(line);
        Both(line);
      }
      // Jbt -3 with Irf 0 ends here, and with Irf 2 it passes. The Irf 3 line below is therefore
      // never reached by a phase with Jbt 3 or -3.
      st::Stop_Warning(" Program interrupted", 1);
    }
  }
  if (st::Irf(iph, ip) == 3) Out(OUT, " => Reflection list & partial structure factors read from file");
}

void Profile_Function_Line(int iph, int ip) {
  const int npr = st::Phase_Npr(iph, ip);
  // A phase that shares the profile function of the pattern returns here, before the
  // Gauss-Legendre check, so this function prepares nothing for it.
  if (npr == st::Npr(ip) || std::abs(st::Irf(iph, ip)) == 4 || st::Cry == 4) return;
  const std::string line =
      fio::format("(a,i4,a,i2)", {" => The ", npr, "th profile function was selected for phase no. ", iph});
  Both(line);
  // Functions 7 and 12 need the Gauss-Legendre set-up before peaks are calculated; the flag avoids
  // repeating it when it is already there.
  if ((npr == 7 || npr == 12) && !quarzel::asym_shapes::Gl_Ready) quarzel::asym_shapes::Init_Gauss_Legendre();
}

// The time-of-flight shapes (9, 10, 13) take their exponentials from the
// time-of-flight peak parameters, which constant-wavelength and
// energy-dispersive patterns do not have: their peaks take the other shapes.
void Time_Of_Flight_Shape(int iph, int ip) {
  const int npr = st::Phase_Npr(iph, ip);
  // Uni 1 is the time-of-flight case, where these three shapes are allowed: function 9 passes with
  // Uni 1 and stops the run with Uni 0, unless the intensities are integrated.
  if (st::Uni(ip) == 1 || (npr != 9 && npr != 10 && npr != 13)) return;
  // Integrated intensities take no profile.
  if (std::abs(st::Irf(iph, ip)) == 4 || st::Cry == 4) return;
  st::Write_Line(fio::format("(a,i3,a,i3,a,i3,a)", {" => Profile function", npr, " of phase", iph, " in pattern", ip,
                                                    " is a time-of-flight shape: the pattern is not time of flight"}));
  st::Stop_Warning(" Illegal profile function request", 1);
}

// The kinds of phase whose intensity the integrated-intensity least squares
// calculate: those of the Laue path, and those of the other integrated
// patterns (single crystal, flipping ratios, powder integrated intensities).
bool Laue_Kind(int jbt) {
  // The sign of Jbt does not matter here. The list differs from Integrated_Kind in one kind only:
  // 15, the modulated structures, is missing. Profile matching, 2 and 3, is in neither list.
  const int m = std::abs(jbt);
  return jbt == 0 || m == 4 || m == 1 || m == 5 || m == 6 || m == 10;
}

bool Integrated_Kind(int jbt) {
  const int m = std::abs(jbt);
  return jbt == 0 || m == 4 || jbt == 6 || jbt == -6 || m == 1 || m == 5 || m == 10 || m == 15;
}

// Observations of a phase whose kind has no intensity would be fitted
// against nothing it calculated (0, or not at all for profile matching).
void Integrated_Phase_Kind(int iph, int ip) {
  if (std::abs(st::Irf(iph, ip)) != 4) return;
  const int jbt = st::Jbt(iph);
  // Uni 10 selects the Laue list. Jbt 15 thus passes with Uni 0 but stops with Uni 10, and Jbt 2
  // stops with both.
  if (st::Uni(ip) == 10 ? Laue_Kind(jbt) : Integrated_Kind(jbt)) return;
  st::Write_Line(fio::format("(a,i3,a,i4,a,i3,a)",
                             {" => Phase", iph, " (Jbt =", jbt, ") calculates no intensities for pattern", ip,
                              " of integrated intensities"}));
  st::Stop_Warning(" Illegal JBT for integrated intensities", 1);
}

// Runs once for each pattern the phase contributes to. The layer and model lines depend on the
// phase alone, so they are repeated under each such pattern.
void Pattern_Lines(int iph, int ip) {
  Both(fio::format("(a,i3)", {" =>-------> Pattern#", ip}));
  Data_Kind_Lines(iph, ip);
  if (std::abs(st::Irf(iph, ip)) == 4) {
    // Str is indexed by phase only, so one pattern with integrated intensities clears it for the
    // phase in its other patterns too.
    st::Str(iph) = 0;
    Both(With_Phase(" => Integrated intensities or Flipping Ratios as observations for phase: ", iph));
    if (st::Irf(iph, ip) == -4) Both("    Partial Structure Factors, Fp=A+iB, read from file");
    Integrated_Phase_Kind(iph, ip);
  }
  if (st::Jbt(iph) == 0) {
    Out(OUT, " => Crystal Structure Refinement");
    Out(SUM, With_Phase(" => Crystal Structure Refinement for phase:", iph));
  }
  Layer_Lines(iph);
  Model_Kind_Lines(iph);
  Domain_Block(iph, ip);
  // Integrated patterns have no peak profile, so the profile matching lines, the profile function
  // checks and the orientation vector are skipped for them.
  if (st::Integrated_Pattern(ip)) return;
  Profile_Matching_Lines(iph, ip);
  Profile_Function_Line(iph, ip);
  Time_Of_Flight_Shape(iph, ip);
  // Only the vector with second index 1 is echoed.
  Write(OUT, "(a,3f8.4)",
        {" => Preferred orientation vector: ", st::PO_Axis(1, 1, iph, ip), st::PO_Axis(2, 1, iph, ip),
         st::PO_Axis(3, 1, iph, ip)});
}

}  // namespace
}  // namespace prepare_phase

// More than an echo: the calls below can stop the run on a refused combination of Jbt, Irf, Uni
// and profile function, and they reset Str and the convergence setting.
void Phase_Header_Echo(int iph) {
  const std::string rule = " " + std::string(80, '-');
  prepare_phase::Out(prepare_phase::OUT, rule);
  prepare_phase::Write(prepare_phase::OUT, "(a,i2,/,a,a70)", {" => Phase  No.", iph, "      ", st::Phase_Name(iph)});
  prepare_phase::Out(prepare_phase::OUT, rule);
  prepare_phase::Output_File_Notice(iph);
  // A pattern with Contrib 0 is skipped altogether, its checks included, so a combination refused
  // elsewhere does not stop the run there.
  for (int ip = 1; ip <= st::N_Patterns; ++ip)
    if (st::Contrib(iph, ip) != 0) prepare_phase::Pattern_Lines(iph, ip);

  prepare_phase::Write(prepare_phase::OUT, "(/,a,i2)", {" =>-------> Data for PHASE:", iph});
  // Purely magnetic kinds, 1 and 5 with either sign, show the count of moment constraints in third
  // place; the others, mixed kinds such as 10 included, show the angle constraints there.
  const int m = std::abs(st::Jbt(iph));
  if (m == 1 || m == 5)
    prepare_phase::Write(prepare_phase::OUT, "(a,i4,/,a,i4,/,a,i4)",
          {" => Number of atoms: ", st::Nat(iph), " => Number   of   distance    constraints: ", st::Dis(iph),
           " => Number of magnetic moment constraints: ", st::Mom(iph)});
  else
    prepare_phase::Write(prepare_phase::OUT, "(a,i4,/,a,i4,/,a,i4)",
          {" => Number of atoms: ", st::Nat(iph), " => Number of distance  constraints: ", st::Dis(iph),
           " => Number of angle     constraints: ", st::Ang(iph)});
}

void Multiple_Cell_Echo(int iph) {
  const int jdi = st::Jdi(iph);
  // Only Jdi 2 and -2 have a matrix to show. The sign picks the convention named in the text; the
  // numbers are printed as stored in both cases.
  if (std::abs(jdi) != 2) return;
  prepare_phase::Out(prepare_phase::OUT, " => Transformation Matrix for Multiple Cell coordinate calculations: ");
  prepare_phase::Out(prepare_phase::OUT, jdi == 2 ? "    International Tables convention :   (a',b',c') = (a, b, c) . M "
                    : "    Transpose of International Tables convention :   (a',b',c')t = M . (a, b, c)t  ");
  // Each line holds row i of the matrix and then component i of the origin.
  for (int i = 1; i <= 3; ++i)
    prepare_phase::Write(prepare_phase::OUT, "(3f6.1,f8.5)",
          {st::Multi_Cell_Matrix(i, 1, iph), st::Multi_Cell_Matrix(i, 2, iph), st::Multi_Cell_Matrix(i, 3, iph),
           st::Multi_Cell_Origin(i, iph)});
}

// The order of the calls is the order of the sections in the listing. The header comes first, so a
// phase it refuses stops the run before its symmetry and atoms are echoed.
void Phase_Structure_Echo(int iph) {
  Phase_Header_Echo(iph);
  Phase_Symmetry_Echo(iph);
  Atom_Tables_Echo(iph);
  Multiple_Cell_Echo(iph);
  Chemical_Content_Echo(iph);
}

}  // namespace engine::prepare
