// KiCad netlist import: what the netlist file holds, shown as text by the
// dumper, and the refusal of damaged exports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/support.h"
#include "tools/kicad.h"
#include "tools/netlisttext.h"

namespace {

// The import of `text` as netlist text; "" on failure, with the message in `err`.
std::string imported(const std::string& text, bool schematic, std::string& err) {
  std::string bytes, dumped;
  err = kicad::import(text, "t.net", schematic, bytes);
  if (!err.empty()) return "";
  std::string e = netlisttext::dump(bytes, "t.net", dumped);
  EXPECT_EQ(e, "");
  return dumped;
}
std::string imported(const std::string& text, bool schematic = false) {
  std::string err;
  std::string t = imported(text, schematic, err);
  EXPECT_EQ(err, "");
  return t;
}

std::string sample(const std::string& name) {
  return testsupport::read_file(testsupport::source_dir() + "/samples/kicad/" + name + ".net");
}

// The sample as a board and as a schematic, whole: names, pin order, pin
// types, attributes and the hashed short names of long net names.
TEST(KicadImport, SampleAsBoardAndSchematic) {
  const std::string golden = testsupport::source_dir() + "/tests/tools/golden/";
  EXPECT_EQ(imported(sample("blinker-r1")), testsupport::read_file(golden + "kicad_board.txt"));
  EXPECT_EQ(imported(sample("blinker-r1"), true),
            testsupport::read_file(golden + "kicad_schematic.txt"));
}

// Two exports of one design with every list in another order give the same
// bytes; the next revision keeps every short name.
TEST(KicadImport, OrderOfTheExportDoesNotMatter) {
  for (bool schematic : {false, true}) {
    std::string a, b, err;
    ASSERT_EQ(kicad::import(sample("blinker-r1"), "a", schematic, a), "");
    ASSERT_EQ(kicad::import(sample("blinker-r1-reordered"), "b", schematic, b), "");
    EXPECT_EQ(a, b);
  }
  // Two library parts that both want the plain name "R": the first full
  // name in sorted order keeps it, whatever the order of the export.
  const std::string one = R"((export (version D)
    (components (comp (ref R1) (libsource (lib B) (part R))) (comp (ref R2) (libsource (lib A) (part R))))
    (libparts (libpart (lib B) (part R) (pins (pin (num 1) (type passive))))
              (libpart (lib A) (part R) (pins (pin (num 1) (type passive)) (pin (num 2) (type passive)))))))";
  const std::string two = R"((export (version D)
    (components (comp (ref R2) (libsource (lib A) (part R))) (comp (ref R1) (libsource (lib B) (part R))))
    (libparts (libpart (lib A) (part R) (pins (pin (num 2) (type passive)) (pin (num 1) (type passive))))
              (libpart (lib B) (part R) (pins (pin (num 1) (type passive)))))))";
  std::string t = imported(one);
  EXPECT_EQ(t, imported(two));
  EXPECT_NE(t.find("def R cmptype 1\n  attr FULLNAME \"A:R\"\n  pin 1 in 0\n    attr PINTYPE \"passive\"\n"
                   "  pin 2 in 0\n    attr PINTYPE \"passive\"\n"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("attr FULLNAME \"B:R\""), std::string::npos) << t;
}

