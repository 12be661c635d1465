// Replays every case of cases.txt through the reader it names and checks
// the outcome. A case line: reader <TAB> file under cases/ <TAB> outcome.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fuzz/readers.h"
#include "tests/support/support.h"

namespace {

struct Case {
  std::string reader, file, expected;
};
// GoogleTest finds this function through the type's namespace and uses it to show the parameter;
// without it a failure would print the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.reader << " " << c.file; }

std::vector<Case> load_cases() {
  std::vector<Case> cases;
  std::ifstream in(PCB_REGRESS_DIR "/cases.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // With no tab in the line, a is npos and a + 1 wraps to 0, so the second search starts over
    // and finds nothing either. The check below then skips the line.
    std::size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    // The outcome is the rest of the line, further tabs included.
    cases.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return cases;
}

const fuzzreaders::KestoFiles& kesto_files() {
  // Read once, on first use, and shared by the cases that need it.
  static const fuzzreaders::KestoFiles files{
      testsupport::read_file(testsupport::bin_dir() + "/KESTO.MSG"),
      testsupport::read_file(testsupport::sample_path("board")),
      testsupport::read_file(testsupport::sample_path("schem"))};
  return files;
}

const fuzzreaders::MixedFiles& mixed_files() {
  static const fuzzreaders::MixedFiles files{
      testsupport::read_file(testsupport::bin_dir() + "/KESTO.MSG"),
      testsupport::read_file(testsupport::sample_path("mixsch")),
      testsupport::read_file(testsupport::sample_path("mixbrd")),
      testsupport::read_file(testsupport::sample_path("mixparts.lib"))};
  return files;
}

std::string run_case(const Case& c) {
  // The bytes stay owned by this string; the readers get a pointer into it, so it must live until
  // they return.
  std::string data = testsupport::read_file(std::string(PCB_REGRESS_DIR) + "/cases/" + c.file);
  auto* p = reinterpret_cast<const uint8_t*>(data.data());
  testsupport::ScratchDir dir;
  if (c.reader == "netlist") return fuzzreaders::netlist_case(p, data.size());
  if (c.reader == "msgfile")
    return fuzzreaders::msgfile_case(p, data.size(), fuzzreaders::program_keys(testsupport::source_dir()));
  if (c.reader == "vantocfg") return fuzzreaders::vantocfg_case(p, data.size());
  if (c.reader == "kesto") return fuzzreaders::kesto_case(p, data.size(), kesto_files());
  if (c.reader == "vanto") return fuzzreaders::vanto_case(p, data.size());
  if (c.reader == "nlc") return fuzzreaders::nlc_case(p, data.size(), c.file);
  if (c.reader == "prc") return fuzzreaders::prc_case(p, data.size(), c.file);
  if (c.reader == "nldump") return fuzzreaders::nldump_case(p, data.size(), c.file);
  if (c.reader == "partref") return fuzzreaders::partref_case(p, data.size(), kesto_files());
  if (c.reader == "mixed") return fuzzreaders::mixed_case(p, data.size(), mixed_files());
  // A misspelt reader gives a text that does not match the expected outcome, so the case fails
  // instead of being skipped.
  return "unknown reader " + c.reader;
}

class Regress : public ::testing::TestWithParam<Case> {};

TEST_P(Regress, GivesItsOutcome) {
  const Case& c = GetParam();
  EXPECT_EQ(run_case(c), c.expected) << c.reader << " " << c.file;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  // Test names may hold only letters, digits and underscores, and must be unique. The reader is
  // not part of the name, so files have to differ in more than punctuation: a-b and a.b both
  // become a_b.
  for (char ch : info.param.file) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Regress, ::testing::ValuesIn(load_cases()), case_name);

// A table that cannot be opened loads as an empty list, which would otherwise run no case at all.
TEST(RegressTable, HasCases) { EXPECT_FALSE(load_cases().empty()); }

}  // namespace
