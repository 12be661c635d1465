// Text part-reference compiler and dumper.
#include "tools/prtreftext.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <vector>

#include "formats/partref.h"
#include "platform/platform.h"
#include "tools/netlisttext_internal.h"
#include "tools/texttokens.h"

namespace prtreftext {

namespace {

using texttokens::Token;

// Converts part-reference files between a line-based text form and their binary layout, with Image
// as the shared middle form. Compiling feeds each tokenized line to Compiler, which fills an Image
// that encode lays out as header, records, pairs and text blocks. Dumping reads the bytes back
// into an Image and checks along the way whether they match what encode would lay out; the answer
// decides between nested pinnet lines and explicit indexes with separate pair lines. Errors travel
// as strings, empty for success. The constant is the largest signed 16-bit value, which caps
// counts, indexes and text lengths.
constexpr long kMaxWord = 32767;

struct Pair {
  std::string pin, net;
};
// count and first name a run of entries in Image's pairs. A record without pins keeps count 0 and
// first -1, the only empty form that dump accepts as reproducible.
struct Rec {
  std::string symbol, part;
  bool explicit_pairs = false;  // count and first given, no pinnet lines
  long count = 0, first = -1;
};
struct Image {
  long kind = prtfile::kKind;
  std::vector<Rec> recs;
  std::vector<Pair> pairs;  // the pair area, in index order
  // Kept apart from the text because a block may be present and empty: it then has a real offset
  // and length 0, whereas an absent block has offset 0.
  bool has_text[2] = {false, false};
  std::string text[2];
};

uint8_t* at(std::string& b, long offset) { return reinterpret_cast<uint8_t*>(&b[offset]); }
const uint8_t* at(const std::string& b, long offset) {
  return reinterpret_cast<const uint8_t*>(b.data() + offset);
}

// The bytes of a laid-out image: records, pairs, text block 1, text block 2.
std::string encode(const Image& im) {
  const int n = static_cast<int>(im.recs.size());
  long end = prtfile::pair_offset(n, static_cast<int>(im.pairs.size()));
  prtfile::Header h;
  h.kind = static_cast<int16_t>(im.kind);
  h.count = static_cast<int16_t>(n);
  // Text blocks sit directly behind the pairs, block 1 first. If the pairs end at 1000 and both
  // blocks exist, with 20 bytes in the first, they go to 1000 and 1020; an absent block takes no
  // space.
  long textat[2] = {0, 0};
  for (int b = 0; b < 2; ++b)
    if (im.has_text[b]) {
      textat[b] = end;
      end += static_cast<long>(im.text[b].size());
    }
  h.text1off = static_cast<int32_t>(textat[0]);
  h.text1len = static_cast<int16_t>(im.text[0].size());
  h.text2off = static_cast<int32_t>(textat[1]);
  h.text2len = static_cast<int16_t>(im.text[1].size());
  // Starting from zeros matters: bytes that no field covers stay zero, and dump treats anything
  // else there as not reproducible.
  std::string b(static_cast<std::size_t>(end), '\0');
  prtfile::put_header(at(b, prtfile::kHeaderOffset), h);
  for (int i = 0; i < n; ++i) {
    prtfile::Record r;
    std::snprintf(r.parttype, sizeof r.parttype, "%s", im.recs[i].part.c_str());
    std::snprintf(r.symbol, sizeof r.symbol, "%s", im.recs[i].symbol.c_str());
    r.pinnets = static_cast<int16_t>(im.recs[i].count);
    r.firstpair = static_cast<int16_t>(im.recs[i].first);
    prtfile::put_record(at(b, prtfile::kRecordsOffset + static_cast<long>(prtfile::kRecordSize) * i), r);
  }
  for (std::size_t i = 0; i < im.pairs.size(); ++i)
    prtfile::put_pair(at(b, prtfile::pair_offset(n, static_cast<int>(i))), im.pairs[i].pin.c_str(),
                      im.pairs[i].net.c_str());
  for (int k = 0; k < 2; ++k)
    if (im.has_text[k]) b.replace(static_cast<std::size_t>(textat[k]), im.text[k].size(), im.text[k]);
  return b;
}

// ---- compiler ------------------------------------------------------------------

struct Compiler {
  std::string file;
  int line = 0;
  std::string error;
  Image im;
  bool started = false;

  bool fail(const std::string& what) {
    if (error.empty()) error = file + ":" + std::to_string(line) + ": " + what;
    return false;
  }

