// What the program start takes from the system it runs on. The POSIX forms
// are in posix_system_parts.cpp.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/console/console_streams.h"
#include "runtime/ends/program_end.h"
#include "runtime/files/file_system.h"

namespace kelda::runtime {

// A standard stream that the program was started without is held by a
// descriptor that refuses it (reads and writes fail), so that no file the
// program opens takes its place and receives the dialogue.
void HoldClosedStandardStreams() noexcept;

// The system's own files.
std::unique_ptr<FileSystem> OpenSystemFileSystem();

// Standard input and standard output as handles of the system's file
// system, for a channel that reads or writes them.
FileHandle StandardInputHandle() noexcept;
FileHandle StandardOutputHandle() noexcept;
// Whether standard output is a terminal (on Windows a console).
bool StandardOutputIsTerminal() noexcept;
// Standard output and standard error as streams that take every byte as it
// is, without the console.
std::unique_ptr<ByteOutput> OpenStandardOutput();
std::unique_ptr<ByteOutput> OpenStandardError();

// Code page 850 text for standard error: as it is, or, when standard error
// is a terminal, in the terminal's character set as the console shows it.
std::string ShownOnStandardError(std::string_view cp850);

// Writes `bytes` to standard output before the console exists; when
// standard output cannot take them, the same bytes go to standard error.
void WriteBeforeTheConsole(std::string_view bytes) noexcept;

// Which ends wait for a key: every end when the program is alone in a
// console window that closes with it (on Windows, started from Explorer or
// with files dropped onto it), else the abnormal ones, as always on POSIX.
EndKeyWaits EndKeyWaitsOfTheConsole() noexcept;

// At an end before the console exists (an answer to the command line, a
// failed start): the key wait, when every end is to wait and standard input
// and standard output are both the console. Nothing on POSIX.
void KeyWaitBeforeTheConsole() noexcept;

}  // namespace kelda::runtime
