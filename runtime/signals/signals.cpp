// The part of the signals module that every platform shares: what was
// recorded, and how the program takes it.
#include "runtime/signals/signals.h"

#include <atomic>

#include "runtime/base/run_time_error.h"
#include "runtime/signals/signal_record.h"

namespace kelda::runtime {
namespace {

using Hook = void (*)() noexcept;
using TakingHook = bool (*)() noexcept;

std::atomic<int> termination_signal{0};
// One flag for each SignalEvent, by its value; kResumed is the last.
std::atomic<bool> recorded[static_cast<int>(SignalEvent::kResumed) + 1]{};
std::atomic<bool>& interrupt_recorded = recorded[static_cast<int>(SignalEvent::kInterrupt)];
std::atomic<int> typed_lines_open{0};
std::atomic<Hook> give_back_hook{nullptr};
std::atomic<TakingHook> take_again_hook{nullptr};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<Hook>::is_always_lock_free &&
              std::atomic<TakingHook>::is_always_lock_free);

std::atomic<bool>& Recorded(SignalEvent event) noexcept {
  return recorded[static_cast<int>(event)];
}

}  // namespace

namespace signal_record {

void Record(SignalEvent event) noexcept {
  Recorded(event).store(true);
}

bool RecordInterruptInTypedLine() noexcept {
  if (typed_lines_open.load() == 0) return false;
  interrupt_recorded.store(true);
  return true;
}

void RecordTermination(int signal_number) noexcept {
  int none = 0;
  termination_signal.compare_exchange_strong(none, signal_number);
}

void GiveTerminalBack() noexcept {
  if (const Hook function = give_back_hook.load()) function();
}

bool TakeTerminalAgain() noexcept {
  const TakingHook function = take_again_hook.load();
  return function != nullptr && function();
}

}  // namespace signal_record

void SetTerminalSignalHooks(TerminalSignalHooks hooks) noexcept {
  give_back_hook.store(hooks.give_back);
  take_again_hook.store(hooks.take_again);
}

bool TakeSignalEvent(SignalEvent event) noexcept {
  return Recorded(event).exchange(false);
}

int PendingTermination() noexcept {
  // The number carries no other data, so no ordering is needed to read it.
  return termination_signal.load(std::memory_order_relaxed);
}

void ThrowIfTerminationPending() {
  if (const int signal_number = PendingTermination()) throw TerminationRequest{signal_number};
}

bool InterruptionMustEndTheWait() noexcept {
  return PendingTermination() != 0 || interrupt_recorded.load();
}

// An interrupt left over from an earlier line must not break the new one.
TypedLineScope::TypedLineScope() noexcept {
  interrupt_recorded.store(false);
  typed_lines_open.fetch_add(1);
}

TypedLineScope::~TypedLineScope() {
  typed_lines_open.fetch_sub(1);
}

}  // namespace kelda::runtime
