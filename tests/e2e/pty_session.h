// Programs on a real terminal: a program runs in a pseudo terminal whose
// output goes through a small terminal emulation, so that a test reads the
// screen the user would see.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/support.h"

namespace ptytest {

namespace fs = std::filesystem;

// The part of a VT100/xterm that curses uses: cursor motion, erasing,
// repeating, scrolling; attributes are ignored.
class Vt {
 public:
  // The screen starts blank with the cursor at the top left and the scrolling region covering all
  // rows. Rows and columns count from 0 here, while the escape sequences count from 1.
  Vt(int rows, int cols)
      : rows_(rows), cols_(cols), cells_(rows, std::string(cols, ' ')), bottom_(rows - 1) {}

  // Bytes go one at a time through a state machine whose state lives in mode_ and params_, so a
  // sequence split between two reads carries on with the next call.
  void feed(const std::string& bytes) {
    for (char ch : bytes) step(static_cast<unsigned char>(ch));
  }
  // Trailing blanks are dropped, so an expected text that ends in a blank can never match. On an
  // empty row find_last_not_of gives npos, and npos + 1 wraps to 0, which erases the whole string.
  std::string line(int r) const {
    std::string l = cells_[r];
    l.erase(l.find_last_not_of(' ') + 1);
    return l;
  }
  std::string text() const {
    std::string t;
    for (int r = 0; r < rows_; ++r) t += line(r) + "\n";
    return t;
  }

