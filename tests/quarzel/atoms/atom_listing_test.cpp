// The atom-list listing and the binary atom records, written and read back
// on stream and sequential channels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/atoms/atom_listing.h"
#include "atom_test_util.h"

namespace qa = quarzel::atoms;
namespace qc = quarzel::cell;
namespace io = plat::io;
using plat::FVec;

namespace {

// The one channel number for saving and reading; save and read_back each close it before the next
// open.
constexpr int UNIT = 43;

// The process number keeps test processes that run at the same time from writing to each other's
// files.
std::string temp_file(const char* name) {
  return ::testing::TempDir() + "atoms_" + std::to_string(::getpid()) + "_" + name;
}

// Returns the result of io::open, which the callers expect to be 0.
int open_unit(const std::string& file, io::Action action, io::Access access, io::Form form,
              io::Status status) {
  io::OpenSpec s;
  s.file = file;
  s.status = status;
  s.action = action;
  s.access = access;
  s.form = form;
  return io::open(UNIT, s);
}

// Collects what Print_Atom_List writes to the unit that lines_written hands in. An empty mode
// stands for the argument left out, and a null cell for a listing without cell metrics.
std::vector<std::string> listing(const qa::Atom_List_Type& atoms, std::optional<int> mode,
                                 const qc::Cell_Type* cell = nullptr) {
  return atomtest::lines_written([&](int u) { qa::Print_Atom_List(atoms, mode, u, cell); });
}

// An atom with a distinct value in every field of the record.
qa::Atom_Type filled_atom(int seed) {
  qa::Atom_Type a;
  // The seed shifts a good part of the fields, so a reader that mixed up the two atoms would be
  // noticed.
  const float f = static_cast<float>(seed);
  a.Label = plat::fixed("Label_" + std::to_string(seed), 20);
  a.Chemical_Symbol = "Fe";
  a.Scattering_Symbol = "Fe3+";
  // The binary record does not carry this letter: expect_same_record leaves it out, and the stream
  // test finds "." after reading.
  a.Wyckoff_Letter = "g";
  // Odd seeds are inactive and even ones active, so atoms 1 and 2 cover both values of the stored
  // word.
  a.Active = seed % 2 == 0;
  a.Spare_Number = seed + 1;
  a.Multiplicity = seed + 2;
  for (int i = 1; i <= 3; ++i) {
    a.X(i) = 0.1f * i + f;
    a.X_Sigma(i) = 0.001f * i;
    a.X_Code(i) = 10.0f * i + 1.0f;
    a.X_Param(i) = 20 * i + seed;
  }
  a.Occupancy = 0.75f;
  a.Occupancy_Sigma = 0.01f;
  a.Occupancy_Code = 41.0f;
  a.Occupancy_Param = 4;
  a.Biso = 0.5f + f;
  a.Biso_Sigma = 0.02f;
  a.Biso_Code = 51.0f;
  a.Biso_Param = 5;
  a.Aniso_Kind = "u_ij";
  a.Thermal_Kind = "aniso";
  for (int i = 1; i <= 6; ++i) {
    a.U(i) = 0.01f * i;
    a.U_Sigma(i) = 0.0001f * i;
    a.U_Code(i) = 60.0f + i;
    a.U_Param(i) = 70 + i;
  }
  a.Ueq = 0.033f;
  a.Charge = 3.0f;
  a.Moment = -4.5f;
  for (int i = 1; i <= 5; ++i) a.Index(i) = 80 + i;
  // Fewer than the 25 values filled below: all 25 are compared after reading, so the record must
  // not stop at N_Further.
  a.N_Further = 7;
  for (int i = 1; i <= 25; ++i) {
    a.Further(i) = 1.5f * i;
    a.Further_Code(i) = 2.5f * i;
    a.Further_Param(i) = 100 + i + seed;
  }
  a.Info = plat::fixed("information of atom " + std::to_string(seed), 40);
  return a;
}

// Floats are compared exactly, because the unformatted record stores their bits without passing
// through decimal text.
void expect_same_record(const qa::Atom_Type& a, const qa::Atom_Type& b) {
  EXPECT_EQ(a.Label, b.Label);
  EXPECT_EQ(a.Chemical_Symbol, b.Chemical_Symbol);
  EXPECT_EQ(a.Scattering_Symbol, b.Scattering_Symbol);
  EXPECT_EQ(a.Active, b.Active);
  EXPECT_EQ(a.Spare_Number, b.Spare_Number);
  EXPECT_EQ(a.Multiplicity, b.Multiplicity);
  EXPECT_EQ(a.X, b.X);
  EXPECT_EQ(a.X_Sigma, b.X_Sigma);
  EXPECT_EQ(a.X_Code, b.X_Code);
  EXPECT_EQ(a.X_Param, b.X_Param);
  EXPECT_EQ(a.Occupancy, b.Occupancy);
  EXPECT_EQ(a.Occupancy_Sigma, b.Occupancy_Sigma);
  EXPECT_EQ(a.Occupancy_Code, b.Occupancy_Code);
  EXPECT_EQ(a.Occupancy_Param, b.Occupancy_Param);
  EXPECT_EQ(a.Biso, b.Biso);
  EXPECT_EQ(a.Biso_Sigma, b.Biso_Sigma);
  EXPECT_EQ(a.Biso_Code, b.Biso_Code);
  EXPECT_EQ(a.Biso_Param, b.Biso_Param);
  EXPECT_EQ(a.Aniso_Kind, b.Aniso_Kind);
  EXPECT_EQ(a.Thermal_Kind, b.Thermal_Kind);
  EXPECT_EQ(a.U, b.U);
  EXPECT_EQ(a.U_Sigma, b.U_Sigma);
  EXPECT_EQ(a.Ueq, b.Ueq);
  EXPECT_EQ(a.U_Code, b.U_Code);
  EXPECT_EQ(a.U_Param, b.U_Param);
  EXPECT_EQ(a.Charge, b.Charge);
  EXPECT_EQ(a.Moment, b.Moment);
  EXPECT_EQ(a.Index, b.Index);
  EXPECT_EQ(a.N_Further, b.N_Further);
  EXPECT_EQ(a.Further, b.Further);
  EXPECT_EQ(a.Further_Code, b.Further_Code);
  EXPECT_EQ(a.Further_Param, b.Further_Param);
  EXPECT_EQ(a.Info, b.Info);
}

// Binary mode keeps the byte count exact; a file that cannot be opened gives an empty vector.
std::vector<unsigned char> bytes_of(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file, so an empty vector leaves a file of length 0.
void put_bytes(const std::string& file, const std::vector<unsigned char>& b) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

qa::Atom_List_Type two_atoms() {
  qa::Atom_List_Type list;
  qa::Allocate_Atom_List(2, list);
  list.Atoms(1) = filled_atom(1);
  list.Atoms(2) = filled_atom(2);
  return list;
}

// Saves the list and returns the file's bytes.
std::vector<unsigned char> save(const qa::Atom_List_Type& list, io::Access access,
                                const std::string& file) {
  // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot stand in a function
  // that returns one.
  EXPECT_EQ(open_unit(file, io::Action::Write, access, io::Form::Unformatted, io::Status::Replace), 0);
  qa::Save_Atom_List_Binary(list, UNIT);
  // Closed before the file is read through a second stream, so that buffered output has reached
  // it.
  io::close(UNIT);
  return bytes_of(file);
}

// Returns the reader's own success flag. The list belongs to the caller, who can inspect what a
// failed read left in it.
bool read_back(qa::Atom_List_Type& list, io::Access access, const std::string& file) {
  EXPECT_EQ(open_unit(file, io::Action::Read, access, io::Form::Unformatted, io::Status::Old), 0);
  bool ok = false;
  qa::Read_Atom_List_Binary(list, UNIT, ok);
  io::close(UNIT);
  return ok;
}

std::int32_t int_at(const std::vector<unsigned char>& b, std::size_t at) {
  std::int32_t v;
  // Copied bytewise because offsets such as 30 are not aligned for an int; the value is taken in
  // the machine's byte order.
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

}  // namespace

TEST(AtomListing, EmptyListAndModes) {
  qa::Atom_List_Type none;
  EXPECT_EQ(listing(none, std::nullopt),
            (std::vector<std::string>{"", "  => No atoms provided!", ""}));

  qa::Atom_List_Type list;
  qa::Allocate_Atom_List(2, list);
  qa::Atom_Type& a = list.Atoms(1);
  a.Label = plat::fixed("Fe1", 20);
  a.Chemical_Symbol = "Fe";
  a.X = FVec<float, 3>{{0.125f, 0.25f, 0.5f}};
  a.Biso = 0.5f;
  a.Occupancy = 1.0f;
  a.Multiplicity = 4;
  a.Moment = 2.25f;
  a.Charge = -3.0f;
  a.Active = false;
  qa::Atom_Type& b = list.Atoms(2);
  // Fourteen characters run past the eleven columns before the symbol. The symbol "O " then covers
  // L and M while N stays visible behind it, which gives "ABCDEFGHIJKO N" in the lines below.
  b.Label = plat::fixed("ABCDEFGHIJKLMN", 20);
  b.Chemical_Symbol = "O ";
  b.Info = plat::fixed("on the mirror", 40);

  const std::vector<std::string> head = {"", "        Atoms information:", "        ------------------", ""};
  std::vector<std::string> want = head;
  want.push_back("    Atom      Chem        x/a       y/b       z/c       Biso     Occ       Mult");
  want.push_back("    " + std::string(75, '='));
  // Atom 1 was given no Info, and its line ends in "None" instead.
  want.push_back("    Fe1        Fe       0.1250    0.2500    0.5000    0.5000    1.0000        4  None");
  want.push_back("    ABCDEFGHIJKO N      0.0000    0.0000    0.0000    0.0000    0.0000        0  on the mirror");
  EXPECT_EQ(listing(list, std::nullopt), want);

  want = head;
  want.push_back("    Atom      Chem        x/a       y/b       z/c       Biso      Occ     Moment    Charge   Active   Mult");
  want.push_back("    " + std::string(102, '='));
  want.push_back("    Fe1        Fe       0.1250    0.2500    0.5000    0.5000    1.0000    2.2500   -3.0000     -        4  None");
  want.push_back("    ABCDEFGHIJKO N      0.0000    0.0000    0.0000    0.0000    0.0000    0.0000    0.0000              0  on the mirror");
  const auto mode1 = listing(list, 1);
  EXPECT_EQ(mode1, want);
  ASSERT_GE(mode1.size(), 7u);
  // Column 95, counted from 0, is the Active column: a dash marks the inactive atom, while atom 2
  // shows a blank there.
  EXPECT_EQ(mode1[6][95], '-');

  // Any other mode: the header alone, and the tensor section when an atom
  // is anisotropic, even one whose kind gives no lines.
  EXPECT_EQ(listing(list, 2), head);
  // Aniso_Kind stays at its default, so only the heading of the section appears.
  list.Atoms(2).Thermal_Kind = "aniso";
  want = head;
  want.insert(want.end(), {"", "", "    Atom       Type      T_11        T_22        T_33        T_12        T_13        T_23",
                           "    " + std::string(85, '=')});
  EXPECT_EQ(listing(list, 7), want);
}

// Without a cell, U and B convert into each other by the constant factor alone. Beta also needs
// the cell lengths, so atom A1 gets no second line.
TEST(AtomListing, TensorsWithoutACell) {
  qa::Atom_List_Type list;
  qa::Allocate_Atom_List(3, list);
  const char* kinds[] = {"beta", "u_ij", "b_ij"};
  for (int i = 1; i <= 3; ++i) {
    qa::Atom_Type& a = list.Atoms(i);
    a.Label = plat::fixed("A" + std::to_string(i), 20);
    a.Thermal_Kind = "aniso";
    a.Aniso_Kind = kinds[i - 1];
    // The same six numbers serve all three kinds: the first line of each atom prints them as they
    // are, under the name in Aniso_Kind.
    a.U = FVec<float, 6>{{1, 2, 3, 0.5f, -0.25f, 0}};
  }
  const auto lines = listing(list, 5);
  const std::string vals = "    1.000000    2.000000    3.000000    0.500000   -0.250000    0.000000";
  // 8 pi^2 = 78.95683: B = 78.95683 U; U = B / 78.95683.
  const std::vector<std::string> tail = {
      "    A1         beta" + vals,
      "    A2         u_ij" + vals,
      "               B_ij   78.956833  157.913666  236.870499   39.478416  -19.739208    0.000000",
      "    A3         b_ij" + vals,
      "               U_ij    0.012665    0.025330    0.037995    0.006333   -0.003166    0.000000",
  };
  // Guards the iterator arithmetic below, which would otherwise start before the first line.
  ASSERT_GE(lines.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(tail.size()), lines.end()), tail);
}

TEST(AtomListing, PrincipalAxesWithACell) {
  qc::Cell_Type cell;
  qc::Set_Cell_Metrics(FVec<float, 3>{{10, 10, 10}}, FVec<float, 3>{{90, 90, 90}}, cell);
  qa::Atom_List_Type list;
  qa::Allocate_Atom_List(2, list);
  list.Atoms(1).Label = plat::fixed("U1", 20);
  list.Atoms(1).Thermal_Kind = "aniso";
  list.Atoms(1).Aniso_Kind = "u_ij";
  list.Atoms(1).U = FVec<float, 6>{{0.01f, 0.04f, 0.09f, 0, 0, 0}};
  list.Atoms(2) = list.Atoms(1);
  list.Atoms(2).Label = plat::fixed("N1", 20);
  list.Atoms(2).U = FVec<float, 6>{{0.01f, -0.02f, 0.03f, 0, 0, 0}};
  const auto lines = listing(list, 0, &cell);
  // Eigenvalues U11, U22, U33 along the axes (a cubic cell of 10 A: the
  // Cartesian tensor is U itself); R.M.S. their square roots;
  // Uequiv = 0.14 / 3, Bequiv = 8 pi^2 Uequiv = 3.68465.
  auto find = [&](const std::string& s) {
    // The first match counts: both atoms print the same heading, so the search for it finds that
    // of U1.
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == s) return static_cast<long>(i);
    // -1 means not found; the ASSERT after each search stops the test before the index is used.
    return -1L;
  };
  const std::string head = "               U-Eigen Value(A**2) ----       Eigen vector(Orth. syst.)     R.M.S (Angstroms)";
  const long h = find(head);
  ASSERT_GE(h, 0);
  const std::vector<std::string> block = {
      head,
      "                  0.01000          ---(    1.00000    0.00000    0.00000)       0.10000",
      "                  0.04000          ---(    0.00000    1.00000    0.00000)       0.20000",
      "                  0.09000          ---(    0.00000    0.00000    1.00000)       0.30000",
      "               Isotropic temperature factor Uequiv(A**2):   0.0467",
      "               Isotropic temperature factor Bequiv(A**2):   3.6847",
      ""};
  ASSERT_GE(lines.size(), static_cast<std::size_t>(h) + block.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + h, lines.begin() + h + 7), block);
  // The lines before the block: the atom's line, B_ij and Beta (beta = 2 pi^2 U / a^2).
  EXPECT_EQ(lines[static_cast<std::size_t>(h) - 1],
            "               Beta    0.001974    0.007896    0.017765    0.000000    0.000000    0.000000");

  // A negative eigenvalue: no R.M.S., the warning, Ueq still from the sum.
  const std::vector<std::string> neg = {
      "                 -0.02000          ---     0.00000    1.00000    0.00000   -> Matrix U non-positive definite!",
      "                  0.03000          ---(    0.00000    0.00000    1.00000)       0.17321",
      "               Isotropic temperature factor Uequiv(A**2):   0.0067",
      "               Isotropic temperature factor Bequiv(A**2):   0.5264"};
  // The search starts at the negative eigenvalue, since the 0.01 line before it also occurs for
  // U1. The sum gives Uequiv = (0.01 - 0.02 + 0.03) / 3 = 0.0067 and Bequiv = 0.5264; the root of
  // 0.03 is 0.17321.
  const long n = find(neg[0]);
  ASSERT_GE(n, 0);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + n, lines.begin() + n + 4), neg);
}

