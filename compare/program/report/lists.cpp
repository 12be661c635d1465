// Comparison report, second half: spare components, floating nets,
// COMPARE=MECH components, system-named parts, and the release of every
// report list.
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "compare/program/report/report.h"
#include "compare/program/report/internal.h"

namespace cpreport {

using detail::Netl;
using model::Edge;
using model::Vtx;

namespace {

// Pin numbers of a listed part: " (", n per line with continuation lines
// indented by `indent` blanks, " )". Written only when the first pin has a
// pin number text.
void pinlist(std::FILE* out, const std::vector<Edge>& edges, int indent) {
  if (edges.empty() || pinnum(edges[0]).empty()) return;
  std::fprintf(out, " (");
  for (std::size_t i = 0; i < edges.size(); ++i) {
    // With nine pins the line breaks before the fifth and the ninth. The width given to %*s
    // includes the one blank it prints, so a continuation line opens with exactly `indent` blanks.
    if (i > 0 && i % 4 == 0) std::fprintf(out, "\n%*s", indent, " ");
    std::fprintf(out, " %-8s", pinnum(edges[i]).c_str());
  }
  std::fprintf(out, " )");
}

// Pin index of an edge for ordering, a dropped edge's counting as -1.
int pinkey(const Edge& e) { return model::pinpos(e); }

// Walks a whole list (these lists are never cut); the last group's
// total is followed by one more line end.
int walklist(std::FILE* out, const model::List<int16_t>& list, cpmsg::Key unread, bool readstops,
             const std::function<bool(int16_t)>& heading, const std::function<void(int)>& total,
             const std::function<bool(const Vtx&)>& entry) {
  detail::Walk w;
  // Not the report's list limit: more than 30000 spare parts or floating
  // nets fit in a pair of netlists.
  if (detail::walkgroups(list, std::numeric_limits<int>::max(), unread, readstops, heading, total,
                         entry, w) != 0)
    return -1;
  // walkgroups writes a group's total when the next group begins, so the last group's count is
  // still waiting in w.gcount. An empty list would get a total of 0 without any heading; the
  // callers here test for entries before they come this far.
  total(w.gcount);
  std::fprintf(out, "\n");
  return 0;
}

// The columns depend on the format and on the mixed setting. The entry function in sparelist
// chooses its fields by the same conditions, so the two have to be changed together.
void sparehead(std::FILE* out, int f) {
  if (f == netlist::kBoardFormat && cpmsg::settings().mixed)
    std::fprintf(out, "%s              %s\n%s              %s\n", "   Part Type:Name",
                 "Reference Designator", "   --------------", "--------------------");
  else if (f == netlist::kBoardFormat)
    std::fprintf(out, "%s\n%s\n", "   Part Type:Name", "   --------------");
  else
    std::fprintf(out, "%s              %s\n%s              %s\n", "   Gate Type:Name",
                 "Reference Designator", "   --------------", "--------------------");
}

// Writes one netlist's spares. A result of -1 means the edges of an entry could not be had; the
// lines before that entry are already in the output.
int sparelist(std::FILE* out, const Netl& n, const model::List<int16_t>& list) {
  const bool mixed = cpmsg::settings().mixed != 0;
  const char* lab = detail::label();
  const char* from = n.f == netlist::kSchematicFormat ? " from sheet/macro:     " : " from board:   ";
  std::fprintf(out, n.idx == 0 ? "%6s%s%s\n" : "\n%6s%s%s\n", lab,
               n.idx == 0 ? " from Netlist1:  " : " from Netlist2:  ", n.name);
  std::vector<Edge> edges;
  // The column heads are written even when the parent cannot be read. The false result then makes
  // walkgroups report the failure, and the walk goes on because readstops is false here.
  auto heading = [&](int16_t parent) {
    bool ok = detail::groupheading(out, n.f, parent);
    sparehead(out, n.f);
    return ok;
  };
  auto total = [&](int count) {
    std::fprintf(out, "\n%s%s%s%d\n", "     Total Number of Spare ", lab, from, count);
  };
  auto entry = [&](const Vtx& rec) {
    std::fprintf(out, "   %-12s:", rec.defname);
    std::fprintf(out, "%-8s", rec.username);
    if (n.f != netlist::kBoardFormat)
      std::fprintf(out, "       %-8s", rec.refname);
    else if (mixed)
      std::fprintf(out, "       %-8s", rec.username);
    // The pin list hangs on refname, even for a board in a mixed run, where the designator column
    // shows the username. An entry with an empty refname gets no pins.
    if ((n.f != netlist::kBoardFormat || mixed) && rec.numedges > 0 && rec.refname[0] != '\0') {
      if (!detail::getedges(rec, edges, msgkey::kSparesNoMemEdgesComponent, msgkey::kSparesEdgesComponentRead)) return false;
      // Outside a mixed run the pins keep the order in which getedges delivered them. In a mixed
      // run dropped edges, whose key is -1, end up last.
      if (mixed) {
        // Largest pin index first, by exchanging entries.
        for (std::size_t a = 0; a + 1 < edges.size(); ++a)
          for (std::size_t b = a + 1; b < edges.size(); ++b)
            if (pinkey(edges[b]) > pinkey(edges[a])) std::swap(edges[a], edges[b]);
      }
      // The fields before the list take 3 + 12 + 1 + 8 + 7 + 8 = 39 columns and " (" two more, so
      // continuation lines start at column 41, right after the bracket, as long as the names fit
      // their fields.
      pinlist(out, edges, 41);
    }
    std::fprintf(out, "\n");
    return true;
  };
  return walklist(out, list, msgkey::kSparesVertexRead, false, heading, total, entry);
}

void floatlist(std::FILE* out, const Netl& n, const model::List<int16_t>& list) {
  const char* total = n.f == netlist::kSchematicFormat ? "     Total Number of Floating Nets from sheet/macro :    "
                                : "     Total Number of Floating Nets from board :  ";
  std::fprintf(out, "%s%s\n\n",
               n.idx == 0 ? " Nets from Netlist1:    " : " Nets from Netlist2:  ", n.name);
  auto heading = [&](int16_t parent) {
    bool ok = detail::groupheading(out, n.f, parent);
    std::fprintf(out, "%s\n%s\n", "   Net name", "   --------");
    return ok;
  };
  auto subtotal = [&](int count) { std::fprintf(out, "\n%s%d\n", total, count); };
  auto entry = [&](const Vtx& rec) {
    std::fprintf(out, "   %s\n", rec.username);
    return true;
  };
  // The result can be dropped: the entry function returns true in every case and readstops is
  // false, so walklist has no way to give -1 here.
  walklist(out, list, msgkey::kSparesVertexRead, false, heading, subtotal, entry);
}

// Headings of the lists of cprptmec: the parent's defname under `from`,
// then the column headings. Nothing is written when the parent cannot be
// read, which ends cprptmec.
bool mecheading(std::FILE* out, int f, int16_t parent, const char* columns) {
  Vtx p;
  if (!detail::readvtx(parent, p)) return false;
  // groupheading reads the parent a second time to print its name. Its result is not needed, since
  // the same read has just succeeded.
  detail::groupheading(out, f, parent);
  std::fprintf(out, "%s", columns);
  return true;
}

constexpr const char* kMechSchColumns =
    "   Gate                         Reference\n"
    "   Type:Name                    Designator\n"
    "   ---------                    ----------\n";
constexpr const char* kMechBrdColumns =
    "   Part Type:Name          Reference Designator\n"
    "   --------------          --------------------\n";
constexpr const char* kSysNamedColumns = "   Part Type:Name\n   --------------\n";

int mechsch(std::FILE* out, const char* name, const model::List<int16_t>& list) {
  std::fprintf(out, "Gates from Schematic Netlist:   %s\n", name);
  auto heading = [&](int16_t parent) { return mecheading(out, netlist::kSchematicFormat, parent, kMechSchColumns); };
  auto total = [&](int count) {
    std::fprintf(out, "\n%s%s%s%d\n\n", "          Total Number of ", "Gates", " from sheet/macro :  ",
                 count);
  };
  auto entry = [&](const Vtx& rec) {
    std::fprintf(out, "   %-12s:%-8s", rec.defname, rec.username);
    std::fprintf(out, "        %-8s", rec.refname);
    std::fprintf(out, "\n");
    return true;
  };
  // With readstops true, an unreadable vertex or parent ends the walk with -1 instead of going on
  // with an empty record. cprptmec then stops too, so the lists after this one are not written.
  return walklist(out, list, msgkey::kMechVertexRead, true, heading, total, entry);
}

int mechbrd(std::FILE* out, const char* name, const model::List<int16_t>& list) {
  std::fprintf(out, "Gates from PCB Netlist:  %s\n", name);
  std::vector<Edge> edges;
  auto heading = [&](int16_t parent) { return mecheading(out, netlist::kBoardFormat, parent, kMechBrdColumns); };
  auto total = [&](int count) {
    std::fprintf(out, "\n%s%s%s%d\n", "     Total Number of ", "Gates", " from board:   ", count);
  };
  auto entry = [&](const Vtx& rec) {
    std::fprintf(out, "   %-12s:", rec.defname);
    std::fprintf(out, "%-8s", rec.username);
    // The username fills both the name and the designator column. The refname is not printed; it
    // merely decides below whether pins are listed.
    std::fprintf(out, "   %-8s", rec.username);
    if (rec.numedges > 0 && rec.refname[0] != '\0') {
      if (!detail::getedges(rec, edges, msgkey::kMechNoMemEdgesComponent, msgkey::kMechEdgesComponentRead)) return false;
      // Here the fields before the list take 3 + 12 + 1 + 8 + 3 + 8 = 35 columns, and " (" brings
      // the continuation indent to 37.
      pinlist(out, edges, 37);
    }
    std::fprintf(out, "\n");
    return true;
  };
  return walklist(out, list, msgkey::kMechVertexRead, true, heading, total, entry);
}

// Writes its own banner, because cprptmec calls it outside the test that guards the COMPARE=MECH
// section. It can therefore appear without that section.
int sysnamed(std::FILE* out, const model::List<int16_t>& list) {
  std::fprintf(out, "%s\n%s\n%s\n\n", kRule, "                   List of System Named Parts",
               kRule);
  auto heading = [&](int16_t parent) { return mecheading(out, netlist::kBoardFormat, parent, kSysNamedColumns); };
  auto total = [&](int count) {
    std::fprintf(out, "\n%s%s%s%d\n", "     Total Number of ", "Parts", " from board:   ", count);
  };
  auto entry = [&](const Vtx& rec) {
    std::fprintf(out, "   %-12s:", rec.defname);
    std::fprintf(out, "%-8s", rec.username);
    std::fprintf(out, "\n");
    return true;
  };
  return walklist(out, list, msgkey::kMechVertexRead, true, heading, total, entry);
}

}  // namespace

int cprptspr(std::FILE* out, const char* name1, const char* name2,
             const model::List<int16_t>& spare1, const model::List<int16_t>& spare2,
             const model::List<int16_t>& float1, const model::List<int16_t>& float2) {
  Netl nl[2] = {detail::netl(0, name1), detail::netl(1, name2)};
  if (!spare1.empty() || !spare2.empty()) {
    std::fprintf(out, "%s\n%s%s\n%s\n\n", kRule, "                      List of Spare: ",
                 detail::label(), kRule);
    // A failure in either spare list leaves at once, so the floating nets are not written in that
    // case.
    if (!spare1.empty() && sparelist(out, nl[0], spare1) != 0) return -1;
    if (!spare2.empty() && sparelist(out, nl[1], spare2) != 0) return -1;
  }
  if (!float1.empty() || !float2.empty()) {
    std::fprintf(out, "%s\n%s\n%s\n\n", kRule,
                 "                      List of Floating Nets ", kRule);
    if (!float1.empty()) floatlist(out, nl[0], float1);
    if (!float2.empty()) floatlist(out, nl[1], float2);
  }
  return 0;
}

int cprptmec(std::FILE* out, const char* name1, const char* name2,
             const model::List<int16_t>& tagged1, const model::List<int16_t>& tagged2) {
  const cpmsg::RunSettings& s = cpmsg::settings();
  if (!tagged1.empty() || !tagged2.empty()) {
    // The schematic's list is Netlist1's unless the board is Netlist1.
    bool schfirst = s.format[0] == netlist::kSchematicFormat && s.swapped == 0;
    const model::List<int16_t>& sch = schfirst ? tagged1 : tagged2;
    const model::List<int16_t>& brd = schfirst ? tagged2 : tagged1;
    const char* schname = schfirst ? name1 : name2;
    const char* brdname = schfirst ? name2 : name1;
    std::fprintf(out, "%s\n%s\n%s\n\n", kRule,
                 "          List of Components with COMPARE=MECH Attribute Value  ", kRule);
    if (!sch.empty() && mechsch(out, schname ? schname : "", sch) != 0) return -1;
    if (!brd.empty() && mechbrd(out, brdname ? brdname : "", brd) != 0) return -1;
  }
  // This list belongs to the graph and not to the report state, so it does not come in as a
  // parameter. It has to be written before cprptfre clears it.
  const model::List<int16_t>& sn = model::graph().sysnamed;
  if (!sn.empty() && sysnamed(out, sn) != 0) return -1;
  return 0;
}

// Must come after the last writer, since cprptspr and cprptmec work on references to these very
// lists. The suspect counts go back to 0 with their lists, so the summary has to be written
// earlier as well. The list limit and the failure count keep their values.
int cprptfre() {
  model::Graph& g = model::graph();
  Lists& l = state().lists;
  g.schnopkg.clear();
  g.brdnopkg.clear();
  g.leqbad.clear();
  for (int i = 0; i < 2; ++i) {
    l.suscmp[i].clear();
    l.susnet[i].clear();
    l.spare[i].clear();
    l.floating[i].clear();
    l.tagged[i].clear();
    l.nsuscmp[i] = 0;
    l.nsusnet[i] = 0;
  }
  g.sysnamed.clear();
  return 0;
}

}  // namespace cpreport
