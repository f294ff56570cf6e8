// The key wait that closes an end, so that what the end wrote can be read
// before the program is gone: a line end, "Beliebige Taste zum Fortfahren
// drücken", a pause, every key typed so far discarded, one key awaited
// (not echoed, its value not used, what it left behind discarded) and a
// line end.
#pragma once

#include <string>

#include "runtime/base/run_time_texts.h"

namespace kelda::runtime {

// The pause before the key wait, so that keys typed while the end is shown
// are discarded before it. Tests pass one that does not sleep.
using KeyWaitPause = void (*)();
// The real pause: about 300 ms.
void PauseBeforeKeyWait();

// The steps on `console`: the run-time's console, or, at an end before it
// is there, the console window itself. It has WriteStandardOutput(code page
// 850 bytes), DiscardTypeahead() and WaitForKey() (which discards what the
// key left behind), each as Console has them.
template <typename KeyWaitConsole>
void ExitKeyWait(KeyWaitConsole& console, KeyWaitPause pause) {
  console.WriteStandardOutput(std::string(texts::kLineEnd) + std::string(texts::kKeyWait));
  pause();
  console.DiscardTypeahead();
  console.WaitForKey();
  console.WriteStandardOutput(texts::kLineEnd);
}

}  // namespace kelda::runtime
