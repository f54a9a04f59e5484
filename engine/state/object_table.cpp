/*
 * Holds the shared object table; the reset clears flags only, leaving each record's values in
 * place.
 */
#include "engine/state/object_table.h"

namespace engine::state {

Object_Table_Type Object_Table{};

void Reset_Object_Table() {
  for (int i = 1; i <= OBJECT_TABLE_SIZE; ++i) Object_Table.Records(i).Set_Up = false;
  Object_Table.Cycle = -1;
  Object_Table.Cycle_Recorded = false;
}

}  // namespace engine::state
