// The proof step, its report section and the verdict of a run.
#include "compare/program/checks.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "compare/program/report/report.h"
#include "compare/program/report/result.h"

namespace cpcheck {

namespace {

// The one state all functions here share. prove fills the result, write_section prints it and
// after_report turns it into the verdict, so they must be called in that order.
State g_state;

// Members listed per side of a group in the report section.
constexpr std::size_t kListed = 50;

// Verdicts by proof::Verdict, as the JSON result names them.
constexpr const char* kVerdicts[] = {"proven", "disproven", "undecided"};

// Members of one side, six names a line, at most kListed of them.
void list_members(std::FILE* out, const char* label, const std::vector<int16_t>& members) {
  std::string line = std::string("   ") + label + ":";
  auto flush = [&]() {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Padding at the end of a line is removed before it is written. The 12 blanks of the next line
    // match the width of "   Netlist1:", so continued names stand below the first ones.
    std::fprintf(out, "%s\n", line.c_str());
    line.assign(12, ' ');
  };
  for (std::size_t n = 0; n < members.size() && n < kListed; ++n) {
    // Breaks before every seventh name, so 13 members give lines of 6, 6 and 1. The test for n > 0
    // keeps the label on the first line.
    if (n > 0 && n % 6 == 0) flush();
    std::string name = vertex_name(members[n]);
    // Pads short names into columns; a name longer than 9 characters stays whole and shifts its
    // line.
    name.resize(std::max<std::size_t>(name.size(), 9), ' ');
    line += " " + name;
  }
  // With 60 members, 50 are listed and a line of its own says "and 10 more".
  if (members.size() > kListed) {
    flush();
    line += " and " + std::to_string(members.size() - kListed) + " more";
  }
  flush();
}

}  // namespace

State& state() { return g_state; }

void reset() { g_state = State(); }

bool active() { return g_state.prove || g_state.diff != nullptr; }

int prove() {
  // Cleared first, so that a failed proof, or a run that asks for none, cannot show the result of
  // an earlier run.
  g_state.proved = false;
  if (!g_state.prove) return 0;
  if (proof::prove_balanced_blocks(g_state.result, g_state.budget, cpmsg::settings().mixed) != 0) return -1;
  g_state.proved = true;
  return 0;
}

void write_section(std::FILE* out) {
  if (!g_state.proved) return;
  const proof::Result& r = g_state.result;
  const int first = cpmsg::settings().swapped ? 1 : 0;  // graph side of Netlist1
  std::fprintf(out, "%s\n%s\n%s\n\n", cpreport::kRule,
               "            Proof of the Blocks Matched by Balance:", cpreport::kRule);
  for (const proof::Group& g : r.groups) {
    // Proven groups appear only in the totals below.
    if (g.verdict == proof::kProven) continue;
    std::size_t members = g.members[0].size();
    if (g.verdict == proof::kDisproven)
      std::fprintf(out, " Disproven (%zu members a side): no mapping extends the comparison's pairs\n",
                   members);
    else
      std::fprintf(out, " Undecided (%zu members a side): %ld trials gave no answer\n", members,
                   g.trials);
    // Members are stored by graph side, while the labels follow the user's order; first translates
    // between them when the netlists were swapped.
    list_members(out, "Netlist1", g.members[first]);
    list_members(out, "Netlist2", g.members[1 - first]);
    std::fprintf(out, "\n");
  }
  std::fprintf(out, " Number of Proven Groups     %-5d\n", r.proven);
  std::fprintf(out, " Number of Disproven Groups  %-5d\n", r.disproven);
  std::fprintf(out, " Number of Undecided Groups  %-5d\n\n\n", r.undecided);
}

int verdict(const cpexplain::Explanation& x, const proof::Result* proof) {
  if (!x.moved.empty() || !x.alone.empty() || !x.changed.empty()) return kDiffer;
  // Disproven is tested before undecided: with one disproven and two undecided groups the netlists
  // differ.
  if (proof && proof->disproven > 0) return kDiffer;
  if (proof && proof->undecided > 0) return kUndecidedOnly;
  return kEquivalent;
}

int after_report(const char* netlist1, const char* netlist2) {
  g_state.netlists[0] = netlist1;
  g_state.netlists[1] = netlist2;
  const proof::Result* proof = g_state.proved ? &g_state.result : nullptr;
  cpresult::State& j = cpresult::state();
  const bool json = !j.path.empty();
  j.proof = proof;
  // PECREFD is read again only where the graph may hold it cut to 8 characters.
  const model::Graph& g = model::graph();
  bool refd = false;
  // A name that fills 8 characters may have been cut, and one of them is enough to ask for the
  // full references. A name of 7 characters is certainly whole.
  for (std::size_t v = 0; v < g.names.size() && !refd; ++v) refd = strnlen(g.names[v].refname, 9) >= 8;
  // full is indexed by the user's netlist, 0 for Netlist1, and not by graph side.
  for (int k = 0; k < 2; ++k) j.full[k] = cpresult::load_fullnames(g_state.netlists[k].c_str(), refd);
  cpexplain::Explanation x;
  cpexplain::Inputs in;
  in.data = j.full;
  in.proof = proof;
  const bool told = cpexplain::explain(in, x) == 0;
  // When the differences cannot be told, the verdict is kDiffer, so such a run never passes as
  // equivalent.
  g_state.verdict = told ? verdict(x, proof) : kDiffer;
  j.verdict = g_state.verdict;
  if (json && proof) j.proof_groups = proof_json(j.full);
  write_differences(told ? g_state.diff : nullptr, x, j.full, json ? &j.differences : nullptr,
                    json && cpmsg::settings().mixed ? &j.packaging : nullptr);
  if (!told) return -1;
  if (!g_state.diff) return 0;
  // Output is buffered, so a full disk may show only at the flush; ferror also catches a write
  // that failed earlier.
  return std::fflush(g_state.diff) != 0 || std::ferror(g_state.diff) ? -1 : 0;
}

nlohmann::ordered_json proof_json(const cpresult::FullNames data[2]) {
  const int first = cpmsg::settings().swapped ? 1 : 0;  // graph side of Netlist1
  const model::Graph& g = model::graph();
  nlohmann::ordered_json a = nlohmann::ordered_json::array();
  for (const proof::Group& grp : g_state.result.groups) {
    nlohmann::ordered_json gj;
    // The verdict's numeric value is the index, so kVerdicts must keep the order of
    // proof::Verdict.
    gj["verdict"] = kVerdicts[grp.verdict];
    gj["trials"] = grp.trials;
    for (int idx = 0; idx < 2; ++idx) {
      nlohmann::ordered_json names = nlohmann::ordered_json::array();
      for (int16_t v : grp.members[idx == 0 ? first : 1 - first])
        names.push_back(g.rows[v].kind == model::kNet ? cpexplain::net_name(v, data)
                                                      : cpexplain::component_name(v, data));
      gj[idx == 0 ? "netlist1" : "netlist2"] = names;
    }
    a.push_back(gj);
  }
  return a;
}

std::string vertex_name(int v) {
  model::Vtx rec;
  model::get_vertex_names(v, rec);
  auto trimmed = [](const char* s, std::size_t n) {
    // The length is bounded because a field filled to its last byte has no terminator.
    std::string t(s, strnlen(s, n));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    std::size_t b = t.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : t.substr(b);
  };
  // Nets skip the reference. A component whose reference is blank goes on to the name used below.
  if (model::graph().rows[v].kind != model::kNet) {
    std::string ref = trimmed(rec.refname, sizeof rec.refname);
    if (!ref.empty()) return ref;
  }
  return trimmed(rec.username, sizeof rec.username);
}

}  // namespace cpcheck
