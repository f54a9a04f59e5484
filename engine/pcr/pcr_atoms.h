// The atom block of a PCR phase: the readers of its line layouts and the
// pieces they share (value and code lines of atom slots, the form-factor
// groups, betas and objects, the range warnings, the propagation-vector
// flags).
//
// Each layout reader reads the nat atoms of phase iph, numbered offset + 1
// to offset + nat, and returns false when the reading must stop (the shared
// error list then holds the report).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace engine::pcr {

// Phase types 0, 2, -2 and 6.
bool Read_Atoms_Common(int iph, int nat, int offset);
// Phase types 10, -10 and -6.
bool Read_Atoms_Multipole(int iph, int nat, int offset);
// Phase types 15 and -15.
bool Read_Atoms_Displacive(int iph, int nat, int offset);
// Phase types 4 and -4.
bool Read_Atoms_Molecule(int iph, int nat, int offset);
// Every other phase type.
bool Read_Atoms_Magnetic(int iph, int nat, int offset);

}  // namespace engine::pcr

namespace engine::pcr::atoms {

// Reads one line of fields reals (at least as many as slots) and stores
// them in the given slots of atom a, in order: the values (xl) or the code
// words (Xl_Mult).  Fields beyond the slots are read and dropped.
bool Value_Line(int a, std::initializer_list<int> slots, int fields = 0);
bool Code_Line(int a, std::initializer_list<int> slots, int fields = 0);
// The same for the slots first to last.
bool Value_Range(int a, int first, int last, int fields = 0);
bool Code_Range(int a, int first, int last, int fields = 0);

// The first value line of an atom: label and species as read (cut to the
// table lengths) into the atom's entries.
void Store_Names(int a, std::string_view label, std::string_view type);
// Atom_Info of atom a from the line just read.
void Take_Atom_Info(int a);
// After the first value line of a common-layout or displacive atom:
// names, Atom_Info, the coordinate, Biso and Occ warnings, and the code
// line of slots 1 to 5.
bool Finish_Position_Line(int iph, int a, std::string_view label, std::string_view type);

// The form-factor groups 1 to n (slots 19 to 18 + 7n) with their code lines.
bool Read_Form_Factor_Groups(int a, int n);
// The beta line (slots 13 to 18), its warnings, and its code line of
// code_fields reals.
bool Read_Betas(int a, int code_fields = 6);
// The object and term lines of a SASH atom; the atom's Spc becomes the
// object's number.
bool Read_Sash_Object(int iph, int a);
bool Is_Sash(int a);

// Range warnings.  The coordinate warning is silenced by the phase's layer
// axis when layer is true; spelled gives the text of the multipole layout.
void Warn_Coordinates(int iph, int a, bool layer = true, bool spelled = false);
void Warn_Biso_Occ(int a);
void Warn_Betas(int a);
void Warn_Moments(int a);

// Marks the propagation vector of a magnetic atom (vector 1 for Vek 0) in
// Kvec_Moment_Flag; false with an error for a vector beyond the table.
bool Mark_Moment_Vector(int iph, int a);

// A count beyond its table: one error line naming the count and the limit.
void Limit_Error(const std::string& what, int value, int limit);

}  // namespace engine::pcr::atoms
