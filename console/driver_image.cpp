// Writing driver image files.
#include "console/driver_image.h"
#include "platform/bytes.h"

#include <cstring>

namespace console::drvimage {

using platform::le::put_u16;

// The count of modules is not limited here, while drvfind looks at no more than the first eight
// headers.
std::vector<uint8_t> build(const std::vector<ModuleEntry>& modules) {
  const int n = static_cast<int>(modules.size());
  const int table_size = kTableSlots * 4;
  // Headers come first, then the tables of 18 * 4 = 72 bytes, then the stub: two modules put it at
  // 48 + 144 = 192.
  const int stub = n * kModuleSize + n * table_size;  // one far-return byte
  std::vector<uint8_t> image(static_cast<std::size_t>(stub) + 1, 0);
  image[stub] = 0xcb;
  std::vector<int> relocs;
  for (int m = 0; m < n; ++m) {
    uint8_t* h = &image[static_cast<std::size_t>(m) * kModuleSize];
    std::memcpy(h + kModSignature, kSignature, 4);
    h[kModCode] = static_cast<uint8_t>(modules[m].code[0]);
    h[kModCode + 1] = static_cast<uint8_t>(modules[m].code[1]);
    put_u16(h + kModVersion, modules[m].version);
    int table = n * kModuleSize + m * table_size;
    put_u16(h + kModTableOffset, static_cast<uint16_t>(table));
    // Segment words stay 0 in the image and are listed here, so that a loader can add its load
    // segment. The second module's lies at 24 + 10 = 34.
    relocs.push_back(m * kModuleSize + kModTableSegment);
    for (int slot = 0; slot < kTableSlots; ++slot) {
      put_u16(&image[table + slot * 4], static_cast<uint16_t>(stub));
      relocs.push_back(table + slot * 4 + 2);
    }
  }
  // The header size is stored in paragraphs, so it is rounded up: one module has 19 relocations,
  // 28 + 76 = 104 bytes, rounded to 112.
  int header = kExeHeaderSize + static_cast<int>(relocs.size()) * kRelocEntrySize;
  header = (header + kParagraph - 1) / kParagraph * kParagraph;
  std::vector<uint8_t> file(static_cast<std::size_t>(header), 0);
  file.insert(file.end(), image.begin(), image.end());
  // A last page that is exactly full would be written as 0 and read as
  // empty; one byte more keeps the count plain.
  if (file.size() % kPageSize == 0) file.push_back(0);
  const std::size_t size = file.size();
  file[kMagic] = 'M';
  file[kMagic + 1] = 'Z';
  // With one module the file has 112 + 97 = 209 bytes: one page, 209 bytes in the last.
  put_u16(&file[kLastPageBytes], static_cast<uint16_t>(size % kPageSize));
  put_u16(&file[kPages], static_cast<uint16_t>((size + kPageSize - 1) / kPageSize));
  put_u16(&file[kRelocCount], static_cast<uint16_t>(relocs.size()));
  put_u16(&file[kHeaderParas], static_cast<uint16_t>(header / kParagraph));
  put_u16(&file[kRelocTable], kExeHeaderSize);
  for (std::size_t i = 0; i < relocs.size(); ++i) {
    uint8_t* e = &file[kExeHeaderSize + i * kRelocEntrySize];
    put_u16(e, static_cast<uint16_t>(relocs[i]));  // offset within segment 0
    put_u16(e + 2, 0);
  }
  return file;
}

}  // namespace console::drvimage
