// Decoding and encoding of the code words: numbers, multipliers, starting
// values, bad code words, the rules for excluded patterns, inactive phases,
// domains and phases without atoms to decode, the atom-data level, the
// helix constraint and the check of structural codes.
#include <gtest/gtest.h>

#include <cmath>

#include "pcr_codes_fixture.h"

namespace {

using namespace codes_test;

TEST_F(Code_Job, CodeWordsGiveNumbersAndMultipliers) {
  struct Case {
    float code;
    int number;
    float mult;
  };
  const Case cases[] = {{11.0f, 1, 1.0f}, {-21.5f, 2, -1.5f}, {10.0f, 1, 0.0f},
                        {0.5f, 0, 0.5f},  {9.5f, 0, 9.5f},    {-0.0f, 0, 0.0f},
                        {501.0f, 50, 1.0f}};  // 10 MaxPARAM + 1 is accepted
  int s = 1;
  for (const Case& c : cases) pattern_slot(s++, 0.0f, c.code);
  pcr::Decode_Codewords();
  ASSERT_EQ(qs::Input_Error_Code, 0);
  s = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(pnum(s), c.number);
    EXPECT_FLOAT_EQ(pword(s), c.mult);
    ++s;
  }
  EXPECT_FALSE(std::signbit(pword(6)));  // -0.0 counts as positive
  EXPECT_TRUE(st::Codes_Decoded);
  EXPECT_EQ(st::Maximum_Lcode, 50);
}

TEST_F(Code_Job, StartingValueFromTheFirstSlotWithAPositiveMultiplier) {
  st::VALX(3) = 0.5f;  // a value from before is kept
  pattern_slot(1, 3.0f, 11.0f);
  pattern_slot(2, 4.0f, 11.0f);
  pattern_slot(3, 7.0f, -21.0f);  // negative multiplier: no starting value
  pattern_slot(4, 8.0f, 21.0f);
  pattern_slot(5, 9.0f, 31.0f);
  pattern_slot(6, 0.0f, 41.0f);  // a zero value does not count as set
  pattern_slot(7, 2.0f, 41.0f);
  pcr::Decode_Codewords();
  EXPECT_FLOAT_EQ(st::VALX(1), 3.0f);
  EXPECT_FLOAT_EQ(st::VALX(2), 8.0f);
  EXPECT_FLOAT_EQ(st::VALX(3), 0.5f);
  EXPECT_FLOAT_EQ(st::VALX(4), 2.0f);
}

TEST_F(Code_Job, NumberAboveTheLimitIsReportedAndStopsTheDecoding) {
  job(1, 500);
  st::Aut_Flag = true;
  pattern_slot(1, 0.0f, 5001.0f);
  pattern_slot(2, 0.0f, 5010.0f);
  pattern_slot(3, 0.0f, 21.0f);
  pcr::Decode_Codewords();
  EXPECT_EQ(qs::Input_Error_Code, 100);
  EXPECT_EQ(errors(), (std::vector<std::string>{"                        Error in a code:      5010.00",
                                                "    The maximum number of parameters is:  500"}));
  EXPECT_EQ(pnum(1), 500);
  EXPECT_FLOAT_EQ(pword(2), 5010.0f);  // the bad slot keeps its code word ...
  EXPECT_FLOAT_EQ(pword(3), 21.0f);    // ... and so does every slot after it
  EXPECT_EQ(pnum(3), 0);
  EXPECT_TRUE(st::Codes_Decoded);
  EXPECT_EQ(st::Maximum_Lcode, -7);  // no automatic stage, no highest number
}

TEST_F(Code_Job, CodeWordTooLargeToCountIsReported) {
  for (float code : {1.0e12f, -3.0e38f, std::nanf("")}) {
    SCOPED_TRACE(code);
    qs::Input_Error_Code = 0;
    pattern_slot(1, 0.0f, code);
    pcr::Decode_Codewords();
    EXPECT_EQ(qs::Input_Error_Code, 100);
    ASSERT_EQ(errors().size(), 2u);
    EXPECT_EQ(errors()[1], "    The maximum number of parameters is:   50");
  }
  int highest = 0;
  pattern_slot(1, 0.0f, 1.0e12f);
  pcr::Highest_Code_Number(highest);
  EXPECT_GT(highest, 50);
}

