/*
 * Checks the byte streams against real Windows pipes, events and files, and the conversion of
 * bytes to console text without a console. The input tests follow one read through its thread:
 * left-over bytes, an interrupted wait and the end of the input. The output test reads back what
 * went into a pipe.
 */
#include "runtime/console/win32/win32_console_streams.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "runtime/signals/signal_record.h"
#include "runtime/signals/signals.h"

namespace kelda::runtime {
namespace {

// An anonymous pipe, as a script gives standard input.
class Pipe {
 public:
  Pipe() { CreatePipe(&reading, &writing, nullptr, 0); }
  ~Pipe() {
    if (reading != nullptr) CloseHandle(reading);
    CloseWriter();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  void Write(std::string_view bytes) {
    DWORD written = 0;
    WriteFile(writing, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
  // Clearing the handle lets a test close the writer early without the destructor closing it
  // again.
  void CloseWriter() {
    if (writing != nullptr) CloseHandle(writing);
    writing = nullptr;
  }

  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
};

// A failure gives an empty string, and so does the end of the input; only `failure` tells them
// apart.
std::string ReadSome(HandleInput& input, std::size_t size, int& failure) {
  std::string buffer(size, '\0');
  std::size_t count = 0;
  failure = input.Read(buffer.data(), buffer.size(), count);
  buffer.resize(failure == 0 ? count : 0);
  return buffer;
}

TEST(Win32HandleInputTest, APipeIsReadOnItsOwnThreadWithNothingLostOrDoubled) {
  Pipe pipe;
  ASSERT_NE(pipe.reading, nullptr);
  HandleInput input(pipe.reading, nullptr);
  pipe.Write("abcde");
  int failure = -1;
  // The thread's one read brings all five bytes. Two are handed out and "cde" moves to the front
  // for the next call, so no new read is asked for until "e" is taken.
  EXPECT_EQ(ReadSome(input, 2, failure), "ab");
  EXPECT_EQ(ReadSome(input, 2, failure), "cd");
  EXPECT_EQ(ReadSome(input, 8, failure), "e");
  pipe.Write("f");
  EXPECT_EQ(ReadSome(input, 8, failure), "f");
  pipe.CloseWriter();
  EXPECT_EQ(ReadSome(input, 8, failure), "") << "the writer gone is the end";
  EXPECT_EQ(failure, 0);
}

TEST(Win32HandleInputTest, AnInterruptEndsTheWaitForASilentPipeAndTheReadGoesOn) {
  Pipe pipe;
  const HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(wake, nullptr);
  {
    HandleInput input(pipe.reading, wake);
    TypedLineScope scope;
    // What the control handler does at Ctrl-C.
    ASSERT_TRUE(signal_record::RecordInterruptInTypedLine());
    // The event stays set until a wait takes it, so it can be set before Read without a second
    // thread.
    SetEvent(wake);
    int failure = 0;
    EXPECT_EQ(ReadSome(input, 8, failure), "");
    EXPECT_EQ(failure, EINTR);
    // Taking the interrupt leaves nothing pending, so the next wake-up sends Read back to waiting.
    // The read asked for before EINTR is still under way and brings "j\r".
    EXPECT_TRUE(TakeSignalEvent(SignalEvent::kInterrupt));
    // A wake-up that wants nothing of the program does not end the wait.
    SetEvent(wake);
    pipe.Write("j\r");
    EXPECT_EQ(ReadSome(input, 8, failure), "j\r");
    EXPECT_EQ(failure, 0);
  }
  CloseHandle(wake);
}

TEST(Win32HandleInputTest, AFileIsReadAtOnce) {
  wchar_t directory[MAX_PATH];
  wchar_t path[MAX_PATH];
  ASSERT_NE(GetTempPathW(MAX_PATH, directory), 0u);
  ASSERT_NE(GetTempFileNameW(directory, L"kel", 0, path), 0u);
  const HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, "ja\r", 3, &written, nullptr);
  // Writing left the file position at 3; without going back, the first read would find the end.
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  {
    HandleInput input(file, nullptr);
    int failure = -1;
    EXPECT_EQ(ReadSome(input, 8, failure), "ja\r");
    EXPECT_EQ(ReadSome(input, 8, failure), "");
  }
  CloseHandle(file);
}

// What a console is given: names from their WTF-8, a byte that is no part
// of it (a code page 850 text) as its glyph.
TEST(ConsoleTextTest, IsTheWtf8OfNamesAndTheGlyphsOfOtherBytes) {
  // A lone \xC3 is an unfinished sequence and becomes its glyph, while \xED\xA0\x80 stays the
  // single surrogate D800. Literals are split after \x81 and \xBC because the following letter
  // would count as another hex digit.
  const struct {
    std::string_view bytes;
    std::wstring_view text;
  } cases[] = {
      {"kelda: SCENERY.NEW\r\n", L"kelda: SCENERY.NEW\r\n"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.new", L"\u65E5\u672C.new"},
      {"B\xC3\xBC" "cher", L"B\u00FCcher"},
      {"\xF0\x9F\x98\x80", L"\U0001F600"},
      {std::string_view("a\xED\xA0\x80z", 5), std::wstring_view(L"a\xD800z", 3)},
      {"Eingabe \x81" "ber", L"Eingabe \u00FCber"},
      {"\xC3", L"\u251C"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConsoleTextOf(c.bytes), c.text) << c.bytes;
}

// A file or a pipe takes the bytes as they are.
TEST(ConsoleTextTest, APipeTakesTheBytesAsTheyAre) {
  Pipe pipe;
  HandleOutput output(pipe.writing);
  std::size_t count = 0;
  // The 16 bytes are 8 for "Eingabe ", 1 for \x81, 4 for "ber " and 3 for the last character.
  ASSERT_EQ(output.Write(std::string_view("Eingabe \x81" "ber \xE6\x97\xA5", 16), count), 0);
  EXPECT_EQ(count, 16u);
  char buffer[32];
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(pipe.reading, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), "Eingabe \x81" "ber \xE6\x97\xA5");
}

}  // namespace
}  // namespace kelda::runtime