 private:
  void step(unsigned char ch) {
    switch (mode_) {
      case Mode::text: break;
      case Mode::esc: return escape(ch);
      case Mode::csi: return csi(ch);
      // The one byte after the introducer names the character set; it is swallowed so that it does
      // not show up as text.
      case Mode::charset: mode_ = Mode::text; return;
      case Mode::osc:
        // The string ends at BEL or at ESC \. The ESC of that pair is swallowed here like any
        // other byte, and the backslash ends it.
        if (ch == 7 || ch == '\\') mode_ = Mode::text;
        return;
    }
    if (ch == 0x1b) {
      mode_ = Mode::esc;
    } else if (ch == '\r') {
      col_ = 0;
      wrap_ = false;
    } else if (ch == '\n') {
      down();
    } else if (ch == '\b') {
      if (col_ > 0) --col_;
      wrap_ = false;
    } else if (ch == '\t') {
      col_ = std::min(cols_ - 1, (col_ / 8 + 1) * 8);
    } else if (ch >= 32 && ch < 127) {
      put(static_cast<char>(ch));
    }
  }
  void put(char ch) {
    // A character in the last column leaves the cursor there and only notes the wrap; the move to
    // the next row waits for the next character. Filling the bottom right cell therefore does not
    // scroll the screen by itself.
    if (wrap_) {
      col_ = 0;
      down();
    }
    cells_[row_][col_] = ch;
    last_ = ch;
    if (col_ == cols_ - 1) wrap_ = true;
    else ++col_;
  }
  void down() {
    wrap_ = false;
    // Only the bottom row of the region scrolls. Below the region the cursor just moves down, and
    // it stays put on the last row of the screen.
    if (row_ == bottom_) scroll_up(top_, bottom_);
    else if (row_ < rows_ - 1) ++row_;
  }
  void scroll_up(int top, int bottom) {
    cells_.erase(cells_.begin() + top);
    // After the erase every later row has moved up by one, so inserting at index `bottom` puts the
    // blank row exactly at the region's end and leaves the rows below it where they were.
    cells_.insert(cells_.begin() + bottom, std::string(cols_, ' '));
  }
  void scroll_down(int top, int bottom) {
    cells_.erase(cells_.begin() + bottom);
    cells_.insert(cells_.begin() + top, std::string(cols_, ' '));
  }
  void escape(unsigned char ch) {
    // Two-byte sequences end here, so text mode is the default; the cases that expect more bytes
    // set their own mode.
    mode_ = Mode::text;
    switch (ch) {
      case '[': mode_ = Mode::csi; params_.clear(); return;
      case '(': case ')': case '*': case '+': mode_ = Mode::charset; return;
      case ']': mode_ = Mode::osc; return;
      case '7': saved_ = {row_, col_}; return;
      case '8': row_ = saved_.first; col_ = saved_.second; return;
      case 'M':
        if (row_ == top_) scroll_down(top_, bottom_);
        else if (row_ > 0) --row_;
        return;
      case 'D': down(); return;
      case 'E': col_ = 0; down(); return;
      default: return;
    }
  }
  // Value number i of the collected parameters, or `def` when it is missing, empty or 0. With "5;"
  // index 0 gives 5 and index 1 gives `def`.
  int param(std::size_t i, int def) const {
    std::vector<int> p;
    int v = -1;
    for (char c : params_) {
      if (c >= '0' && c <= '9') v = (v < 0 ? 0 : v * 10) + (c - '0');
      else if (c == ';') { p.push_back(v); v = -1; }
    }
    p.push_back(v);
    return i < p.size() && p[i] > 0 ? p[i] : def;
  }
  void clear(int r, int from, int to) {
    // Both ends are clamped, so callers may pass a range that runs off the row: on 80 columns,
    // erasing 5 cells from column 78 clears 78 and 79.
    for (int c = std::max(from, 0); c <= std::min(to, cols_ - 1); ++c) cells_[r][c] = ' ';
  }
  void csi(unsigned char ch) {
    if ((ch >= '0' && ch <= '9') || ch == ';' || ch == '?' || ch == '>' || ch == '=' || ch == ' ') {
      params_ += static_cast<char>(ch);
      return;
    }
    mode_ = Mode::text;
    // Private sequences such as "?1049h" change nothing on the emulated screen; a test that cares
    // about them has to search Session::raw().
    if (!params_.empty() && (params_[0] == '?' || params_[0] == '>')) return;  // modes
    const int n = param(0, 1);
    wrap_ = false;
    switch (ch) {
      // Positions are converted from 1-based and held on the screen: "6;1H" gives row_ 5, col_ 0,
      // and a bare "H" goes home.
      case 'H': case 'f': row_ = std::min(param(0, 1), rows_) - 1; col_ = std::min(param(1, 1), cols_) - 1; break;
      case 'A': row_ = std::max(row_ - n, 0); break;
      case 'B': row_ = std::min(row_ + n, rows_ - 1); break;
      case 'C': col_ = std::min(col_ + n, cols_ - 1); break;
      case 'D': col_ = std::max(col_ - n, 0); break;
      case 'd': row_ = std::min(n, rows_) - 1; break;
      case 'G': col_ = std::min(n, cols_) - 1; break;
      case 'K': {
        int mode = param(0, 0);
        if (mode == 0) clear(row_, col_, cols_ - 1);
        else if (mode == 1) clear(row_, 0, col_);
        else clear(row_, 0, cols_ - 1);
        break;
      }
      case 'J': {
        int mode = param(0, 0);
        if (mode == 0) {
          clear(row_, col_, cols_ - 1);
          for (int r = row_ + 1; r < rows_; ++r) clear(r, 0, cols_ - 1);
        } else if (mode == 1) {
          for (int r = 0; r < row_; ++r) clear(r, 0, cols_ - 1);
          clear(row_, 0, col_);
        } else {
          for (int r = 0; r < rows_; ++r) clear(r, 0, cols_ - 1);
        }
        break;
      }
      case 'X': clear(row_, col_, col_ + n - 1); break;
      case 'b': for (int i = 0; i < n; ++i) put(last_); break;
      // Blanks push the rest of the row to the right, and resize cuts off what passes the edge.
      // 'P' does the reverse and pads the row with blanks.
      case '@': cells_[row_].insert(col_, std::string(n, ' ')); cells_[row_].resize(cols_); break;
      case 'P': cells_[row_].erase(col_, std::min(n, cols_ - col_)); cells_[row_].resize(cols_, ' '); break;
      // Inserting or deleting lines is a scroll of the part of the region from the cursor's row
      // down.
      case 'L': for (int i = 0; i < n; ++i) scroll_down(row_, bottom_); break;
      case 'M': for (int i = 0; i < n; ++i) scroll_up(row_, bottom_); break;
      case 'S': for (int i = 0; i < n; ++i) scroll_up(top_, bottom_); break;
      case 'T': for (int i = 0; i < n; ++i) scroll_down(top_, bottom_); break;
      // Without parameters the region becomes the whole screen again. Setting it also sends the
      // cursor home.
      case 'r': top_ = param(0, 1) - 1; bottom_ = std::min(param(1, rows_), rows_) - 1; row_ = col_ = 0; break;
      default: break;  // attributes, modes, reports
    }
  }

