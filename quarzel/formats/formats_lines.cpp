/*
 * Makes two passes over the file, one to count its lines and one to fill an array of that size,
 * and then copies the text into the wider lines of the caller's record.
 */
#include "quarzel/formats/formats_lines.h"

#include "platform/ftext.h"
#include "quarzel/math/strings_text.h"

namespace quarzel::formats {

void Read_Text_File(std::string_view file_name, File_Lines_Type& lines) {
  lines.Line.clear();
  lines.Nlines = 0;
  const std::string name(plat::trimmed(file_name));
  int count = 0;
  quarzel::strings::Count_File_Lines(name, count);
  if (count <= 0) {
    Set_Formats_Error("The file " + name + " contains nothing");
    return;
  }
  plat::FArray<std::string, 1> text({plat::Bounds{1, count}},
                                    plat::blank(STRUCTURE_LINE_LENGTH));
  quarzel::strings::Read_File_Lines(name, count, text);
  lines.Line.reshape({plat::Bounds{1, count}}, plat::blank(FILE_LINE_LENGTH));
  for (int i = 1; i <= count; ++i) plat::assign(lines.Line(i), text(i));
  // Set last, so that Nlines counts only lines already present in Line.
  lines.Nlines = count;
}

}  // namespace quarzel::formats
