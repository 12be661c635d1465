// vanto's JSON result (-J FILE): the findings, messages and summary of a
// finished report, as docs/json-results.md describes them.
#pragma once

#include <string>

#include "platform/platform.h"

namespace rules {

constexpr int kJsonSchemaVersion = 1;

// The JSON result of the report text; `netlist` and `report` are the names
// the report header shows.
std::string report_json(const std::string& report_text, const std::string& netlist,
                      const std::string& report);

// Reads the report `report_path` and writes its JSON result into `json`,
// which it puts in place. 0, or -1 when the report cannot be read or the
// result not written.
[[nodiscard]] int write_report_json(const std::string& report_path, const std::string& netlist,
                                    platform::Output& json);

}  // namespace rules
