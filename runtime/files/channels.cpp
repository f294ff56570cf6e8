#include "runtime/files/channels.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "runtime/base/os_error.h"
#include "runtime/base/run_time_error.h"
#include "runtime/files/block_writer.h"
#include "runtime/files/file_name.h"
#include "runtime/files/file_system.h"
#include "runtime/files/line_reader.h"
#include "runtime/files/line_rule.h"

namespace kelda::runtime {
namespace {

constexpr Channel kHighestChannel = 255;

// The reading or the writing side of a channel.
using Side = std::variant<LineReader, BlockWriter>;

// How far a new file has come, and so what a failure leaves to remove.
enum class Stage {
  kOpen,    // the temporary file is open
  kClosed,  // the temporary file is closed, not yet named
  kNamed,   // the file has its name
};

// A file that a channel creates: written as a temporary file, named at the end.
struct NewFile {
  FileName name;
  std::string temporary;  // the full path of the temporary file
  Stage stage = Stage::kOpen;
};

struct ChannelFile {
  // The reader or writer is made in place, in the channel's own storage: a
  // line reader is too large to be built on the stack and moved.
  template <typename Io, typename... IoArguments>
  ChannelFile(std::string file_key, FileHandle file_handle, std::optional<NewFile> made,
              bool owned, std::in_place_type_t<Io> io_type, IoArguments&&... io_arguments)
      : key(std::move(file_key)),
        handle(file_handle),
        io(io_type, std::forward<IoArguments>(io_arguments)...),
        new_file(std::move(made)),
        own_handle(owned) {}

  std::string key;
  FileHandle handle;
  Side io;
  std::optional<NewFile> new_file;  // for a channel open for writing
  // False for a handle the channel was given (or none): it is never closed.
  bool own_handle = true;

  bool IsWriting() const { return std::holds_alternative<BlockWriter>(io); }
};

[[noreturn]] void RaiseFor(int failure, FileStep step) {
  RaiseRunTimeError(ErrorNumberFor(failure, step));
}

// Refusals that say there is no file of the name to open.
bool NamesNoFile(int failure) {
  return failure == ENOENT || failure == ENOTDIR || failure == EISDIR;
}

// The name as given is tried first; only when it is not there is the
// directory searched for it in another letter case. Nothing when
// `absent_is_answer` and there is no file of the name.
std::optional<FileHandle> OpenExistingForReading(const FileName& name, FileSystem& file_system,
                                                 FolderHandle folder, bool absent_is_answer) {
  FileHandle handle = -1;
  const std::string exact = name.ExactPath();
  int failure = file_system.Open(folder, exact, OpenMode::kReadOnly, handle);
  FileStep step = FileStep::kOpenForReading;
  if (failure == ENOENT || failure == ENOTDIR) {
    std::optional<std::string> found;
    if (const int refusal = LookUpEntry(name, file_system, folder, found)) {
      failure = refusal;
      step = ListingStep(name);
    } else if (found && *found != exact) {
      failure = file_system.Open(folder, *found, OpenMode::kReadOnly, handle);
    }
  }
  if (failure != 0) {
    if (absent_is_answer && NamesNoFile(failure)) return std::nullopt;
    RaiseFor(failure, step);
  }
  return handle;
}

// Seeded once from the system's random source and the clock, so that two
// runs, even at the same moment, pick different names.
std::mt19937_64& SuffixGenerator() {
  static std::mt19937_64 generator = [] {
    auto seed = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    try {
      // A random device holds kilobytes of state: not on the stack.
      const auto device = std::make_unique<std::random_device>();
      seed ^= (static_cast<std::uint64_t>((*device)()) << 32) | (*device)();
    } catch (const std::exception&) {
      // No random source: the clock alone has to do.
    }
    return std::mt19937_64(seed);
  }();
  return generator;
}

// Ten digits and upper-case letters.
std::string UniqueSuffix() {
  static constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string suffix(10, '0');
  for (char& c : suffix) c = kAlphabet[pick(SuffixGenerator())];
  return suffix;
}

// "dir/NAME.EXT" becomes "dir/.NAME.EXT." and a unique suffix: a hidden
// file beside the new one, whose name tells what it is. No letter case of
// the name itself matches it.
std::string TemporaryPathFor(const std::string& path) {
  const std::size_t entry = path.rfind('/') + 1;
  return path.substr(0, entry) + "." + path.substr(entry) + "." + UniqueSuffix();
}

// A name that is taken, whatever holds it, gets another suffix.
constexpr int kTemporaryNameAttempts = 16;

FileHandle CreateTemporaryFile(const std::string& path, std::string& temporary,
                               FileSystem& file_system, FolderHandle folder) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    temporary = TemporaryPathFor(path);
    FileHandle handle = -1;
    const int failure = file_system.Open(folder, temporary, OpenMode::kCreateNew, handle);
    if (failure == 0) return handle;
    if (failure != EEXIST) RaiseFor(failure, FileStep::kCreate);
  }
  RaiseRunTimeError(error::kPathFileAccessError);
}

}  // namespace

