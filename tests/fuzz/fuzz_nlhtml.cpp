// nlhtml's reader of a JSON result and the page it makes of it, drawings
// (Graphviz) included. Checks: a result is refused with a reason or made
// into a page that starts as a page does, holds only its own script and no
// "http" text but the drawings' namespace.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzzsupport.h"
#include "tools/page.h"

namespace {

std::size_t count_ci(const std::string& s, const char* what) {
  std::string low = s;
  for (char& c : low) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  std::size_t n = 0;
  for (std::size_t p = low.find(what); p != std::string::npos; p = low.find(what, p + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size), html, error;
  if (!page::render(text, page::Options(), html, error)) {
    FUZZ_CHECK(!error.empty(), "refused without a reason");
    return 0;
  }
  FUZZ_CHECK(html.rfind("<!DOCTYPE html>\n", 0) == 0, html.substr(0, 40));
  FUZZ_CHECK(count_ci(html, "<script") == 1, "a script that is not the page's own");
  FUZZ_CHECK(count_ci(html, "http:") + count_ci(html, "https:") ==
                 count_ci(html, "xmlns=\"http://www.w3.org/2000/svg\""),
             "an http text that is not the namespace");
  return 0;
}
