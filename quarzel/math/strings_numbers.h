// Numbers in text and text of numbers: splitting words off a line, reading
// all numbers of a line, words with double-quoted groups, values written with
// a standard deviation in parentheses (1.234(5) is 1.234 with deviation
// 0.005) in both directions, and the column count of a numeric record format.
//
// Texts are fixed-length and blank-padded (size() is the declared length).
// Arrays are filled from their first element (position 1, whatever their
// lower bound).  Failures set the string module's Error_Flag and
// Error_Message (strings_state.h); the caller tests the flag after the call.
#pragma once

#include <string>
#include <string_view>

#include "platform/farray.h"

namespace quarzel::strings {

// Removes the first blank-separated word from line (which is left-adjusted)
// and returns it in word (cut or padded to its length).  word_length is the
// full length of the word in the line, rest_length the trimmed length of what
// remains.  Each optional output may be absent.  Never touches the error
// state.
void Cut_First_Word(std::string& line, int* rest_length = nullptr, std::string* word = nullptr,
                    int* word_length = nullptr);

// Reads every blank-separated word of line as a number: reals(k) and
// integers(k), k = 1..count, the integer being the truncated integer part
// (the exponent does not act on it: 1E3 gives 1000.0 and 1).  Both arrays are
// zero elsewhere.  Clears the error state on entry; a word that is not a
// number, an integer part beyond the 32-bit range, or more numbers than the
// arrays hold ends the reading with an error, the numbers read before it
// staying stored.
void GETNUM(std::string_view line, plat::FArray<float, 1>& reals, plat::FArray<int, 1>& integers,
            int& count);

// Splits line into words, a group in double quotes counting as one word
// (without its quotes).  DIRE(1..count) hold the words.  An empty or blank
// quoted group ends the list.  Clears the error state on entry.
void Split_Quoted_Words(std::string_view line, plat::FArray<std::string, 1>& DIRE, int& count);

// Reads the numbers of line, each optionally followed by its standard
// deviation in parentheses in units of the last written decimal; text after
// "!" (or else after "#") is a comment.  deviations(k) is 0 where none is
// written.  Clears the error state on entry.
void Read_Values_With_Esd(std::string_view line, plat::FArray<float, 1>& values,
                          plat::FArray<float, 1>& deviations, int& count);

// Writes value, with its deviation in parentheses when |deviation| is at
// least 1.0E-7, into text: 1.23456 with 0.0023 gives " 1.235(2)", -12.5 with
// 1.5 gives "-12.5(15)".  Non-negative results get one leading blank.  The
// sign of the deviation is ignored; a deviation that is not finite or whose
// digits exceed the 32-bit range is treated as absent.
void Value_Esd_To_String(float value, float deviation, std::string& text);

// columns = the total width of the fields of a numeric record format such as
// (3I4,2F8.2,1X,F6.1) (35).  An item without F, I, G, E or X, a total of 0,
// or a total beyond the 32-bit range sets the error with columns 0.
void NumCol_from_NumFmt(std::string_view format, int& columns);

}  // namespace quarzel::strings
