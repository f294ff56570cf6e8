// Standard input and output as Windows handles, read and written as bytes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/console/console_streams.h"

namespace kelda::runtime {

// Whether `handle` (a Win32 HANDLE) is the console: the console tells its
// mode. A file, a pipe or NUL (a character device too) is not.
bool IsConsole(void* handle);

// `handle` is a Win32 HANDLE; it stays open. A file or a pipe takes the
// bytes as they are; a console is given their text (ConsoleTextOf) in
// UTF-16, which it shows whatever its code page.
class HandleOutput : public ByteOutput {
 public:
  explicit HandleOutput(void* handle);
  int Write(std::string_view bytes, std::size_t& count) override;

 private:
  void* handle_;
  bool console_;
};

// The text of bytes for a console: WTF-8 (the names, and the texts shown
// for a console), a byte that is no part of it taken as its glyph in code
// page 850.
std::wstring ConsoleTextOf(std::string_view bytes);

// The end of a pipe whose writer is gone reads as the end of the input.
//
// A pipe or a device may keep a read waiting for as long as its writer
// likes, and a read of Windows ends for no event: such a handle is read on
// a thread of its own, and the program waits for that read and for `wake`
// (the signal module's event, or null) together. When an interrupt or an
// ending wants the program's attention, Read answers EINTR; the read goes
// on, and the next Read takes what it brings. A file is read at once.
class HandleInput : public ByteInput {
 public:
  HandleInput(void* handle, void* wake);
  ~HandleInput() override;
  HandleInput(const HandleInput&) = delete;
  HandleInput& operator=(const HandleInput&) = delete;

  int Read(char* buffer, std::size_t size, std::size_t& count) override;

 private:
  struct Reader;

  void* handle_;
  void* wake_;
  // Shared with the reading thread, which may outlive this while its read waits.
  std::shared_ptr<Reader> reader_;
};

}  // namespace kelda::runtime
