// The readers of outside input as the fuzz targets and the regression
// cases drive them. Each works in the current directory and checks the
// properties every input must keep (FUZZ_CHECK aborts).
#include "tests/fuzz/readers.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "compare/messages/messages.h"
#include "formats/msgfile.h"
#include "compare/model/model.h"
#include "compare/program/program.h"
#include "compare/program/prtref/prtref.h"
#include "netlist/netlist.h"
#include "platform/platform.h"
#include "rules/internal.h"
#include "tests/fuzz/fuzzsupport.h"
#include "tools/netlisttext.h"
#include "tools/prtreftext.h"

namespace fuzzreaders {

namespace {

using namespace netlist;

constexpr uint16_t kDefaults[7] = {100, 500, 300, 500, 1500, 400, 6500};
constexpr int kRestarts = 8;

// The library stops itself on every failure; the walk starts it again and
// goes on, so one damaged record does not hide the rest. Each start costs
// file opens and index builds, so a badly damaged file gets a few only.
int restarts = 0;
bool up() {
  if (nlstarted()) return true;
  return ++restarts <= kRestarts && nlstart() == 0;
}

void check_name(const char* name) {
  // Access routines give names back normalised: characters, then NUL and blanks.
  std::size_t n = strnlen(name, 8);
  for (std::size_t i = n + 1; i < 8; ++i) FUZZ_CHECK(name[i] == ' ', "name not normalised");
}

void check_string(const char* buf, std::size_t size) {
  FUZZ_CHECK(memchr(buf, '\0', size) != nullptr, "string without terminator");
}

void chain(int key, int owner, int limit) {
  if (!up()) return;
  Parm p;
  int r = nl1stpar(key, owner, p);
  for (int steps = 0; r == 0; ++steps) {
    FUZZ_CHECK(steps <= limit, "parameter chain walk does not end");
    check_name(p.name);
    r = nlnxtpar(key, owner, p);
  }
}

void walk(const Header& h) {
  char buf[4200];
  char name[41];
  char pin[9];
  const int nparams = h.nparams > 0 ? h.nparams : 0;

  for (int id = -1; id <= h.ncmpdef; ++id) {
    Cdef d;
    if (!up()) return;
    (void)nlgetcdf(id, d);
    if (!up()) return;
    if (nlfndcdf(id, d, buf, sizeof buf) == 0) check_string(buf, sizeof buf);
    if (!up()) return;
    if (nlgetcdn(id, name, sizeof name) == 0) check_string(name, sizeof name);
    chain(kParCdef, id, nparams);
  }
  if (up()) {
    Cdef d;
    int id, steps = 0;
    for (int r = nl1stcdf(d, id); r == 0; r = nlnxtcdf(d, id))
      FUZZ_CHECK(++steps <= h.ncmpdef, "definition walk does not end");
  }
  for (int id = 0; id <= h.npindef; ++id) {
    Pdef p;
    if (!up()) return;
    if (nlgetpin(id, p) == 0) check_name(p.name);
    chain(kParPdef, id, nparams);
  }
  for (int id = 0; id <= h.nnodes; ++id) {
    Node n;
    if (!up()) return;
    if (nlfndnod(id, n) == 0) check_name(n.name);
    chain(kParNode, id, nparams);
    if (!up()) return;
    int p2ndid, start = 0, steps = 0;
    while (nlnod2pn(id, p2ndid, start) == 0) {
      FUZZ_CHECK(++steps <= h.npininv, "net pin search does not end");
      FUZZ_CHECK(p2ndid >= 0 && p2ndid < h.npininv && start == p2ndid + 1, "bad net pin");
    }
  }
  if (up()) {
    Cinv c;
    int id, steps = 0;
    for (int r = nl1stciv(c, id); r == 0; r = nlnxtciv(c, id)) {
      FUZZ_CHECK(++steps <= h.ncmpinv, "instance walk does not end");
      FUZZ_CHECK(id == steps - 1, "instance walk out of order");
    }
  }
  for (int id = 0; id <= h.ncmpinv; ++id) {
    Cinv c;
    if (!up()) return;
    if (nlgetciv(id, c) != 0) continue;
    check_name(c.name);
    chain(kParCinv, id, nparams);
    if (!up()) return;
    int p2ndid, nodeid, pins = 0;
    Pdef pd;
    for (int r = nl1stpin(id, p2ndid, pd, nodeid); r == 0;
         r = nlnxtpin(id, p2ndid, pd, nodeid)) {
      FUZZ_CHECK(++pins <= h.npininv, "pin walk does not end");
      FUZZ_CHECK(p2ndid >= 0 && p2ndid < h.npininv, "pin walk gives a bad index");
    }
    if (!up()) return;
    // The one-walk query answers as the two lookups do, or not at all.
    char ref[sizeof buf];
    int rr, pr;
    std::string_view pv;
    const bool answered = instance_names(c, ref, sizeof ref, rr, pv, pr) == 0;
    const std::string value(pv);
    const int orr = nlgtrefn(c, buf, sizeof buf);
    if (orr == 0) check_string(buf, sizeof buf);
    if (answered) {
      FUZZ_CHECK(orr == rr && (rr != 0 || std::strcmp(ref, buf) == 0), "one-walk reference name differs");
      const char* ov = nullptr;
      const int opr = pin_number_value(c, ov);
      FUZZ_CHECK(opr == pr && (pr != 0 || value == ov), "one-walk pin numbers differ");
    }
    for (int k = 0; k <= pins && k < 64; ++k) {
      if (!up()) return;
      if (nlgtrefp(c, k, pin, sizeof pin) != 0) break;
      check_string(pin, sizeof pin);
    }
    if (!up()) return;
    if (nlgtrefs(c, "PECPKSR", buf, sizeof buf) == 0) check_string(buf, sizeof buf);
  }
  if (up()) {
    const bool apart = owner_ranges_apart();
    FUZZ_CHECK(apart == owners_known(), "pin ranges test and owner table disagree");
  }
  for (int p = -1; p <= h.npininv; ++p) {
    if (!up()) return;
    int nodeid, cinvid, pos;
    (void)nlgnodid(p, nodeid);
    if (!up()) return;
    if (nlpn2idc(p, cinvid, pos) == 0)
      FUZZ_CHECK(cinvid >= 0 && cinvid < h.ncmpinv && pos >= 0, "bad pin owner");
    if (!up()) return;
    Cinv c;
    (void)nlpn2civ(p, c, pos);
  }
  for (int id = 0; id <= h.nparams; ++id) {
    Parm p;
    if (!up()) return;
    if (nlgetpar(id, p) != 0) continue;
    check_name(p.name);
    if (!up()) return;
    if (nlgetstr(p.strid, buf, sizeof buf) == 0) check_string(buf, sizeof buf);
  }
}

// What the load for the definitions alone gives: the definitions, their
// pins and parameters read as in a whole load, and every read of the
// sections it leaves out refused.
void definitions_walk(const Header& h) {
  char name[41];
  const int nparams = h.nparams > 0 ? h.nparams : 0;
  for (int id = 0; id < h.ncmpdef; ++id) {
    if (!up()) return;
    if (nlgetcdn(id, name, sizeof name) == 0) check_string(name, sizeof name);
    chain(kParCdef, id, nparams);
  }
  for (int id = 0; id < h.npindef; ++id) {
    Pdef p;
    if (!up()) return;
    if (nlgetpin(id, p) == 0) check_name(p.name);
  }
  if (up() && h.ncmpinv > 0) {
    Cinv c;
    FUZZ_CHECK(nlgetciv(0, c) == -99, "an instance read after the load for the definitions");
  }
  if (up() && h.nnodes > 0) {
    Node n;
    FUZZ_CHECK(nlfndnod(0, n) == -99, "a net read after the load for the definitions");
  }
  if (up() && h.npininv > 0) {
    int node;
    FUZZ_CHECK(nlgnodid(0, node) == -99, "a pin node read after the load for the definitions");
  }
}

// First message text of NLERR.MSG, or "".
std::string first_logged() {
  std::FILE* f = platform::open_text("NLERR.MSG", "r");
  if (!f) return "";
  char line[512];
  std::string text;
  if (std::fgets(line, sizeof line, f) && std::strncmp(line, "Message: ", 9) == 0) {
    text = line + 9;
    if (!text.empty() && text.back() == '\n') text.pop_back();
  }
  std::fclose(f);
  return text;
}

}  // namespace

std::string netlist_case(const uint8_t* data, std::size_t size) {
  using namespace netlist;
  nltestreset();
  restarts = 0;
  fuzzsupport::write_input("FUZZ.NET", data, size);
  // Bytes 7 and 8 (not interpreted either): 0 no failure seam, else the
  // allocations that succeed (b - 1) and the bytes the load may write ((b - 1) x 64).
  if (size > 7 && data[7] != 0) platform::faults().alloc_budget = data[7] - 1;
  if (size > 8 && data[8] != 0) platform::faults().write_budget = (data[8] - 1) * 64L;
  int r = nlloadnl("FUZZ.NET");
  if (r == 0) {
    // Bytes 0 to 6 of the file, which the load does not interpret, pick
    // the cache sizes so that small inputs also move the windows; a zero
    // byte keeps the default size.
    CacheSizes cs;
    for (int i = 0; i < 7; ++i) {
      uint16_t b = size > static_cast<std::size_t>(i) ? data[i] : 0;
      cs.count[i] = b == 0 ? kDefaults[i] : static_cast<uint16_t>(i == 6 ? b * 8 : b);
    }
    if (nlsetcsz(cs) == 0 && nlstart() == 0) walk(nlheader());
  }
  // The work files are kept for the next load, which writes them again.
  keep_work_files();
  const std::string first = r == 0 ? first_logged() : "";
  // The load for the definitions alone, under the same seams: the same
  // result, unless the write seam stopped the whole load in a section it
  // leaves out.
  platform::reset_faults();
  if (size > 7 && data[7] != 0) platform::faults().alloc_budget = data[7] - 1;
  if (size > 8 && data[8] != 0) platform::faults().write_budget = (data[8] - 1) * 64L;
  const int rd = load_definitions("FUZZ.NET");
  FUZZ_CHECK(rd == r || (r == -3 && size > 8 && data[8] != 0), "the load for the definitions fails otherwise");
  if (rd == 0) {
    const int before = restarts;
    restarts = 0;
    if (nlstart() == 0) definitions_walk(nlheader());
    nlstop();
    restarts = before;
  }
  nldelwkf();
  platform::reset_faults();
  // A file the load refuses as not a netlist or as cut short gets a cause
  // a user can read.
  if (r == -2 || r == -4)
    FUZZ_CHECK(!describe_netlist_problem("FUZZ.NET").empty(), "load " + std::to_string(r) + " without a cause");
  for (const std::string& e : fuzzsupport::entries())
    FUZZ_CHECK(e == "FUZZ.NET" || e == "NLERR.MSG", "file left after the run: " + e);
  std::string result = "load " + std::to_string(r);
  if (r == 0) {
    result += ", " + std::to_string(restarts) + " failures";
    if (!first.empty()) result += ", first: " + first;
  }
  nltestreset();
  fuzzsupport::clear_scratch();
  return result;
}

std::string msgfile_case(const uint8_t* data, std::size_t size,
                         const std::vector<uint16_t>& program_keys) {
  fuzzsupport::write_input("KESTO.MSG", data, size);
  std::unique_ptr<cpmsg::MsgFile> h = cpmsg::cpmsgopn("KESTO.MSG");
  std::string result = "not opened";
  if (h) {
    // A sample of the program's keys (each costs a dozen file reads), the
    // ends of the range, and every key the index holds with its neighbours.
    std::set<uint16_t> keys{0, 1, 65534, 65535};
    for (std::size_t i = 0; i < program_keys.size(); i += 16) keys.insert(program_keys[i]);
    namespace fmt = cpmsg::msgformat;
    if (size >= fmt::kHeaderSize) {
      const fmt::Header head = fmt::decode_header(data);
      for (uint32_t i = 0; i < head.count && i < 512; ++i) {
        uint64_t e = uint64_t{head.index} + fmt::kEntrySize * uint64_t{i};
        if (e + fmt::kEntrySize > size) break;
        uint16_t k = fmt::decode_entry(data + e).key;
        keys.insert({k, static_cast<uint16_t>(k - 1), static_cast<uint16_t>(k + 1)});
      }
    }
    int found = 0;
    for (uint16_t k : keys) {
      const char* text = cpmsg::cpmsgget(h.get(), k);
      if (!text) continue;
      ++found;
      FUZZ_CHECK(text == h->text, "text outside the handle's buffer");
      FUZZ_CHECK(memchr(text, '\0', 80) != nullptr, "text longer than 79 bytes");
    }
    FUZZ_CHECK(cpmsg::cpmsgcls(h) == 0, "close failed");
    result = "opened, " + std::to_string(found) + " texts";
  }
  fuzzsupport::clear_scratch();
  return result;
}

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

std::string line_of(const Config& c) {
  std::string line = "VNO1";
  for (int k = 1; k <= rules::kNumRules; ++k) line += " " + std::to_string(c.rule[k]);
  line += " " + std::to_string(c.count);
  for (int k = 0; k < c.count; ++k) line += std::string(" ") + c.keyword[k];
  return line;
}

}  // namespace