TEST(AtomBinary, TwoAtomsOnAStreamMake1202BytesAndReadBack) {
  const std::string f = temp_file("stream.bin");
  const qa::Atom_List_Type list = two_atoms();
  const auto b = save(list, io::Access::Stream, f);
  // A count of 4 bytes and two records of 599. The fields that expect_same_record compares add up
  // to this: 75 characters and 131 numbers of 4 bytes, 75 + 524 = 599.
  ASSERT_EQ(b.size(), 1202u);
  EXPECT_EQ(int_at(b, 0), 2);
  // Record 1 of the first atom from byte 4: label, symbols, the active word.
  EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 30), "Label_1             FeFe3+");
  // Byte 30 follows the count (4) and the three texts (20 + 2 + 4). The active word is 0 for false
  // and -1 for true.
  EXPECT_EQ(int_at(b, 30), 0);              // atom 1 inactive
  EXPECT_EQ(int_at(b, 4 + 599 + 26), -1);   // atom 2 active
  EXPECT_EQ(int_at(b, 34), 2);              // Spare_Number
  // Info closes the record, so its 40 characters end where the second atom begins.
  EXPECT_EQ(std::string(b.begin() + 4 + 599 - 40, b.begin() + 4 + 599),
            plat::fixed("information of atom 1", 40));

  qa::Atom_List_Type back;
  ASSERT_TRUE(read_back(back, io::Access::Stream, f));
  ASSERT_EQ(back.N_Atoms, 2);
  for (int i = 1; i <= 2; ++i) {
    expect_same_record(back.Atoms(i), list.Atoms(i));
    // Both atoms were saved with "g"; the "." shows that reading leaves this field at a value of
    // its own.
    EXPECT_EQ(back.Atoms(i).Wyckoff_Letter, ".");
  }
  std::remove(f.c_str());
}

