// What the program start takes from Windows.
#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "runtime/base/write_all.h"
#include "runtime/console/line_terminal.h"
#include "runtime/console/win32/win32_console_calls.h"
#include "runtime/console/win32/win32_console_streams.h"
#include "runtime/files/win32_file_system.h"
#include "runtime/start/system_parts.h"
#include "runtime/start/win32_lone_console.h"

namespace kelda::runtime {
namespace {

// False when the handle did not take all of `bytes`.
bool WriteAllTo(HANDLE handle, std::string_view bytes) noexcept {
  return WriteAll(bytes, [&](std::string_view rest, std::size_t& count) {
           DWORD written = 0;
           const DWORD size = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 16));
           if (!WriteFile(handle, rest.data(), size, &written, nullptr)) return EIO;
           count = written;
           return 0;
         }) == 0;
}

}  // namespace

// Windows hands out no handle in the place of a missing standard stream, so
// no file the program opens can take its place: a stream the program was
// started without stays missing, and its reads and writes fail.
void HoldClosedStandardStreams() noexcept {}

std::unique_ptr<FileSystem> OpenSystemFileSystem() {
  return std::make_unique<Win32FileSystem>();
}

// Win32FileSystem holds a HANDLE as its value.
FileHandle StandardInputHandle() noexcept {
  return static_cast<FileHandle>(reinterpret_cast<std::intptr_t>(GetStdHandle(STD_INPUT_HANDLE)));
}

FileHandle StandardOutputHandle() noexcept {
  return static_cast<FileHandle>(reinterpret_cast<std::intptr_t>(GetStdHandle(STD_OUTPUT_HANDLE)));
}

bool StandardOutputIsTerminal() noexcept {
  return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
}

std::unique_ptr<ByteOutput> OpenStandardOutput() {
  return std::make_unique<HandleOutput>(GetStdHandle(STD_OUTPUT_HANDLE));
}

std::unique_ptr<ByteOutput> OpenStandardError() {
  return std::make_unique<HandleOutput>(GetStdHandle(STD_ERROR_HANDLE));
}

// A console is given the text of the bytes (HandleOutput), so the report
// goes to it as UTF-8; a file or a pipe takes its bytes.
std::string ShownOnStandardError(std::string_view cp850) {
  if (!IsConsole(GetStdHandle(STD_ERROR_HANDLE))) return std::string(cp850);
  static const TerminalCharset charset = TerminalCharset::Utf8();
  return LineTerminalBytes(cp850, charset);
}

void WriteBeforeTheConsole(std::string_view bytes) noexcept {
  // Nowhere left to tell when standard error fails too; the exit code says it.
  if (!WriteAllTo(GetStdHandle(STD_OUTPUT_HANDLE), bytes)) {
    WriteAllTo(GetStdHandle(STD_ERROR_HANDLE), bytes);
  }
}

EndKeyWaits EndKeyWaitsOfTheConsole() noexcept {
  return EndKeyWaitsIn(SystemConsoleCalls());
}

void KeyWaitBeforeTheConsole() noexcept {
  KeyWaitBeforeTheConsole(SystemConsoleCalls(), GetStdHandle(STD_INPUT_HANDLE),
                          GetStdHandle(STD_OUTPUT_HANDLE), PauseBeforeKeyWait);
}

}  // namespace kelda::runtime
