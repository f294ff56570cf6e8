/*
 * Looks up message texts by number in the constant tables, with a substitute text for a number
 * that has no entry.
 */
#include "runtime/base/run_time_texts.h"

#include <algorithm>
#include <span>

namespace kelda::runtime {
namespace {

// A linear search, so the tables need no order; of duplicate numbers the first wins. Null means no
// entry.
const texts::NumberedText* Find(std::span<const texts::NumberedText> table, int number) {
  const auto found = std::find_if(table.begin(), table.end(),
                                  [number](const auto& entry) { return entry.number == number; });
  return found == table.end() ? nullptr : &*found;
}

}  // namespace

std::string_view ErrorMessage(ErrorNumber number) noexcept {
  const texts::NumberedText* entry = Find(texts::kErrorMessages, number);
  // Number 255 must stay in the table, as this second result is used without a null check.
  if (entry == nullptr) entry = Find(texts::kErrorMessages, error::kCannotReport);
  return entry->text;
}

std::string_view StartupFailureMessage(int number) noexcept {
  const texts::NumberedText* entry = Find(texts::kStartupMessages, number);
  return entry == nullptr ? texts::kUnknownStartupFailure : entry->text;
}

}  // namespace kelda::runtime
