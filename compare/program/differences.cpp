// The differences pin by pin (-D FILE).
//
// Every component gets a counterpart on the other side where one can be
// told: the partner of its matched pair, the pairing a proof fixed, or
// else the one component of the other netlist with its reference
// designator. A pin's counterpart is the counterpart component's pin with
// the same pin number (the same position when the pin has none). The image
// of a suspect net is the net of the other side that holds most of the
// counterparts of its pins (ties: the lowest vertex); a pin whose
// counterpart is elsewhere moved. Suspect nets of both sides are searched,
// so a pin is found from whichever side it left. Then the components the
// comparison did not match that have no counterpart, and a total.
#include <algorithm>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/natural_order.h"
#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "compare/program/checks.h"
#include "compare/program/report/report.h"
#include "compare/program/report/result.h"
#include "platform/platform.h"

namespace cpcheck {

namespace {

using model::Edge;
using model::Graph;

std::string trimmed(const char* s, std::size_t n) {
  std::string t(s, strnlen(s, n));
  while (!t.empty() && t.back() == ' ') t.pop_back();
  std::size_t b = t.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : t.substr(b);
}


int side_of(int v) { return v >= model::graph().secbase ? 1 : 0; }

// The edge of component u at pin position pos, or null.
const Edge* pin_edge(int u, int pos) {
  const Graph& g = model::graph();
  const model::VtxRow& r = g.rows[u];
  if (pos >= 0 && pos < r.numedges && model::pinpos(g.edgestore[r.edges + pos]) == pos)
    return &g.edgestore[r.edges + pos];
  for (int k = 0; k < r.numedges; ++k)
    if (model::pinpos(g.edgestore[r.edges + k]) == pos) return &g.edgestore[r.edges + k];
  return nullptr;
}

// Pin-number text of an edge, "" when it has none.
std::string pin_number(const Edge& e) {
  char buf[64];
  return model::ncpinnam(e.pinid, buf, sizeof buf) == 0 ? std::string(buf) : std::string();
}

// Counterpart of pin pos of component u on component c: the pin with the
// same pin number, or the same position when either pin has none; -1 none.
int counterpart_pin(int u, int pos, int c) {
  const Graph& g = model::graph();
  const Edge* e = pin_edge(u, pos);
  if (!e || c < 0) return -1;
  const Edge* same = pin_edge(c, pos);
  if (pin_number(*e).empty()) return same ? pos : -1;
  const model::VtxRow& r = g.rows[c];
  for (int k = 0; k < r.numedges; ++k) {
    const Edge& f = g.edgestore[r.edges + k];
    if (f.pinid == e->pinid) return model::pinpos(f);
  }
  return same && pin_number(*same).empty() ? pos : -1;
}

// Counterparts of the components of both sides; -1 none.
std::vector<int16_t> counterparts() {
  const Graph& g = model::graph();
  const int nv = g.numvtx < g.vtxstored ? g.numvtx : g.vtxstored;
  std::vector<int16_t> cp(nv, -1);
  auto pair = [&](int a, int b) {
    if (a < 0 || b < 0 || a >= nv || b >= nv || side_of(a) == side_of(b)) return;
    if (g.rows[a].kind != model::kComponent || g.rows[b].kind != model::kComponent) return;
    if (cp[a] >= 0 || cp[b] >= 0) return;
    cp[a] = static_cast<int16_t>(b);
    cp[b] = static_cast<int16_t>(a);
  };
  for (int32_t b = g.blkhead; b >= 0; b = g.blocks[b].next) {
    const model::Block& k = g.blocks[b];
    if (k.numvtx != 2 || (k.status != model::kBlkPaired && k.status != model::kBlkSettled)) continue;
    int32_t m = k.members;
    if (m < 0 || g.members[m].next < 0) continue;
    pair(g.members[m].vertex, g.members[g.members[m].next].vertex);
  }
  const State& s = state();
  if (s.proved)
    for (const proof::Group& grp : s.result.groups)
      if (grp.verdict == proof::kProven)
        for (auto [a, b] : grp.pairs) pair(a, b);
  // The one component of netlist 2 with the same reference designator
  // (-1: several have it).
  bool wanted = false;
  for (int v = 0; v < g.secbase && v < nv && !wanted; ++v)
    wanted = g.rows[v].kind == model::kComponent && cp[v] < 0;
  if (!wanted) return cp;
  std::unordered_map<std::string, int> byname;
  for (int v = g.secbase; v < nv; ++v)
    if (g.rows[v].kind == model::kComponent) {
      auto [it, fresh] = byname.emplace(vertex_name(v), v);
      if (!fresh) it->second = -1;
    }
  for (int v = 0; v < g.secbase && v < nv; ++v) {
    if (g.rows[v].kind != model::kComponent || cp[v] >= 0) continue;
    auto it = byname.find(vertex_name(v));
    if (it != byname.end() && it->second >= 0) pair(v, it->second);
  }
  return cp;
}

// A moved pin: the pin of the component of Netlist1 and that of its
// counterpart (position -1: no such pin), and the nets that hold them
// (-1 unconnected).
struct Moved {
  int comp[2] = {-1, -1};  // index: 0 Netlist1, 1 Netlist2
  int pos[2] = {-1, -1};
  int net[2] = {-1, -1};
  auto key() const { return std::tie(comp[0], pos[0], comp[1], pos[1]); }
};

std::string pin_name(int u, int pos) {
  const Edge* e = pin_edge(u, pos);
  if (!e) return "";
  model::Vtx rec;
  model::get_vertex_names(u, rec);
  const cpmsg::RunSettings& s = cpmsg::settings();
  char buf[16];
  cpreport::cprptpin(rec.defname, model::pinpos(*e), buf, sizeof buf,
                     !s.mixed && side_of(u) == 1 ? 1 : 0, -1);
  return trimmed(buf, sizeof buf);
}

// A net by its full name where its netlist carries one (imports keep
// names too long for the 8-character field there).
std::string net_name(int net, const cpresult::FullNames full[2]) {
  std::string f = cpresult::full_name(full, net, true);
  return f.empty() ? vertex_name(net) : f;
}

std::string net_text(int net, int idx, const cpresult::FullNames full[2]) {
  const char* which = idx == 0 ? "netlist1" : "netlist2";
  return net < 0 ? std::string("unconnected in ") + which
                 : "on " + net_name(net, full) + " in " + which;
}

}  // namespace

std::string vertex_name(int v) {
  model::Vtx rec;
  model::get_vertex_names(v, rec);
  if (model::graph().rows[v].kind != model::kNet) {
    std::string ref = trimmed(rec.refname, sizeof rec.refname);
    if (!ref.empty()) return ref;
  }
  return trimmed(rec.username, sizeof rec.username);
}

void write_differences(std::FILE* out, nlohmann::ordered_json* json) {
  const Graph& g = model::graph();
  const int nv = g.numvtx < g.vtxstored ? g.numvtx : g.vtxstored;
  const int first = cpmsg::settings().swapped ? 1 : 0;  // graph side of Netlist1
  std::vector<int16_t> cp = counterparts();
  auto user = [&](int v) { return side_of(v) == first ? 0 : 1; };

  std::vector<Moved> moved;
  std::set<std::tuple<int, int, int, int>> seen;
  std::vector<std::pair<int, int>> pins;   // (counterpart component, its pin) per pin of the net
  std::map<int, int> held;                 // net of the other side -> counterparts it holds
  for (int n = 0; n < nv; ++n) {
    const model::VtxRow& r = g.rows[n];
    if (r.kind != model::kNet || r.status == model::kMatched || r.numedges == 0) continue;
    pins.clear();
    held.clear();
    for (int k = 0; k < r.numedges; ++k) {
      const Edge& e = g.edgestore[r.edges + k];
      int u = e.vertex, pos = model::pinpos(e);
      int c = u >= 0 && u < nv ? cp[u] : -1;
      int cpos = c >= 0 ? counterpart_pin(u, pos, c) : -1;
      pins.emplace_back(c, cpos);
      if (cpos < 0) continue;
      const Edge* f = pin_edge(c, cpos);
      if (f && f->vertex >= 0) ++held[f->vertex];
    }
    int image = -1, most = 0;
    for (auto [net, count] : held)
      if (count > most) image = net, most = count;
    for (int k = 0; k < r.numedges; ++k) {
      auto [c, cpos] = pins[k];
      if (c < 0) continue;
      const Edge& e = g.edgestore[r.edges + k];
      const Edge* f = cpos >= 0 ? pin_edge(c, cpos) : nullptr;
      int there = f ? f->vertex : -1;
      if (f && there >= 0 && there == image) continue;
      Moved m;
      int i = user(n);
      m.comp[i] = e.vertex;
      m.pos[i] = model::pinpos(e);
      m.net[i] = n;
      m.comp[1 - i] = c;
      m.pos[1 - i] = cpos;
      m.net[1 - i] = there;
      if (seen.insert(m.key()).second) moved.push_back(m);
    }
  }
  std::sort(moved.begin(), moved.end(), [](const Moved& a, const Moved& b) {
    std::string x = vertex_name(a.comp[0]), y = vertex_name(b.comp[0]);
    if (x != y) return platform::natural_less(x, y);
    return a.key() < b.key();
  });
  // Full names are read (the netlists loaded once more) only for lines to write.
  cpresult::FullNames full[2];
  if (!moved.empty() && !cpmsg::settings().mixed)
    for (int k = 0; k < 2; ++k)
      full[k] = cpresult::load_fullnames(state().netlists[k].c_str());
  using ojson = nlohmann::ordered_json;
  ojson jmoved = ojson::array();
  for (const Moved& m : moved) {
    int i = m.pos[0] >= 0 ? 0 : 1;  // the side that has the pin
    const Edge* e = pin_edge(m.comp[i], m.pos[i]);
    std::string number = e ? pin_number(*e) : "";
    std::string name = pin_name(m.comp[i], m.pos[i]);
    if (number.empty()) number = name.empty() ? std::to_string(m.pos[i] + 1) : name;
    std::fprintf(out, "%s pin %s", vertex_name(m.comp[0]).c_str(), number.c_str());
    if (!name.empty() && name != number) std::fprintf(out, " (%s)", name.c_str());
    std::fprintf(out, ": ");
    ojson jm;
    jm["part"] = vertex_name(m.comp[0]);
    jm["pin"] = number;
    jm["name"] = name;
    for (int j = 0; j < 2; ++j) {
      if (j) std::fprintf(out, ", ");
      const char* key = j == 0 ? "netlist1" : "netlist2";
      if (m.pos[j] < 0) {
        std::fprintf(out, "no such pin in %s", key);
        jm[key] = {{"pin", false}, {"net", nullptr}};
      } else {
        std::fprintf(out, "%s", net_text(m.net[j], j, full).c_str());
        jm[key] = {{"pin", true}, {"net", m.net[j] < 0 ? ojson() : ojson(net_name(m.net[j], full))}};
      }
    }
    std::fprintf(out, "\n");
    jmoved.push_back(jm);
  }

  // Components the comparison left unmatched and no name pairs. Members of
  // blocks matched by balance are matched, only not one by one (the proof
  // of -V pairs them).
  int alone = 0;
  ojson jalone = ojson::array();
  for (int idx = 0; idx < 2; ++idx) {
    std::vector<std::pair<std::string, int>> list;
    for (int v = 0; v < nv; ++v)
      if (g.rows[v].kind == model::kComponent && cp[v] < 0 && g.rows[v].status != model::kMatched &&
          user(v) == idx)
        list.emplace_back(vertex_name(v), v);
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return platform::natural_less(a.first, b.first); });
    ojson names = ojson::array();
    for (const auto& [name, v] : list) {
      std::fprintf(out, "%s: no counterpart in %s\n", name.c_str(), idx == 0 ? "netlist2" : "netlist1");
      names.push_back(name);
    }
    jalone.push_back(names);
    alone += static_cast<int>(list.size());
  }
  std::fprintf(out, "Total: %zu moved pin%s, %d component%s without counterpart\n", moved.size(),
               moved.size() == 1 ? "" : "s", alone, alone == 1 ? "" : "s");
  if (json) {
    *json = ojson::object();
    (*json)["moved_pins"] = jmoved;
    (*json)["without_counterpart"] = jalone;
  }
}

}  // namespace cpcheck
