// Symbolic names of the refinable parameters, such as X_Fe1_ph1 (x of the
// atom labelled Fe1 in phase 1), Cell_A_ph1_pat2, Kz_2_ph1, Pop_MagD_1_ph1
// or Bck_0_pat1: a word that says what the slot holds, then the phase after
// "_ph" and the pattern after "_pat".
//
// Every builder takes the name field of its caller (a text whose size() is
// its length: 20 characters for NAMPAR, 30 for All_Param_Names), fills it
// with blanks and writes the name from the left, part by part.  A part that
// does not fit is left out with all that follows, and " ..?" is then
// appended after the last character written, as far as the field allows.
#pragma once

#include <string>
#include <string_view>

#include "platform/farray.h"

namespace engine::pcr {

// Names the parameter numbers 1 to n in NAMPAR, each by the first slot that
// carries it: phase by phase its atoms, propagation vectors and domain
// populations, then pattern by pattern the phase parameters of each phase
// and the pattern parameters.  Numbers come from the number tables when the
// codes are decoded, else from the code words.
void Set_Param_Names(int n);

// Builders, one per family of slots.
void Atom_Param_Name(int atom, int slot, int iph, std::string& name);
void Phase_Param_Name(int iph, int slot, int ip, std::string& name);
void Kvec_Param_Name(int iph, int vector, int component, std::string& name);
// kind 1: the population, 2: the chirality population.
void Domain_Param_Name(int iph, int kind, int domain, std::string& name);
void Pattern_Param_Name(int slot, int ip, std::string& name);

// Sets format (a format text of 12 characters for a text, the first number,
// a text and the second number) with the fewest digits for each number: 1,
// 2 or 3 for the first, 1 or 2 for the second.  A first number below 1
// leaves the format as it was.
void Name_With_Numbers(int first, int second, std::string& format);

// Names of all parameters, refined or not, in All_Param_Names; count
// receives the number of names (0 when the list could not be created).
void List_All_Param_Names(int& count);

// The slot that a name designates.  result: the kind (1 pattern parameter,
// 2 atom slot, 3 phase parameter, 4 propagation-vector component, 0 not
// recognised), the slot (the component for kind 4), the atom, the vector,
// the phase and the pattern; fields that do not apply are 0.  status: 0, 1
// for a name not recognised (result all 0), or the status of a number that
// could not be read.  Words are compared whole, without regard to case;
// atom labels exactly.
void Decode_Param_Name(std::string_view name, plat::FVec<int, 6>& result, int& status);

}  // namespace engine::pcr
