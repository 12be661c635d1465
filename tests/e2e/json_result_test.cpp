// -J FILE of kesto and vanto: the name as typed, files the result must not
// replace, and a result that cannot be written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/e2e/compare_support.h"
#include "tests/e2e/json_check.h"
#include "tests/support/support.h"

namespace {

using testsupport::exists;
using testsupport::read_file;

std::string vanto(const std::string& args) { return testsupport::bin_dir() + "/vanto " + args; }

class JsonResult : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::write_file("A.NET", read_file(testsupport::sample_path("board")));
    testsupport::write_file("B.NET", read_file(testsupport::sample_path("board2")));
    testsupport::write_file("DESIGN.XNL", read_file(testsupport::sample_path("board")));
  }
  testsupport::ScratchDir dir_;
};

// vanto folds its arguments to upper case, but not the JSON file's name.
TEST_F(JsonResult, NameKeptAsTyped) {
  auto r = testsupport::run(vanto("design -J Result.json"));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(exists("Result.json"));
  EXPECT_FALSE(exists("RESULT.JSON"));
  jsoncheck::check("Result.json", "DESIGN.VNO");
  r = cmpe2e::kesto("a.net b.net -J out/../Kesto.json");
  EXPECT_EQ(r.exit_code, 1) << r.out;  // no directory "out"
  r = cmpe2e::kesto("a.net b.net -J Kesto.json");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  jsoncheck::check("Kesto.json", "A.KSR");
}

