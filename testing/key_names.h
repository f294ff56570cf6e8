// Readable names of keys for tests: "{Left}", "{Ctrl+End}", 'a' ..., used both
// to print keys in failure messages and to write key scripts as strings.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/console/key.h"

namespace kelda::testing {

// The name of `key`: "{Enter}", "{Refused}", ... for special keys, the
// character itself for printable characters and "{0x84}" for the others.
std::string KeyName(runtime::Key key);

// The keys of a script such as "ab{Left}{Ins}c": every "{Name}" is the
// special key of that name, every other byte a character.
std::vector<runtime::Key> KeysOf(std::string_view script);

}  // namespace kelda::testing

namespace kelda::runtime {
// Lets GoogleTest print keys by name.
void PrintTo(const Key& key, std::ostream* out);
}  // namespace kelda::runtime
