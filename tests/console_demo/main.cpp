// A small program on the system console, for the end-to-end tests of the
// console: clears, shows three rows (and as many numbered rows as the first
// argument asks for), then reads typed lines and shows each with its bytes
// in hexadecimal, until an empty line ends it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/base/run_time_error.h"
#include "runtime/base/run_time_texts.h"
#include "runtime/console/system_console.h"
#include "runtime/signals/signals.h"
#include "runtime/start/signal_console_events.h"

namespace {

using kelda::runtime::Console;

std::string HexOf(const std::string& text) {
  std::string hex;
  char digits[4];
  for (char byte : text) {
    std::snprintf(digits, sizeof digits, "%02X ",
                  static_cast<unsigned>(static_cast<unsigned char>(byte)));
    hex += digits;
  }
  return hex;
}

void EchoLines(Console& console) {
  for (;;) {
    const std::string line = console.ReadTypedLine("Eingabe");
    if (line.empty()) return;
    console.Show("Gelesen: ");
    console.ShowLine(line);
    console.ShowLine(HexOf(line));
  }
}

int Run(Console& console, int extra_rows) {
  try {
    console.Clear();
    console.ShowLine("");
    console.Show("   ");
    console.ShowLine("Zeile zwei");
    console.ShowLine("Dritte Zeile");
    for (int row = 1; row <= extra_rows; ++row) console.ShowLine("Reihe " + std::to_string(row));
    EchoLines(console);
    console.ShowLine("Ende");
  } catch (const kelda::runtime::BreakRequest&) {
    console.WriteStandardOutput(kelda::runtime::texts::kBreak);
  } catch (const kelda::runtime::TerminationRequest& request) {
    // As the program does: the terminal back, then the end as the signal.
    console.Restore();
    kelda::runtime::EndAsSignal(request.signal_number);
  } catch (const kelda::runtime::RunTimeError& failure) {
    const std::string report = "\r\nFehler " + std::to_string(failure.number()) + "\r\n";
    try {
      console.WriteStandardOutput(report);
    } catch (const kelda::runtime::RunTimeError&) {
      console.WriteStandardError(report);
    }
    console.Restore();
    return 255;
  }
  console.Restore();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int extra_rows = argc > 1 ? std::atoi(argv[1]) : 0;
  try {
    kelda::runtime::InstallSignalHandlers();
    kelda::runtime::SignalConsoleEvents events;
    auto console = kelda::runtime::OpenSystemConsole(events);
    return Run(*console, extra_rows);
  } catch (const kelda::runtime::StartupFailure& failure) {
    std::printf("\r\nLaufzeitfehler %d\r\n", failure.number);
    return 255;
  }
}
