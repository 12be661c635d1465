// Driver binding: the driver system file MOKADRV.SYS, driver image files
// and their module headers, opening and closing the groups.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/driver_image.h"
#include "platform/bytes.h"
#include "console/internal.h"
#include "platform/platform.h"

namespace console {

namespace {

using namespace drvimage;
using platform::le::get_u16;
using platform::le::put_u16;

// The driver groups: code in the module header, versions accepted, name in
// messages.
struct GroupInfo {
  // Two letters and a terminating zero; drvfind compares the letters alone. A group that accepts a
  // single version repeats it to fill the three places.
  char code[3];
  int versions[3];
  const char* name;
};
// Indexed by group number, so the order must follow the numbering of the group constants.
constexpr GroupInfo kGroups[4] = {
    {"SP", {8, 8, 8}, "serial port functions"},
    {"GS", {18, 23, 42}, "graphics screen functions"},
    {"TS", {20, 20, 20}, "text screen functions"},
    {"GI", {5, 5, 5}, "graphics input functions"},
};

// cfgbind adds two bytes for the newline and the terminating zero. What a longer line has beyond
// that is read as a line of its own.
constexpr std::size_t kLineMax = 160;
constexpr int kSystemFileMissing = -99;

const char* const kFatal = "FATAL ERROR, Strike any key to exit.";

// This program's own system group: nothing to open but a handle.
void* sys_open(int /*group*/, const uint8_t* /*header*/) { return &state().system_handle; }
void sys_close() {}
// A non-null handle is what marks a group as open for drvcheck, group_open and drvstop, which is
// why sys_open hands out an address although there is nothing to open.
constexpr SystemOps kSystemOps = {sys_open, sys_close};

// A screen set in the state takes precedence over the terminal.
const TextOps& own_text() {
  const State& s = state();
  return s.own_text ? *s.own_text : terminal_screen();
}

void load_error(const char* path, const char* reason) {
  std::printf("\n%s %s\n%s\n", "DEVICE DRIVER LOAD ERROR in file ", path, reason);
}

void group_error(const char* what, int group, const char* path) {
  std::printf("%s %s\n", what, kGroups[group].name);
  std::printf("%s %s\n", "ERROR in file", path);
}

// A driver file name as written in the driver system file: absolute names
// as they are, others relative to the system file's directory.
std::string driver_path(const std::string& sysfile, const std::string& name) {
  std::string n = platform::from_user(name);
  if (!n.empty() && n[0] == '/') return n;
  std::size_t slash = sysfile.find_last_of('/');
  return slash == std::string::npos ? n : sysfile.substr(0, slash + 1) + n;
}

// Binds one group from the image file named on a line: 0, or -99 after
// the messages of what failed.
int bind_group(int group, const std::string& sysfile, const char* name) {
  // Each step needs the one before: load the image, find the group's header in it, open, check the
  // handle. The request bit is cleared after all of them succeeded, and cfgbind takes a bit still
  // set as an incomplete system file. The header points into the loaded image, which therefore has
  // to stay in the state as long as the binding is used.
  State& s = state();
  std::string path = driver_path(sysfile, name);
  const uint8_t* image = drvload(path.c_str());
  if (!image) return -99;
  const uint8_t* header = drvfind(image, group, name);
  if (!header) return -99;
  Binding& b = s.groups[group];
  b.header = header;
  if (group == kText) {
    // The screen operations come from the program itself; the image only supplies the header that
    // is passed to txopen.
    s.text = &own_text();
    b.handle = s.text->txopen(kText, header);
  } else {
    b.handle = kSystemOps.spopen(group, header);
  }
  if (drvcheck(group, name) != 0) return -99;
  s.request &= ~request_bit(group);
  return 0;
}

bool word_is(const char* word, const char* keyword) { return strcasecmp(word, keyword) == 0; }

// One line of the driver system file.
int read_line(const char* line, const std::string& path) {
  State& s = state();
  DriverSettings& c = s.cfg;
  char word[21] = {}, name[81] = {}, extra[21] = {};
  // A return of 0 means go on with the next line, and blank lines and unknown keywords give it
  // too. Anything else stops the reading.
  if (std::sscanf(line, "%20s", word) != 1) return 0;
  if (word_is(word, "SYSTEM") || word_is(word, "DISPLAY")) {
    int group = word_is(word, "SYSTEM") ? kSystem : kText;
    // A group that is already bound has lost its request bit, so the first line that binds a group
    // wins and the second pass does not bind it again.
    if (!(s.request & request_bit(group))) return 0;
    int n = group == kText ? std::sscanf(line, "%*s %80s %20s", name, extra)
                           : std::sscanf(line, "%*s %80s", name);
    if (n < 1) return 0;
    return bind_group(group, path, name);
  }
  // INPUT binds the graphics input group, which these programs never request.
  if (word_is(word, "INPUT")) return 0;
  if (word_is(word, "COLORS")) {
    // All sixteen hexadecimal values must be there; a shorter line leaves the colours as they
    // were.
    unsigned v[16];
    if (std::sscanf(line, "%*s  %x %x %x %x  %x %x %x %x  %x %x %x %x  %x %x %x %x", &v[0], &v[1],
                    &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11],
                    &v[12], &v[13], &v[14], &v[15]) == 16) {
      c.have_colors = true;
      std::memcpy(c.colors, v, sizeof v);
    }
    return 0;
  }
  if (word_is(word, "MOUSEGAIN")) {
    float gain = 0;
    int n = std::sscanf(line, "%*s %80s %f", name, &gain);
    if (n < 1) {
      c.mouse_gain = 128;
      return 0;
    }
    // Any word other than HIGH or MEDIUM selects mode 0.
    c.mouse_mode = word_is(name, "HIGH") ? 2 : word_is(name, "MEDIUM") ? 1 : 0;
    if (n < 2) {
      c.mouse_gain = 128;
      return 0;
    }
    // The gain is stored in units of 1/128: 2.5 becomes 320, and the upper limit of 10 gives 1280.
    // The negated comparison also catches a value that is not a number, which falls back to 1 like
    // zero and negatives.
    if (gain > 10) gain = 10;
    if (!(gain > 0)) gain = 1;
    c.mouse_gain = static_cast<int>(gain * 128);
    return 0;
  }
  if (word_is(word, "ROUNDLINES") || word_is(word, "TWOHEADED")) {
    // A missing word counts as no, as does any word but YES.
    bool yes = std::sscanf(line, "%*s %80s", name) == 1 && word_is(name, "YES");
    (word_is(word, "ROUNDLINES") ? c.roundlines : c.twoheaded) = yes;
    return 0;
  }
  if (word_is(word, "TEXTSIZE")) {
    float w = 0, h = 0;
    if (std::sscanf(line, "%*s %80s %f %f", name, &w, &h) != 3) return 0;
    bool absolute = word_is(name, "ABSOLUTE");
    // An unknown word, a size that is not positive, or a relative size above 4 falls back to
    // relative 1 by 1. Both numbers are reset together: "RELATIVE 5 2" gives 1 and 1. Absolute
    // sizes have no upper limit here.
    if (!absolute && !word_is(name, "RELATIVE")) w = h = 1;
    if (!(w > 0 && h > 0)) {
      absolute = false;
      w = h = 1;
    }
    if (!absolute && (w > 4 || h > 4)) w = h = 1;
    c.absolute_text = absolute;
    c.text_width = w;
    c.text_height = h;
  }
  return 0;
}

}  // namespace

