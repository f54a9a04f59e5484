// The magnetic space-group data base: the 1651 magnetic (Shubnikov) space
// groups in their standard settings, read from "magnetic_data.txt" in the
// folder "Docs" of the installation named by DALVERIN, and its binary copy
// "magnetic_data.bin" in the working directory.
//
// The tables of every group are sized to what the file holds; the fixed
// capacities below are the limits a group may not exceed.  Group g of the
// file is Magnetic_Data_Base[g - 1] (see DB_Group).
#pragma once

#include <string>
#include <vector>

#include "platform/farray.h"

namespace quarzel::magnetic {

inline constexpr int MAGNETIC_DB_GROUPS = 1651;
inline constexpr int MAGNETIC_DB_MAX_OPS = 96;
inline constexpr int MAGNETIC_DB_MAX_LATTICE = 6;
inline constexpr int MAGNETIC_DB_MAX_SITES = 27;
inline constexpr int MAGNETIC_DB_MAX_POSITIONS = 96;

// One operator: point operator number, translation numerators over one
// denominator, time inversion (+1 or -1).
struct DB_Operator {
  int Point = 0;
  plat::FVec<int, 3> Translation{};
  int Denominator = 1;
  int Time_Inversion = 1;
};

// One lattice translation: numerators over one denominator.
struct DB_Translation {
  plat::FVec<int, 3> Vector{};
  int Denominator = 1;
};

// Position M (x,y,z) + t of a Wyckoff site, with moment N (u,v,w).
struct DB_Position {
  plat::FVec<int, 3> Translation{};
  int Denominator = 1;
  plat::FMat<int, 3> Matrix{};
  plat::FMat<int, 3> Moment_Matrix{};
};

struct DB_Site {
  int Position_Count = 0;  // shared by both descriptions (the last read)
  int Multiplicity = 0;
  char Label = ' ';
  std::vector<DB_Position> BNS_Positions;
  std::vector<DB_Position> OG_Positions;  // type 4 only
};

struct DB_Group {
  plat::FVec<int, 2> BNS_Number_Parts{};
  std::string BNS_Number = std::string(12, ' ');
  std::string BNS_Symbol = std::string(14, ' ');
  plat::FVec<int, 3> OG_Number_Parts{};
  std::string OG_Number = std::string(12, ' ');
  std::string OG_Symbol = std::string(14, ' ');
  int Magnetic_Type = 0;
  plat::FMat<int, 3> BNS_OG_Matrix{};  // type 4 only
  plat::FVec<int, 3> BNS_OG_Origin{};
  int BNS_OG_Denominator = 1;
  int Operator_Count = 0;      // shared (the last read)
  int Wyckoff_Site_Count = 0;  // shared (the last read)
  std::vector<DB_Operator> BNS_Ops, OG_Ops;
  std::vector<DB_Translation> BNS_Lattice, OG_Lattice;
  std::vector<DB_Site> Sites;
};

// One point operator of the two point-operator tables.
struct DB_Point_Operator {
  std::string Symbol = std::string(8, ' ');
  std::string Text = std::string(10, ' ');
  plat::FMat<int, 3> Matrix{};
};

extern std::vector<DB_Point_Operator> Nonhex_Point_Ops;  // 48 once read
extern std::vector<DB_Point_Operator> Hex_Point_Ops;     // 24 once read
extern std::vector<DB_Group> Magnetic_Data_Base;        // 1651 once read

extern bool Magnetic_DB_Allocated;  // the tables hold the groups of a read
extern bool Magnetic_DB_Error;
extern std::string Magnetic_DB_Message;  // 256 characters

// Group g (1-based) of the data base; the tables must be filled.
const DB_Group& DB_Group_Of(int g);

// Reserves room for the groups; a second call does nothing.
void Allocate_Magnetic_Data_Base();
// Releases the tables; nothing happens when they are not allocated.
void Deallocate_Magnetic_Data_Base();

// The full path of the data-base file from the value of DALVERIN (trailing
// blanks dropped; one separator before "Docs").
std::string Magnetic_Data_Base_Path(std::string_view installation);

// Reads "magnetic_data.txt"; the outcome is left in Magnetic_DB_Error and
// Magnetic_DB_Message.  A failed read leaves the tables unallocated.
void Read_Magnetic_Data_Base();
// Reads the file unless an earlier call of this routine or of
// Read_Magnetic_Data_Base has filled the tables; the data base is thus read
// once per process.  Returns true when the tables are filled.
bool Load_Magnetic_Data_Base();

// Binary copy in the working directory.  The writer needs filled tables;
// both report failures through Magnetic_DB_Error and Magnetic_DB_Message.
void Write_Magnetic_Data_Binary();
void Read_Magnetic_Data_Binary();

}  // namespace quarzel::magnetic