struct ChannelTable::Impl {
  FileSystem& file_system;
  std::size_t write_piece;
  std::array<std::unique_ptr<ChannelFile>, kHighestChannel + 1> channels;
  TemporaryFileNotice notice = nullptr;
  // Every reader runs this one, as it stands at each of its reads.
  LineReader::BlockReadCheck before_block_read = nullptr;
  void (*before_naming)() = nullptr;
  // The current directory, held from the first name on.
  std::optional<FolderHandle> folder;

  Impl(FileSystem& system, std::size_t piece) : file_system(system), write_piece(piece) {}

  FolderHandle Folder() {
    if (!folder) {
      FolderHandle opened = -1;
      if (const int failure = file_system.OpenCurrentFolder(opened)) {
        RaiseFor(failure, FileStep::kDirectory);
      }
      folder = opened;
    }
    return *folder;
  }

  ChannelFile* Find(Channel channel) const {
    return channel == 0 || channel > kHighestChannel ? nullptr : channels[channel].get();
  }

  // The reader or writer of an open channel; 62 for reading one that writes, 54 the other way.
  template <typename Io>
  Io& SideOf(Channel channel) const {
    ChannelFile* file = Find(channel);
    if (file == nullptr) RaiseRunTimeError(error::kBadFileNameOrNumber);
    Io* const io = std::get_if<Io>(&file->io);
    if (io == nullptr) {
      RaiseRunTimeError(std::is_same_v<Io, LineReader> ? error::kInputPastEnd
                                                       : error::kBadFileMode);
    }
    return *io;
  }

  // Raises 52 for a channel number out of range, 55 for a channel in use.
  void RefuseUnlessFree(Channel channel) const {
    if (channel == 0 || channel > kHighestChannel) RaiseRunTimeError(error::kBadFileNameOrNumber);
    if (channels[channel]) RaiseRunTimeError(error::kFileAlreadyOpen);
  }

  enum class Opening { kRead, kReadIfPresent, kCreate };

  // False when the file is absent and that is the answer.
  bool Open(std::string_view name, Channel channel, Opening opening) {
    if (channel > kHighestChannel || name.empty()) RaiseRunTimeError(error::kBadFileNameOrNumber);
    const FileName file_name = ResolveFileName(name);
    RefuseUnlessFree(channel);
    std::string key = file_name.Key();
    const bool for_reading = opening != Opening::kCreate;
    if (HeldInConflict(key, for_reading)) RaiseRunTimeError(error::kFileAlreadyOpen);
    const FolderHandle in = Folder();
    if (!for_reading) {
      InstallNewFile(channel, std::move(key), file_name);
      return true;
    }
    const std::optional<FileHandle> handle =
        OpenExistingForReading(file_name, file_system, in, opening == Opening::kReadIfPresent);
    if (!handle) return false;
    InstallReader(channel, std::move(key), *handle);
    return true;
  }

