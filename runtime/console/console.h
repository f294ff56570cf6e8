// The console as the program uses it: clearing the screen, showing texts,
// reading typed lines with the line editor, and the byte output of the
// program ends. Implementations decide the exact screen behaviour.
#pragma once

#include <string>
#include <string_view>

namespace kelda::runtime {

class Console {
 public:
  virtual ~Console() = default;

  // Console flags, decided once at start: whether standard input and standard
  // output are the console (a terminal) or redirected.
  virtual bool InputIsConsole() const = 0;
  virtual bool OutputIsConsole() const = 0;

  // Blanks the text window and the key row (or draws the key labels again
  // while they are on); the cursor goes to row 1, column 1.
  virtual void Clear() = 0;
  // Shows a text and stays behind it (line-fit rule first).
  virtual void Show(std::string_view text) = 0;
  // Shows a text and ends the line.
  virtual void ShowLine(std::string_view text) = 0;
  // Shows `prompt` and "? ", reads one line with the line editor and ends the
  // line. Returns the line as typed; the value rules are the caller's.
  // Raises 62 when redirected standard input ends before the line does.
  // Throws BreakRequest at Ctrl-C or Ctrl-Break (byte 3 when redirected),
  // with the cursor behind the typed text.
  virtual std::string ReadTypedLine(std::string_view prompt) = 0;

  // Standard output as the program ends use it: the bytes as they are. On the
  // screen, CR returns to column 1 and LF moves down one row (scrolling at
  // the bottom of the text window); other bytes are placed as characters.
  // Whatever was shown before goes out first. Raises the error of a write
  // that fails, and again at every later write once one has failed.
  virtual void WriteStandardOutput(std::string_view bytes) = 0;
  // Standard error, for what standard output could not take. A failure here
  // has nobody left to be told.
  virtual void WriteStandardError(std::string_view bytes) noexcept = 0;
  // Redirected standard output is written a line at a time; this writes out
  // what is shown of the current line. Raises the write's error.
  virtual void Flush() = 0;
  // Discards every key that waits in the keyboard buffer.
  virtual void DiscardTypeahead() = 0;
  // Waits for one key without echo; what the key sent beyond its first code
  // (the rest of an escape sequence) is discarded too.
  virtual void WaitForKey() = 0;
  // Writes out what is left to write (a failure is dropped: the end that
  // follows has nobody to tell) and gives the terminal back as it was found:
  // its modes, no scroll region, the cursor visible with its default shape
  // where the output stopped, the key row blanked. Safe to call more than
  // once.
  virtual void Restore() = 0;
};

}  // namespace kelda::runtime
