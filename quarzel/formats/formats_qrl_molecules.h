// Molecule blocks of a QRL text: in the lines of one phase, each "MOLE" or
// "MOLEX" block (a line beginning with "MOLE" once left-adjusted, in any
// case, and the molecule's lines after it) is read by the molecule module's
// reader.  An "XYZ_FRAME" line after a block places that molecule by three
// points P1 P2 P3 (nine numbers in free format after the keyword): its centre
// becomes P3, its orientation the angles in degrees of the frame with z from
// P3 towards P1 and x in the plane of the points on the side of P2, and its
// rotation matrix that of those angles; the molecule is then marked as placed
// and its matrix as computed.
#pragma once

#include <optional>
#include <string>

#include "platform/farray.h"
#include "quarzel/formats/formats_state.h"
#include "quarzel/molecules/molecule_types.h"

namespace quarzel::formats {

// Reads the molecule blocks of phase `phase` (1 when absent) of
// lines(1..nlines), the phases delimited as for Read_QRL_Structure, into the
// crystal, whose cell must be set.  Without any block in the phase nothing
// changes, the error state included.  Otherwise the crystal's molecules are
// replaced; when a block cannot be read the molecule module's message is
// copied into the module's error state and the crystal keeps the molecules
// read before it.  A frame line without nine numbers, or with points that
// span no frame, is passed over.
void Read_QRL_Molecules(const plat::FArray<std::string, 1>& lines, int nlines,
                        molecules::Molecular_Crystal_Type& crystal,
                        std::optional<int> phase = std::nullopt);

}  // namespace quarzel::formats
