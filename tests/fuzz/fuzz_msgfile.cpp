// The KESTO.MSG reader: cpmsgopn finds and opens the file, cpmsgget looks
// up every key of its index, the keys next to them, and a sample of the
// keys the program raises. Properties: no crash, every text found is terminated and
// at most 79 bytes long.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "compare/messages/messages.h"
#include "tests/fuzz/fuzzsupport.h"

namespace {

std::vector<uint16_t> program_keys;

// Keys of the message list the build turns into KESTO.MSG: "routine,message<TAB>text".
void read_program_keys() {
  std::ifstream in(PCB_SOURCE_DIR "/compare/program/kesto_msg.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    unsigned routine = 0, message = 0;
    if (std::sscanf(line.c_str(), "%u,%u", &routine, &message) == 2)
      program_keys.push_back(static_cast<uint16_t>(routine * 100 + message));
  }
  if (program_keys.empty()) fuzzsupport::fail("no program keys", PCB_SOURCE_DIR);
}

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void lookup(cpmsg::MsgFile* h, uint16_t key) {
  const char* text = cpmsg::cpmsgget(h, key);
  if (!text) return;
  FUZZ_CHECK(text == h->text, "text outside the handle's buffer");
  FUZZ_CHECK(memchr(text, '\0', 80) != nullptr, "text longer than 79 bytes");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::enter_scratch();
  read_program_keys();
  // The search starts in the current directory; nothing else on the list holds the file.
  setenv("PATH", "/nonexistent-pcbfuzz", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::write_input("KESTO.MSG", data, size);
  cpmsg::MsgFile* h = cpmsg::cpmsgopn("KESTO.MSG");
  if (h) {
    // A sample of the program's keys (each costs a dozen file reads), the ends of the range.
    std::set<uint16_t> keys{0, 1, 65534, 65535};
    for (std::size_t i = 0; i < program_keys.size(); i += 16) keys.insert(program_keys[i]);
    // The keys the index holds, where the index lies within the input.
    if (size >= 26) {
      uint32_t count = u16(data), at = u32(data + 2);
      for (uint32_t i = 0; i < count && i < 512; ++i) {
        uint64_t e = uint64_t{at} + 8 * uint64_t{i};
        if (e + 8 > size) break;
        uint16_t k = u16(data + e);
        keys.insert({k, static_cast<uint16_t>(k - 1), static_cast<uint16_t>(k + 1)});
      }
    }
    for (uint16_t k : keys) lookup(h, k);
    FUZZ_CHECK(cpmsg::cpmsgcls(h) == 0, "close failed");
  }
  fuzzsupport::clear_scratch();
  return 0;
}
