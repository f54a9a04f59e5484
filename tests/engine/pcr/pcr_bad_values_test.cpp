// Every value of a PCR file that cannot stand where it is written (NaN, an
// infinity, a number beyond single precision, letters) stops the reading with
// the file and the line named; tabs between the fields read as blanks; a file
// cut inside a line is refused with that line; a count that promises more
// lines than the file holds is named with its value.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pcr_fixture.h"

namespace {

using namespace pcr_test;

std::string example_pcr() {
  std::ifstream in(std::string(DALVERIN_TEST_DATA) + "/../examples/sic-zn/sic_zn.pcr");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// The example job with an excluded region (line 17), so that its line is
// among the fields tried.
std::string base_job() {
  std::vector<std::string> lines = split_lines(example_pcr());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("   0   5   2   0   0", 0) == 0) lines[i].replace(0, 20, "   0   5   2   0   1");
    if (lines[i].rfind("!NCY", 0) == 0) {
      lines.insert(lines.begin() + static_cast<long>(i) + 2, {"! Excluded regions", "   0.0   20.5"});
      break;
    }
  }
  return join_lines(lines);
}

// The blank-separated words of a line: first column (0-based) and length.
std::vector<std::pair<std::size_t, std::size_t>> words(const std::string& line) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t a = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > a) out.emplace_back(a, i - a);
  }
  return out;
}

bool is_number(const std::string& w) {
  static const std::regex number(R"([-+]?(\d+\.?\d*|\.\d+)([eEdD][-+]?\d+)?)");
  return std::regex_match(w, number);
}

bool is_data_line(const std::string& l) {
  const std::size_t a = l.find_first_not_of(' ');
  return a != std::string::npos && l[a] != '!';
}

class Pcr_Bad_Values : public Pcr_File {
 protected:
  // The error lines name the file and the line n.
  static bool names_file_and_line(int n) {
    const std::regex line_ref("[Ll]ine:? +" + std::to_string(n) + "\\b");
    bool file = false, line = false;
    for (const std::string& e : errors()) {
      file = file || e.find("job.pcr") != std::string::npos;
      line = line || std::regex_search(e, line_ref);
    }
    return file && line;
  }
  static std::string shown() {
    std::string out;
    for (const std::string& e : errors()) out += "\n  " + e;
    return out;
  }
};

TEST_F(Pcr_Bad_Values, EveryNumberRefusesWhatCannotStandThere) {
  const std::string base = base_job();
  ASSERT_EQ(read(base), 0) << shown();
  const std::vector<std::string> lines = split_lines(base);
  // The plot range after the last comment of the file is a display choice
  // that falls back to the pattern's range when it does not read.
  const std::size_t plot_line = lines.size();
  int tried = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!is_data_line(lines[i]) || i + 1 == plot_line) continue;
    int k = 0;
    for (const auto& [at, len] : words(lines[i])) {
      if (!is_number(lines[i].substr(at, len))) continue;
      // A number beyond single precision reaches the conversion; the words
      // are refused by the scan of the line (NaN, Inf and letters alike),
      // so one of them in turn is enough for each field.
      const char* word = std::array{"NaN", "-Inf", "x7"}[static_cast<std::size_t>(k++ % 3)];
      for (const char* bad : {word, "1e39"}) {
        std::vector<std::string> mutant = lines;
        mutant[i].replace(at, len, bad);
        TearDown();
        SetUp();
        const int code = read(join_lines(mutant));
        EXPECT_NE(code, 0) << "line " << i + 1 << " '" << mutant[i] << "' was taken";
        if (code != 0)
          EXPECT_TRUE(names_file_and_line(static_cast<int>(i) + 1))
              << "line " << i + 1 << " '" << mutant[i] << "':" << shown();
        ++tried;
      }
    }
  }
  EXPECT_GT(tried, 0);
}

