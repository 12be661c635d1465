// kesto's page: the header of the run, the summary, the differences pin by
// pin, the drawings of the suspect groups and the report's lists.
#include <algorithm>
#include <memory>
#include <set>
#include <tuple>

#include "tools/page_internal.h"

namespace page {

namespace {

// Pins listed in a part's box that lie on no drawn net.
constexpr std::size_t kOtherPinsShown = 8;
// Groups drawn at the most (the result lists no more).
constexpr std::size_t kGroupsDrawn = 50;

// These words serve both as keys into the result (the sides of a group) and as cell text in the
// tables, so a change of spelling here also changes what is looked up.
const char* const kNetlist[2] = {"netlist1", "netlist2"};
// The short form goes into element ids and their prefixes, such as "n1-part" or "alone-n2". Ids
// are stored and found again by these prefixes, so each place that builds one has to spell it
// alike.
const char* const kSide[2] = {"n1", "n2"};

// The full name wins over the plain one. Rows, figures and tooltips are looked up by this label,
// so the choice matters for links as well as for display.
std::string part_label(View p) {
  std::string f = p["full_name"].str();
  return f.empty() ? p["name"].str() : f;
}
std::string net_label(View n) { return part_label(n); }

// Falls back from number to name to position, and puts the name in brackets only where it adds
// something: number 3 with name A gives "3 (A)", name A alone gives "A", and a pin with neither
// gives its position.
std::string pin_label(View pin) {
  std::string number = pin["number"].str(), name = pin["name"].str();
  if (number.empty()) number = name.empty() ? pin["position"].str() : name;
  return name.empty() || name == number ? number : number + " (" + name + ")";
}

// Holds the lookups that the sections share and the body HTML they append to `out`. The names must
// be set and assign_rows() run before any section, because links are written as the text is built.
// differences() has to come before drawings(), as it creates the rows that parts without
// counterpart link to. The result is read through Views, which point into the JSON, and the
// options are held by reference, so both must outlive this object.
struct Kesto {
  View r;
  const Options& options;
  Anchors ids;
  std::string out;
  std::string names[2];
  // The moved pins by part and pin ("part\npin"), each with its row.
  std::map<std::string, std::string> moved;
  std::set<std::string> alone[2];                   // parts without counterpart
  // The first figure stored for a name is kept, so a part or net that appears in several groups
  // links to the earliest one.
  std::map<std::string, std::string> drawn_in[2];  // "part\n"/"net\n" + name -> figure

  Kesto(View root, const Options& o) : r(root), options(o) {}

  // The row of a part or net of netlist n, "" when none.
  std::string row(int n, bool net, const std::string& name) const {
    // The prefix must match the one assign_rows() registers under. Keeping parts and nets under
    // separate prefixes lets a part and a net of the same name have rows of their own.
    return ids.link(std::string(kSide[n]) + (net ? "-net" : "-part"), name);
  }

  // A part (or net) named as the differences name it: full name,
  // reference designator or instance name.
  static std::vector<std::string> part_keys(View p) {
    // Empty names are left out. Otherwise all parts lacking, say, a reference would share the key
    // "" and link to each other's rows.
    std::vector<std::string> k;
    for (const char* f : {"full_name", "reference", "name"})
      if (!p[f].str().empty()) k.push_back(p[f].str());
    return k;
  }

  // The row ids of the list entries, by netlist and list.
  std::map<std::string, std::vector<std::string>> entry_ids;

