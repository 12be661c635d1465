// Compile-time check of a record layout: its fields, in file order, lie
// within the record, do not overlap, and the last one ends where the
// record does (gaps before or between fields are bytes the format leaves
// unused).
#pragma once

#include <initializer_list>

namespace formats {

struct Field {
  int offset;
  int size;
};

constexpr bool fills(std::initializer_list<Field> fields, int record_size) {
  int end = 0;
  for (const Field& f : fields) {
    if (f.offset < end || f.size <= 0) return false;
    end = f.offset + f.size;
  }
  return end == record_size;
}

}  // namespace formats
