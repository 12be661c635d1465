// Comparison report, first half: filing the unmatched vertices, the header
// box, the summary and the suspect lists.
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "compare/program/report/report.h"
#include "compare/program/report/internal.h"
#include "platform/platform.h"

namespace cpreport {

using detail::Netl;
using model::Edge;
using model::Vtx;

namespace {

// The one report state: cpclsvtx fills its lists, the writers read them and cprptfre empties them.
// The other half of the report reaches it through state().
State g_state;

constexpr const char* kVersion = "4.00";
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Puts v at the head of a report list whose node was already obtained.
void link(model::List<int16_t>& list, int16_t v) {
  // Links are indexes into the node vector, so they stay valid when push_back moves the nodes.
  // Adding at the head reverses the order: filing 3, 7 and 9 gives a list that is walked 9, 7, 3.
  model::List<int16_t>::Node n;
  n.value = v;
  n.next = list.head;
  list.nodes.push_back(n);
  list.head = static_cast<int32_t>(list.nodes.size() - 1);
  ++list.count;
}

// Number of side-1 entries of the component definition table.
int ndefs1() {
  const model::Graph& g = model::graph();
  // A negative count in the graph means falling back on the settings, and the result is then held
  // between 0 and the table size. With -1 in the graph, 12 in the settings and 10 definitions the
  // answer is 10. cprptpin uses it as the border between the two sides' entries.
  int n = g.ndefs1 >= 0 ? g.ndefs1 : cpmsg::settings().ncmpdef[0];
  if (n < 0) n = 0;
  if (n > static_cast<int>(g.defs.size())) n = static_cast<int>(g.defs.size());
  return n;
}

std::FILE* dbg3() { return cpmsg::ncdbg(3); }

// An edge's pin position and pin-number id in one number for the dump:
// position x 256 + id, as a 16-bit word while both fit a byte (a dropped
// edge's position 255, the id 0 on an edge to an excluded gate).
long dump_word(const Edge& e) {
  const int hi = e.pos < 0 ? 0xFF : e.pos;
  const int lo = e.pos == model::kDroppedBare ? 0 : e.pinid;
  // Position 2 with id 5 gives 2 x 256 + 5 = 517. A dropped edge with id 5 gives 0xFF05, which
  // prints as -251 in 16 bits. A real position of 255 is kept out of this branch and prints as
  // 65285, so the two can be told apart.
  if ((e.pos < 0 || hi < 0xFF) && lo >= 0 && lo <= 0xFF) return static_cast<int16_t>(hi << 8 | lo);
  return 256L * hi + lo;
}

// Vertex dump of the third debug setting (routine 85).
int vtxdump(std::FILE* d, int v, const Vtx& rec) {
  std::fprintf(d, "\n  vertex number   = %d\n", v);
  std::fprintf(d, "     vertex kind     = %d", rec.kind);
  std::fprintf(d, "     vertex status   = %d\n", rec.status);
  std::fprintf(d, "     vertex numedges = %d", rec.numedges);
  std::fprintf(d, "     vertex edges    = %d\n", static_cast<int>(rec.edges));
  std::fprintf(d, "     vertex new color  = %d\n", rec.newcolor);
  if (rec.numedges <= 0) return 0;
  std::vector<Edge> edges;
  // The vertex lines above are already written when this fails. The -1 makes cprpt count a
  // failure, and the vertex is still filed.
  if (!detail::getedges(rec, edges, msgkey::kDumpNoMemEdgesVertex, msgkey::kDumpEdgesVertexRead)) return -1;
  for (std::size_t j = 0; j < edges.size(); ++j) {
    std::fprintf(d, "    edge number   = %d", static_cast<int>(j));
    std::fprintf(d, "    edge vertex   = %d", edges[j].vertex);
    std::fprintf(d, "    edge pintype  = %ld\n", dump_word(edges[j]));
  }
  return 0;
}

// Block dump of the third debug setting: settled pairs and singletons are left out.
void blkdump(std::FILE* d) {
  const model::Graph& g = model::graph();
  std::fprintf(d, "\n\n    ****     blocks  *****  \n\n");
  // Blocks and their members are chained by index, and a negative index ends either chain.
  for (int32_t b = g.blkhead; b >= 0; b = g.blocks[b].next) {
    const model::Block& k = g.blocks[b];
    // Both conditions are needed to skip a block: a settled one with three or more members is
    // still dumped, and so is an unsettled pair.
    if (k.status >= model::kBlkSettled && k.numvtx <= 2) continue;
    std::fprintf(d, "\n     block color    = %d ", k.color);
    std::fprintf(d, "     block numvtx   = %d ", k.numvtx);
    std::fprintf(d, "     block status   = %d\n", k.status);
    for (int32_t m = k.members; m >= 0; m = g.members[m].next)
      std::fprintf(d, "        member vertex    = %d\n", g.members[m].vertex);
  }
}

// ---- suspect lists -------------------------------------------------------

// Per-report lookups: first part-table entry of a part name.
struct Ctx {
  // Filled by cprptsus in mixed runs and left empty otherwise, so partentry then finds nothing.
  std::unordered_map<std::string, int> parts;
  int defs1 = 0;
};

// Gives -1 for a name that is not in the table. cprptpin takes that as no entry and leaves a blank
// pin name.
int partentry(const Ctx& c, const char* defname) {
  auto it = c.parts.find(defname);
  return it == c.parts.end() ? -1 : it->second;
}

// Mode and part-table entry of cprptpin for a component of netlist n.
void pinmode(const Ctx& c, const Netl& n, const Vtx& comp, int& mode, int& part) {
  const cpmsg::RunSettings& s = cpmsg::settings();
  part = -1;
  // Mode 2 takes pin names from the part table, mode 1 from the second side's definitions and mode
  // 0 from the first side's. In a mixed run a netlist that is not a board gets mode 0 whether it
  // is Netlist1 or Netlist2. The part index is set for mode 2 and stays -1 for the others.
  if (n.f == netlist::kBoardFormat && s.mixed) {
    mode = 2;
    part = partentry(c, comp.defname);
  } else if (!s.mixed && n.idx == 1) {
    mode = 1;
  } else {
    mode = 0;
  }
}

// Definition pin name of a board pin, from the definitions of netlist n's side.
void physpin(const Ctx& c, const Netl& n, const char* defname, const Edge& e, char* buf,
             std::size_t size) {
  model::definition_pin_name(defname, model::pinpos(e), buf, size, n.side == 1 ? 1 : 0, c.defs1);
}

void lines3(std::FILE* out, const char* first, const char* second, const char* third) {
  std::fprintf(out, "%s\n%s\n%s\n", first, second, third);
}

// The entry function of suscmplist prints its fields by the same test: an unmixed board shows pin
// number, pin name and net, the other cases show logical name, net, pin number and designator.
// Heads and fields have to be changed together.
void suscmphead(std::FILE* out, int f) {
  if (f == netlist::kSchematicFormat || cpmsg::settings().mixed)
    lines3(out,
           f == netlist::kSchematicFormat ? "   Gate                   Logical    Net       Physcial   Reference"
                   : "   Part                   Logical    Net       Physcial   Reference",
           "   Type:Name              Pin Name   Name      Pin Num    Designator",
           "   ---------              --------   ----      --------   ----------");
  else
    lines3(out, "   Part                  Physical   Physical   Net",
           "   Type:Name             Pin Num    Pin Name   Name",
           "   ---------             --------   --------   ----");
}

// Goes with the entry function of susnetlist in the same way: the pin number column stands before
// the pin name for an unmixed board and after the part name otherwise.
void susnethead(std::FILE* out, int f) {
  if (f == netlist::kSchematicFormat || cpmsg::settings().mixed)
    lines3(out,
           f == netlist::kSchematicFormat ? "   Net       Logical    Gate                     Physical   Reference"
                   : "   Net       Logical    Part                     Physical   Reference",
           "   Name      Pin Name   Type:Name                Pin Num    Designator",
           "   ----      --------   ---------                --------   ----------");
  else
    lines3(out, "   Net       Physical   Physical   Part     ",
           "   Name      Pin Num    Pin Name   Type:Name",
           "   ----      --------   --------   ---------");
}

// Edges of a listed vertex; false (after the key) when cprptsus must end.
bool susedges(const Vtx& rec, std::vector<Edge>& edges) {
  return detail::getedges(rec, edges, msgkey::kSuspectsNoMemEdgesComponent, msgkey::kSuspectsEdgesVertexRead);
}

// Suspect components of one netlist.
int suscmplist(std::FILE* out, const Ctx& c, const Netl& n, const model::List<int16_t>& list,
               int limit) {
  const cpmsg::RunSettings& s = cpmsg::settings();
  const char* lab = detail::label();
  const char* from = n.f == netlist::kSchematicFormat ? " from sheet/macro :  " : " from board :  ";
  std::fprintf(out, "%s%s%s%s\n", " Suspect ", lab,
               n.idx == 0 ? " from Netlist1:    " : " from Netlist2:  ", n.name);
  std::vector<Edge> edges;
  char buf[64];
  auto heading = [&](int16_t parent) {
    bool ok = detail::groupheading(out, n.f, parent);
    suscmphead(out, n.f);
    return ok;
  };
  auto total = [&](int count) {
    std::fprintf(out, "%s%s%s%d\n\n", "          Total Number of Suspect ", lab, from, count);
  };
  auto entry = [&](const Vtx& rec) {
    std::fprintf(out, "   %-12s:%-8s", rec.defname, rec.username);
    // The name is already on the line when this fails. The false result ends the whole list,
    // because walkgroups returns -1 for it whatever readstops says.
    if (!susedges(rec, edges)) return false;
    int mode, part;
    pinmode(c, n, rec, mode, part);
    for (std::size_t j = 0; j < edges.size(); ++j) {
      const Edge& e = edges[j];
      if (n.f == netlist::kBoardFormat && !s.mixed) {
        physpin(c, n, rec.defname, e, buf, sizeof buf);
        std::fprintf(out, "  %-8s ", buf);
      }
      cprptpin(rec.defname, model::pinpos(e), buf, sizeof buf, mode, part, e.pinid);
      std::fprintf(out, "  %-8s", buf);
      // A negative vertex means the pin leads to no net, so there is no record to read.
      if (e.vertex < 0) {
        std::fprintf(out, " = nothing ");
      } else {
        Vtx net;
        // A failed read is reported but does not end the list; readvtx has reset the record, so
        // the name printed below comes from a default one.
        if (!detail::readvtx(e.vertex, net)) cpmsg::cpfatmsg(msgkey::kSuspectsVertexDetailRecordRead, 1);
        std::fprintf(out, " = %-8s", net.username);
      }
      if (n.f != netlist::kBoardFormat || s.mixed) std::fprintf(out, "  %-8s ", pinnum(e).c_str());
      // The designator belongs to the component and not to the pin, so it stands on the first
      // pin's line alone.
      if (j == 0) std::fprintf(out, "  %-8s", rec.refname);
      // The 24 blanks equal the width of the name fields, 3 + 12 + 1 + 8, so the next pin starts
      // right under the first one.
      std::fprintf(out, "\n%24s", "");
    }
    std::fprintf(out, "\n");
    return true;
  };
  detail::Walk w;
  if (detail::walkgroups(list, limit, msgkey::kSuspectsVertexDetailRecordRead, false, heading, total, entry, w) != 0) return -1;
  if (w.written >= limit) std::fprintf(out, " Too Many Suspect Components ( max = 50 )\n");
  // The total of the last group, which walkgroups leaves to its caller. When the limit cut the
  // list, it counts the entries written and not those left out.
  std::fprintf(out, "%s%s%s%d\n\n\n", "          Total Number of Suspect ", lab, from, w.gcount);
  return 0;
}

// Suspect nets of one netlist.
int susnetlist(std::FILE* out, const Ctx& c, const Netl& n, const model::List<int16_t>& list,
               int limit) {
  const cpmsg::RunSettings& s = cpmsg::settings();
  const char* total = n.f == netlist::kSchematicFormat ? "          Total Number of Suspect Nets from sheet/macro :  "
                                : "          Total Number of Suspect Nets from board :  ";
  std::fprintf(out, "%s%s\n",
               n.idx == 0 ? " Suspect Nets from Netlist1:    " : " Suspect Nets from Netlist2:  ",
               n.name);
  std::vector<Edge> edges;
  char buf[64];
  auto heading = [&](int16_t parent) {
    bool ok = detail::groupheading(out, n.f, parent);
    susnethead(out, n.f);
    return ok;
  };
  auto subtotal = [&](int count) { std::fprintf(out, "%s%d\n\n", total, count); };
  auto entry = [&](const Vtx& rec) {
    std::fprintf(out, "   %-8s", rec.username);
    if (!susedges(rec, edges)) return false;
    for (const Edge& e : edges) {
      Vtx comp;
      if (!detail::readvtx(e.vertex, comp)) cpmsg::cpfatmsg(msgkey::kSuspectsVertexDetailRecordRead, 1);
      if (n.f == netlist::kBoardFormat && !s.mixed) {
        physpin(c, n, comp.defname, e, buf, sizeof buf);
        std::fprintf(out, "   %-8s", buf);
      }
      int mode, part;
      // The mode is worked out anew for each edge because in a mixed run the part entry depends on
      // the component at the other end.
      pinmode(c, n, comp, mode, part);
      cprptpin(comp.defname, model::pinpos(e), buf, sizeof buf, mode, part, e.pinid);
      std::fprintf(out, "  %-8s", buf);
      std::fprintf(out, "   %-12s:", comp.defname);
      std::fprintf(out, "%-8s", comp.username);
      if (n.f != netlist::kBoardFormat || s.mixed) std::fprintf(out, "    %-8s", pinnum(e).c_str());
      std::fprintf(out, "   %-8s", comp.refname);
      // Eleven blanks match the net name field, 3 + 8, so the following pins line up under the
      // first.
      std::fprintf(out, "\n%11s", "");
    }
    std::fprintf(out, "\n");
    return true;
  };
  detail::Walk w;
  if (detail::walkgroups(list, limit, msgkey::kSuspectsVertexDetailRecordRead, false, heading, subtotal, entry, w) != 0) return -1;
  if (w.written >= limit) std::fprintf(out, " Too Many Suspect Nets ( max = 50 )\n");
  std::fprintf(out, "%s%d\n\n\n", total, w.gcount);
  return 0;
}

// Names of the definitions without packaging data, five to a line.
void nopkglist(std::FILE* out, const model::PairList& list, bool board) {
  std::fprintf(out, "     ");
  int k = 0;
  for (int32_t i = list.head; i >= 0; i = list.nodes[i].next) {
    const model::Pair& p = list.nodes[i].value;
    // Stays empty when the index lies outside its table, so a bad pair still takes a place in the
    // row. A pair's second index points into the parts and its first into the symbols.
    const char* name = "";
    if (board) {
      if (p.second >= 0 && p.second < static_cast<int>(model::partref().parts.size()))
        name = model::partref().parts[p.second].partname;
    } else if (p.first >= 0 && p.first < static_cast<int>(model::partref().symbols.size())) {
      name = model::partref().symbols[p.first].symname;
    }
    std::fprintf(out, "%12s    ", name);
    if (++k % 5 == 0) std::fprintf(out, "\n     ");
  }
  std::fprintf(out, "\n\n");
}

void leqlist(std::FILE* out) {
  const model::Graph& g = model::graph();
  // Gives null for an index outside the definition table, and the caller prints dashes in place of
  // that name.
  auto defname = [&](int e) -> const char* {
    return e >= 0 && e < static_cast<int>(g.defs.size()) ? g.defs[e].name : nullptr;
  };
  std::fprintf(out, "%s\n%s\n%s\n\n", kRule,
               "   List of SCH Gates and PCB Parts with Inconsistent Pin LEQ Values:",
               kRule);
  std::fprintf(out, "    %s\n    %s\n    ", "    Symbol Type   Part Type   ",
               "    ------------  ------------");
  for (int32_t i = g.leqbad.head; i >= 0; i = g.leqbad.nodes[i].next) {
    const model::Pair& p = g.leqbad.nodes[i].value;
    if (const char* sch = defname(p.first))
      std::fprintf(out, "    %-12s", sch);
    else
      std::fprintf(out, "      --------  ");
    if (const char* brd = defname(p.second))
      std::fprintf(out, "  %-12s", brd);
    else
      std::fprintf(out, "    --------\n");
    std::fprintf(out, "\n    ");
  }
  std::fprintf(out, "\n\n");
}

// The note on nets taken out by pin assignments, when due.
bool assignnote_due() {
  const model::Graph& g = model::graph();
  // Without one of the two flags the lists are not even looked at. The tests below are those by
  // which assignnote picks its lines, so a note that is due has at least one line to show.
  if (!g.assignflag && !g.pinnetflag) return false;
  for (int32_t i = g.pinnets.head; i >= 0; i = g.pinnets.nodes[i].next)
    if (g.pinnets.nodes[i].value.used) return true;
  for (int32_t i = g.assigns.head; i >= 0; i = g.assigns.nodes[i].next)
    if (g.assigns.nodes[i].value.status != 2) return true;
  return false;
}

void assignnote(std::FILE* out) {
  const model::Graph& g = model::graph();
  std::fprintf(out, "%s%s%s", " The following suspect nets were assigned to components",
               " and pins by the\n PWGD attribute or the PIN=NET option",
               " in the cross reference file.\n\n");
  for (int32_t i = g.pinnets.head; i >= 0; i = g.pinnets.nodes[i].next) {
    const model::PinNetName& p = g.pinnets.nodes[i].value;
    if (!p.used) continue;
    std::fprintf(out, " All the component types in SPKSR record\n");
    std::fprintf(out, " that have PIN=NET with net: %s\n", p.name);
  }
  std::fprintf(out, "\n");
  for (int32_t i = g.assigns.head; i >= 0; i = g.assigns.nodes[i].next) {
    const model::PinAssign& a = g.assigns.nodes[i].value;
    if (a.status == 2) continue;
    // The precisions cut the net at 9, the designator at 8 and the pin at 7 characters, and printf
    // reads no further than that into each field.
    std::fprintf(out, " net: %.9s  comp/pin : %.8s/%.7s\n", a.net, a.refname, a.pin);
  }
  std::fprintf(out, "\n\n");
}

}  // namespace

State& state() { return g_state; }

// Drops lists, counts, limit and failure count together by putting a fresh State in place.
// References from state() stay valid, as the object itself remains.
void reset() { g_state = State(); }

namespace detail {

Netl netl(int idx, const char* name) {
  const cpmsg::RunSettings& s = cpmsg::settings();
  Netl n;
  n.idx = idx;
  // idx is the order in which the report names the netlists, side the index used by the settings
  // and the graph. With swapped 1, Netlist1 (idx 0) gets side 1 and takes its format from
  // format[1].
  n.side = s.swapped ? 1 - idx : idx;
  n.f = s.format[n.side];
  n.name = name ? name : "";
  return n;
}

// Gives "Parts" when both sides are boards. One schematic among the two is enough for "Gates",
// also in the headings that cover the board.
const char* label() {
  const cpmsg::RunSettings& s = cpmsg::settings();
  return s.format[0] == netlist::kBoardFormat && s.format[1] == netlist::kBoardFormat ? "Parts" : "Gates";
}

bool readvtx(int v, Vtx& rec) {
  const model::Graph& g = model::graph();
  // The range tests stand before the fetch, so ncgetvtx is not asked for a vertex outside the
  // stored ones. On failure the record is reset, which lets callers that carry on print a default
  // record and not leftovers.
  if (v < 0 || v >= g.numvtx || v >= g.vtxstored || model::ncgetvtx(v, rec, 1) != 0) {
    rec = Vtx();
    return false;
  }
  return true;
}

bool getedges(const Vtx& rec, std::vector<Edge>& out, cpmsg::Key nomem, cpmsg::Key bad) {
  // Callers reuse one vector from entry to entry, so it is emptied before anything else. A record
  // without edges is a success with an empty vector.
  out.clear();
  if (rec.numedges <= 0) return true;
  if (!platform::may_allocate()) {
    cpmsg::cpfatmsg(nomem, 1);
    return false;
  }
  const model::Graph& g = model::graph();
  // The whole run of edges has to lie within the stored ones: with 100 stored, 10 edges from index
  // 90 pass and 10 from index 91 do not. The failure is reported here under the caller's key, so
  // callers just have to pass the false on.
  if (rec.edges < 0 || static_cast<long>(rec.edges) + rec.numedges > g.edgestored) {
    cpmsg::cpfatmsg(bad, 1);
    return false;
  }
  out.resize(static_cast<std::size_t>(rec.numedges));
  if (model::ncgetedg(rec.edges, rec.numedges, out.data()) != 0) {
    cpmsg::cpfatmsg(bad, 1);
    return false;
  }
  return true;
}

bool groupheading(std::FILE* out, int f, int parent) {
  Vtx p;
  // The line is written even when this read fails, with the name of a default record. The caller
  // decides from the result what to do; mecheading avoids such a line by reading the parent
  // beforehand.
  bool ok = readvtx(parent, p);
  std::fprintf(out, f == netlist::kSchematicFormat ? "\n   From sheet/macro: %s\n\n" : "\n   From board: %s\n\n",
               p.defname);
  return ok;
}

// Splits a list into runs of neighbours with the same parent, without sorting: parents 5, 5, 9, 5
// make three groups. total is called when a run ends because another begins; the last run's count
// stays in walk.gcount for the caller. The limit counts entries across all groups. The result is
// -1 when entry gives false, or on a failed read if readstops is set.
int walkgroups(const model::List<int16_t>& list, int limit, cpmsg::Key unread, bool readstops,
               const std::function<bool(int16_t)>& heading, const std::function<void(int)>& total,
               const std::function<bool(const Vtx&)>& entry, Walk& walk) {
  walk = Walk();
  if (list.empty()) return 0;
  // Called on the right of && in the tests below, so it runs after a failed read or heading and
  // not otherwise. It reports the failure, then tells whether the walk has to stop.
  auto failed = [&]() {
    cpmsg::cpfatmsg(unread, 1);
    return readstops;
  };
  // The first entry's read gives the first group; a failure is reported
  // once, with the entry.
  Vtx first;
  if (!readvtx(list.nodes[list.head].value, first) && failed()) return -1;
  int16_t gparent = first.parent;
  if (!heading(gparent) && failed()) return -1;
  for (int32_t i = list.head; i >= 0 && walk.written < limit; i = list.nodes[i].next) {
    // The head's record was fetched above and is reused, so it is neither read nor reported twice.
    Vtx rec = first;
    if (i != list.head && !readvtx(list.nodes[i].value, rec) && failed()) return -1;
    if (rec.parent != gparent) {
      // The total has to go out before the new heading and before gcount is cleared, as it belongs
      // to the group just finished.
      total(walk.gcount);
      gparent = rec.parent;
      if (!heading(gparent) && failed()) return -1;
      walk.gcount = 0;
    }
    if (!entry(rec)) return -1;
    ++walk.gcount;
    ++walk.written;
  }
  return 0;
}

}  // namespace detail

std::string pinnum(int pinid) {
  char buf[64] = {};
  // A pin id that has no name becomes an empty text. pinlist relies on this to leave out the whole
  // list when the first pin gives nothing.
  if (model::ncpinnam(pinid, buf, sizeof buf) != 0) return "";
  return buf;
}

std::string pinnum(const model::Edge& e) { return pinnum(e.pinid); }

// Files one unmatched vertex into exactly one report list, or into none when it returns -1. The
// failure has been reported by then.
int cpclsvtx(const Vtx& rec, int v) {
  const cpmsg::RunSettings& s = cpmsg::settings();
  const model::Graph& g = model::graph();
  Lists& l = g_state.lists;
  // Vertices from secbase on belong to the second side. With secbase 100 and no swap, vertex 99
  // goes to index 0 and vertex 100 to index 1; with swapped 1 it is the other way round. The index
  // thus follows the order of the netlists in the report.
  int n2 = (s.swapped == 0 && v >= g.secbase) || (s.swapped == 1 && v < g.secbase) ? 1 : 0;
  // link adds its node without any test of its own, so this check has to come first.
  if (!model::may_allocate_node()) {
    cpmsg::cpfatmsg(msgkey::kReportListNoMemReportListNode, 1);
    return -1;
  }
  // The report lists hold 16-bit numbers, so v must not be above 32767.
  int16_t vv = static_cast<int16_t>(v);
  if (rec.kind != model::kComponent) {
    // Anything that is not a component is treated as a net. Floating nets get no count here, since
    // the summary takes theirs from the graph.
    if (rec.numedges == 0) {
      link(l.floating[n2], vv);
    } else {
      link(l.susnet[n2], vv);
      ++l.nsusnet[n2];
    }
    return 0;
  }
  // Tested before the edges, so a component with this tag appears neither among the spares nor
  // among the suspects, and it adds nothing to the suspect counts.
  if (rec.tag == 1) {
    link(l.tagged[n2], vv);
    return 0;
  }
  // Holds until an edge with a vertex above 0 turns up, so a component without edges is a spare.
  bool spare = true;
  if (rec.numedges > 0) {
    std::vector<Edge> edges;
    if (!detail::getedges(rec, edges, msgkey::kReportListNoMemEdgesComponent, msgkey::kReportListEdgesComponentRead)) return -1;
    for (const Edge& e : edges)
      if (e.vertex > 0) spare = false;
  }
  if (spare) {
    link(l.spare[n2], vv);
  } else {
    link(l.suscmp[n2], vv);
    ++l.nsuscmp[n2];
  }
  return 0;
}

Counts summary_counts(const int16_t nsuscmp[2], const int16_t nsusnet[2]) {
  const cpmsg::RunSettings& s = cpmsg::settings();
  const model::Graph& g = model::graph();
  Counts c{};
  for (int i = 0; i < 2; ++i) {
    // Two kinds of index meet here. The suspect counts and ncmpinv_report go by netlist order, i;
    // the remaining arrays go by side, sd. After a swap the two differ, and using the wrong one
    // would put a figure in the other netlist's column.
    Netl n = detail::netl(i, "");
    int sd = n.side;
    c.parts[i] = s.mixed && n.f != netlist::kSchematicFormat ? s.ncmpinv_report[i] : s.ncmpinv[sd] - 1;
    c.nets[i] = s.nnodes[sd];
    c.suspect_parts[i] = nsuscmp[i];
    c.suspect_nets[i] = nsusnet[i];
    c.spare[i] = g.spare[sd];
    c.floating[i] = g.floating[sd];
  }
  return c;
}

int cprpthdr(std::FILE* out, const char* name1, const char* name2, const char* prfname,
             const int16_t nsuscmp[2], const int16_t nsusnet[2]) {
  const cpmsg::RunSettings& s = cpmsg::settings();
  // The box shows the names in upper case, while the names line further down prints them as they
  // were given.
  std::string n1 = platform::upper(name1 ? name1 : "");
  std::string n2 = platform::upper(name2 ? name2 : "");
  platform::DateTime t = platform::now();
  // A month outside 1 to 12 falls back on index 0, which keeps the lookup inside kMonths.
  int month = t.month >= 1 && t.month <= 12 ? t.month - 1 : 0;

  // Ends the current row and opens the next with a percent sign, so it is called before each row
  // of the box and not after it.
  auto line = [&]() { std::fprintf(out, "\n%s", "%"); };
  line();
  std::fprintf(out, "**********************************************************************");
  line();
  std::fprintf(out, "%70s", "*");
  line();
  std::fprintf(out, "     Program             :   KESTO V%-10s Netlist Comparison  ", kVersion);
  std::fprintf(out, "%3s", "*");
  line();
  std::fprintf(out, "     Date                :   %s %02d, %4d%-28s", kMonths[month], t.day, t.year,
               " ");
  std::fprintf(out, "*");
  line();
  std::fprintf(out, "     Time                :   %02d:%02d:%02d%-32s", t.hour, t.minute, t.second,
               " ");
  std::fprintf(out, "*");
  line();
  std::fprintf(out, "     Netlist1            :   %-40s", n1.c_str());
  std::fprintf(out, "*");
  line();
  std::fprintf(out, "     Netlist2            :   %-40s", n2.c_str());
  std::fprintf(out, "*");
  line();
  if (s.mixed) {
    std::fprintf(out, "     Part Reference File :   %-40s", prfname ? prfname : "");
    std::fprintf(out, "*");
  } else {
    const char* what = s.format[0] == netlist::kSchematicFormat ? "Gate" : "Part";
    if (s.usenames == 0)
      std::fprintf(out, "     Comparison Made     :   WITHOUT %4s Names         ", what);
    else
      std::fprintf(out, "     Comparison Made     :   WITH %4s Names            ", what);
    std::fprintf(out, "%14s", "*");
  }
  line();
  std::fprintf(out, "%70s", "*");
  line();
  std::fprintf(out, "**********************************************************************");

  std::fprintf(out, "\n\n                            KESTO Report \n");
  std::fprintf(out, "                            ------------  \n\n");

  // Names line: a name of 30 or more characters takes a line of its own.
  const char* a = name1 ? name1 : "";
  const char* b = name2 ? name2 : "";
  bool longa = std::strlen(a) >= 30, longb = std::strlen(b) >= 30;
  if (!longa) {
    std::fprintf(out, " Netlist1: %-29s", a);
  } else {
    std::fprintf(out, " Netlist1: %-40s\n", a);
    std::fprintf(out, "%29s", "");
  }
  if (!longb) {
    // The 29 blanks already written and these 11 make 40 columns, the width of " Netlist1: " (11)
    // and its 29-character field. Netlist2 so starts where it would beside a short first name.
    if (longa) std::fprintf(out, " %10s", " ");
    std::fprintf(out, " Netlist2: %-29s", b);
  } else {
    if (!longa) std::fprintf(out, "\n%30s", " ");
    std::fprintf(out, "Netlist2: %-40s", b);
  }
  std::fprintf(out, "\n\n");

  // Summary: Netlist1 on the left, Netlist2 on the right.
  Netl nl[2] = {detail::netl(0, a), detail::netl(1, b)};
  const Counts c = summary_counts(nsuscmp, nsusnet);
  const int *ncomp = c.parts, *nnets = c.nets, *nspare = c.spare, *nfloat = c.floating;
  const char* word[2];
  const char* word35[2];
  for (int i = 0; i < 2; ++i) {
    word[i] = nl[i].f != netlist::kSchematicFormat ? "Parts" : "Gates";
    // In a mixed run the board's suspects and spares are labelled as gates, while its overall
    // number keeps the word "Parts".
    word35[i] = s.mixed && nl[i].f == netlist::kBoardFormat ? "Gates" : word[i];
  }
  std::fprintf(out, " Number of %s             %-5d      ", word[0], ncomp[0]);
  std::fprintf(out, " Number of %s             %-5d \n", word[1], ncomp[1]);
  std::fprintf(out, " Number of Nets              %-5d      ", nnets[0]);
  std::fprintf(out, " Number of Nets              %-5d \n", nnets[1]);
  std::fprintf(out, " Number of Suspect %s     %-5d      ", word35[0], nsuscmp[0]);
  std::fprintf(out, " Number of Suspect %s     %-5d \n", word35[1], nsuscmp[1]);
  std::fprintf(out, " Number of Suspect Nets      %-5d      ", nsusnet[0]);
  std::fprintf(out, " Number of Suspect Nets      %-5d \n", nsusnet[1]);
  std::fprintf(out, " Number of Spare %s       %-5d      ", word35[0], nspare[0]);
  std::fprintf(out, " Number of Spare %s       %-5d \n", word35[1], nspare[1]);
  std::fprintf(out, " Number of Floating Nets     %-5d      ", nfloat[0]);
  std::fprintf(out, " Number of Floating Nets     %-5d \n", nfloat[1]);
  std::fprintf(out, "\n\n");
  return 0;
}

// Puts a pin name of at most 8 characters into buf, or a single blank when there is none. p is the
// pin's position; pinid matters just for parts with gate groups. A buffer of fewer than 2 bytes is
// left untouched.
void cprptpin(const char* defname, int p, char* buf, std::size_t bufsize, int mode, int part,
              int16_t pinid) {
  if (bufsize < 2) return;
  auto put = [&](const char* text) {
    std::size_t n = std::strlen(text);
    if (n > 8) n = 8;
    if (n > bufsize - 1) n = bufsize - 1;
    std::memcpy(buf, text, n);
    buf[n] = '\0';
  };
  // Set first, so that every return below without a match leaves a valid blank text.
  put(" ");
  const model::Graph& g = model::graph();
  if (mode == 2) {
    if (part < 0 || part >= static_cast<int>(model::partref().parts.size())) return;
    const model::PartEntry& e = model::partref().parts[part];
    if (!e.groups.empty()) {
      // With gate groups the pin is found by its number text and p is not used.
      std::string text = pinnum(pinid);
      for (const model::GateGroup& grp : e.groups) {
        int ppg = grp.pinspergate;
        // Guards the modulo below against a zero divisor.
        if (ppg <= 0) continue;
        // The physical table may be longer or shorter than gates x pins per gate. With 4 gates of
        // 3 pins and 14 numbers, the first 12 are searched.
        std::size_t slots = std::min(grp.physical.size(), static_cast<std::size_t>(grp.gates) * ppg);
        for (std::size_t k = 0; k < slots; ++k) {
          if (text == grp.physical[k].data()) {
            // The physical numbers run gate after gate, so the remainder is the place within a
            // gate: slot 7 with 3 pins per gate gives 1, the second pin of the third gate.
            std::size_t pos = k % ppg;
            if (pos < grp.logical.size()) put(grp.logical[pos].data());
            return;
          }
        }
      }
      // A part with groups does not fall back on the position when its pin number is not found;
      // the blank stays.
      return;
    }
    if (p < 0 || p >= e.pinspergate || p >= static_cast<int>(e.logical.size())) return;
    put(e.logical[p].data());
    return;
  }
  // Modes 0 and 1: the last entry of the side with that short name decides.
  int defs1 = ndefs1();
  // Mode 1 searches from the border to the end of the table, the other mode from 0 up to the
  // border.
  int from = mode == 1 ? defs1 : 0;
  int to = mode == 1 ? static_cast<int>(g.defs.size()) : defs1;
  auto it = g.defbyname.find(defname ? defname : "");
  if (it == g.defbyname.end()) return;
  // For a name with entries 2, 5 and 9 and the border at 6, mode 0 ends with 5 and mode 1 with 9.
  // If the name has no entry on the wanted side, the blank stays.
  int last = -1;
  for (int32_t e : it->second)
    if (e >= from && e < to) last = e;
  if (last < 0) return;
  const model::DefEntry& d = g.defs[last];
  if (p < 0 || p >= d.numpins || p >= static_cast<int>(d.pinnames.size())) return;
  put(d.pinnames[p].data());
}

int cprptsus(std::FILE* out, const char* name1, const char* name2) {
  const cpmsg::RunSettings& s = cpmsg::settings();
  const model::Graph& g = model::graph();
  const Lists& l = g_state.lists;
  Netl nl[2] = {detail::netl(0, name1), detail::netl(1, name2)};
  Ctx c;
  c.defs1 = ndefs1();
  // Runs backwards so that the first of several equal part names wins: with the same name at 3 and
  // 8, the 8 is stored first and then overwritten by 3.
  if (s.mixed)
    for (int i = static_cast<int>(model::partref().parts.size()) - 1; i >= 0; --i) c.parts[model::partref().parts[i].partname] = i;

  if (!g.schnopkg.empty() || !g.brdnopkg.empty()) {
    std::fprintf(out, "%s\n%s\n%s\n\n", kRule,
                 "         List of Components with Missing Packaging Information:", kRule);
    if (!g.schnopkg.empty()) nopkglist(out, g.schnopkg, false);
    if (!g.brdnopkg.empty()) nopkglist(out, g.brdnopkg, true);
  }
  if (s.mixed && !g.leqbad.empty()) leqlist(out);

  if (!l.suscmp[0].empty() || !l.suscmp[1].empty()) {
    std::fprintf(out, "%s\n          %s %s\n%s\n\n", kRule, "            List of Suspect:",
                 detail::label(), kRule);
    // Netlist1 comes before Netlist2. A failure leaves at once, so the net section below is not
    // written then.
    for (int i = 0; i < 2; ++i)
      if (!l.suscmp[i].empty() && suscmplist(out, c, nl[i], l.suscmp[i], l.limit) != 0) return -1;
  }

  // A note that is due brings out the banner of the net section even when neither netlist has a
  // suspect net.
  bool note = assignnote_due();
  if (!l.susnet[0].empty() || !l.susnet[1].empty() || note) {
    std::fprintf(out, "%s\n          %s %s\n%s\n\n", kRule, "            List of Suspect:",
                 "Nets", kRule);
    if (note) assignnote(out);
    for (int i = 0; i < 2; ++i)
      if (!l.susnet[i].empty() && susnetlist(out, c, nl[i], l.susnet[i], l.limit) != 0) return -1;
  }
  return 0;
}

// Runs the whole report in a fixed order: the vertices are filed first because the header prints
// their counts, the lists follow, and the release comes after the last writer. The result is 0
// even after failures; these are counted in state().failures.
int cprpt(std::FILE* out, const char* name1, const char* name2, const char* prfname,
          void (*after_summary)(std::FILE*)) {
  g_state = State();
  // Counts and reports a failure but does not leave cprpt, so the steps after it still run if
  // cpfatmsg returns. One broken section therefore does not suppress the next.
  auto fail = [](cpmsg::Key key) {
    ++g_state.failures;
    cpmsg::cpfatmsg(key, 1);
  };
  Lists& l = g_state.lists;
  l.limit = kNoLimit;
  const model::Graph& g = model::graph();
  std::FILE* d = dbg3();
  // Uses the smaller of the two counts, so no vertex beyond the stored ones is asked for.
  int nv = g.numvtx < g.vtxstored ? g.numvtx : g.vtxstored;
  for (int v = 0; v < nv; ++v) {
    Vtx rec;
    if (model::ncgetvtx(v, rec, 1) != 0) fail(msgkey::kReportVertexDetailRecordRead);
    // Matched vertices are neither dumped nor filed, so the lists hold just what the comparison
    // left open.
    if (rec.status == model::kMatched) continue;
    if (d && vtxdump(d, v, rec) != 0) fail(msgkey::kReportEdgeDumpFailed);
    if (cpclsvtx(rec, v) != 0) fail(msgkey::kReportVertexReportListsSort);
  }
  cprpthdr(out, name1, name2, prfname, l.nsuscmp, l.nsusnet);
  // An optional hook that may be null. What it writes lands between the summary and the lists.
  if (after_summary) after_summary(out);
  // The test is on the sum of all four counts, while the limit it sets holds for each suspect list
  // by itself. The spare, floating and tagged lists do not look at it.
  if (l.nsuscmp[0] + l.nsuscmp[1] + l.nsusnet[0] + l.nsusnet[1] >= kManySuspects) {
    std::fprintf(out, " Too many Suspect Components and Nets, only the first\n");
    std::fprintf(out, " 50 Componets and Nets of each section will be listed.\n");
    std::fprintf(out, " All Spare Components and Floating Nets will be listed.\n\n");
    l.limit = kShortLimit;
  }
  if (cprptsus(out, name1, name2) != 0) fail(msgkey::kReportSuspectListsWrite);
  if (cprptspr(out, name1, name2, l.spare[0], l.spare[1], l.floating[0], l.floating[1]) != 0)
    fail(msgkey::kReportSpareFloatingExcludedWrite);
  if (cprptmec(out, name1, name2, l.tagged[0], l.tagged[1]) != 0) fail(msgkey::kReportSpareFloatingExcludedWrite);
  // Nothing after this line may use the report lists. The block dump below reads the graph's
  // blocks, which the release does not touch.
  if (cprptfre() != 0) fail(msgkey::kReportReportListsRelease);
  if (d) blkdump(d);
  return 0;
}

}  // namespace cpreport