  enum class Mode { text, esc, csi, charset, osc };
  int rows_, cols_;
  std::vector<std::string> cells_;
  int bottom_;  // scrolling region top_..bottom_
  int row_ = 0, col_ = 0, top_ = 0;
  // Set while a wrap is pending after a character in the last column; cursor motion clears it.
  bool wrap_ = false;
  char last_ = ' ';
  std::pair<int, int> saved_{0, 0};
  Mode mode_ = Mode::text;
  std::string params_;
};

// A program of bin/ running in a pseudo terminal of the given size (its
// arguments the blank-separated words of `args`), with
// the driver files and the message file of bin/.
class Session {
 public:
  Session(const std::string& program, const std::string& args, int rows, int cols,
          const char* term = "vt100")
      : vt_(rows, cols) {
    const std::string bin = fs::absolute(testsupport::bin_dir()).string();
    struct winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    // The parent gets the terminal's master side in fd_; the child gets the other side as its
    // standard input, output and error.
    pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      ::setenv("TERM", term, 1);
      ::setenv("PATH", bin.c_str(), 1);
      ::setenv("MOKADRV_DIR", bin.c_str(), 1);
      const std::string path = bin + "/" + program;
      std::vector<std::string> words = {path};
      // The arguments are the blank-separated words of `args`.
      for (std::size_t at = 0; at < args.size();) {
        std::size_t end = args.find(' ', at);
        if (end == std::string::npos) end = args.size();
        // A run of blanks gives empty stretches, which are skipped: "a  b" yields two words, and
        // empty `args` yields none.
        if (end > at) words.push_back(args.substr(at, end - at));
        at = end + 1;
      }
      // The pointers are taken only once `words` is complete, since a later push_back could move
      // the strings they point into.
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      ::execv(path.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~Session() {
    // Once wait_exit has reaped the child its pid may belong to another process, so it must not be
    // signalled again.
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  // False when forkpty failed; the other calls need a running child, so check this first.
  bool started() const { return pid_ > 0; }

  // Reads the program's output until `done` holds for the screen, the
  // program ends or the time is up.
  bool until(const std::function<bool(const Vt&)>& done, int seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The screen is tested before the first read, so a condition that already holds returns at
    // once; after that it is tested once per chunk read, not per byte.
    while (!done(vt_)) {
      if (std::chrono::steady_clock::now() > end || eof_) return done(vt_);
      struct pollfd p{fd_, POLLIN, 0};
      // The short wait lets the loop look at the deadline again even when the program is silent.
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) {
        // On Linux, reading the master side fails once no process holds the other side open, so an
        // error counts as the end of output too. Later calls then return without waiting.
        eof_ = true;
        continue;
      }
      raw_.append(buf, static_cast<std::size_t>(n));
      vt_.feed(std::string(buf, static_cast<std::size_t>(n)));
    }
    return true;
  }
  // Waits up to the default 20 seconds for row r, counted from 0, to equal `text`; a test can use
  // it to synchronise before typing.
  bool row_is(int r, const std::string& text) {
    return until([&](const Vt& vt) { return vt.line(r) == text; });
  }
  bool row_has(int r, const std::string& text) {
    return until([&](const Vt& vt) { return vt.line(r).find(text) != std::string::npos; });
  }
  // The ASSERT needs a void function, and its failure leaves only this function, not the calling
  // test.
  void type(const std::string& keys) { ASSERT_EQ(::write(fd_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
  // The exit code once the program has ended (output drained), or -1.
  int wait_exit(int seconds = 20) {
    until([](const Vt&) { return false; }, 0);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      until([](const Vt&) { return false; }, 0);
      int status = 0;
      // WNOHANG gives 0 while the program still runs, and the loop goes on until the deadline.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        // What is still in the terminal.
        for (int i = 0; i < 5 && !eof_; ++i) until([](const Vt&) { return false; }, 1);
        // Death by a signal gives -1, so an expected 128 + SIGTERM is met only by a program that
        // catches the signal and exits with that code itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      struct pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, 20);
    }
    return -1;
  }
  const Vt& screen() const { return vt_; }
  const std::string& raw() const { return raw_; }
  void signal(int sig) { ::kill(pid_, sig); }
  // The terminal's modes as the program left them.
  struct termios modes() const {
    // Asked through the master side, which this object keeps open, so the modes can still be read
    // after the program has ended.
    struct termios t {};
    ::tcgetattr(fd_, &t);
    return t;
  }

 private:
  Vt vt_;
  int fd_ = -1;
  pid_t pid_ = -1;
  bool eof_ = false, exited_ = false;
  std::string raw_;
};

}  // namespace ptytest