TEST_F(Pcr_Bad_Values, TabsBetweenFieldsReadAsBlanks) {
  const std::string base = base_job();
  ASSERT_EQ(read(base), 0) << shown();
  const float eps = st::Eps, low = st::Excl_High(1, 1);
  const int nat1 = st::Nat(1), nat2 = st::Nat(2);
  // Every run of blanks between two fields (and before the first) becomes a
  // tab, in every line of the file.
  std::string tabbed;
  for (const std::string& l : split_lines(base)) {
    tabbed += std::regex_replace(l, std::regex(" +"), "\t") + "\n";
  }
  TearDown();
  SetUp();
  ASSERT_EQ(read(tabbed), 0) << shown();
  EXPECT_EQ(st::Eps, eps);
  EXPECT_EQ(st::Excl_High(1, 1), low);
  EXPECT_EQ(st::Nat(1), nat1);
  EXPECT_EQ(st::Nat(2), nat2);
}

// The file cut in the middle of a data line, without its line end: refused
// with the line named, or, when the fields the line lacks were the last the
// reader needed, read with a warning naming the line; never read as a
// shorter file without a word.
TEST_F(Pcr_Bad_Values, FileCutInsideALineIsRefused) {
  const std::string base = base_job();
  const std::vector<std::string> lines = split_lines(base);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {  // the plot line falls back
    const auto w = words(lines[i]);
    if (!is_data_line(lines[i]) || w.size() < 2) continue;
    // Cut after the first field.
    std::vector<std::string> kept(lines.begin(), lines.begin() + static_cast<long>(i));
    std::string text = join_lines(kept) + lines[i].substr(0, w[0].first + w[0].second);
    TearDown();
    SetUp();
    const int code = read(text);
    if (code != 0) {
      EXPECT_TRUE(names_file_and_line(static_cast<int>(i) + 1)) << "cut in line " << i + 1 << shown();
      continue;
    }
    const std::string warning = " => Warning: the PCR file job.pcr ends inside its line " + std::to_string(i + 1) +
                                " (no line end): the fields missing from it are read as 0";
    const auto& said = test_support::captured().lines;
    EXPECT_NE(std::find(said.begin(), said.end(), warning), said.end()) << "cut in line " << i + 1 << " was taken";
  }
}

// A count that asks for more lines than the file has: its field and value
// are named, with the line where the reader found something else.
TEST_F(Pcr_Bad_Values, CountMismatchesNameTheCount) {
  const std::vector<std::string> lines = split_lines(base_job());
  const auto with = [&](const std::string& start, const std::string& replacement) {
    std::vector<std::string> m = lines;
    for (std::string& l : m)
      if (l.rfind(start, 0) == 0) {
        l.replace(0, replacement.size(), replacement);
        return join_lines(m);
      }
    ADD_FAILURE() << "no line " << start;
    return join_lines(m);
  };
  struct Case {
    const char* what;
    std::string text;
    std::string named;
  };
  const Case cases[] = {
      {"two atoms, one atom line", with("   1   0   0 0.0", "   2"), " => Nat = 2 (atoms of phase 2): at line "},
      {"three phases, two in the file", with("   0   5   2   0   1", "   0   5   3"), " => Nph = 3 (phases): "},
      // Line 19 holds the count of refined parameters.
      {"two excluded regions, one line", with("   0   5   2   0   1", "   0   5   2   0   2"),
       " => Nex = 2 (excluded regions of pattern 1): at line 19 of the PCR file job.pcr"},
      // The region's line (17) is taken for the first point, the count of
      // refined parameters is no second.
      {"two background points, no line", with("   0   5   2   0   1", "   0   5   2   2   0"),
       " => Nba = 2 (background points of pattern 1): at line 19 of the PCR file job.pcr"},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    EXPECT_NE(read(c.text), 0) << c.what;
    bool found = false;
    for (const std::string& e : errors()) found = found || e.rfind(c.named, 0) == 0;
    EXPECT_TRUE(found) << c.what << shown();
  }
}

}  // namespace