  // Gives out the ids of list entries, moved pins and figures ahead of all writing, so that an
  // early table can link to a row or drawing that comes further down the page. It fills
  // `entry_ids`, `moved`, `alone` and `drawn_in`, and is meant to run once: a second run would
  // append to the row ids and add suffixed duplicates.
  void assign_rows() {
    View lists = r["lists"];
    for (int n = 0; n < 2; ++n)
      for (const char* list : {"suspect_parts", "spare_parts", "suspect_nets", "floating_nets"}) {
        // Derived from the list's key: "suspect_nets" and "floating_nets" contain "_nets", the two
        // part lists do not. The suspect list comes before the spare or floating one, so a name
        // found in both links to its suspect row.
        const bool net = std::string(list).find("_nets") != std::string::npos;
        const std::string prefix = std::string(kSide[n]) + (net ? "-net" : "-part");
        View l = lists[list][n];
        // Keyed by side and list run together, such as "n1suspect_parts". lists() builds the same
        // key to fetch the ids back.
        std::vector<std::string>& v = entry_ids[std::string(kSide[n]) + list];
        for (std::size_t i = 0; i < l.size(); ++i) {
          // One id is pushed per entry, even for a repeated name, so that position i here stays
          // the position of entry i in the list.
          v.push_back(ids.add(prefix, net ? net_label(l[i]) : part_label(l[i])));
          // Other sections may name the part by its reference or its plain name instead of its
          // label. The aliases lead those spellings to the same row, and a spelling that already
          // has a row keeps it.
          for (const std::string& k : part_keys(l[i])) ids.alias(prefix, k, v.back());
        }
      }
    View d = r["differences"];
    View mp = d["moved_pins"];
    // Rows are numbered from 1 by their place in the list. The line break between part and pin
    // keeps pairs apart that would run together otherwise: part "U1" pin "12" and part "U11" pin
    // "2" give different keys.
    for (std::size_t i = 0; i < mp.size(); ++i)
      moved.emplace(mp[i]["part"].str() + '\n' + mp[i]["pin"].str(), ids.add("moved", std::to_string(i + 1)));
    for (int n = 0; n < 2; ++n) {
      View w = d["without_counterpart"][n];
      for (std::size_t i = 0; i < w.size(); ++i) alone[n].insert(w[i].str());
    }
    View groups = r["suspect_groups"]["groups"];
    // The limit is the same as in drawings(), so a figure id exists exactly for the groups that
    // get a figure. Without it, names in later groups would link to figures that are not on the
    // page.
    for (std::size_t k = 0; k < groups.size() && k < kGroupsDrawn; ++k) {
      std::string fig = ids.add("group", std::to_string(k + 1));
      for (int n = 0; n < 2; ++n) {
        View side = groups[k][kNetlist[n]];
        for (std::size_t i = 0; i < side["parts"].size(); ++i)
          for (const std::string& key : part_keys(side["parts"][i])) drawn_in[n].emplace("part\n" + key, fig);
        for (std::size_t i = 0; i < side["nets"].size(); ++i) {
          // Nets are stored under both their label and their plain name, since the lookups may
          // come with either.
          drawn_in[n].emplace("net\n" + net_label(side["nets"][i]), fig);
          drawn_in[n].emplace("net\n" + side["nets"][i]["name"].str(), fig);
        }
      }
    }
  }

  // Returns "" when the name is in no drawn group, which callers take as the sign to link to a
  // list row instead or to leave the link out.
  std::string drawing_of(int n, bool net, const std::string& name) const {
    auto it = drawn_in[n].find(std::string(net ? "net\n" : "part\n") + name);
    return it == drawn_in[n].end() ? "" : it->second;
  }

  // ---- header ------------------------------------------------------------------

