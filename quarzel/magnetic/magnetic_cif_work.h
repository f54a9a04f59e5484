// Working state of one magnetic CIF reading, shared by the pass over the
// lines and the building of the records.  Internal to the reader.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/farray.h"
#include "quarzel/atoms/atom_types.h"
#include "quarzel/magnetic/magnetic_group.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace quarzel::magnetic::mcif {

inline constexpr int LINE_LENGTH = 132;
inline constexpr int MAX_WORDS = 15;

struct Work {
  std::string file_name;
  std::vector<std::string> lines;  // the file, tabs turned into blanks

  // Collected data lines (each 132 characters).  The operator loops share
  // one list with a count per form; the centring loops share another.
  std::vector<std::string> op_lines;
  int n_old_ops = 0;
  int n_new_ops = 0;
  std::vector<std::string> centring_lines;
  std::vector<std::string> atom_lines;
  std::vector<std::string> moment_lines;
  std::vector<std::string> kvec_lines;
  std::vector<std::string> irrep_lines;
  std::vector<std::string> atom_type_lines;
  std::vector<std::string> constraint_lines;

  // Columns (1-based word numbers, 0 absent).
  int irrep_dimension = 0, irrep_small_dimension = 0, irrep_direction = 0, irrep_action = 0,
      irrep_modes = 0, irrep_presence = 0;
  int atom_type = 0, atom_x = 0, atom_y = 0, atom_z = 0, atom_u = 0, atom_b = 0, atom_occupancy = 0,
      atom_multiplicity = 0, atom_wyckoff = 0;
  int moment_words = 4;  // words of a moment line: label, three components, further columns

  bool kvec_kxkykz = false;
  bool centring_without_moments = false;

  plat::FVec<float, 3> edges{}, angles{}, edge_sigmas{}, angle_sigmas{};
};

// Splits line into at most MAX_WORDS blank-separated words (a double-quoted
// group is one word), kept whole.  words(i) for i beyond count is blank.
struct Words {
  plat::FArray<std::string, 1> w{plat::FArray<std::string, 1>({plat::Bounds{1, MAX_WORDS}},
                                                              std::string(LINE_LENGTH, ' '))};
  int count = 0;
  void split(std::string_view line);
  // Word i trimmed ("" beyond the words read or for i < 1).
  std::string_view operator()(int i) const;
};

// Building phase: cell, operators, reduction, representations, propagation
// vectors, atoms, moments, constraints, atom types and form factors.
void Build_Records(Work& work, cell::Cell_Type& cell, Magnetic_Space_Group_Type& group,
                   atoms::Magnetic_Atom_List_Type& atoms);

}  // namespace quarzel::magnetic::mcif
