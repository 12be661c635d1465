// Rules check program, internal header: the run state, the run tables, the
// shared helpers of the report writers and the entry points of the rules.
#pragma once

// Private to the rules library and its own tests, which alone are compiled
// with PCB_RULES_INTERNALS.
#ifndef PCB_RULES_INTERNALS
#error "rules/internal.h is private to the rules library"
#endif

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "formats/vanto.h"
#include "netlist/netlist.h"
#include "platform/platform.h"
#include "rules/rules.h"

namespace rules {

constexpr int kNumRules = 10;
constexpr int kMaxKeywords = 100;
constexpr int kKeywordLen = 8;
constexpr int kNameLen = 63;    // netlist, report and configuration names
constexpr int kLineLen = 80;    // rcline
constexpr int kAttrBuf = netlist::kMaxAttrValue + 1;  // attribute values and the NUL
// Pin attribute of the pins that imports mark as passive ("passive").
constexpr const char* kPinTypeAttr = "PINTYPE";

extern const char* const kProgram;   // "VANTO"
extern const char* const kVersion;   // "4.00"
extern const char* const kRuleTitle[kNumRules + 1];  // index 0 empty

// Temporary files of a run.
extern const char* const kMsgFile;   // VANTO.$$$   messages
extern const char* const kBodyFile;  // VANTO1.$$$  report body
extern const char* const kPkgFile;   // VANTO2.$$$  packaging records
extern const char* const kPageFile;  // VANTO3.$$$  page connector records

// Attributes of an instance on the nets that rules 2 to 6 test or list,
// asked once each in id order: a field holds what the routine named
// answered; 1 in a result means not asked, and the writers then ask the
// database themselves.
struct InstAttrs {
  signed char pgconn = -1, rvalue = -1;  // nlgtrefs found it: 1 or 0; -1 not asked
  int refd_rc = 1;                       // nlgtrefn
  std::string refd;
  int pnum_rc = 1;                       // pin_number_value (the PECPNUM value nlgtrefp reads)
  std::string pnum;
};

// Working state of rules 1 to 7.
struct NetRulesState {
  // The instance being scanned by rcscan1, read by rcflopin and rcdump.
  netlist::Cinv inst;
  netlist::Cdef cdef;
  netlist::Pdef pin;
  // The instances read once in id order (insts_ok: all of them) and their
  // attributes asked ahead; nets whose instances were asked, by kind
  // (1 listing, 2 RVALUE).
  std::vector<netlist::Cinv> insts;
  bool insts_ok = false;
  std::vector<InstAttrs> attrs;
  std::vector<char> asked;
  char value[kAttrBuf] = {};  // attribute read ahead
  // Per PDEF id: 1 for a pin whose PINTYPE is passive; empty when the
  // netlist has no such pin.
  std::vector<char> passive;
};

// Working state of the pass of rules 8 to 10.
struct PackState {
  // The instance being scanned by rcscan8.
  netlist::Cinv inst;
  netlist::Cdef cdef;
  // Records of the pass held back and written in blocks: packaging, page
  // connector records; failed once a write has ended the pass.
  struct Pending {
    int handle = -1;
    std::vector<uint8_t> bytes;
  };
  Pending held[2];
  bool failed = false;
  // Names of all nets, read in one pass at the first connector.
  std::vector<std::string> netnames;
  bool netnames_read = false;
  // Sections already worked out, by their three values.
  std::unordered_map<std::string, int> sections;
  // Attribute values of the gate being packed.
  char refd[kAttrBuf] = {}, pnum[kAttrBuf] = {}, pksr[kAttrBuf] = {}, pks2[kAttrBuf] = {};
};

// Read memo of the rule writers (rulememo.cpp).
struct ReadMemo {
  struct DefName {
    netlist::Cdef rec;
    std::string name;
  };
  struct PartType {
    int result = -1;
    std::string pksr, pks2;
  };
  std::map<int, DefName> fndcdf;
  std::map<int, std::string> cdn;
  std::map<int, PartType> pkattr;
  std::map<std::pair<int, int>, std::string> path;  // (width, instance) -> path and line end
  std::map<int, std::string> sheet;
  std::vector<signed char> pgconn;  // by instance: 1 or 0, -1 not asked
};

using platform::TextFile;

// ---- waivers (-W FILE) ------------------------------------------------------

// One waiver of a waiver file: rule, NET name or PART reference [PIN pin],
// and the reason after '#'. Names and pins are kept in upper case.
struct Waiver {
  int line = 0;        // line number in the file, from 1
  int rule = 0;        // 1 to 8
  bool net = false;    // NET name; else PART reference (or instance name)
  std::string name;    // without the final '*' of a wildcard
  bool prefix = false; // the name ended in '*': it matches any ending
  std::string pin;     // PART ... PIN pin; empty: every line of the part
  std::string reason;
  std::string text;    // the line as written, without the blanks around it
};

// Collects the text a stream is given (a Waived list while its rule
// section is written); closed when the owner goes.
class MemText {
 public:
  MemText() = default;
  ~MemText() { reset(); }
  MemText(const MemText&) = delete;
  MemText& operator=(const MemText&) = delete;
  MemText(MemText&& o) noexcept { *this = std::move(o); }
  MemText& operator=(MemText&& o) noexcept;
  // The stream, opened at the first call; null when it cannot be had.
  std::FILE* stream();
  // What was written, and the stream closed.
  std::string take();
  void reset();