  std::vector<Fact> facts(std::string& verdict_class) const {
    std::vector<Fact> f;
    f.push_back({"Netlist1", esc(names[0])});
    f.push_back({"Netlist2", esc(names[1])});
    std::string how = r["mixed"].flag()        ? "a schematic against a board"
                      : r["with_names"].flag() ? "by connections and names (-N)"
                                               : "by connections";
    f.push_back({"Compared", esc(how)});
    std::string date = r["date"].str();
    f.push_back({"Date", esc(date.empty() ? options.fallback_date : date)});
    const bool same = r["equivalent"].flag();
    // An absent exit code becomes -1, which matches none of the cases below and leaves the "Exit
    // code" fact out of the header.
    const long code = r["exit_code"].num(-1);
    View sum = r["summary"];
    std::string verdict;
    // Tested before equivalence, so an undecided proof is shown as doubt whatever the `equivalent`
    // field says.
    if (code == 3) {
      verdict_class = "doubt";
      verdict = "Undecided: nothing else differs, but the proof of some matched blocks ran out of trials";
    } else if (same) {
      verdict_class = "same";
      verdict = r["differences"].is_object()
                    ? "Equivalent: no pin moved, every component has its counterpart and no attribute changed"
                    : "Equivalent: nothing is suspect, and the spare parts and floating nets are as many on each side";
    } else {
      verdict_class = "differ";
      verdict = "The netlists differ: ";
      std::string what;
      // What the differences list, where the result has them; else the
      // suspect counts of the comparison.
      View d = r["differences"];
      // Without a differences object these sizes all read as 0, which leads on to the suspect
      // counts below. With 2 moved pins and 1 changed attribute the text becomes "2 moved pins, 1
      // changed attribute".
      const long changes[] = {static_cast<long>(d["moved_pins"].size()),
                              static_cast<long>(d["without_counterpart"][0].size() +
                                                d["without_counterpart"][1].size()),
                              static_cast<long>(d["changed_attributes"].size())};
      const std::pair<const char*, const char*> kinds[] = {{"moved pin", "moved pins"},
                                                           {"component without counterpart",
                                                            "components without counterpart"},
                                                           {"changed attribute", "changed attributes"}};
      for (int k = 0; k < 3; ++k)
        if (changes[k] > 0) what += (what.empty() ? "" : ", ") + count_of(changes[k], kinds[k].first, kinds[k].second);
      // Also reached when the differences are there but their three lists are empty. A kind is
      // skipped when both sides count 0; 3 against 0 still reads "3 suspect parts in netlist1 and
      // 0 in netlist2".
      if (what.empty())
        for (auto [key, one, many] : {std::tuple{"suspect_parts", "suspect part", "suspect parts"},
                                      std::tuple{"suspect_nets", "suspect net", "suspect nets"}}) {
          long a = sum[key][0].num(), b = sum[key][1].num();
          if (a + b == 0) continue;
          if (!what.empty()) what += ", ";
          what += count_of(a, one, many) + " in netlist1 and " + std::to_string(b) + " in netlist2";
        }
      // Gets here with nothing listed in the differences and no suspect part or net counted on
      // either side, so a result that has differences is put down to the proof. One without them
      // falls through to the spare parts and floating nets.
      if (what.empty() && d.is_object()) what = "the proof disproved a matched group";
      verdict += what.empty() ? "the spare parts or the floating nets are not the same on both sides" : what;
    }
    f.push_back({"Verdict", "<span class=\"verdict\">" + esc(verdict) + "</span>"});
    if (code >= 0) {
      std::string meaning = code == 0 && !same ? " (a run without -D or -V ends with 0 whatever it found)"
                            : code == 1        ? " (the differences file could not be written)"
                            : code == 2        ? " (the netlists differ)"
                            : code == 3        ? " (only an undecided proof)"
                                               : "";
      f.push_back({"Exit code", std::to_string(code) + esc(meaning)});
    }
    return f;
  }

  // ---- sections ------------------------------------------------------------------

  void summary() {
    out += "<h2 id=\"summary\">Summary</h2>\n";
    Table t;
    t.id = "summary-counts";
    // Keeps the totals in view while the filter box narrows the other tables.
    t.filtered = false;
    // The names go in unescaped because column titles are plain text to the table, unlike cells,
    // which are HTML and need esc().
    t.head = {"", "Netlist1 " + names[0], "Netlist2 " + names[1]};
    // A schematic against a board counts the schematic's gates and the
    // board's parts, and the suspect and spare gates of both.
    const bool mixed = r["mixed"].flag();
    const std::pair<const char*, const char*> rows[] = {
        {"parts", mixed ? "Gates (schematic), parts (board)" : "Parts"},
        {"nets", "Nets"},
        {"suspect_parts", mixed ? "Suspect gates" : "Suspect parts"},
        {"suspect_nets", "Suspect nets"},
        {"spare_parts", mixed ? "Spare gates" : "Spare parts"},
        {"floating_nets", "Floating nets"}};
    View sum = r["summary"];
    for (auto [key, title] : rows)
      t.rows.push_back({"", {esc(title), sum[key][0].str(), sum[key][1].str()}});
    write_table(out, t);
  }

