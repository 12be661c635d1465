// The page writer's common pieces: reading the result, text, tables, the
// page frame, and the entry that tells kesto's result from vanto's.
#include <cstdio>
#include <new>

#include "tools/page_internal.h"

namespace page {

// Reads a JSON result through forgiving views and turns it into the pieces of an HTML page. A
// lookup that finds nothing gives an empty View, which reads as empty text or a default number, so
// lookups can be chained without checks. Text is escaped as it enters the markup, while table
// cells, fact values and the page body are taken as finished HTML. The entry point parses the
// text, lets the named program's page writer build the page, and finally rewrites text that looks
// like a web reference. Views point into the parsed document, which must outlive them.
View View::operator[](const char* key) const {
  if (!is_object()) return View();
  auto it = j_->find(key);
  return it == j_->end() ? View() : View(&*it);
}

View View::operator[](std::size_t i) const {
  if (!is_array() || i >= j_->size()) return View();
  return View(&(*j_)[i]);
}

// Arrays, objects and null give an empty string, the same as a missing value. Floats go through %g
// and keep six significant digits, so 0.1234567 reads 0.123457.
std::string View::str() const {
  if (!j_) return "";
  if (j_->is_string()) return j_->get_ref<const std::string&>();
  if (j_->is_boolean()) return j_->get<bool>() ? "true" : "false";
  if (j_->is_number_integer()) return std::to_string(j_->get<long long>());
  if (j_->is_number_unsigned()) return std::to_string(j_->get<unsigned long long>());
  if (j_->is_number_float()) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%g", j_->get<double>());
    return buf;
  }
  return "";
}

// Integers are clamped to plus or minus 1000000000, which fits a 32-bit long: 5000000000 comes
// back as 1000000000. Floats, strings and missing values give `otherwise`.
long View::num(long otherwise) const {
  if (!j_) return otherwise;
  if (j_->is_number_integer()) {
    long long v = j_->get<long long>();
    return v < -1000000000LL ? -1000000000L : v > 1000000000LL ? 1000000000L : static_cast<long>(v);
  }
  if (j_->is_number_unsigned()) {
    unsigned long long v = j_->get<unsigned long long>();
    return v > 1000000000ULL ? 1000000000L : static_cast<long>(v);
  }
  return otherwise;
}

std::vector<std::string> View::keys() const {
  std::vector<std::string> k;
  if (is_object())
    for (auto it = j_->begin(); it != j_->end(); ++it) k.push_back(it.key());
  return k;
}

// Both kinds of quotes are escaped, so the result fits an attribute value as well as element text.
std::string esc(const std::string& s) {
  std::string o;
  o.reserve(s.size() + 8);
  // Unsigned matters: as a negative char, a byte of 0x80 or more would pass the test for control
  // characters and UTF-8 text would be destroyed.
  for (unsigned char c : s) {
    switch (c) {
      case '&': o += "&amp;"; break;
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '"': o += "&quot;"; break;
      case '\'': o += "&#39;"; break;
      default:
        // Control characters, tab and newline included, become the UTF-8 replacement character.
        if (c < 0x20 || c == 0x7f) o += "\xEF\xBF\xBD";
        else o += static_cast<char>(c);
    }
  }
  return o;
}

