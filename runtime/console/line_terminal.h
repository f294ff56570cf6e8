// A terminal used line by line, with no escape sequences at all: a plain
// terminal (TERM=dumb, no TERM), or one that does not answer like an xterm.
// The console writes to it what it would write to a redirected standard
// output, and echoes typed lines on it with printable characters, spaces and
// BS (line_echo.h); the terminal (terminal.h) sends it in its character set.
#pragma once

#include <string>
#include <string_view>

#include "runtime/console/terminal_charset.h"

namespace kelda::runtime {

// The bytes that a line terminal in `charset` is sent for `text`: BEL, BS,
// LF and CR as they are, every other byte as the character set shows its
// code page 850 character, so that no other control code reaches the
// terminal and each character takes one column.
std::string LineTerminalBytes(std::string_view text, const TerminalCharset& charset);

}  // namespace kelda::runtime
