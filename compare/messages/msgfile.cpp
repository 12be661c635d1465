// The message file KESTO.MSG: search along PATH and beside the program,
// header, index lookup.
//
// Layout (little-endian): a 26-byte header with the entry count (u16 at 0)
// and the index offset (u32 at 2); 8-byte index entries sorted by key with
// the key (u16 at 0), the text length (u16 at 2) and the text offset (u32
// at 4); texts without terminator anywhere in the file.
#include <cstring>
#include <new>

#include "compare/messages/messages.h"
#include "platform/platform.h"

namespace cpmsg {

namespace {

constexpr long kHeaderSize = 26;
constexpr int kHdrCount = 0, kHdrIndex = 2;
constexpr long kEntrySize = 8;
constexpr int kEntKey = 0, kEntLength = 2, kEntText = 4;
// A text fills an 80-byte line with its terminator.
constexpr unsigned kMaxText = 79;

uint16_t get_u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get_u32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool read_at(int file, uint32_t position, unsigned char* buf, long count) {
  if (platform::seek(file, static_cast<long>(position)) != static_cast<long>(position)) return false;
  return platform::read(file, buf, count) == count;
}

}  // namespace

bool cpsrchlst(const std::string& path, bool set, std::string& list) {
  list.clear();
  if (!set || path.size() > platform::kMaxSearchList) return false;
  list = "|";
  if (path.size() < 2) return true;
  for (char ch : path) list += ch == ':' ? '|' : ch;
  if (list.size() > 1 && list.back() == '|') list.pop_back();
  return true;
}

int cppathfnd(const char* list, const char* name, std::size_t maxlen, std::string& result,
              std::string* found) {
  result.clear();
  std::string l = list ? list : "";
  std::size_t pos = 0;
  while (pos <= l.size()) {
    std::size_t bar = l.find('|', pos);
    if (bar == std::string::npos) bar = l.size();
    std::string dir = l.substr(pos, bar - pos);
    if (dir.empty()) dir = "./";
    else if (dir.back() != '/') dir += '/';
    std::string candidate = dir + name;
    if (platform::is_file(candidate)) {
      if (candidate.size() > maxlen) return -99;
      result = platform::upper(candidate);
      if (found) *found = platform::resolve(candidate);
      return 0;
    }
    pos = bar + 1;
  }
  return -99;
}

MsgFile* cpmsgopn(const char* name) {
  bool set = false;
  std::string value = platform::getenv("PATH", &set);
  std::string list, path, found;
  // Last, also without PATH: the directory of the running program, where
  // the message file is installed beside it.
  bool along_path = cpsrchlst(value, set, list) &&
                    cppathfnd(list.c_str(), name, platform::kMaxPath, path, &found) == 0;
  if (!along_path) {
    const std::string own = platform::program_dir();
    if (own.empty() || cppathfnd(own.c_str(), name, platform::kMaxPath, path, &found) != 0) return nullptr;
  }
  // The upper-case path is the result; the file opened is the one found.
  int file = platform::open(found, platform::Open::read);
  if (file < 0) return nullptr;
  unsigned char header[kHeaderSize];
  MsgFile* handle = nullptr;
  if (platform::read(file, header, kHeaderSize) == kHeaderSize && platform::may_allocate())
    handle = new (std::nothrow) MsgFile;
  if (!handle) {
    platform::close(file);
    return nullptr;
  }
  handle->count = get_u16(header + kHdrCount);
  handle->indexoffset = get_u32(header + kHdrIndex);
  handle->file = file;
  handle->path = found;
  return handle;
}

const char* cpmsgget(MsgFile* handle, uint16_t key) {
  if (!handle) return nullptr;
  int low = 0, high = static_cast<int>(handle->count) - 1;
  unsigned char entry[kEntrySize];
  while (low <= high) {
    int middle = (low + high) / 2;
    uint32_t at = handle->indexoffset + static_cast<uint32_t>(kEntrySize) * static_cast<uint32_t>(middle);
    if (!read_at(handle->file, at, entry, kEntrySize)) return nullptr;
    uint16_t found = get_u16(entry + kEntKey);
    if (found > key) {
      high = middle - 1;
    } else if (found < key) {
      low = middle + 1;
    } else {
      unsigned length = get_u16(entry + kEntLength);
      if (length > kMaxText) return nullptr;
      auto* text = reinterpret_cast<unsigned char*>(handle->text);
      if (!read_at(handle->file, get_u32(entry + kEntText), text, static_cast<long>(length)))
        return nullptr;
      handle->text[length] = '\0';
      return handle->text;
    }
  }
  return nullptr;
}

int cpmsgcls(MsgFile* handle) {
  if (!handle) return 0;
  int r = platform::close(handle->file);
  delete handle;
  return r == 0 ? 0 : -1;
}

}  // namespace cpmsg
