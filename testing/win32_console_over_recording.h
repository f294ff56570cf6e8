// The run-time's console over the recording console: its parts, the
// window's events beside a script's in place of the signal module, and the
// console over them.
#pragma once

#include <optional>

#include "runtime/console/console_devices.h"
#include "runtime/console/standard_console.h"
#include "runtime/console/win32/win32_console_screens.h"
#include "testing/scripted_console_events.h"
#include "testing/win32_recording_console.h"

namespace kelda::testing {

struct ConsoleOverRecording {
  explicit ConsoleOverRecording(RecordingConsole& console)
      : parts(std::in_place, console, RecordingConsole::kInput, RecordingConsole::kOutput,
              RecordingConsole::kWake),
        events(signals, parts),
        standard(Devices(), events) {}

  runtime::ConsoleDevices Devices() {
    runtime::ConsoleDevices devices;
    parts->AddTo(devices);
    return devices;
  }

  std::optional<runtime::Win32ConsoleParts> parts;
  ScriptedConsoleEvents signals;
  runtime::Win32ConsoleEvents events;
  runtime::StandardConsole standard;
};

}  // namespace kelda::testing
