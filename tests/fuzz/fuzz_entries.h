// Entry points for hostile input: each takes the bytes of one input, hands
// them to one family of readers as a file of a job folder (or as a text)
// and returns when the reader has refused or taken them.  The fuzz targets
// call one entry each; the replay program runs the committed inputs of every
// entry in the sanitized build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzz {

using Entry = void (*)(const std::uint8_t* data, std::size_t size);

// The PCR file of a job (the file "fuzz.pcr" of the work folder).
void Pcr_File(const std::uint8_t* data, std::size_t size);
// A profile data file; the first byte chooses the layout (Ins).
void Profile_File(const std::uint8_t* data, std::size_t size);
// An integrated-intensity file of a phase; the first byte chooses the file
// layout code.
void Integrated_File(const std::uint8_t* data, std::size_t size);
// A structure file (CIF, SHELX, PCR phase or QRL); the first byte chooses the
// reader.
void Structure_File(const std::uint8_t* data, std::size_t size);
// A magnetic CIF file.
void Magnetic_Cif_File(const std::uint8_t* data, std::size_t size);
// Symmetry and setting texts: operator and magnetic operator texts, space-
// group symbols and generator lists, setting changes of a space group and of
// a magnetic group, and magnetic-group symbols with their setting; the first
// byte chooses the routine.
void Symmetry_Text(const std::uint8_t* data, std::size_t size);

// The entry of a name ("pcr", "profile", "integrated", "structure",
// "mcif", "symmetry"); nullptr for another name.
Entry Entry_Of(std::string_view name);

// The routines of an entry with the number of inputs, since the process
// started, that reached each of them (an input that the entry cannot hand
// to its routine, such as a magnetic setting without its base group, does
// not count); empty for an unknown entry.
std::vector<std::pair<std::string, int>> Reach_Counts(std::string_view entry);

// Makes a work folder of its own and moves into it (once per process); the
// magnetic data base is looked up where DALVERIN names it.
void Enter_Work_Folder();
// Reads the magnetic data base once, so that no input pays for it.
void Warm_Up();

}  // namespace fuzz
