// Reader of the integrated-intensity and flipping-ratio files of a phase in
// a pattern (the phase's Irf is 4 or -4): single-crystal intensities, twinned
// crystals, intensities of clusters of powder peaks, polarised-neutron
// flipping ratios.
//
// File layout: a title line; any lines up to the data format, a line that
// begins with "(" and ends with ")" such as "(3i4,2f13.4,i3,4f8.4)"; the
// header line (Lambda, Itypdata, iPow, polarp, polarm, UB_mat, extinction
// switch, nuclear flag); for X-ray powder data a line with cos^2 of the
// monochromator 2theta, the polarisation constant and muR; the three rows of
// the orientation matrix when announced; the propagation vectors of a phase
// that has some (their count, then "n kx ky kz" per vector); then the data
// lines, read with the file's own format, up to the end of the file, a line
// that does not read, or the end line of zero indices.
//
// Each data line becomes one reflection of the pattern, stored from the top
// of the reflection arrays downward (the k-th reflection read for the pattern
// over all its phases at index MaxREFLX - k + 1), tested against the phase's
// symmetry and added to the phase's statistics (Int_Stats of
// engine/state/integrated_tables.h).  The file is read on channel 15; the
// echo and the summary go to the listing (7).  Every fatal condition ends the
// program through Stop_Warning.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/farray.h"

namespace engine::data {

inline constexpr int INT_UNIT = 15;
inline constexpr int INT_TITLE_LENGTH = 120;
inline constexpr int INT_FORMAT_LENGTH = 60;
inline constexpr int INT_DATA_LINE_LENGTH = 200;

// Title (INT_TITLE_LENGTH characters) and data format of the last file read.
// The format is the one the data lines are read with: as the file gives it
// (INT_FORMAT_LENGTH characters), or completed with the missing real fields,
// however long that makes it.
extern std::string Int_File_Title;
extern std::string Int_File_Format;

// Reads the integrated-intensity file of phase iph in pattern p.
void Read_Integrated_Intensities(int p, int iph);

// ---- Services (also used by the tests) ---------------------------------------------

// The number of real fields that a format such as "(3i4,2f13.4,i3,4f8.4)"
// provides (6): each F gives the repeat count written before it, or 1.
int Count_Format_Reals(std::string_view format);
// Makes the format provide at least required real fields by appending
// ",nf8.0" inside its closing parenthesis; true when it was changed.
bool Complete_Int_Format(std::string& format, int required);
// The packed indices of reflection h of phase iph (1 to 16): the indices
// plus 128 in the three low bytes, 2^24 + 2^27 c above them (c the phase, or
// the phase plus 24 for phases 9 to 16), negated for phases 9 to 16, all
// modulo 2^32.  The indices must lie in -128 to 127.
std::int32_t Pack_Intensity_Indices(const plat::FVec<int, 3>& h, int iph);
// The indices packed in the three low bytes of |packed|.
plat::FVec<int, 3> Unpack_Intensity_Indices(std::int32_t packed);
// The code (IWW) of the lambda/2 companion (2h, 2k, 2l) of reflection h of
// phase iph, without propagation vectors, in pattern p whose code is cod: 0
// when the contamination is not taken into account (x-Lamb1_2 neither
// refined nor above 1.0E-4) or, for a phase of Jbt 0 or 10, when the
// companion is absent in the phase's group; cod otherwise.
int Lambda2_Companion_Code(int p, int iph, const plat::FVec<int, 3>& h, int cod);

// ---- Faults of a data line (also of the Laue intensity files) ---------------------------

// A data line that does not read as a reflection (and is not the end
// record): " => Line <n> of the file <name> does not read as a reflection:"
// with the line, and " => Reflections read before it: <count>" on the
// listing and the screen, then the stop of st::Refusal_Stop for the status of its read: the field
// refused, with its line, column and text, or " Error reading the intensity
// file <name> (line <n>): '<line>'".
[[noreturn]] void Unreadable_Line_Stop(int unit, int status, std::string_view text, int count);

// ---- Statistics of a phase (also of the Laue intensity files) ---------------------------

// The sum of sigma squared in Int_Stats of phase iph in pattern p turned into
// its mean over the observations (0 without any) and, under Iwg 1, the
// weighted sums divided by it (those of the fundamental and satellite
// reflections too for a phase with propagation vectors).
void Mean_Variance(int p, int iph);
// The statistics on the listing: the threshold, the counts, the sums and the
// weighting scheme.
void List_Int_Statistics(int p, int iph);

// ---- Between the reader and the reflection storage -------------------------------------

// The header values of the file being read.
struct Int_File_Header {
  float Lambda = 0.0f;
  int Itypdata = 0, iPow = 0;
  float Polarp = 0.0f, Polarm = 0.0f;
  int UB_mat = 0;
  int Ext_Switch = 0;
  bool Nuclear = false;       // flipping ratios carry the nuclear structure factor
  bool UB_Given = false;      // an orientation matrix was read
  float Cos2_Monok = 0.0f;    // X-ray powder line
  float Polar_K = 0.0f;
  float muR = 0.0f;           // absorption of powder data
};

// One data line.
struct Int_Data_Line {
  plat::FVec<int, 3> H{};
  int Ivk = 0;
  float Value = 0.0f, Sigma = 0.0f;
  int Cod = 0;
  plat::FVec<float, 6> R{};
  std::string Extra;  // the text after the format's columns (60 characters)
};

// The reflections of the phase read so far, and those the earlier phases of
// the pattern hold: reflections read from files and generated ones.
struct Int_Counts {
  int Before = 0;     // read for the earlier phases
  int Generated = 0;  // Nrefl_Phase of the earlier phases
  int Phase = 0;      // stored for this phase
};

// Handles one data line of phase iph in pattern p: selection, storage,
// symmetry tests, statistics and corrections.
void Store_Int_Reflection(int p, int iph, const Int_File_Header& header, const Int_Data_Line& line,
                          Int_Counts& counts);
// The end of the phase's file: the zero-reflection stop, the count of the
// phase, F turned into F squared, the sums, the mean variance and the
// summary on the listing.
void Finish_Int_Phase(int p, int iph, const Int_File_Header& header, const Int_Counts& counts);

}  // namespace engine::data
