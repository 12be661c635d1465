// KiCad board files: what the netlist file holds for boards of KiCad 4 to 8
// (written here from the published file format), refused boards, and an
// export imported together with its board.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/support.h"
#include "tools/kicad.h"
#include "tools/netlisttext.h"

namespace {

// `text` is filled only when `error` is empty, so a test checks `error` before it looks at the
// text.
struct Imported {
  std::string text, error;
  std::vector<std::string> warnings;
};
// Imports a board and dumps the bytes back to text, so that the tests compare readable netlists. A
// refused board is returned with its message and without a dump. The dump is checked with EXPECT
// because the ASSERT macros of GoogleTest work only in functions that return void.
Imported board(const std::string& text) {
  Imported out;
  std::string bytes;
  out.error = kicad::import(text, "t.kicad_pcb", false, bytes, &out.warnings);
  if (out.error.empty()) {
    EXPECT_EQ(netlisttext::dump(bytes, "t.kicad_pcb", out.text), "");
  }
  return out;
}

// One small design in the syntax of each KiCad version: R1, and U1 with an
// unused pad, a pad alone on KiCad's net for an unused pin, a thermal pad
// drawn as two pads of one number and a hole; left out are the fiducial
// FID1 (its pad has no number), H1 (no pads) and, from KiCad 6 on, TP1
// (board only). KiCad 5's "virtual" and KiCad 8's "exclude_from_bom" and
// "dnp" keep R1.
const char* const kKicad4 = R"x((kicad_pcb (version 4) (host pcbnew 4.0.7)
  (general (links 3) (no_connects 0) (modules 5) (nets 5))
  (page A4)
  (net 0 "")
  (net 1 VCC)
  (net 2 GND)
  (net 3 "Net-(R1-Pad2)")
  (net 4 "Net-(U1-Pad4)")
  (net_class Default "This is the default net class." (add_net VCC) (add_net GND))
  (module Resistors_SMD:R_0603 (layer F.Cu) (tedit 5415CC62) (tstamp 5A1B2C3D)
    (at 100 50)
    (path /5A1B2C00)
    (attr smd)
    (fp_text reference R1 (at 0 -1.9) (layer F.SilkS) (effects (font (size 1 1) (thickness 0.15))))
    (fp_text value 10k (at 0 1.9) (layer F.Fab) (effects (font (size 1 1) (thickness 0.15))))
    (fp_line (start -1.3 -0.8) (end 1.3 -0.8) (layer F.CrtYd) (width 0.05))
    (pad 1 smd rect (at -0.75 0) (size 0.5 0.9) (layers F.Cu F.Paste F.Mask) (net 1 VCC))
    (pad 2 smd rect (at 0.75 0) (size 0.5 0.9) (layers F.Cu F.Paste F.Mask) (net 3 "Net-(R1-Pad2)")))
  (module Housings_DFN_QFN:QFN-4-1EP (layer F.Cu) (tedit 0) (tstamp 5A1B2C3E)
    (at 110 50)
    (fp_text reference U1 (at 0 -2) (layer F.SilkS) (effects (font (size 1 1))))
    (fp_text value LDO (at 0 2) (layer F.Fab) (effects (font (size 1 1))))
    (pad 1 smd rect (at -1 -0.5) (size 0.6 0.3) (layers F.Cu F.Paste F.Mask) (net 1 VCC))
    (pad 2 smd rect (at -1 0.5) (size 0.6 0.3) (layers F.Cu F.Paste F.Mask))
    (pad 3 smd rect (at 1 0.5) (size 0.6 0.3) (layers F.Cu F.Paste F.Mask) (net 3 "Net-(R1-Pad2)"))
    (pad 4 smd rect (at 1 -0.5) (size 0.6 0.3) (layers F.Cu F.Paste F.Mask) (net 4 "Net-(U1-Pad4)"))
    (pad 5 smd rect (at 0 -0.3) (size 1 0.5) (layers F.Cu F.Mask) (net 2 GND))
    (pad 5 smd rect (at 0 0.3) (size 1 0.5) (layers F.Cu F.Mask) (net 2 GND))
    (pad "" np_thru_hole circle (at 0 0) (size 0.3 0.3) (drill 0.3) (layers *.Cu *.Mask)))
  (module Fiducials:Fiducial_1mm (layer F.Cu) (tedit 0) (tstamp 5A1B2C40)
    (at 130 50)
    (fp_text reference FID1 (at 0 -1.5) (layer F.SilkS) (effects (font (size 1 1))))
    (fp_text value Fiducial (at 0 1.5) (layer F.Fab) (effects (font (size 1 1))))
    (pad "" smd circle (at 0 0) (size 1 1) (layers F.Cu F.Mask)))
  (module Mounting_Holes:MountingHole_3.2mm_M3 (layer F.Cu) (tedit 0) (tstamp 5A1B2C41)
    (at 140 50)
    (fp_text reference H1 (at 0 -4) (layer F.SilkS) (effects (font (size 1 1))))
    (fp_text value MountingHole (at 0 4) (layer F.Fab) (effects (font (size 1 1))))
    (fp_circle (center 0 0) (end 3.2 0) (layer Cmts.User) (width 0.15)))
  (segment (start 100.75 50) (end 111 50.5) (width 0.25) (layer F.Cu) (net 3))
  (via (at 105 52) (size 0.6) (drill 0.4) (layers F.Cu B.Cu) (net 2))
)
)x";

