// Pieces of the PCR text of a rutile-type job (P 42/m n m, Ti at the
// origin, O at x, x, 0) of npatt X-ray patterns (Cu K-alpha1, profile
// function 5), every one reading the data file rut.dat, written to s in its
// own format.
#pragma once

#include <ostream>
#include <string>

namespace test_support {

// From the title to the range of every pattern: each pattern with job
// line value job; Opt opt, ncy cycles of convergence limit eps.
inline void Rutile_Job_Head(std::ostream& s, const std::string& title, int npatt, int job, int opt, int ncy,
                            double eps, double thmin, double step, double thmax) {
  const auto each = [&](const std::string& line) {
    for (int p = 1; p <= npatt; ++p) s << line;
  };
  s << title << "\n" << "NPATT    " << npatt;
  each("    1");
  s << "\nW_PAT";
  each("  1.0");
  s << "\n!Nph Dum Ias Nre Cry Opt Aut\n   1   0   0   0   0   " << opt << "   0\n"
    << "!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int\n";
  each("   " + std::to_string(job) + "   5   0   0   0   0   0   0   0   0   0   0   0   0\n");
  s << "! Files => DAT-file: rut\n";
  each("rut.dat\n");
  s << "!Mat Pcr NLI Rpa Sym Sho\n   0   0   0   0   0   0\n"
    << "!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana\n";
  each("   0   0   0   0   0   0   0   0   0   0   0\n");
  s << "! lambda1 Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR\n";
  each(" 1.54056 1.54056 0.0 65.0 8.0 0.0 0.0 30.0 0.0 0.0\n");
  s << "!NCY  Eps  R_at  R_an  R_pr  R_gl\n  " << ncy << " " << eps << " 1.0 1.0 1.0 1.0\n"
    << "!   Thmin       Step       Thmax    PSD    Sent0\n";
  for (int p = 1; p <= npatt; ++p) s << "  " << thmin << " " << step << " " << thmax << " 0.0 0.0\n";
}

// The phase block: from the line of dashes to the atoms, with the values
// and the code texts given.
inline void Rutile_Phase_Block(std::ostream& s, int npatt, double b_ti, double x, double b_o,
                               const std::string& code_b_ti, const std::string& code_x,
                               const std::string& code_b_o) {
  s << "!-------------------------------------------------------------------------------\n"
    << "TiO2\n!\n!Nat Dis Ang Jbt Isy Str Furth       ATZ    Nvk More\n"
    << "   2   0   0   0   0   0   0       0.000    0   0\n"
    << "!Contributions (0/1) of this phase to the patterns\n";
  for (int p = 1; p <= npatt; ++p) s << " 1";
  s << "\n";
  for (int p = 1; p <= npatt; ++p)
    s << "!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  " << p << "\n   0   5   0   0   0\n"
      << "!     Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#  " << p << "\n"
      << "  0.000  0.000  1.000  1.000  0.000  0.000  0.000\n";
  s << "P 42/m n m               <--Space group symbol\n"
    << "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes\n"
    << "Ti     TI      0.00000  0.00000  0.00000  " << b_ti << "  0.12500   0   0   0    0\n"
    << "                  0.00     0.00     0.00  " << code_b_ti << "      0.00\n"
    << "O      O       " << x << "  " << x << "  0.00000  " << b_o << "  0.25000   0   0   0    0\n"
    << "               " << code_x << "  " << code_x << "     0.00  " << code_b_o << "      0.00\n";
}

}  // namespace test_support