 private:
  std::FILE* f_ = nullptr;
  char* buf_ = nullptr;
  std::size_t len_ = 0;
};

// The waivers of a check and what they matched.
struct WaiverState {
  std::string file;  // -W FILE as typed; empty: no waivers
  std::vector<Waiver> list;
  // Waiver indexes by rule, kind and name: exact names, and wildcard
  // prefixes with the lengths they come in.
  std::unordered_map<std::string, std::vector<int>> exact, prefix;
  std::vector<std::size_t> prefix_lengths;

  // ---- one run (reset by rcreset) ----
  std::vector<char> used;  // by waiver: it matched a finding
  int findings[kNumRules + 1] = {}, waived[kNumRules + 1] = {};
  // The run of lines a list is in: a line carries its context (net,
  // component, reference) in full when it starts a run. The waived list's
  // runs are also cut where the waiver changes.
  struct Run {
    int waiver = -1;
    int sub = 0;
    long key = -1;
  };
  Run shown[kNumRules + 1], held[kNumRules + 1];
  MemText lists[kNumRules + 1];  // the Waived list of each rule
  // Names read for matching: nets and instances by id.
  std::unordered_map<int, std::vector<std::string>> netnames, instnames;
  std::map<std::pair<int, int>, int> pins;  // (waiver, instance) -> position named
};

// The one run state of the program. Everything the rules read and update
// between the set-up and the report lives here.
struct RunState {
  // ---- program settings -------------------------------------------------
  int16_t rcbatch = 0;
  int16_t rcstats = 0;
  int16_t rcfatal = 0;
  int16_t rcnmsg = 0;
  int16_t rcrule[kNumRules + 1] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
  char rckeywd[kMaxKeywords][kKeywordLen + 1] = {};
  int16_t rcnkeywd = 0;
  bool runonly = false;  // -R
  bool notitle = false;  // -Q
  bool display = false;  // display services started (never in batch mode)
  int16_t botrow = 24;   // the screen's last text row: the save prompt's
  std::string netname;   // netlist name of the run
  std::string repname;   // report name of the run
  bool derived_report = false;  // the report name was formed from the netlist's
  std::string cfgname;   // configuration name
  std::string versline;  // "VANTO version 4.00"
  std::string fmttitle;  // "VANTO OUTPUT LIST"
  TextFile msgf;  // message file VANTO.$$$
  TextFile repf;  // report body VANTO1.$$$ during the checks
  platform::Output report;  // the report of the check under way
  platform::ScreenSink* screen = nullptr;  // screen lines; none: standard output

  // ---- progress timing (rcprogr) ----------------------------------------
  long prlast = 0;   // time of day of the previous step, seconds
  long prtotal = 0;  // total of the intervals since step 1