const DriverSettings& driver_settings() { return state().cfg; }

bool group_open(int group) { return group >= 0 && group < 4 && state().groups[group].handle; }

std::string driver_system_path() {
  bool set = false;
  std::string dir = platform::getenv("MOKADRV_DIR", &set);
  if (!set || dir.empty()) return "/mokadrv.sys";
  // A separator is added if the directory lacks one, so "drv" and "drv/" both lead to
  // "drv/mokadrv.sys".
  if (dir.back() != '/' && dir.back() != '\\') dir += '/';
  return dir + "mokadrv.sys";
}

int drvstart() {
  std::string path = driver_system_path();
  // This opening is a mere test: a missing file is reported to the caller as -99 here, whereas
  // cfgread would end the program.
  std::FILE* f = platform::is_file(path) ? platform::open_text(path, "r") : nullptr;
  if (!f) {
    std::printf("\n** MOKADRV.SYS file not found **\n");
    std::fflush(stdout);
    return kSystemFileMissing;
  }
  std::fclose(f);
  cfgread(path.c_str(), request_bit(kSystem) | request_bit(kText));
  State& s = state();
  // cfgread returns only after success, and the text group was requested, so s.text is set by now.
  s.text->txstart();
  s.started = true;
  cnstdatr();
  return 0;
}