// A result named like an input, the report or a file of the run is refused
// before anything is written.
TEST_F(JsonResult, ResultThatWouldReplaceAFileOfTheRunIsRefused) {
  const std::string net = read_file("A.NET");
  for (const char* name : {"A.NET", "b.net", "A.KSR", "CPLIB.$VX", "KESTO.ERR", "CDEF.WKF"}) {
    auto r = cmpe2e::kesto(std::string("A.NET B.NET -J '") + name + "'");
    EXPECT_EQ(r.exit_code, 1) << name;
    EXPECT_NE(r.out.find(std::string("KESTO: the JSON result ") + name +
                         " would replace a file of the run"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(exists("A.KSR")) << name;
  }
  EXPECT_EQ(read_file("A.NET"), net);
  for (const char* name : {"design.xnl", "DESIGN.VNO", "VANTO.$$$", "VANTO1.$$$", "NODE.WKF"}) {
    auto r = testsupport::run(vanto(std::string("DESIGN -J '") + name + "'"));
    EXPECT_EQ(r.exit_code, 1) << name;
    EXPECT_NE(r.out.find(std::string("VANTO: the JSON result ") + name +
                         " would replace a file of the run"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(exists("DESIGN.VNO")) << name;
  }
  auto r = testsupport::run(vanto("DESIGN -J"));
  EXPECT_EQ(r.exit_code, 1) << r.out;
}

// A result that cannot be created (a directory of its name) is refused
// before the run; one that cannot be written (a full disk) fails the run
// after the report is written whole, and an earlier result stays.
TEST_F(JsonResult, ResultThatCannotBeWrittenFailsTheRun) {
  ASSERT_EQ(std::system("mkdir D.JSON"), 0);
  auto r = cmpe2e::kesto("A.NET B.NET -J D.JSON");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("kesto: D.JSON: is a directory\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("KESTO: the JSON result D.JSON cannot be created"), std::string::npos) << r.out;
  EXPECT_FALSE(exists("A.KSR"));
  r = testsupport::run(vanto("DESIGN -J D.JSON"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("vanto: D.JSON: is a directory\n"), std::string::npos) << r.out;
  EXPECT_FALSE(exists("DESIGN.VNO"));

  testsupport::write_file("R.JSON", "earlier\n");
  const std::string full = "env PCB_FAULTS=full=R.JSON ";
  r = testsupport::run(full + "PATH='" + testsupport::bin_dir() + "' " + testsupport::bin_dir() +
                       "/kesto A.NET B.NET -J R.JSON");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("KESTO complete"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("KESTO: the JSON result R.JSON could not be written"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("kesto: R.JSON: the disk is full\n"), std::string::npos) << r.out;
  EXPECT_NE(read_file("A.KSR").find(" Number of Floating Nets "), std::string::npos);
  r = testsupport::run(full + vanto("DESIGN -J R.JSON"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("VANTO: the JSON result R.JSON could not be written"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("vanto: R.JSON: the disk is full\n"), std::string::npos) << r.out;
  EXPECT_NE(read_file("DESIGN.VNO").find("[ REPORT SUMMARY ]"), std::string::npos);
  EXPECT_EQ(read_file("R.JSON"), "earlier\n");
  EXPECT_EQ(testsupport::list_dir(), (std::vector<std::string>{"A.KSR", "A.NET", "B.NET", "D.JSON", "DESIGN.VNO",
                                                               "DESIGN.XNL", "R.JSON"}));
}

// Two resistors in parallel cannot be told apart: the balanced-block
// acceptance matches their block of four as a whole, listed as one block.
TEST_F(JsonResult, BalancedBlockIsMatchedAsAWhole) {
  const std::string text =
      "netlist version 3 format 20\ndef ROOT cmptype -1\ndef CONN2 cmptype 1\n  pin 1 io 0\n"
      "  pin 2 io 0\ndef RES cmptype 1\n  pin 1 in 0\n  pin 2 in 0\ninst ROOT ROOT\n"
      "inst J1 CONN2\n  pins A B\ninst R1 RES\n  pins A B\ninst R2 RES\n  pins A B\n"
      "net A\nnet B\n";
  ASSERT_EQ(testsupport::compile_netlist(text, "P1.NET"), "");
  ASSERT_EQ(testsupport::compile_netlist(text, "P2.NET"), "");
  auto r = cmpe2e::kesto("P1.NET P2.NET -J P.JSON");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  auto j = jsoncheck::json::parse(read_file("P.JSON"));
  EXPECT_TRUE(j["equivalent"].get<bool>());
  EXPECT_EQ(j["matched"].dump(),
            R"([{"kind":"part","netlist1":[{"name":"J1"}],"netlist2":[{"name":"J1"}]},)"
            R"({"kind":"part","netlist1":[{"name":"R1"},{"name":"R2"}],"netlist2":[{"name":"R1"},{"name":"R2"}]},)"
            R"({"kind":"net","netlist1":[{"name":"A"}],"netlist2":[{"name":"A"}]},)"
            R"({"kind":"net","netlist1":[{"name":"B"}],"netlist2":[{"name":"B"}]}])");
  jsoncheck::check("P.JSON", "P1.KSR");
}

// Names are bytes, not UTF-8 text: a net named with a byte above 127 is
// written with a replacement character, and both programs finish their run
// with a valid result (they used to end on an uncaught exception).
TEST_F(JsonResult, NameThatIsNotUtf8) {
  const std::string text =
      "netlist version 3 format 20\ndef ROOT cmptype -1\ndef RES cmptype 1\n  pin 1 in 0\n"
      "  pin 2 in 0\ninst ROOT ROOT\ninst R1 RES\n  pins \"N\\xE9\" B\nnet \"N\\xE9\"\nnet B\n";
  ASSERT_EQ(testsupport::compile_netlist(text, "U1.NET"), "");
  ASSERT_EQ(testsupport::compile_netlist(text, "U1.XNL"), "");
  const std::string other = "netlist version 3 format 20\ndef ROOT cmptype -1\ndef RES cmptype 1\n"
                            "  pin 1 in 0\n  pin 2 in 0\ninst ROOT ROOT\ninst R1 RES\n  pins A B\n"
                            "net A\nnet B\n";
  ASSERT_EQ(testsupport::compile_netlist(other, "U2.NET"), "");
  auto r = cmpe2e::kesto("U1.NET U2.NET -D U.TXT -J K.JSON");
  EXPECT_EQ(r.exit_code, 0) << r.out;  // names are not compared without -N
  EXPECT_EQ(jsoncheck::validate("K.JSON"), "");
  EXPECT_NE(read_file("K.JSON").find("\"name\": \"N\xEF\xBF\xBD\""), std::string::npos);
  r = testsupport::run(vanto("U1 -J V.JSON"));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(jsoncheck::validate("V.JSON"), "");
}

// The result is written piece by piece as it is built: on a pair of more
// than a hundred kilobytes of result, with suspects, spare parts and names that
// need escaping, the file is exactly the pretty dump of what it holds.
TEST_F(JsonResult, WrittenAsItIsBuiltIsTheDumpOfItsTree) {
  auto board = [](int parts, bool moved) {
    std::string t = "netlist version 3 format 20\ndef ROOT cmptype -1\ndef RES cmptype 1\n"
                    "  pin 1 in 0\n  pin 2 in 0\ninst ROOT ROOT\n";
    for (int i = 0; i < parts; ++i) {
      const int a = i, b = moved && i == 7 ? (i + 3) % parts : (i + 1) % parts;
      t += "inst R" + std::to_string(i) + " RES\n  pins N" + std::to_string(a) + " N" + std::to_string(b) + "\n";
    }
    t += "inst RS RES\n  pins - -\n";
    for (int i = 0; i < parts; ++i) t += "net N" + std::to_string(i) + "\n";
    t += "net \"Q\\\"\xE9\"\n";
    return t;
  };
  ASSERT_EQ(testsupport::compile_netlist(board(400, false), "L1.NET"), "");
  ASSERT_EQ(testsupport::compile_netlist(board(400, true), "L2.NET"), "");
  for (const char* opts : {"", " -D L.TXT -V"}) {
    SCOPED_TRACE(opts);
    auto r = cmpe2e::kesto(std::string("L1.NET L2.NET -J L.JSON") + opts);
    EXPECT_EQ(r.exit_code, *opts ? 2 : 0) << r.out;
    const std::string text = read_file("L.JSON");
    EXPECT_GT(text.size(), 100000u);  // more than one piece
    const auto tree = nlohmann::ordered_json::parse(text, nullptr, false);
    ASSERT_FALSE(tree.is_discarded());
    EXPECT_FALSE(tree["lists"]["suspect_nets"][0].empty());
    EXPECT_EQ(tree.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n", text);
    EXPECT_EQ(jsoncheck::validate("L.JSON"), "");
  }
}

// A comparison that stops before its report writes no result.
TEST_F(JsonResult, NoResultWithoutAReport) {
  std::string bytes = read_file("B.NET");
  testsupport::write_file("B.NET", bytes.substr(0, 400));
  auto r = cmpe2e::kesto("A.NET B.NET -J R.JSON");
  EXPECT_EQ(r.out.find("KESTO complete"), std::string::npos) << r.out;
  EXPECT_FALSE(exists("R.JSON"));
}

}  // namespace
