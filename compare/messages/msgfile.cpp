// The message file KESTO.MSG: search along PATH and beside the program,
// header, index lookup (layout in formats/msgfile.h).
#include <cstring>
#include <new>

#include "compare/messages/messages.h"
#include "formats/msgfile.h"
#include "platform/platform.h"

namespace cpmsg {

namespace {

using msgformat::kEntrySize;
using msgformat::kHeaderSize;
using msgformat::kMaxText;

// A short read counts as a failure, so callers never decode a partly filled buffer.
bool read_at(int file, uint32_t position, unsigned char* buf, long count) {
  return platform::read_at(file, buf, count, static_cast<long>(position)) == count;
}

}  // namespace

// The leading '|' is an empty element, so the current directory is searched before PATH. On false
// the list stays empty, and cpmsgopn then goes straight to the program's directory.
bool cpsrchlst(const std::string& path, bool set, std::string& list) {
  list.clear();
  if (!set || path.size() > platform::kMaxSearchList) return false;
  list.push_back('|');  // (an assignment from "|" trips a false -Wrestrict in g++ 12)
  if (path.size() < 2) return true;
  // For example "/bin:/usr/bin:" becomes "|/bin|/usr/bin"; a "::" inside PATH leaves an empty
  // element, which is the current directory once more.
  for (char ch : path) list += ch == ':' ? '|' : ch;
  if (list.size() > 1 && list.back() == '|') list.pop_back();
  return true;
}

// Returns 0 for the first element that holds the file, or -99 with result empty and found
// untouched. A null or empty list still tries the current directory once, because the loop runs
// while pos equals the length.
int cppathfnd(const char* list, const char* name, std::size_t maxlen, std::string& result,
              std::string* found) {
  result.clear();
  std::string l = list ? list : "";
  std::size_t pos = 0;
  while (pos <= l.size()) {
    std::size_t bar = l.find('|', pos);
    if (bar == std::string::npos) bar = l.size();
    // An empty element is the current directory.
    std::string candidate = bar == pos ? std::string("./") : l.substr(pos, bar - pos), resolved;
    if (candidate.back() != '/') candidate.push_back('/');
    candidate.append(name);
    if (platform::find_file(candidate, resolved)) {
      // A match whose path is longer than maxlen ends the whole search; later elements are not
      // tried.
      if (candidate.size() > maxlen) return -99;
      result = platform::upper(candidate);
      if (found) *found = resolved;
      return 0;
    }
    pos = bar + 1;
  }
  return -99;
}

// Returns null on any failure without raising a key. The program's directory is tried only after
// the PATH search gave nothing.
std::unique_ptr<MsgFile> cpmsgopn(const char* name) {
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
  uint8_t header[kHeaderSize];
  std::unique_ptr<MsgFile> handle;
  if (platform::read(file, header, kHeaderSize) == kHeaderSize && platform::may_allocate())
    handle.reset(new (std::nothrow) MsgFile);
  // No MsgFile owns the descriptor yet, so it must be closed here; once handle->file is set, the
  // destructor does it.
  if (!handle) {
    platform::close(file);
    return nullptr;
  }
  const msgformat::Header h = msgformat::decode_header(header);
  handle->count = h.count;
  handle->indexoffset = h.index;
  handle->file = file;
  handle->path = found;
  return handle;
}

// Binary search over index entries read from disk one at a time, so the index must be in ascending
// key order. The text returned lies in the handle's own buffer: the next successful lookup
// overwrites it and closing the handle ends it.
const char* cpmsgget(MsgFile* handle, uint16_t key) {
  if (!handle) return nullptr;
  // Signed bounds let an empty index give high = -1 and skip the loop. With count 5 the first
  // probe is entry 2, and a smaller key leaves entries 0 to 1.
  int low = 0, high = static_cast<int>(handle->count) - 1;
  uint8_t entry[kEntrySize];
  while (low <= high) {
    int middle = (low + high) / 2;
    uint32_t at = handle->indexoffset + static_cast<uint32_t>(kEntrySize) * static_cast<uint32_t>(middle);
    if (!read_at(handle->file, at, entry, kEntrySize)) return nullptr;
    const msgformat::Entry e = msgformat::decode_entry(entry);
    uint16_t found = e.key;
    if (found > key) {
      high = middle - 1;
    } else if (found < key) {
      low = middle + 1;
    } else {
      unsigned length = e.length;
      // Checked before the read, since the length comes from the file and the text goes into a
      // fixed buffer.
      if (length > kMaxText) return nullptr;
      auto* text = reinterpret_cast<unsigned char*>(handle->text);
      if (!read_at(handle->file, e.text, text, static_cast<long>(length)))
        return nullptr;
      handle->text[length] = '\0';
      return handle->text;
    }
  }
  return nullptr;
}

MsgFile::~MsgFile() {
  if (file >= 0) platform::close(file);
}

int cpmsgcls(std::unique_ptr<MsgFile>& handle) {
  if (!handle) return 0;
  int r = platform::close(handle->file);
  // Marks the descriptor as closed, or the destructor run by reset() would close it a second time.
  handle->file = -1;
  handle.reset();
  return r == 0 ? 0 : -1;
}

}  // namespace cpmsg
