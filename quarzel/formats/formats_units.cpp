/*
 * Reopens a named output file on the unit that already holds it, closing that unit first, or opens
 * it on a fixed unit.
 */
#include "quarzel/formats/formats_units.h"

#include "platform/io.h"

namespace quarzel::formats {

int Open_Write_Unit(std::string_view file_name) {
  int unit = plat::io::unit_of_file(file_name);
  if (unit > 0) plat::io::close(unit);
  if (unit <= 0) unit = FORMATS_WRITE_UNIT;
  plat::io::OpenSpec spec;
  spec.file = file_name;
  spec.status = plat::io::Status::Replace;
  spec.action = plat::io::Action::Write;
  return plat::io::open(unit, spec) == 0 ? unit : -1;
}

}  // namespace quarzel::formats
