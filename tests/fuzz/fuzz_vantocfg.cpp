// The VANTO.CFG reader (rcrdcfg). Properties: no crash; the configuration
// it leaves stays within 100 keywords of at most 8 characters and rule
// switches of 0 or 1; a configuration it took is written back (rcwrcfg)
// and read again unchanged.
#include <cstring>
#include <string>

#include "rules/internal.h"
#include "tests/fuzz/fuzzsupport.h"

namespace {

struct Config {
  int16_t rule[rules::kNumRules + 1];
  int16_t count;
  char keyword[rules::kMaxKeywords][rules::kKeywordLen + 1];
};

Config snapshot() {
  const rules::RunState& s = rules::rc();
  Config c;
  std::memcpy(c.rule, s.rcrule, sizeof c.rule);
  c.count = s.rcnkeywd;
  std::memcpy(c.keyword, s.rckeywd, sizeof c.keyword);
  return c;
}

bool same(const Config& a, const Config& b) {
  if (std::memcmp(a.rule, b.rule, sizeof a.rule) != 0 || a.count != b.count) return false;
  for (int k = 0; k < a.count; ++k)
    if (std::strcmp(a.keyword[k], b.keyword[k]) != 0) return false;
  return true;
}

void check(const Config& c) {
  for (int k = 1; k <= rules::kNumRules; ++k)
    FUZZ_CHECK(c.rule[k] == 0 || c.rule[k] == 1, "rule switch out of range");
  FUZZ_CHECK(c.count >= 0 && c.count <= rules::kMaxKeywords, "keyword count out of range");
  for (int k = 0; k < c.count; ++k) {
    std::size_t n = strnlen(c.keyword[k], rules::kKeywordLen + 1);
    FUZZ_CHECK(n >= 1 && n <= static_cast<std::size_t>(rules::kKeywordLen), "bad keyword");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::enter_scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rules::rcstate_reset();
  rules::RunState& s = rules::rc();
  s.cfgname = "VANTO.CFG";
  fuzzsupport::write_input("VANTO.CFG", data, size);
  const Config start = snapshot();
  rules::rcrdcfg();
  const Config read = snapshot();
  check(read);
  if (!same(read, start)) {
    s.cfgname = "AGAIN.CFG";
    FUZZ_CHECK(rules::rcwrcfg() == 0, "cannot write the configuration back");
    rules::rcstate_reset();
    rules::rc().cfgname = "AGAIN.CFG";
    rules::rcrdcfg();
    FUZZ_CHECK(same(snapshot(), read), "configuration changed on its way through the file");
  }
  fuzzsupport::clear_scratch();
  return 0;
}