// Made from kKicad4 by replacing text, so a change to that board reaches both versions. If a
// searched piece is no longer there, find gives npos and replace throws, which stops the test
// instead of importing the same syntax twice.
std::string kicad5() {
  // KiCad 5 writes the same forms under its date; "virtual" keeps R1 on the board.
  std::string t = kKicad4;
  // 31 is the length of the searched text, and the 15 below that of its line with four spaces and
  // the line break. Both must change together with the strings.
  t.replace(t.find("(version 4) (host pcbnew 4.0.7)"), 31, "(version 20171130) (host pcbnew 5.1.9)");
  t.replace(t.find("    (attr smd)\n"), 15, "    (attr virtual)\n");
  return t;
}

// The same design in the later syntax, with quoted strings, "footprint" for "module" and a pintype
// on most connected pads. TP1 has a numbered pad on GND, so "board_only" alone keeps it out, while
// FID1 and H1 have no numbered pad to offer. The nets that R1 and U1 share keep the names they
// have in kKicad4, so both boards can be held against one list of instances and nets.
const char* const kKicad6 = R"x((kicad_pcb (version 20211014) (generator pcbnew)
  (general (thickness 1.6))
  (paper "A4")
  (layers (0 "F.Cu" signal) (31 "B.Cu" signal))
  (net 0 "")
  (net 1 "VCC")
  (net 2 "GND")
  (net 3 "Net-(R1-Pad2)")
  (net 4 "unconnected-(U1-Pad4)")
  (footprint "Resistor_SMD:R_0603_1608Metric" (layer "F.Cu")
    (tedit 5F68FEEE) (tstamp 0b0c7d9a-0000-4000-8000-000000000001)
    (at 100 50)
    (property "Sheetfile" "t.kicad_sch")
    (property "Sheetname" "")
    (path "/5a1b2c00-0000-4000-8000-000000000001")
    (attr smd)
    (fp_text reference "R1" (at 0 -1.43) (layer "F.SilkS")
      (effects (font (size 1 1) (thickness 0.15)))
      (tstamp 0b0c7d9a-0000-4000-8000-000000000002))
    (fp_text value "10k" (at 0 1.43) (layer "F.Fab")
      (effects (font (size 1 1) (thickness 0.15)))
      (tstamp 0b0c7d9a-0000-4000-8000-000000000003))
    (pad "1" smd roundrect (at -0.825 0) (size 0.8 0.95) (layers "F.Cu" "F.Paste" "F.Mask") (roundrect_rratio 0.25)
      (net 1 "VCC") (pintype "passive") (tstamp 0b0c7d9a-0000-4000-8000-000000000004))
    (pad "2" smd roundrect (at 0.825 0) (size 0.8 0.95) (layers "F.Cu" "F.Paste" "F.Mask") (roundrect_rratio 0.25)
      (net 3 "Net-(R1-Pad2)") (pintype "passive") (tstamp 0b0c7d9a-0000-4000-8000-000000000005)))
  (footprint "Package_DFN_QFN:QFN-4-1EP" (layer "F.Cu")
    (tstamp 0b0c7d9a-0000-4000-8000-000000000006)
    (at 110 50)
    (attr smd)
    (fp_text reference "U1" (at 0 -2) (layer "F.SilkS") (effects (font (size 1 1))))
    (fp_text value "LDO" (at 0 2) (layer "F.Fab") (effects (font (size 1 1))))
    (pad "1" smd rect (at -1 -0.5) (size 0.6 0.3) (layers "F.Cu" "F.Paste" "F.Mask") (net 1 "VCC") (pinfunction "VIN") (pintype "power_in"))
    (pad "2" smd rect (at -1 0.5) (size 0.6 0.3) (layers "F.Cu" "F.Paste" "F.Mask"))
    (pad "3" smd rect (at 1 0.5) (size 0.6 0.3) (layers "F.Cu" "F.Paste" "F.Mask") (net 3 "Net-(R1-Pad2)") (pinfunction "VOUT") (pintype "power_out"))
    (pad "4" smd rect (at 1 -0.5) (size 0.6 0.3) (layers "F.Cu" "F.Paste" "F.Mask") (net 4 "unconnected-(U1-Pad4)") (pinfunction "NC") (pintype "no_connect"))
    (pad "5" smd rect (at 0 -0.3) (size 1 0.5) (layers "F.Cu" "F.Mask") (net 2 "GND") (pinfunction "GND") (pintype "power_in"))
    (pad "5" smd rect (at 0 0.3) (size 1 0.5) (layers "F.Cu" "F.Mask") (net 2 "GND") (pinfunction "GND") (pintype "power_in"))
    (pad "" np_thru_hole circle (at 0 0) (size 0.3 0.3) (drill 0.3) (layers *.Cu *.Mask)))
  (footprint "TestPoint:TestPoint_Pad_D1.0mm" (layer "F.Cu")
    (at 120 50)
    (attr smd board_only exclude_from_pos_files exclude_from_bom)
    (fp_text reference "TP1" (at 0 -1.5) (layer "F.SilkS") (effects (font (size 1 1))))
    (fp_text value "TestPoint" (at 0 1.5) (layer "F.Fab") (effects (font (size 1 1))))
    (pad "1" smd circle (at 0 0) (size 1 1) (layers "F.Cu" "F.Mask") (net 2 "GND")))
  (footprint "Fiducial:Fiducial_1mm_Mask2mm" (layer "F.Cu")
    (at 130 50)
    (attr smd exclude_from_bom)
    (fp_text reference "FID1" (at 0 -1.5) (layer "F.SilkS") (effects (font (size 1 1))))
    (fp_text value "Fiducial" (at 0 1.5) (layer "F.Fab") (effects (font (size 1 1))))
    (pad "" smd circle (at 0 0) (size 1 1) (layers "F.Cu" "F.Mask")))
  (footprint "MountingHole:MountingHole_3.2mm_M3" (layer "F.Cu")
    (at 140 50)
    (attr exclude_from_pos_files exclude_from_bom)
    (fp_text reference "H1" (at 0 -4) (layer "F.SilkS") (effects (font (size 1 1))))
    (fp_text value "MountingHole" (at 0 4) (layer "F.Fab") (effects (font (size 1 1)))))
  (segment (start 100.825 50) (end 111 50.5) (width 0.25) (layer "F.Cu") (net 3) (tstamp 0b0c7d9a-0000-4000-8000-000000000010))
)
)x";

