// KiCad netlist import: turns the S-expression netlist that KiCad 4 to 8
// export into a board netlist file (format 20) or, for a schematic, a
// schematic netlist file (format 10). docs/kicad-import.md says how KiCad's
// names, pins and pin types are carried over.
//
// Every routine returns "" on success, else one line saying what is wrong
// ("file:line:col: what" for the export, "file: what" otherwise).
#pragma once

#include <string>
#include <vector>

namespace kicad {

// The bytes of the netlist file for the export `text`; `name` is used in
// messages. `notes`, when given, receives a line for each thing the file
// leaves out (a component's pin numbers too long for PECPNUM).
std::string import(const std::string& text, const std::string& name, bool schematic,
                   std::string& bytes, std::vector<std::string>* notes = nullptr);
// Reads the export `in_path` and writes `out_path`; nothing is written on failure.
std::string import_file(const std::string& in_path, const std::string& out_path, bool schematic,
                        std::vector<std::string>* notes = nullptr);

// Attribute that keeps a KiCad name that was too long, or not fit, for the
// name field it went into.
inline constexpr const char* kFullNameAttr = "FULLNAME";

}  // namespace kicad
