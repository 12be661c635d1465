// VANTO: engineering rules check of one netlist.
#include "platform/platform.h"
#include "rules/rules.h"

int main(int argc, char** argv) {
  platform::prepare_memory();
  platform::start_program("vanto");
  return platform::run_guarded([&] { return rules::rcmain(argc, argv); },
                               "out of memory: the system refused an allocation; the check stopped");
}