  bool number(const Token& t, const char* what, long& v) {
    const std::string& s = t.text;
    std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
    // At most six digits reach std::stol, so it cannot overflow; the range test then does the
    // rest. '99999' passes here and fails there, while '1234567' and a lone '-' already fail here.
    bool ok = !t.quoted && i < s.size() && s.size() - i <= 6;
    for (std::size_t k = i; ok && k < s.size(); ++k) ok = s[k] >= '0' && s[k] <= '9';
    if (ok) v = std::stol(s);
    if (!ok || v < -32768 || v > kMaxWord)
      return fail(std::string("bad ") + what + " '" + s + "' (a number -32768..32767)");
    return true;
  }

  // Callers pass the field size less one, which leaves room for the closing NUL in the stored
  // field.
  bool text(const Token& t, std::size_t max, const char* what, std::string& out) {
    if (t.text.size() > max)
      return fail(std::string(what) + " '" + t.text + "' is longer than " + std::to_string(max) +
                  " characters");
    out = t.text;
    return true;
  }

  bool pair(const std::vector<Token>& t) {
    Pair p;
    if (t.size() != 3) return fail("'" + t[0].text + "' takes a pin name and a net name");
    if (!text(t[1], prtfile::kPairPinSize - 1, "pin name", p.pin) ||
        !text(t[2], prtfile::kPairNetSize - 1, "net name", p.net))
      return false;
    if (im.pairs.size() >= static_cast<std::size_t>(kMaxWord)) return fail("more than 32767 pairs");
    im.pairs.push_back(p);
    return true;
  }