// KiCad 8: references and values are properties; "exclude_from_bom" and
// "dnp" keep R1.
std::string kicad8() {
  // Starts from kKicad6, so the parts, pads and nets stay the same and only the syntax changes. As
  // in kicad5, each searched text must exist, or replace throws.
  std::string t = kKicad6;
  t.replace(t.find("(version 20211014) (generator pcbnew)"), 37,
            "(version 20240108) (generator \"pcbnew\") (generator_version \"8.0\")");
  // Only the opening of each form is rewritten. Its position, layer and effects stay behind it, so
  // the property still carries the drawing data that an importer has to pass over.
  for (const char* ref : {"R1", "U1", "TP1", "FID1", "H1"}) {
    std::string from = std::string("(fp_text reference \"") + ref + "\"";
    t.replace(t.find(from), from.size(), std::string("(property \"Reference\" \"") + ref + "\"");
  }
  // Replaces all the values, whatever their text. The loop ends because the new text does not
  // contain the one searched for; 15 is the length of that text with its last space.
  for (std::size_t at; (at = t.find("(fp_text value ")) != std::string::npos;)
    t.replace(at, 15, "(property \"Value\" ");
  // find stops at the first match, which is R1's. U1 keeps its plain "(attr smd)", and TP1's
  // longer list would not match.
  t.replace(t.find("(attr smd)"), 10, "(attr smd exclude_from_bom dnp)");
  return t;
}

