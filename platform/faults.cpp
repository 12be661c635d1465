// The failure seam: opens, writes and allocations that tests make fail.
#include <cstdlib>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

// Keeps one process-wide set of fault settings, read from PCB_FAULTS on first use, which opens,
// writes and allocations consult. The spec is a comma-separated list of key=value items; unknown
// keys and items without '=' are skipped, and a repeated key keeps its last value. Callers change
// the settings through the reference that faults() returns.
Faults parse_faults(const std::string& spec) {
  Faults f;
  std::size_t pos = 0;
  while (pos <= spec.size()) {
    std::size_t comma = spec.find(',', pos);
    if (comma == std::string::npos) comma = spec.size();
    std::string item = spec.substr(pos, comma - pos);
    std::size_t eq = item.find('=');
    if (eq != std::string::npos) {
      std::string key = item.substr(0, eq), val = item.substr(eq + 1);
      if (key == "open") f.open_fails = val;
      else if (key == "alloc") f.alloc_budget = std::strtol(val.c_str(), nullptr, 10);
      else if (key == "write") f.write_budget = std::strtol(val.c_str(), nullptr, 10);
      else if (key == "full") f.full_file = val;
      else if (key == "signal") f.signal = static_cast<int>(std::strtol(val.c_str(), nullptr, 10));
    }
    // With no comma left this becomes size + 1, which ends the loop.
    pos = comma + 1;
  }
  return f;
}

bool open_refused(const std::string& path) {
  const Faults& f = faults();
  return !f.open_fails.empty() && internal::ieq(internal::last_element(path), f.open_fails);
}

namespace internal {

bool write_seam_armed() {
  const Faults& f = faults();
  return f.write_budget >= 0 || !f.full_file.empty();
}

long write_allowance(long count, const std::string& name) {
  Faults& f = faults();
  if (!f.full_file.empty() && ieq(last_element(name), f.full_file)) return 0;
  // A negative budget means no limit. With 10 left, two writes of 8 get 8 and then 2, and later
  // ones 0.
  if (f.write_budget < 0) return count;
  long n = count < f.write_budget ? count : f.write_budget;
  f.write_budget -= n;
  return n;
}

}  // namespace internal

Faults& faults() {
  detail::g_alloc_unlimited = false;  // the caller may set a budget
  internal::State& s = internal::state();
  if (!s.faults_loaded) {
    s.faults_loaded = true;
    if (const char* v = std::getenv("PCB_FAULTS")) s.faults = parse_faults(v);
  }
  return s.faults;
}

void reset_faults() {
  internal::State& s = internal::state();
  s.faults = Faults{};
  // Marked as loaded so that faults() does not bring the PCB_FAULTS settings back.
  s.faults_loaded = true;
}

}  // namespace platform
