// The viewer structure files of the phases (Write_Viewer_File and
// Write_Domain_Files are declared with the other exporters in
// structure_exports.h): the text of the matrix that acts on magnetic
// moments, and the files rewritten after every refinement cycle.
#pragma once

#include <string>

#include "platform/farray.h"

namespace engine::exports {

// The operator text of t' R with a zero translation, with x, y, z written
// u, v, w, where t' is the time-reversal sign t, negated for an improper
// rotation; fills text from the left within its length.
void Symop_To_Magnetic_String(const plat::FMat<int, 3>& rot, int t, std::string& text);

// The viewer files of all phases after a cycle: "<job><n>.dvs" on unit
// 130 + n, a magnetic phase named "magph<n>" by an earlier phase appended to
// that phase's file; every viewer unit is closed at the end.
void Write_Cycle_Viewer_Files();

}  // namespace engine::exports
