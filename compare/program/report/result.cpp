// kesto's JSON result: the report's counts and lists, taken from the graph
// with the report's own classification of the unmatched vertices, and the
// matched blocks of the partition.
#include "compare/program/report/result.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "compare/program/report/report.h"
#include "compare/program/report/groups.h"
#include "compare/program/report/internal.h"
#include "netlist/netlist.h"
#include "platform/platform.h"

namespace cpresult {

using json = nlohmann::ordered_json;
using model::Edge;
using model::Vtx;

namespace {

State g_state;

constexpr std::size_t kValueSize = 4200;  // longest attribute value read

}  // namespace

FullNames load_fullnames(const char* path, bool attributes, bool refd) {
  FullNames f;
  // Bits: FULLNAME, VALUE, FOOTPRNT, RVALUE, COMPARE, PECREFD.
  std::vector<std::string> words = {kFullNameAttr};
  if (attributes) words.insert(words.end(), {"VALUE", "FOOTPRNT", "RVALUE", "COMPARE"});
  if (attributes && refd) words.push_back("PECREFD");
  // A netlist without attributes of those names is not loaded again.
  const unsigned found = netlist::attribute_names_in(path, words);
  if (found == 0) return f;
  if (netlist::nlloadnl(path) != 0 || netlist::nlstart() != 0) {
    netlist::nlstop();
    netlist::nldelwkf();
    return f;
  }
  const netlist::Header& h = netlist::nlheader();
  std::vector<char> buf(kValueSize);
  const std::size_t ninst = h.ncmpinv > 0 ? static_cast<std::size_t>(h.ncmpinv) : 0;
  f.inst.resize(ninst);
  // The attributes an instance may carry, and where each goes.
  struct Wanted {
    const char* name;
    std::vector<std::string>* into;
    bool* has;
  } wanted[] = {{kFullNameAttr, &f.inst, nullptr},
                {"VALUE", &f.value, &f.has_value},
                {"FOOTPRNT", &f.footprint, &f.has_footprint},
                {"RVALUE", &f.rvalue, &f.has_rvalue},
                {"COMPARE", &f.compare, nullptr},
                {"PECREFD", &f.refd, nullptr}};
  std::size_t nwanted = 1;
  for (std::size_t w = 1; w < words.size(); ++w)
    if (found >> w & 1) {
      wanted[nwanted] = wanted[w];
      wanted[nwanted].into->resize(ninst);
      ++nwanted;
    }
  for (int id = 0; id < static_cast<int>(ninst) && netlist::nlstarted(); ++id) {
    netlist::Parm p;
    for (int r = netlist::nl1stpar(netlist::kParCinv, id, p); r == 0; r = netlist::nlnxtpar(netlist::kParCinv, id, p))
      for (std::size_t w = 0; w < nwanted; ++w) {
        if (netlist::nlnamcmp(p.name, wanted[w].name, 8) != 0) continue;
        std::string& into = (*wanted[w].into)[id];
        if (into.empty() && netlist::nlgetstr(p.strid, buf.data(), buf.size()) == 0) {
          into = buf.data();
          if (wanted[w].has) *wanted[w].has = true;
        }
        break;
      }
  }
  f.node.resize(h.nnodes > 0 ? h.nnodes : 0);
  for (int id = 0; (found & 1) && id < h.nnodes && netlist::nlstarted(); ++id) {
    netlist::Parm p;
    for (int r = netlist::nl1stpar(netlist::kParNode, id, p); r == 0;
         r = netlist::nlnxtpar(netlist::kParNode, id, p)) {
      if (netlist::nlnamcmp(p.name, kFullNameAttr, 8) != 0) continue;
      if (netlist::nlgetstr(p.strid, buf.data(), buf.size()) == 0) f.node[id] = buf.data();
      break;
    }
  }
  netlist::nlstop();
  netlist::nldelwkf();
  return f;
}

namespace {

// The component vertices of a graph side: its netlist's instances, or the
// board's gates (side 1) of a schematic against a board.
int components_of(int side) {
  const cpmsg::RunSettings& s = cpmsg::settings();
  return s.mixed && side == 1 ? model::partref().gates : s.ncmpinv[side];
}

}  // namespace

int instance_of(int v) {
  const cpmsg::RunSettings& s = cpmsg::settings();
  const model::Graph& g = model::graph();
  if (v < 0 || v >= g.numvtx) return -1;
  const int side = v >= g.secbase ? 1 : 0;
  const int local = v - (side == 1 ? g.secbase : 0);
  if (local >= components_of(side)) return -1;
  if (!s.mixed || side == 0) return local;
  // A board part's gates follow each other from its first-gate entry.
  const std::vector<int16_t>& fg = g.firstgate;
  if (fg.size() < 2) return -1;
  auto it = std::upper_bound(fg.begin(), fg.end(), static_cast<int16_t>(local));
  if (it == fg.begin()) return -1;
  const int id = static_cast<int>(it - fg.begin()) - 1;
  return id < static_cast<int>(fg.size()) - 1 ? id : -1;
}

int node_of(int v) {
  const cpmsg::RunSettings& s = cpmsg::settings();
  const model::Graph& g = model::graph();
  if (v < 0 || v >= g.numvtx) return -1;
  const int side = v >= g.secbase ? 1 : 0;
  const int id = v - (side == 1 ? g.secbase : 0) - components_of(side);
  return id >= 0 && id < s.nnodes[side] ? id : -1;
}

std::string full_name(const FullNames full[2], int v, bool net) {
  const cpmsg::RunSettings& s = cpmsg::settings();
  const model::Graph& g = model::graph();
  if (v < 0 || v >= g.numvtx) return "";
  int side = v >= g.secbase ? 1 : 0;
  const FullNames& f = full[s.swapped ? 1 - side : side];
  const int id = net ? node_of(v) : instance_of(v);
  const std::vector<std::string>& names = net ? f.node : f.inst;
  return id >= 0 && id < static_cast<int>(names.size()) ? names[id] : "";
}

namespace {

// The result's text, written as it is built, member by member and element
// by element, each part written on its own and indented to its depth: the
// same text as the dump of the whole tree, without ever holding that tree.
// It gathers in a buffer of its own, handed in chunks to the sink (or to
// `out` when there is none).
class Text {
 public:
  Text(std::string& out, std::FILE* sink) : out_(out), sink_(sink), buf_(kBuffer) {}
  // A text that keeps all it is given, for another to append.
  Text() : out_(unused_), sink_(nullptr), buf_(kBuffer / 16), keep_(true) {}
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  // Hands what is written so far on once it is a chunk (all of it with 0).
  void flush(std::size_t at_least = kChunk) {
    if (keep_ || n_ < at_least || n_ == 0) return;
    hand_on(buf_.data(), n_);
    n_ = 0;
  }
  bool short_write() const { return short_write_; }
  void end_line() { put('\n'); }

