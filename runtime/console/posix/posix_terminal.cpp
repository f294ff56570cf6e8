#include "runtime/console/posix/posix_terminal.h"

#include <limits.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

#include "runtime/base/write_all.h"
#include "runtime/signals/posix_signals.h"

namespace kelda::runtime {
namespace {

// --- What the signal hooks act on ---

struct SignalBytes {
  void Set(std::string_view bytes) noexcept {
    length = std::min(bytes.size(), buffer.size());
    std::copy_n(bytes.begin(), length, buffer.begin());
  }
  std::string_view view() const noexcept { return {buffer.data(), length}; }

  std::array<char, 256> buffer{};
  std::size_t length = 0;
};

struct PreparedBytes {
  SignalBytes give_back;
  SignalBytes take_again;
};

struct SignalSide {
  int terminal_fd = -1;
  int output_fd = -1;
  termios found{};
  termios raw{};
  volatile std::sig_atomic_t in_raw_mode = 0;
  // Two sets, so that a handler never sees one half written: the program
  // fills the other one and then switches.
  std::array<PreparedBytes, 2> prepared{};
  volatile std::sig_atomic_t current = 0;
};

SignalSide g_signal_side;

// A failure ends the writing: nothing else can be done inside a handler.
void WriteAllFromSignal(int fd, std::string_view bytes) noexcept {
  WriteAll(bytes, [&](std::string_view rest, std::size_t& count) {
    for (;;) {
      const ssize_t written = write(fd, rest.data(), rest.size());
      if (written >= 0) {
        count = static_cast<std::size_t>(written);
        return 0;
      }
      if (errno != EINTR) return errno;
    }
  });
}

// Another process group holds the terminal: the program runs in the
// background, and the terminal's modes and screen are not its own. A
// descriptor that is not the controlling terminal has no such owner.
bool InBackground() noexcept {
  const pid_t foreground = tcgetpgrp(g_signal_side.terminal_fd);
  return foreground > 0 && foreground != getpgrp();
}

void GiveBackFromSignal() noexcept {
  if (g_signal_side.in_raw_mode && !InBackground()) {
    const PreparedBytes& prepared =
        g_signal_side.prepared[static_cast<std::size_t>(g_signal_side.current)];
    WriteAllFromSignal(g_signal_side.output_fd, prepared.give_back.view());
    tcsetattr(g_signal_side.terminal_fd, TCSADRAIN, &g_signal_side.found);
  }
}

// In the background nothing is taken: the terminal is taken again when the
// program is brought to the foreground, which continues it once more.
bool TakeAgainFromSignal() noexcept {
  const bool taking = g_signal_side.in_raw_mode && !InBackground();
  if (taking) {
    tcsetattr(g_signal_side.terminal_fd, TCSADRAIN, &g_signal_side.raw);
    const PreparedBytes& prepared =
        g_signal_side.prepared[static_cast<std::size_t>(g_signal_side.current)];
    WriteAllFromSignal(g_signal_side.output_fd, prepared.take_again.view());
  }
  return taking;
}

// Sets the modes once the output before them has reached the terminal,
// again when a signal interrupted the call. After an ending nothing waits:
// a terminal that takes no output gets its modes at once.
int SetModes(int fd, const termios& modes) noexcept {
  while (tcsetattr(fd, PendingTermination() != 0 ? TCSANOW : TCSADRAIN, &modes) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

termios RawModeFrom(const termios& found) noexcept {
  termios raw = found;
  // Keys arrive one by one as they are typed, with no line editing by the
  // system: the console's line editor does all of it.
  raw.c_lflag &= ~tcflag_t{ICANON};
  // Nothing is echoed: the console shows typed characters where the line
  // editor puts them.
  raw.c_lflag &= ~tcflag_t{ECHO | ECHONL};
  // No signals from keys: Ctrl-C arrives as byte 3 (the interrupt the line
  // editor acts on), Ctrl-\ as 28 (a cursor key) and Ctrl-Z as 26 (a character).
  raw.c_lflag &= ~tcflag_t{ISIG};
  // No extended input processing: Ctrl-V and Ctrl-O are characters too.
  raw.c_lflag &= ~tcflag_t{IEXTEN};
  // No flow control: Ctrl-S and Ctrl-Q are characters.
  raw.c_iflag &= ~tcflag_t{IXON | IXOFF};
  // Enter arrives as 13, and no byte of input is turned into another.
  raw.c_iflag &= ~tcflag_t{ICRNL | INLCR | IGNCR};
  // All eight bits of every byte arrive.
  raw.c_iflag &= ~tcflag_t{ISTRIP};
  raw.c_cflag = (raw.c_cflag & ~tcflag_t{CSIZE}) | tcflag_t{CS8};
  // OPOST stays as found: the output side keeps the terminal's conventions.
  // A read returns as soon as one byte is there; waits with a limit use poll or select.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// --- PosixTerminalDevice ---

// The terminal and the wake-up descriptor are waited on together, so that a
// terminal that takes nothing (its output stopped, its reader stalled) holds
// the program only until a signal asks it to end; what it takes without
// waiting it is still given then (the bytes that give it back). At most
// PIPE_BUF bytes follow a wait: a terminal that its wait calls writable takes
// them without sleeping. Any other signal, and a terminal that would block,
// waits on.
int PosixTerminalDevice::Write(std::string_view bytes) {
  const bool may_wait = WriteMayWait(output_fd_);
  return WriteAll(bytes, [&](std::string_view rest, std::size_t& count) {
    for (;;) {
      std::size_t size = rest.size();
      if (may_wait) {
        std::array<DescriptorWait, 2> waits{
            {{.fd = output_fd_, .for_writing = true}, {.fd = wake_fd_}}};
        const int failure = WaitForDescriptors(waits, -1, method_);
        if (failure != 0 && failure != EINTR) return failure;
        if (!waits[0].ready) {
          if (waits[1].ready) DrainWakeUpPipe(wake_fd_);
          if (PendingTermination() != 0) return EINTR;
          continue;
        }
        size = std::min<std::size_t>(size, PIPE_BUF);
      }
      const ssize_t written = write(output_fd_, rest.data(), size);
      if (written >= 0) {
        count = static_cast<std::size_t>(written);
        return 0;
      }
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return errno;
    }
  });
}

std::optional<ScreenSize> PosixTerminalDevice::Size() {
  for (int fd : {output_fd_, input_fd_}) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      return ScreenSize{size.ws_col, size.ws_row};
    }
  }
  return std::nullopt;
}

int PosixTerminalDevice::Read(int timeout_ms, TerminalInput& input) {
  std::array<DescriptorWait, 2> waits{{{.fd = input_fd_}, {.fd = wake_fd_}}};
  if (const int failure = WaitForDescriptors(waits, timeout_ms, method_)) {
    // A signal ended the wait: the caller looks at what was recorded.
    return failure == EINTR ? 0 : failure;
  }
  if (waits[1].ready) DrainWakeUpPipe(wake_fd_);
  if (!waits[0].ready) return 0;

  std::array<char, 256> buffer;
  const ssize_t got = read(input_fd_, buffer.data(), buffer.size());
  if (got > 0) {
    input.bytes.assign(buffer.data(), static_cast<std::size_t>(got));
  } else if (got == 0 || errno == EIO) {
    input.ended = true;  // end of input, or a terminal that hung up
  } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
    return errno;
  }
  return 0;
}

// --- PosixTerminalControl ---

PosixTerminalControl::PosixTerminalControl(int terminal_fd, int output_fd) {
  g_signal_side.terminal_fd = terminal_fd;
  g_signal_side.output_fd = output_fd;
}

PosixTerminalControl::~PosixTerminalControl() {
  RestoreModes();
}

int PosixTerminalControl::EnterRawMode(std::size_t& typed_before) {
  termios found{};
  // Asking for the modes never waits (setting them may), so no signal interrupts it.
  if (tcgetattr(g_signal_side.terminal_fd, &found) != 0) return errno;
  const termios raw = RawModeFrom(found);
  if (const int failure = SetModes(g_signal_side.terminal_fd, raw)) return failure;
  g_signal_side.found = found;
  g_signal_side.raw = raw;
  g_signal_side.in_raw_mode = 1;
  SetTerminalSignalHooks(PosixTerminalSignalHooks());
  // Whatever waits now, a line typed ahead included, came before raw mode.
  int waiting = 0;
  typed_before = ioctl(g_signal_side.terminal_fd, FIONREAD, &waiting) == 0 && waiting > 0
                     ? static_cast<std::size_t>(waiting)
                     : 0;
  return 0;
}

void PosixTerminalControl::RestoreModes() noexcept {
  if (!g_signal_side.in_raw_mode) return;
  SetTerminalSignalHooks({});
  g_signal_side.in_raw_mode = 0;
  SetModes(g_signal_side.terminal_fd, g_signal_side.found);
}

void PosixTerminalControl::PrepareSignalBytes(std::string_view give_back,
                                              std::string_view take_again) noexcept {
  const std::sig_atomic_t next = 1 - g_signal_side.current;
  PreparedBytes& prepared = g_signal_side.prepared[static_cast<std::size_t>(next)];
  prepared.give_back.Set(give_back);
  prepared.take_again.Set(take_again);
  g_signal_side.current = next;
}

TerminalSignalHooks PosixTerminalSignalHooks() noexcept {
  return {GiveBackFromSignal, TakeAgainFromSignal};
}

}  // namespace kelda::runtime
