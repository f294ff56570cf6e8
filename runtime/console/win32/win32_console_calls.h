// The calls that the Windows console's backend makes on the console, one
// virtual function each, so that the logic above them (the waits, the
// window's size, the cells, the bytes written) runs over a recording double
// in the tests. SystemConsoleCalls() makes the real calls; each answers as
// the Win32 call of its name does (TRUE or FALSE with GetLastError set, the
// wait's WAIT_ value).
#pragma once

#include <windows.h>

namespace kelda::runtime {

class Win32ConsoleCalls {
 public:
  virtual ~Win32ConsoleCalls() = default;

  // WaitForMultipleObjects, for any of them.
  virtual DWORD WaitForAny(DWORD count, const HANDLE* handles, DWORD timeout_ms) = 0;

  virtual BOOL GetMode(HANDLE console, DWORD& mode) = 0;
  virtual BOOL SetMode(HANDLE console, DWORD mode) = 0;

  // The input.
  virtual BOOL NumberOfInputEvents(HANDLE input, DWORD& count) = 0;
  virtual BOOL ReadInput(HANDLE input, INPUT_RECORD* records, DWORD size, DWORD& got) = 0;
  virtual BOOL FlushInput(HANDLE input) = 0;

  // The screen buffer.
  virtual BOOL GetScreenBufferInfo(HANDLE output, CONSOLE_SCREEN_BUFFER_INFO& info) = 0;
  virtual BOOL GetCursorInfo(HANDLE output, CONSOLE_CURSOR_INFO& cursor) = 0;
  virtual BOOL SetCursorInfo(HANDLE output, const CONSOLE_CURSOR_INFO& cursor) = 0;
  virtual BOOL SetCursorPosition(HANDLE output, COORD at) = 0;
  // WriteConsoleW: text, or virtual-terminal sequences in that mode.
  virtual BOOL Write(HANDLE output, const wchar_t* units, DWORD length, DWORD& written) = 0;
  virtual BOOL ReadCharacters(HANDLE output, wchar_t* units, DWORD length, COORD at,
                              DWORD& read) = 0;
  virtual BOOL ReadAttributes(HANDLE output, WORD* attributes, DWORD length, COORD at,
                              DWORD& read) = 0;
  virtual BOOL WriteCharacters(HANDLE output, const wchar_t* units, DWORD length, COORD at,
                               DWORD& written) = 0;
  virtual BOOL WriteAttributes(HANDLE output, const WORD* attributes, DWORD length, COORD at,
                               DWORD& written) = 0;
  virtual BOOL FillAttribute(HANDLE output, WORD attribute, DWORD length, COORD at,
                             DWORD& written) = 0;
  virtual BOOL Scroll(HANDLE output, const SMALL_RECT& moved, const SMALL_RECT& clip,
                      COORD destination, const CHAR_INFO& fill) = 0;
  // GetConsoleProcessList: how many processes the console holds (this one
  // among them); 0 when there is no console.
  virtual DWORD ProcessCount() = 0;
  // The kernel's own beep, for a console that would show the bell character.
  virtual void KernelBeep() = 0;
};

Win32ConsoleCalls& SystemConsoleCalls() noexcept;

}  // namespace kelda::runtime