TEST(AtomBinary, SequentialRecordsAndAnEmptyList) {
  const std::string f = temp_file("seq.bin");
  const qa::Atom_List_Type list = two_atoms();
  const auto b = save(list, io::Access::Sequential, f);
  // A sequential record has a 4-byte length before and after its data: 12 bytes for the count and
  // 607 for each atom, 1226 in all.
  ASSERT_EQ(b.size(), 4u + 8u + 2u * (599u + 8u));
  // The opening length of the first atom record, right after the 12 bytes of the count record.
  EXPECT_EQ(int_at(b, 12), 599);
  qa::Atom_List_Type back;
  ASSERT_TRUE(read_back(back, io::Access::Sequential, f));
  ASSERT_EQ(back.N_Atoms, 2);
  expect_same_record(back.Atoms(2), list.Atoms(2));

  // A count of 0: success, the list's array untouched.
  qa::Atom_List_Type empty;
  EXPECT_EQ(save(empty, io::Access::Stream, f).size(), 4u);
  // The list still holds the two atoms read above, so the kept extent of 2 can be told from a new
  // allocation.
  ASSERT_TRUE(read_back(back, io::Access::Stream, f));
  EXPECT_EQ(back.N_Atoms, 0);
  EXPECT_EQ(back.Atoms.extent(), 2);
  std::remove(f.c_str());
}

