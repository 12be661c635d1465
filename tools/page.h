// The page of a result: the JSON result of kesto or vanto (-J) made into
// one HTML file that opens alone (inline style, inline drawings, a small
// inline script; nothing fetched from another file or host).
#pragma once

#include <string>

namespace page {

struct Options {
  // Shown as the date of the run when the result carries none.
  std::string fallback_date;
  // Draw the suspect groups (Graphviz); off, each group is only listed.
  bool draw = true;
};

// The page of the result `json_text` in `html`; false, with `error` saying
// why, when the text is not a result of kesto or vanto.
[[nodiscard]] bool render(const std::string& json_text, const Options& options, std::string& html,
                          std::string& error);

}  // namespace page
