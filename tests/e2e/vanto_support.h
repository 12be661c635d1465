// Helpers of the vanto end-to-end tests.
#pragma once

#include <regex>
#include <string>

namespace vantoe2e {

// Date, time and step times change from run to run.
inline std::string mask(const std::string& text) {
  std::string t = std::regex_replace(text, std::regex(R"((\*     Date     :   ).{50})"),
                                     "$1<date>                                            ");
  t = std::regex_replace(t, std::regex(R"((\*     Time     :   ).{50})"),
                         "$1<time>                                            ");
  t = std::regex_replace(t, std::regex(R"((^|\n)\d+ \.\.\. )"), "$1<sec> ... ");
  t = std::regex_replace(t, std::regex(R"(Total time: \d+ sec)"), "Total time: <sec> sec");
  return t;
}

}  // namespace vantoe2e
