// The CIF powder-profile template: the records with their trailing blanks,
// the block identifier, and a file already open on some unit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/io.h"
#include "quarzel/formats/formats_cif_profile.h"
#include "tests/support/file_records.h"

namespace qf = quarzel::formats;

// Writes the template for a block number of 0, a positive and a negative one, and compares every
// record with its trailing blanks. Zero stands for no number and gives "?"; other numbers are
// right-aligned, so 7 and -12 end in the same column.
TEST(CifProfile, RecordsAndBlockIdentifier) {
  const std::string name = "cif_profile_test.cif";
  const std::string pad78 = std::string(78, ' ');
  // Fills a record to 78 characters. The text must not be longer than that, or substr throws.
  auto padded = [&](const std::string& s) { return s + pad78.substr(s.size()); };
  for (int block : {0, 7, -12}) {
    qf::Write_CIF_Profile(name, block);
    const std::vector<std::string> want = {
        "data_profile",
        " ",
        block == 0 ? "_pd_block_id      ?"
                   : block == 7 ? "_pd_block_id         7" : "_pd_block_id       -12",
        " ",
        "loop_",
        "_pd_proc_point_id",
        "_pd_proc_2theta_corrected             # one of ",
        "_pd_proc_energy_incident              # these ",
        "_pd_proc_d_spacing                    # three",
        "_pd_proc_intensity_net",
        "_pd_calc_intensity_net ",
        "_pd_proc_ls_weight      ",
        "?     ?     ?     ?     ?     ?     ?",
        " ",
        padded("# The following lines are used to test the character set of files sent by"),
        padded("# network email or other means. They are not part of the CIF data set."),
        padded("# abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),
        "# !@#$%^&*()_+{}:\"~<>?|\\-=[];'`,./ "};
    EXPECT_EQ(test_support::file_records(name), want) << block;
  }
  // 35 characters include the blank that ends the record.
  EXPECT_EQ(test_support::file_records(name).back().size(), 35u);

  // Already open on unit 33 with other text: rewritten from its start there.
  plat::io::OpenSpec spec;
  spec.file = name;
  spec.status = plat::io::Status::Replace;
  spec.action = plat::io::Action::Write;
  ASSERT_EQ(plat::io::open(33, spec), 0);
  // Forty records are more than the 18 of the template, so any old text left behind would show in
  // the count below.
  for (int k = 0; k < 40; ++k) plat::io::write_record(33, "old text of the file");
  qf::Write_CIF_Profile(name, 0);
  // The writer also closes the unit on which it found the file, so a caller cannot go on writing
  // there.
  EXPECT_FALSE(plat::io::is_connected(33));
  EXPECT_FALSE(plat::io::is_connected(61));
  const std::vector<std::string> got = test_support::file_records(name);
  ASSERT_EQ(got.size(), 18u);
  EXPECT_EQ(got[0], "data_profile");
  std::remove(name.c_str());
}
