/*
 * Writes an empty powder-profile block as a run of fixed records on one unit, which is opened
 * first and closed last; if the open gives a negative unit, nothing is written.
 */
#include "quarzel/formats/formats_cif_profile.h"

#include <string>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/formats/formats_units.h"

namespace quarzel::formats {

void Write_CIF_Profile(std::string_view file_name, int block) {
  const int unit = Open_Write_Unit(file_name);
  if (unit < 0) return;
  auto put = [unit](std::string_view text) { plat::io::write_record(unit, text); };
  put("data_profile");
  put(" ");
  // Block 7 is written right-aligned in three columns, as "  7" after the padded name.
  if (block == 0) put("_pd_block_id      ?");
  else plat::fio::write(unit, "(a,i3)", {"_pd_block_id       ", block});
  put(" ");
  // Seven names head the loop, so the placeholder row needs seven "?"; a name added here needs
  // another "?" there.
  for (std::string_view t : {"loop_", "_pd_proc_point_id",
                             "_pd_proc_2theta_corrected             # one of ",
                             "_pd_proc_energy_incident              # these ",
                             "_pd_proc_d_spacing                    # three",
                             "_pd_proc_intensity_net", "_pd_calc_intensity_net ",
                             "_pd_proc_ls_weight      ", "?     ?     ?     ?     ?     ?     ?",
                             " "})
    put(t);
  for (std::string_view t : CIF_CHARSET_NOTICE) put(plat::fixed(t, 78));
  put(plat::fixed("# abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 78));
  put("# !@#$%^&*()_+{}:\"~<>?|\\-=[];'`,./ ");
  plat::io::close(unit);
}

}  // namespace quarzel::formats
