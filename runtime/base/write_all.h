// Writing all of some bytes through a call that may take only part of them.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace kelda::runtime {

// Hands `bytes` to `write` until it has taken them all: `write(rest, count)`
// is given what is left, tells in `count` how many of those bytes it took
// and answers 0 or an errno value. The first failure ends the writing and is
// the answer. A write that takes nothing while bytes are left is an I/O
// error (EIO): a writer neither loops on it nor stops without a word. Runs
// nothing but `write`, so it serves inside a signal handler too.
template <typename Char, typename Write>
int WriteAll(std::basic_string_view<Char> bytes, Write&& write) {
  while (!bytes.empty()) {
    std::size_t count = 0;
    if (const int failure = write(bytes, count)) return failure;
    if (count == 0) return EIO;
    bytes.remove_prefix(count < bytes.size() ? count : bytes.size());
  }
  return 0;
}

// The same through `output.Write(rest, count)`, as a ByteOutput has it.
template <typename Output>
int WriteAllTo(Output& output, std::string_view bytes) {
  return WriteAll(
      bytes, [&](std::string_view rest, std::size_t& count) { return output.Write(rest, count); });
}

}  // namespace kelda::runtime