TEST(AtomBinary, CountsTheFileCannotHoldAreRefused) {
  const std::string f = temp_file("bad.bin");
  struct Case {
    const char* what;
    std::int32_t count;
    int records;  // whole atom records that follow the count
  };
  // A count has to be checked against the file's length: three atoms need 4 + 3 * 599 = 1801
  // bytes, but two records make only 1202. The huge count must fail in the same way, without an
  // attempt to allocate that many atoms.
  for (const Case c : {Case{"negative", -2, 1}, Case{"huge", 2147483647, 1},
                       Case{"one record short", 3, 2}, Case{"nothing after the count", 2, 0}}) {
    // Blanks are enough for the records, because the count is refused whatever they contain.
    std::vector<unsigned char> b(4 + 599 * static_cast<std::size_t>(c.records), ' ');
    std::memcpy(b.data(), &c.count, 4);
    put_bytes(f, b);
    qa::Atom_List_Type list;
    // Allocated beforehand, so the checks show that a refusal releases the old array and resets
    // the count.
    qa::Allocate_Atom_List(1, list);
    // The flag outlasts a call; left set by one case, it would satisfy the check of the next.
    qa::Clear_Atom_Error();
    EXPECT_FALSE(read_back(list, io::Access::Stream, f)) << c.what;
    EXPECT_TRUE(qa::Error_Flag) << c.what;
    EXPECT_EQ(list.N_Atoms, 0) << c.what;
    EXPECT_FALSE(list.Atoms.allocated()) << c.what;
  }
  // The last case left the flag set, and the end of this test expects it to be false.
  qa::Clear_Atom_Error();
  // An empty file: no count at all.
  put_bytes(f, {});
  qa::Atom_List_Type list;
  EXPECT_FALSE(read_back(list, io::Access::Stream, f));

  // A damaged second record on a sequential file: the first atom is kept,
  // the second keeps its defaults, the count stays as read.
  auto b = save(two_atoms(), io::Access::Sequential, f);
  // The file's last byte belongs to the length after atom 2; with one bit changed it no longer
  // agrees with the 599 before the data.
  b.back() ^= 0x01;  // the closing length marker of the last record
  put_bytes(f, b);
  EXPECT_FALSE(read_back(list, io::Access::Sequential, f));
  ASSERT_EQ(list.N_Atoms, 2);
  expect_same_record(list.Atoms(1), filled_atom(1));
  EXPECT_EQ(list.Atoms(2).Label, std::string(20, ' '));
  // A record that fails while being read is reported by the success flag alone, unlike a refused
  // count, which also sets Error_Flag.
  EXPECT_FALSE(qa::Error_Flag);
  std::remove(f.c_str());
}
