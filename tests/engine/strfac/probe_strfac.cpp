// Reads jobs from standard input and prints the crystal structure factor of
// each reflection.  A job is
//
//   GROUP <Hall symbol>
//   CELL a b c alpha beta gamma
//   RAD <Jtyp>                      (0 X-rays, 1 neutrons, 4 electrons)
//   SPECIES a1 b1 a2 b2 a3 b3 a4 b4 c f0 Z f' f''   (one line per species)
//   ATOM x y z B occ b11 b22 b33 b12 b13 b23 species
//   HKL h k l stl2                  (one line per reflection)
//   END
//
// and prints "PHASE nsym cen fmult f2mult", then per reflection
// "h k l Fsq ASFA BSFA PHASEN", or "BADGROUP" when the group fails.
#include "engine/strfac/crystal_strfac.h"
#include "engine/strfac/strfac_probe_input.h"

namespace st = engine::state;

int main() {
  return strfac_test::Crystal_Strfac_Probe(
      [](int iref, const plat::FVec<float, 3>& h, float stl2, float& fsq) {
        engine::strfac::StrFac_Crystal_Models(1, iref, 1, st::Nsym(1), st::Nat(1), 0, st::Cen(1), h,
                                              stl2, fsq);
      });
}
