#include "runtime/console/posix/posix_terminal_charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <array>
#include <cctype>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "runtime/base/utf8.h"
#include "runtime/console/cp850.h"

namespace kelda::runtime {
namespace {

// One iconv conversion, open for as long as it lives.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from)
      : handle_(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (IsOpen()) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // iconv_open answers (iconv_t)-1 when it fails.
  bool IsOpen() const noexcept { return handle_ != reinterpret_cast<iconv_t>(std::intptr_t{-1}); }

  // `in` converted whole from the initial state, with the bytes that end the
  // set's shift state; nothing when any of it fails.
  std::optional<std::string> Convert(std::string_view in) {
    if (!IsOpen()) return std::nullopt;
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    std::string input(in);
    std::array<char, 32> output;
    char* in_next = input.data();
    std::size_t in_left = input.size();
    char* out_next = output.data();
    std::size_t out_left = output.size();
    if (iconv(handle_, &in_next, &in_left, &out_next, &out_left) == kFailed || in_left != 0) {
      return std::nullopt;
    }
    if (iconv(handle_, nullptr, nullptr, &out_next, &out_left) == kFailed) return std::nullopt;
    return std::string(output.data(), out_next);
  }

 private:
  static constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

  iconv_t handle_;
};

// The one code point that `utf8` holds; nothing when it holds more, less or
// no valid UTF-8.
std::optional<char32_t> OneCodePoint(std::string_view utf8) {
  const std::optional<utf8::Decoded> decoded = utf8::DecodeFirst(utf8);
  if (!decoded || decoded->length != utf8.size()) return std::nullopt;
  return decoded->code_point;
}

// The codeset part of a locale name such as "de_DE.ISO-8859-1@euro".
std::string CodesetOfName(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view rest = name.substr(dot + 1);
  return std::string(rest.substr(0, rest.find('@')));
}

// The locale that the environment names for LC_CTYPE, as setlocale reads it.
std::string LocaleNameOfEnvironment() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// Puts the program's LC_CTYPE back as it was when it was made.
class SavedCtype {
 public:
  SavedCtype() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    name_ = current != nullptr ? current : "C";
  }
  ~SavedCtype() { std::setlocale(LC_CTYPE, name_.c_str()); }
  SavedCtype(const SavedCtype&) = delete;
  SavedCtype& operator=(const SavedCtype&) = delete;

 private:
  std::string name_;
};

}  // namespace

bool IsUtf8Codeset(std::string_view codeset) noexcept {
  std::string_view::size_type matched = 0;
  constexpr std::string_view kUtf8 = "utf8";
  for (const char c : codeset) {
    if (c == '-' || c == '_') continue;
    if (matched == kUtf8.size() || std::tolower(static_cast<unsigned char>(c)) != kUtf8[matched]) {
      return false;
    }
    ++matched;
  }
  return matched == kUtf8.size();
}

TerminalCharset TerminalCharsetNamed(std::string_view codeset) {
  if (IsUtf8Codeset(codeset)) return TerminalCharset::Utf8();
  const std::string name(codeset);
  std::optional<Converter> to_set;
  to_set.emplace(name + "//TRANSLIT", "UTF-8");
  if (!to_set->IsOpen()) to_set.emplace(name, "UTF-8");
  if (!to_set->IsOpen()) return TerminalCharset::Ascii();
  Converter from_set("UTF-8", name);
  return TerminalCharset::OneBytePerCharacter(
      [&to_set](char32_t code_point) {
        std::string utf8;
        utf8::Append(code_point, utf8);
        return to_set->Convert(utf8).value_or(std::string());
      },
      [&from_set](std::uint8_t byte) -> std::optional<char32_t> {
        const std::optional<std::string> utf8 =
            from_set.Convert(std::string(1, static_cast<char>(byte)));
        return utf8 ? OneCodePoint(*utf8) : std::nullopt;
      });
}

TerminalCharset TerminalCharsetOfLocale() {
  const SavedCtype saved;
  std::string codeset;
  bool multibyte = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* named = nl_langinfo(CODESET);
    codeset = named != nullptr ? named : "";
    multibyte = MB_CUR_MAX > 1;
  } else {
    // The system lacks the locale; its name still tells the terminal's set.
    codeset = CodesetOfName(LocaleNameOfEnvironment());
  }
  if (IsUtf8Codeset(codeset)) return TerminalCharset::Utf8();
  if (multibyte || codeset.empty()) return TerminalCharsetNamed("ASCII");
  return TerminalCharsetNamed(codeset);
}

}  // namespace kelda::runtime
