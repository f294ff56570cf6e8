/*
 * Keeps a small table of file handles, each with a stage, behind one critical section, and marks
 * handles for deletion. Hold fills a slot, the header's templates move it on from the held stage,
 * and Release empties it. GiveUpAll walks the same table from other threads, so stages must be
 * read and changed under the lock.
 */
#include "runtime/base/win32_made_files.h"

#include <array>
#include <atomic>

namespace kelda::runtime::made_files {
namespace {

// The layouts of the structures that SetFileInformationByHandle takes for
// the classes added with Windows 10, declared here for the headers that
// lack them.
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;

struct DispositionInfoEx {
  DWORD flags;
};

struct DispositionInfo {
  BOOLEAN delete_file;
};

struct Slot {
  HANDLE handle = nullptr;
  Stage stage = Stage::kHeld;
  bool taken = false;
};

struct State {
  State() noexcept { InitializeCriticalSection(&lock); }
  CRITICAL_SECTION lock;
  std::array<Slot, kSlots> slots{};
};

State& TheState() noexcept {
  static State state;
  return state;
}

std::atomic<bool> end_pending{false};

// Only an answer that the call is lacking leads to the classic marking; another refusal, such as
// ERROR_ACCESS_DENIED, is returned as it is.
DWORD MarkEitherWay(HANDLE handle) noexcept {
  const DWORD posix = MarkForDeletion(handle, true);
  return LacksTheCall(posix) ? MarkForDeletion(handle, false) : posix;
}

}  // namespace

int Hold(HANDLE handle) noexcept {
  State& state = TheState();
  Lock();
  int found = -1;
  for (int i = 0; i < kSlots && found < 0; ++i) {
    Slot& slot = state.slots[static_cast<std::size_t>(i)];
    if (slot.taken) continue;
    slot = Slot{handle, Stage::kHeld, true};
    found = i;
  }
  Unlock();
  return found;
}

void Release(int slot) noexcept {
  if (slot < 0) return;
  Lock();
  // Must come before the handle is closed: Windows may reuse its value for another object, which
  // GiveUpAll would then mark.
  TheState().slots[static_cast<std::size_t>(slot)] = Slot{};
  Unlock();
}

void GiveUpAll(unsigned long wait_ms) noexcept {
  State& state = TheState();
  constexpr unsigned long kPoll = 10;
  unsigned long waited = 0;
  // Polled, since EnterCriticalSection takes no time limit. With wait_ms 25 the tries come after
  // 0, 10, 20 and 30 ms of requested sleep; with 0 there is a single try.
  while (!TryEnterCriticalSection(&state.lock)) {
    if (waited >= wait_ms) return;
    Sleep(kPoll);
    waited += kPoll;
  }
  for (Slot& slot : state.slots) {
    if (slot.taken && slot.stage == Stage::kHeld && MarkEitherWay(slot.handle) == ERROR_SUCCESS) {
      slot.stage = Stage::kGivenUp;
    }
  }
  Unlock();
}

DWORD MarkForDeletion(HANDLE handle, bool posix) noexcept {
  BOOL done = FALSE;
  if (posix) {
    DispositionInfoEx info{kDispositionDelete | kDispositionPosixSemantics};
    done = SetFileInformationByHandle(handle, kDispositionInfoEx, &info, sizeof info);
  } else {
    DispositionInfo info{TRUE};
    done = SetFileInformationByHandle(handle, FileDispositionInfo, &info, sizeof info);
  }
  return done ? ERROR_SUCCESS : GetLastError();
}

bool LacksTheCall(DWORD failure) noexcept {
  return failure == ERROR_INVALID_PARAMETER || failure == ERROR_NOT_SUPPORTED ||
         failure == ERROR_INVALID_FUNCTION || failure == ERROR_CALL_NOT_IMPLEMENTED;
}

void SetEndPending() noexcept {
  end_pending.store(true);
}

bool EndPending() noexcept {
  return end_pending.load();
}

void Lock() noexcept {
  EnterCriticalSection(&TheState().lock);
}

void Unlock() noexcept {
  LeaveCriticalSection(&TheState().lock);
}

// Neither locks nor checks bounds: the caller holds the lock and has ruled out -1, as
// StepWhileHeld does.
Stage StageOf(int slot) noexcept {
  return TheState().slots[static_cast<std::size_t>(slot)].stage;
}

void SetStage(int slot, Stage stage) noexcept {
  TheState().slots[static_cast<std::size_t>(slot)].stage = stage;
}

}  // namespace kelda::runtime::made_files
