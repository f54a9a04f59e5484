// The profile file ".prf" in columns of eight, and the pieces that the other
// pattern files share with it: the title line with the cell text of phase 1,
// the decimals chosen by the largest intensity, the unpacked identity of a
// reflection and the test of an abscissa against the excluded regions.
#pragma once

#include <string>

namespace engine::output {

// Writes unit 17, which the caller opens and closes.
void Write_Prf_Columns(int pattern, int n_kvectors, int n_reflections, float zero, float ymax);

// The title of the job (from its fifth character when it begins with
// "COMM"), two blanks and the cell text of phase 1 with the symbol of
// phase 1 and the sample temperature of pattern 1; no trailing blanks.
std::string Prf_Title_Line();

// Decimals of the seven-character profile fields: 4 below 100, 3 below
// 1000, 2 below 10000, 1 below 100000, else 0.
int Profile_Decimals(double ymax);

// A packed reflection identity read as an unsigned 32-bit number.
struct Packed_Identity {
  int phase = 0;  // bits 27 to 31
  int kind = 0;   // bits 24 to 26
  int h = 0, k = 0, l = 0;
  long long value = 0;  // the whole identity, unsigned
};
Packed_Identity Unpack_Identity(int irefs);

// True when x lies in an excluded region of the pattern, limits included.
bool In_Excluded_Region(int pattern, float x);

}  // namespace engine::output