// KiCad 4/5 bare atoms; every pin type name of both dialects; pins that
// only the nets name; a part without library part; resistors by library
// part or by reference; long names shortened with the full name kept.
TEST(KicadImport, PinTypesDefinitionsAndNames) {
  const std::string text = R"x((export (version D)
  (design (source x.sch))
  (components
    (comp (ref U1) (value 74LS00) (libsource (lib 74xx) (part 74LS00)))
    (comp (ref R5) (value 1k) (libsource (lib Custom) (part Resistor)))
    (comp (ref R6) (value 2k2) (libsource (lib Device) (part R_Small)))
    (comp (ref RN1) (value 4x10k) (footprint "Resistor_THT:R_Array_SIP5"))
    (comp (ref CONNECTOR_MAIN) (value "Say \"hi\"\\") (libsource (lib Connector) (part Conn_Long_Name_2x20))))
  (libparts
    (libpart (lib 74xx) (part 74LS00)
      (pins (pin (num 1) (name A) (type input)) (pin (num 2) (name B) (type BiDi))
            (pin (num 3) (name Y) (type output)) (pin (num 4) (type openCol))
            (pin (num 5) (type power_out)) (pin (num 6) (type 3state)) (pin (num 7) (type power_in))
            (pin (num 8) (type passive)) (pin (num 9) (type NotConnected)) (pin (num 10) (type open_emitter))
            (pin (num 11) (type tri_state)) (pin (num 12) (type bidirectional)) (pin (num 13) (type free))
            (pin (num 14) (type unspecified)) (pin (num 15) (type openEm)) (pin (num 16) (type open_collector))
            (pin (num 17) (type no_connect)) (pin (num 18) (type UnSpc))))
    (libpart (lib Custom) (part Resistor) (pins (pin (num 1) (type passive)) (pin (num 2) (type passive))))
    (libpart (lib Device) (part R_Small) (pins (pin (num 1) (type passive)) (pin (num 2) (type passive))))
    (libpart (lib Connector) (part Conn_Long_Name_2x20) (pins (pin (num 1) (type passive)))))
  (nets
    (net (code 1) (name /POWER/SUPPLY_RAIL)
      (node (ref U1) (pin 14)) (node (ref RN1) (pin 1)) (node (ref CONNECTOR_MAIN) (pin 1))
      (node (ref U1) (pin 14)))
    (net (code 2) (name Net-U1-19) (node (ref U1) (pin 19) (pintype output)) (node (ref RN1) (pin 2)))
    (net (code 3) (name "unconnected-(U1-Pad20)") (node (ref U1) (pin 20) (pintype tri_state)))
    (net (code 4) (name "") (node (ref R5) (pin 1)) (node (ref R6) (pin 2))))))x";
  const std::string t = imported(text);
  std::string pins;
  for (int k = 1; k <= 20; ++k) {
    std::size_t at = t.find("\n  pin " + std::to_string(k) + " ", t.find("def 74LS00"));
    ASSERT_NE(at, std::string::npos) << k << t;
    pins += t.substr(at + 3, t.find('\n', at + 1) - at - 3) + ";";
  }
  EXPECT_EQ(pins,
            "pin 1 in 0;pin 2 io 0;pin 3 out 0;pin 4 oc 0;pin 5 4 0;pin 6 5 0;pin 7 in 0;pin 8 in 0;"
            "pin 9 in 0;pin 10 oc 0;pin 11 5 0;pin 12 io 0;pin 13 in 0;pin 14 in 0;pin 15 oc 0;"
            "pin 16 oc 0;pin 17 in 0;pin 18 in 0;pin 19 out 0;pin 20 5 0;");
  for (const char* want : {
           // the long part name, hashed to 12 characters
           "def Conn_LonE7A7 cmptype 1\n  attr FULLNAME \"Connector:Conn_Long_Name_2x20\"\n",
           // no library part: footprint and value, with the pins the nets use
           "def 4x10k0BAD cmptype 1\n  attr FULLNAME \"Resistor_THT:R_Array_SIP5/4x10k\"\n"
           "  pin 1 in 0\n  pin 2 in 0\n",
           "inst CONN13DA Conn_LonE7A7\n  attr PECREFD \"CONN13DA\"\n  attr PECPNUM \"1\"\n"
           "  attr VALUE \"Say \\\"hi\\\"\\\\\"\n  attr FULLNAME \"CONNECTOR_MAIN\"\n  pins SUPPDFAE\n",
           "inst R5 Resistor\n  attr PECREFD \"R5\"\n  attr PECPNUM \"1 2\"\n  attr VALUE \"1k\"\n"
           "  attr RVALUE \"1k\"\n  pins Net-4 -\n",
           "  attr VALUE \"2k2\"\n  attr RVALUE \"2k2\"\n  pins - Net-4\n",
           "  attr PECREFD \"RN1\"\n  attr PECPNUM \"1 2\"\n  attr VALUE \"4x10k\"\n"
           "  attr FOOTPRNT \"Resistor_THT:R_Array_SIP5\"\n  pins SUPPDFAE Net-FBC5\n",
           "  pins - - - - - - - - - - - - - SUPPDFAE - -\n  pins - - Net-FBC5 -\n",
           "net SUPPDFAE\n  attr FULLNAME \"/POWER/SUPPLY_RAIL\"\nnet Net-4\n"
           "net Net-FBC5\n  attr FULLNAME \"Net-U1-19\"\n",
       })
    EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t;
  EXPECT_EQ(t.find("unconnected"), std::string::npos) << t;
  EXPECT_NE(t.find("def ROOT cmptype -1 numchild 5\n"), std::string::npos) << t;
  // Only the pins KiCad calls passive are marked so.
  const std::size_t ls = t.find("def 74LS00");
  const std::string lsdef = t.substr(ls, t.find("\ndef ", ls) - ls);
  EXPECT_EQ(lsdef.find("PINTYPE"), lsdef.rfind("PINTYPE")) << lsdef;
  EXPECT_NE(lsdef.find("  pin 8 in 0\n    attr PINTYPE \"passive\"\n  pin 9 "), std::string::npos) << lsdef;
  EXPECT_NE(t.find("\ninst ROOT ROOT\n"), std::string::npos) << t;
}