  // ---- run counters (reset by rcreset) ----------------------------------
  int16_t rcnrule[kNumRules + 1] = {};  // 1 to 9 used
  int16_t rcnpkerr = 0, rcnpgerr = 0;
  int16_t rcnsheet = 0, rcnmacro = 0, rcnskip = 0;
  int16_t rcnspare = 0, rcnflcmp = 0;
  int16_t rcnflin = 0, rcnflout = 0, rcnflio = 0, rcnfloc = 0;
  int16_t rcnunpk = 0, rcndupl = 0, rcnmism = 0;
  int16_t rclastfl = -1;
  float rckwsum[kMaxKeywords] = {};
  int16_t rckwfnd[kMaxKeywords] = {};
  int16_t rckwidx = 0;  // keyword named by messages 14 and 15
  int16_t rcinst = 0;   // instance being checked (messages 9, 10, 11, 14)

  // ---- rule groups (derived by set_tables) --------------------------------
  bool grpflt = false;  // floating pins: rule 1
  bool grpnet = false;  // net rules: any of 2 to 6
  bool grptie = false;  // tied inputs: rule 7
  bool grppkg = false;  // packaging rules: any of 8 to 10

  // ---- run tables: empty = not allocated --------------------------------
  // Per net, nnodes + 2 entries, indexed by NODE id.
  std::vector<int16_t> rcnetin, rcnetout, rcnetio, rcnetoc, rcnetoth, rcnetpin;
  // Passive pins per net, for rule 4; allocated only for a netlist that
  // marks pins passive (PINTYPE), with rule 4 on.
  std::vector<int16_t> rcnetpas;
  // Per instance, ncmpinv + 2 entries: -1 no input, -2 one input, a NODE id,
  // or -99 inputs on different nets.
  std::vector<int16_t> rctie;

  // Line buffer shared by the report writers.
  char rcline[kLineLen + 1] = {};

