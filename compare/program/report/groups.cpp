// The suspect groups of kesto's JSON result (see groups.h).
//
// The vertices of a group are found with a union-find over the graph: a
// suspect net joins the parts on it, and a part of netlist 1 joins its
// counterpart of netlist 2 (the other member of a matched pair, else the
// part of that name), as a suspect net joins the suspect net of its name.
// Each group is then walked breadth first from its first suspect vertex in
// the report's order, a kept vertex's counterpart right after it, so that
// what is kept under the limits hangs together and is the same
// neighbourhood on both sides.
#include <algorithm>
#include <cstring>
#include <deque>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "compare/program/report/groups.h"
#include "compare/program/report/internal.h"

namespace cpresult {

namespace {

using json = nlohmann::ordered_json;
using model::Edge;
using model::Graph;
using model::Vtx;

struct Sets {
  std::vector<int> up;
  explicit Sets(int n) : up(static_cast<std::size_t>(n)) { std::iota(up.begin(), up.end(), 0); }
  int find(int v) {
    while (up[v] != v) v = up[v] = up[up[v]];
    return v;
  }
  void unite(int a, int b) {
    a = find(a), b = find(b);
    if (a != b) up[std::max(a, b)] = std::min(a, b);
  }
};

std::string trimmed(const char* s, std::size_t n) {
  std::string t(s, strnlen(s, n));
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

struct Grouper {
  const cpmsg::RunSettings& s = cpmsg::settings();
  const Graph& g = model::graph();
  const FullNames* full;
  int nv = 0;
  std::vector<char> suspect, involved;
  std::vector<int> partner;  // across the netlists, -1 none

  explicit Grouper(const FullNames f[2]) : full(f) {
    nv = g.numvtx < g.vtxstored ? g.numvtx : g.vtxstored;
    if (nv > static_cast<int>(g.rows.size())) nv = static_cast<int>(g.rows.size());
    suspect.assign(nv, 0);
    involved.assign(nv, 0);
    partner.assign(nv, -1);
  }

  int netlist_of(int v) const {
    int side = v >= g.secbase ? 1 : 0;
    return s.swapped ? 1 - side : side;
  }
  bool is_net(int v) const { return g.rows[v].kind == model::kNet; }
  const Edge& edge(int v, int k) const { return g.edgestore[g.rows[v].edges + k]; }
  bool valid(int v) const { return v >= 0 && v < nv; }

  // A part by its reference designator, else its instance name; a net by its name.
  std::string key(int v) const {
    Vtx rec;
    model::get_vertex_names(v, rec);
    std::string ref = is_net(v) ? "" : trimmed(rec.refname, sizeof rec.refname);
    return ref.empty() ? trimmed(rec.username, sizeof rec.username) : ref;
  }

  void pair(int a, int b) {
    if (!valid(a) || !valid(b) || partner[a] >= 0 || partner[b] >= 0) return;
    if (netlist_of(a) == netlist_of(b)) return;
    partner[a] = b;
    partner[b] = a;
  }

  // Counterparts across the netlists among the involved vertices.
  void pair_across() {
    for (int32_t b = g.blkhead; b >= 0; b = g.blocks[b].next) {
      const model::Block& k = g.blocks[b];
      if (k.numvtx != 2 || (k.status != model::kBlkPaired && k.status != model::kBlkSettled)) continue;
      int32_t m = k.members;
      if (m < 0 || g.members[m].next < 0) continue;
      int a = g.members[m].vertex, c = g.members[g.members[m].next].vertex;
      if (valid(a) && valid(c) && involved[a] && involved[c] && !is_net(a) && !is_net(c)) pair(a, c);
    }
    // The rest by name: the one part (or suspect net) of netlist 2 with it.
    std::unordered_map<std::string, int> byname[2];  // [0] parts, [1] nets
    for (int v = 0; v < nv; ++v) {
      if (!involved[v] || partner[v] >= 0 || netlist_of(v) != 1) continue;
      if (is_net(v) && !suspect[v]) continue;
      auto [it, fresh] = byname[is_net(v)].emplace(key(v), v);
      if (!fresh) it->second = -1;
    }
    for (int v = 0; v < nv; ++v) {
      if (!involved[v] || partner[v] >= 0 || netlist_of(v) != 0) continue;
      if (is_net(v) && !suspect[v]) continue;
      auto it = byname[is_net(v)].find(key(v));
      if (it != byname[is_net(v)].end() && it->second >= 0) pair(v, it->second);
    }
  }

  // A vertex's record and its name and full name as the result gives them.
  json named(int v, Vtx& rec) const {
    model::get_vertex_names(v, rec);
    json j;
    j["name"] = trimmed(rec.username, sizeof rec.username);
    std::string f = full_name(full, v, is_net(v));
    if (!f.empty()) j["full_name"] = f;
    return j;
  }

  json net_json(int v) const {
    Vtx rec;
    json j = named(v, rec);
    j["pins"] = g.rows[v].numedges;
    return j;
  }

  // A part with the pins it shows: every pin of a suspect part, else the
  // pins on the group's drawn nets. index maps a drawn net to its place.
  json part_json(int v, const std::unordered_map<int, int>& index) const {
    Vtx rec;
    json j = named(v, rec);
    j["reference"] = trimmed(rec.refname, sizeof rec.refname);
    j["definition"] = trimmed(rec.defname, sizeof rec.defname);
    j["suspect"] = suspect[v] != 0;
    if (partner[v] >= 0) j["counterpart"] = key(partner[v]);
    j["pin_count"] = g.rows[v].numedges;
    json pins = json::array();
    for (int k = 0; k < g.rows[v].numedges; ++k) {
      const Edge& e = edge(v, k);
      auto at = valid(e.vertex) ? index.find(e.vertex) : index.end();
      if (!suspect[v] && at == index.end()) continue;
      json p;
      p["position"] = model::pinpos(e) + 1;
      p["number"] = cpreport::pinnum(e);
      char buf[64] = {};
      cpreport::cprptpin(rec.defname, model::pinpos(e), buf, sizeof buf,
                         !s.mixed && netlist_of(v) == 1 ? 1 : 0, -1);
      p["name"] = trimmed(buf, sizeof buf);
      if (valid(e.vertex)) {
        Vtx net;
        model::get_vertex_names(e.vertex, net);
        p["net"] = trimmed(net.username, sizeof net.username);
        std::string f = full_name(full, e.vertex, true);
        if (!f.empty()) p["net_full_name"] = f;
      } else {
        p["net"] = nullptr;
      }
      p["drawn"] = at == index.end() ? json() : json(at->second);
      pins.push_back(p);
    }
    j["pins"] = pins;
    return j;
  }

  // One group from its first vertex: the walk keeps parts and nets within
  // the limits, and only what it kept is walked on from.
  json group(int start, int root, Sets& sets) {
    std::vector<int> kept[2][2];  // [netlist][0 parts, 1 nets]
    int total[2][2] = {{0, 0}, {0, 0}};
    for (int v = 0; v < nv; ++v)
      if (involved[v] && sets.find(v) == root) ++total[netlist_of(v)][is_net(v)];
    // A kept vertex's counterpart is kept next, so that both sides show
    // the same neighbourhood.
    std::deque<int> queue = {start};
    std::unordered_map<int, char> seen = {{start, 1}}, done;
    int parts = 0, nets = 0;
    auto wanted = [&](int u) { return valid(u) && involved[u] && (!is_net(u) || suspect[u]); };
    while (!queue.empty()) {
      int v = queue.front();
      queue.pop_front();
      if (!done.emplace(v, 1).second) continue;
      bool net = is_net(v);
      if (net ? nets >= kMaxGroupNets : parts >= kMaxGroupParts) continue;
      (net ? nets : parts)++;
      kept[netlist_of(v)][net].push_back(v);
      for (int k = 0; k < g.rows[v].numedges; ++k) {
        int u = edge(v, k).vertex;
        if (wanted(u) && seen.emplace(u, 1).second) queue.push_back(u);
      }
      // (also when it waits further back)
      if (wanted(partner[v]) && !done.count(partner[v])) {
        seen.emplace(partner[v], 1);
        queue.push_front(partner[v]);
      }
    }
    json j;
    for (int n = 0; n < 2; ++n) {
      std::unordered_map<int, int> index;
      json jnets = json::array(), jparts = json::array();
      for (int v : kept[n][1]) {
        index.emplace(v, static_cast<int>(jnets.size()));
        jnets.push_back(net_json(v));
      }
      for (int v : kept[n][0]) jparts.push_back(part_json(v, index));
      json side;
      side["nets"] = jnets;
      side["parts"] = jparts;
      side["all_nets"] = total[n][1];
      side["all_parts"] = total[n][0];
      j[n == 0 ? "netlist1" : "netlist2"] = side;
    }
    return j;
  }
};

}  // namespace

json suspect_groups(const cpreport::Lists& lists, const FullNames full[2]) {
  Grouper gr(full);
  const Graph& g = gr.g;
  // The suspect vertices in the report's order: parts, then nets, of
  // netlist 1 and then of netlist 2.
  std::vector<int> order;
  for (int n = 0; n < 2; ++n)
    for (const model::List<int16_t>* l : {&lists.suscmp[n], &lists.susnet[n]})
      for (int32_t i = l->head; i >= 0; i = l->nodes[i].next)
        if (gr.valid(l->nodes[i].value)) order.push_back(l->nodes[i].value);
  Sets sets(gr.nv);
  for (int v : order) gr.suspect[v] = gr.involved[v] = 1;
  for (int v : order) {
    if (!gr.is_net(v)) continue;
    for (int k = 0; k < g.rows[v].numedges; ++k) {
      int u = gr.edge(v, k).vertex;
      if (!gr.valid(u)) continue;
      gr.involved[u] = 1;
      sets.unite(v, u);
    }
  }
  gr.pair_across();
  for (int v = 0; v < gr.nv; ++v)
    if (gr.partner[v] >= 0) sets.unite(v, gr.partner[v]);

  json groups = json::array();
  std::vector<char> done(gr.nv, 0);
  int count = 0;
  for (int v : order) {
    int root = sets.find(v);
    if (done[root]) continue;
    done[root] = 1;
    if (count++ < kMaxGroups) groups.push_back(gr.group(v, root, sets));
  }
  json j;
  j["count"] = count;
  j["groups"] = groups;
  return j;
}

}  // namespace cpresult
