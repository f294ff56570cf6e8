// Opens the temporary file that kelda makes in a directory as a virus
// scanner or an indexer does (reading, sharing read and write but not
// delete) and holds it for three seconds. Tells on standard output whether
// it got in ("got in"), met a sharing violation ("sharing violation") or
// found no such file within a minute ("none").
//
//   kelda_file_holder.exe DIRECTORY READY
//
// READY is made as an empty file once the holder looks for the file.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const std::wstring directory = argv[1];
  const HANDLE ready = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ready == INVALID_HANDLE_VALUE) return 2;
  CloseHandle(ready);
  for (int tries = 0; tries < 60000; ++tries) {
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileW((directory + L"\\.SCENERY.CFG.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
      Sleep(1);
      continue;
    }
    FindClose(find);
    const HANDLE held = CreateFileW((directory + L"\\" + entry.cFileName).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
      const DWORD failure = GetLastError();
      if (failure == ERROR_FILE_NOT_FOUND) continue;  // gone meanwhile
      std::printf(failure == ERROR_SHARING_VIOLATION ? "sharing violation" : "error %lu",
                  failure);
      return 0;
    }
    std::printf("got in");
    std::fflush(stdout);
    Sleep(3000);
    CloseHandle(held);
    return 0;
  }
  std::printf("none");
  return 0;
}
