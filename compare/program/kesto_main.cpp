// kesto: compares two netlists and reports where they differ.
#include "platform/platform.h"
#include "compare/program/program.h"

int main(int argc, char** argv) {
  platform::prepare_memory();
  platform::start_program("kesto");
  return platform::run_guarded([&] { return cpprog::cpmain(argc, argv); },
                               "out of memory: the system refused an allocation; the comparison stopped");
}