  void open_object() { open('{'); }
  void open_array() { open('['); }
  // Starts the next element of the open container, at `depth`.
  void next_element(int depth) {
    if (empty_)
      put('\n');
    else
      put(",\n", 2);
    empty_ = false;
    indent(depth);
  }
  void key(const char* k, int depth) {
    next_element(depth);
    put('"');
    put(k, std::strlen(k));
    put("\": ", 3);
  }
  void member(const char* k, const json& j, int depth) {
    key(k, depth);
    dump(j, depth);
  }
  // A member whose value is JSON text as the dump writes it at `depth`.
  void member_text(const char* k, const std::string& text, int depth) {
    key(k, depth);
    put(text.data(), text.size());
  }
  void element(const json& j, int depth) {
    next_element(depth);
    dump(j, depth);
    flush();
  }
  void member(const char* k, std::string_view v, int depth) {
    key(k, depth);
    string(v);
  }
  void member(const char* k, const std::string& v, int depth) { member(k, std::string_view(v), depth); }
  void member(const char* k, const char* v, int depth) { member(k, std::string_view(v), depth); }
  void member(const char* k, int v, int depth) {
    key(k, depth);
    char num[16];
    const int len = std::snprintf(num, sizeof num, "%d", v);
    put(num, static_cast<std::size_t>(len));
  }
  void member(const char* k, bool v, int depth) {
    key(k, depth);
    if (v)
      put("true", 4);
    else
      put("false", 5);
  }
  void null_member(const char* k, int depth) {
    key(k, depth);
    put("null", 4);
  }
  // Closes the container opened at `depth`; an empty one stays "[]" or "{}".
  void close_array(int depth) { close(']', depth); }
  void close_object(int depth) { close('}', depth); }
  // Text of another Text's making, as the next part of the open container.
  void append(const Text& other) {
    put(other.buf_.data(), other.n_);
    empty_ = false;
  }
  void clear() {
    n_ = 0;
    empty_ = true;
  }