TEST_F(Code_Job, BadAtomCodeSkipsThePhaseAtomsOnly) {
  st::Nat(1) = 2;
  st::N_t(1) = 2;
  st::Xl_Mult(2, 1) = 510.0f;  // number 51 above MaxPARAM 50
  st::Xl_Mult(1, 2) = 11.0f;   // the next atom is left undecoded
  st::Kvec_Mult(1, 1, 1) = 0.0f;
  st::Nvk(1) = 1;
  st::Kvec_Mult(2, 1, 1) = 31.0f;  // decoding goes on with the vectors ...
  pattern_slot(1, 0.0f, 21.0f);    // ... and the patterns
  pattern_slot(2, 0.0f, 520.0f);   // a later bad code word replaces the lines
  pattern_slot(3, 0.0f, 41.0f);    // the decoding stops at a pattern slot
  st::Phase_Atom_Level(1) = 3;
  pcr::Decode_Codewords();
  EXPECT_EQ(qs::Input_Error_Code, 100);
  EXPECT_EQ(errors(), (std::vector<std::string>{"                        Error in a code:       520.00",
                                                "    The maximum number of parameters is:   50"}));
  EXPECT_FLOAT_EQ(st::Xl_Mult(2, 1), 510.0f);
  EXPECT_FLOAT_EQ(st::Xl_Mult(1, 2), 11.0f);
  EXPECT_EQ(st::Xl_Code(1, 2), 0);
  EXPECT_EQ(st::Kvec_Code(2, 1, 1), 3);
  EXPECT_EQ(pnum(1), 2);
  EXPECT_FLOAT_EQ(pword(3), 41.0f);
  EXPECT_EQ(st::Phase_Atom_Level(1), 1);  // the level found so far is stored

  // The stage on its own: same rule, running highest number.
  st::Xl_Mult(2, 1) = 510.0f;
  st::Xl_Mult(1, 1) = 71.0f;
  int highest = 4;
  qs::Input_Error_Code = 0;
  pcr::Decode_Atom_Codes(1, 2, 0, highest, false);
  EXPECT_EQ(qs::Input_Error_Code, 100);
  EXPECT_EQ(highest, 7);
  EXPECT_EQ(st::Phase_Atom_Level(1), 1);
}

TEST_F(Code_Job, WithoutAutomaticNumberingTheNumbersStayAsWritten) {
  st::N_Refined = 7;
  pattern_slot(1, 0.0f, 31.0f);
  pattern_slot(2, 0.0f, 71.0f);
  pattern_slot(3, 0.0f, 0.5f);
  pcr::Decode_Codewords();
  EXPECT_EQ(pnum(1), 3);
  EXPECT_EQ(pnum(2), 7);
  EXPECT_EQ(pnum(3), 0);
  EXPECT_EQ(st::N_Refined, 7);
  EXPECT_EQ(st::Maximum_Lcode, 7);
  EXPECT_FALSE(st::Aut_Flag);
}

// Without automatic numbering a code above the count of refined
// parameters would leave its slot fixed without a word: the decoding
// refuses it, naming the count and the highest number.  A count of 0 keeps
// every slot fixed, as before.
TEST_F(Code_Job, CodeAboveTheCountOfRefinedParametersIsRefused) {
  struct Case {
    int count;
    float highest_code;
    bool refused;
  };
  const Case cases[] = {{25, 311.0f, true}, {25, 251.0f, false}, {30, -311.5f, true}, {0, 311.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " " + std::to_string(c.highest_code));
    job(1, 50);
    st::N_Refined = c.count;
    pattern_slot(1, 0.0f, 11.0f);
    pattern_slot(2, 0.0f, c.highest_code);
    pcr::Decode_Codewords();
    if (!c.refused) {
      EXPECT_EQ(qs::Input_Error_Code, 0);
      continue;
    }
    EXPECT_EQ(qs::Input_Error_Code, 100);
    ASSERT_EQ(qs::Input_Error_Lines.Count, 2);
    EXPECT_EQ(plat::trimmed(qs::Input_Error_Lines.Line(1)),
              "    Number of refined parameters given in the PCR file:   " + std::to_string(c.count));
    EXPECT_EQ(plat::trimmed(qs::Input_Error_Lines.Line(2)), "    but the codes refer to parameters up to number     :   31");
  }
}