std::string count_of(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Makes a heading of a key: "net_count" becomes "Net count". Only a first letter from a to z is
// raised.
std::string words(const std::string& key) {
  std::string w;
  for (char c : key) w += c == '_' ? ' ' : c;
  if (!w.empty() && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 'a' + 'A');
  return w;
}

namespace {
constexpr char kHex[] = "0123456789abcdef";
}  // namespace

// Builds an id for one item and remembers it for link. With prefix "net" the name "A/B" gives
// "net-A.2fB", since the slash is byte 2f.
std::string Anchors::add(const std::string& prefix, const std::string& name) {
  std::string id = prefix + "-";
  for (unsigned char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_';
    if (plain) {
      id += static_cast<char>(c);
    } else {
      // A dot in the name is itself written as .2e, so a literal dot is not mistaken for the start
      // of an escape.
      id += '.';
      id += kHex[c >> 4];
      id += kHex[c & 15];
    }
  }
  // The count starts at 0 for a new id. The first use keeps the plain id, and the second gets ".2"
  // appended.
  int& n = used_[id];
  ++n;
  std::string unique = n == 1 ? id : id + "." + std::to_string(n);
  // emplace does not overwrite, so a repeated name keeps linking to its first item. The newline
  // separates prefix and name in the key.
  first_.emplace(prefix + '\n' + name, unique);
  return unique;
}

// Lets a further name lead to an id that exists already; a name that is registered under this
// prefix keeps its earlier id.
void Anchors::alias(const std::string& prefix, const std::string& name, const std::string& id) {
  first_.emplace(prefix + '\n' + name, id);
}

// An empty result means there is no such item, and linked then writes plain text instead of a
// link.
std::string Anchors::link(const std::string& prefix, const std::string& name) const {
  auto it = first_.find(prefix + '\n' + name);
  return it == first_.end() ? "" : it->second;
}

// The text is escaped but the id is not, so it should come from Anchors.
std::string linked(const std::string& id, const std::string& text) {
  return id.empty() ? esc(text) : "<a href=\"#" + id + "\">" + esc(text) + "</a>";
}

// Headings and the empty text are escaped here; cells and ids go out as they are, so the caller
// must escape cell text.
void write_table(std::string& out, const Table& t) {
  if (t.rows.empty()) {
    out += "<p class=\"none\">" + esc(t.empty_text) + "</p>\n";
    return;
  }
  // The page script looks only at rows of tables with class "rows", so `filtered` decides whether
  // the filter box acts on this table.
  out += std::string("<div class=\"scroll\"><table class=\"") + (t.filtered ? "rows" : "counts") + "\"";
  if (!t.id.empty()) out += " id=\"" + t.id + "\"";
  out += "><thead><tr>";
  for (const std::string& h : t.head) out += "<th>" + esc(h) + "</th>";
  out += "</tr></thead>\n<tbody>\n";
  for (const Table::Row& r : t.rows) {
    out += r.id.empty() ? "<tr>" : "<tr id=\"" + r.id + "\">";
    for (const std::string& c : r.cells) out += "<td>" + c + "</td>";
    out += "</tr>\n";
  }
  out += "</tbody></table></div>\n";
}

namespace {

// A value of a generic table cell as text.
std::string cell_text(View v) {
  // Nested lists are flattened into one, and elements without text are dropped with their
  // separator: "a", "" and "b" give "a, b".
  if (v.is_array()) {
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) {
      std::string t = cell_text(v[i]);
      if (t.empty()) continue;
      if (!s.empty()) s += ", ";
      s += t;
    }
    return s;
  }
  // Each member reads as heading and value, so a pin_count of 3 becomes "Pin count: 3".
  if (v.is_object()) {
    std::string s;
    for (const std::string& k : v.keys()) {
      std::string t = cell_text(v[k.c_str()]);
      if (t.empty()) continue;
      if (!s.empty()) s += "; ";
      s += words(k) + ": " + t;
    }
    return s;
  }
  return v.str();
}

}  // namespace

Table generic_table(const std::string& id, View list) {
  Table t;
  t.id = id;
  std::vector<std::string> keys;
  // Columns are the union of the keys of all entries, in the order they are first met. Entries
  // with keys a, b and then b, c give three columns, and the first row has an empty cell under the
  // last.
  for (std::size_t i = 0; i < list.size(); ++i)
    for (const std::string& k : list[i].keys()) {
      bool known = false;
      for (const std::string& h : keys) known = known || h == k;
      if (!known) keys.push_back(k);
    }
  for (const std::string& k : keys) t.head.push_back(words(k));
  // When no entry has keys, as in a list of plain values, a single column holds each value.
  if (keys.empty()) t.head.push_back("Entry");
  for (std::size_t i = 0; i < list.size(); ++i) {
    Table::Row r;
    if (keys.empty()) r.cells.push_back(esc(cell_text(list[i])));
    // cell_text returns raw text, and write_table does not escape cells, so it has to be escaped
    // here.
    for (const std::string& k : keys) r.cells.push_back(esc(cell_text(list[i][k.c_str()])));
    t.rows.push_back(r);
  }
  return t;
}

