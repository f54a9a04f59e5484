// Constant rows of the space-group tables, as the generator script writes
// them (tools/gen_sg_tables.py).  The fill routines copy them into the
// module's tables; nothing else reads them.
#pragma once

namespace quarzel::sgtables::data {

// One settings row: number, HM and Hall symbols, Laue and point-group codes,
// box limits in 24ths (lower x, y, z, upper x, y, z) and setting note.
struct Setting_Row {
  int number;
  const char* hm;
  const char* hall;
  int laue;
  int point_group;
  int limits[6];
  const char* note;
};

// One setting-equivalents row: Schoenflies symbol and the four
// transformation texts, blanks as stored.
struct Equivalent_Row {
  const char* schoenflies;
  const char* ml;
  const char* ko;
  const char* bc;
  const char* za;
};

// One Wyckoff row: key, number of special positions and their texts.
struct Wyckoff_Data_Row {
  const char* symbol;
  int num_orbits;
  const char* texts[26];
};

// Whole generator rows: symbol in columns 1-10, ": " and the list.
extern const char* const Generator_Rows[230];
extern const Setting_Row Setting_Rows[612];
extern const Equivalent_Row Equivalent_Rows[230];
extern const Wyckoff_Data_Row Wyckoff_Rows[273];

}  // namespace quarzel::sgtables::data