TEST_F(Code_Job, EncodingWritesCodeWordsBack) {
  const float codes[] = {11.0f, -21.5f, 0.0f, 0.5f, 31.25f};
  for (int s = 1; s <= 5; ++s) pattern_slot(s, 0.0f, codes[s - 1]);
  st::N_Refined = 3;
  pcr::Decode_Codewords();
  pcr::Encode_Codewords();
  EXPECT_FALSE(st::Codes_Decoded);
  // Without automatic numbering a fixed slot's multiplier is not written.
  const float back[] = {11.0f, -21.5f, 0.0f, 0.0f, 31.25f};
  for (int s = 1; s <= 5; ++s) EXPECT_FLOAT_EQ(pword(s), back[s - 1]) << s;

  pattern_slot(4, 0.0f, 0.5f);
  pcr::Decode_Codewords();
  st::Aut_Flag = true;
  pcr::Encode_Codewords();
  EXPECT_FLOAT_EQ(pword(4), 0.5f);
}

TEST_F(Code_Job, CodeTablesOfEveryFamilyRoundTrip) {
  job(2, 50);
  st::Nph = 2;
  st::Contrib(2, 2) = 1;
  st::Nat(1) = 1;
  st::Nat(2) = 2;
  st::Xl_Mult(64, 1) = 11.0f;
  st::Xl_Mult(1, 3) = -21.5f;
  st::Nvk(2) = 2;
  st::Kvec_Mult(3, 2, 2) = 31.0f;
  st::Domain_Set_Index(2) = 1;
  auto& set = st::Magnetic_Domains(1);
  set.Count = 2;
  set.Chirality = true;
  set.Domain_Pop_Mult(1, 1) = 41.0f;
  set.Domain_Pop_Mult(2, 1) = 42.0f;
  st::Phase_Param_Mult(2, 1800, 2) = 51.0f;
  st::Pattern_Param_Mult(300, 2) = 61.0f;
  st::N_Refined = 6;
  pcr::Decode_Codewords();
  EXPECT_EQ(st::Xl_Code(64, 1), 1);
  EXPECT_EQ(st::Xl_Code(1, 3), 2);
  EXPECT_EQ(st::Kvec_Code(3, 2, 2), 3);
  EXPECT_FLOAT_EQ(set.Domain_Pop_Code(1, 1), 4.0f);
  EXPECT_FLOAT_EQ(set.Domain_Pop_Code(2, 1), 4.0f);
  EXPECT_FLOAT_EQ(set.Domain_Pop_Mult(2, 1), 2.0f);
  EXPECT_EQ(st::Phase_Param_Code(2, 1800, 2), 5);
  EXPECT_EQ(st::Pattern_Param_Code(300, 2), 6);
  int highest = 0;
  pcr::Encode_Codewords();
  pcr::Highest_Code_Number(highest);
  EXPECT_EQ(highest, 6);
  EXPECT_FLOAT_EQ(st::Xl_Mult(64, 1), 11.0f);
  EXPECT_FLOAT_EQ(st::Xl_Mult(1, 3), -21.5f);
  EXPECT_FLOAT_EQ(st::Kvec_Mult(3, 2, 2), 31.0f);
  EXPECT_FLOAT_EQ(set.Domain_Pop_Mult(1, 1), 41.0f);
  EXPECT_FLOAT_EQ(set.Domain_Pop_Mult(2, 1), 42.0f);
  EXPECT_FLOAT_EQ(st::Phase_Param_Mult(2, 1800, 2), 51.0f);
  EXPECT_FLOAT_EQ(st::Pattern_Param_Mult(300, 2), 61.0f);
}