  // Tells three cases apart: the `pin` flag is not set, so the part has no such pin on this side;
  // the pin exists but its net is absent or null; or it lies on a net, which is linked when it has
  // a row.
  std::string pin_end(int n, View end) const {
    if (!end["pin"].flag()) return "no such pin";
    std::string net = end["net"].str();
    if (!end["net"].present()) return "unconnected";
    return "on " + linked(row(n, true, net), net);
  }

  // Writes nothing when the result has no differences object, in step with the navigation link in
  // kesto_page(). Besides writing, it registers the "alone-" row ids that side_of() looks up
  // later.
  void differences() {
    View d = r["differences"];
    if (!d.is_object()) return;
    out += "<h2 id=\"differences\">Differences pin by pin</h2>\n";
    View mp = d["moved_pins"];
    long without = d["without_counterpart"][0].size() + d["without_counterpart"][1].size();
    std::string counts = count_of(static_cast<long>(mp.size()), "moved pin", "moved pins") + ", " +
                         count_of(without, "component without counterpart", "components without counterpart");
    for (const std::string& key : d.keys())
      if (key != "moved_pins" && key != "without_counterpart" && d[key.c_str()].is_array()) {
        std::string what = key;
        std::replace(what.begin(), what.end(), '_', ' ');
        // The lists are named in the plural ("changed attributes"): one is singular.
        const long n = static_cast<long>(d[key.c_str()].size());
        // One entry of "changed_attributes" thus reads "1 changed attribute", while two keep the
        // plural.
        if (n == 1 && what.size() > 1 && what.back() == 's') what.pop_back();
        counts += ", " + std::to_string(n) + " " + what;
      }
    out += "<p>" + esc(counts) + "</p>\n";

    out += "<h3>Moved pins</h3>\n";
    Table t;
    t.id = "moved-pins";
    t.head = {"Part", "Pin", "Netlist1", "Netlist2"};
    t.empty_text = "No pin moved.";
    for (std::size_t i = 0; i < mp.size(); ++i) {
      View m = mp[i];
      std::string part = m["part"].str();
      // The part of a moved pin is named as in netlist 1, so both the figure and the fallback row
      // are looked up on side 0.
      std::string fig = drawing_of(0, false, part);
      std::string name = m["name"].str(), pin = m["pin"].str();
      std::string pintext = name.empty() || name == pin ? pin : pin + " (" + name + ")";
      auto it = moved.find(part + '\n' + pin);
      t.rows.push_back({it == moved.end() ? "" : it->second,
                        {linked(fig.empty() ? row(0, false, part) : fig, part), esc(pintext),
                         pin_end(0, m["netlist1"]), pin_end(1, m["netlist2"])}});
    }
    write_table(out, t);

    out += "<h3>Components without counterpart</h3>\n";
    Table w;
    w.id = "without-counterpart";
    w.head = {"Part", "In", "No counterpart in"};
    w.empty_text = "Every component has a counterpart.";
    for (int n = 0; n < 2; ++n) {
      View l = d["without_counterpart"][n];
      for (std::size_t i = 0; i < l.size(); ++i) {
        std::string part = l[i].str();
        std::string fig = drawing_of(n, false, part);
        // The id is created here, under "alone-n1" or "alone-n2". A part's box in the drawings can
        // link to this row because side_of() runs afterwards.
        w.rows.push_back({ids.add(std::string("alone-") + kSide[n], part),
                          {linked(fig.empty() ? row(n, false, part) : fig, part), kNetlist[n],
                           kNetlist[1 - n]}});
      }
    }
    write_table(out, w);
    // Lists the page does not know by name, as they come.
    for (const std::string& key : d.keys()) {
      if (key == "moved_pins" || key == "without_counterpart") continue;
      other_list(key, d[key.c_str()], "diff-");
    }
  }

