// Helpers of the kesto end-to-end tests.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/e2e/json_check.h"
#include "tests/support/support.h"

namespace cmpe2e {

// A report with the date and time of its header box masked.
inline std::string mask(const std::string& text) {
  std::istringstream in(text);
  std::string out, line;
  while (std::getline(in, line)) {
    if (line.rfind("%     Date ", 0) == 0 || line.rfind("%     Time ", 0) == 0)
      line = line.substr(0, 30) + "<masked>";
    out += line + "\n";
  }
  return out;
}

// Runs the built kesto with the folder of the built programs as PATH, so
// that it finds KESTO.MSG there.
inline testsupport::RunResult kesto(const std::string& args) {
  const std::string bin = std::filesystem::absolute(testsupport::bin_dir()).string();
  return testsupport::run("env PATH='" + bin + "' " + bin + "/kesto " + args);
}

// kesto with a JSON result, checked against `report` and removed again.
inline testsupport::RunResult kesto_json(const std::string& args, const std::string& report) {
  const std::string bin = std::filesystem::absolute(testsupport::bin_dir()).string();
  return jsoncheck::run_checked("env PATH='" + bin + "' " + bin + "/kesto " + args, report);
}

}  // namespace cmpe2e
