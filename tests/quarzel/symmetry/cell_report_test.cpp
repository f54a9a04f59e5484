// The cell report and the binary cell record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/io.h"
#include "quarzel/symmetry/cell_report.h"
#include "unit_file_fixture.h"

namespace qc = quarzel::cell;
namespace io = plat::io;
using plat::FVec;

namespace {

using V3 = FVec<float, 3>;

// Each test that reads or writes a binary record first connects a file with the fixture's open(),
// then passes unit 31 to the cell routines, so the two must agree on that number.
class CellReport : public symtest::Unit_File_Test {
 protected:
  std::vector<std::string> report_lines(const qc::Cell_Type& c) {
    return lines_written([&](int u) { qc::Write_Cell_Info(c, u); });
  }
};

// A cube of edge 5 keeps the expected numbers short: volume 125, reciprocal edges 1/5 = 0.2,
// reciprocal volume 1/125 = 0.008. Frame "A" differs from the "C" obtained when no frame is given,
// so a lost letter would show.
qc::Cell_Type placeholder() {
  qc::Cell_Type c;
  qc::Set_Cell_Metrics(V3{{5, 5, 5}}, V3{{90, 90, 90}}, c, "A");
  return c;
}

TEST_F(CellReport, TextBlock) {
  const std::vector<std::string> l = report_lines(placeholder());
  // Fatal on purpose: the fixed indices below would run past the vector if the report were
  // shorter.
  ASSERT_EQ(l.size(), 36u);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], "        Metric information:");
  EXPECT_EQ(l[2], "        -------------------");
  EXPECT_EQ(l[4], " => Direct cell parameters:");
  EXPECT_EQ(l[6], "         a =       5.0000      b =       5.0000      c =       5.0000");
  EXPECT_EQ(l[7], "     alpha =       90.000   beta =       90.000  gamma =       90.000");
  EXPECT_EQ(l[8], "                        Direct Cell Volume =     125.0000");
  EXPECT_EQ(l[10], " => Reciprocal cell parameters:");
  EXPECT_EQ(l[12], "         a*=     0.200000      b*=     0.200000      c*=     0.200000");
  EXPECT_EQ(l[13], "     alpha*=       90.000   beta*=       90.000  gamma*=       90.000");
  EXPECT_EQ(l[14], "                    Reciprocal Cell Volume =   0.00800000");
  EXPECT_EQ(l[16], " => Direct and Reciprocal Metric Tensors:");
  EXPECT_EQ(l[18], "                   GD                                       GR");
  // A row holds both tensors: three 12-character fields for GD (columns 0 to 35), then GR from
  // column 36, whose first field has six extra blanks. That gives 36 + 18 + 12 + 12 = 78
  // characters. The values are 5 * 5 = 25 and 1/25 = 0.04.
  EXPECT_EQ(l[19].substr(0, 12), "     25.0000");
  EXPECT_EQ(l[19].substr(36, 18), "          0.040000");
  EXPECT_EQ(l[19].size(), 78u);
  EXPECT_EQ(l[23], " =>  Cartesian frame: x // a; y is in the ab-plane; z is x ^ y   ");
  EXPECT_EQ(l[25], "     Crystal_to_Orthonormal_Matrix              Orthonormal_to_Crystal Matrix");
  EXPECT_EQ(l[26], "              Cr_Orth_cel                               Orth_Cr_cel  ");
  EXPECT_EQ(l[27].substr(0, 12), "      5.0000");
  EXPECT_EQ(l[31], "     Busing-Levy B-matrix: Hc=B.H            Inverse of the Busing-Levy B-matrix");
  EXPECT_EQ(l[32], "                BL_M                                      BL_Minv  ");
  EXPECT_EQ(l[33].substr(0, 12), "    0.200000");
  EXPECT_EQ(l[33].substr(36, 18), "            5.0000");

  qc::Cell_Type big;
  // The volume is 200 * 250 * 200 = 10000000, which needs 13 characters with four decimals. The
  // field has 12, so it is filled with asterisks. Leaving out the frame argument also covers the
  // default frame text.
  qc::Set_Cell_Metrics(V3{{200, 250, 200}}, V3{{90, 90, 90}}, big);
  const std::vector<std::string> b = report_lines(big);
  EXPECT_EQ(b[8], "                        Direct Cell Volume = ************");
  EXPECT_EQ(b[23], " =>  Cartesian frame: z // c; y is in the bc-plane; x is y ^ z   ");
}

TEST_F(CellReport, StandardOutputWithoutAChannel) {
  const std::string f = path("stdout.txt");
  std::FILE* out = std::fopen(f.c_str(), "w");
  ASSERT_NE(out, nullptr);
  io::redirect_standard(6, out);
  qc::Write_Cell_Info(placeholder());
  // Undo the redirection before closing the file, or unit 6 would keep pointing at a closed stream
  // for later output.
  io::redirect_standard(6, nullptr);
  std::fclose(out);
  const std::vector<std::string> lines = lines_of(f);
  ASSERT_EQ(lines.size(), 36u);
  EXPECT_EQ(lines[1], "        Metric information:");
}