TEST(KicadBoard, EveryVersionGivesTheSameBoard) {
  // All four are imported before anything is compared, so the checks below can set one version
  // against another.
  const Imported v4 = board(kKicad4), v5 = board(kicad5()), v6 = board(kKicad6), v8 = board(kicad8());
  for (const Imported* v : {&v4, &v5, &v6, &v8}) {
    ASSERT_EQ(v->error, "");
    const bool later = v == &v6 || v == &v8;
    // Comparing the whole list also proves that there is no further warning. kKicad6 has TP1
    // before FID1, yet the message ends in "FID1 H1 TP1": the names are expected in sorted order,
    // not in file order.
    EXPECT_EQ(v->warnings, (std::vector<std::string>{
                               std::string("t.kicad_pcb: ") + (later ? "3" : "2") +
                               " footprints left out (board only, or without a numbered pad): FID1 H1" +
                               (later ? " TP1" : "")}));
  }
  // Versions 4 and 5 must agree to the letter, and so must 6 and 8. The two pairs differ from each
  // other in library names and pin types, so one literal text is checked for each pair further
  // down.
  EXPECT_EQ(v4.text, v5.text);
  EXPECT_EQ(v6.text, v8.text);
  // The instances and nets common to all versions, with three places to fill: the end of R1's
  // definition name, R1's footprint and U1's. U1 has six numbered pads but five pins, since the
  // two pads 5 make one. Pad 2 has no net and pad 4 is alone on its net, so both are "-" and pad
  // 4's net is not listed. The long net name appears shortened, with the full one in FULLNAME.
  const std::string body =
      "\ninst ROOT ROOT\n"
      "inst R1 R_0603%s\n  attr PECREFD \"R1\"\n  attr PECPNUM \"1 2\"\n  attr VALUE \"10k\"\n"
      "  attr FOOTPRNT \"%s\"\n  attr RVALUE \"10k\"\n  pins VCC R1-P428D\n"
      "inst U1 QFN-4-1EP\n  attr PECREFD \"U1\"\n  attr PECPNUM \"1 2 3 4 5\"\n  attr VALUE \"LDO\"\n"
      "  attr FOOTPRNT \"%s\"\n  pins VCC - R1-P428D - GND\n\n"
      "net GND\nnet R1-P428D\n  attr FULLNAME \"Net-(R1-Pad2)\"\nnet VCC\n";
  // Each replace fills the first "%s" left, so the order of the three lines is the order of the
  // places in `body`. None of the values may contain "%s" itself. The work is done on a copy,
  // which leaves `body` ready for the second use.
  auto with = [&](const std::string& rdef, const std::string& rfp, const std::string& ufp) {
    std::string b = body;
    b.replace(b.find("%s"), 2, rdef);
    b.replace(b.find("%s"), 2, rfp);
    b.replace(b.find("%s"), 2, ufp);
    return b;
  };
  // The pads of kKicad4 have no pintype, so all pins come out alike as "in 0" and without PINTYPE.
  // In the text for version 6 below, pin 3 of U1 differs because its pad says power_out, and R1's
  // pins keep "passive" as an attribute.
  EXPECT_EQ(v4.text,
            "netlist version 3 format 20\n\ndef ROOT cmptype -1 numchild 2\n"
            "def QFN-4-1EP cmptype 1\n  attr FULLNAME \"Housings_DFN_QFN:QFN-4-1EP\"\n"
            "  pin 1 in 0\n  pin 2 in 0\n  pin 3 in 0\n  pin 4 in 0\n  pin 5 in 0\n"
            "def R_0603 cmptype 1\n  attr FULLNAME \"Resistors_SMD:R_0603\"\n  pin 1 in 0\n  pin 2 in 0\n" +
                with("", "Resistors_SMD:R_0603", "Housings_DFN_QFN:QFN-4-1EP"));
  // From KiCad 6 on, pads carry the pin types of the schematic.
  EXPECT_EQ(v6.text,
            "netlist version 3 format 20\n\ndef ROOT cmptype -1 numchild 2\n"
            "def QFN-4-1EP cmptype 1\n  attr FULLNAME \"Package_DFN_QFN:QFN-4-1EP\"\n"
            "  pin 1 in 0\n  pin 2 in 0\n  pin 3 4 0\n  pin 4 in 0\n  pin 5 in 0\n"
            "def R_0603_1570A cmptype 1\n  attr FULLNAME \"Resistor_SMD:R_0603_1608Metric\"\n"
            "  pin 1 in 0\n    attr PINTYPE \"passive\"\n  pin 2 in 0\n    attr PINTYPE \"passive\"\n" +
                with("_1570A", "Resistor_SMD:R_0603_1608Metric", "Package_DFN_QFN:QFN-4-1EP"));
}

