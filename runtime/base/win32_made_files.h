// The temporary files being made on Windows, each held open by its handle
// from its creation until it has its name or has been given up. The file
// system names them and gives them up (win32_file_system.h); the handlers
// of an ending or a crash, on threads of their own, give up those that have
// no name yet (win32_signals.cpp). Both go through this one state under one
// lock, so that a file is named or given up, never both: once it has its
// name nothing marks it for deletion any more.
//
// Giving a file up marks its handle for deletion: the name goes at once
// where the file system offers POSIX semantics (FileDispositionInfoEx),
// else when the last handle of it is closed (FileDispositionInfo). Either
// way nothing of it outlives the process, whoever else has it open.
#pragma once

#include <windows.h>

namespace kelda::runtime::made_files {

// How many files can be made at the same time; a file beyond them is made
// all the same, without the handlers' clean-up.
inline constexpr int kSlots = 4;

// What became of a file being made.
enum class Stage { kHeld, kNamed, kGivenUp };

// The file whose handle is `handle` is being made: its slot, or -1 when all
// are taken.
int Hold(HANDLE handle) noexcept;
// Forgets the slot (its handle is about to be closed).
void Release(int slot) noexcept;

// The lock and the stages, for the templates below.
void Lock() noexcept;
void Unlock() noexcept;
Stage StageOf(int slot) noexcept;
void SetStage(int slot, Stage stage) noexcept;

// Runs `step` under the lock while the file is held, its ERROR_SUCCESS
// moving the file on to `after`; `otherwise` when it is held no more.
template <typename Step>
DWORD StepWhileHeld(int slot, Stage after, DWORD otherwise, Step&& step) {
  if (slot < 0) return step();
  Lock();
  DWORD answer = otherwise;
  if (StageOf(slot) == Stage::kHeld) {
    answer = step();
    if (answer == ERROR_SUCCESS) SetStage(slot, after);
  }
  Unlock();
  return answer;
}

// Runs `step` (on the file's handle) under the lock while the file is held: ERROR_SUCCESS
// marks it named when `names` is true. A file given up meanwhile is not
// touched: ERROR_DELETE_PENDING. A slot of -1 runs the step all the same.
template <typename Step>
DWORD WhileHeld(int slot, bool names, Step&& step) {
  return StepWhileHeld(slot, names ? Stage::kNamed : Stage::kHeld, ERROR_DELETE_PENDING, step);
}

// Gives the file up with `mark` (on its handle) unless it has its name or
// is given up already: ERROR_SUCCESS, or what `mark` answered (the file then
// stays held).
template <typename Mark>
DWORD GiveUp(int slot, Mark&& mark) {
  return StepWhileHeld(slot, Stage::kGivenUp, ERROR_SUCCESS, mark);
}

// For the handlers: gives up every held file, marked for deletion the POSIX
// way where the system has it, the classic one otherwise. When the lock does
// not come free within `wait_ms` (a step of the program hangs in the
// system), nothing is marked.
void GiveUpAll(unsigned long wait_ms) noexcept;

// Marks `handle` for deletion, with POSIX semantics when `posix`.
DWORD MarkForDeletion(HANDLE handle, bool posix) noexcept;
// True for an answer that says the system or the file system lacks a call.
bool LacksTheCall(DWORD failure) noexcept;

// An ending is pending: the control handler has begun its grace period, and
// steps that wait for another program take no longer than it allows.
void SetEndPending() noexcept;
bool EndPending() noexcept;

}  // namespace kelda::runtime::made_files