TEST_F(Code_Job, HighestCodeNumberLooksAtEveryTableAndChangesNothing) {
  job(2, 50);
  st::Nph = 2;
  st::Nat(1) = 1;
  st::Nat(2) = 1;
  st::Nvk(1) = 3;
  st::Domain_Set_Index(2) = 1;
  st::Magnetic_Domains(1).Count = 2;
  struct Case {
    float* word;
    float code;
  };
  const Case cases[] = {{&st::Xl_Mult(64, 2), 91.0f},
                        {&st::Kvec_Mult(3, 3, 1), -95.5f},
                        {&st::Magnetic_Domains(1).Domain_Pop_Mult(2, 2), 88.0f},
                        {&st::Phase_Param_Mult(2, 1800, 2), 777.0f},
                        {&st::Pattern_Param_Mult(300, 2), 1234.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    *c.word = c.code;
    int highest = -1;
    pcr::Highest_Code_Number(highest);
    EXPECT_EQ(highest, static_cast<int>(std::fabs(c.code) / 10.0f));
    EXPECT_FLOAT_EQ(*c.word, c.code);
    *c.word = 0.0f;
  }
  st::Nph = 0;
  st::N_Patterns = 0;
  int highest = -1;
  pcr::Highest_Code_Number(highest);
  EXPECT_EQ(highest, 0);
}

// ---- Automatic numbering ------------------------------------------------------------------------

TEST_F(Code_Job, AutomaticNumbersFillTheHoles) {
  st::Aut_Flag = true;
  pattern_slot(1, 0.1f, 11.0f);
  pattern_slot(2, 0.5f, 51.0f);
  pattern_slot(3, 3.0f, 1.0f);
  pattern_slot(4, 4.0f, 2.0f);
  pattern_slot(5, 5.0f, 0.5f);
  pattern_slot(6, 6.0f, 0.001f);  // not refined
  pcr::Decode_Codewords();
  ASSERT_EQ(qs::Input_Error_Code, 0);
  const int numbers[] = {1, 5, 2, 3, 4, 0};
  const float mults[] = {1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.001f};
  for (int s = 1; s <= 6; ++s) {
    EXPECT_EQ(pnum(s), numbers[s - 1]) << s;
    EXPECT_FLOAT_EQ(pword(s), mults[s - 1]) << s;
  }
  EXPECT_EQ(st::N_Refined, 5);
  EXPECT_EQ(st::Maximum_Lcode, 5);
  EXPECT_FLOAT_EQ(st::VALX(2), 3.0f);
  EXPECT_FLOAT_EQ(st::VALX(3), 4.0f);
  EXPECT_FLOAT_EQ(st::VALX(4), 5.0f);
}

TEST_F(Code_Job, AutomaticNumbersAfterTheHighest) {
  st::Aut_Flag = true;
  pattern_slot(1, 0.0f, 11.0f);
  pattern_slot(2, 0.0f, 21.0f);
  pattern_slot(3, 0.0f, 1.001f);
  pattern_slot(4, 0.0f, 1.002f);
  pattern_slot(5, 6.0f, -2.5f);
  pcr::Decode_Codewords();
  EXPECT_EQ(pnum(3), 3);
  EXPECT_EQ(pnum(4), 4);
  EXPECT_EQ(pnum(5), 5);
  EXPECT_FLOAT_EQ(pword(3), 1.001f);
  EXPECT_NEAR(pword(4), 0.002f, 1.0e-6f);
  EXPECT_FLOAT_EQ(pword(5), -1.5f);
  // A new number takes the slot's value, whatever the sign of the multiplier.
  EXPECT_FLOAT_EQ(st::VALX(5), 6.0f);
  EXPECT_EQ(st::N_Refined, 5);
}

TEST_F(Code_Job, AutomaticNumberingMovesTheHighestIntoHoles) {
  st::Aut_Flag = true;
  pattern_slot(1, 1.0f, 11.0f);
  pattern_slot(2, 4.0f, 41.0f);
  pattern_slot(3, 5.0f, 51.0f);
  pattern_slot(4, 40.0f, -41.0f);
  pcr::Decode_Codewords();
  EXPECT_EQ(pnum(1), 1);
  EXPECT_EQ(pnum(2), 3);
  EXPECT_EQ(pnum(3), 2);
  EXPECT_EQ(pnum(4), 3);
  EXPECT_FLOAT_EQ(pword(4), -1.0f);
  EXPECT_EQ(st::N_Refined, 3);
  EXPECT_EQ(st::Maximum_Lcode, 5);
  EXPECT_FLOAT_EQ(st::VALX(2), 5.0f);
  EXPECT_FLOAT_EQ(st::VALX(3), 4.0f);  // from the slot with a positive multiplier

  // Holes partly filled by new numbers, the rest by the highest numbers.
  job(1, 50);
  st::Aut_Flag = true;
  pattern_slot(1, 0.0f, 11.0f);
  pattern_slot(2, 0.0f, 61.0f);
  pattern_slot(3, 0.0f, 1.0f);
  pcr::Decode_Codewords();
  EXPECT_EQ(pnum(1), 1);
  EXPECT_EQ(pnum(2), 3);
  EXPECT_EQ(pnum(3), 2);
  EXPECT_EQ(st::N_Refined, 3);

  // Numbering across the families, in the order of the numbering: pattern
  // parameters, then the phase parameters, vectors and atoms of each phase.
  job(1, 50);
  st::Aut_Flag = true;
  st::Nat(1) = 1;
  st::Nvk(1) = 1;
  st::Xl_Mult(1, 1) = 1.0f;
  st::Kvec_Mult(1, 1, 1) = 1.0f;
  st::Phase_Param_Mult(1, 6, 1) = 1.0f;
  pattern_slot(1, 0.0f, 1.0f);
  pcr::Decode_Codewords();
  EXPECT_EQ(pnum(1), 1);
  EXPECT_EQ(st::Phase_Param_Code(1, 6, 1), 2);
  EXPECT_EQ(st::Kvec_Code(1, 1, 1), 3);
  EXPECT_EQ(st::Xl_Code(1, 1), 4);
}

TEST_F(Code_Job, AutomaticNumberBeyondTheLimitIsReported) {
  st::Aut_Flag = true;
  for (int s = 1; s <= 50; ++s) pattern_slot(s, 0.0f, 10.0f * s + 1.0f);
  pattern_slot(51, 0.0f, 1.0f);
  pcr::Decode_Codewords();
  EXPECT_EQ(qs::Input_Error_Code, 100);
  EXPECT_EQ(errors(), (std::vector<std::string>{"                        Error in a code:       511.00",
                                                "    The maximum number of parameters is:   50"}));
  EXPECT_EQ(pnum(51), 0);
}

// ---- Excluded patterns and inactive phases ------------------------------------------------------

class Excluded_Pattern : public Code_Job {
 protected:
  void SetUp() override {
    job(2, 50);
    st::Nat(1) = 1;
    st::Xl_Mult(1, 1) = 11.0f;                 // x of the atom: 1
    st::Phase_Param_Mult(1, 1, 1) = 51.0f;     // scale in pattern 1: 5
    st::Phase_Param_Mult(1, 1, 2) = 41.0f;     // scale in pattern 2: 4, pattern 2 only
    pattern_slot(1, 0.1f, 21.0f, 1);           // zero of pattern 1: 2
    pattern_slot(1, 0.2f, 31.0f, 2);           // zero of pattern 2: 3, pattern 2 only
    pattern_slot(2, 0.3f, 11.0f, 2);           // tied to the atom's x
    pattern_slot(3, 0.4f, 0.5f, 2);            // a multiplier without number
    st::Patt_Flag(2) = 0;
  }
};

TEST_F(Excluded_Pattern, RenumbersDenselyAndKeepsTheExcludedCodeWords) {
  st::N_Refined = 5;
  pcr::Decode_Codewords();
  ASSERT_EQ(qs::Input_Error_Code, 0);
  EXPECT_TRUE(st::Aut_Flag);
  EXPECT_EQ(st::Maximum_Lcode, 5);
  EXPECT_EQ(st::N_Refined, 3);
  EXPECT_EQ(st::Xl_Code(1, 1), 1);
  EXPECT_EQ(pnum(1, 1), 2);
  EXPECT_EQ(st::Phase_Param_Code(1, 1, 1), 3);  // 5 moved into the hole 3
  // The excluded pattern takes no part in the run.
  for (int s = 1; s <= 3; ++s) {
    EXPECT_EQ(pnum(s, 2), 0);
    EXPECT_FLOAT_EQ(pword(s, 2), 0.0f);
  }
  EXPECT_EQ(st::Phase_Param_Code(1, 1, 2), 0);

  pcr::Encode_Codewords();
  EXPECT_FLOAT_EQ(st::Xl_Mult(1, 1), 11.0f);
  EXPECT_FLOAT_EQ(pword(1, 1), 21.0f);
  EXPECT_FLOAT_EQ(st::Phase_Param_Mult(1, 1, 1), 31.0f);
  // The excluded pattern's code words are back, their numbers clear of the
  // new numbering: the tie to the atom's x stays, the numbers that only the
  // excluded pattern carried come after N_Refined.
  EXPECT_FLOAT_EQ(st::Phase_Param_Mult(1, 1, 2), 41.0f);
  EXPECT_FLOAT_EQ(pword(1, 2), 51.0f);
  EXPECT_FLOAT_EQ(pword(2, 2), 11.0f);
  EXPECT_FLOAT_EQ(pword(3, 2), 0.5f);
  EXPECT_TRUE(st::Held_Code_Words.empty());

  // Read again with the pattern used, the job refines what the user asked.
  st::Patt_Flag(2) = 1;
  st::Aut_Flag = false;
  pcr::Decode_Codewords();
  EXPECT_EQ(st::Maximum_Lcode, 5);
  EXPECT_EQ(pnum(1, 2), 5);
  EXPECT_EQ(pnum(2, 2), 1);
}

TEST_F(Excluded_Pattern, NoRefinedParametersStaysSo) {
  pcr::Decode_Codewords();
  EXPECT_EQ(st::N_Refined, 0);
  EXPECT_FALSE(st::Aut_Flag);
  pcr::Encode_Codewords();
  EXPECT_FLOAT_EQ(pword(1, 2), 51.0f);
  EXPECT_FLOAT_EQ(pword(3, 2), 0.5f);  // as the user wrote it
}

TEST_F(Code_Job, InactivePhaseLosesAtomAndVectorNumbersForTheRunOnly) {
  st::Nph = 2;
  st::Contrib(2, 1) = 0;
  st::Nat(1) = 0;
  st::Nat(2) = 1;
  st::Xl_Mult(1, 1) = 21.0f;
  st::Nvk(2) = 1;
  st::Kvec_Mult(1, 1, 2) = 31.0f;
  st::Domain_Set_Index(2) = 1;
  auto& set = st::Magnetic_Domains(1);
  set.Count = 2;
  set.Domain_Pop_Mult(1, 1) = 41.0f;
  set.Domain_Pop_Mult(1, 2) = 51.0f;
  st::N_Refined = 4;
  pcr::Decode_Codewords();
  EXPECT_FALSE(st::Phase_Inactive(1));
  EXPECT_TRUE(st::Phase_Inactive(2));
  EXPECT_EQ(st::Xl_Code(1, 1), 0);
  EXPECT_FLOAT_EQ(st::Xl_Mult(1, 1), 0.0f);
  EXPECT_EQ(st::Kvec_Code(1, 1, 2), 0);
  EXPECT_FLOAT_EQ(set.Domain_Pop_Code(1, 1), 4.0f);  // domains are decoded all the same
  EXPECT_FLOAT_EQ(set.Domain_Pop_Code(1, 2), 0.0f);  // the last population is fixed
  EXPECT_EQ(st::Maximum_Lcode, 4);
  pcr::Encode_Codewords();
  EXPECT_FLOAT_EQ(st::Xl_Mult(1, 1), 21.0f);
  EXPECT_FLOAT_EQ(st::Kvec_Mult(1, 1, 2), 31.0f);
  EXPECT_FLOAT_EQ(set.Domain_Pop_Mult(1, 1), 41.0f);
  EXPECT_FLOAT_EQ(set.Domain_Pop_Mult(1, 2), 0.0f);
}

TEST_F(Code_Job, NewJobForgetsCodeWordsHeldAside) {
  st::Nph = 2;
  st::Nat(2) = 1;
  st::Xl_Mult(1, 1) = 21.0f;
  st::N_Refined = 2;
  pcr::Decode_Codewords();  // phase 2 contributes to nothing
  ASSERT_FALSE(st::Held_Code_Words.empty());
  job(1, 50);
  EXPECT_TRUE(st::Held_Code_Words.empty());
}

TEST_F(Code_Job, PhasesWithoutAtomsToDecode) {
  for (int jbt : {2, -3}) {
    SCOPED_TRACE(jbt);
    job(1, 50);
    st::Jbt(1) = jbt;
    st::Nat(1) = 1;
    st::N_t(1) = 4;
    st::Xl_Mult(1, 1) = 21.0f;
    st::Phase_Atom_Level(1) = 2;
    st::Nvk(1) = 1;
    st::Kvec_Mult(1, 1, 1) = 31.0f;
    st::N_Refined = 3;
    pcr::Decode_Codewords();
    EXPECT_FLOAT_EQ(st::Xl_Mult(1, 1), 21.0f);
    EXPECT_EQ(st::Xl_Code(1, 1), 0);
    EXPECT_EQ(st::Phase_Atom_Level(1), 2);  // kept from before
    EXPECT_EQ(st::Kvec_Code(1, 1, 1), 3);
  }
}

TEST_F(Code_Job, DomainPopulationsWithAndWithoutChirality) {
  st::Domain_Set_Index(1) = 1;
  auto& set = st::Magnetic_Domains(1);
  set.Count = 3;
  auto fill = [&] {
    for (int d = 1; d <= 3; ++d) {
      set.Domain_Pop_Mult(1, d) = 10.0f * d + 1.0f;
      set.Domain_Pop_Mult(2, d) = 10.0f * (d + 3) + 1.0f;
      set.Domain_Pop_Code(1, d) = set.Domain_Pop_Code(2, d) = 0.0f;
    }
  };
  st::N_Refined = 6;
  fill();
  pcr::Decode_Codewords();
  const float plain[2][3] = {{1, 2, 0}, {0, 0, 0}};
  for (int i = 1; i <= 2; ++i)
    for (int d = 1; d <= 3; ++d) EXPECT_FLOAT_EQ(set.Domain_Pop_Code(i, d), plain[i - 1][d - 1]);
  EXPECT_FLOAT_EQ(set.Domain_Pop_Mult(2, 1), 0.0f);
  EXPECT_EQ(st::Maximum_Lcode, 2);

  set.Chirality = true;
  fill();
  pcr::Decode_Codewords();
  const float chiral[2][3] = {{1, 2, 3}, {4, 5, 0}};
  for (int i = 1; i <= 2; ++i)
    for (int d = 1; d <= 3; ++d) EXPECT_FLOAT_EQ(set.Domain_Pop_Code(i, d), chiral[i - 1][d - 1]);
  EXPECT_EQ(st::Maximum_Lcode, 5);
}

TEST_F(Code_Job, AtomDataLevelOfEachPhase) {
  struct Case {
    int jbt, nt;
    float slot10;
    int level;
  };
  const Case cases[] = {{0, 0, 0.0f, 0}, {0, 2, 0.0f, 1},  {0, 0, 0.3f, 2}, {4, 0, 0.3f, 1},
                        {-4, 0, 0.3f, 2}, {0, 4, 0.0f, 3}, {1, 5, 0.3f, 3}, {0, 0, 1.0e-10f, 0}};
  st::Nph = 8;
  int a = 0;
  for (const Case& c : cases) {
    ++a;
    st::Jbt(a) = c.jbt;
    st::Nat(a) = 1;
    st::N_t(a) = c.nt;
    st::xl(10, a) = c.slot10;
    st::Contrib(a, 1) = 1;
  }
  pcr::Decode_Codewords();
  for (int p = 1; p <= 8; ++p) EXPECT_EQ(st::Phase_Atom_Level(p), cases[p - 1].level) << p;
}

// ---- Helix constraint ------------------------------------------------------------------------------

class Helix : public Code_Job {
 protected:
  void SetUp() override {
    Code_Job::SetUp();
    st::Hel(1) = 1;
    st::Nat(1) = 1;
    st::Phase_Param(1, 9, 1) = 80.0f;
    st::Phase_Param(1, 10, 1) = 95.0f;
    st::Phase_Param(1, 11, 1) = 110.0f;
    st::N_Refined = 9;
  }
  static void moment(float a, float b, float c, float d, float e, float f) {
    const float v[] = {a, b, c, d, e, f};
    for (int s = 6; s <= 11; ++s) st::xl(s, 1) = v[s - 6];
  }
  static double rad(double deg) { return deg * 3.14159265358979323846 / 180.0; }
};

TEST_F(Helix, CartesianImaginaryPartBecomesPerpendicular) {
  st::Jbt(1) = 1;
  moment(1.0f, 0.5f, 2.0f, 0.3f, -0.7f, 5.0f);
  st::Xl_Mult(8, 1) = 11.0f;
  st::Xl_Mult(11, 1) = 21.0f;
  pcr::Decode_Codewords();
  // Real and imaginary parts in the frame of unit vectors along the edges.
  const double ca = std::cos(rad(80)), cb = std::cos(rad(95)), cg = std::cos(rad(110));
  const double g[3][3] = {{1, cg, cb}, {cg, 1, ca}, {cb, ca, 1}};
  double dot = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) dot += st::xl(6 + i, 1) * g[i][j] * st::xl(9 + j, 1);
  EXPECT_NEAR(dot, 0.0, 1.0e-5);
  EXPECT_NE(st::xl(11, 1), 5.0f);
  EXPECT_EQ(st::Xl_Code(11, 1), 0);
  EXPECT_FLOAT_EQ(st::Xl_Mult(11, 1), 0.0f);

  // Rz not refined: nothing changes.
  moment(1.0f, 0.5f, 2.0f, 0.3f, -0.7f, 5.0f);
  st::Xl_Mult(8, 1) = 0.0f;
  st::Xl_Mult(11, 1) = 21.0f;
  pcr::Decode_Codewords();
  EXPECT_FLOAT_EQ(st::xl(11, 1), 5.0f);
  EXPECT_EQ(st::Xl_Code(11, 1), 2);

  // A zero real part leaves Iz as it is, fixed.
  moment(0.0f, 0.0f, 0.0f, 0.3f, -0.7f, 5.0f);
  st::Xl_Mult(8, 1) = 11.0f;
  pcr::Decode_Codewords();
  EXPECT_FLOAT_EQ(st::xl(11, 1), 5.0f);
  EXPECT_EQ(st::Xl_Code(11, 1), 0);
}