void cfgread(const char* path, unsigned request) {
  if (cfgbind(path, request) != 0) cnfatal();
}

int cfgbind(const char* path, unsigned request) {
  State& s = state();
  // Everything from an earlier reading is dropped, open handles included, without closing them;
  // drvstop has to come first if groups are open.
  s.cfg = DriverSettings{};
  for (Binding& b : s.groups) b = Binding{};
  s.text = nullptr;
  s.request = request;
  s.sysfile = platform::is_file(path) ? platform::open_text(path, "r") : nullptr;
  if (!s.sysfile) {
    std::printf("%s %s\n", "Device Driver System File not found:", path);
    return -99;
  }
  // Two passes, so that a line may name what a later line binds.
  char line[kLineMax + 2];
  for (int pass = 0; pass < 2; ++pass) {
    std::rewind(s.sysfile);
    while (std::fgets(line, sizeof line, s.sysfile))
      if (read_line(line, path) != 0) return -99;
  }
  // A bit still set means that no line bound that group. On this and the other error returns after
  // opening, the file stays in s.sysfile, where cnfatal closes it.
  if (s.request != 0) {
    std::printf("%s %s\n", "Device Driver System File not complete:", path);
    return -99;
  }
  std::fclose(s.sysfile);
  s.sysfile = nullptr;
  return 0;
}

const uint8_t* drvload(const char* path) {
  const char* const kDosError = "DOS error reading file";
  // Beside the console texts, one line on standard error names the file
  // and what is wrong with it.
  auto dos_error = [&](const std::string& why) -> const uint8_t* {
    load_error(path, kDosError);
    platform::error_line(std::string(path) + ": " + why);
    return nullptr;
  };
  int file = platform::open(path, platform::Open::read);
  if (file < 0) {
    const std::string why = platform::input_problem(path);
    return dos_error(why.empty() ? "cannot be opened" : why);
  }
  auto fail = [&](const char* reason) -> const uint8_t* {
    platform::close(file);
    load_error(path, reason);
    return nullptr;
  };
  auto short_read = [&](const char* where) -> const uint8_t* {
    platform::close(file);
    return dos_error(std::string("ends inside its ") + where);
  };
  uint8_t head[kExeHeaderSize];
  if (platform::read(file, head, kExeHeaderSize) != kExeHeaderSize) return short_read("executable header");
  if (head[kMagic] != 'M' || head[kMagic + 1] != 'Z') return fail("File not a valid driver.");
  long header = static_cast<long>(get_u16(head + kHeaderParas)) * kParagraph;
  long load = static_cast<long>(get_u16(head + kPages)) * kPageSize + get_u16(head + kLastPageBytes) -
              kPageSize - header;
  // A load image the file cannot hold is a read that comes up short.
  long filesize = platform::size(file);
  if (load < 0 || filesize < 0 || header + load > filesize) return short_read("load image");
  if (!platform::may_allocate()) return fail("Memory allocation error in file");
  std::vector<uint8_t> image(static_cast<std::size_t>(load) + 1);
  if (platform::seek(file, header) != header ||
      platform::read(file, image.data(), load) != load)
    return short_read("load image");
  // Relocations: this platform loads every image at segment 0, so each
  // relocated word gets 0 added; an entry must still lie inside the image.
  const unsigned count = get_u16(head + kRelocCount);
  const long table = get_u16(head + kRelocTable);
  if (count > 0) {
    std::vector<uint8_t> entries(static_cast<std::size_t>(count) * kRelocEntrySize);
    long bytes = static_cast<long>(entries.size());
    if (platform::seek(file, table) != table || platform::read(file, entries.data(), bytes) != bytes)
      return short_read("relocation table");
    const unsigned segment = 0;
    for (unsigned i = 0; i < count; ++i) {
      const uint8_t* e = &entries[static_cast<std::size_t>(i) * kRelocEntrySize];
      long place = static_cast<long>(get_u16(e + 2)) * kParagraph + get_u16(e);
      if (place + 2 > load) {
        platform::close(file);
        return dos_error("a relocation points outside its load image");
      }
      put_u16(&image[place], static_cast<uint16_t>(get_u16(&image[place]) + segment));
    }
  }
  if (platform::close(file) != 0) return dos_error("cannot be closed");
  State& s = state();
  s.images.push_back(LoadedImage{std::move(image), static_cast<std::size_t>(load)});
  return s.images.back().bytes.data();
}