  // Chooses the layout from the shape of the value: an object gives a table per key, a pair of
  // lists one table with a column for the netlist, any other list a single table. Anything else
  // writes nothing. The prefix keeps table ids of different callers apart.
  void other_list(const std::string& key, View v, const char* prefix) {
    if (v.is_object()) {
      // An object of lists: one table each.
      for (const std::string& k : v.keys()) {
        out += "<h3>" + esc(words(key) + ": " + words(k)) + "</h3>\n";
        write_table(out, generic_table(prefix + key + "-" + k, v[k.c_str()]));
      }
      return;
    }
    if (!v.is_array()) return;
    out += "<h3>" + esc(words(key)) + "</h3>\n";
    // A pair of lists, one per netlist, or one list.
    if (v.size() == 2 && v[0].is_array() && v[1].is_array()) {
      Table t;
      t.id = prefix + key;
      for (int n = 0; n < 2; ++n) {
        Table g = generic_table("", v[n]);
        // The columns come from the first side whose table has any, so an empty list for netlist 1
        // does not leave the table without titles.
        if (t.head.empty()) t.head = g.head;
        for (Table::Row& row : g.rows) {
          // Brings the row to the width of the head, so that the netlist's name pushed next falls
          // in the last column.
          row.cells.resize(t.head.size());
          row.cells.push_back(kNetlist[n]);
          t.rows.push_back(row);
        }
      }
      // Added after the loop because the loop uses the size of the head as the number of data
      // columns.
      t.head.push_back("Netlist");
      write_table(out, t);
      return;
    }
    write_table(out, generic_table(prefix + key, v));
  }

  // ---- drawings ------------------------------------------------------------------

  DrawSide side_of(int n, View side) const {
    DrawSide ds;
    ds.title = (n == 0 ? "Netlist1: " : "Netlist2: ") + names[n];
    View nets = side["nets"], parts = side["parts"];
    // Parallel to the side's nets: element i counts the listed pins on net i.
    std::vector<long> drawn(nets.size(), 0);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      View p = parts[i];
      DrawPart dp;
      dp.name = part_label(p);
      dp.definition = p["definition"].str();
      dp.suspect = p["suspect"].flag();
      std::vector<std::string> keys = part_keys(p);
      // Drawer remembers where a part of netlist 1 stands under this key and looks it up by the
      // counterpart's name for netlist 2. A counterpart spelled otherwise still gets drawn, but
      // takes its place by turns instead of facing its partner.
      dp.key = p["reference"].str().empty() ? p["name"].str() : p["reference"].str();
      dp.counterpart = p["counterpart"].str();
      for (const std::string& k : keys) dp.alone = dp.alone || alone[n].count(k) > 0;
      std::size_t others = 0;
      View pins = p["pins"];
      long listed = 0;
      for (std::size_t k = 0; k < pins.size(); ++k) {
        View pin = pins[k];
        long net = pin["drawn"].num(-1);
        // An index past the end is treated as no drawn net, which keeps the count below inside
        // `drawn`.
        if (net >= static_cast<long>(nets.size())) net = -1;
        // The counter moves only for pins on no drawn net, so pins on drawn nets are listed
        // however many there are. Of 3 drawn and 17 other pins, 11 get a row; with a pin count of
        // 20 the box then says "and 9 more pins".
        if (net < 0 && others++ >= kOtherPinsShown) continue;
        DrawPin dpin;
        dpin.label = pin_label(pin);
        dpin.net = static_cast<int>(net);
        if (net >= 0) ++drawn[net];
        std::string on = pin["net_full_name"].str().empty() ? pin["net"].str() : pin["net_full_name"].str();
        if (net < 0) dpin.net_text = pin["net"].present() ? on : "";
        // A moved pin is named by its part in netlist 1: in netlist 2 it is
        // the counterpart's pin.
        std::vector<std::string> named = keys;
        // For example, pin 1 of a part whose counterpart is U2 is looked up as U2's pin 1, not
        // under the part's own name in netlist 2.
        if (n == 1 && p["counterpart"].present()) named = {p["counterpart"].str()};
        for (const std::string& k2 : named)
          for (const char* f : {"number", "name", "position"}) {
            // The differences may give the pin by number, name or position, so each is tried and
            // the first hit decides the link. Empty fields are passed over so that they cannot
            // match an entry without a pin.
            auto it = moved.find(k2 + '\n' + pin[f].str());
            if (it != moved.end() && !pin[f].str().empty() && !dpin.moved) {
              dpin.moved = true;
              dpin.link = it->second;
            }
          }
        dpin.tooltip = dp.name + " pin " + dpin.label + (pin["net"].present() ? " on " + on : " unconnected");
        dp.pins.push_back(dpin);
        ++listed;
      }
      // Held at 0 so that a missing or too small pin count does not give a negative remainder.
      dp.more_pins = std::max(0L, p["pin_count"].num() - listed);
      // A part links to its row in the lists, else to its row without
      // counterpart or of its first moved pin.
      for (const std::string& k : keys) {
        // Tried for each spelling of the name in turn; the first row found stays, because later
        // steps fill the link only while it is empty.
        if (dp.link.empty()) dp.link = row(n, false, k);
        if (dp.link.empty()) dp.link = ids.link(std::string("alone-") + kSide[n], k);
      }
      for (const DrawPin& pin : dp.pins)
        if (dp.link.empty()) dp.link = pin.link;
      ds.parts.push_back(dp);
    }
    for (std::size_t i = 0; i < nets.size(); ++i) {
      DrawNet dn;
      dn.name = net_label(nets[i]);
      dn.link = row(n, true, dn.name);
      // Pins of parts outside the group, and any not listed in a box, make up the remainder: a net
      // with 12 pins of which 5 are listed says "and 7 more".
      dn.more = std::max(0L, nets[i]["pins"].num() - drawn[i]);
      ds.nets.push_back(dn);
    }
    return ds;
  }

