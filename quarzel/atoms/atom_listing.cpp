/*
 * Writes an atom list as a readable table and moves it to and from binary records. The table comes
 * in two passes: the first prints the atoms and notes whether one is anisotropic, the second
 * prints the tensors with their conversions and, given a cell, the principal axes. Saving and
 * loading share one walk over the fields of an atom, driven by a writer that appends to a byte
 * buffer or a reader that consumes one, so both follow the same layout. Loading checks the stored
 * count against the bytes left in the file before it allocates.
 */
#include "quarzel/atoms/atom_listing.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/symmetry/cell_adp.h"

namespace quarzel::atoms {

namespace {

using cell::Tensor6;

void line(int u, std::string_view text) { plat::fio::write(u, "(a)", {text}); }

// A formatted line with its trailing blanks removed.
void trimmed_line(int u, std::string_view fmt, std::initializer_list<plat::fio::OutItem> items) {
  const std::string s = plat::fio::format(fmt, items);
  line(u, plat::trimmed(s));
}

// With an empty label the kind and the values still land at columns 16 and 20, so converted
// tensors line up below the atom's own.
void tensor_line(int u, std::string_view label, std::string_view kind, const Tensor6& t) {
  if (label.empty())
    plat::fio::write(u, "(t16,a,t20,6f12.6)", {kind, t(1), t(2), t(3), t(4), t(5), t(6)});
  else
    plat::fio::write(u, "(t5,a,t16,a,t20,6f12.6)",
                     {label, kind, t(1), t(2), t(3), t(4), t(5), t(6)});
}

constexpr double PI = 3.141592653589793;

// Principal axes of the displacement ellipsoid of the beta tensor.
void principal_axes(int u, const Tensor6& beta, const cell::Cell_Type& cell) {
  // Dividing beta by 2 pi^2 leaves the mean square displacements in fractional coordinates. The
  // lengths and angles of the cell come in with Cr_Orth_cel below.
  auto m_of = [](float b) { return static_cast<float>(static_cast<double>(b) * 0.5 / PI / PI); };
  FMat<float, 3> m;
  m(1, 1) = m_of(beta(1));
  m(2, 2) = m_of(beta(2));
  m(3, 3) = m_of(beta(3));
  m(1, 2) = m(2, 1) = m_of(beta(4));
  m(1, 3) = m(3, 1) = m_of(beta(5));
  m(2, 3) = m(3, 2) = m_of(beta(6));
  const FMat<float, 3>& c = cell.Cr_Orth_cel;
  FMat<float, 3> cm, uc;
  // First half of U = C M C^T: cm = C M. The second product reads c(j, k) with its indices
  // swapped, which supplies the transpose and gives U on orthogonal axes in square angstroms.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      float s = 0.0f;
      for (int k = 1; k <= 3; ++k) s += c(i, k) * m(k, j);
      cm(i, j) = s;
    }
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      float s = 0.0f;
      for (int k = 1; k <= 3; ++k) s += cm(i, k) * c(j, k);
      uc(i, j) = s;
    }
  FVec<float, 3> values;
  FMat<float, 3> vectors;
  math3d::Diagonalize_Symmetric(uc, values, vectors);
  line(u, "               U-Eigen Value(A**2) ----       Eigen vector(Orth. syst.)     R.M.S (Angstroms)");
  for (int k = 1; k <= 3; ++k) {
    const float l = values(k);
    // values(k) belongs to column k of vectors. A negative value has no real root, so its row
    // carries a message in place of the R.M.S. displacement; a value of 0.04 prints 0.2.
    if (l < 0.0f)
      plat::fio::write(u, "(t16,f10.5,a,3(1x,f10.5),a)",
                       {l, "          --- ", vectors(1, k), vectors(2, k), vectors(3, k),
                        "   -> Matrix U non-positive definite!"});
    else
      plat::fio::write(u, "(t16,f10.5,a,3(1x,f10.5),a,f14.5)",
                       {l, "          ---(", vectors(1, k), vectors(2, k), vectors(3, k), ")",
                        std::sqrt(l)});
  }
  // The sum of the eigenvalues is the trace of U, so Uequiv is the mean over the three axes.
  // Bequiv is 8 pi^2 times that: 0.01 gives about 0.79.
  const float ueq = (values(1) + values(2) + values(3)) / 3.0f;
  plat::fio::write(u, "(a,f8.4)", {"               Isotropic temperature factor Uequiv(A**2): ", ueq});
  const float beq = static_cast<float>(static_cast<double>(ueq * 8.0f) * PI * PI);
  plat::fio::write(u, "(a,f8.4)", {"               Isotropic temperature factor Bequiv(A**2): ", beq});
  line(u, "");
}

