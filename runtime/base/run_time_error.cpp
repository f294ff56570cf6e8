#include "runtime/base/run_time_error.h"

#include <string_view>

namespace kelda::runtime {
namespace {

// FNV-1a, folded to 16 bits.
std::uint16_t Hash16(std::string_view bytes) noexcept {
  std::uint32_t hash = 2166136261u;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
}

// The file name without its directory, so that the place does not depend on
// where the source tree was checked out.
std::string_view BaseName(std::string_view path) noexcept {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

Place PlaceOf(const CallSite& where) noexcept {
  return Place{Hash16(BaseName(where.file)), static_cast<std::uint16_t>(where.line)};
}

void RaiseRunTimeError(ErrorNumber number) {
  throw RunTimeError(number);
}

}  // namespace kelda::runtime
