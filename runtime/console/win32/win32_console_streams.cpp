#include "runtime/console/win32/win32_console_streams.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>

#include "runtime/base/utf8.h"
#include "runtime/base/win32_error.h"
#include "runtime/base/win32_units.h"
#include "runtime/console/cp850.h"
#include "runtime/console/win32/win32_console.h"
#include "runtime/signals/signals.h"

namespace kelda::runtime {
namespace {

// One read: 0 and the count, or the errno-like value of its failure.
int ReadOnce(HANDLE handle, char* buffer, std::size_t size, std::size_t& count) {
  DWORD got = 0;
  if (!ReadFile(handle, buffer, TransferSize(size), &got, nullptr)) {
    const DWORD failure = GetLastError();
    if (failure != ERROR_BROKEN_PIPE && failure != ERROR_HANDLE_EOF) {
      return ErrnoForWin32Error(failure);
    }
    got = 0;
  }
  count = got;
  return 0;
}

// A handle whose read may wait without end: a pipe or a device, but not
// the console, whose keys the console's own keyboard reads.
bool MayWait(HANDLE handle) {
  if (IsConsole(handle)) return false;
  const DWORD type = GetFileType(handle);
  return type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR;
}

}  // namespace

// What the reading thread and the program share: one read at a time, asked
// for by the program (`asked`) and told as done by the thread (`done`).
struct HandleInput::Reader {
  explicit Reader(HANDLE input)
      : handle(input),
        asked(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        done(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~Reader() {
    if (asked != nullptr) CloseHandle(asked);
    if (done != nullptr) CloseHandle(done);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  bool ready() const noexcept { return asked != nullptr && done != nullptr; }

  HANDLE handle;
  HANDLE asked;
  HANDLE done;
  std::atomic<bool> leaving{false};
  // Written by the thread before `done` is set, read by the program after.
  std::array<char, 4096> bytes{};
  std::size_t got = 0;
  int failure = 0;
  // Kept by the program alone: a read asked for (or the rest of one) not
  // yet taken.
  bool reading = false;
};

HandleInput::HandleInput(void* handle, void* wake) : handle_(handle), wake_(wake) {
  if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE || !MayWait(handle_)) return;
  auto reader = std::make_shared<Reader>(handle_);
  if (!reader->ready()) return;  // read in the program's own thread then
  std::thread([reader] {
    while (WaitForSingleObject(reader->asked, INFINITE) == WAIT_OBJECT_0 &&
           !reader->leaving.load()) {
      reader->failure =
          ReadOnce(reader->handle, reader->bytes.data(), reader->bytes.size(), reader->got);
      SetEvent(reader->done);
    }
  }).detach();
  reader_ = std::move(reader);
}

HandleInput::~HandleInput() {
  if (!reader_) return;
  // A thread whose read still waits ends with the process; it keeps its
  // share of the reader until then.
  reader_->leaving.store(true);
  if (!reader_->reading) SetEvent(reader_->asked);
}

bool IsConsole(void* handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

HandleOutput::HandleOutput(void* handle) : handle_(handle), console_(IsConsole(handle)) {}

std::wstring ConsoleTextOf(std::string_view bytes) {
  std::wstring text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::optional<utf8::Decoded> decoded = utf8::DecodeFirst(bytes);
    const char32_t point =
        decoded ? decoded->code_point : Cp850Glyph(static_cast<std::uint8_t>(bytes.front()));
    AppendUtf16(point, text);
    bytes.remove_prefix(decoded ? decoded->length : 1);
  }
  return text;
}

int HandleOutput::Write(std::string_view bytes, std::size_t& count) {
  if (console_) {
    if (const int failure = WriteConsoleText(SystemConsoleCalls(), handle_, bytes)) return failure;
    count = bytes.size();
    return 0;
  }
  DWORD written = 0;
  if (!WriteFile(handle_, bytes.data(), TransferSize(bytes.size()), &written, nullptr)) {
    return ErrnoForWin32Error(GetLastError());
  }
  count = written;
  return 0;
}

int HandleInput::Read(char* buffer, std::size_t size, std::size_t& count) {
  if (!reader_) return ReadOnce(handle_, buffer, size, count);
  Reader& reader = *reader_;
  if (!reader.reading) {
    reader.reading = true;
    SetEvent(reader.asked);
  }
  const std::array<HANDLE, 2> waits = {reader.done, wake_};
  for (;;) {
    const DWORD woke =
        WaitForMultipleObjects(wake_ != nullptr ? 2 : 1, waits.data(), FALSE, INFINITE);
    if (woke == WAIT_OBJECT_0) break;
    if (woke != WAIT_OBJECT_0 + 1) return ErrnoForWin32Error(GetLastError());
    if (InterruptionMustEndTheWait()) return EINTR;
  }
  reader.reading = false;
  if (reader.failure != 0) return reader.failure;
  count = std::min(size, reader.got);
  std::memcpy(buffer, reader.bytes.data(), count);
  // What the buffer could not take comes with the next read.
  if (count < reader.got) {
    std::memmove(reader.bytes.data(), reader.bytes.data() + count, reader.got - count);
    reader.got -= count;
    reader.reading = true;
    SetEvent(reader.done);
  }
  return 0;
}

}  // namespace kelda::runtime