std::string vantocfg_case(const uint8_t* data, std::size_t size) {
  rules::rcstate_reset();
  rules::RunState& s = rules::rc();
  s.cfgname = "VANTO.CFG";
  fuzzsupport::write_input("VANTO.CFG", data, size);
  const Config start = snapshot();
  rules::rcrdcfg();
  const Config read = snapshot();
  check(read);
  // A configuration that was taken goes through rcwrcfg and rcrdcfg unchanged.
  if (!same(read, start)) {
    s.cfgname = "AGAIN.CFG";
    FUZZ_CHECK(rules::rcwrcfg() == 0, "cannot write the configuration back");
    rules::rcstate_reset();
    rules::rc().cfgname = "AGAIN.CFG";
    rules::rcrdcfg();
    FUZZ_CHECK(same(snapshot(), read), "configuration changed on its way through the file");
  }
  rules::rcstate_reset();
  fuzzsupport::clear_scratch();
  return line_of(read);
}

std::string nlc_case(const uint8_t* data, std::size_t size, const std::string& name) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string bytes;
  std::string err = netlisttext::compile(text, name, bytes);
  if (!err.empty()) return err;
  // What compiles dumps, and the dump compiles to the same bytes.
  std::string dumped;
  std::string derr = netlisttext::dump(bytes, "fuzz.net", dumped);
  FUZZ_CHECK(derr.empty(), "compiled netlist does not dump: " + derr);
  std::string again;
  derr = netlisttext::compile(dumped, "dump.txt", again);
  FUZZ_CHECK(derr.empty(), "dump does not compile: " + derr);
  FUZZ_CHECK(again == bytes, "dump compiles to other bytes");
  return "ok";
}