  std::string side_note(int n, View side) const {
    long np = side["parts"].size(), nn = side["nets"].size();
    std::string s = std::string(kNetlist[n]) + ": " + count_of(nn, "net", "nets") + ", " +
                    count_of(np, "part", "parts");
    // Missing totals read as 0 and make these negative, which counts as nothing left out. With 75
    // parts in all, 60 of them given, and every net given, the note says "0 more nets and 15 more
    // parts".
    long lp = side["all_parts"].num() - np, ln = side["all_nets"].num() - nn;
    if (lp > 0 || ln > 0)
      s += " (not drawn: " + count_of(std::max(0L, ln), "more net", "more nets") + " and " +
           count_of(std::max(0L, lp), "more part", "more parts") + ")";
    return s;
  }

  void drawings() {
    View sg = r["suspect_groups"];
    View groups = sg["groups"];
    if (!sg.is_object()) return;
    out += "<h2 id=\"drawings\">Suspect groups</h2>\n";
    // The stated count may exceed the groups listed, and then the text says how many of them are
    // drawn. Without a count, the number of listed groups stands in for it.
    long count = sg["count"].num(static_cast<long>(groups.size()));
    std::size_t drawn = std::min(groups.size(), kGroupsDrawn);
    if (count == 0) {
      out += "<p class=\"none\">Nothing is suspect: there is nothing to draw.</p>\n";
      return;
    }
    out += "<p>Each group is the suspect nets and parts that hang together through shared pins, with the "
           "parts on those nets, drawn for both netlists side by side (at most 60 parts and 60 nets a group). ";
    if (static_cast<long>(drawn) < count)
      out += "<span class=\"mark\">The first " + std::to_string(drawn) + " of " + std::to_string(count) +
             " groups are drawn;</span> the tables below list every suspect part and net.";
    else
      out += count_of(count, "group", "groups") + ".";
    out += "</p>\n<ul class=\"legend\">"
           "<li><span class=\"sw part\"></span>part with its pins</li>"
           "<li><span class=\"sw suspect\"></span>suspect part</li>"
           "<li><span class=\"sw net\"></span>suspect net</li>"
           "<li><span class=\"sw line\"></span>pin on a net</li>"
           "<li><span class=\"sw moved\"></span><span class=\"sw line moved\"></span>"
           "moved pin, part without counterpart</li></ul>\n";
    if (!r["differences"].is_object())
      out += "<p class=\"note\">Moved pins are marked when the run had -D.</p>\n";
    std::unique_ptr<Drawer> drawer;
    // One Drawer, and with it one Graphviz context, serves all the groups. With drawing switched
    // off none is made, and each figure keeps its caption with "Not drawn." under it.
    if (options.draw) drawer = std::make_unique<Drawer>();
    for (std::size_t k = 0; k < drawn; ++k) {
      View grp = groups[k];
      // Fetches the id assign_rows() gave to this group number, which links elsewhere on the page
      // already use. It also prefixes the ids inside the SVG, keeping those of different groups
      // apart.
      std::string fig = ids.link("group", std::to_string(k + 1));
      std::string caption = "Group " + std::to_string(k + 1);
      out += "<figure id=\"" + fig + "\"><figcaption>" + esc(caption) + " <span class=\"note\">" +
             esc(side_note(0, grp["netlist1"]) + "; " + side_note(1, grp["netlist2"])) + "</span></figcaption>\n";
      // Netlist 1 must come first: Drawer places the parts of the second side by where their
      // counterparts stand in the first.
      DrawSide sides[2] = {side_of(0, grp["netlist1"]), side_of(1, grp["netlist2"])};
      std::string svg = drawer ? drawer->draw(fig, caption, sides) : "";
      // An empty drawing stands for a failure in Graphviz as well as for no drawer. Either way the
      // group gets a line of text and the page goes on.
      if (svg.empty()) {
        out += "<p class=\"none\">" + esc(drawer ? "The drawing could not be made." : "Not drawn.") + "</p>\n";
      } else {
        out += svg;
      }
      out += "</figure>\n";
    }
  }

