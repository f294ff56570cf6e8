// Replays a fuzz target's corpus without libFuzzer: every file of the
// directory given as argument goes once through LLVMFuzzerTestOneInput. A
// broken invariant aborts, so the replay fails; so does an empty or missing
// corpus, which would otherwise pass without testing anything.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> CorpusFiles(const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool ReadContent(const std::filesystem::path& file, std::vector<char>& bytes) {
  std::error_code failure;
  const std::uintmax_t size = std::filesystem::file_size(file, failure);
  if (failure) return false;
  bytes.resize(size);
  std::ifstream stream(file, std::ios::binary);
  stream.read(bytes.data(), static_cast<std::streamsize>(size));
  return stream.gcount() == static_cast<std::streamsize>(size);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIRECTORY\n", argv[0]);
    return 2;
  }
  std::error_code failure;
  if (!std::filesystem::is_directory(argv[1], failure)) {
    std::fprintf(stderr, "%s: no corpus directory %s\n", argv[0], argv[1]);
    return 2;
  }
  const std::vector<std::filesystem::path> files = CorpusFiles(argv[1]);
  if (files.empty()) {
    std::fprintf(stderr, "%s: corpus %s is empty\n", argv[0], argv[1]);
    return 2;
  }
  for (const std::filesystem::path& file : files) {
    std::fprintf(stderr, "replaying %s\n", file.string().c_str());
    std::vector<char> bytes;
    if (!ReadContent(file, bytes)) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], file.string().c_str());
      return 2;
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("%zu inputs replayed\n", files.size());
  return 0;
}
