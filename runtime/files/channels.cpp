#include "runtime/files/channels.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "runtime/base/os_error.h"
#include "runtime/base/run_time_error.h"
#include "runtime/files/block_writer.h"
#include "runtime/files/file_name.h"
#include "runtime/files/file_system.h"
#include "runtime/files/line_reader.h"

namespace kelda::runtime {
namespace {

constexpr Channel kHighestChannel = 255;
static_assert(ChannelTable::Reading::kLongestPlainLine == LineReader::kLongestPlainLine);

// The reading or the writing side of a channel.
using Side = std::variant<LineReader, BlockWriter>;

struct ChannelFile {
  std::string key;
  FileHandle handle;
  Side io;

  bool IsWriting() const { return std::holds_alternative<BlockWriter>(io); }
};

[[noreturn]] void RaiseFor(int failure, FileStep step) {
  RaiseRunTimeError(ErrorNumberFor(failure, step));
}

// The existing entry of the name in any letter case, or the upper-case path
// under which the file would be new.
std::string PathToOpen(const FileName& name, FileSystem& file_system) {
  return FindEntry(name, file_system).value_or(name.UpperCasePath());
}

// The name as given is tried first; only when it is not there is the
// directory searched for it in another letter case.
FileHandle OpenExistingForReading(const FileName& name, FileSystem& file_system) {
  FileHandle handle = -1;
  const std::string exact = name.ExactPath();
  int failure = file_system.Open(exact, OpenMode::kReadOnly, handle);
  if (failure == ENOENT || failure == ENOTDIR) {
    const std::optional<std::string> found = FindEntry(name, file_system);
    if (found && *found != exact) failure = file_system.Open(*found, OpenMode::kReadOnly, handle);
  }
  if (failure != 0) RaiseFor(failure, FileStep::kOpenForReading);
  return handle;
}

// Opens write-only as an existing file; a file that is not found is created,
// closed and opened again.
FileHandle OpenOrCreateForWriting(const FileName& name, FileSystem& file_system) {
  const std::string path = PathToOpen(name, file_system);
  FileHandle handle = -1;
  const int failure = file_system.Open(path, OpenMode::kWriteOnly, handle);
  if (failure == 0) return handle;
  if (failure != ENOENT) RaiseFor(failure, FileStep::kOpenForWriting);

  if (const int refusal = file_system.Open(path, OpenMode::kCreate, handle)) {
    RaiseFor(refusal, FileStep::kCreate);
  }
  if (const int refusal = file_system.Close(handle)) RaiseFor(refusal, FileStep::kClose);
  if (const int refusal = file_system.Open(path, OpenMode::kWriteOnly, handle)) {
    RaiseFor(refusal, FileStep::kOpenAgain);
  }
  return handle;
}

// Creates the file under its upper-case name; any file of that name, in any
// letter case and of any kind, is left as it is.
FileHandle CreateNewForWriting(const FileName& name, FileSystem& file_system) {
  if (FindEntry(name, file_system)) RaiseRunTimeError(error::kPathFileAccessError);
  FileHandle handle = -1;
  const int failure = file_system.Open(name.UpperCasePath(), OpenMode::kCreateNew, handle);
  if (failure == EEXIST) RaiseRunTimeError(error::kPathFileAccessError);
  if (failure != 0) RaiseFor(failure, FileStep::kCreate);
  return handle;
}

enum class Opening { kReading, kWriting, kCreatingNew };

}  // namespace

struct ChannelTable::Impl {
  FileSystem& file_system;
  std::array<std::unique_ptr<ChannelFile>, kHighestChannel + 1> channels;
  LineReader::BlockReadCheck before_block_read = nullptr;
  // Asked of the system once, for the first name.
  std::string current_directory;

  explicit Impl(FileSystem& system) : file_system(system) {}

  ChannelFile* Find(Channel channel) const {
    return channel == 0 || channel > kHighestChannel ? nullptr : channels[channel].get();
  }

  ChannelFile& OpenChannel(Channel channel) const {
    ChannelFile* file = Find(channel);
    if (file == nullptr) RaiseRunTimeError(error::kBadFileNameOrNumber);
    return *file;
  }

  LineReader& Reader(Channel channel) const {
    LineReader* const reader = std::get_if<LineReader>(&OpenChannel(channel).io);
    if (reader == nullptr) RaiseRunTimeError(error::kInputPastEnd);
    reader->SetBeforeBlockRead(before_block_read);
    return *reader;
  }

  void Open(std::string_view name, Channel channel, Opening opening) {
    if (channel > kHighestChannel || name.empty()) RaiseRunTimeError(error::kBadFileNameOrNumber);
    const FileName file_name = ResolveFileName(name, file_system, current_directory);
    if (channel == 0) RaiseRunTimeError(error::kBadFileNameOrNumber);
    if (channels[channel]) RaiseRunTimeError(error::kFileAlreadyOpen);
    const std::string key = file_name.Key();
    if (HeldInConflict(key, opening == Opening::kReading)) {
      RaiseRunTimeError(error::kFileAlreadyOpen);
    }
    const FileHandle handle = OpenAtSystem(file_name, opening);
    Install(channel, key, handle, opening == Opening::kReading);
  }

  // Any number of channels may read one file; a channel writing it excludes
  // every other.
  bool HeldInConflict(const std::string& key, bool for_reading) const {
    return std::any_of(channels.begin(), channels.end(), [&](const auto& file) {
      return file && file->key == key && (!for_reading || file->IsWriting());
    });
  }