  // ---- lists ---------------------------------------------------------------------

  std::string pins_of_part(int n, View pins) const {
    std::string s;
    for (std::size_t i = 0; i < pins.size(); ++i) {
      View p = pins[i];
      if (!s.empty()) s += ", ";
      std::string net = p["net"].str();
      // The link is looked up by the plain net name while the full name is shown; the aliases from
      // assign_rows() make the plain name lead to the row.
      s += esc(pin_label(p)) + " = " +
           (p["net"].present() ? linked(row(n, true, net), p["net_full_name"].str().empty() ? net
                                                                                          : p["net_full_name"].str())
                               : std::string("nothing"));
    }
    return s;
  }

  std::string pins_of_net(int n, View pins) const {
    std::string s;
    for (std::size_t i = 0; i < pins.size(); ++i) {
      View p = pins[i];
      if (!s.empty()) s += ", ";
      std::string part = p["part_full_name"].str().empty() ? p["part"].str() : p["part_full_name"].str();
      std::string id = row(n, false, part);
      // A pin may carry a full name under which no row was registered, so the plain part name is
      // tried before giving up the link.
      if (id.empty()) id = row(n, false, p["part"].str());
      s += linked(id, part) + "." + esc(pin_label(p));
    }
    return s;
  }

  void lists() {
    View l = r["lists"];
    const char* what[] = {"suspect_parts", "suspect_nets", "spare_parts", "floating_nets"};
    const char* titles[] = {"Suspect parts", "Suspect nets", "Spare parts", "Floating nets"};
    for (int w = 0; w < 4; ++w) {
      out += std::string("<h2 id=\"") + what[w] + "\">" + titles[w] + "</h2>\n";
      bool net = w == 1 || w == 3;
      for (int n = 0; n < 2; ++n) {
        out += "<h3>" + esc(std::string(n == 0 ? "Netlist1 " : "Netlist2 ") + names[n]) + "</h3>\n";
        View list = l[what[w]][n];
        Table t;
        t.id = std::string(kSide[n]) + "-" + what[w];
        t.empty_text = "none";
        if (net) t.head = {"Net", "Sheet or board", "Pins"};
        else t.head = {"Part", "Definition", "Reference", "Sheet or board", "Pins"};
        // The ids were handed out in assign_rows() from the same lists in the same order, so entry
        // i takes id i. New ones made here would not match the links already written above.
        const std::vector<std::string>& rowids = entry_ids[std::string(kSide[n]) + what[w]];
        for (std::size_t i = 0; i < list.size() && i < rowids.size(); ++i) {
          View e = list[i];
          std::string name = net ? net_label(e) : part_label(e);
          std::string fig = drawing_of(n, net, name);
          // The figure is looked up by label first and by plain name second, as the group may name
          // the item differently from the list.
          if (fig.empty()) fig = drawing_of(n, net, e["name"].str());
          std::string cell = esc(name);
          if (!fig.empty()) cell += " <a class=\"note\" href=\"#" + fig + "\">drawing</a>";
          Table::Row row_;
          row_.id = rowids[i];
          if (net)
            row_.cells = {cell, esc(e["parent"].str()), pins_of_net(n, e["pins"])};
          else
            row_.cells = {cell, esc(e["definition"].str()), esc(e["reference"].str()), esc(e["parent"].str()),
                          pins_of_part(n, e["pins"])};
          t.rows.push_back(row_);
        }
        write_table(out, t);
      }
    }
  }
  void proof() {
    View p = r["proof"];
    if (!p.is_array()) return;
    out += "<h2 id=\"proof\">Proof of the blocks matched by balance</h2>\n";
    Table t;
    t.id = "proof-groups";
    t.head = {"Verdict", "Trials", "Netlist1", "Netlist2"};
    t.empty_text = "No block was matched by balance.";
    auto members = [](View m) {
      std::string s;
      // The members are joined first and escaped as a whole; the comma and the blank come through
      // that unchanged.
      for (std::size_t i = 0; i < m.size(); ++i) s += (i ? ", " : "") + m[i].str();
      return esc(s);
    };
    for (std::size_t i = 0; i < p.size(); ++i)
      t.rows.push_back({"", {esc(p[i]["verdict"].str()), p[i]["trials"].str(), members(p[i]["netlist1"]),
                             members(p[i]["netlist2"])}});
    write_table(out, t);
  }
};

}  // namespace

