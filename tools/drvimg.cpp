// drvimg: writes the driver image files of the console's two groups and a
// driver system file naming them into one directory:
//   MOKASP.DRV   system group, version 8
//   MOKATS.DRV   text screen group, version 20
//   MOKADRV.SYS  SYSTEM and DISPLAY lines for the two files
//
//   drvimg DIRECTORY
//   drvimg -combined FILE    one image holding both modules (fuzz seeds)
#include <cstdio>
#include <string>
#include <vector>

#include "console/driver_image.h"

namespace {

bool write_file(const std::string& path, const void* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "-combined") {
    const std::vector<uint8_t> both = console::drvimage::build({{{'S', 'P'}, 8}, {{'T', 'S'}, 20}});
    if (write_file(argv[2], both.data(), both.size())) return 0;
    std::fprintf(stderr, "drvimg: cannot write %s\n", argv[2]);
    return 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: drvimg DIRECTORY | drvimg -combined FILE\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const std::vector<uint8_t> sp = console::drvimage::build({{{'S', 'P'}, 8}});
  const std::vector<uint8_t> ts = console::drvimage::build({{{'T', 'S'}, 20}});
  const std::string sys = "SYSTEM  MOKASP.DRV\nDISPLAY MOKATS.DRV\n";
  for (const auto& [name, bytes] : {std::pair{"MOKASP.DRV", &sp}, std::pair{"MOKATS.DRV", &ts}}) {
    if (!write_file(dir + name, bytes->data(), bytes->size())) {
      std::fprintf(stderr, "drvimg: cannot write %s%s\n", dir.c_str(), name);
      return 1;
    }
  }
  if (!write_file(dir + "MOKADRV.SYS", sys.data(), sys.size())) {
    std::fprintf(stderr, "drvimg: cannot write %sMOKADRV.SYS\n", dir.c_str());
    return 1;
  }
  return 0;
}
