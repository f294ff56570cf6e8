// The terminal's character set on POSIX: the codeset of the user's locale
// (nl_langinfo), and the tables for it made once through iconv.
#pragma once

#include <string_view>

#include "runtime/console/terminal_charset.h"

namespace kelda::runtime {

// The character set that the user's locale (LC_CTYPE from the environment)
// names. UTF-8 gets the own table. A set of more than one byte a character
// that is not UTF-8 (EUC, Shift JIS, ...) is shown as ASCII, with the
// locale's transliteration, and its typed bytes from 0x80 up are refused.
// While the tables are made the user's LC_CTYPE is in force, so that the
// transliteration is the locale's own; the program's own locale is left as
// it was.
TerminalCharset TerminalCharsetOfLocale();

// The tables for the set that iconv knows as `codeset` (a name as
// nl_langinfo gives it). A set that iconv does not know is taken as ASCII.
TerminalCharset TerminalCharsetNamed(std::string_view codeset);

// Whether `codeset` names UTF-8, in any of its spellings (UTF-8, utf8, ...).
bool IsUtf8Codeset(std::string_view codeset) noexcept;

}  // namespace kelda::runtime
