// KiCad import: turns the S-expression netlist that KiCad 4 to 8 export,
// or a KiCad 4 to 8 board file (.kicad_pcb), into a board netlist file
// (format 20) or, for an export, a schematic netlist file (format 10);
// and imports an export and a board file together with shared definitions,
// so that the schematic can be compared with the layout.
// docs/kicad-import.md says how KiCad's names, pins and pin types are
// carried over.
//
// Every routine returns "" on success, else one line saying what is wrong
// ("file:line:col: what" for a KiCad file, "file: what" otherwise).
// Warnings are lines for standard error about what was imported anyway.
#pragma once

#include <string>
#include <vector>

namespace kicad {

// The bytes of the netlist file for the KiCad file `text` (an export or a
// board file, told by its first list); `name` is used in messages.
std::string import(const std::string& text, const std::string& name, bool schematic,
                   std::string& bytes, std::vector<std::string>* warnings = nullptr);
// Reads `in_path` and writes `out_path`; nothing is written on failure.
std::string import_file(const std::string& in_path, const std::string& out_path, bool schematic,
                        std::vector<std::string>* warnings = nullptr);

// The export and the board file of one design as two board netlists whose
// definitions are the footprints, each with every pad number that either
// file uses for it.
std::string import_pair(const std::string& export_text, const std::string& export_name,
                        const std::string& board_text, const std::string& board_name,
                        std::string& schematic_bytes, std::string& board_bytes,
                        std::vector<std::string>* warnings = nullptr);
// Reads both files and writes both netlists; nothing is written on failure.
std::string import_pair_files(const std::string& export_path, const std::string& board_path,
                              const std::string& schematic_out, const std::string& board_out,
                              std::vector<std::string>* warnings = nullptr);

// Attribute that keeps a KiCad name that was too long, or not fit, for the
// name field it went into.
inline constexpr const char* kFullNameAttr = "FULLNAME";
// Pin attribute of the pins KiCad calls passive, with the value kPassive.
inline constexpr const char* kPinTypeAttr = "PINTYPE";
inline constexpr const char* kPassive = "passive";

}  // namespace kicad
