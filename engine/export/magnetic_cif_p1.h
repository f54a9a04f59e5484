// Pieces of the P1 magnetic CIF writer (not part of the module's interface;
// the tests and the benchmark call them): the supercell of a phase, the
// translation list, the expansion of the phase's atoms with their moments,
// the reduction into the supercell and the removal of the atoms that fall on
// one site.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace engine::exports::p1_mcif {

// Two reduced positions are one site when the sum of the absolute
// differences of their coordinates, taken modulo whole cells, is at most
// this.
inline constexpr float SAME_SITE = 0.001f;
// Largest number of generated atoms the writer accepts; a larger supercell
// gets a warning line and no file.
inline constexpr std::size_t MAX_GENERATED = 50000000;

// Propagation vectors used (their count and labels), the multipliers of the
// cell, the translation counts along the axes and the divisors of the
// positions (the multipliers of the supercell).
struct Supercell {
  int nk = 1;
  std::vector<std::string> labels;
  std::array<int, 3> multipliers{1, 1, 1};
  std::array<int, 3> counts{1, 1, 1};
  std::array<int, 3> divisors{1, 1, 1};
};
// Multipliers below 1 count as 1 (with a warning line).
Supercell Supercell_Of(int phase, std::optional<std::array<int, 3>> multipliers);

using Point = std::array<float, 3>;
// Lattice translations 0 .. count - 1 along each axis (first axis slowest),
// each followed by its copies moved by the centring vectors of the lattice
// letter (first character of the space-group symbol).
std::vector<Point> Translation_List(char lattice, const std::array<int, 3>& counts);
// The length of that list.
double Translation_Count(char lattice, const std::array<int, 3>& counts);

struct Generated_Atom {
  Point x;     // position, later reduced into the supercell
  Point m;     // moment along the cell axes of the phase
  int source;  // atom number it comes from
};
// Number of atoms the expansion of the phase generates with that many
// translations.
double Generated_Count(int phase, int atom_offset, double translations);
// Expands the atoms of the phase with its operators, the inversion partner
// of a centrosymmetric phase and the translations, with the moment of each
// generated atom (appended to out).
void Expand_Atoms(int phase, int atom_offset, const std::vector<Point>& translations,
                  std::vector<Generated_Atom>& out);
// Divides every position by the divisors and reduces it into [0, 1).
void Reduce_Positions(std::vector<Generated_Atom>& atoms, const std::array<int, 3>& divisors);
// Kept flags: an atom is kept unless an earlier kept atom lies on its site.
// Kept_Atoms finds the neighbours by binning the rounded positions (about
// linear time); the pairwise form compares every pair (the reference of the
// tests and of the benchmark).
std::vector<char> Kept_Atoms(const std::vector<Generated_Atom>& atoms);
std::vector<char> Kept_Atoms_Pairwise(const std::vector<Generated_Atom>& atoms);

// Labels of the kept atoms: the source label, "_" and a counter per label.
std::vector<std::string> Site_Labels(const std::vector<Generated_Atom>& atoms, const std::vector<char>& kept);
// The 4-character type symbol of an atom type ("MFE3" gives "Fe  ").
std::string Type_Symbol(std::string_view type);

}  // namespace engine::exports::p1_mcif