 private:
  static constexpr std::size_t kBuffer = 1 << 17, kChunk = 1 << 16;

  void hand_on(const char* p, std::size_t k) {
    if (!sink_)
      out_.append(p, k);
    else if (std::fwrite(p, 1, k, sink_) != k)
      short_write_ = true;
  }
  void put(const char* p, std::size_t k) {
    if (k <= 32 && k <= buf_.size() - n_) {
      // The many short pieces: copied in place.
      char* d = buf_.data() + n_;
      for (std::size_t i = 0; i < k; ++i) d[i] = p[i];
      n_ += k;
      return;
    }
    put_long(p, k);
  }
  [[gnu::noinline]] void put_long(const char* p, std::size_t k) {
    if (k > buf_.size() - n_) {
      if (keep_) {
        buf_.resize(std::max(buf_.size() * 2, n_ + k));
      } else {
        flush(0);
        if (k > buf_.size()) {
          hand_on(p, k);
          return;
        }
      }
    }
    std::memcpy(buf_.data() + n_, p, k);
    n_ += k;
  }
  void put(char c) {
    if (n_ == buf_.size()) put(&c, 1);
    else buf_[n_++] = c;
  }
  void indent(int depth) {
    static constexpr char kBlanks[] = "                                ";
    for (std::size_t k = 2 * static_cast<std::size_t>(depth); k > 0;) {
      const std::size_t m = std::min(k, sizeof kBlanks - 1);
      put(kBlanks, m);
      k -= m;
    }
  }
  void open(char c) {
    put(c);
    empty_ = true;
  }
  void close(char c, int depth) {
    if (!empty_) {
      put('\n');
      indent(depth);
    }
    put(c);
    empty_ = false;
  }
  // Names are bytes of 8-character fields: one that is not UTF-8 is written
  // with replacement characters rather than ending the program.
  void dump(const json& j, int depth) { indented(j.dump(2, ' ', false, json::error_handler_t::replace), depth); }
  void indented(const std::string& d, int depth) {
    // A dumped string holds no raw line end: every one starts a line of
    // the nested text, indented by the depth on top of its own.
    std::size_t from = 0;
    for (std::size_t at; (at = d.find('\n', from)) != std::string::npos; from = at + 1) {
      put(d.data() + from, at + 1 - from);
      indent(depth);
    }
    put(d.data() + from, d.size() - from);
  }
  // Scalars written as the dump writes them; a string of anything but
  // printable ASCII without quote or backslash goes through the dump.
  void string(std::string_view v) {
    for (unsigned char ch : v)
      if (ch < 0x20 || ch >= 0x7f || ch == '"' || ch == '\\') {
        dump(json(v), 0);
        return;
      }
    put('"');
    put(v.data(), v.size());
    put('"');
  }

  std::string unused_;
  std::string& out_;
  std::FILE* sink_;
  std::vector<char> buf_;
  std::size_t n_ = 0;
  bool empty_ = true;  // the innermost open container has no element yet
  bool short_write_ = false;
  bool keep_ = false;
};

struct Builder {
  Text side_text[2];  // scratch of a matched block's two sides
  const cpmsg::RunSettings& s = cpmsg::settings();
  const model::Graph& g = model::graph();
  const FullNames* full = nullptr;  // [2], by the user's netlist
  bool failed = false;

