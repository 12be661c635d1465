// nlwalk FILE...: loads and walks each netlist in turn (see loadwalk.h);
// exit 1 when one does not load. Linked like the programs, so that its run
// compares with a whole kesto run.
#include <cstdio>

#include "bench/loadwalk.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  platform::prepare_memory();
  platform::start_program("nlwalk");
  platform::lock_directory();  // like every program that loads through the database
  long sum = 0;
  for (int i = 1; i < argc; ++i) {
    long s = benchwalk::load_and_walk(argv[i]);
    if (s < 0) {
      std::fprintf(stderr, "nlwalk: %s does not load\n", argv[i]);
      return 1;
    }
    sum += s;
  }
  std::printf("%ld\n", sum);
  return 0;
}
