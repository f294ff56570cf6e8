// What Windows, Explorer and installers read of kelda.exe before it runs:
// its manifest and its version resource, read from the program beside the
// tests as the system reads them.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace kelda {
namespace {

// kelda.exe, which the build puts beside the tests.
std::wstring ProgramPath() {
  // A null module handle asks for the path of the running test program, whose file name is then
  // replaced: C:\out\tests.exe gives C:\out\kelda.exe. If the call fails, the length is 0, npos +
  // 1 wraps to 0, and the bare name kelda.exe is left.
  std::wstring path(MAX_PATH, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"kelda.exe";
}

std::string Manifest() {
  // As a data file the program is only mapped, and none of its code runs. A failure here or below
  // leaves the text empty, which the test tells as a missing manifest.
  const HMODULE program = LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (program == nullptr) return "";
  std::string text;
  if (const HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
    if (const HGLOBAL loaded = LoadResource(program, found)) {
      // The text is copied because LockResource points into the mapping, which FreeLibrary may
      // end.
      text.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(program, found));
    }
  }
  FreeLibrary(program);
  return text;
}

TEST(Win32ResourcesTest, TheManifestAsksForNoElevationForLongPathsAndNamesWindows10And11) {
  const std::string manifest = Manifest();
  ASSERT_FALSE(manifest.empty()) << "no manifest in kelda.exe";
  // The parts are matched byte for byte, so another order of attributes or other spacing fails.
  // KELDA_VERSION must be a string literal, joined here with a fourth number: 1.2.3 is sought as
  // 1.2.3.0.
  for (std::string_view part : {
           std::string_view(R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)"),
           std::string_view(R"(WindowsSettings">true</longPathAware>)"),
           std::string_view(R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)"),
           std::string_view(R"(name="kelda" version=")" KELDA_VERSION R"(.0")"),
       }) {
    EXPECT_NE(manifest.find(part), std::string::npos) << part << "\n" << manifest;
  }
}

// The version resource as GetFileVersionInfo gives it.
class VersionInfo {
 public:
  explicit VersionInfo(const std::wstring& path) {
    DWORD ignored = 0;
    data_.resize(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    // An empty buffer is the one sign of failure, so found() is to be asked before the lookups
    // below.
    if (data_.empty() ||
        !GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(data_.size()), data_.data())) {
      data_.clear();
    }
  }
  bool found() const { return !data_.empty(); }

  // The pointer leads into data_ and holds only as long as this object.
  const VS_FIXEDFILEINFO* Fixed() {
    void* value = nullptr;
    UINT size = 0;
    if (!VerQueryValueW(data_.data(), L"\\", &value, &size) || size < sizeof(VS_FIXEDFILEINFO)) {
      return nullptr;
    }
    return static_cast<const VS_FIXEDFILEINFO*>(value);
  }
  std::wstring Text(const std::wstring& name) {
    void* value = nullptr;
    UINT size = 0;
    const std::wstring key = L"\\StringFileInfo\\040904B0\\" + name;
    if (!VerQueryValueW(data_.data(), key.c_str(), &value, &size) || size == 0) return L"<none>";
    // The size counts the terminating null: "kelda" comes back as 6, and 5 characters are kept.
    return std::wstring(static_cast<const wchar_t*>(value), size - 1);
  }

 private:
  std::vector<char> data_;
};

std::wstring Wide(std::string_view text) {
  return std::wstring(text.begin(), text.end());
}

TEST(Win32ResourcesTest, TheVersionResourceCarriesTheProjectVersion) {
  VersionInfo info(ProgramPath());
  ASSERT_TRUE(info.found()) << "no version resource in kelda.exe";
  EXPECT_EQ(info.Text(L"ProductName"), L"kelda");
  EXPECT_EQ(info.Text(L"FileVersion"), Wide(KELDA_VERSION));
  EXPECT_EQ(info.Text(L"ProductVersion"), Wide(KELDA_VERSION));
  EXPECT_EQ(info.Text(L"OriginalFilename"), L"kelda.exe");
  const VS_FIXEDFILEINFO* fixed = info.Fixed();
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  const std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(HIWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(version, KELDA_VERSION);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

}  // namespace
}  // namespace kelda
