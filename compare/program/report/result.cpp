// kesto's JSON result: the report's counts and lists, taken from the graph
// with the report's own classification of the unmatched vertices, and the
// matched blocks of the partition.
#include "compare/program/report/result.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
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

// True when the file holds the bytes of `word` anywhere: a netlist without
// them has no attribute of that name, and need not be loaded again for it.
bool file_mentions(const std::string& path, const std::string& word) {
  int f = platform::open(path, platform::Open::read);
  if (f < 0) return false;
  std::vector<char> buf(1 << 16);
  std::size_t keep = 0;  // bytes carried over from the last chunk
  bool found = false;
  for (long n; !found && (n = platform::read(f, buf.data() + keep, static_cast<long>(buf.size() - keep))) > 0;) {
    std::size_t len = keep + static_cast<std::size_t>(n);
    found = std::search(buf.begin(), buf.begin() + static_cast<long>(len), word.begin(), word.end()) !=
            buf.begin() + static_cast<long>(len);
    keep = std::min(len, word.size() - 1);
    std::memmove(buf.data(), buf.data() + len - keep, keep);
  }
  static_cast<void>(platform::close(f));
  return found;
}

}  // namespace

FullNames load_fullnames(const char* path) {
  FullNames f;
  if (!file_mentions(path, kFullNameAttr)) return f;
  if (netlist::nlloadnl(path) != 0 || netlist::nlstart() != 0) {
    netlist::nlstop();
    netlist::nldelwkf();
    return f;
  }
  const netlist::Header& h = netlist::nlheader();
  std::vector<char> buf(kValueSize);
  f.inst.resize(h.ncmpinv > 0 ? h.ncmpinv : 0);
  for (int id = 0; id < h.ncmpinv && netlist::nlstarted(); ++id) {
    netlist::Cinv c;
    if (netlist::nlgetciv(id, c) == 0 && netlist::nlgtrefs(c, kFullNameAttr, buf.data(), buf.size()) == 0)
      f.inst[id] = buf.data();
  }
  f.node.resize(h.nnodes > 0 ? h.nnodes : 0);
  for (int id = 0; id < h.nnodes && netlist::nlstarted(); ++id) {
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

std::string full_name(const FullNames full[2], int v, bool net) {
  const cpmsg::RunSettings& s = cpmsg::settings();
  const model::Graph& g = model::graph();
  if (s.mixed || v < 0) return "";
  int side = v >= g.secbase ? 1 : 0;
  int local = v - (side == 1 ? g.secbase : 0);
  const FullNames& f = full[s.swapped ? 1 - side : side];
  int ninst = s.ncmpinv[side];
  if (net) {
    int id = local - ninst;
    return id >= 0 && id < static_cast<int>(f.node.size()) ? f.node[id] : "";
  }
  return local >= 0 && local < static_cast<int>(f.inst.size()) ? f.inst[local] : "";
}

namespace {

struct Builder {
  const cpmsg::RunSettings& s = cpmsg::settings();
  const model::Graph& g = model::graph();
  FullNames full[2];  // by the user's netlist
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

  void named(json& j, int v, const Vtx& rec) const {
    j["name"] = rec.username;
    std::string f = full_name(v, rec);
    if (!f.empty()) j["full_name"] = f;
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

  // A component with its pins and their nets.
  json component(int v, const Vtx& rec) {
    json j;
    named(j, v, rec);
    j["definition"] = rec.defname;
    j["reference"] = rec.refname;
    j["parent"] = parent_name(rec);
    json pins = json::array();
    const std::vector<Edge> edges = edges_of(rec);
    for (const Edge& e : edges) {
      json p;
      int pos = model::pinpos(e);
      p["position"] = pos + 1;
      p["number"] = cpreport::detail::pinnum(e);
      p["name"] = pin_name(netlist_of(v), rec, e);
      if (e.vertex < 0) {
        p["net"] = nullptr;
      } else {
        Vtx net;
        if (read(e.vertex, net)) {
          p["net"] = net.username;
          std::string f = full_name(e.vertex, net);
          if (!f.empty()) p["net_full_name"] = f;
        }
      }
      pins.push_back(p);
    }
    j["pins"] = pins;
    return j;
  }

  // A net with the component pins on it.
  json net(int v, const Vtx& rec) {
    json j;
    named(j, v, rec);
    j["parent"] = parent_name(rec);
    json pins = json::array();
    const std::vector<Edge> edges = edges_of(rec);
    for (const Edge& e : edges) {
      Vtx comp;
      if (e.vertex < 0 || !read(e.vertex, comp)) continue;
      json p;
      p["part"] = comp.username;
      std::string f = full_name(e.vertex, comp);
      if (!f.empty()) p["part_full_name"] = f;
      p["definition"] = comp.defname;
      int pos = model::pinpos(e);
      p["position"] = pos + 1;
      p["number"] = cpreport::detail::pinnum(e);
      p["name"] = pin_name(netlist_of(e.vertex), comp, e);
      pins.push_back(p);
    }
    j["pins"] = pins;
    return j;
  }

  // The instance a vertex is listed under in the report.
  static std::string parent_name(const Vtx& rec) {
    Vtx p;
    return cpreport::detail::readvtx(rec.parent, p) ? p.username : "";
  }

  json entries(const model::List<int16_t>& list) {
    json a = json::array();
    for (int32_t i = list.head; i >= 0; i = list.nodes[i].next) {
      int v = list.nodes[i].value;
      Vtx rec;
      if (!read(v, rec)) continue;
      a.push_back(rec.kind == model::kNet ? net(v, rec) : component(v, rec));
    }
    return a;
  }

  // Matched blocks, by their first member in vertex order; members in vertex order.
  json matched() {
    std::vector<std::vector<int>> blocks;
    for (int32_t b = g.blkhead; b >= 0; b = g.blocks[b].next) {
      const model::Block& k = g.blocks[b];
      std::vector<int> members;
      bool all = k.numvtx > 0;
      for (int32_t m = k.members; m >= 0; m = g.members[m].next) {
        int v = g.members[m].vertex;
        if (v < 0 || v >= static_cast<int>(g.rows.size()) || g.rows[v].status != model::kMatched)
          all = false;
        members.push_back(v);
      }
      if (!all) continue;
      std::sort(members.begin(), members.end());
      blocks.push_back(members);
    }
    std::sort(blocks.begin(), blocks.end());
    json a = json::array();
    for (const std::vector<int>& members : blocks) {
      json blk;
      json sides[2] = {json::array(), json::array()};
      std::string kind = "part";
      for (int v : members) {
        Vtx rec;
        if (!read(v, rec)) continue;
        if (rec.kind == model::kNet) kind = "net";
        json m;
        named(m, v, rec);
        sides[netlist_of(v)].push_back(m);
      }
      blk["kind"] = kind;
      blk["netlist1"] = sides[0];
      blk["netlist2"] = sides[1];
      a.push_back(blk);
    }
    return a;
  }
};

}  // namespace

State& state() { return g_state; }
void reset() { g_state = State(); }

int verdict(const proof::Result* proof) {
  const model::Graph& g = model::graph();
  const int nv = g.numvtx < g.vtxstored ? g.numvtx : g.vtxstored;
  std::map<std::string, int> spare[2];
  int floating[2] = {0, 0};
  // The unmatched vertices as the report files them: a net with pins is
  // suspect, one without floating; a component with a connected pin is
  // suspect, one without spare.
  for (int v = 0; v < nv; ++v) {
    const model::VtxRow& r = g.rows[v];
    if (r.status == model::kMatched) continue;
    const int side = v >= g.secbase ? 1 : 0;
    if (r.kind != model::kComponent) {
      if (r.numedges != 0) return kDiffer;
      ++floating[side];
      continue;
    }
    Vtx rec;
    model::get_vertex_names(v, rec);
    if (rec.tag == 1) continue;  // took no part in the comparison
    for (int k = 0; k < r.numedges; ++k)
      if (g.edgestore[r.edges + k].vertex > 0) return kDiffer;
    ++spare[side][rec.defname];
  }
  if (spare[0] != spare[1] || floating[0] != floating[1]) return kDiffer;
  if (proof && proof->disproven > 0) return kDiffer;
  if (proof && proof->undecided > 0) return kUndecidedOnly;
  return kEquivalent;
}

void build_json(const char* name1, const char* name2) {
  g_state.built = false;
  const cpmsg::RunSettings& s = cpmsg::settings();
  const model::Graph& g = model::graph();
  Builder b;
  if (!s.mixed) {
    b.full[0] = load_fullnames(name1);
    b.full[1] = load_fullnames(name2);
  }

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

  json j;
  j["program"] = "kesto";
  j["schema_version"] = kSchemaVersion;
  j["netlists"] = {name1, name2};
  j["mixed"] = s.mixed != 0;
  j["with_names"] = s.usenames != 0;

  cpreport::Counts c = cpreport::summary_counts(l.nsuscmp, l.nsusnet);
  auto pair = [](const int v[2]) { return json::array({v[0], v[1]}); };
  json sum;
  sum["parts"] = pair(c.parts);
  sum["nets"] = pair(c.nets);
  sum["suspect_parts"] = pair(c.suspect_parts);
  sum["suspect_nets"] = pair(c.suspect_nets);
  sum["spare_parts"] = pair(c.spare);
  sum["floating_nets"] = pair(c.floating);

  json lists;
  lists["suspect_parts"] = {b.entries(l.suscmp[0]), b.entries(l.suscmp[1])};
  lists["suspect_nets"] = {b.entries(l.susnet[0]), b.entries(l.susnet[1])};
  lists["spare_parts"] = {b.entries(l.spare[0]), b.entries(l.spare[1])};
  lists["floating_nets"] = {b.entries(l.floating[0]), b.entries(l.floating[1])};

  j["summary"] = sum;
  j["equivalent"] = verdict(g_state.proof) == kEquivalent;
  j["matched"] = b.matched();
  j["lists"] = lists;
  if (!g_state.proof_groups.is_null()) j["proof"] = g_state.proof_groups;
  if (!g_state.differences.is_null()) j["differences"] = g_state.differences;
  // What a page of the run shows beside the lists: when the run was, how it
  // ended, and the suspect groups to draw.
  platform::DateTime t = platform::now();
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  j["date"] = date;
  j["exit_code"] = g_state.exit_code;
  j["suspect_groups"] = suspect_groups(l, b.full);
  cpreport::cprptfre();
  if (b.failed) return;
  // Names are bytes of 8-character fields: one that is not UTF-8 is written
  // with replacement characters rather than ending the program.
  g_state.text = j.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  g_state.built = true;
}

int write_json(platform::Output& out) {
  if (!g_state.built || !out.stream()) return -1;
  bool ok = std::fwrite(g_state.text.data(), 1, g_state.text.size(), out.stream()) == g_state.text.size();
  ok = out.close_stream() == 0 && ok;
  if (!ok) {
    out.abandon();
    return -1;
  }
  return out.commit();
}

}  // namespace cpresult
