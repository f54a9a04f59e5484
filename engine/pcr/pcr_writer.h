// The PCR file written back with the refined values.
// Not in this build yet: the routine stops the program with a line naming
// itself.
#pragma once

namespace engine::pcr {

// Writes the job as a PCR file with the refined values: on unit 1 (rewound)
// when Pcr is 1, otherwise to the job's ".new" file (unit 19).  The caller
// closes unit 1 afterwards.  A write that fails sets Writer_Error_Flag.
void Write_PCR_File();

// Set by Write_PCR_File when it could not write the whole file.
extern bool Writer_Error_Flag;

}  // namespace engine::pcr
