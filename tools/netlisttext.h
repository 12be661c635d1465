// Text netlists: the readable form of a netlist file (docs/netlist-text.md).
//
// `compile` turns text into the bytes of a netlist file, `dump` turns the
// bytes of a netlist file back into text. Compiling, dumping and compiling
// again gives identical bytes. Every routine returns an empty string on
// success, else one line saying what is wrong: "file:line: what" for text,
// "file: what" for a netlist file.
#pragma once

#include <string>

namespace netlisttext {

// `name` is the file name used in messages.
std::string compile(const std::string& text, const std::string& name, std::string& bytes);
// Compiles text and writes the netlist file `out_path` (removed again when
// it cannot be written completely).
std::string compile_to_file(const std::string& text, const std::string& name,
                            const std::string& out_path);
// Reads the text file `in_path` and compiles it into `out_path`.
std::string compile_file(const std::string& in_path, const std::string& out_path);

std::string dump(const std::string& bytes, const std::string& name, std::string& text);
// Reads the netlist file `path` and dumps it.
std::string dump_file(const std::string& path, std::string& text);

}  // namespace netlisttext
