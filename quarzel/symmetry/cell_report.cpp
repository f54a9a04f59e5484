/*
 * Prints a crystal cell as formatted text and stores or restores it as packed bytes. The text
 * report shows the stored values without recomputing them, so the cell must already be complete.
 * Both binary directions go through one item walker, which fixes the order and size of the items
 * and thereby keeps writer and reader in step. Reading fills the cell item by item, so a failure
 * can leave new values beside old ones.
 */
#include "quarzel/symmetry/cell_report.h"

#include <cstring>
#include <vector>

#include "platform/fio.h"
#include "platform/io.h"

namespace quarzel::cell {

namespace {

void line(int unit, std::string_view text) { plat::fio::write(unit, "(a)", {text}); }

// Row i of m and of n side by side with the given formats.
void matrix_rows(int unit, const FMat<float, 3>& m, const FMat<float, 3>& n, std::string_view fmt) {
  // One format serves all six numbers, so it has to describe the left and right halves together.
  for (int i = 1; i <= 3; ++i)
    plat::fio::write(unit, fmt, {m(i, 1), m(i, 2), m(i, 3), n(i, 1), n(i, 2), n(i, 3)});
}

// The record's items in order, as spans of bytes.
template <typename F>
bool for_each_item(Cell_Type& cell, F&& f) {
  // This order is the binary layout: 6 vectors of 12 bytes, 6 matrices of 36, two volumes of 4 and
  // one letter make 297. Reserved_Slots is left out. Reordering or adding items makes existing
  // records unreadable.
  FVec<float, 3>* vecs[] = {&cell.Edges,     &cell.Angles,    &cell.Edge_Sigmas,
                            &cell.Angle_Sigmas, &cell.Rec_Edges, &cell.Rec_Angles};
  for (auto* v : vecs)
    if (!f(v->data(), sizeof(float) * 3)) return false;
  FMat<float, 3>* mats[] = {&cell.GD,          &cell.GR,   &cell.Cr_Orth_cel,
                            &cell.Orth_Cr_cel, &cell.BL_M, &cell.BL_Minv};
  for (auto* m : mats)
    if (!f(m->data(), sizeof(float) * 9)) return false;
  if (!f(&cell.Direct_Volume, sizeof(float))) return false;
  if (!f(&cell.Reciprocal_Volume, sizeof(float))) return false;
  return f(&cell.Cartesian_Frame_Letter, 1);
}

}  // namespace

void Write_Cell_Info(const Cell_Type& cell, std::optional<int> unit_opt) {
  const int u = unit_opt.value_or(6);
  line(u, "");
  line(u, "        Metric information:");
  line(u, "        -------------------");
  line(u, "");
  line(u, " => Direct cell parameters:");
  line(u, "");
  plat::fio::write(u, "(a,f12.4,a,f12.4,a,f12.4)",
                   {"         a = ", cell.Edges(1), "      b = ", cell.Edges(2), "      c = ",
                    cell.Edges(3)});
  plat::fio::write(u, "(a,f12.3,a,f12.3,a,f12.3)",
                   {"     alpha = ", cell.Angles(1), "   beta = ", cell.Angles(2), "  gamma = ",
                    cell.Angles(3)});
  plat::fio::write(u, "(a,f12.4)", {"                        Direct Cell Volume = ", cell.Direct_Volume});
  line(u, "");
  line(u, " => Reciprocal cell parameters:");
  line(u, "");
  plat::fio::write(u, "(a,f12.6,a,f12.6,a,f12.6)",
                   {"         a*= ", cell.Rec_Edges(1), "      b*= ", cell.Rec_Edges(2),
                    "      c*= ", cell.Rec_Edges(3)});
  plat::fio::write(u, "(a,f12.3,a,f12.3,a,f12.3)",
                   {"     alpha*= ", cell.Rec_Angles(1), "   beta*= ", cell.Rec_Angles(2),
                    "  gamma*= ", cell.Rec_Angles(3)});
  // Eight decimals because the value is the inverse of a volume: 1000 gives 0.00100000.
  plat::fio::write(u, "(a,f12.8)",
                   {"                    Reciprocal Cell Volume = ", cell.Reciprocal_Volume});
  line(u, "");
  line(u, " => Direct and Reciprocal Metric Tensors:");
  line(u, "");
  line(u, "                   GD                                       GR");
  matrix_rows(u, cell.GD, cell.GR, "(3f12.4,6x,3f12.6)");
  line(u, "");
  if (cell.Cartesian_Frame_Letter == 'A' || cell.Cartesian_Frame_Letter == 'a')
    line(u, " =>  Cartesian frame: x // a; y is in the ab-plane; z is x ^ y   ");
  else
    line(u, " =>  Cartesian frame: z // c; y is in the bc-plane; x is y ^ z   ");
  line(u, "");
  line(u, "     Crystal_to_Orthonormal_Matrix              Orthonormal_to_Crystal Matrix");
  line(u, "              Cr_Orth_cel                               Orth_Cr_cel  ");
  matrix_rows(u, cell.Cr_Orth_cel, cell.Orth_Cr_cel, "(3f12.4,6x,3f12.6)");
  line(u, "");
  line(u, "     Busing-Levy B-matrix: Hc=B.H            Inverse of the Busing-Levy B-matrix");
  line(u, "                BL_M                                      BL_Minv  ");
  // The decimals swap sides here: BL_M has reciprocal lengths and gets six, its inverse has direct
  // lengths and gets four.
  matrix_rows(u, cell.BL_M, cell.BL_Minv, "(3f12.6,6x,3f12.4)");
}

void Write_Cell_Binary(const Cell_Type& cell, int unit) {
  plat::io::RecordBuilder rec;
  // The walker hands out writable pointers for the reader's sake, so a const cell has to be copied
  // first.
  Cell_Type copy = cell;
  for_each_item(copy, [&](const void* p, std::size_t n) {
    rec.bytes.insert(rec.bytes.end(), static_cast<const unsigned char*>(p),
                     static_cast<const unsigned char*>(p) + n);
    return true;
  });
  // Gathered first and written in one call, so that all items share one record. The bytes are in
  // the machine's own order.
  plat::io::write_unformatted(unit, rec.bytes.data(), rec.bytes.size());
}

void Read_Cell_Binary(Cell_Type& cell, int unit, bool& ok) {
  ok = true;
  if (plat::io::is_stream(unit)) {
    // Each item lands only when it was read whole.
    ok = for_each_item(cell, [&](void* p, std::size_t n) {
      // 36 bytes hold the largest item, a matrix of 9 four-byte reals; a larger item in the walker
      // would need a larger buffer.
      unsigned char buf[36];
      if (plat::io::read_stream(unit, buf, n) != 0) return false;
      std::memcpy(p, buf, n);
      return true;
    });
    return;
  }
  std::vector<unsigned char> bytes;
  if (plat::io::read_unformatted(unit, bytes) != 0) {
    ok = false;
    return;
  }
  std::size_t pos = 0;
  ok = for_each_item(cell, [&](void* p, std::size_t n) {
    // A short record stops at the first item that does not fit: with 80 bytes the six vectors take
    // 72, GD would need 108, and ok becomes false. Surplus bytes are ignored.
    if (pos + n > bytes.size()) return false;
    std::memcpy(p, bytes.data() + pos, n);
    pos += n;
    return true;
  });
}

}  // namespace quarzel::cell