// Pads of one number on different nets: one pin, on the net that sorts
// first, and a warning. A later date with KiCad 8's forms is read.
TEST(KicadBoard, RepeatedPadsOnTwoNetsAndALaterVersion) {
  // U2 has three pads 9: on GND, on AGND and on no net. U3 uses the same footprint with an
  // additional pad 2 and a single pad 9. Neither the order of the pads in the file nor the lack of
  // net declarations at the top may matter.
  const Imported b = board(R"x((kicad_pcb (version 20250101) (generator "pcbnew")
  (footprint "Package_SO:SOIC-8-1EP" (layer "F.Cu")
    (property "Reference" "U2") (property "Value" "OPA1")
    (pad "9" smd rect (net 3 "GND")) (pad "1" smd rect (net 1 "IN"))
    (pad "9" smd rect (net 2 "AGND")) (pad "9" smd rect))
  (footprint "Package_SO:SOIC-8-1EP" (layer "F.Cu")
    (property "Reference" "U3") (property "Value" "OPA1")
    (pad "9" smd rect (net 3 "GND")) (pad "1" smd rect (net 1 "IN")) (pad "2" smd rect (net 3 "GND")))))x");
  ASSERT_EQ(b.error, "");
  // The pad without a net does not count, so the message speaks of 2 nets. AGND sorts before GND
  // and wins, although GND comes first in the file. The position 2:3 is that of the footprint U2,
  // not of a pad. U3 gives no warning.
  EXPECT_EQ(b.warnings,
            (std::vector<std::string>{"t.kicad_pcb:2:3: pads 9 of 'U2' lie on 2 nets, 'AGND', 'GND': the pin "
                                      "is on 'AGND'"}));
  // Both parts share one definition with the pads of either: 1, 2 and 9. So U2 lists pin 2 in
  // PECPNUM and has "-" for it, though it has no such pad itself. The last text is the pin line of
  // U3, whose pad 2 is on GND.
  for (const char* want : {"  pin 1 in 0\n  pin 2 in 0\n  pin 9 in 0\n",
                           "inst U2 SOIC-8-1EP\n  attr PECREFD \"U2\"\n  attr PECPNUM \"1 2 9\"\n  attr VALUE "
                           "\"OPA1\"\n  attr FOOTPRNT \"Package_SO:SOIC-8-1EP\"\n  pins IN - AGND\n",
                           "  pins IN GND GND\n"})
    EXPECT_NE(b.text.find(want), std::string::npos) << want << "\n" << b.text;
}