  // ---- working state of the rules -----------------------------------------
  NetRulesState nets;
  PackState pack;
  ReadMemo memo;
  char attrbuf[kAttrBuf] = {};  // value of the last has_attribute
  int listing_rule = 0;         // the rule rcoutnt lists a net for
  WaiverState waive;
};

RunState& rc();
// Back to the start values; closes nothing (tests).
void rcstate_reset();
// A screen line (or part of one), to the sink of the run state.
void screen_line(const std::string& text);

// ---- entry, messages, progress ----------------------------------------------

// Raises message `msgno`; `arg` is the offending argument of message 103
// (and may name the file of messages 1 to 4 and 104; default the netlist name).
void rcmsg(int msgno, const char* arg = nullptr);
std::string message_text(int msgno, const char* arg = nullptr);
bool message_is_fatal(int msgno);
void rcprogr(int step);
std::string progress_text(int step);
void rcrun();

// Position of the extension's dot in the last path element, or npos.
std::size_t extension_pos(const std::string& name);
// Appends `ext` when the name has no extension; with `replace`, an existing
// extension is replaced by it.
std::string set_extension(const std::string& name, const char* ext, bool replace);
// True when the file opens for reading.
bool file_opens(const std::string& name);

// ---- interactive mode ----------------------------------------------------------

// Interactive mode once the configuration is read: display services, title,
// menu or Run screen, display released. False when the display services
// could not be started (they said why).
[[nodiscard]] bool rcinter();
void rcbanner(const char* program, const char* version);
void rcfiles();
void rcpause(int seconds);
// The message line and the status line of the screens.
void show_message_line(const char* text);
void show_status_line(const char* text);
// Keys read and thrown away until none is waiting.
void flush_keyboard();
// Time of day in seconds (hour * 3600 + minute * 60 + second).
long day_seconds();

// Key codes the dialogs return: Return, Esc, and the extended keys as 256
// plus their second code.
constexpr int kKeyReturn = 13, kKeyEsc = 27;
constexpr int kKeyHome = 256 + 71, kKeyUp = 256 + 72, kKeyEnd = 256 + 79, kKeyDown = 256 + 80;

// ---- configuration -------------------------------------------------------------

// Reads the configuration file into the run state, or leaves every value as
// it was: "" when it was taken, else why not ("no such file", the system's
// reason, or what is damaged).
std::string rcrdcfg();
[[nodiscard]] int rcwrcfg();  // 0 saved, -1 cannot create, 1 disk full
void rcconfig();
[[nodiscard]] int rcselect();   // 1 when a switch or a keyword was changed
[[nodiscard]] int rckwedit();   // 1 when a keyword was changed

// ---- netlist set-up and tables -------------------------------------------------

[[nodiscard]] int rcsetnl(std::string& name);
[[nodiscard]] int rchdrchk();
// Cache element counts for the loaded header, in nlsetcsz order.
netlist::CacheSizes cache_sizes_for(const netlist::Header& h);
void rcreset();
// Rule groups and table allocation (run step 9); release of the per-net and
// per-instance tables (run steps 11 and 12).
void set_tables();
void free_net_tables();
void free_tie_table();

// ---- shared writer helpers -------------------------------------------------------

int prinptpth(std::FILE* out, const char* text, int width, int instid);
std::string rcbasenm(const char* defname);
void rcstrip(char* text);
int rcpkattr(const netlist::Cinv& inst, char* pksr, std::size_t pksrsize, char* pks2,
             std::size_t pks2size);
// Instance or net name of an 8-byte record field: up to the first blank or
// NUL, at most 8 characters.
std::string record_name(const char* field);
// rcline: fill with blanks; put a text at a column (never past the buffer);
// end the text at a column.
void line_clear();
void line_put(int col, const std::string& text);
void line_end(int col);

// Record files of rules 8 and 9 (layout in formats/vanto.h).
struct Pkrec {
  std::string refd;  // up to 8
  int16_t sect = 0;
  int16_t cinv = 0;
  std::string part;  // up to 15
};
struct Pgrec {
  std::string net;   // up to 8
  std::string val;   // up to 8
  int16_t parent = 0;
};
void rcnamfld(uint8_t* dst, const char* src, int len);
std::string rcfldnam(const uint8_t* src, int len);
void encode_pack_record(const Pkrec& r, uint8_t out[kPkrecSize]);
Pkrec decode_pack_record(const uint8_t in[kPkrecSize]);
void rcpgenc(const Pgrec& r, uint8_t out[kPgrecSize]);
Pgrec rcpgdec(const uint8_t in[kPgrecSize]);

// ---- report file -------------------------------------------------------------------

int piprthed(std::FILE* out, const char* program, const char* infile, const char* outfile,
             const char* format, const char* prefix, const char* suffix);
void rcheadng(int k);  // into rc().repf; disk full raises message 6
void rcsumary(std::FILE* out);
// Header texts of the date ("Jan 05 2026") and the time ("01:02:03 PM").
std::string date_text(const platform::DateTime& t, std::string& time);
// Run step 17: messages, summary and body appended to the reopened report
// (which its owner closes).
void assemble_report(std::FILE* report);
[[nodiscard]] int rccopyf(std::FILE* dst, std::FILE* src);

// ---- rules 1 to 7 -----------------------------------------------------------------------

void rcscan1();
// Marks the pin definitions whose PINTYPE attribute is "passive" (a rule 4
// net of passive pins alone has no driver to miss); true when there is one.
// A netlist without the attribute is only looked through for its name.
bool mark_passive_pins();
void rcflopin(int pinpos);
void rcnetrep();
int rcoutnt(int nodeid);
void rctiedrp(int cinvid);  // rcrun lists every instance whose rctie entry is 0 or more
void rcdump();

// ---- rules 8 to 10 ----------------------------------------------------------------------

void rcscan8(int pkgfile, int pagefile);
// Writes the records rcscan8 holds back; -1 once message 6 has ended the pass.
int flush_pass_records();
[[nodiscard]] int rcpksect(const char* pecpnum, const char* pksr, const char* pks2);
[[nodiscard]] int rcpinmat(const char* pecpnum, char* seclist);
[[nodiscard]] int rcnxword(const char*& cursor, char* word, std::size_t wordsize);
void rcfwords(const char*& cursor, int count);
void rcunpack();
void rcpkrep(int pkgfile);
void rcpgrep(int pagefile);
[[nodiscard]] int rcsheet(int cinvid, char* buf, std::size_t bufsize);
void rcsumatt();
void rcsumrep();
[[nodiscard]] int rcfsort(int handle, int direction, long first, long last, int size, int nkeys,
            const int* offsets, const int* lengths);
// The order rcfsort's quicksort leaves records in, from their key ranks
// (equal keys share a rank): the record indices by position. The plain run
// may spend `budget` comparisons (negative: what rcfsort allows) before the
// run whose scans are answered by trees takes over.
std::vector<int32_t> quicksort_order(const std::vector<int32_t>& ranks, long budget = -1);

// ---- waivers (waivers.cpp) -----------------------------------------------------------

// Largest waiver file read, in bytes.
constexpr long kMaxWaiverFile = 1L << 20;
// Reads the waivers of a file's text into `out`: "" or "LINE: what is wrong".
[[nodiscard]] std::string parse_waivers(const std::string& text, std::vector<Waiver>& out);
// Reads the waiver file rc().waive.file (at most kMaxWaiverFile bytes) and
// indexes it: "" or the line to show ("NAME: why", "NAME:LINE: why").
[[nodiscard]] std::string load_waivers();
bool waivers_on();
void reset_waiver_run();  // rcreset
// What a line of a rule section is about: the rule, the net (NODE id) and
// the instance (its record and CINV id, -1 when not known) and pin
// position it names, -1 or null where it names none.
struct Finding {
  int rule = 0;
  int net = -1;
  const netlist::Cinv* inst = nullptr;
  int instid = -1;
  int pinpos = -1;
};
// Where the line of a finding goes: the report body, or, when a waiver
// matches it, the rule's Waived list (after the waiver's reason line when
// the waiver changes). `first`: the line starts a run of lines of `key`
// (the net, component or group it shares its context with) in the list
// of `sub` (a rule 8 sub-list, else 0), and shows that context in full.
struct FindingLine {
  std::FILE* out = nullptr;
  bool first = true;
};
FindingLine finding_line(const Finding& f, int sub, long key);
// A finding that is counted and matched but not listed (unpacked
// components past the hundredth).
void unlisted_finding(const Finding& f);
// End of rule k's section: its Waived list, when it has one.
void write_waived(int k);
// End of the report body: the waivers of the rules that ran that matched
// nothing.
void write_stale_waivers();
// The summary's lines of findings and waivers per rule.
void waiver_summary(std::FILE* out);
// Exit code of a completed check with waivers: 0 every finding waived and
// no waiver stale, 2 a finding not waived, 3 only stale waivers.
int waiver_exit_code();
// Column titles of a rule section (of rule 8, of its sub-lists 81 to 83).
const char* column_titles(int k);

// ---- read memo of the rule writers (rulememo.cpp) ------------------------------------
// The report writers read the same definitions, paths and sheet names for
// many lines, in no order the caches suit. While the netlist database is
// started these answer from memory what the named routine answered before
// in this run; otherwise (and the first time) they call it.
void clear_read_memo();  // start of a run's first scan
// PGCONN of an instance (has_attribute), asked once per run.
bool memo_page_connector(const netlist::Cinv& inst, int cinvid);
int memo_find_cdef(int cdefid, netlist::Cdef& rec, char* name, std::size_t namesize);  // nlfndcdf
int memo_cdef_name(int cdefid, char* name, std::size_t namesize);    // nlgetcdn
int memo_package_attrs(const netlist::Cinv& inst, char* pksr, std::size_t pksrsize, char* pks2,
             std::size_t pks2size);                            // rcpkattr
int memo_print_path(std::FILE* out, const char* text, int width, int instid);  // prinptpth
int memo_sheet(int cinvid, char* buf, std::size_t bufsize);             // rcsheet
// nlgtrefs found the attribute; its value stays in attribute_value() until the next call.
bool has_attribute(const netlist::Cinv& inst, const char* name);
char* attribute_value();  // kAttrBuf bytes
// Base name of a definition's name (rcbasenm of memo_cdef_name), empty when unreadable.
std::string definition_basename(int cdefid);

}  // namespace rules