const uint8_t* drvfind(const uint8_t* image, int group, const char* path) {
  // The image's size bounds the headers that can be looked at.
  std::size_t size = 0;
  for (const LoadedImage& im : state().images)
    if (im.bytes.data() == image) size = im.size;
  const GroupInfo& g = kGroups[group];
  // The list ends at the first header without the signature. Modules of other groups are passed
  // over, but a matching code with an unaccepted version ends the search, so a later module of the
  // same group is not tried. An image that is not in the state has size 0 and fails at once.
  for (int m = 0; m < kMaxModules; ++m) {
    std::size_t at = static_cast<std::size_t>(m) * kModuleSize;
    if (at + kModuleSize > size) break;
    const uint8_t* h = image + at;
    if (std::memcmp(h + kModSignature, kSignature, 4) != 0) break;
    if (h[kModCode] != g.code[0] || h[kModCode + 1] != g.code[1]) continue;
    int version = get_u16(h + kModVersion);
    if (version == g.versions[0] || version == g.versions[1] || version == g.versions[2]) return h;
    break;
  }
  group_error("Device Driver compatibility error in", group, path);
  return nullptr;
}

int drvcheck(int group, const char* path) {
  if (state().groups[group].handle) return 0;
  group_error("Device Driver failure opening:", group, path);
  return -99;
}

void drvstop() {
  State& s = state();
  // The system group is closed last. Groups without a handle are skipped, so a second call closes
  // nothing.
  for (int group : {kInput, kGraphics, kText, kSystem}) {
    Binding& b = s.groups[group];
    if (!b.handle) continue;
    if (group == kText && s.text) s.text->txclose();
    if (group == kSystem) kSystemOps.spclose();
    b.handle = nullptr;
  }
  s.text = nullptr;
  s.started = false;
}

// Does not return. With a screen ready the message goes to the bottom row and waits for a key;
// otherwise it is printed and the program ends without waiting. The groups are closed before the
// exit.
void cnfatal() {
  State& s = state();
  if (s.sysfile) std::fclose(s.sysfile);
  s.sysfile = nullptr;
  if (screen_ready()) {
    int rows = screen_rows();
    txsetcur(rows - 1, 0);
    txclreol();
    txwrite(kFatal);
    getkey();
  } else {
    std::printf("%s\n", kFatal);
  }
  drvstop();
  std::fflush(stdout);
  std::exit(1);
}

}  // namespace console