std::string prc_case(const uint8_t* data, std::size_t size, const std::string& name) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string bytes;
  std::string err = prtreftext::compile(text, name, bytes);
  if (!err.empty()) return err;
  // What compiles dumps without a note, and the dump compiles to the same bytes.
  std::string dumped, again;
  std::string derr = prtreftext::dump(bytes, "fuzz.lib", dumped);
  FUZZ_CHECK(derr.empty(), "compiled part-reference file does not dump: " + derr);
  derr = prtreftext::compile(dumped, "dump.txt", again);
  FUZZ_CHECK(derr.empty(), "dump does not compile: " + derr);
  FUZZ_CHECK(again == bytes, "dump compiles to other bytes");
  return "ok";
}

std::string nldump_case(const uint8_t* data, std::size_t size, const std::string& name) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string text;
  std::string err = netlisttext::dump(bytes, name, text);
  if (!err.empty()) return err;
  // A file that prints gives text that compiles and prints again; only a
  // version-2 file whose strings are shared may print more string bytes
  // than its version holds.
  std::string compiled;
  std::string cerr = netlisttext::compile(text, "dump.txt", compiled);
  if (cerr.find("is too large for version 2") != std::string::npos && text.rfind("# note:", 0) == 0)
    return "ok, string buffer too large to compile";
  FUZZ_CHECK(cerr.empty(), "dump does not compile: " + cerr);
  std::string again;
  cerr = netlisttext::dump(compiled, "again.net", again);
  FUZZ_CHECK(cerr.empty(), "recompiled dump does not dump: " + cerr);
  return "ok";
}