  // The user's netlist (0 Netlist1, 1 Netlist2) of a vertex.
  int netlist_of(int v) const {
    int side = v >= g.secbase ? 1 : 0;
    return s.swapped ? 1 - side : side;
  }

  // The full name of a vertex, "" when its netlist carries none.
  std::string full_name(int v, const Vtx& rec) const {
    return cpresult::full_name(full, v, rec.kind == model::kNet);
  }

  bool read(int v, Vtx& rec) {
    if (cpreport::detail::readvtx(v, rec)) return true;
    failed = true;
    return false;
  }

  // "name" and, where its netlist has one, "full_name" of an open object at `depth`.
  void named(Text& t, int v, const Vtx& rec, int depth) const {
    t.member("name", rec.username, depth);
    std::string f = full_name(v, rec);
    if (!f.empty()) t.member("full_name", f, depth);
  }

  // Logical pin name of an edge of a component of netlist n, as the report
  // shows it ("" when unknown).
  std::string pin_name(int n, const Vtx& comp, const Edge& e) const {
    char buf[64] = {};
    cpreport::cprptpin(comp.defname, model::pinpos(e), buf, sizeof buf, !s.mixed && n == 1 ? 1 : 0,
                       -1);
    std::string t = buf;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }

  // The edges of a listed vertex, read as the report reads them.
  std::vector<Edge> edges_of(const Vtx& rec) {
    std::vector<Edge> edges;
    if (rec.numedges > 0 && !cpreport::detail::getedges(rec, edges, msgkey::kSuspectsNoMemEdgesComponent, msgkey::kSuspectsEdgesVertexRead)) failed = true;
    return edges;
  }

  // A component with its pins and their nets, as an object at `depth`.
  void component(Text& t, int v, const Vtx& rec, int depth) {
    t.open_object();
    named(t, v, rec, depth + 1);
    t.member("definition", rec.defname, depth + 1);
    t.member("reference", rec.refname, depth + 1);
    t.member("parent", parent_name(rec), depth + 1);
    t.key("pins", depth + 1);
    t.open_array();
    const std::vector<Edge> edges = edges_of(rec);
    for (const Edge& e : edges) {
      const int d = depth + 3;
      t.next_element(depth + 2);
      t.open_object();
      int pos = model::pinpos(e);
      t.member("position", pos + 1, d);
      t.member("number", cpreport::pinnum(e), d);
      t.member("name", pin_name(netlist_of(v), rec, e), d);
      if (e.vertex < 0) {
        t.null_member("net", d);
      } else {
        Vtx net;
        if (read(e.vertex, net)) {
          t.member("net", net.username, d);
          std::string f = full_name(e.vertex, net);
          if (!f.empty()) t.member("net_full_name", f, d);
        }
      }
      t.close_object(depth + 2);
    }
    t.close_array(depth + 1);
    t.close_object(depth);
  }

  // A net with the component pins on it, as an object at `depth`.
  void net(Text& t, int v, const Vtx& rec, int depth) {
    t.open_object();
    named(t, v, rec, depth + 1);
    t.member("parent", parent_name(rec), depth + 1);
    t.key("pins", depth + 1);
    t.open_array();
    const std::vector<Edge> edges = edges_of(rec);
    for (const Edge& e : edges) {
      Vtx comp;
      if (e.vertex < 0 || !read(e.vertex, comp)) continue;
      const int d = depth + 3;
      t.next_element(depth + 2);
      t.open_object();
      t.member("part", comp.username, d);
      std::string f = full_name(e.vertex, comp);
      if (!f.empty()) t.member("part_full_name", f, d);
      t.member("definition", comp.defname, d);
      int pos = model::pinpos(e);
      t.member("position", pos + 1, d);
      t.member("number", cpreport::pinnum(e), d);
      t.member("name", pin_name(netlist_of(e.vertex), comp, e), d);
      t.close_object(depth + 2);
    }
    t.close_array(depth + 1);
    t.close_object(depth);
  }

  // The instance a vertex is listed under in the report.
  static std::string parent_name(const Vtx& rec) {
    Vtx p;
    return cpreport::detail::readvtx(rec.parent, p) ? p.username : "";
  }

