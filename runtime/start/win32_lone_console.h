// A console window that closes with the program: one that holds the
// program alone (a double click in Explorer, or files dropped onto
// kelda.exe), with no shell left in it to show what the program wrote.
// There every end waits for a key; in a console that a shell owns nothing
// changes.
#pragma once

#include <windows.h>

#include "runtime/console/win32/win32_console_calls.h"
#include "runtime/ends/program_end.h"

namespace kelda::runtime {

// Every end when the console that `calls` reach holds this process alone,
// else the abnormal ones.
EndKeyWaits EndKeyWaitsIn(Win32ConsoleCalls& calls);

// The key wait at an end before the run-time's console is there (the
// answer to a command line, a failed start), in the console window itself:
// when the console holds this process alone and `input` and `output` are
// both the console. The text goes to `output` as UTF-16; a failing console
// ends the wait.
void KeyWaitBeforeTheConsole(Win32ConsoleCalls& calls, HANDLE input, HANDLE output,
                             KeyWaitPause pause) noexcept;

}  // namespace kelda::runtime