// The programs read attribute values of up to 4199 characters: a longer
// pin list is left out (the pins then go by position), another value cut.
TEST(KicadBoard, ValuesLongerThanTheProgramsRead) {
  // Makes a board with a single part U1 whose pads 1 .. `pads` all lie on GND, so the pin list and
  // the value can be brought to a chosen length independently.
  auto bga = [](int pads, const std::string& value) {
    std::string t = "(kicad_pcb (version 20221018)\n (footprint \"Package_BGA:BGA\" (fp_text reference \"U1\") "
                    "(fp_text value \"" + value + "\")\n";
    for (int k = 1; k <= pads; ++k) t += "  (pad \"" + std::to_string(k) + "\" smd circle (net 1 \"GND\"))\n";
    return t + "))\n";
  };
  // The digits take 9 + 180 + 2700 + 4 = 2893 characters and the 999 spaces between them make it
  // 3892, which is below the limit of 4199.
  const Imported fits = board(bga(1000, "FPGA"));  // "1 2 ... 1000": 3892 characters
  ASSERT_EQ(fits.error, "");
  EXPECT_EQ(fits.warnings, std::vector<std::string>{});
  EXPECT_NE(fits.text.find("  attr PECPNUM \"1 2 3 "), std::string::npos);
  // Both limits are passed at once. The list up to 1100 has 3293 digits and 1099 spaces, 4392
  // characters in all; the value is just one character too long.
  const Imported longer = board(bga(1100, std::string(4200, 'v')));
  ASSERT_EQ(longer.error, "");
  EXPECT_EQ(longer.warnings,
            (std::vector<std::string>{"t.kicad_pcb: the pin numbers of 'U1' (1100 pins) are longer than the 4199 "
                                      "characters of an attribute: it has no PECPNUM, its pins go by position",
                                      "t.kicad_pcb: the VALUE of 'U1' is cut to its first 4199 of 4200 characters"}));
  // U1 is the only part, so the name may not occur anywhere in the text.
  EXPECT_EQ(longer.text.find("PECPNUM"), std::string::npos);
  // The closing quote directly behind 4199 letters shows the exact cut: a value of 4198 or 4200
  // letters would not match.
  EXPECT_NE(longer.text.find("  attr VALUE \"" + std::string(4199, 'v') + "\"\n"), std::string::npos);
}

// Damaged, cut, unknown and newer boards whose forms are not KiCad 8's:
// a message with the line and column, no bytes.
TEST(KicadBoard, RefusesDamagedBoards) {
  const std::string head = "(kicad_pcb (version 20221018)\n";
  // Closes the board after the body. The cases for a file cut short use `head` alone, since the
  // closing bracket would change what is wrong with them.
  auto v7 = [&](const std::string& body) { return head + body + ")"; };
  // Each case pairs a file with its complete message, position included. Lines and columns count
  // from 1, and the column is that of the list or word complained of: in "  (module R (pad 1 smd
  // (net 7)))" the inner "(net" starts at column 24, hence 2:24. A wrong version number is
  // reported at the number, column 21, but two numbers at their list, column 12.
  struct Case {
    std::string text, message;
  } cases[] = {
      {"(kicad_pcb (general))", "t.kicad_pcb:1:1: not a KiCad board file (no 'version')"},
      {"(kicad_pcb (version 2021))",
       "t.kicad_pcb:1:21: board file version '2021' is not one of KiCad 4 to 8 (3, 4, or a date from 20171130 on)"},
      {"(kicad_pcb (version 20170101))",
       "t.kicad_pcb:1:21: board file version '20170101' is not one of KiCad 4 to 8 (3, 4, or a date from 20171130 on)"},
      {"(kicad_pcb (version \"x5\"))",
       "t.kicad_pcb:1:21: board file version 'x5' is not one of KiCad 4 to 8 (3, 4, or a date from 20171130 on)"},
      {"(kicad_pcb (version 4 5))", "t.kicad_pcb:1:12: 'version' holds no single version"},
      {head + "  (footprint \"R\" (layer \"F.Cu\")\n    (pad \"1\" smd rect",
       "t.kicad_pcb:3:5: list is not closed (the file is cut short)"},
      {head + "  (footprint \"R\" (fp_text reference \"R1\n",
       "t.kicad_pcb:2:37: string is not closed on its line"},
      {v7("  (footprint \"R\" (pad \"1\" smd rect (net 1 \"A\")))"),
       "t.kicad_pcb:2:3: footprint 'R' has no reference"},
      {v7("  (footprint \"R\" (fp_text reference R1) (pad 1 smd (net 1 A)))\n"
            "  (footprint \"R\" (fp_text reference R1) (pad 1 smd (net 1 A)))"),
       "t.kicad_pcb:3:3: footprint 'R1' is listed twice"},
      {v7("  (footprint (layer F.Cu))"), "t.kicad_pcb:2:3: 'footprint' has no footprint name"},
      {v7("  (module R (fp_text reference))"), "t.kicad_pcb:2:13: 'fp_text' holds no kind and text"},
      {v7("  (module R (pad (at 0 0)))"), "t.kicad_pcb:2:13: a pad has no number"},
      {v7("  (module R (pad 1 smd (net)))"), "t.kicad_pcb:2:24: a pad's 'net' is not (net CODE NAME)"},
      {v7("  (module R (pad 1 smd (net 7)))"), "t.kicad_pcb:2:24: a pad's 'net' is not (net CODE NAME)"},
      {v7("  (net 1 A)\n  (net 1 B)"), "t.kicad_pcb:3:3: net code 1 is declared twice"},
      {v7("  (net 1)"), "t.kicad_pcb:2:3: a net of the board is not (net CODE NAME)"},
      // a later version whose pads name their nets another way
      {"(kicad_pcb (version 20260101)\n  (footprint \"R\" (property \"Reference\" \"R1\") (pad \"1\" smd (net \"A\"))))",
       "t.kicad_pcb:2:59: board file version 20260101 is newer than KiCad 8's and not read: a pad's 'net' is "
       "not (net CODE NAME)"},
      {"(kicad_pcb (version 4)) (kicad_pcb)", "t.kicad_pcb:1:25: text after the end of the netlist"},
      // the drawing is read for its syntax, though not kept
      {v7("  (zone (net 1) (filled_polygon (pts (xy 0 0) (xy 1 \"1))))"),
       "t.kicad_pcb:2:53: string is not closed"},
      {v7("  (segment (start 0 0) (end 1 1)))) (net 1 A)"), "t.kicad_pcb:2:35: text after the end of the netlist"},
  };
  for (const Case& c : cases) {
    // The output starts with known text, so the last check can tell that a refused import left it
    // alone; an empty string could not show whether it had been cleared. The warnings argument is
    // left to its default.
    std::string bytes = "untouched";
    EXPECT_EQ(kicad::import(c.text, "t.kicad_pcb", false, bytes), c.message) << c.text;
    EXPECT_EQ(bytes, "untouched");
  }
  // A board makes a board netlist only.
  std::string bytes;
  // The same board imports without error in the first test, so the refusal here comes from the
  // flag alone.
  EXPECT_EQ(kicad::import(kKicad4, "t.kicad_pcb", true, bytes),
            "t.kicad_pcb: a board file makes a board netlist, not a schematic (--schematic)");
}