TEST_F(Helix, SphericalImaginaryPartBecomesPerpendicular) {
  st::Jbt(1) = -1;
  // Directions at polar angles rt, it and azimuths 30 and Iphi.
  auto cosine = [](double rt, double it, double iphi) {
    return std::sin(rad(rt)) * std::sin(rad(it)) * std::cos(rad(iphi - 30.0)) +
           std::cos(rad(rt)) * std::cos(rad(it));
  };
  auto decode = [] {
    st::Xl_Mult(7, 1) = 11.0f;
    st::Xl_Mult(10, 1) = 21.0f;
    pcr::Decode_Codewords();
  };
  moment(2.0f, 30.0f, 60.0f, 1.0f, 0.0f, 100.0f);
  decode();
  EXPECT_NEAR(cosine(60, 100, st::xl(10, 1)), 0.0, 1.0e-5);
  EXPECT_EQ(st::Xl_Code(10, 1), 0);
  EXPECT_FLOAT_EQ(st::Xl_Mult(10, 1), 0.0f);

  // Polar angles more than 90 degrees apart: the imaginary part is put 90
  // degrees from the real one in the same azimuth.
  moment(2.0f, 30.0f, 10.0f, 1.0f, 55.0f, 150.0f);
  decode();
  EXPECT_FLOAT_EQ(st::xl(11, 1), 100.0f);
  EXPECT_FLOAT_EQ(st::xl(10, 1), 30.0f);

  // Real part along the polar axis: the arc cosine of an infinite argument
  // is taken at its limit, and the parts stay perpendicular.
  moment(2.0f, 30.0f, 0.0f, 1.0f, 77.0f, 90.0f);
  decode();
  EXPECT_TRUE(std::isfinite(st::xl(10, 1)));
  EXPECT_NEAR(cosine(0, 90, st::xl(10, 1)), 0.0, 1.0e-5);

  // Azimuth not refined: nothing changes.
  moment(2.0f, 30.0f, 60.0f, 1.0f, 5.0f, 100.0f);
  st::Xl_Mult(7, 1) = 0.0f;
  st::Xl_Mult(10, 1) = 21.0f;
  pcr::Decode_Codewords();
  EXPECT_FLOAT_EQ(st::xl(10, 1), 5.0f);
  EXPECT_EQ(st::Xl_Code(10, 1), 2);
}

