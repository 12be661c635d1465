// The drawings of the suspect groups, laid out and rendered to SVG by
// Graphviz in process (its dot layout and its core SVG renderer, linked in
// and named to the library, so no configuration or plugin search is read).
//
// Each side becomes a graph of its own: a part is a box with a row per pin
// (the pins towards the nets), a net a rounded box, a pin on a net a line.
// Parts stand left and right of the nets by turns. The two SVG drawings are
// put side by side into one inline SVG with the netlist's name over each.
#include <graphviz/gvc.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "tools/page_internal.h"

extern "C" {
extern gvplugin_library_t gvplugin_dot_layout_LTX_library;
extern gvplugin_library_t gvplugin_core_LTX_library;
}

// Graphviz's parser of HTML-like labels keeps a few bytes of each label's
// font stack (its own leak, not ours; the graphs and layouts are freed):
// the leak checker of the sanitizer builds is told to pass over what
// libgvc keeps.
#if defined(__SANITIZE_ADDRESS__)
#define PAGE_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PAGE_LEAK_CHECKED 1
#endif
#endif
#ifdef PAGE_LEAK_CHECKED
extern "C" const char* __lsan_default_suppressions() { return "leak:libgvc.so\n"; }
#endif

namespace page {

namespace {

constexpr const char* kMark = "#d9480f";       // moved pins, parts without counterpart
constexpr const char* kMarkFill = "#ffd8a8";
constexpr const char* kSuspectFill = "#fff3bf";
constexpr const char* kPartFill = "#f1f3f5";
constexpr const char* kLine = "#495057";
constexpr double kGap = 36;       // between the two sides
constexpr double kTitle = 20;     // the line of a side's title
constexpr double kScale = 1.3;    // shown size against Graphviz's points (the page narrows it to fit)

// A DOT quoted string of text (the text goes through Graphviz's escapes:
// a backslash is doubled).
std::string quoted(const std::string& s) {
  std::string o = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') o += '\\';
    if (c < 0x20 || c == 0x7f) c = ' ';
    o += static_cast<char>(c);
  }
  return o + "\"";
}

// The number after name=" in an SVG start tag ("143pt" -> 143).
double svg_size(const std::string& tag, const char* name) {
  std::size_t p = tag.find(std::string(name) + "=\"");
  if (p == std::string::npos) return 0;
  return std::strtod(tag.c_str() + p + std::string(name).size() + 2, nullptr);
}

struct Rendered {
  std::string inner;  // the elements inside Graphviz's <svg>
  double width = 0, height = 0;
};

// Graphviz's SVG without what a page must not carry: its prologue and
// document type (which names a host), its comments, its titles and its own
// <svg> element.
bool strip(const char* data, unsigned len, Rendered& r) {
  std::string s(data, len);
  std::size_t start = s.find("<svg");
  std::size_t open_end = start == std::string::npos ? start : s.find('>', start);
  std::size_t end = s.rfind("</svg>");
  if (open_end == std::string::npos || end == std::string::npos || end < open_end) return false;
  std::string tag = s.substr(start, open_end - start);
  r.width = svg_size(tag, "width");
  r.height = svg_size(tag, "height");
  std::string body = s.substr(open_end + 1, end - open_end - 1);
  r.inner.clear();
  r.inner.reserve(body.size());
  for (std::size_t i = 0; i < body.size();) {
    if (body.compare(i, 4, "<!--") == 0) {
      std::size_t c = body.find("-->", i + 4);
      i = c == std::string::npos ? body.size() : c + 3;
      continue;
    }
    // Titles name Graphviz's own nodes ("p0", "n1"); the tooltips name the parts.
    if (body.compare(i, 7, "<title>") == 0) {
      std::size_t c = body.find("</title>", i + 7);
      i = c == std::string::npos ? body.size() : c + 8;
      continue;
    }
    // Graphviz writes every '-' as a character reference; ids read plainer without.
    if (body.compare(i, 5, "&#45;") == 0) {
      r.inner += '-';
      i += 5;
      continue;
    }
    r.inner += body[i++];
  }
  return r.width > 0 && r.height > 0;
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

}  // namespace

struct Drawer::Context {
  GVC_t* gvc = nullptr;
  lt_symlist_t builtins[3] = {{"gvplugin_dot_layout_LTX_library", &gvplugin_dot_layout_LTX_library},
                              {"gvplugin_core_LTX_library", &gvplugin_core_LTX_library},
                              {nullptr, nullptr}};
};

Drawer::Drawer() : c_(std::make_unique<Context>()) {
  // Graphviz's warnings (an unknown font, a label it mends) would only
  // clutter the tool's error output.
  agseterr(AGMAX);
  c_->gvc = gvContextPlugins(c_->builtins, 0);
}

Drawer::~Drawer() {
  if (c_->gvc) gvFreeContext(c_->gvc);
}

namespace {

// The DOT text of one side; `left` says for each part whether it stands
// left of the nets.
std::string dot_of(const std::string& id, const DrawSide& side, const std::vector<bool>& left) {
  std::string d = "digraph side {\n";
  d += "graph [rankdir=LR, nodesep=0.14, ranksep=0.7, pad=0.06, id=" + quoted(id) + "];\n";
  d += "node [fontname=\"Courier\", fontsize=9, shape=plain];\n";
  d += std::string("edge [dir=none, penwidth=1.1, color=\"") + kLine + "\"];\n";
  for (std::size_t i = 0; i < side.nets.size(); ++i) {
    const DrawNet& n = side.nets[i];
    std::string label = "<B>" + esc(n.name) + "</B>";
    if (n.more > 0) label += "<BR/><FONT POINT-SIZE=\"8\">and " + std::to_string(n.more) + " more</FONT>";
    d += "n" + std::to_string(i) + " [id=" + quoted(id + "-n" + std::to_string(i)) +
         ", class=\"net\", shape=box, style=\"rounded,filled\", fillcolor=\"#e7f5ff\", color=\"#1c7ed6\"" +
         ", margin=\"0.08,0.03\", tooltip=" + quoted(n.name);
    if (!n.link.empty()) d += ", href=" + quoted("#" + n.link);
    d += ", label=<" + label + ">];\n";
  }
  for (std::size_t i = 0; i < side.parts.size(); ++i) {
    const DrawPart& p = side.parts[i];
    std::string t = std::string("<TABLE BORDER=\"") + (p.alone ? "3" : "1") + "\" CELLBORDER=\"1\" " +
                    "CELLSPACING=\"0\" CELLPADDING=\"2\" BGCOLOR=\"white\" COLOR=\"" +
                    (p.alone ? kMark : kLine) + "\">";
    t += std::string("<TR><TD BGCOLOR=\"") + (p.suspect ? kSuspectFill : kPartFill) + "\"><B>" + esc(p.name) +
         "</B>";
    if (!p.definition.empty()) t += "<BR/><FONT POINT-SIZE=\"8\">" + esc(p.definition) + "</FONT>";
    t += "</TD></TR>";
    const char* align = left[i] ? "RIGHT" : "LEFT";
    for (std::size_t k = 0; k < p.pins.size(); ++k) {
      const DrawPin& pin = p.pins[k];
      std::string text = esc(pin.label);
      if (pin.net < 0)
        text = left[i] ? "<FONT COLOR=\"#868e96\">" + esc(pin.net_text.empty() ? "-" : pin.net_text) +
                             " </FONT>" + text
                       : text + "<FONT COLOR=\"#868e96\"> " +
                             esc(pin.net_text.empty() ? "-" : pin.net_text) + "</FONT>";
      t += "<TR><TD PORT=\"k" + std::to_string(k) + "\" ALIGN=\"" + align + "\"";
      if (pin.moved) t += std::string(" BGCOLOR=\"") + kMarkFill + "\" COLOR=\"" + kMark + "\"";
      t += ">" + text + "</TD></TR>";
    }
    if (p.more_pins > 0)
      t += "<TR><TD><FONT POINT-SIZE=\"8\">and " + count_of(p.more_pins, "more pin", "more pins") +
           "</FONT></TD></TR>";
    t += "</TABLE>";
    std::string cls = std::string("part") + (p.suspect ? " suspect" : "") + (p.alone ? " alone" : "");
    d += "p" + std::to_string(i) + " [id=" + quoted(id + "-p" + std::to_string(i)) + ", class=\"" + cls +
         "\", tooltip=" + quoted(p.name);
    if (!p.link.empty()) d += ", href=" + quoted("#" + p.link);
    d += ", label=<" + t + ">];\n";
  }
  for (std::size_t i = 0; i < side.parts.size(); ++i) {
    const DrawPart& p = side.parts[i];
    for (std::size_t k = 0; k < p.pins.size(); ++k) {
      const DrawPin& pin = p.pins[k];
      if (pin.net < 0 || pin.net >= static_cast<int>(side.nets.size())) continue;
      std::string port = "p" + std::to_string(i) + ":k" + std::to_string(k);
      std::string net = "n" + std::to_string(pin.net);
      d += left[i] ? port + ":e -> " + net : net + " -> " + port + ":w";
      d += " [id=" + quoted(id + "-e" + std::to_string(i) + "-" + std::to_string(k)) + ", class=\"pin" +
           (pin.moved ? " moved" : "") + "\", tooltip=" + quoted(pin.tooltip);
      if (pin.moved) d += std::string(", color=\"") + kMark + "\", penwidth=2.6";
      if (!pin.link.empty()) d += ", href=" + quoted("#" + pin.link);
      d += "];\n";
    }
  }
  return d + "}\n";
}

}  // namespace

std::string Drawer::draw(const std::string& id, const std::string& caption, const DrawSide sides[2]) {
  if (!c_->gvc) return "";
  // Parts left and right of the nets by turns; a part of netlist 2 stands
  // where its counterpart of netlist 1 stands.
  std::vector<bool> left[2];
  std::map<std::string, bool> place;
  for (int n = 0; n < 2; ++n) {
    std::size_t turn = 0;
    for (const DrawPart& p : sides[n].parts) {
      auto it = n == 1 ? place.find(p.counterpart) : place.end();
      bool l = it != place.end() ? it->second : turn++ % 2 == 0;
      if (n == 0) place.emplace(p.key, l);
      left[n].push_back(l);
    }
  }
  Rendered r[2];
  for (int n = 0; n < 2; ++n) {
    if (sides[n].parts.empty() && sides[n].nets.empty()) {
      r[n].width = 170;
      r[n].height = 30;
      r[n].inner = "<text x=\"6\" y=\"20\" font-size=\"11\" fill=\"#868e96\">nothing suspect here</text>";
      continue;
    }
    std::string side_id = id + (n == 0 ? "-a" : "-b");
    std::string dot = dot_of(side_id, sides[n], left[n]);
    Agraph_t* g = agmemread(dot.c_str());
    if (!g) return "";
    bool ok = gvLayout(c_->gvc, g, "dot") == 0;
    char* data = nullptr;
    unsigned int len = 0;
    ok = ok && gvRenderData(c_->gvc, g, "svg", &data, &len) == 0 && data && strip(data, len, r[n]);
    if (data) gvFreeRenderData(data);
    gvFreeLayout(c_->gvc, g);
    agclose(g);
    if (!ok) return "";
  }
  double width = r[0].width + kGap + r[1].width;
  double height = kTitle + std::max(r[0].height, r[1].height);
  std::string s = "<svg class=\"drawing\" " + std::string(kSvgNamespace) + " viewBox=\"0 0 " + number(width) +
                  " " + number(height) + "\" width=\"" + number(width * kScale) + "\" height=\"" +
                  number(height * kScale) +
                  "\" role=\"img\" aria-label=\"" + esc(caption) + "\">\n";
  double x = 0;
  for (int n = 0; n < 2; ++n) {
    s += "<g class=\"side " + std::string(n == 0 ? "netlist1" : "netlist2") + "\" transform=\"translate(" +
         number(x) + " 0)\">\n<text class=\"side-title\" x=\"4\" y=\"13\" font-size=\"12\" font-weight=\"bold\">" +
         esc(sides[n].title) + "</text>\n<g transform=\"translate(0 " + number(kTitle) + ")\">" + r[n].inner +
         "</g>\n</g>\n";
    x += r[n].width + kGap;
    if (n == 0)
      s += "<line x1=\"" + number(r[0].width + kGap / 2) + "\" y1=\"0\" x2=\"" + number(r[0].width + kGap / 2) +
           "\" y2=\"" + number(height) + "\" stroke=\"#ced4da\" stroke-dasharray=\"4 3\"/>\n";
  }
  return s + "</svg>\n";
}

}  // namespace page
