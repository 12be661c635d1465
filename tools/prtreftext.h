// Text part-reference files: the readable form of a part-reference file
// (docs/partref-text.md).
//
// `compile` turns text into the bytes of a part-reference file, `dump`
// turns the bytes back into text; compiling, dumping and compiling again
// gives identical bytes. Every routine returns an empty string on success,
// else one line saying what is wrong: "file:line: what" for text, "file:
// what" for a part-reference file.
#pragma once

#include <string>

namespace prtreftext {

std::string compile(const std::string& text, const std::string& name, std::string& bytes);
// Reads the text file `in_path` and writes the part-reference file `out_path`
// (removed again when it cannot be written completely).
std::string compile_file(const std::string& in_path, const std::string& out_path);

std::string dump(const std::string& bytes, const std::string& name, std::string& text);
std::string dump_file(const std::string& path, std::string& text);

}  // namespace prtreftext
