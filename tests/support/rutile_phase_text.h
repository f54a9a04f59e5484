// The phase block of a rutile-type job's PCR text (P 42/m n m, Ti at the
// origin, O at x, x, 0), profile function 5 in each of the npatt patterns:
// from the line of dashes to the atoms, with the values and the code texts
// given, written to s in its own format.
#pragma once

#include <ostream>
#include <string>

namespace test_support {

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
