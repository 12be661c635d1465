// cpprtref: reads the part-reference file and builds the symbol table and
// the part table.
#include <cstdio>
#include <string>

#include "compare/messages/messages.h"
#include "compare/program/prtref/prtref.h"
#include "platform/platform.h"

namespace prtref {

namespace {

using cpmsg::cpfatmsg;

// Reads `count` bytes at `offset`; false when fewer arrive.
bool read_at(int file, long offset, uint8_t* buf, long count) {
  return platform::seek(file, offset) == offset && platform::read(file, buf, count) == count;
}

// Why the part-reference file failed, for the line a user reads.
void note_cause(const char* path, const std::string& why) {
  std::string& cause = cpmsg::state().cause;
  // The first cause wins: a later failure in the same run leaves the text already set.
  if (cause.empty()) cause = platform::from_user(path) + ": " + why;
}

// Reads the header, the records and the text blocks; 0, or -1 after
// raising (502, n).
int read_file(int file, const char* path, Records& rs) {
  uint8_t head[prtfile::kHeaderSize];
  if (!read_at(file, prtfile::kHeaderOffset, head, sizeof head)) {
    note_cause(path, "is not a part-reference file: it ends before its header");
    cpfatmsg(msgkey::kPartrefFileNotPartref, cpmsg::kBoth);
    return -1;
  }
  prtfile::Header h = prtfile::get_header(head);
  // The kind word is tested before the count is used, and a negative count stops here because it
  // would turn into a huge size in the reserve below.
  if (h.kind != prtfile::kKind || h.count < 0) {
    note_cause(path, h.kind != prtfile::kKind
                         ? "is not a part-reference file (kind word " + std::to_string(h.kind) + ", not " +
                               std::to_string(prtfile::kKind) + ")"
                         : "a negative record count in its header");
    cpfatmsg(msgkey::kPartrefFileNotPartref, cpmsg::kBoth);
    return -1;
  }
  if (!platform::may_allocate()) {
    cpfatmsg(msgkey::kPartrefNoMemPartReferenceRecords, cpmsg::kErrFile);
    return -1;
  }
  // The count is kept beside the records because read_pairs needs it to work out where the PIN=NET
  // pairs lie in the file.
  rs.count = h.count;
  rs.recs.reserve(static_cast<std::size_t>(h.count));
  uint8_t rec[prtfile::kRecordSize];
  for (int i = 0; i < h.count; ++i) {
    long at = prtfile::kRecordsOffset + static_cast<long>(prtfile::kRecordSize) * i;
    if (!read_at(file, at, rec, sizeof rec)) {
      note_cause(path, "ends inside record " + std::to_string(i + 1) + " of the " + std::to_string(h.count) +
                           " its header counts");
      cpfatmsg(msgkey::kPartrefRecordCutShort, cpmsg::kBoth);
      return -1;
    }
    prtfile::Record r = prtfile::get_record(rec);
    // Records are matched by the symbol's short name.
    char shortname[13];
    // The short name goes through its own buffer so that source and destination do not overlap.
    // Only the symbol is shortened; the part type stays whole, since take_record copies it into
    // the entry's full part type.
    model::base_name(r.symbol, shortname);
    std::snprintf(r.symbol, sizeof r.symbol, "%s", shortname);
    rs.recs.push_back(r);
  }
  // The text blocks are read (into 512 bytes) but serve nothing else.
  const int32_t offs[2] = {h.text1off, h.text2off};
  const int16_t lens[2] = {h.text1len, h.text2len};
  for (int b = 0; b < 2; ++b) {
    // An offset of zero or less means the block is absent, which is no error.
    if (offs[b] <= 0) continue;
    uint8_t text[prtfile::kTextBlockMax + 1];
    // The length is held to 0 .. kTextBlockMax, so the data and the terminator fit the buffer: a
    // length of -5 reads nothing. A block that cannot be read still fails the load.
    long len = lens[b] < 0 ? 0 : lens[b] > prtfile::kTextBlockMax ? prtfile::kTextBlockMax : lens[b];
    if (!read_at(file, offs[b], text, len)) {
      note_cause(path, "text block " + std::to_string(b + 1) + " lies outside the file");
      cpfatmsg(msgkey::kPartrefRecordCutShort, cpmsg::kBoth);
      return -1;
    }
    text[len] = 0;
  }
  return 0;
}

}  // namespace

int cpprtref(const char* schpath, const char* brdpath, const char* prtpath, model::PartRef& out) {
  out = {};
  model::Graph& g = model::graph();
  g.pinnetflag = 0;
  g.assignflag = 0;
  g.assigns.clear();
  g.pinchecks.clear();

  Records rs;
  // With a null or empty path the records stay empty and both tables derive the other side's names
  // from their own.
  const bool named = prtpath && prtpath[0] != '\0';
  int rc = 0;
  if (named) {
    // The file stays open past read_file, because building the tables seeks back into it for the
    // PIN=NET pairs.
    rs.file = platform::open(platform::from_user(prtpath), platform::Open::read);
    if (rs.file < 0) {
      note_cause(prtpath, platform::input_problem(platform::from_user(prtpath)));
      cpfatmsg(msgkey::kPartrefPartReferenceFileOpen, cpmsg::kErrFile);
      return -1;
    }
    rc = read_file(rs.file, prtpath, rs);
  }
  if (rc == 0) {
    // The symbol table goes first: on success it keeps the netlist work files for the part table's
    // load, which then removes them.
    if (cpsymtab(rs, schpath, out.symbols) != 0) {
      cpfatmsg(msgkey::kPartrefSymbolTableSchematicBuild, cpmsg::kErrFile);
      rc = -1;
    } else {
      // The totals are summed as long so that they can be checked before they are narrowed: 3000
      // instances of a 14-pin part make 42000 pins, which would not fit in 16 bits.
      long gates = 0, pins = 0;
      int r = cpprttab(rs, brdpath, out.parts, gates, pins);
      // The limits are tested only after a successful build, as a failed one leaves partial
      // totals.
      if (r == 0 && (gates > model::kMaxVertices || pins > 32767)) {
        // Gate vertices and their pins are counted in 16 bits.
        char line[120];
        std::snprintf(line, sizeof line,
                      "       Number of Gates: %ld, Gate Pins: %ld exceed the limit of %d ", gates,
                      pins, model::kMaxVertices);
        cpmsg::cperrlin(line);
        r = -1;
      }
      if (r != 0) {
        cpfatmsg(msgkey::kPartrefPartTableBoardBuild, cpmsg::kErrFile);
        rc = -1;
      } else {
        out.gates = static_cast<int16_t>(gates);
        out.pins = static_cast<int16_t>(pins);
      }
    }
  }
  if (named) platform::close(rs.file);
  return rc;
}

}  // namespace prtref