// The export and the board of one design: both netlists have the
// footprints as definitions, each with every pad number either file uses,
// in pad-number order; a symbol pin without a pad and a pad without a net
// are unconnected pins; a part without pins in both, or excluded from the
// board, is left out.
TEST(KicadBoard, PairSharesTheFootprints) {
  // The symbol of U1 has pins 1, 3 and 6, of which 6 has no pad on the board below. H1 names no
  // library part and so has no pins. TP9 is excluded from the board by its property, and its node
  // on VCC must not bring it back.
  const std::string exported = R"x((export (version E)
  (components
    (comp (ref U1) (value LDO) (footprint "Package_DFN_QFN:QFN-4-1EP") (libsource (lib Reg) (part LDO)))
    (comp (ref RA1) (value 1k) (footprint "Resistor_SMD:R_0603_1608Metric") (libsource (lib Device) (part R)))
    (comp (ref H1) (value MountingHole) (footprint "MountingHole:MountingHole_3.2mm_M3"))
    (comp (ref TP9) (value TP) (footprint "TestPoint:TestPoint_Pad_D1.0mm") (property (name "exclude_from_board"))))
  (libparts
    (libpart (lib Reg) (part LDO) (pins (pin (num 1) (name VIN) (type power_in)) (pin (num 3) (name VOUT) (type power_out))
                                        (pin (num 6) (name SENSE) (type input))))
    (libpart (lib Device) (part R) (pins (pin (num 1) (type passive)) (pin (num 2) (type passive)))))
  (nets
    (net (code 1) (name VCC) (node (ref U1) (pin 1)) (node (ref RA1) (pin 1)) (node (ref TP9) (pin 1)))
    (net (code 2) (name OUT) (node (ref U1) (pin 3)) (node (ref RA1) (pin 2)) (node (ref U1) (pin 6))))))x";
  // U1 has pads 1 to 5. Pads 2 and 4 have no net, and pad 5 is on GND, a net the export does not
  // know. The pads carry pin types but no pin names, so names found in the board netlist must come
  // from the export. The parts stand in another order than in the export.
  const std::string pcb = R"x((kicad_pcb (version 20221018) (generator pcbnew)
  (footprint "Resistor_SMD:R_0603_1608Metric" (fp_text reference "RA1") (fp_text value "1k")
    (pad "1" smd roundrect (net 1 "VCC") (pintype "passive")) (pad "2" smd roundrect (net 2 "OUT") (pintype "passive")))
  (footprint "Package_DFN_QFN:QFN-4-1EP" (fp_text reference "U1") (fp_text value "LDO")
    (pad "1" smd rect (net 1 "VCC") (pintype "power_in")) (pad "2" smd rect)
    (pad "3" smd rect (net 2 "OUT") (pintype "power_out")) (pad "4" smd rect) (pad "5" smd rect (net 3 "GND")))
  (footprint "MountingHole:MountingHole_3.2mm_M3" (fp_text reference "H1") (fp_text value "MountingHole")
    (pad "" np_thru_hole circle)))
)x";
  std::string sch, brd;
  std::vector<std::string> warnings;
  ASSERT_EQ(kicad::import_pair(exported, "t.net", pcb, "t.kicad_pcb", sch, brd, &warnings), "");
  // The board's warning comes first, although the export is the first argument. H1 appears in both
  // lists, because each file has it without usable pins; TP9 is only in the export and is named
  // once.
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "t.kicad_pcb: 1 footprint left out (board only, or without a numbered pad): H1",
                          "t.net: 2 components left out (excluded from the board, or without pins): H1 TP9"}));
  std::string s, b;
  ASSERT_EQ(netlisttext::dump(sch, "sch", s), "");
  ASSERT_EQ(netlisttext::dump(brd, "brd", b), "");
  // The beginning that both netlists must share to the letter. U1's definition joins pads 1 to 5
  // with symbol pins 1, 3 and 6, which gives pins 1 to 6, and PECPNUM lists the same six on both
  // sides. Instances are sorted by name, so RA1 stands before U1 though the export lists U1 first.
  const std::string defs =
      "netlist version 3 format 20\n\ndef ROOT cmptype -1 numchild 2\n"
      "def QFN-4-1EP cmptype 1\n  attr FULLNAME \"Package_DFN_QFN:QFN-4-1EP\"\n"
      "  pin 1 in 0\n    attr PINNAME \"VIN\"\n  pin 2 in 0\n  pin 3 4 0\n    attr PINNAME \"VOUT\"\n"
      "  pin 4 in 0\n  pin 5 in 0\n  pin 6 in 0\n    attr PINNAME \"SENSE\"\n"
      "def R_0603_1570A cmptype 1\n  attr FULLNAME \"Resistor_SMD:R_0603_1608Metric\"\n"
      "  pin 1 in 0\n    attr PINTYPE \"passive\"\n  pin 2 in 0\n    attr PINTYPE \"passive\"\n\n"
      "inst ROOT ROOT\n"
      "inst RA1 R_0603_1570A\n  attr PECREFD \"RA1\"\n  attr PECPNUM \"1 2\"\n  attr VALUE \"1k\"\n"
      "  attr FOOTPRNT \"Resistor_SMD:R_0603_1608Metric\"\n  attr RVALUE \"1k\"\n  pins VCC OUT\n"
      "inst U1 QFN-4-1EP\n  attr PECREFD \"U1\"\n  attr PECPNUM \"1 2 3 4 5 6\"\n  attr VALUE \"LDO\"\n"
      "  attr FOOTPRNT \"Package_DFN_QFN:QFN-4-1EP\"\n";
  // In the schematic, pins 2, 4 and 5 of U1 are "-" because the symbol lacks them. Pins 3 and 6
  // are both on OUT, and GND is not listed.
  EXPECT_EQ(s, defs + "  pins VCC - OUT - - OUT\n\nnet OUT\nnet VCC\n");
  // On the board, pin 5 is on GND and pin 6 is "-" because it has no pad. Comparing U1's two pin
  // lines thus shows exactly the differences at pins 5 and 6.
  EXPECT_EQ(b, defs + "  pins VCC - OUT - GND -\n\nnet GND\nnet OUT\nnet VCC\n");
  // Each file must be what it says it is.
  EXPECT_EQ(kicad::import_pair(pcb, "t.kicad_pcb", pcb, "t.kicad_pcb", sch, brd),
            "t.kicad_pcb: is a board file, not a netlist export");
  // The first file is a proper export here, so the message has to name the second one, by the name
  // given for it.
  EXPECT_EQ(kicad::import_pair(exported, "t.net", exported, "u.net", sch, brd),
            "u.net: is a netlist export, not a board file");
}

}  // namespace