namespace {

// The class names must match the markup of frame and write_table. The scroll box has its own
// overflow, so the sticky table heads stay at the top of that box.
constexpr const char* kStyle = R"(
:root{--mark:#d9480f;--line:#ced4da;--head:#1d3557;--soft:#f1f3f5}
*{box-sizing:border-box}
body{margin:0;font:14px/1.45 "DejaVu Sans",Helvetica,Arial,sans-serif;color:#1b1f24;background:#fff}
header{background:var(--head);color:#fff;padding:14px 24px 16px}
header h1{margin:0 0 8px;font-size:21px;font-weight:600}
header dl{display:grid;grid-template-columns:max-content 1fr;gap:2px 16px;margin:0}
header dt{color:#c9d6e8}
header dd{margin:0;overflow-wrap:anywhere}
header .verdict{font-weight:600}
header.same .verdict{color:#b2f2bb}
header.differ .verdict{color:#ffc9a9}
header.doubt .verdict{color:#ffec99}
nav{padding:6px 24px;background:var(--soft);border-bottom:1px solid var(--line)}
nav a{margin-right:14px}
.filter{position:sticky;top:0;z-index:1;background:#fff;padding:8px 24px;border-bottom:1px solid var(--line)}
.filter input{font:inherit;padding:2px 6px;width:18em}
.filter span{margin-left:10px;color:#495057}
main{padding:4px 24px 40px}
h2{font-size:18px;margin:26px 0 6px;border-bottom:2px solid var(--head);padding-bottom:2px}
h3{font-size:15px;margin:16px 0 4px}
a{color:#1864ab}
.scroll{overflow:auto;max-width:100%;max-height:34em;margin:6px 0 14px}
.scroll table{margin:0}
thead th{position:sticky;top:0}
table{border-collapse:collapse;margin:6px 0 14px}
th,td{border:1px solid var(--line);padding:3px 8px;text-align:left;vertical-align:top}
th{background:var(--soft);font-weight:600}
td.n,th.n{text-align:right}
tbody tr:target td{background:#fff3bf}
tr.waived td{color:#868e96}
.none{color:#868e96;font-style:italic}
.note{color:#495057}
.mark{color:var(--mark);font-weight:600}
ul.legend{list-style:none;padding:0;margin:6px 0 10px;display:flex;flex-wrap:wrap;gap:6px 22px}
ul.legend li{display:flex;align-items:center;gap:6px}
.sw{display:inline-block;width:26px;height:14px;border:1px solid #495057}
.sw.moved{background:#ffd8a8;border:2px solid var(--mark)}
.sw.net{background:#e7f5ff;border-color:#1c7ed6;border-radius:6px}
.sw.suspect{background:#fff3bf}
.sw.part{background:var(--soft)}
.sw.line{height:0;border:0;border-top:2px solid #495057}
.sw.line.moved{border-top:3px solid var(--mark);background:none}
figure{margin:10px 0 22px;padding:8px 10px;border:1px solid var(--line);border-radius:4px}
figure:target{border-color:var(--mark)}
figcaption{font-weight:600;margin-bottom:4px}
figcaption .note{font-weight:400}
svg.drawing{display:block;max-width:100%;height:auto}
)";

// The filter box narrows the rows of every table to those holding the
// text; a link to a row clears a filter that hides it.
constexpr const char* kScript = R"(
(function(){
var box=document.getElementById('filter'),shown=document.getElementById('shown');
var rows=document.querySelectorAll('table.rows tbody tr');
function apply(){var q=box.value.trim().toLowerCase(),n=0;
for(var i=0;i<rows.length;i++){var r=rows[i],on=!q||r.textContent.toLowerCase().indexOf(q)>=0;r.hidden=!on;if(on)n++;}
shown.textContent=q?n+' of '+rows.length+' rows':'';}
box.addEventListener('input',apply);
window.addEventListener('hashchange',function(){var t=document.getElementById(location.hash.slice(1));
if(t&&t.hidden){box.value='';apply();t.scrollIntoView();}});
})();
)";

}  // namespace

// `title` and the fact names are escaped; `verdict_class`, the fact values and `body` must already
// be valid HTML. The style rules know the classes same, differ and doubt.
std::string frame(const std::string& title, const std::string& verdict_class, const std::vector<Fact>& facts,
                  const std::string& body) {
  std::string o;
  o.reserve(body.size() + 8192);
  o += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  o += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  o += "<title>" + esc(title) + "</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
  o += "<header class=\"" + verdict_class + "\">\n<h1>" + esc(title) + "</h1>\n<dl>\n";
  for (const Fact& f : facts) o += "<dt>" + esc(f.name) + "</dt><dd>" + f.html + "</dd>\n";
  o += "</dl>\n</header>\n";
  // The script finds these two elements by their ids, filter and shown.
  o += "<div class=\"filter\"><label>Filter the tables by name <input id=\"filter\" type=\"search\" "
       "autocomplete=\"off\"></label><span id=\"shown\"></span></div>\n";
  o += body;
  // Placed after the body because the script collects the table rows once, as soon as it runs.
  o += "<script>" + std::string(kScript) + "</script>\n</body>\n</html>\n";
  return o;
}

namespace {

// No text of the page reads as a reference to another host: a name that
// happens to hold "http:" gets its colon as a character reference. The
// namespace of the drawings is the one such text left as it is.
void defang(std::string& s) {
  // This pass covers the whole page. Character references are not decoded inside script and style
  // elements, so kScript and kStyle must not contain such text.
  const std::size_t nslen = std::string(kSvgNamespace).size();
  std::string o;
  o.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, nslen, kSvgNamespace) == 0) {
      o.append(s, i, nslen);
      // One less than the length, because the loop adds the last step.
      i += nslen - 1;
      continue;
    }
    o += s[i];
    // The size test keeps lower(4) inside the string; the colon just appended is at position 0
    // from the end.
    if (s[i] != ':' || o.size() < 5) continue;
    auto lower = [&](std::size_t back) {
      char c = o[o.size() - 1 - back];
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    bool http = lower(4) == 'h' && lower(3) == 't' && lower(2) == 't' && lower(1) == 'p';
    // The longer word needs one more character, so its size is tested before lower(5) is read.
    bool https = o.size() >= 6 && lower(5) == 'h' && lower(4) == 't' && lower(3) == 't' && lower(2) == 'p' &&
                 lower(1) == 's';
    if (http || https) {
      o.pop_back();
      o += "&#58;";
    }
  }
  s.swap(o);
}

}  // namespace

bool render(const std::string& json_text, const Options& options, std::string& html, std::string& error) {
  try {
    // With exceptions switched off, bad JSON comes back as a discarded value, which is tested
    // next.
    json root = json::parse(json_text, nullptr, false);
    if (root.is_discarded()) {
      error = "not a JSON text";
      return false;
    }
    View r(&root);
    // A missing member, or a root that is not an object, gives an empty name and ends in the error
    // below.
    std::string program = r["program"].str();
    bool ok = false;
    if (program == "kesto") ok = kesto_page(r, options, html);
    else if (program == "vanto") ok = vanto_page(r, options, html);
    else {
      error = "not a result of kesto or vanto (no \"program\")";
      return false;
    }
    if (!ok) {
      error = "not a complete result of " + program;
      return false;
    }
    // Must come last, when the page is complete, so that names from every part of it are covered.
    defang(html);
    return true;
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base class, so that lack of memory gets its own message.
    error = "out of memory";
  } catch (const std::exception& e) {
    error = std::string("cannot be read: ") + e.what();
  }
  return false;
}

}  // namespace page
