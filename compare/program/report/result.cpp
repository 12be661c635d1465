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
#include "compare/program/report/json_text.h"
#include "compare/program/report/internal.h"
#include "netlist/netlist.h"
#include "platform/platform.h"

namespace cpresult {

using json = nlohmann::ordered_json;
using cpreport::JsonText;
using model::Edge;
using model::Vtx;

namespace {

State g_state;

constexpr std::size_t kValueSize = 4200;  // longest attribute value read

}  // namespace

FullNames load_fullnames(const char* path, bool refd) {
  FullNames f;
  // Bits: FULLNAME, VALUE, FOOTPRNT, RVALUE, COMPARE, PECREFD.
  std::vector<std::string> words = {kFullNameAttr, "VALUE", "FOOTPRNT", "RVALUE", "COMPARE"};
  if (refd) words.push_back("PECREFD");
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

// Pieces of the result handed to its file once they add up to this.
constexpr std::size_t kChunk = 1 << 16;

// The result written as it is built, member by member and element by
// element, without ever holding a tree of it: into its file in chunks, or
// kept in `out` where there is no file.
struct Builder {
  Builder(std::string& out, std::FILE* sink) : w(out), sink(sink) {}
  JsonText w;
  std::FILE* sink;
  bool short_write = false;
  std::string side_text[2];  // scratch of a matched block's two sides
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

  // Hands the text on to the file once it is a chunk (all of it with 0).
  void flush(std::size_t at_least = kChunk) {
    if (sink && w.written() >= at_least && !w.hand_on(sink)) short_write = true;
  }

  bool read(int v, Vtx& rec) {
    if (cpreport::detail::readvtx(v, rec)) return true;
    failed = true;
    return false;
  }

  // "name" and, where its netlist has one, "full_name" of an open object.
  void named(JsonText& t, int v, const Vtx& rec) const {
    t.key("name").string(rec.username);
    std::string f = full_name(v, rec);
    if (!f.empty()) t.key("full_name").string(f);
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

  // A component with its pins and their nets, as an object.
  void component(int v, const Vtx& rec) {
    w.open_object();
    named(w, v, rec);
    w.key("definition").string(rec.defname);
    w.key("reference").string(rec.refname);
    w.key("parent").string(parent_name(rec));
    w.key("pins").open_array();
    const std::vector<Edge> edges = edges_of(rec);
    for (const Edge& e : edges) {
      w.element().open_object();
      w.key("position").number(model::pinpos(e) + 1);
      w.key("number").string(cpreport::pinnum(e));
      w.key("name").string(pin_name(netlist_of(v), rec, e));
      if (e.vertex < 0) {
        w.key("net").null();
      } else {
        Vtx net;
        if (read(e.vertex, net)) {
          w.key("net").string(net.username);
          std::string f = full_name(e.vertex, net);
          if (!f.empty()) w.key("net_full_name").string(f);
        }
      }
      w.close_object();
    }
    w.close_array();
    w.close_object();
  }

  // A net with the component pins on it, as an object.
  void net(int v, const Vtx& rec) {
    w.open_object();
    named(w, v, rec);
    w.key("parent").string(parent_name(rec));
    w.key("pins").open_array();
    const std::vector<Edge> edges = edges_of(rec);
    for (const Edge& e : edges) {
      Vtx comp;
      if (e.vertex < 0 || !read(e.vertex, comp)) continue;
      w.element().open_object();
      w.key("part").string(comp.username);
      std::string f = full_name(e.vertex, comp);
      if (!f.empty()) w.key("part_full_name").string(f);
      w.key("definition").string(comp.defname);
      w.key("position").number(model::pinpos(e) + 1);
      w.key("number").string(cpreport::pinnum(e));
      w.key("name").string(pin_name(netlist_of(e.vertex), comp, e));
      w.close_object();
    }
    w.close_array();
    w.close_object();
  }

  // The instance a vertex is listed under in the report.
  static std::string parent_name(const Vtx& rec) {
    Vtx p;
    return cpreport::detail::readvtx(rec.parent, p) ? p.username : "";
  }

  // The entries of a report list, as an array.
  void entries(const model::List<int16_t>& list) {
    w.open_array();
    for (int32_t i = list.head; i >= 0; i = list.nodes[i].next) {
      int v = list.nodes[i].value;
      Vtx rec;
      if (!read(v, rec)) continue;
      w.element();
      if (rec.kind == model::kNet)
        net(v, rec);
      else
        component(v, rec);
      flush();
    }
    w.close_array();
  }

  // Two lists, one of each netlist, as an array of two arrays.
  void list_pair(const model::List<int16_t> (&lists)[2]) {
    w.open_array();
    for (const model::List<int16_t>& l : lists) {
      w.element();
      entries(l);
    }
    w.close_array();
  }

  // Matched blocks, by their first member in vertex order; members in vertex
  // order; as an array.
  void matched() {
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
    w.open_array();
    // The sides of a block, at the depth of a block's members.
    const std::size_t side_depth = w.depth() + 1;
    for (const Run& run : runs) {
      const std::span<const int> members(base + run.at, run.size);
      // The kind is known once every member is read: the sides are written
      // aside first.
      std::string kind = "part";
      for (std::string& x : side_text) x.clear();
      {
        JsonText sides[2] = {JsonText(side_text[0], side_depth), JsonText(side_text[1], side_depth)};
        for (JsonText& x : sides) x.open_array();
        for (int v : members) {
          Vtx rec;
          if (!read(v, rec)) continue;
          if (rec.kind == model::kNet) kind = "net";
          JsonText& x = sides[netlist_of(v)];
          x.element().open_object();
          named(x, v, rec);
          x.close_object();
        }
        for (JsonText& x : sides) x.close_array();
      }
      w.element().open_object();
      w.key("kind").string(kind);
      w.key("netlist1").placed(side_text[0]);
      w.key("netlist2").placed(side_text[1]);
      w.close_object();
      flush();
    }
    w.close_array();
  }
};

}  // namespace

State& state() { return g_state; }
void reset() { g_state = State(); }

void build_json(const char* name1, const char* name2) {
  g_state.built = false;
  const cpmsg::RunSettings& s = cpmsg::settings();
  const model::Graph& g = model::graph();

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
  Builder b(out, sink);
  b.full = g_state.full;
  JsonText& w = b.w;
  w.open_object();
  w.key("program").string("kesto");
  w.key("schema_version").number(kSchemaVersion);
  w.key("netlists").strings({name1, name2});
  w.key("mixed").boolean(s.mixed != 0);
  w.key("with_names").boolean(s.usenames != 0);

  cpreport::Counts c = cpreport::summary_counts(l.nsuscmp, l.nsusnet);
  auto pair = [](const int v[2]) { return json::array({v[0], v[1]}); };
  json sum;
  sum["parts"] = pair(c.parts);
  sum["nets"] = pair(c.nets);
  sum["suspect_parts"] = pair(c.suspect_parts);
  sum["suspect_nets"] = pair(c.suspect_nets);
  sum["spare_parts"] = pair(c.spare);
  sum["floating_nets"] = pair(c.floating);
  w.key("summary").value(sum);
  w.key("equivalent").boolean(g_state.verdict == kEquivalent);

  w.key("matched");
  b.matched();
  w.key("lists").open_object();
  w.key("suspect_parts");
  b.list_pair(l.suscmp);
  w.key("suspect_nets");
  b.list_pair(l.susnet);
  w.key("spare_parts");
  b.list_pair(l.spare);
  w.key("floating_nets");
  b.list_pair(l.floating);
  w.close_object();
  if (!g_state.proof_groups.is_null()) w.key("proof").value(g_state.proof_groups);
  if (!g_state.differences.empty()) w.key("differences").placed(g_state.differences);
  if (!g_state.packaging.empty()) w.key("packaging").placed(g_state.packaging);
  // What a page of the run shows beside the lists: when the run was, how it
  // ended, and the suspect groups to draw.
  platform::DateTime now = platform::now();
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour,
                now.minute, now.second);
  w.key("date").string(date);
  w.key("exit_code").number(g_state.exit_code);
  w.key("suspect_groups").value(suspect_groups(l, b.full));
  cpreport::cprptfre();
  w.close_object();
  w.placed("\n");
  b.flush(0);
  w.done();
  if (sink) std::string().swap(out);
  if (b.failed || b.short_write) {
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