// Needs just the netlists and the summary; without them it returns false and leaves `html` alone.
// Other missing fields read as empty, so their sections shrink or drop out.
bool kesto_page(View root, const Options& options, std::string& html) {
  if (!root["netlists"].is_array() || !root["summary"].is_object()) return false;
  Kesto k(root, options);
  k.names[0] = root["netlists"][0].str();
  k.names[1] = root["netlists"][1].str();
  k.assign_rows();
  std::string verdict_class;
  std::vector<Fact> facts = k.facts(verdict_class);
  k.out += "<nav><a href=\"#summary\">Summary</a>";
  // The conditions on these links mirror the ones under which the sections write their headings.
  // Change them together, or the navigation points at headings that are not there.
  if (root["differences"].is_object()) k.out += "<a href=\"#differences\">Differences</a>";
  if (root["packaging"].present()) k.out += "<a href=\"#packaging\">Packaging</a>";
  if (root["suspect_groups"].is_object()) k.out += "<a href=\"#drawings\">Suspect groups</a>";
  k.out += "<a href=\"#suspect_parts\">Suspect parts</a><a href=\"#suspect_nets\">Suspect nets</a>"
           "<a href=\"#spare_parts\">Spare parts</a><a href=\"#floating_nets\">Floating nets</a>";
  if (root["proof"].is_array()) k.out += "<a href=\"#proof\">Proof</a>";
  k.out += "</nav>\n<main>\n";
  k.summary();
  k.differences();
  if (root["packaging"].present()) {
    k.out += "<h2 id=\"packaging\">Packaging the board uses</h2>\n";
    View p = root["packaging"];
    if (p.is_array()) write_table(k.out, generic_table("packaging-list", p));
    else k.other_list("packaging", p, "");
  }
  k.drawings();
  k.lists();
  k.proof();
  k.out += "</main>\n";
  html = frame("kesto: " + k.names[0] + " against " + k.names[1], verdict_class, facts, k.out);
  return true;
}

}  // namespace page
