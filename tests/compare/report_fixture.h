// Hand-built comparison graphs for the report tests.
//
// A test declares components and nets in vertex order, connects pins, and
// `finish` lays the edges out as the builders do: each vertex's edges in
// one run, components pointing at nets and nets back at components.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "compare/program/report/report.h"
#include "platform/platform.h"
#include "tests/support/support.h"

namespace reporttest {

struct Pin {
  int net = -1;   // net vertex, -1 unconnected
  int index = 0;  // pin index within the instance, or a drop marker
  std::string num;  // pin-number text ("" = no id)
};

// Pin index of Builder::pin: the component's next slot.
constexpr int kNextSlot = -1000;

struct Vert {
  model::Vtx rec;
  std::vector<Pin> pins;           // components
  std::vector<std::pair<int, int>> conns;  // nets: (component, its pin slot)
};

class Builder {
 public:
  // Component vertex; returns its number.
  int comp(const char* def, const char* user, const char* ref, int parent,
           int16_t status = model::kSuspect, int16_t tag = 0) {
    Vert v;
    v.rec.kind = model::kComponent;
    v.rec.status = status;
    v.rec.tag = tag;
    v.rec.parent = static_cast<int16_t>(parent);
    copy(v.rec.defname, def, sizeof v.rec.defname);
    copy(v.rec.username, user, sizeof v.rec.username);
    copy(v.rec.refname, ref, sizeof v.rec.refname);
    verts_.push_back(v);
    return static_cast<int>(verts_.size() - 1);
  }
  int net(const char* name, int parent, int16_t status = model::kSuspect) {
    Vert v;
    v.rec.kind = model::kNet;
    v.rec.status = status;
    v.rec.parent = static_cast<int16_t>(parent);
    copy(v.rec.defname, "        ", sizeof v.rec.defname);
    copy(v.rec.username, name, sizeof v.rec.username);
    copy(v.rec.refname, "        ", sizeof v.rec.refname);
    verts_.push_back(v);
    return static_cast<int>(verts_.size() - 1);
  }
  // Next pin of component c, on net n (-1 unconnected), at pin index
  // `index` (a drop marker of model::Edge makes a dropped edge).
  void pin(int c, int n, const std::string& num, int index = kNextSlot) {
    Pin p;
    p.net = n;
    p.index = index != kNextSlot ? index : static_cast<int>(verts_[c].pins.size());
    p.num = num;
    verts_[c].pins.push_back(p);
    if (n >= 0) verts_[n].conns.push_back({c, static_cast<int>(verts_[c].pins.size() - 1)});
  }
  model::Vtx& rec(int v) { return verts_[v].rec; }

  // Writes the graph; secbase is the first vertex of netlist 2 (side 2).
  void finish(int secbase) {
    model::Graph& g = model::graph();
    g.numvtx = static_cast<int16_t>(verts_.size());
    g.secbase = static_cast<int16_t>(secbase);
    g.vtxcap = static_cast<int32_t>(verts_.size());
    g.vtxstored = 0;
    g.rows.clear();
    g.links.clear();
    g.names.clear();
    g.vtags.clear();
    g.edgestore.clear();
    for (std::size_t i = 0; i < verts_.size(); ++i) {
      Vert& v = verts_[i];
      v.rec.edges = static_cast<int32_t>(g.edgestore.size());
      if (v.rec.kind == model::kComponent) {
        for (const Pin& p : v.pins) g.edgestore.push_back(edge(p.net, p));
        v.rec.numedges = static_cast<int16_t>(v.pins.size());
      } else {
        for (auto [c, slot] : v.conns)
          g.edgestore.push_back(edge(c, verts_[c].pins[slot]));
        v.rec.numedges = static_cast<int16_t>(v.conns.size());
      }
      EXPECT_EQ(model::ncaddvtx(v.rec), 0);
    }
    g.nextedge = g.edgecap = g.edgestored = static_cast<int32_t>(g.edgestore.size());
  }