// The 33 items of an atom record in order, as spans of bytes (f returns false
// to stop).  Logicals travel as a 32-bit word, -1 for true.
template <typename A, typename F>
bool for_each_item(A& a, F&& f) {
  // The && chain fixes the order of the fields and stops at the first failure. Adding, dropping or
  // resizing an item changes the layout for saving and loading alike, and ATOM_RECORD_BYTES must
  // stay equal to the sum of the sizes. num passes raw memory, so numbers keep the machine's byte
  // order, with no padding between items.
  auto text = [&](auto& s, std::size_t n) { return f.text(s, n); };
  auto num = [&](auto* p, std::size_t count) { return f.bytes(p, sizeof(*p) * count); };
  return text(a.Label, 20) && text(a.Chemical_Symbol, 2) && text(a.Scattering_Symbol, 4) &&
         f.logical(a.Active) && num(&a.Spare_Number, 1) && num(&a.Multiplicity, 1) &&
         num(a.X.data(), 3) && num(a.X_Sigma.data(), 3) && num(a.X_Code.data(), 3) &&
         num(a.X_Param.data(), 3) && num(&a.Occupancy, 1) && num(&a.Occupancy_Sigma, 1) &&
         num(&a.Occupancy_Code, 1) && num(&a.Occupancy_Param, 1) && num(&a.Biso, 1) &&
         num(&a.Biso_Sigma, 1) && num(&a.Biso_Code, 1) && num(&a.Biso_Param, 1) &&
         text(a.Aniso_Kind, 4) && text(a.Thermal_Kind, 5) && num(a.U.data(), 6) &&
         num(a.U_Sigma.data(), 6) && num(&a.Ueq, 1) && num(a.U_Code.data(), 6) &&
         num(a.U_Param.data(), 6) && num(&a.Charge, 1) && num(&a.Moment, 1) &&
         num(a.Index.data(), 5) && num(&a.N_Further, 1) && num(a.Further.data(), MAX_FURTHER) &&
         num(a.Further_Code.data(), MAX_FURTHER) && num(a.Further_Param.data(), MAX_FURTHER) &&
         text(a.Info, 40);
}

// Appends to a buffer owned by the caller, who must empty it between records. The methods return
// true so that the chain in for_each_item runs to its end. Text is brought to exactly n
// characters, since a different length would shift the items after it.
struct Record_Writer {
  std::vector<unsigned char>& out;
  bool text(const std::string& s, std::size_t n) {
    const std::string t = plat::fixed(s, n);
    out.insert(out.end(), t.begin(), t.end());
    return true;
  }
  bool logical(bool b) {
    const std::int32_t w = b ? -1 : 0;
    return bytes(&w, 4);
  }
  bool bytes(const void* p, std::size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    out.insert(out.end(), c, c + n);
    return true;
  }
};

// Walks through a buffer owned by the caller, with pos as the next unread byte. Each read first
// checks that enough bytes remain; if not, it returns false, leaves its target alone and so ends
// the chain. Text comes back at its full width, padding included, and a nonzero logical word
// counts as true, not just the -1 that is written.
struct Record_Reader {
  const std::vector<unsigned char>& in;
  std::size_t pos = 0;
  bool text(std::string& s, std::size_t n) {
    if (pos + n > in.size()) return false;
    s.assign(reinterpret_cast<const char*>(in.data() + pos), n);
    pos += n;
    return true;
  }
  bool logical(bool& b) {
    std::int32_t w = 0;
    if (!bytes(&w, 4)) return false;
    b = w != 0;
    return true;
  }
  bool bytes(void* p, std::size_t n) {
    if (pos + n > in.size()) return false;
    std::memcpy(p, in.data() + pos, n);
    pos += n;
    return true;
  }
};

// One whole record of n bytes from a sequential or a stream channel.
bool read_record(int channel, bool stream, std::size_t n, std::vector<unsigned char>& bytes) {
  // A stream has no record boundaries, so exactly n bytes are requested. A sequential read
  // delivers a record of its own length, which must be at least n; bytes beyond n are ignored.
  if (stream) {
    bytes.resize(n);
    return plat::io::read_stream(channel, bytes.data(), n) == 0;
  }
  return plat::io::read_unformatted(channel, bytes) == 0 && bytes.size() >= n;
}

}  // namespace