  // Reads t[0] at once, so the caller must not pass an empty line. A false return ends the
  // compilation, which is why a half-updated Image does no harm: it is not encoded.
  bool statement(const std::vector<Token>& t) {
    const std::string& w = t[0].text;
    if (t[0].quoted) return fail("statement expected, found a quoted string");
    if (!started) {
      if (w != "partref") return fail("the first statement must be 'partref'");
      started = true;
      if (t.size() == 1) return true;
      if (t.size() == 3 && t[1].text == "kind") return number(t[2], "kind", im.kind);
      return fail("'partref' takes only 'kind N'");
    }
    if (w == "spksr") {
      Rec r;
      if (t.size() != 3 && t.size() != 7) return fail("'spksr' takes a symbol name and a part type");
      if (!text(t[1], prtfile::kRecSymbolSize - 1, "symbol name", r.symbol) ||
          !text(t[2], prtfile::kRecPartTypeSize - 1, "part type", r.part))
        return false;
      if (t.size() == 7) {
        if (t[3].text != "count" || t[5].text != "first") return fail("expected 'count N first F'");
        if (!number(t[4], "count", r.count) || !number(t[6], "first", r.first)) return false;
        r.explicit_pairs = true;
      }
      if (im.recs.size() >= static_cast<std::size_t>(kMaxWord)) return fail("more than 32767 records");
      im.recs.push_back(r);
      return true;
    }
    if (w == "pinnet") {
      if (im.recs.empty()) return fail("'pinnet' outside a record");
      Rec& r = im.recs.back();
      if (r.explicit_pairs) return fail("'pinnet' under a record with 'count' and 'first'");
      // Taken before pair appends, so this is the index the new pair will get. With two pairs
      // already stored, the first pinnet sets first to 2; a second one directly after it raises
      // count to 2, giving pairs 2 and 3.
      if (r.count == 0) r.first = static_cast<long>(im.pairs.size());
      if (!pair(t)) return false;
      ++r.count;
      return true;
    }
    if (w == "pair") return pair(t);
    if (w == "text1" || w == "text2") {
      int k = w == "text1" ? 0 : 1;
      if (t.size() != 2 || !t[1].quoted) return fail("'" + w + "' takes one quoted string");
      if (im.has_text[k]) return fail("'" + w + "' given twice");
      if (t[1].text.size() > static_cast<std::size_t>(kMaxWord)) return fail("text block longer than 32767 bytes");
      im.has_text[k] = true;
      im.text[k] = t[1].text;
      return true;
    }
    return fail("unknown statement '" + w + "'");
  }
};

}  // namespace

std::string compile(const std::string& text, const std::string& name, std::string& bytes) {
  Compiler c;
  c.file = name;
  std::istringstream in(text);
  std::string s;
  while (std::getline(in, s)) {
    ++c.line;
    std::vector<Token> t;
    std::string what;
    if (!texttokens::tokenize(s, t, what, true)) return c.fail(what), c.error;
    // Only a text block may hold NUL bytes; every other field ends at one.
    const bool block = !t.empty() && (t[0].text == "text1" || t[0].text == "text2");
    for (std::size_t i = 0; i < t.size(); ++i)
      if (!(block && i == 1) && t[i].text.find('\0') != std::string::npos)
        return c.fail("NUL byte outside a text block"), c.error;
    if (!t.empty() && !c.statement(t)) return c.error;
  }
  if (!c.started) {
    c.line = c.line > 0 ? c.line : 1;
    return c.fail("no 'partref' statement"), c.error;
  }
  bytes = encode(c.im);
  return "";
}

std::string compile_file(const std::string& in_path, const std::string& out_path) {
  std::string text, bytes;
  std::string err = platform::read_input(in_path, text, platform::kMaxTextInput);
  // Each step runs only while err is empty, so a text that does not compile never touches the
  // output file.
  if (err.empty()) err = compile(text, in_path, bytes);
  if (err.empty()) err = platform::write_output(out_path, bytes);
  return err;
}

// ---- dumper ------------------------------------------------------------------------

namespace {

// A text field as its reader sees it, and whether writing that text back
// gives the same bytes.
std::string field(const std::string& b, long offset, int width, bool& same) {
  char buf[64];
  prtfile::get_text(at(b, offset), width, buf);
  std::string s(buf);
  // same is only ever cleared, so one flag can collect the result over many fields. Leftover bytes
  // count because encode fills with zeros: 'AB', a zero and then 'X' reads as 'AB' but clears it.
  for (int i = static_cast<int>(s.size()); i < width; ++i)
    if (b[offset + i] != '\0') same = false;
  return s;
}

bool zero(const std::string& b, long from, long to) {
  for (long i = from; i < to; ++i)
    if (b[i] != '\0') return false;
  return true;
}

}  // namespace

std::string dump(const std::string& b, const std::string& name, std::string& out) {
  const long size = static_cast<long>(b.size());
  if (size < prtfile::kHeaderOffset + prtfile::kHeaderSize) return name + ": shorter than its header";
  prtfile::Header h = prtfile::get_header(at(b, prtfile::kHeaderOffset));
  if (h.count < 0) return name + ": negative record count " + std::to_string(h.count);
  const int n = h.count;
  // Must hold before the record loop, which reads every record without a further size check.
  if (prtfile::pair_offset(n, 0) > size)
    return name + ": " + std::to_string(n) + " records do not fit in the file";
  bool same = zero(b, 0, prtfile::kHeaderOffset) &&
              zero(b, prtfile::kHeaderOffset, prtfile::kHeaderOffset + prtfile::kHdrKind) &&
              zero(b, prtfile::kHeaderOffset + prtfile::kHdrCount + 2,
                   prtfile::kHeaderOffset + prtfile::kHdrText1Off);
  Image im;
  im.kind = h.kind;
  // The index where the next record with pins has to start if the records use the pairs in order
  // and without gaps. Counts 2, 0, 3 need firsts 0, -1, 2 and leave next at 5, which must equal
  // the number of pairs.
  long next = 0;
  for (int i = 0; i < n; ++i) {
    long r = prtfile::kRecordsOffset + static_cast<long>(prtfile::kRecordSize) * i;
    Rec rec;
    same = same && zero(b, r, r + prtfile::kRecPartType);
    rec.part = field(b, r + prtfile::kRecPartType, prtfile::kRecPartTypeSize, same);
    rec.symbol = field(b, r + prtfile::kRecSymbol, prtfile::kRecSymbolSize, same);
    rec.count = platform::le::get_i16(at(b, r + prtfile::kRecPinNetCount));
    rec.first = platform::le::get_i16(at(b, r + prtfile::kRecPinNetFirst));
    if (rec.count > 0 && rec.first == next)
      next += rec.count;
    else if (rec.count != 0 || rec.first != -1)
      same = false;
    im.recs.push_back(rec);
  }
  // The pair area runs from the end of the records to the first text block
  // behind them, or to the end of the file.
  const int32_t offs[2] = {h.text1off, h.text2off};
  const int16_t lens[2] = {h.text1len, h.text2len};
  const long pairstart = prtfile::pair_offset(n, 0);
  long areaend = size;
  // Offsets that point before the pair area, such as the 0 of an absent block, are passed over.
  // With pairs starting at 500 and texts at 900 and 700, the area ends at 700.
  for (int k = 0; k < 2; ++k)
    if (offs[k] >= pairstart && offs[k] < areaend) areaend = offs[k];
  const long npairs = (areaend - pairstart) / prtfile::kPairSize;
  // Bytes left over after the last whole pair are not carried into the Image, and pairs that no
  // record claims need pair lines, so either rules out the pinnet form.
  if (npairs * prtfile::kPairSize != areaend - pairstart || next != npairs) same = false;
  for (long i = 0; i < npairs; ++i) {
    long p = prtfile::pair_offset(n, static_cast<int>(i));
    Pair pr;
    pr.pin = field(b, p + prtfile::kPairPin, prtfile::kPairPinSize, same);
    pr.net = field(b, p + prtfile::kPairNet, prtfile::kPairNetSize, same);
    im.pairs.push_back(pr);
  }
  // From here end follows the position encode would give the next block, so blocks that are
  // swapped, overlap or leave a gap clear same.
  long end = prtfile::pair_offset(n, static_cast<int>(npairs));
  for (int k = 0; k < 2; ++k) {
    if (offs[k] <= 0) {
      if (offs[k] != 0 || lens[k] != 0) same = false;
      continue;
    }
    if (lens[k] < 0 || offs[k] + static_cast<long>(lens[k]) > size)
      return name + ": text block " + std::to_string(k + 1) + " lies outside the file";
    im.has_text[k] = true;
    im.text[k] = b.substr(static_cast<std::size_t>(offs[k]), static_cast<std::size_t>(lens[k]));
    if (offs[k] != end) same = false;
    end = offs[k] + lens[k];
  }
  if (end != size) same = false;

  std::string t;
  if (!same) t += "# note: compiling this text gives other bytes than " + name + "\n";
  t += im.kind == prtfile::kKind ? "partref\n" : "partref kind " + std::to_string(im.kind) + "\n";
  for (const Rec& r : im.recs) {
    t += "spksr " + texttokens::word(r.symbol) + " " + texttokens::word(r.part);
    // Indexing stays within bounds here because same implies that the records cover exactly pairs
    // 0 to next - 1. Without it, first and count may point anywhere and are printed as plain
    // numbers.
    if (same) {
      t += "\n";
      for (long i = 0; i < r.count; ++i)
        t += "  pinnet " + texttokens::word(im.pairs[r.first + i].pin) + " " +
             texttokens::word(im.pairs[r.first + i].net) + "\n";
    } else {
      t += " count " + std::to_string(r.count) + " first " + std::to_string(r.first) + "\n";
    }
  }
  // Printed in index order, so that compiling puts each pair back at the index that the explicit
  // first values refer to.
  if (!same)
    for (const Pair& p : im.pairs)
      t += "pair " + texttokens::word(p.pin) + " " + texttokens::word(p.net) + "\n";
  for (int k = 0; k < 2; ++k)
    if (im.has_text[k]) t += "text" + std::to_string(k + 1) + " " + texttokens::quoted(im.text[k]) + "\n";
  out = t;
  return "";
}

namespace {

// The most a part-reference file can hold by its header: the records, the
// pairs their 16-bit first indexes and counts can reach, and the two text
// blocks where the header puts them.
long partref_bound(const std::string& head) {
  const long got = static_cast<long>(head.size());
  if (got < prtfile::kHeaderOffset + prtfile::kHeaderSize) return got;
  const prtfile::Header h = prtfile::get_header(at(head, prtfile::kHeaderOffset));
  // A first of 32767 and a count of 32767 reach up to pair 65533, hence twice the 16-bit limit.
  constexpr long kMostPairs = 2L * 32767;
  long most = prtfile::kRecordsOffset + static_cast<long>(prtfile::kRecordSize) * std::max<int>(h.count, 0) +
              prtfile::kPairSize * kMostPairs;
  const int32_t offs[2] = {h.text1off, h.text2off};
  const int16_t lens[2] = {h.text1len, h.text2len};
  for (int k = 0; k < 2; ++k)
    if (offs[k] > 0) most = std::max(most, static_cast<long>(offs[k]) + std::max<int>(lens[k], 0));
  return most;
}

}  // namespace

std::string dump_file(const std::string& path, std::string& text) {
  std::string head, bytes;
  // Two reads, because the limit for the second comes from the header found by the first. A file
  // too short for its header gets its own length as the limit, and dump then reports it.
  std::string err = platform::read_input(path, head, prtfile::kHeaderOffset + prtfile::kHeaderSize,
                                         platform::Longer::cut);
  if (err.empty()) err = platform::read_input(path, bytes, partref_bound(head), platform::Longer::cut);
  if (err.empty()) err = dump(bytes, path, text);
  return err;
}

}  // namespace prtreftext
