/*
 * Writes blocks to the file system in the caller's thread and turns a refused write into a
 * run-time error.
 */
#include "runtime/files/block_sink.h"

#include <memory>
#include <string_view>

#include "runtime/base/os_error.h"
#include "runtime/base/run_time_error.h"
#include "runtime/base/write_all.h"

namespace kelda::runtime {

int WriteBlock(FileSystem& file_system, FileHandle handle, const char* block, std::size_t size) {
  return WriteAll(std::string_view(block, size), [&](std::string_view rest, std::size_t& count) {
    return file_system.Write(handle, rest.data(), rest.size(), count);
  });
}

char* DirectBlockSink::HandOver(char* block, std::size_t size) {
  if (const int failure = WriteBlock(file_system_, handle_, block, size)) {
    RaiseRunTimeError(ErrorNumberFor(failure, FileStep::kWrite));
  }
  // The write has finished by now, so the same block can be filled again.
  return block;
}

std::unique_ptr<BlockSink> FileSystem::SinkFor(FileHandle handle, std::size_t /*block_size*/) {
  // The sink keeps a reference to this file system, which must outlive it.
  return std::make_unique<DirectBlockSink>(*this, handle);
}

}  // namespace kelda::runtime
