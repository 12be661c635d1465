// nlhtml RESULT.json PAGE.html: the page of a JSON result of kesto or vanto,
// one HTML file that opens alone. The page is written whole or not at all
// (under a temporary name beside it, then renamed into place).
#include <cstdio>
#include <string>

#include "tools/cli.h"
#include "tools/page.h"

namespace {

// A result larger than this is not read (the largest results of kesto,
// with every option on a full-size pair, are well below it).
constexpr long kMaxResult = 256L << 20;

}  // namespace

int main(int argc, char** argv) {
  if (int code = toolcli::check_arguments(argc, argv, "nlhtml", "nlhtml RESULT.json PAGE.html", 2); code >= 0)
    return code;
  const std::string in = argv[1], out = argv[2];
  return toolcli::run("nlhtml", in, [&] {
    if (toolcli::output_is_input("nlhtml", in, out, "the result")) return 1;
    std::string text;
    std::string why = platform::read_input(in, text, kMaxResult);
    if (!why.empty()) {
      std::fprintf(stderr, "nlhtml: %s\n", why.c_str());
      return 1;
    }
    page::Options options;
    platform::DateTime t;
    if (platform::modified_time(in, t)) {
      char date[96];
      std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d:%02d (when the result was written)", t.year,
                    t.month, t.day, t.hour, t.minute, t.second);
      options.fallback_date = date;
    }
    std::string html;
    if (!page::render(text, options, html, why)) {
      std::fprintf(stderr, "nlhtml: %s: %s\n", in.c_str(), why.c_str());
      return 1;
    }
    // Whole or not at all: a page that lost a write leaves an earlier one.
    why = platform::write_output(out, html);
    if (!why.empty()) {
      std::fprintf(stderr, "nlhtml: %s\n", why.c_str());
      return 1;
    }
    return 0;
  });
}