  FileHandle OpenAtSystem(const FileName& name, Opening opening) {
    switch (opening) {
      case Opening::kReading:
        return OpenExistingForReading(name, file_system);
      case Opening::kWriting:
        return OpenOrCreateForWriting(name, file_system);
      case Opening::kCreatingNew:
        break;
    }
    return CreateNewForWriting(name, file_system);
  }

  void Install(Channel channel, const std::string& key, FileHandle handle, bool for_reading) {
    try {
      channels[channel] = std::make_unique<ChannelFile>(
          ChannelFile{key, handle,
                      for_reading ? Side(LineReader(file_system, handle))
                                  : Side(BlockWriter(file_system, handle))});
    } catch (const std::bad_alloc&) {
      file_system.Close(handle);
      RaiseRunTimeError(error::kOutOfMemory);
    }
  }

  BlockWriter& Writer(Channel channel) const {
    BlockWriter* const writer = std::get_if<BlockWriter>(&OpenChannel(channel).io);
    if (writer == nullptr) RaiseRunTimeError(error::kBadFileMode);
    return *writer;
  }

  // `write` hands bytes to the writer of the channel.
  template <typename Transfer>
  void Write(Channel channel, Transfer&& write) {
    try {
      std::forward<Transfer>(write)();
    } catch (const RunTimeError& failure) {
      if (failure.number() == error::kDiskFull) Free(channel);
      throw;
    }
  }

  // Frees the channel of a full disk; its own failure to close adds nothing.
  void Free(Channel channel) {
    const std::unique_ptr<ChannelFile> file = std::move(channels[channel]);
    file_system.Close(file->handle);
  }

  // The channel is free afterwards, whatever fails on the way.
  void Close(Channel channel) {
    const std::unique_ptr<ChannelFile> file = std::move(channels[channel]);
    try {
      if (file->IsWriting()) std::get<BlockWriter>(file->io).Flush();
    } catch (const RunTimeError&) {
      file_system.Close(file->handle);
      throw;
    }
    // An interrupted close has released the handle all the same and is
    // never repeated.
    const int failure = file_system.Close(file->handle);
    if (failure != 0 && failure != EINTR) RaiseFor(failure, FileStep::kClose);
  }
};

ChannelTable::ChannelTable(FileSystem& file_system) : impl_(std::make_unique<Impl>(file_system)) {}

ChannelTable::~ChannelTable() {
  for (Channel channel = 1; channel <= kHighestChannel; ++channel) {
    if (!impl_->channels[channel]) continue;
    try {
      impl_->Close(channel);
    } catch (const RunTimeError&) {
      // The program is past its ends; there is nobody left to report to.
    }
  }
}

void ChannelTable::OpenForReading(std::string_view name, Channel channel, Where where) {
  AtCallSite(where, [&] { impl_->Open(name, channel, Opening::kReading); });
}

void ChannelTable::OpenForWriting(std::string_view name, Channel channel, Where where) {
  AtCallSite(where, [&] { impl_->Open(name, channel, Opening::kWriting); });
}

void ChannelTable::CreateForWriting(std::string_view name, Channel channel, Where where) {
  AtCallSite(where, [&] { impl_->Open(name, channel, Opening::kCreatingNew); });
}

void ChannelTable::CloseChannel(Channel channel, Where where) {
  AtCallSite(where, [&] {
    if (impl_->Find(channel) != nullptr) impl_->Close(channel);
  });
}

void ChannelTable::CloseAllChannels(Where where) {
  AtCallSite(where, [&] {
    for (Channel channel = 1; channel <= kHighestChannel; ++channel) {
      if (impl_->channels[channel]) impl_->Close(channel);
    }
  });
}

bool ChannelTable::AnyOpen() const noexcept {
  return std::any_of(impl_->channels.begin(), impl_->channels.end(),
                     [](const auto& file) { return file != nullptr; });
}

void ChannelTable::SetBeforeBlockRead(void (*check)()) noexcept {
  impl_->before_block_read = check;
  for (const std::unique_ptr<ChannelFile>& file : impl_->channels) {
    if (!file) continue;
    if (auto* reader = std::get_if<LineReader>(&file->io)) reader->SetBeforeBlockRead(check);
  }
}

ChannelTable::Reading ChannelTable::ReadingSide(Channel channel, Where where) {
  return AtCallSite(where, [&] { return Reading(impl_->Reader(channel)); });
}

ChannelTable::Writing ChannelTable::WritingSide(Channel channel, Where where) {
  return AtCallSite(where, [&] { return Writing(*impl_, channel, impl_->Writer(channel)); });
}

std::string_view ChannelTable::Reading::ReadLine(Where where) {
  return AtCallSite(where, [&] { return reader_->ReadLine(); });
}

bool ChannelTable::Reading::IsAtEnd(Where where) {
  return AtCallSite(where, [&] { return reader_->AtEnd(); });
}

std::string_view ChannelTable::Reading::PlainLines() {
  return reader_->PlainLines();
}

void ChannelTable::Reading::SkipPlainLines(std::size_t count) noexcept {
  reader_->SkipPlainLines(count);
}

void ChannelTable::Writing::WriteLine(std::string_view text, Where where) {
  AtCallSite(where, [&] { table_->Write(channel_, [&] { writer_->WriteLine(text); }); });
}

void ChannelTable::Writing::WritePlainLines(std::string_view lines, Where where) {
  AtCallSite(where, [&] { table_->Write(channel_, [&] { writer_->WriteLines(lines); }); });
}

}  // namespace kelda::runtime
