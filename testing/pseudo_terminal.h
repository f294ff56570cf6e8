// A pseudo-terminal for the tests of the POSIX terminal code: the program's
// side (`terminal`) and the side of the emulator (`emulator`), which sees
// what the program writes and types what the user types.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <string>
#include <string_view>

#include "runtime/console/posix/posix_wait.h"

namespace kelda::testing {

class PseudoTerminal {
 public:
  PseudoTerminal() {
    emulator = posix_openpt(O_RDWR | O_NOCTTY);
    if (emulator < 0 || grantpt(emulator) != 0 || unlockpt(emulator) != 0) return;
    terminal = open(ptsname(emulator), O_RDWR | O_NOCTTY);
  }
  ~PseudoTerminal() {
    if (terminal >= 0) close(terminal);
    if (emulator >= 0) close(emulator);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ok() const { return emulator >= 0 && terminal >= 0; }

  // What the program wrote, as far as it arrives within `timeout_ms`.
  std::string Received(int timeout_ms = 200) const {
    std::string received;
    for (;;) {
      std::array<runtime::DescriptorWait, 1> wait{{{.fd = emulator}}};
      if (runtime::WaitForDescriptors(wait, timeout_ms, runtime::kTerminalWaitMethod) != 0 ||
          !wait[0].ready) {
        break;
      }
      std::array<char, 256> buffer;
      const ssize_t got = read(emulator, buffer.data(), buffer.size());
      if (got <= 0) break;
      received.append(buffer.data(), static_cast<std::size_t>(got));
      timeout_ms = 20;
    }
    return received;
  }

  void Type(std::string_view bytes) const {
    ASSERT_EQ(write(emulator, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  termios Modes() const {
    termios modes{};
    tcgetattr(terminal, &modes);
    return modes;
  }

  int emulator = -1;
  int terminal = -1;
};

}  // namespace kelda::testing
