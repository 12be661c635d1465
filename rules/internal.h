// Rules check program, internal header: the run state, the run tables, the
// shared helpers of the report writers and the entry points of the rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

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

// Owns an open text stream: closed when the owner goes or is given another
// stream, unless closed before by close(), whose result a caller must see.
class TextFile {
 public:
  TextFile() = default;
  explicit TextFile(std::FILE* f) : f_(f) {}
  ~TextFile() { reset(); }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  TextFile(TextFile&& o) noexcept : f_(o.release()) {}
  TextFile& operator=(TextFile&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  std::FILE* get() const { return f_; }
  explicit operator bool() const { return f_ != nullptr; }
  // Closes the stream held (its result is not wanted) and takes f.
  void reset(std::FILE* f = nullptr) {
    if (f_) std::fclose(f_);
    f_ = f;
  }
  [[nodiscard]] int close() {
    std::FILE* f = release();
    return f ? std::fclose(f) : 0;
  }
  // Hands the stream to a routine that closes it.
  std::FILE* release() {
    std::FILE* f = f_;
    f_ = nullptr;
    return f;
  }

 private:
  std::FILE* f_ = nullptr;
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
  std::string cfgname;   // configuration name
  std::string versline;  // "VANTO version 4.00"
  std::string fmttitle;  // "VANTO OUTPUT LIST"
  TextFile msgf;  // message file VANTO.$$$
  TextFile repf;  // report body VANTO1.$$$ during the checks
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
// True when the two names are equal or name the same file.
bool same_file_name(const std::string& a, const std::string& b);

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

void rcrdcfg();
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

// Record files of rules 8 and 9 (16-bit integers little-endian; name fields
// as nlnamcpy with the field length).
constexpr int kPkrecSize = 27, kPkrecRefd = 0, kPkrecSect = 8, kPkrecCinv = 10,
              kPkrecPart = 12, kPkrecPartLen = 15;
constexpr int kPgrecSize = 18, kPgrecNet = 0, kPgrecVal = 8, kPgrecParent = 16;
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
// Run step 17: messages, summary and body appended to the reopened report,
// which is closed.
void assemble_report(std::FILE* report);
[[nodiscard]] int rccopyf(std::FILE* dst, std::FILE* src);

// ---- rules 1 to 7 -----------------------------------------------------------------------

void rcscan1();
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