namespace {

void write_bytes(const char* name, const std::string& bytes) {
  fuzzsupport::write_input(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string read_bytes(const char* name) {
  std::string bytes;
  int h = platform::open(name, platform::Open::read);
  if (h < 0) return bytes;
  char buf[8192];
  for (long n; (n = platform::read(h, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<std::size_t>(n));
  platform::close(h);
  return bytes;
}

// Work, vertex, partition and temporary files; the report body VANTO1.$$$
// may stay until the next run.
bool left_behind(const std::string& name) {
  std::string u = platform::upper(name);
  return (u.size() > 4 && u.compare(u.size() - 4, 4, ".WKF") == 0) || u.rfind("CPLIB.", 0) == 0 ||
         u == "VANTO.$$$" || u == "VANTO2.$$$" || u == "VANTO3.$$$";
}

using Input = std::pair<const char*, std::string>;

// Failure seam of a program run, from bytes 1 and 2 of the netlist (which
// the load does not interpret): 0 none, else allocations that succeed
// ((b - 1) x 2) and bytes that may be written ((b - 1) x 64).
platform::Faults run_faults(const uint8_t* data, std::size_t size) {
  platform::Faults f;
  if (size > 1 && data[1] != 0) f.alloc_budget = (data[1] - 1) * 2L;
  if (size > 2 && data[2] != 0) f.write_budget = (data[2] - 1) * 64L;
  return f;
}

// What every run must leave: the library stopped, no file handle open, no
// work file, the inputs as they were. Then the directory is emptied.
void after_run(int fds, const std::vector<Input>& inputs) {
  FUZZ_CHECK(!netlist::nlstarted(), "netlist library left started");
  FUZZ_CHECK(fuzzsupport::open_fds() == fds, "file handle left open");
  for (const std::string& e : fuzzsupport::entries())
    FUZZ_CHECK(!left_behind(e), "file left after the run: " + e);
  for (const Input& in : inputs)
    FUZZ_CHECK(read_bytes(in.first) == in.second, std::string("input changed: ") + in.first);
  netlist::nltestreset();
  fuzzsupport::clear_scratch();
}

// Writes the inputs, runs a program entry in process with `args` under the
// failure seam `faults` and checks what every run must leave; returns "exit N".
std::string run_program(int (*entry)(int, char**), std::vector<std::string> args,
                        const std::vector<Input>& inputs, const platform::Faults& faults,
                        bool msgfile) {
  for (const Input& in : inputs) write_bytes(in.first, in.second);
  // With -V or -D kesto's exit code is an answer: 2 differ, 3 undecided.
  // So is vanto's with -W: 2 findings not waived, 3 stale waivers only.
  const bool answers = std::find(args.begin(), args.end(), "-V") != args.end() ||
                       std::find(args.begin(), args.end(), "-D") != args.end() ||
                       std::find(args.begin(), args.end(), "-W") != args.end();
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int fds = fuzzsupport::open_fds();
  platform::faults() = faults;
  int code = entry(static_cast<int>(args.size()), argv.data());
  platform::reset_faults();
  // 255: kesto without its message file (only when an allocation failed).
  FUZZ_CHECK(code == 0 || code == 1 || (answers && (code == 2 || code == 3)) ||
                 (msgfile && code == 255 && faults.alloc_budget >= 0),
             "exit code " + std::to_string(code));
  after_run(fds, inputs);
  return "exit " + std::to_string(code);
}

}  // namespace

std::string kesto_case(const uint8_t* data, std::size_t size, const KestoFiles& files) {
  bool schem = size >= 324 && data[322] == 10 && data[323] == 0;
  bool second = size > 0 && (data[0] & 1);
  std::vector<std::string> args{"kesto", second ? "SAMPLE.NET" : "FUZZ.NET",
                                second ? "FUZZ.NET" : "SAMPLE.NET", "-O", "OUT.KSR"};
  if (size > 0 && (data[0] & 2)) args.push_back("-N");
  // The proof and the differences read the graph the netlist gave.
  if (size > 0 && (data[0] & 4)) args.push_back("-V");
  if (size > 0 && (data[0] & 8)) args.insert(args.end(), {"-D", "DIFF.TXT"});
  std::string r = run_program(cpprog::cpmain, args,
                              {{"KESTO.MSG", files.msg},
                               {"FUZZ.NET", std::string(reinterpret_cast<const char*>(data), size)},
                               {"SAMPLE.NET", schem ? files.schem : files.board}},
                              run_faults(data, size), true);
  cpmsg::reset();
  return r;
}

std::string vanto_case(const uint8_t* data, std::size_t size) {
  std::vector<std::string> args{"vanto", "FUZZ", "OUT"};
  if (size > 0 && (data[0] & 1)) args.push_back("-AH2");
  std::string r = run_program(rules::rcmain, args,
                              {{"FUZZ.XNL", std::string(reinterpret_cast<const char*>(data), size)},
                               {"VANTO.CFG", "VNO1 1 1 1 1 1 1 1 1 1 1 3 COST RVALUE SHEET"}},
                              run_faults(data, size), false);
  rules::rcstate_reset();
  return r;
}

namespace {

bool lower_in(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// A waiver as a line of a waiver file.
std::string waiver_text(const rules::Waiver& w) {
  return std::to_string(w.rule) + (w.net ? " NET " : " PART ") + w.name + (w.prefix ? "*" : "") +
         (w.pin.empty() ? "" : " PIN " + w.pin) + " # " + w.reason;
}

}  // namespace

std::string waivers_case(const uint8_t* data, std::size_t size, const std::string& faults) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<rules::Waiver> list;
  const std::string why = rules::parse_waivers(text, list);
  const long lines = 1 + std::count(text.begin(), text.end(), '\n');
  if (!why.empty()) {
    FUZZ_CHECK(list.empty(), why);
    const long at = std::atol(why.c_str());
    FUZZ_CHECK(at >= 1 && at <= lines && why.find(": ") != std::string::npos, why);
  }
  int last = 0;
  for (const rules::Waiver& w : list) {
    const std::string line = waiver_text(w);
    FUZZ_CHECK(w.rule >= 1 && w.rule <= 8 && w.line > last && w.line <= lines, line);
    FUZZ_CHECK(!w.reason.empty() && w.reason.front() != ' ' && w.reason.back() != ' ', line);
    FUZZ_CHECK(w.name.find('*') == std::string::npos && !lower_in(w.name), line);
    FUZZ_CHECK(w.pin.find('*') == std::string::npos && !lower_in(w.pin), line);
    FUZZ_CHECK(!(w.net && (!w.pin.empty() || w.rule == 1 || w.rule == 8)), line);
    FUZZ_CHECK(!(w.rule == 8 && !w.pin.empty()) && !w.text.empty(), line);
    last = w.line;
    std::vector<rules::Waiver> again;
    FUZZ_CHECK(rules::parse_waivers(line, again).empty() && again.size() == 1, line);
    const rules::Waiver& a = again[0];
    FUZZ_CHECK(a.rule == w.rule && a.net == w.net && a.name == w.name && a.prefix == w.prefix &&
                   a.pin == w.pin && a.reason == w.reason,
               line + " reads back as " + waiver_text(a));
  }
  std::string r = run_program(rules::rcmain, {"vanto", "FAULTS.NET", "OUT", "-W", "W.TXT"},
                              {{"FAULTS.NET", faults},
                               {"W.TXT", text},
                               {"VANTO.CFG", "VNO1 1 1 1 1 1 1 1 1 1 1 1 POWER"}},
                              platform::Faults{}, false);
  rules::rcstate_reset();
  FUZZ_CHECK((r == "exit 1") == (!why.empty() || static_cast<long>(size) > rules::kMaxWaiverFile),
             r + " for " + (why.empty() ? "a file the reader takes" : why));
  return r;
}

std::string mixed_case(const uint8_t* data, std::size_t size, const MixedFiles& files) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const int mode = size > 0 ? data[0] : 0;
  std::string schem = files.schem, board = files.board, parts = files.parts;
  if (mode & 4)
    parts = input;
  else if (size >= 324 && data[322] == 10 && data[323] == 0)
    schem = input;
  else
    board = input;
  std::vector<std::string> args{"kesto", mode & 1 ? "BRD.NET" : "SCH.NET",
                                mode & 1 ? "SCH.NET" : "BRD.NET", "-O", "OUT.KSR"};
  if (!(mode & 2)) {
    args.push_back("-P");
    args.push_back("PARTS.LIB");
  }
  // The differences read the gates' sections out of the part-reference data.
  if (mode & 8) args.insert(args.end(), {"-D", "DIFF.TXT"});
  std::string r = run_program(cpprog::cpmain, args,
                              {{"KESTO.MSG", files.msg},
                               {"SCH.NET", schem},
                               {"BRD.NET", board},
                               {"PARTS.LIB", parts}},
                              run_faults(data, size), true);
  cpmsg::reset();
  model::reset();
  return r;
}

std::string partref_case(const uint8_t* data, std::size_t size, const KestoFiles& files) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // The dumper prints what it can read; that text compiles, and the
  // compiled file dumps and compiles again to the same bytes.
  std::string text, again, text2, again2;
  const bool dumped = prtreftext::dump(bytes, "fuzz.lib", text).empty();
  if (dumped) {
    FUZZ_CHECK(prtreftext::compile(text, "dump", again).empty(), text);
    FUZZ_CHECK(prtreftext::dump(again, "again", text2).empty(), text);
    FUZZ_CHECK(prtreftext::compile(text2, "dump2", again2).empty(), text2);
    FUZZ_CHECK(again2 == again, text + "----\n" + text2);
  }
  const std::vector<Input> inputs{
      {"PARTS.LIB", bytes}, {"SCH.NET", files.schem}, {"BRD.NET", files.board}};
  for (const Input& in : inputs) write_bytes(in.first, in.second);
  const int fds = fuzzsupport::open_fds();
  cpmsg::reset();
  model::reset();
  cpmsg::state().settings.batch = 1;
  platform::faults() = run_faults(data, size);
  model::PartRef built;
  int r = prtref::cpprtref("SCH.NET", "BRD.NET", "PARTS.LIB", built);
  platform::reset_faults();
  FUZZ_CHECK(r == 0 || r == -1, "result " + std::to_string(r));
  FUZZ_CHECK(r != 0 || (built.gates >= 0 && built.pins >= 0), "negative board counts");
  cpmsg::reset();  // closes the error file
  after_run(fds, inputs);
  model::reset();
  return "prtref " + std::to_string(r) + (dumped ? ", dump ok" : ", dump error");
}

std::vector<uint16_t> program_keys(const std::string& source_dir) {
  std::vector<uint16_t> keys;
  std::FILE* f = platform::open_text(source_dir + "/compare/program/kesto_msg.txt", "r");
  if (!f) return keys;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    unsigned routine = 0, message = 0;
    if (line[0] != '#' && std::sscanf(line, "%u,%u", &routine, &message) == 2)
      keys.push_back(static_cast<uint16_t>(routine * 100 + message));
  }
  std::fclose(f);
  return keys;
}

}  // namespace fuzzreaders
