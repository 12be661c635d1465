// The in-memory text screen: the grid alone, read by tests as text, with
// keys from a scripted queue.
#include <cstdio>
#include <cstdlib>

#include "console/internal.h"

namespace console {

namespace {

// Reads past the end of the script before a test is taken to hang.
constexpr int kMaxReadsPastEnd = 200;

void* mem_open(int /*group*/, const uint8_t* /*header*/) {
  State& s = state();
  grid_open(s.memory_rows);
  s.descriptor.rows = static_cast<int16_t>(s.memory_rows);
  return &s.descriptor;
}

void mem_close() {}
void mem_start() {}

bool mem_key_waiting() { return !state().keys.empty(); }

// An exhausted script reads as Esc, so that a dialog waiting for more ends;
// a dialog that never ends on Esc stops the test instead of hanging it.
int mem_read_key() {
  State& s = state();
  if (s.keys.empty()) {
    if (++s.keys_past_end > kMaxReadsPastEnd) {
      std::fprintf(stderr, "in-memory screen: the key script is exhausted\n%s\n",
                   screen_text().c_str());
      std::abort();
    }
    return 27;
  }
  if (s.record) s.screens.push_back(screen_text());
  int k = s.keys.front();
  s.keys.pop_front();
  return k;
}

void mem_bell() { ++state().bells; }


constexpr TextOps kOps = {mem_open,      mem_close,   mem_start,     grid_setcur,
                              grid_getcur,   grid_mkattr, grid_setatr,   grid_cursor,
                              grid_blank,    grid_clreol, grid_clrscr,   grid_fill,
                              grid_paint,    grid_write,  grid_scroll,   mem_key_waiting,
                              mem_read_key,  mem_bell};

}  // namespace

const TextOps& memory_screen() { return kOps; }

void memory_rows(int rows) { state().memory_rows = rows; }

void push_keys(std::initializer_list<int> keys) {
  for (int k : keys) state().keys.push_back(k);
}

void push_text(const std::string& chars) {
  for (char c : chars) state().keys.push_back(static_cast<unsigned char>(c));
}

std::size_t keys_left() { return state().keys.size(); }

std::string screen_line(int row) {
  const Grid& g = state().grid;
  if (row < 0 || row >= g.rows || g.chars.empty()) return "";
  std::string line(&g.chars[static_cast<std::size_t>(row) * kColumns], kColumns);
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

std::string screen_text() {
  std::string text;
  for (int r = 0; r < state().grid.rows; ++r) text += screen_line(r) + "\n";
  return text;
}

int screen_attr(int row, int col) {
  const Grid& g = state().grid;
  if (row < 0 || row >= g.rows || col < 0 || col >= kColumns || g.attrs.empty()) return -1;
  return g.attrs[static_cast<std::size_t>(row) * kColumns + col];
}

int bells() { return state().bells; }

void record_screens() { state().record = true; }

const std::vector<std::string>& recorded_screens() { return state().screens; }

}  // namespace console
