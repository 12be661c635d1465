// nlhtml RESULT.json PAGE.html: the page of a JSON result of kesto or vanto,
// one HTML file that opens alone. The page is written whole or not at all
// (under a temporary name beside it, then renamed into place).
#include <cstdio>
#include <string>

#include "tools/cli.h"
#include "tools/page.h"

namespace {

// A result larger than this is not read.
constexpr long kMaxResult = 1L << 30;

bool read_all(const std::string& path, std::string& text, std::string& why) {
  int f = platform::open(path, platform::Open::read);
  if (f < 0) {
    why = platform::is_dir(path) ? "is a directory" : "cannot be opened";
    return false;
  }
  long size = platform::size(f);
  if (size > kMaxResult) {
    platform::close(f);
    why = "is larger than a result can be";
    return false;
  }
  text.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  long got = size > 0 ? platform::read(f, text.data(), size) : 0;
  platform::close(f);
  if (got != size) {
    why = "cannot be read";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (int code = toolcli::check_arguments(argc, argv, "nlhtml", "nlhtml RESULT.json PAGE.html", 2); code >= 0)
    return code;
  const std::string in = argv[1], out = argv[2];
  if (toolcli::output_is_input("nlhtml", in, out, "the result")) return 1;
  platform::start_program("nlhtml");
  std::string text, why;
  if (!read_all(in, text, why)) {
    std::fprintf(stderr, "nlhtml: %s: %s\n", in.c_str(), why.c_str());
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
  const long told = platform::error_line_count();
  std::FILE* f = platform::open_report(out, "w");
  if (!f) {
    // (open_report tells its own causes)
    if (platform::error_line_count() == told) std::fprintf(stderr, "nlhtml: %s: cannot be created\n", out.c_str());
    return 1;
  }
  bool ok = std::fwrite(html.data(), 1, html.size(), f) == html.size();
  ok = std::fclose(f) == 0 && ok;
  // A page that lost a write is removed and an earlier one stays.
  if (platform::commit_reports() != 0 || !ok) {
    std::fprintf(stderr, "nlhtml: %s: could not be written\n", out.c_str());
    return 1;
  }
  return 0;
}
