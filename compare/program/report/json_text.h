// JSON text as the library's dump of its tree with an indent of 2 writes
// it, written directly: a large result holds many thousand small objects,
// which as a tree cost more time and memory than the comparison itself.
// The depth of each line follows from the containers open; strings that
// need escaping (or hold bytes that are not UTF-8, replaced) go through
// the library's dump, so the text is byte for byte the dump's.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace cpreport {

class JsonText {
 public:
  using Tree = nlohmann::ordered_json;

  // Written at the end of `out`, which holds the text once done() (or the
  // end of this writer), indented as a value at depth `base`.
  explicit JsonText(std::string& out, std::size_t base = 0) : out_(out), n_(out.size()), base_(base) {}
  JsonText(const JsonText&) = delete;
  JsonText& operator=(const JsonText&) = delete;
  ~JsonText() { done(); }
  void done() { out_.resize(n_); }

  void open_object() { open('{'); }
  void open_array() { open('['); }
  void close_object() { close('}'); }
  void close_array() { close(']'); }
  // The next element of the open array.
  JsonText& element() {
    next();
    return *this;
  }
  // Keys are the program's own words: plain ASCII, written as they are.
  JsonText& key(std::string_view k) {
    next();
    char* d = room(k.size() + 4);
    d[0] = '"';
    std::memcpy(d + 1, k.data(), k.size());
    std::memcpy(d + 1 + k.size(), "\": ", 3);
    return *this;
  }
  void string(std::string_view v) {
    for (unsigned char ch : v)
      if (ch < 0x20 || ch >= 0x7f || ch == '"' || ch == '\\') {
        // Escapes, and bytes that are not UTF-8 replaced, as the dump does.
        put(Tree(std::string(v)).dump(-1, ' ', false, Tree::error_handler_t::replace));
        return;
      }
    char* d = room(v.size() + 2);
    d[0] = '"';
    if (!v.empty()) std::memcpy(d + 1, v.data(), v.size());
    d[v.size() + 1] = '"';
  }
  void number(long n) {
    char num[24];
    put(std::string_view(num, static_cast<std::size_t>(std::snprintf(num, sizeof num, "%ld", n))));
  }
  void boolean(bool b) { put(b ? std::string_view("true") : std::string_view("false")); }
  void null() { put("null"); }
  void strings(const std::vector<std::string>& items) {
    open_array();
    for (const std::string& i : items) element().string(i);
    close_array();
  }
  void string_or_null(const std::string& v) {
    if (v.empty()) null();
    else string(v);
  }
  // A tree of the library, as the next value here.
  void value(const Tree& t) { text(t.dump(2, ' ', false, Tree::error_handler_t::replace)); }
  // Text of another writer's making at depth 0, as the next value here.
  void text(std::string_view t) {
    const std::size_t depth = this->depth();
    std::size_t from = 0;
    for (std::size_t at; (at = t.find('\n', from)) != std::string_view::npos; from = at + 1) {
      put(t.substr(from, at + 1 - from));
      indent(depth);
    }
    put(t.substr(from));
  }
  // Text already written at the depth of the next value here.
  void placed(std::string_view t) { put(t); }
  // The depth of the next element or member (and of a member's value).
  std::size_t depth() const { return base_ + empty_.size(); }

  // Bytes written and not yet handed on.
  std::size_t written() const { return n_ - start_; }
  // Hands what is written to `sink` and goes on from the start of `out`:
  // false when the write came up short.
  bool hand_on(std::FILE* sink) {
    const std::size_t k = written();
    const bool ok = k == 0 || std::fwrite(out_.data() + start_, 1, k, sink) == k;
    n_ = start_;
    return ok;
  }

 private:
  // k more bytes at the end, to be written.
  [[gnu::always_inline]] char* room(std::size_t k) {
    if (n_ + k > out_.size()) grow(k);
    char* d = out_.data() + n_;
    n_ += k;
    return d;
  }
  [[gnu::noinline]] void grow(std::size_t k) { out_.resize(std::max(2 * out_.size(), n_ + k + 256)); }
  void put(std::string_view t) {
    if (!t.empty()) std::memcpy(room(t.size()), t.data(), t.size());
  }
  void put(char c) { *room(1) = c; }
  void open(char c) {
    put(c);
    empty_.push_back(1);
  }
  void close(char c) {
    const bool empty = empty_.back();
    empty_.pop_back();
    if (!empty) {
      put('\n');
      indent(depth());
    }
    put(c);
  }
  void next() {
    const bool comma = !empty_.back();
    empty_.back() = 0;
    const std::size_t n = 2 * depth();
    char* d = room(n + (comma ? 2 : 1));
    if (comma) *d++ = ',';
    *d++ = '\n';
    std::memset(d, ' ', n);
  }
  void indent(std::size_t depth) { std::memset(room(2 * depth), ' ', 2 * depth); }

  std::string& out_;
  std::size_t n_;           // bytes of out_ written
  std::size_t start_ = n_;  // where this writer's text starts in out_
  std::size_t base_;        // depth of the value written
  std::string empty_;       // of each open container: 1 while it has no element
};

}  // namespace cpreport
