// Pieces shared by the atom-table layouts of the phase echo (internal to
// job preparation): lines of atom slots on the run listing and the
// magnetic and rigid-body layouts.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/fio.h"

namespace engine::prepare::rows {

// One formatted write of items on the run listing.
void Write(std::string_view fmt, const std::vector<plat::fio::OutItem>& items);
// A line of a label and the values (or, with codes, the code words) of the
// given slots of atom a, or of the slots first to last.
void Slot_Line(std::string_view fmt, std::string_view label, int a, std::initializer_list<int> slots, bool codes);
void Slot_Range(std::string_view fmt, std::string_view label, int a, int first, int last, bool codes);
// The number of atoms of the phases before phase iph.
int Offset(int iph);

// The header of the magnetic layouts of phase iph (Cartesian, basis
// functions, spherical, helical, conical), or of the rigid-body layout.
void Magnetic_Header(int iph, bool rigid_body);
// The rows of atom a of phase iph in its magnetic layout, and the mark of
// the propagation vector of a magnetic atom.
void Magnetic_Atom(int iph, int a);
// The rows of atom a of a rigid-body phase, then the turn of its angles
// (and of the annealing limits of angles) into radians.
void Rigid_Body_Atom(int a);

}  // namespace engine::prepare::rows