TEST_F(CellReport, StreamRecordLayout) {
  const qc::Cell_Type c = placeholder();
  const std::string f = path("cell.bin");
  ASSERT_EQ(open(f, io::Status::Replace, io::Access::Stream, io::Form::Unformatted, io::Action::Write), 0);
  qc::Write_Cell_Binary(c, 31);
  io::close(31);
  const std::vector<unsigned char> b = bytes_of(f);
  // 74 four-byte reals and the one-byte frame letter: 74 * 4 + 1 = 297. Stream access adds no
  // record markers, so the offsets below count from the first byte of the file.
  ASSERT_EQ(b.size(), 297u);
  // Copying the bytes avoids reading a float through a pointer into an unsigned char buffer.
  auto real_at = [&](std::size_t off) {
    float x;
    std::memcpy(&x, b.data() + off, 4);
    return x;
  };
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(real_at(4 * k), 5.0f);
    EXPECT_EQ(real_at(12 + 4 * k), 90.0f);
    EXPECT_EQ(real_at(24 + 4 * k), 0.0f);
    EXPECT_EQ(real_at(36 + 4 * k), 0.0f);
  }
  EXPECT_EQ(real_at(48), c.Rec_Edges(1));
  EXPECT_EQ(real_at(72), c.GD(1, 1));
  EXPECT_EQ(real_at(72 + 4 * 3), c.GD(1, 2));  // column by column
  EXPECT_EQ(real_at(144), c.Cr_Orth_cel(1, 1));
  EXPECT_EQ(real_at(252), c.BL_Minv(1, 1));
  EXPECT_EQ(real_at(288), c.Direct_Volume);
  EXPECT_EQ(real_at(292), c.Reciprocal_Volume);
  EXPECT_EQ(b[296], 'A');

  // The same bytes read back from the stream, item by item.
  ASSERT_EQ(open(f, io::Status::Old, io::Access::Stream, io::Form::Unformatted, io::Action::Read), 0);
  qc::Cell_Type back;
  bool ok = false;
  qc::Read_Cell_Binary(back, 31, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(back.BL_M, c.BL_M);
  EXPECT_EQ(back.Cartesian_Frame_Letter, 'A');
}

TEST_F(CellReport, SequentialRecordRoundTrip) {
  qc::Cell_Type c;
  // Unequal edges, oblique angles and nonzero sigmas give the components distinct values, so items
  // swapped or skipped in the record would not compare equal.
  qc::Set_Cell_Metrics(V3{{5.1f, 6.2f, 7.3f}}, V3{{81, 97, 103}}, c, std::nullopt, V3{{0.1f, 0.2f, 0.3f}},
                       V3{{0.01f, 0.02f, 0.03f}});
  const std::string f = path("cell.seq");
  ASSERT_EQ(open(f, io::Status::Replace, io::Access::Sequential, io::Form::Unformatted, io::Action::Write), 0);
  qc::Write_Cell_Binary(c, 31);
  io::close(31);
  // Sequential access frames the record with a four-byte length before and after it, hence the 8
  // extra bytes.
  EXPECT_EQ(bytes_of(f).size(), 297u + 8u);

  ASSERT_EQ(open(f, io::Status::Old, io::Access::Sequential, io::Form::Unformatted, io::Action::Read), 0);
  qc::Cell_Type back;
  // A recognisable value set beforehand shows whether the reader writes to these slots, which are
  // not part of the record.
  back.Reserved_Slots.fill(7.0f);
  bool ok = false;
  qc::Read_Cell_Binary(back, 31, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(back.Edges, c.Edges);
  EXPECT_EQ(back.Angle_Sigmas, c.Angle_Sigmas);
  EXPECT_EQ(back.GR, c.GR);
  EXPECT_EQ(back.Orth_Cr_cel, c.Orth_Cr_cel);
  EXPECT_EQ(back.BL_Minv, c.BL_Minv);
  EXPECT_EQ(back.Reciprocal_Volume, c.Reciprocal_Volume);
  EXPECT_EQ(back.Cartesian_Frame_Letter, 'C');
  EXPECT_EQ(back.Reserved_Slots[0], 7.0f);  // not touched
  // A second read finds the end of the file.
  qc::Read_Cell_Binary(back, 31, ok);
  // ok was still true from the first read, so the reader itself must have cleared it.
  EXPECT_FALSE(ok);
}

TEST_F(CellReport, FileEndingInsideTheRecord) {
  const std::string f = path("short.bin");
  {
    // The inner block closes the stream, so the bytes are on disk before the file is opened for
    // reading. It holds 14 bytes: three whole edges and half of the first angle.
    std::ofstream out(f, std::ios::binary);
    const float five[3] = {5, 5, 5};
    out.write(reinterpret_cast<const char*>(five), sizeof five);
    out.write("\0\0", 2);
  }
  ASSERT_EQ(open(f, io::Status::Old, io::Access::Stream, io::Form::Unformatted, io::Action::Read), 0);
  qc::Cell_Type back;
  back.Angles = V3{{1, 2, 3}};
  // Starts as true so that only the reader can make the check below pass.
  bool ok = true;
  qc::Read_Cell_Binary(back, 31, ok);
  EXPECT_FALSE(ok);
  // Items are read in order and a later failure does not undo earlier ones, so after a failed read
  // the cell may be partly filled.
  EXPECT_EQ(back.Edges, (V3{{5, 5, 5}}));
  EXPECT_EQ(back.Angles, (V3{{1, 2, 3}}));  // the item that failed is left alone
}

}  // namespace
