/*
 * Holds the quadrature tables, shared by all threads, and one peak set-up per thread, so threads
 * working on different peaks don't overwrite each other's.
 */
#include "quarzel/profiles/asym_state.h"

namespace quarzel::asym_shapes {

plat::FArray<float, 1> Gl_Abscissa({plat::Bounds{0, GL_TABLE_LAST}});
plat::FArray<float, 1> Gl_Weight({plat::Bounds{0, GL_TABLE_LAST}});
const plat::FVec<int, GL_RULES> Gl_Set_Points{
    {6, 10, 20, 40, 60, 80, 100, 150, 200, 300, 400, 600, 800, 1000}};
// Running sum of Gl_Set_Points/2, so both lists must change together: 3 + 10/2 = 8, and the last
// rule ends at 1383 + 500 = 1883.
const plat::FVec<int, GL_RULES> Gl_Set_First{
    {0, 3, 8, 18, 38, 68, 108, 158, 233, 333, 483, 683, 983, 1383}};
bool Gl_Ready = false;
thread_local Asym_Cache_Type Asym_Cache;

}  // namespace quarzel::asym_shapes