// ---- Structural codes ------------------------------------------------------------------------------

TEST_F(Code_Job, PhasesWithoutRefinedStructure) {
  st::Nph = 4;
  for (int p = 1; p <= 4; ++p) st::Nat(p) = 1;
  st::Xl_Code(30, 1) = 4;  // phase 1: an atom slot refined
  st::Jbt(3) = 4;          // phase 3: a further parameter refined
  st::Furth(3) = 2;
  st::Phase_Param_Code(3, 99, 1) = 7;
  st::Jbt(4) = -6;         // phase 4: a slot beyond its further parameters
  st::Furth(4) = 1;
  st::Phase_Param_Code(4, 99, 1) = 7;
  st::No_Structural_Codes(1) = true;  // never cleared here
  pcr::Check_Structural_Codes();
  EXPECT_TRUE(st::No_Structural_Codes(1));
  EXPECT_TRUE(st::No_Structural_Codes(2));
  EXPECT_FALSE(st::No_Structural_Codes(3));
  EXPECT_TRUE(st::No_Structural_Codes(4));
  st::Reset_Global_State();
  EXPECT_FALSE(st::No_Structural_Codes(1));
}

TEST_F(Code_Job, StagesOnTheirOwn) {
  job(2, 50);
  st::Patt_Flag(2) = 0;
  pattern_slot(1, 0.0f, 41.0f, 1);
  pattern_slot(1, 0.0f, 91.0f, 2);
  int highest = -1;
  pcr::Decode_All_Codes(highest);
  EXPECT_EQ(highest, 4);
  EXPECT_FALSE(st::Aut_Flag);  // no rule for the excluded pattern here
  EXPECT_FALSE(st::Codes_Decoded);
  pattern_slot(2, 0.0f, 1.0f, 1);
  pcr::Assign_Automatic_Codes(highest);
  EXPECT_EQ(pnum(2), 1);  // the hole 1
  EXPECT_EQ(pnum(1), 2);  // 4 moved into the hole 2
  EXPECT_EQ(st::N_Refined, 2);
}

}  // namespace
