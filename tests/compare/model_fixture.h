// Helpers of the model and engine tests: message keys raised, hand-built
// graphs.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compare/engine/engine.h"
#include "compare/messages/messages.h"
#include "compare/model/colour.h"
#include "compare/model/model.h"
#include "netlist/netlist.h"
#include "platform/platform.h"
#include "tests/support/support.h"

namespace cmptest {

// Without a message file every raise prints "Routnum: 58, Msgnum: m,
// Count: key"; the keys are read back from the screen lines.
class KeyCapture {
 public:
  KeyCapture() : previous_(cpmsg::state().screen) { cpmsg::state().screen = &screen_; }
  std::vector<int> keys() {
    if (!done_) {
      out_ = screen_.take();
      done_ = true;
    }
    std::vector<int> k;
    const char* tag = "Count: ";
    for (std::size_t p = out_.find(tag); p != std::string::npos; p = out_.find(tag, p + 1))
      k.push_back(std::atoi(out_.c_str() + p + std::strlen(tag)));
    return k;
  }
  ~KeyCapture() { cpmsg::state().screen = previous_; }
  KeyCapture(const KeyCapture&) = delete;
  KeyCapture& operator=(const KeyCapture&) = delete;

 private:
  testsupport::ScreenRecorder screen_;
  platform::ScreenSink* previous_;
  bool done_ = false;
  std::string out_;
};

inline void fresh() {
  cpmsg::reset();
  model::reset();
  netlist::nltestreset();
  platform::reset_faults();
  cpmsg::state().settings.batch = 1;
}

// Adds a vertex the way the builders do: block first, then the row and its edges.
inline int add_vertex(int16_t kind, const char* name, const std::vector<model::Edge>& edges,
                      int16_t color) {
  model::Graph& g = model::graph();
  model::Vtx v;
  v.kind = kind;
  v.status = kind == model::kExcluded ? model::kMatched : model::kNew;
  v.numedges = static_cast<int16_t>(edges.size());
  v.edges = g.nextedge;
  model::copy_record_name(v.username, name);
  v.newcolor = color;
  EXPECT_EQ(model::put_in_block(v.newcolor, g.numvtx, 0, kind), 0);
  EXPECT_EQ(model::ncaddvtx(v), 0);
  EXPECT_EQ(model::ncaddedg(static_cast<int>(edges.size()), edges.data()), 0);
  g.nextedge += static_cast<int32_t>(edges.size());
  return g.numvtx++;
}

inline model::Edge edge(int vertex, int pos, int id = 1) {
  model::Edge e;
  e.vertex = static_cast<int16_t>(vertex);
  e.pos = static_cast<int16_t>(pos);
  e.pinid = static_cast<int16_t>(id);
  return e;
}

inline int16_t status(int v) { return model::vertex_row(v).status; }

}  // namespace cmptest
