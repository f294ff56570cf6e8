// The parts of the console that differ by where its streams go, each chosen
// once when the console is made (ChooseConsoleModes), so that the console
// itself only says what happens:
//
//   - the text sink, where shown text goes: the screen, or the bytes of a
//     redirected standard output or of a terminal used line by line;
//   - the typing echo, where the typed line is shown while it is edited: on
//     the screen, on a line terminal, or nowhere when both streams are
//     redirected;
//   - the key source, where typed lines come from: the keyboard, or the
//     bytes of a redirected standard input.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string_view>

#include "runtime/console/console_devices.h"
#include "runtime/console/console_streams.h"
#include "runtime/console/key.h"
#include "runtime/console/line_editor.h"
#include "runtime/console/screen.h"

namespace kelda::runtime {

class TextSink {
 public:
  virtual ~TextSink() = default;
  // One item: the line-fit rule, then its characters.
  virtual void Show(std::string_view text) = 0;
  virtual void EndLine() = 0;
  // The bytes of the program ends as they are, written out at once.
  virtual void WriteBytes(std::string_view bytes) = 0;
  // Writes out what is held of the current line; nothing by default.
  virtual void Flush() {}
  // A typed line was accepted: the sink ends its line, and writes the line
  // first where it was not echoed. By default the echo ended it.
  virtual void Accepted(std::string_view /*line*/) {}
};

// Each call does nothing unless a form says otherwise.
class TypingEcho {
 public:
  virtual ~TypingEcho() = default;
  // A typed line begins at the screen's cursor; `editor` holds it and
  // outlives End().
  virtual void Begin(const LineEditor& /*editor*/) {}
  // Shows the line and the editing position as the editor has them.
  virtual void Draw() {}
  // Puts the cursor behind the typed text (an interrupt).
  virtual void MoveBehindText() {}
  virtual void Beep() {}
  // Ends the line where the typing was echoed.
  virtual void Accepted() {}
  // The screen has a new size and lost `rows_lost_above` rows at the top.
  virtual void FollowResize(int /*rows_lost_above*/) {}
  virtual void End() noexcept {}
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Whether keys can be taken without a wait: the screen need not be
  // brought up to date before they are.
  virtual bool KeysWaiting() const = 0;
  // Appends the keys of one read to `keys`; none when a signal or a resize
  // woke the wait.
  virtual void Read(std::deque<Key>& keys) = 0;
  // Waits for one key without echo; false when a signal or a resize woke
  // the wait. At once true where there is no keyboard to wait for.
  virtual bool WaitForAnyKey() = 0;
  // Discards every key that waits.
  virtual void Discard() = 0;
};

struct ConsoleModes {
  std::unique_ptr<TextSink> sink;
  std::unique_ptr<TypingEcho> echo;
  std::unique_ptr<KeySource> source;
};

// The parts for `devices`, over `screen` (both must outlive them).
// `check_signals` runs before every read of a redirected standard input and
// whenever a signal interrupted a write of the standard streams, before it
// is tried again; it may throw to abandon the reading or writing.
ConsoleModes ChooseConsoleModes(const ConsoleDevices& devices, Screen& screen,
                                const std::function<void()>& check_signals);

}  // namespace kelda::runtime