  void OpenPath(std::string_view path, Channel channel) {
    if (path.empty()) RaiseRunTimeError(error::kBadFileNameOrNumber);
    RefuseUnlessFree(channel);
    std::string given;
    if (const int failure = file_system.NameAsGiven(std::string(path), given)) {
      RaiseFor(failure, FileStep::kOpenForReading);
    }
    if (HeldInConflict(given, true)) RaiseRunTimeError(error::kFileAlreadyOpen);
    const FolderHandle in = Folder();
    FileHandle handle = -1;
    if (const int failure = file_system.Open(in, given, OpenMode::kReadOnly, handle)) {
      RaiseFor(failure, FileStep::kOpenForReading);
    }
    InstallReader(channel, std::move(given), handle);
  }

  // A channel that reads from a handle it does not own.
  void AttachReader(Channel channel, FileHandle handle) {
    RefuseUnlessFree(channel);
    InstallReader(channel, std::string(), handle, false);
  }

  // A channel that writes to a handle it does not own, or to none; the
  // arguments make its writer.
  template <typename... WriterArguments>
  void AttachWriter(Channel channel, FileHandle handle, WriterArguments&&... arguments) {
    RefuseUnlessFree(channel);
    try {
      channels[channel] = std::make_unique<ChannelFile>(
          std::string(), handle, std::nullopt, false, std::in_place_type<BlockWriter>,
          std::forward<WriterArguments>(arguments)...);
    } catch (const std::bad_alloc&) {
      RaiseRunTimeError(error::kOutOfMemory);
    }
  }

  // Any number of channels may read one file; a channel writing it excludes
  // every other.
  bool HeldInConflict(const std::string& key, bool for_reading) const {
    return std::any_of(channels.begin(), channels.end(), [&](const auto& file) {
      return file && file->key == key && (!for_reading || file->IsWriting());
    });
  }

  void InstallReader(Channel channel, std::string key, FileHandle handle, bool own_handle = true) {
    try {
      channels[channel] = std::make_unique<ChannelFile>(
          std::move(key), handle, std::nullopt, own_handle, std::in_place_type<LineReader>,
          file_system, handle, before_block_read);
    } catch (const std::bad_alloc&) {
      if (own_handle) file_system.Close(handle);
      RaiseRunTimeError(error::kOutOfMemory);
    }
  }

  void InstallNewFile(Channel channel, std::string key, const FileName& name) {
    if (FindEntry(name, file_system, *folder)) RaiseRunTimeError(error::kPathFileAccessError);
    std::string temporary;
    const FileHandle handle =
        CreateTemporaryFile(name.UpperCasePath(), temporary, file_system, *folder);
    if (notice != nullptr) notice(*folder, temporary.c_str());
    try {
      channels[channel] = std::make_unique<ChannelFile>(
          std::move(key), handle, NewFile{name, temporary, Stage::kOpen}, true,
          std::in_place_type<BlockWriter>, file_system, handle, write_piece);
    } catch (const std::bad_alloc&) {
      file_system.Close(handle);
      file_system.Remove(*folder, temporary);
      TellUnfinished();
      RaiseRunTimeError(error::kOutOfMemory);
    }
  }