  // The entries of a report list, as an array at `depth`.
  void entries(Text& t, const model::List<int16_t>& list, int depth) {
    t.open_array();
    for (int32_t i = list.head; i >= 0; i = list.nodes[i].next) {
      int v = list.nodes[i].value;
      Vtx rec;
      if (!read(v, rec)) continue;
      t.next_element(depth + 1);
      if (rec.kind == model::kNet)
        net(t, v, rec, depth + 1);
      else
        component(t, v, rec, depth + 1);
      t.flush();
    }
    t.close_array(depth);
  }

  // Two lists, one of each netlist, as an array of two arrays at `depth`.
  void list_pair(Text& t, const model::List<int16_t> (&lists)[2], int depth) {
    t.open_array();
    for (const model::List<int16_t>& l : lists) {
      t.next_element(depth + 1);
      entries(t, l, depth + 1);
    }
    t.close_array(depth);
  }

  // Matched blocks, by their first member in vertex order; members in vertex
  // order; as an array at `depth`.
  void matched(Text& t, int depth) {
    // The blocks' members in one array, each block's run sorted, the runs
    // in the order of their sorted contents.
    std::vector<int> all_members;
    struct Run {
      int first;  // the smallest member
      std::size_t at, size;
    };
    std::vector<Run> runs;
    for (int32_t b = g.blkhead; b >= 0; b = g.blocks[b].next) {
      const model::Block& k = g.blocks[b];
      const std::size_t at = all_members.size();
      bool all = k.numvtx > 0;
      for (int32_t m = k.members; m >= 0; m = g.members[m].next) {
        int v = g.members[m].vertex;
        if (v < 0 || v >= static_cast<int>(g.rows.size()) || g.rows[v].status != model::kMatched)
          all = false;
        all_members.push_back(v);
      }
      if (!all) {
        all_members.resize(at);
        continue;
      }
      std::sort(all_members.begin() + static_cast<long>(at), all_members.end());
      if (all_members.size() > at) runs.push_back({all_members[at], at, all_members.size() - at});
    }
    const int* base = all_members.data();
    // Blocks hold distinct vertices: their order is that of their smallest
    // members, read off by vertex. A graph whose blocks share a vertex is
    // sorted instead.
    std::vector<int32_t> by_first(g.rows.size(), -1);
    bool distinct = true;
    for (std::size_t r = 0; r < runs.size() && distinct; ++r) {
      int32_t& slot = by_first[static_cast<std::size_t>(runs[r].first)];
      distinct = slot < 0;
      slot = static_cast<int32_t>(r);
    }
    if (distinct) {
      std::vector<Run> ordered;
      ordered.reserve(runs.size());
      for (int32_t r : by_first)
        if (r >= 0) ordered.push_back(runs[static_cast<std::size_t>(r)]);
      runs.swap(ordered);
    } else {
      std::sort(runs.begin(), runs.end(), [base](const Run& x, const Run& y) {
      if (x.first != y.first) return x.first < y.first;
        return std::lexicographical_compare(base + x.at, base + x.at + x.size, base + y.at, base + y.at + y.size);
      });
    }
    t.open_array();
    for (const Run& run : runs) {
      const std::span<const int> members(base + run.at, run.size);
      // The kind is known once every member is read: the sides are written
      // aside first.
      std::string kind = "part";
      Text (&sides)[2] = side_text;
      for (Text& x : sides) {
        x.clear();
        x.open_array();
      }
      for (int v : members) {
        Vtx rec;
        if (!read(v, rec)) continue;
        if (rec.kind == model::kNet) kind = "net";
        Text& x = sides[netlist_of(v)];
        x.next_element(depth + 3);
        x.open_object();
        named(x, v, rec, depth + 4);
        x.close_object(depth + 3);
      }
      t.next_element(depth + 1);
      t.open_object();
      t.member("kind", kind, depth + 2);
      for (int n = 0; n < 2; ++n) {
        sides[n].close_array(depth + 2);
        t.key(n == 0 ? "netlist1" : "netlist2", depth + 2);
        t.append(sides[n]);
      }
      t.close_object(depth + 1);
      t.flush();
    }
    t.close_array(depth);
  }
};

}  // namespace

State& state() { return g_state; }
void reset() { g_state = State(); }

void build_json(const char* name1, const char* name2) {
  g_state.built = false;
  const cpmsg::RunSettings& s = cpmsg::settings();
  const model::Graph& g = model::graph();
  Builder b;
  if (!g_state.full_read) {
    g_state.full[0] = load_fullnames(name1);
    g_state.full[1] = load_fullnames(name2);
    g_state.full_read = true;
  }
  b.full = g_state.full;

  // The report's lists again: every unmatched vertex filed as the report files it.
  cpreport::reset();
  int nv = g.numvtx < g.vtxstored ? g.numvtx : g.vtxstored;
  for (int v = 0; v < nv; ++v) {
    Vtx rec;
    if (model::ncgetvtx(v, rec, 1) != 0 || (rec.status != model::kMatched &&
                                             cpreport::cpclsvtx(rec, v) != 0)) {
      cpreport::cprptfre();
      return;
    }
  }
  const cpreport::Lists& l = cpreport::state().lists;

  std::string& out = g_state.text;
  out.clear();
  std::FILE* sink = g_state.out ? g_state.out->stream() : nullptr;
  if (g_state.out && !sink) return;
  Text t(out, sink);
  t.open_object();
  t.member("program", "kesto", 1);
  t.member("schema_version", kSchemaVersion, 1);
  t.member("netlists", json::array({name1, name2}), 1);
  t.member("mixed", s.mixed != 0, 1);
  t.member("with_names", s.usenames != 0, 1);

  cpreport::Counts c = cpreport::summary_counts(l.nsuscmp, l.nsusnet);
  auto pair = [](const int v[2]) { return json::array({v[0], v[1]}); };
  json sum;
  sum["parts"] = pair(c.parts);
  sum["nets"] = pair(c.nets);
  sum["suspect_parts"] = pair(c.suspect_parts);
  sum["suspect_nets"] = pair(c.suspect_nets);
  sum["spare_parts"] = pair(c.spare);
  sum["floating_nets"] = pair(c.floating);
  t.member("summary", sum, 1);
  t.member("equivalent", g_state.verdict == kEquivalent, 1);

  t.key("matched", 1);
  b.matched(t, 1);
  t.key("lists", 1);
  t.open_object();
  t.key("suspect_parts", 2);
  b.list_pair(t, l.suscmp, 2);
  t.key("suspect_nets", 2);
  b.list_pair(t, l.susnet, 2);
  t.key("spare_parts", 2);
  b.list_pair(t, l.spare, 2);
  t.key("floating_nets", 2);
  b.list_pair(t, l.floating, 2);
  t.close_object(1);
  if (!g_state.proof_groups.is_null()) t.member("proof", g_state.proof_groups, 1);
  if (!g_state.differences.empty()) t.member_text("differences", g_state.differences, 1);
  if (!g_state.packaging.empty()) t.member_text("packaging", g_state.packaging, 1);
  // What a page of the run shows beside the lists: when the run was, how it
  // ended, and the suspect groups to draw.
  platform::DateTime now = platform::now();
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour,
                now.minute, now.second);
  t.member("date", date, 1);
  t.member("exit_code", g_state.exit_code, 1);
  t.member("suspect_groups", suspect_groups(l, b.full), 1);
  cpreport::cprptfre();
  t.close_object(0);
  t.end_line();
  t.flush(0);
  if (b.failed || t.short_write()) {
    std::string().swap(out);
    return;
  }
  g_state.built = true;
}

int write_json(platform::Output& out) {
  if (!g_state.built || !out.stream()) return -1;
  bool ok = g_state.out == &out ||
            std::fwrite(g_state.text.data(), 1, g_state.text.size(), out.stream()) == g_state.text.size();
  ok = out.close_stream() == 0 && ok;
  if (!ok) {
    out.abandon();
    return -1;
  }
  return out.commit();
}

}  // namespace cpresult
