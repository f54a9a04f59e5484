/*
 * Holds the module's error state and brings molecule and crystal records to a known start before
 * they are filled. Sizing a crystal resets each of its molecules through the single-molecule
 * reset, without atoms, so each must be sized for its own atoms afterwards.
 */
#include "quarzel/molecules/molecule_types.h"

#include "platform/ftext.h"
#include "quarzel/formats/geometry_primitives.h"

namespace quarzel::molecules {

// Stays set until cleared, so a caller clears it before a step whose outcome it will test.
bool Error_Flag = false;
std::string Error_Message(150, ' ');

void Clear_Molecule_Error() {
  Error_Flag = false;
  Error_Message.assign(150, ' ');
}

void Set_Molecule_Error(std::string_view msg) {
  Error_Flag = true;
  Error_Message = plat::fixed(msg, 150);
}

void Allocate_Molecule(Molecule_Type& molecule, std::optional<int> n) {
  // Replacing the whole record first means no array of an earlier size survives, even when the
  // count is absent and the function returns early below.
  molecule = Molecule_Type{};
  molecule.Molecule_Name.assign(MOLECULE_NAME_LENGTH, ' ');
  molecule.Angles_Type.assign(1, ' ');
  molecule.Coordinates_Type.assign(1, ' ');
  molecule.Thermal_Type.assign(3, ' ');
  if (!n || *n <= 0) return;
  const int na = *n;
  molecule.N_Atoms = na;
  molecule.Atom_Label.reshape({plat::Bounds{1, na}}, std::string(ATOM_LABEL_LENGTH, ' '));
  molecule.Atom_Species.reshape({plat::Bounds{1, na}}, std::string(ATOM_SPECIES_LENGTH, ' '));
  molecule.Atom_Reserved_1.resize(na);
  molecule.Atom_Reserved_2.resize(2, na);
  molecule.Atom_Coordinates.resize(3, na);
  molecule.Coordinates_Codes.resize(3, na);
  molecule.Coordinates_Int_Codes.resize(3, na);
  molecule.Atom_Biso.resize(na);
  molecule.Biso_Codes.resize(na);
  molecule.Biso_Int_Codes.resize(na);
  molecule.Atom_Occupancy.resize(na);
  molecule.Occupancy_Codes.resize(na);
  molecule.Occupancy_Int_Codes.resize(na);
  molecule.Atom_Reserved_3.resize(na);
  molecule.Atom_Reserved_4.resize(10, na);
  molecule.Atom_Reserved_5.resize(10, na);
  molecule.Atom_Connectivity.resize(3, na);
}

void Allocate_Molecular_Crystal(Molecular_Crystal_Type& crystal, std::optional<int> free_count,
                                std::optional<int> mol_count) {
  crystal = Molecular_Crystal_Type{};
  if (mol_count && *mol_count > 0) {
    crystal.N_Mol = *mol_count;
    crystal.Molecules.resize(*mol_count);
    // The resized elements are default records with zero bytes in their texts; this call puts
    // blanks there.
    for (auto& cell : crystal.Molecules.storage()) Allocate_Molecule(cell);
  }
  if (free_count && *free_count > 0) {
    crystal.N_Free = *free_count;
    crystal.Free_Atoms.resize(*free_count);
    for (auto& atom : crystal.Free_Atoms.storage()) atoms::Init_Atom_Record(atom);
  }
}

void Euler_Rotation_Matrix(std::string_view mode, float angle_1, float angle_2, float angle_3,
                           FMat<float, 3>& matrix) {
  float u1 = angle_1, u3 = angle_3;
  // With "E" the angles 30, 40, 50 become 120, 40, -40. A lower-case "e" or an empty mode leaves
  // them unchanged.
  if (!mode.empty() && mode.front() == 'E') {
    u1 = angle_1 + 90.0f;
    u3 = angle_3 - 90.0f;
  }
  matrix = geometry::Euler_Angles_To_Matrix(u1, angle_2, u3, "D");
}

}  // namespace quarzel::molecules