  // Tells the notice of a temporary file still unfinished, or that none is left.
  void TellUnfinished() const noexcept {
    if (notice == nullptr || !folder) return;
    const auto unfinished = std::find_if(channels.begin(), channels.end(),
                                         [](const auto& file) { return file && file->new_file; });
    notice(*folder,
           unfinished == channels.end() ? nullptr : (*unfinished)->new_file->temporary.c_str());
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

  void Copy(Channel from, Channel to, LineRule& rule) {
    LineReader& reader = SideOf<LineReader>(from);
    BlockWriter& writer = SideOf<BlockWriter>(to);
    const TriggerFilter triggers(rule.Triggers());
    reader.ForgetPlainRun();
    Write(to, [&] { CopyRuns(reader, writer, triggers, rule); });
  }

  // Line after line, the end test after each; a run of plain lines that
  // hold none of the rule's triggers goes from the read-ahead to the block
  // in one piece. Within a run the end test answers false after every line
  // but the last, so only the run's end is tested.
  static void CopyRuns(LineReader& reader, BlockWriter& writer, const TriggerFilter& triggers,
                       LineRule& rule) {
    do {
      // Each line of the run in which a trigger fires, with the lines
      // before it, straight from the read-ahead.
      const LineReader::MarkedLines marked = reader.MarkedLinesOfRun(&triggers);
      std::size_t at = marked.from;
      for (std::size_t i = 0; i < marked.count; ++i) {
        const std::size_t start = marked.starts[i];
        const std::size_t end = marked.ends[i];
        if (start > at) {
          const std::string_view unchanged(marked.block + at, start - at);
          rule.PassedUnchanged(unchanged);
          writer.WriteLines(unchanged);
        }
        reader.PassMarkedLine(end);
        writer.WriteLine(rule.Rewrite({marked.block + start, end - 2 - start}));
        at = end;
      }
      if (marked.count > 0 && reader.AtEnd()) break;
      // Then the rest of the run, which holds no marked line any more, or
      // the next line that is not plain.
      const std::string_view unchanged = reader.PlainLines(&triggers);
      if (!unchanged.empty()) {
        rule.PassedUnchanged(unchanged);
        writer.WriteLines(unchanged);
        reader.SkipPlainLines(unchanged.size());
      } else {
        writer.WriteLine(rule.Rewrite(reader.ReadLine()));
      }
    } while (!reader.AtEnd());
  }

  // Frees the channel of a full disk: a new file is given up.
  void Free(Channel channel) {
    const std::unique_ptr<ChannelFile> file = std::move(channels[channel]);
    if (!file->new_file) return;
    Abandon(*file);
    TellUnfinished();
  }

  // Removes what a new file has left at its stage; failures add nothing to
  // the error that led here. A file that has its name is complete and stays:
  // the name may even belong to another program's file by now.
  void Abandon(ChannelFile& file) noexcept {
    const NewFile& created = *file.new_file;
    if (created.stage == Stage::kNamed) return;
    if (created.stage == Stage::kOpen) file_system.Close(file.handle);
    file_system.Remove(*folder, created.temporary);
  }

  // The channel is free afterwards, whatever fails on the way.
  void Close(Channel channel) {
    const std::unique_ptr<ChannelFile> file = std::move(channels[channel]);
    if (file->new_file) return Complete(*file);
    if (file->IsWriting()) std::get<BlockWriter>(file->io).Flush();
    if (!file->own_handle) return;
    if (const int failure = file_system.Close(file->handle)) RaiseFor(failure, FileStep::kClose);
  }

  void Complete(ChannelFile& file) {
    try {
      GiveName(file);
    } catch (...) {
      Abandon(file);
      TellUnfinished();
      throw;
    }
  }

  // The data is durable before the file gets its name, and the name before
  // the run goes on. The rename is the commit: whatever the check before it
  // throws still gives the file up; from the rename on the file stays.
  void GiveName(ChannelFile& file) {
    NewFile& created = *file.new_file;
    std::get<BlockWriter>(file.io).Flush();
    if (const int failure = file_system.Sync(file.handle)) RaiseFor(failure, FileStep::kSync);
    created.stage = Stage::kClosed;  // the handle is gone even when closing fails
    if (const int failure = file_system.Close(file.handle)) RaiseFor(failure, FileStep::kClose);
    // The rename refuses only the exact name; another letter case is found here.
    if (FindEntry(created.name, file_system, *folder)) {
      RaiseRunTimeError(error::kPathFileAccessError);
    }
    if (before_naming != nullptr) before_naming();
    if (const int failure =
            file_system.RenameNoReplace(*folder, created.temporary, created.name.UpperCasePath())) {
      if (failure == EEXIST) RaiseRunTimeError(error::kPathFileAccessError);
      RaiseFor(failure, FileStep::kRename);
    }
    created.stage = Stage::kNamed;
    TellUnfinished();
    if (const int failure = file_system.SyncDirectory(*folder, created.name.directory)) {
      RaiseFor(failure, FileStep::kSyncDirectory);
    }
  }

  void DiscardUnfinishedFiles() noexcept {
    for (std::unique_ptr<ChannelFile>& file : channels) {
      if (!file || !file->new_file) continue;
      const std::unique_ptr<ChannelFile> unfinished = std::move(file);
      Abandon(*unfinished);
    }
    TellUnfinished();
  }
};

ChannelTable::ChannelTable(FileSystem& file_system, std::size_t write_piece)
    : impl_(std::make_unique<Impl>(file_system, write_piece)) {}

// The program is past its ends; there is nobody left to report to, and a
// new file that nobody completed is not complete.
ChannelTable::~ChannelTable() {
  impl_->DiscardUnfinishedFiles();
  for (std::unique_ptr<ChannelFile>& file : impl_->channels) {
    if (file && file->own_handle) impl_->file_system.Close(file->handle);
  }
  if (impl_->folder) impl_->file_system.CloseFolder(*impl_->folder);
}

void ChannelTable::OpenForReading(std::string_view name, Channel channel, Where where) {
  AtCallSite(where, [&] { impl_->Open(name, channel, Impl::Opening::kRead); });
}

bool ChannelTable::OpenIfPresent(std::string_view name, Channel channel, Where where) {
  return AtCallSite(where,
                    [&] { return impl_->Open(name, channel, Impl::Opening::kReadIfPresent); });
}

void ChannelTable::CreateForWriting(std::string_view name, Channel channel, Where where) {
  AtCallSite(where, [&] { impl_->Open(name, channel, Impl::Opening::kCreate); });
}

void ChannelTable::OpenPathForReading(std::string_view path, Channel channel, Where where) {
  AtCallSite(where, [&] { impl_->OpenPath(path, channel); });
}

void ChannelTable::AttachForReading(FileHandle handle, Channel channel, Where where) {
  AtCallSite(where, [&] { impl_->AttachReader(channel, handle); });
}

void ChannelTable::AttachForWriting(FileHandle handle, Channel channel, Where where) {
  AtCallSite(where, [&] {
    impl_->AttachWriter(channel, handle, impl_->file_system, handle, impl_->write_piece);
  });
}

void ChannelTable::OpenForDiscarding(Channel channel, Where where) {
  AtCallSite(where, [&] { impl_->AttachWriter(channel, -1, BlockWriter::Discarding()); });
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

void ChannelTable::DiscardUnfinishedFiles() noexcept {
  impl_->DiscardUnfinishedFiles();
}

void ChannelTable::SetTemporaryFileNotice(TemporaryFileNotice notice) noexcept {
  impl_->notice = notice;
}

void ChannelTable::SetBeforeNaming(void (*check)()) noexcept {
  impl_->before_naming = check;
}

bool ChannelTable::AnyOpen() const noexcept {
  return std::any_of(impl_->channels.begin(), impl_->channels.end(),
                     [](const auto& file) { return file != nullptr; });
}

void ChannelTable::SetBeforeBlockRead(void (*check)()) noexcept {
  impl_->before_block_read = check;
}

void ChannelTable::CopyLines(Channel from, Channel to, LineRule& rule, Where where) {
  AtCallSite(where, [&] { impl_->Copy(from, to, rule); });
}

ChannelTable::Reading ChannelTable::ReadingSide(Channel channel, Where where) {
  return AtCallSite(where, [&] { return Reading(impl_->SideOf<LineReader>(channel)); });
}

ChannelTable::Writing ChannelTable::WritingSide(Channel channel, Where where) {
  return AtCallSite(where,
                    [&] { return Writing(*impl_, channel, impl_->SideOf<BlockWriter>(channel)); });
}

std::string_view ChannelTable::Reading::ReadLine(Where where) {
  return AtCallSite(where, [&] { return reader_->ReadLine(); });
}

bool ChannelTable::Reading::IsAtEnd(Where where) {
  return AtCallSite(where, [&] { return reader_->AtEnd(); });
}

std::uint64_t ChannelTable::Reading::DroppedNuls() const noexcept {
  return reader_->DroppedNuls();
}

ChannelTable::Reading::DataEnd ChannelTable::Reading::EndOfData(Where where) {
  return AtCallSite(where, [&] {
    const LineReader::DataEnd end = reader_->EndOfData();
    return DataEnd{end.at_ctrl_z, end.within_line, end.more_after};
  });
}

void ChannelTable::Writing::WriteLine(std::string_view text, Where where) {
  AtCallSite(where, [&] {
    table_->Write(channel_, [&] { writer_->WriteLine(text); });
  });
}

}  // namespace kelda::runtime