// A symbol that numbers two pins alike puts the pin on two nets: the net
// whose name sorts first keeps it, each other gets a pin of its own, and a
// warning names them. The other parts of that library part have the new
// pin unconnected.
TEST(KicadImport, PinOnSeveralNetsSplits) {
  const std::string text = R"x((export (version D)
  (components (comp (ref U4) (libsource (lib Reg) (part LDO))) (comp (ref U5) (libsource (lib Reg) (part LDO))))
  (libparts (libpart (lib Reg) (part LDO)
    (pins (pin (num 1) (name VIN) (type power_in)) (pin (num 4) (name NC) (type NotConnected))
          (pin (num 4) (name VOUT) (type power_out)))))
  (nets
    (net (code 1) (name VOUT) (node (ref U4) (pin 4)) (node (ref U5) (pin 1)))
    (net (code 2) (name "Net-(U4-Pad4)") (node (ref U4) (pin 4)))
    (net (code 3) (name C) (node (ref U5) (pin 4)))
    (net (code 4) (name A) (node (ref U5) (pin 4)))
    (net (code 5) (name B) (node (ref U5) (pin 4))))))x";
  std::string bytes, dumped;
  std::vector<std::string> warnings;
  ASSERT_EQ(kicad::import(text, "t.net", false, bytes, &warnings), "");
  ASSERT_EQ(netlisttext::dump(bytes, "t.net", dumped), "");
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "t.net:7:31: pin 4 of 'U4' is on 2 nets: it stays on 'Net-(U4-Pad4)', "
                          "'VOUT' gets pin 4~2",
                          "t.net:11:28: pin 4 of 'U5' is on 3 nets: it stays on 'A', 'B' gets pin 4~2, "
                          "'C' gets pin 4~3"}));
  for (const char* want : {"  pin 4 in 0\n    attr PINNAME \"NC\"\n  pin 4~2 in 0\n  pin 4~3 in 0\n",
                           // Net-(U4-Pad4) holds U4 pin 4 alone: KiCad's name for an unused pin
                           "inst U4 LDO\n  attr PECREFD \"U4\"\n  attr PECPNUM \"1 4 4~2 4~3\"\n  pins - - VOUT -\n",
                           "inst U5 LDO\n  attr PECREFD \"U5\"\n  attr PECPNUM \"1 4 4~2 4~3\"\n  pins VOUT A B C\n"})
    EXPECT_NE(dumped.find(want), std::string::npos) << want << "\n" << dumped;
  EXPECT_EQ(dumped.find("U4-Pad4"), std::string::npos) << dumped;
}

// KiCad's own names for a net of one pin make the pin unconnected: every
// "unconnected-(...)", "Net-(REF-...)" of the pin's own component (also
// after a sheet's path), "N-0" and digits. A one-pin net named by the user,
// or after another part, stays.
TEST(KicadImport, AutomaticOnePinNetsAreUnconnected) {
  const std::string text = R"x((export (version D)
  (components (comp (ref R1) (value 1k)) (comp (ref R3) (value 2k)) (comp (ref C1) (value 1u)))
  (nets
    (net (code 1) (name "Net-(R1-Pad2)") (node (ref R1) (pin 2)))
    (net (code 2) (name "Net-(R1-Pad1)") (node (ref R1) (pin 1)) (node (ref C1) (pin 1)))
    (net (code 3) (name N-000012) (node (ref C1) (pin 2)))
    (net (code 4) (name SENSE) (node (ref R3) (pin 1)))
    (net (code 5) (name "Net-(C1-Pad2)") (node (ref R3) (pin 2)))
    (net (code 6) (name "unconnected-(R3-Pad3)") (node (ref R3) (pin 3)))
    (net (code 7) (name N-0001x) (node (ref R3) (pin 4)))
    (net (code 8) (name "/amp/Net-(R3-Pad5)") (node (ref R3) (pin 5))))))x";
  const std::string t = imported(text);
  std::string nets;
  for (std::size_t at = t.find("\nnet "); at != std::string::npos; at = t.find("\nnet ", at + 1))
    nets += t.substr(at + 5, t.find('\n', at + 1) - at - 5) + ";";
  EXPECT_EQ(nets, "N-0001x;C1-PF7FC;R1-PC10B;SENSE;") << t;
  for (const char* want : {"  attr PECREFD \"C1\"\n  attr PECPNUM \"1 2\"\n  attr VALUE \"1u\"\n  pins R1-PC10B -\n",
                           "  attr PECREFD \"R1\"\n  attr PECPNUM \"1 2\"\n  attr VALUE \"1k\"\n"
                           "  attr RVALUE \"1k\"\n  pins R1-PC10B -\n",
                           "  attr PECPNUM \"1 2 3 4 5\"\n  attr VALUE \"2k\"\n  attr RVALUE \"2k\"\n"
                           "  pins SENSE C1-PF7FC - N-0001x -\n"})
    EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t;
}

