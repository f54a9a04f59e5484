// Pieces of the integrated-intensity listings shared by the agreement
// factors of the monochromatic and the Laue patterns.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fio.h"

namespace engine::sxtal::detail {

// One line of the pattern's reflection file (unit 17): sin(theta)/lambda,
// observed, calculated, sigma, Dif/sig, indices, k number and the note.
struct Profile_Record {
  float s, gobs, gcal, sigma, difsig;
  int h, k, l, ivk;
  std::string info;
};

// A record, or a formatted record, on the unit when it is connected.
void Line(int unit, std::string_view text);
void Put(int unit, std::string_view fmt, std::initializer_list<plat::fio::OutItem> items);

// The number of atoms of the phases before phase t.
int Atom_Offset(int t);

// Open_Job_File(kind, p, n); an open failure stops the program with the
// open-error text.
void Open_Or_Stop(int kind, int p, int n);

// The records in ascending sin(theta)/lambda on unit 17 (when connected):
// f12.5, four values (f12.6 for flipping ratios, else f12.2), 3i4, i5 and
// the note.
void Write_Sorted_Profile_Records(const std::vector<Profile_Record>& records, bool flip);

}  // namespace engine::sxtal::detail
