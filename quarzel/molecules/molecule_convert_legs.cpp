// Conversions between spherical, fractional and Z-matrix coordinates, each
// in two legs through Cartesian coordinates.
#include <string>
#include <string_view>

#include "quarzel/molecules/molecule_convert.h"
#include "quarzel/molecules/molecule_convert_frame.h"

namespace quarzel::molecules {

namespace {

using convert_detail::Conversion;
using convert_detail::convert_molecule;
using convert_detail::no_check;

// Runs the two legs on the work copy.  The error state is cleared before
// each leg so that only the leg's own failure counts; a failure replaces
// the leg's message by the routine's own for that leg.
template <typename First, typename Second>
void two_legs(const Conversion& conv, std::string_view routine, Molecule_Type& molecule,
              Molecule_Type* output, First first, Second second) {
  // Each leg is itself a full conversion that works in place on w, testing the letter and
  // delivering back into w. The letter is therefore changed by the legs, not here, and the second
  // leg relies on the first having left "C".
  convert_molecule(conv, molecule, output, no_check, [&](Molecule_Type& w) {
    Clear_Molecule_Error();
    first(w);
    // The legs return nothing, so the flag is the only sign of their outcome.
    if (Error_Flag) {
      // Details in the leg's message, such as the label of a badly connected atom, are lost here.
      Set_Molecule_Error("Error in " + std::string(routine) + ": Intermediate procedure fail (I)!");
      return false;
    }
    Clear_Molecule_Error();
    second(w);
    if (Error_Flag) {
      Set_Molecule_Error("Error in " + std::string(routine) +
                         ": Intermediate procedure fail (II)!");
      return false;
    }
    return true;
  });
}

}  // namespace

// The cell may be null and is passed on as it is. Any connectivity search in the second leg works
// on the private copy, so the caller's molecule gets its result only through delivery.
void Spherical_to_Zmatrix(Molecule_Type& molecule, Molecule_Type* output,
                          const cell::Cell_Type* cell) {
  static constexpr Conversion conv{
      "S", "Error in Spherical_to_ZMatrix: the input molecule is not in Spherical coordinates",
      "Error in Spherical_to_ZMatrix: No atoms are defined"};
  two_legs(
      conv, "Spherical_to_Zmatrix", molecule, output,
      [](Molecule_Type& w) { Spherical_to_Cartesian(w); },
      [cell](Molecule_Type& w) { Cartesian_to_Zmatrix(w, nullptr, cell); });
}

// An unplaced molecule gets through the first leg and is then refused by the second, so it is
// reported as a failure of leg (II).
void Zmatrix_to_Fractional(Molecule_Type& molecule, const cell::Cell_Type& cell,
                           Molecule_Type* output) {
  static constexpr Conversion conv{
      "Z", "Error in Zmatrix_to_Fractional: the input molecule is not in Zmatrix coordinates",
      "Error in Zmatrix_to_Fractional: No atoms found"};
  two_legs(
      conv, "Zmatrix_to_Fractional", molecule, output,
      [](Molecule_Type& w) { Zmatrix_to_Cartesian(w); },
      [&cell](Molecule_Type& w) { Cartesian_to_Fractional(w, cell); });
}

// Needs a placed molecule, as the second leg adds Centre: an atom with r = 0 ends up exactly at
// Centre.
void Spherical_to_Fractional(Molecule_Type& molecule, const cell::Cell_Type& cell,
                             Molecule_Type* output) {
  static constexpr Conversion conv{
      "S", "Error in Spherical_to_Fractional: the input molecule is not in Spherical coordinates",
      "Error in Spherical_to_Fractional: No atoms are defined"};
  two_legs(
      conv, "Spherical_to_Fractional", molecule, output,
      [](Molecule_Type& w) { Spherical_to_Cartesian(w); },
      [&cell](Molecule_Type& w) { Cartesian_to_Fractional(w, cell); });
}

// Neither leg uses the cell, Centre or rotation, so the placement passes through unchanged. Atom
// 1, put at the origin by the first leg, comes out with r = 0.
void Zmatrix_to_Spherical(Molecule_Type& molecule, Molecule_Type* output) {
  static constexpr Conversion conv{
      "Z", "Error in Zmatrix_to_Spherical: the input molecule is not in Zmatrix coordinates",
      "Error in Zmatrix_to_Spherical: No atoms found"};
  two_legs(
      conv, "Zmatrix_to_Spherical", molecule, output,
      [](Molecule_Type& w) { Zmatrix_to_Cartesian(w); },
      [](Molecule_Type& w) { Cartesian_to_Spherical(w); });
}

// For a placed molecule the distances are measured from Centre. An unplaced one is first brought
// into the standard orientation, so its angles refer to that frame, and a failure to orient it is
// reported as leg (I).
void Fractional_to_Spherical(Molecule_Type& molecule, const cell::Cell_Type& cell,
                             Molecule_Type* output) {
  static constexpr Conversion conv{
      "F", "Error in Fractional_to_Spherical: the input molecule is not in Fractional coordinates",
      "Error in Fractional_to_Spherical: No atoms are defined"};
  two_legs(
      conv, "Fractional_to_Spherical", molecule, output,
      [&cell](Molecule_Type& w) { Fractional_to_Cartesian(w, cell); },
      [](Molecule_Type& w) { Cartesian_to_Spherical(w); });
}

// Both legs must get the same cell: the first expresses a placed molecule relative to its Centre,
// and the second uses the cell to move Centre to where atom 1 lay.
void Fractional_to_Zmatrix(Molecule_Type& molecule, const cell::Cell_Type& cell,
                           Molecule_Type* output) {
  static constexpr Conversion conv{
      "F", "Error in Fractional_to_Zmatrix: the input molecule is not in Fractional coordinates",
      "Error in Fractional_to_Zmatrix: No atoms are defined"};
  two_legs(
      conv, "Fractional_to_Zmatrix", molecule, output,
      [&cell](Molecule_Type& w) { Fractional_to_Cartesian(w, cell); },
      [&cell](Molecule_Type& w) { Cartesian_to_Zmatrix(w, nullptr, &cell); });
}

}  // namespace quarzel::molecules