// Schematic: one sheet instance per sheet path, inside the sheet of the
// enclosing path; a net named by a sheet path belongs to that sheet.
TEST(KicadImport, SheetsOfASchematic) {
  const std::string text = R"x((export (version E)
  (components
    (comp (ref U3) (sheetpath (names "/CPU/ALU/")))
    (comp (ref U1) (sheetpath (names "/")))
    (comp (ref U2) (sheetpath (names "/CPU/"))))
  (nets (net (name "/CPU/ALU/CARRY") (node (ref U3) (pin 1)))
        (net (name "/CPU/CLK") (node (ref U2) (pin 1)))
        (net (name "/MEM/X") (node (ref U1) (pin 1))))))x";
  const std::string t = imported(text, true);
  for (const char* want : {
           "def SHEET cmptype -2\ndef NOPART cmptype 1\n",
           "inst TOP SHEET\n  attr SHEET \"/\"\n  attr FULLNAME \"/\"\n"
           "inst CPU SHEET parent TOP\n  attr SHEET \"/CPU/\"\n  attr FULLNAME \"/CPU/\"\n"
           "inst ALU SHEET parent CPU\n",
           "inst U1 NOPART parent TOP\n", "inst U2 NOPART parent CPU\n", "inst U3 NOPART parent ALU\n",
           "net CARR95B0 gnode ALU\n  attr FULLNAME \"/CPU/ALU/CARRY\"\nnet /CPU/CLK gnode CPU\n",
           "net /MEM/X gnode ROOT\n",
       })
    EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t;
}

// Damaged, cut and foreign files: a message with the line and column, no bytes.
TEST(KicadImport, RefusesDamagedExports) {
  const std::string ok_head = "(export (version E)\n (components\n";
  struct Case {
    std::string text, message;
  } cases[] = {
      {"", "t.net:1:1: empty file, not a KiCad netlist"},
      {"netlist version 3 format 20\n", "t.net:1:1: not a KiCad netlist (no '(' at the start)"},
      {"(netlist (version 2021))",
       "t.net:1:1: not a KiCad netlist or board file (it begins with neither '(export' nor '(kicad_pcb')"},
      {"(export (design))", "t.net:1:1: not a KiCad netlist (no 'version')"},
      {ok_head + "  (comp (ref U1)\n", "t.net:3:3: list is not closed (the file is cut short)"},
      {ok_head + "  (comp (ref \"U1))))", "t.net:3:14: string is not closed"},
      {ok_head + "  (comp (ref \"U1\\", "t.net:3:14: string is not closed"},
      // A quote lost inside a line: the string runs on into a later one,
      // and the failure is told where the unclosed string opens.
      {ok_head + "  (comp (ref \"U1) (value 10k))\n  (comp (ref \"U2\") (value 1k)))))",
       "t.net:3:14: string is not closed on its line"},
      {ok_head + ")))", "t.net:3:3: text after the end of the netlist"},
      {"(export (version E) ) )", "t.net:1:23: text after the end of the netlist"},
      {ok_head + "  (comp (value 1))))", "t.net:3:3: 'comp' has no 'ref'"},
      {ok_head + "  (comp (ref \"\"))))", "t.net:3:9: 'ref' is empty"},
      {ok_head + "  (comp (ref (U1)))))", "t.net:3:14: 'ref' holds a list, not a value"},
      {ok_head + "  (comp (ref U1 U2))))", "t.net:3:9: 'ref' holds more than one value"},
      {ok_head + "  (comp (ref U1)) (comp (ref U1))))", "t.net:3:19: component 'U1' is listed twice"},
      {ok_head + "  (part U1)))", "t.net:3:3: 'components' holds something other than 'comp'"},
      {ok_head + "  (comp (ref U1)))\n (nets (net (name A) (node (ref U2) (pin 1)))))",
       "t.net:4:22: net 'A' connects the unknown component 'U2'"},
      {ok_head + "  (comp (ref U1)))\n (nets (net (name A)) (net (name A))))",
       "t.net:4:23: net 'A' is listed twice"},
      {"(export (version E) (libparts (libpart (lib L) (part P)) (libpart (lib L) (part P))))",
       "t.net:1:58: library part 'L:P' is listed twice"},
      {std::string("(export (version E) (nets (net (name \"A") + '\0' + "B\"))))",
       "t.net:1:40: NUL character in a string"},
      {std::string(100, '(') + std::string(100, ')'),
       "t.net:1:65: lists nested deeper than 64 levels"},
  };
  for (const Case& c : cases) {
    std::string bytes = "untouched";
    EXPECT_EQ(kicad::import(c.text, "t.net", false, bytes), c.message) << c.text;
    EXPECT_EQ(bytes, "untouched");
  }
}

