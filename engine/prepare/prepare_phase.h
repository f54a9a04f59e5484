// The head of the phase echo of job preparation: what the program does with
// a phase in each pattern it takes part in, the counts of its atoms and
// constraints, its multiple-cell transformation, and the order in which the
// structural part of the echo of one phase is written.
//
// Output on the run listing ".out" (7) and the summary ".sum" (8); the
// magnetic-domain listing "_mdom.hkl" on channel 30.
#pragma once

namespace engine::prepare {

inline constexpr int DOMAIN_LISTING_CHANNEL = 30;

// The header of phase iph: its number and name, the output-file notice, for
// each pattern it takes part in the data kind, the model kind, the magnetic
// domains (with the header of "_mdom.hkl" when the pattern asks for it), the
// profile-matching and reflection-source lines, its own profile function and
// its preferred-orientation vector; then the counts.  Sets Str of the phase
// to 0 for integrated-intensity observations and switches the job to the
// chi2-change convergence test for profile matching with fixed scale.
// Profile matching with variable scale and a reflection source other than 2
// stops the program.
void Phase_Header_Echo(int iph);

// The transformation matrix and origin shift of the multiple-cell
// calculations of phase iph (only when |Jdi| is 2).
void Multiple_Cell_Echo(int iph);

// The structural echo of phase iph in its order: the header, the symmetry
// report, the atom table, the multiple-cell transformation and the chemical
// content.
void Phase_Structure_Echo(int iph);

}  // namespace engine::prepare
