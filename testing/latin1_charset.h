// A terminal set of one byte a character for tests and fuzz targets, made
// without iconv: ISO-8859-1, where every byte is the code point of the same
// number.
#pragma once

#include "runtime/console/terminal_charset.h"

namespace kelda::testing {

runtime::TerminalCharset Latin1Charset();

}  // namespace kelda::testing
