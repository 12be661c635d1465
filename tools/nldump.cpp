// nldump file.net: prints a netlist file as a text netlist on standard output.
#include <cstdio>

#include "tools/cli.h"
#include "tools/netlisttext.h"

int main(int argc, char** argv) {
  std::vector<std::string> files;
  if (int code = toolcli::check_arguments(argc, argv, "nldump", "nldump file.net", 1, nullptr, nullptr, &files);
      code >= 0)
    return code;
  return toolcli::run("nldump", files[0], [&] {
    std::string text;
    std::string err = netlisttext::dump_file(files[0], text);
    if (!err.empty()) {
      std::fprintf(stderr, "nldump: %s\n", err.c_str());
      return 1;
    }
    return toolcli::write_stdout("nldump", text);
  });
}
