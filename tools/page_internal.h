// Shared pieces of the page writer: a reading of the JSON result that never
// fails (a field of the wrong type reads as absent), HTML text and table
// helpers, and the anchors that link names to table rows.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/page.h"

namespace page {

// Parsed keeping the order of keys: the page lists fields as the result does.
using json = nlohmann::ordered_json;

// A place in the result; absent (or of another type) reads as empty.
class View {
 public:
  View() = default;
  explicit View(const json* j) : j_(j) {}
  View operator[](const char* key) const;
  View operator[](std::size_t i) const;
  View operator[](int i) const { return i < 0 ? View() : (*this)[static_cast<std::size_t>(i)]; }
  bool present() const { return j_ && !j_->is_null(); }
  bool is_object() const { return j_ && j_->is_object(); }
  bool is_array() const { return j_ && j_->is_array(); }
  std::size_t size() const { return is_array() || is_object() ? j_->size() : 0; }
  // A string as it is, a number or a boolean written out, else "".
  std::string str() const;
  long num(long otherwise = 0) const;
  bool flag() const { return j_ && j_->is_boolean() && j_->get<bool>(); }
  // The keys of an object in order; none for anything else.
  std::vector<std::string> keys() const;
  const json* raw() const { return j_; }

 private:
  const json* j_ = nullptr;
};

// Text for HTML (and the labels of the drawings): & < > " ' as entities,
// control characters as U+FFFD.
std::string esc(const std::string& s);
// "1 moved pin", "2 moved pins".
std::string count_of(long n, const char* one, const char* many);
// "changed_attributes" -> "Changed attributes".
std::string words(const std::string& key);

// Element ids for names: unique, of letters, digits, '-', '_' and '.' only,
// so that they stand in links and in the drawings' attributes as they are.
class Anchors {
 public:
  // A new id for prefix and name (a name seen before under the prefix gets
  // a suffix); the first is kept for link().
  std::string add(const std::string& prefix, const std::string& name);
  // Links prefix and name to `id` too, unless they have one.
  void alias(const std::string& prefix, const std::string& name, const std::string& id);
  // The first id given to prefix and name; "" when none.
  std::string link(const std::string& prefix, const std::string& name) const;

 private:
  std::map<std::string, std::string> first_;
  std::map<std::string, int> used_;
};

// <a href="#id">text</a>, or the text alone when id is empty (text escaped).
std::string linked(const std::string& id, const std::string& text);

// A table of rows: the filter box narrows every table of class "rows".
struct Table {
  std::string id;
  std::vector<std::string> head;  // column titles, plain text
  struct Row {
    std::string id;
    std::vector<std::string> cells;  // HTML
  };
  std::vector<Row> rows;
  std::string empty_text = "none";
  bool filtered = true;  // narrowed by the filter box (lists, not counts)
};
void write_table(std::string& out, const Table& t);

// A table of any list of objects: one column per key of its objects (nested
// objects as "key: value" lines, lists joined), for fields the page does
// not know by name.
Table generic_table(const std::string& id, View list);

// The namespace of the inline drawings, the one "http" text of a page.
inline constexpr const char* kSvgNamespace = "xmlns=\"http://www.w3.org/2000/svg\"";

// The page frame around a body: title, style, the header with its facts,
// the filter box and the script.
struct Fact {
  std::string name, html;
};
std::string frame(const std::string& title, const std::string& verdict_class, const std::vector<Fact>& facts,
                  const std::string& body);

// The whole page of either program.
bool kesto_page(View root, const Options& options, std::string& html);
bool vanto_page(View root, const Options& options, std::string& html);

// ---- drawings ------------------------------------------------------------------

// One side of a suspect group as the page draws it.
struct DrawPin {
  std::string label;      // pin number, and its name where that differs
  int net = -1;           // drawn net, -1 none
  std::string net_text;   // the net it is on when not drawn ("" unconnected)
  bool moved = false;
  std::string tooltip;    // "U2 pin 1 on Q"
  std::string link;       // row of the moved pin, "" none
};
struct DrawPart {
  std::string name, definition, link;
  std::string key, counterpart;  // as the differences name it, and its counterpart
  bool suspect = false, alone = false;
  std::vector<DrawPin> pins;
  long more_pins = 0;  // pins of the part not listed in its box
};
struct DrawNet {
  std::string name, link;
  long more = 0;  // pins on the net not drawn
};
struct DrawSide {
  std::string title;
  std::vector<DrawPart> parts;
  std::vector<DrawNet> nets;
};

// Lays out and renders the sides of one group into one inline SVG (sides
// next to each other); `id` prefixes the ids of its elements. Empty when
// Graphviz fails.
class Drawer {
 public:
  Drawer();
  ~Drawer();
  std::string draw(const std::string& id, const std::string& caption, const DrawSide sides[2]);

 private:
  struct Context;
  std::unique_ptr<Context> c_;
};

}  // namespace page
