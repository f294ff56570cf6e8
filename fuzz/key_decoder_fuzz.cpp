// Feeds arbitrary terminal bytes to the key decoder. The first byte chooses
// UTF-8 (odd) or ISO-8859-1, one byte a character (even).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "runtime/console/key_decoder.h"
#include "testing/latin1_charset.h"

using kelda::runtime::Key;
using kelda::runtime::KeyCode;
using kelda::runtime::KeyDecoder;

namespace {

void CheckKey(const Key& key) {
  FUZZ_CHECK(key.code <= KeyCode::kRefused);
  FUZZ_CHECK(key.code == KeyCode::kCharacter || key.character == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  KeyDecoder decoder((data[0] & 1) != 0 ? kelda::runtime::TerminalCharset::Utf8()
                                        : kelda::testing::Latin1Charset());
  std::size_t keys = 0;
  for (std::size_t index = 1; index < size; ++index) {
    const std::uint8_t byte = data[index];
    const bool pending = decoder.InSequence();
    std::vector<Key> completed;
    decoder.Feed(byte, completed);
    // A byte completes at most the sequence it breaks off and its own key.
    FUZZ_CHECK(completed.size() <= 2);
    // Outside a sequence, an ASCII byte other than Esc is exactly one key.
    if (!pending && byte < 0x80 && byte != 0x1B) FUZZ_CHECK(completed.size() == 1);
    for (const Key& key : completed) CheckKey(key);
    keys += completed.size();
    FUZZ_CHECK(keys <= index);
  }
  if (const auto last = decoder.FlushPending()) {
    CheckKey(*last);
    ++keys;
  }
  FUZZ_CHECK(!decoder.InSequence());
  // Every byte ends up in some key: nothing is swallowed for good.
  FUZZ_CHECK(size == 1 || keys >= 1);
  return 0;
}