void Print_Atom_List(const Atom_List_Type& atoms, std::optional<int> mode_opt,
                     std::optional<int> channel, const cell::Cell_Type* cell) {
  const int u = channel.value_or(6);
  const int mode = mode_opt.value_or(0);
  if (atoms.N_Atoms == 0) {
    line(u, "");
    line(u, "  => No atoms provided!");
    line(u, "");
    return;
  }
  line(u, "");
  line(u, "        Atoms information:");
  line(u, "        ------------------");
  line(u, "");
  if (mode == 0) {
    line(u, "    Atom      Chem        x/a       y/b       z/c       Biso     Occ       Mult");
    line(u, "    " + std::string(75, '='));
  } else if (mode == 1) {
    line(u, "    Atom      Chem        x/a       y/b       z/c       Biso      Occ     Moment    Charge   Active   Mult");
    line(u, "    " + std::string(102, '='));
  }
  // The loop runs even for a mode that prints no rows, because it also finds out whether the
  // tensor table is needed.
  bool aniso = false;
  for (int i = 1; i <= atoms.N_Atoms; ++i) {
    const Atom_Type& a = atoms.Atoms(i);
    const std::string mark = a.Active ? " " : "-";
    if (plat::text_eq(a.Thermal_Kind, "aniso")) aniso = true;
    const std::string info = "  " + a.Info;
    if (mode == 0)
      trimmed_line(u, "(t5,a,t16,a,t21,5f10.4,i9,a)",
                   {a.Label, a.Chemical_Symbol, a.X(1), a.X(2), a.X(3), a.Biso, a.Occupancy,
                    a.Multiplicity, info});
    else if (mode == 1)
      trimmed_line(u, "(t5,a,t16,a,t21,7f10.4,t96,a,t97,i9,a)",
                   {a.Label, a.Chemical_Symbol, a.X(1), a.X(2), a.X(3), a.Biso, a.Occupancy,
                    a.Moment, a.Charge, mark, a.Multiplicity, info});
  }
  if (!aniso) return;
  line(u, "");
  line(u, "");
  line(u, "    Atom       Type      T_11        T_22        T_33        T_12        T_13        T_23");
  line(u, "    " + std::string(85, '='));
  for (int i = 1; i <= atoms.N_Atoms; ++i) {
    const Atom_Type& a = atoms.Atoms(i);
    if (!plat::text_eq(a.Thermal_Kind, "aniso")) continue;
    const std::string_view kind = plat::trimmed(a.Aniso_Kind);
    // a.U holds the tensor in the convention that Aniso_Kind names; a kind other than these three
    // gets no lines. U and B convert into each other without a cell, but going to or from beta
    // needs one.
    if (kind == "beta") {
      tensor_line(u, a.Label, a.Aniso_Kind, a.U);
      if (cell) {
        tensor_line(u, "", "U_ij", cell::Convert_Beta_To_U(a.U, *cell));
        tensor_line(u, "", "B_ij", cell::Convert_Beta_To_B(a.U, *cell));
        principal_axes(u, a.U, *cell);
      }
    } else if (kind == "u_ij" || kind == "b_ij") {
      const bool u_kind = kind == "u_ij";
      tensor_line(u, a.Label, a.Aniso_Kind, a.U);
      tensor_line(u, "", u_kind ? "B_ij" : "U_ij",
                  u_kind ? cell::Convert_U_To_B(a.U) : cell::Convert_B_To_U(a.U));
      if (cell) {
        // principal_axes expects beta, so a U or B tensor is converted first.
        const Tensor6 beta = u_kind ? cell::Convert_U_To_Beta(a.U, *cell)
                                    : cell::Convert_B_To_Beta(a.U, *cell);
        tensor_line(u, "", "Beta", beta);
        principal_axes(u, beta, *cell);
      }
    }
  }
}

void Save_Atom_List_Binary(const Atom_List_Type& atoms, int channel) {
  const std::int32_t n = atoms.N_Atoms;
  plat::io::write_unformatted(channel, &n, 4);
  std::vector<unsigned char> rec;
  for (int i = 1; i <= atoms.N_Atoms; ++i) {
    // The writer appends, so without this the record would also hold the atoms before it.
    rec.clear();
    Record_Writer w{rec};
    for_each_item(atoms.Atoms(i), w);
    plat::io::write_unformatted(channel, rec.data(), rec.size());
  }
}

void Read_Atom_List_Binary(Atom_List_Type& atoms, int channel, bool& success) {
  success = true;
  const bool stream = plat::io::is_stream(channel);
  std::vector<unsigned char> bytes;
  if (!read_record(channel, stream, 4, bytes)) {
    success = false;
    return;
  }
  std::int32_t n = 0;
  std::memcpy(&n, bytes.data(), 4);
  atoms.N_Atoms = n;
  if (n == 0) return;
  // The count decides the allocation: it must be one the rest of the file
  // can hold.
  std::int64_t left = 0;
  // A sequential record takes 8 bytes beside its data, a stream record none. With 1800 bytes left
  // a stream can hold 1800 / 599 = 3 atoms, a sequential file 1800 / 607 = 2, so a count of 3
  // passes in the first and is refused in the second.
  const std::int64_t per_atom = ATOM_RECORD_BYTES + (stream ? 0 : 8);
  if (n < 0 || plat::io::bytes_left(channel, left) != 0 || left / per_atom < n) {
    Set_Atom_Error(n < 0 ? " Negative number of atoms in the binary atom records: " + std::to_string(n)
                         : " Number of atoms larger than the binary atom records hold: " +
                               std::to_string(n));
    atoms.N_Atoms = 0;
    atoms.Atoms.clear();
    success = false;
    return;
  }
  int status = 0;
  Allocate_Atom_List(n, atoms, &status);
  if (status != 0) {
    success = false;
    return;
  }
  for (int i = 1; i <= n; ++i) {
    if (!read_record(channel, stream, ATOM_RECORD_BYTES, bytes)) {
      success = false;
      return;
    }
    // The record is decoded into a copy, so an atom in the list is replaced whole or not at all.
    // Atoms stored before a failure stay in the list.
    Atom_Type a = atoms.Atoms(i);
    Record_Reader r{bytes};
    if (!for_each_item(a, r)) {
      success = false;
      return;
    }
    atoms.Atoms(i) = a;
  }
}

}  // namespace quarzel::atoms