  static void copy(char* dst, const char* src, std::size_t size) {
    std::size_t n = strnlen(src, size - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
  }

  // Pin-number id of a text, interned in the graph's pin-number table.
  static int pinid(const std::string& text) {
    model::Graph& g = model::graph();
    for (std::size_t i = 0; i < g.pinstr.size(); ++i)
      if (g.pinstr[i] == text) return static_cast<int>(i + 1);
    g.pinstr.push_back(text);
    g.pinids[text] = static_cast<int16_t>(g.pinstr.size());
    return static_cast<int>(g.pinstr.size());
  }

  // Adds a definition entry (side order: all of side 1 first).
  static void def(const char* name, std::vector<std::string> pinnames) {
    model::Graph& g = model::graph();
    model::DefEntry e;
    copy(e.name, name, sizeof e.name);
    copy(e.fullname, name, sizeof e.fullname);
    e.numpins = static_cast<int16_t>(pinnames.size());
    for (const std::string& p : pinnames) {
      model::PinName n{};
      copy(n.data(), p.c_str(), n.size());
      e.pinnames.push_back(n);
      e.leq.push_back(0);
    }
    g.defbyname[e.name].push_back(static_cast<int32_t>(g.defs.size()));
    g.defs.push_back(e);
  }

 private:
  static model::Edge edge(int other, const Pin& p) {
    model::Edge e;
    e.vertex = static_cast<int16_t>(other);
    int id = p.num.empty() ? 0 : pinid(p.num);
    e.pos = static_cast<int16_t>(p.index);
    e.pinid = static_cast<int16_t>(id);
    return e;
  }
  std::vector<Vert> verts_;
};

// Masks the date and the time of the header box.
inline std::string mask(const std::string& text) {
  std::string s = text;
  auto put = [&s](const std::string& field, const std::string& with) {
    std::size_t p = s.find(field);
    if (p != std::string::npos && p + field.size() + with.size() <= s.size())
      s.replace(p + field.size(), with.size(), with);
  };
  put("     Date                :   ", "Mmm DD, YYYY");
  put("     Time                :   ", "HH:MM:SS");
  return s;
}

// Compares a report text with its golden file; PCB_UPDATE_GOLDEN=1 rewrites it.
inline void expect_golden(const std::string& text, const std::string& golden) {
  const std::string path = testsupport::source_dir() + "/tests/compare/golden/" + golden;
  const std::string got = mask(text);
  if (std::getenv("PCB_UPDATE_GOLDEN")) testsupport::write_file(path, got);
  EXPECT_EQ(got, testsupport::read_file(path)) << "against " << golden;
}

// A fresh model, settings and report state in a scratch directory, with a
// report stream to write to.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model::reset();
    cpmsg::reset();
    cpreport::reset();
    platform::reset_faults();
    out_ = platform::open_text("R.KSR", "w+");
    ASSERT_NE(out_, nullptr);
  }
  void TearDown() override {
    if (out_) std::fclose(out_);
    cpreport::reset();
    model::reset();
    cpmsg::reset();
    platform::reset_faults();
  }
  // Side formats and header counts of a like-for-like run (not swapped).
  void sides(int f1, int f2, int cinv1, int cinv2, int nodes1, int nodes2) {
    cpmsg::RunSettings& s = cpmsg::state().settings;
    s.format[0] = static_cast<int16_t>(f1);
    s.format[1] = static_cast<int16_t>(f2);
    s.ncmpinv[0] = static_cast<int16_t>(cinv1);
    s.ncmpinv[1] = static_cast<int16_t>(cinv2);
    s.nnodes[0] = static_cast<int16_t>(nodes1);
    s.nnodes[1] = static_cast<int16_t>(nodes2);
  }
  // Everything written to the report so far.
  std::string text() {
    std::fflush(out_);
    return testsupport::read_file("R.KSR");
  }

  testsupport::ScratchDir dir_;
  std::FILE* out_ = nullptr;
};

}  // namespace reporttest