// A UTF-8 byte-order mark before the export (as some editors save it) is
// skipped; elsewhere it is text like any other.
TEST(KicadImport, ByteOrderMarkIsSkipped) {
  const std::string text = sample("blinker-r1");
  EXPECT_EQ(imported("\xEF\xBB\xBF" + text), imported(text));
  std::string err;
  imported(" \xEF\xBB\xBF" + text, false, err);
  EXPECT_EQ(err, "t.net:1:2: not a KiCad netlist (no '(' at the start)");
}

// More nets than a netlist file counts: refused, and no file is written.
TEST(KicadImport, RefusesCountsBeyondTheFormat) {
  testsupport::ScratchDir dir;
  std::string text = "(export (version E) (nets\n";
  for (int i = 0; i < 32768; ++i) text += "(net (code " + std::to_string(i) + ") (name N" + std::to_string(i) + "))\n";
  text += "))\n";
  testsupport::write_file("big.net", text);
  EXPECT_EQ(kicad::import_file("big.net", "OUT.NET", false),
            "big.net: 32768 nets, more than the 32767 a netlist file holds");
  EXPECT_FALSE(testsupport::exists("OUT.NET"));
  text.erase(text.find("(net (code 32767)"), std::string("(net (code 32767) (name N32767))\n").size());
  testsupport::write_file("big.net", text);
  EXPECT_EQ(kicad::import_file("big.net", "OUT.NET", false), "");
  EXPECT_TRUE(testsupport::exists("OUT.NET"));
}

// Instances (sheets among them) and instance pins are counted with the
// rest, before any short name is sought.
TEST(KicadImport, RefusesInstanceCountsBeyondTheFormat) {
  auto components = [](int n, int sheets, int pins) {
    std::string t = "(export (version E) (components\n";
    for (int i = 0; i < n; ++i)
      t += "(comp (ref R" + std::to_string(i) + ") (libsource (lib L) (part P)) (sheetpath (names /S" +
           std::to_string(i % sheets) + "/)))\n";
    t += ") (libparts (libpart (lib L) (part P) (pins";
    for (int p = 1; p <= pins; ++p) t += " (pin (num " + std::to_string(p) + ") (type passive))";
    return t + "))))\n";
  };
  struct Case {
    int parts, sheets, pins;
    bool schematic;
    const char* message;
  };
  const Case cases[] = {
      {32765, 2, 1, true, "t.net: 32768 instances, more than the 32767 a netlist file holds"},
      // as a board, without sheets: the instances fit, their attributes not
      // (two each, and the passive mark of the one pin)
      {32765, 2, 1, false, "t.net: 65534 attributes, more than the 32767 a netlist file holds"},
      {16384, 1, 2, false, "t.net: 32768 instance pins, more than the 32767 a netlist file holds"},
  };
  for (const Case& c : cases) {
    std::string bytes = "untouched";
    EXPECT_EQ(kicad::import(components(c.parts, c.sheets, c.pins), "t.net", c.schematic, bytes), c.message)
        << c.parts << " " << c.schematic;
    EXPECT_EQ(bytes, "untouched");
  }
}

}  // namespace
