#include "tool/library_commands.h"

#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/base/os_error.h"
#include "runtime/base/run_time_error.h"
#include "runtime/base/write_all.h"
#include "runtime/ends/error_report.h"
#include "runtime/files/channels.h"
#include "runtime/files/file_name.h"
#include "runtime/files/line_rule.h"
#include "tool/folder_look_up.h"
#include "tool/library_check.h"
#include "tool/renumber_pass.h"
#include "tool/renumber_rule.h"
#include "tool/shown_bytes.h"
#include "tool/text_rules.h"
#include "tool/tool_texts.h"

namespace kelda::tool {
namespace {

using runtime::ErrorNumber;
using runtime::WriteAllTo;
namespace error = runtime::error;

// The findings go out in pieces of about this size at most.
constexpr std::size_t kOutputPiece = 64 * 1024;

// A name as the messages show it.
std::string Shown(std::string_view name) {
  return ShownBytes(name, TextEncoding::kUtf8);
}

// " (error N)".
std::string Numbered(ErrorNumber number) {
  return std::string(texts::kErrorNumberBefore) + std::to_string(number) +
         std::string(texts::kErrorNumberAfter);
}

// "kelda: NAME: reason (error N)" on standard error; a file that cannot be
// read ends the command with 2.
int Unreadable(runtime::ByteOutput& error_output, std::string_view name, ErrorNumber number) {
  WriteAllTo(error_output, MessageLine(std::string(name) + std::string(texts::kReasonBefore) +
                                       ReasonWithNumber(number)));
  return kUsageExitCode;
}

// The current folder, held while it lives; -1 when it cannot be opened.
struct CurrentFolder {
  explicit CurrentFolder(runtime::FileSystem& file_system) : files(file_system) {
    if (files.OpenCurrentFolder(handle) != 0) handle = -1;
  }
  ~CurrentFolder() {
    if (handle != -1) files.CloseFolder(handle);
  }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

  runtime::FileSystem& files;
  runtime::FolderHandle handle = -1;
};

// The name of SCENERY.NEW as it stands in the current directory, in the
// letter case that the opening found.
std::string FoundInputName(runtime::FileSystem& files) {
  std::optional<std::string> found;
  const CurrentFolder folder(files);
  if (folder.handle != -1) {
    runtime::LookUpEntry(runtime::ResolveFileName(kInputFileName), files, folder.handle, found);
  }
  // The file is open already; when its name cannot be told, the name as the
  // program gives it will do.
  if (!found) return std::string(kInputFileName);
  return found->substr(found->rfind('/') + 1);
}

// Opens the library on the input channel and gives its name as the messages
// show it: the name as given ("-" for standard input), or SCENERY.NEW as
// found. Nothing when it cannot be opened, which is told.
std::optional<std::string> OpenLibrary(runtime::ChannelTable& channels,
                                       const LibraryCommand& command,
                                       const LibraryStreams& streams) {
  try {
    if (command.file == kStandardInputName) {
      channels.AttachForReading(streams.input_handle, kInputChannel);
    } else if (command.file) {
      channels.OpenPathForReading(*command.file, kInputChannel);
    } else {
      channels.OpenForReading(kInputFileName, kInputChannel);
      return Shown(FoundInputName(streams.files));
    }
    return Shown(*command.file);
  } catch (const runtime::RunTimeError& failure) {
    Unreadable(streams.error, Shown(command.file.value_or(std::string(kInputFileName))),
               failure.number());
    return std::nullopt;
  }
}

// The findings as lines "NAME:LINE: message": on a terminal each at once,
// otherwise gathered into pieces, which go out before every read of the
// library, so that no finding waits behind a read that may wait. After a
// failed write nothing more is tried.
class FindingLines {
 public:
  FindingLines(runtime::ChannelTable& channels, runtime::ByteOutput& output, std::string name,
               bool at_once)
      : channels_(channels), output_(output), name_(std::move(name)), at_once_(at_once) {
    // The channels call a plain function before each read.
    before_reads = this;
    channels_.SetBeforeBlockRead([] { before_reads->Flush(); });
  }
  ~FindingLines() {
    channels_.SetBeforeBlockRead(nullptr);
    before_reads = nullptr;
  }
  FindingLines(const FindingLines&) = delete;
  FindingLines& operator=(const FindingLines&) = delete;

  void Add(const Finding& finding) {
    pending_.append(name_).append(":").append(std::to_string(finding.line)).append(": ");
    pending_.append(finding.message).append("\n");
    if (at_once_ || pending_.size() >= kOutputPiece) Flush();
  }
  void AddLine(std::string_view line) { pending_.append(line).append("\n"); }

  // 0, or the errno value of the failed write.
  int Flush() {
    if (failure_ == 0) failure_ = WriteAllTo(output_, pending_);
    pending_.clear();
    return failure_;
  }

 private:
  static inline FindingLines* before_reads = nullptr;

  runtime::ChannelTable& channels_;
  runtime::ByteOutput& output_;
  std::string name_;
  bool at_once_;
  std::string pending_;
  int failure_ = 0;
};

// The folder that holds the file named `file`, as a path from the current
// folder.
std::string FolderOfFile(std::string_view file) {
#ifdef _WIN32
  const std::size_t separator = file.find_last_of("/\\:");
#else
  const std::size_t separator = file.find_last_of('/');
#endif
  if (separator == std::string_view::npos) return ".";
  if (separator == 0) return "/";
  return std::string(file.substr(0, separator + (file[separator] == ':' ? 1 : 0)));
}

// Whether the library is a regular file, opened once more to be asked:
// only then are its folders looked up.
bool IsRegularLibrary(runtime::FileSystem& files, runtime::FolderHandle folder,
                      const LibraryCommand& command) {
  // Standard input has no folder; a file named "-" beside it is not it.
  if (command.file == kStandardInputName) return false;
  std::string path;
  if (command.file) {
    if (files.NameAsGiven(*command.file, path) != 0) return false;
  } else {
    path = FoundInputName(files);
  }
  runtime::FileHandle handle = -1;
  if (files.Open(folder, path, runtime::OpenMode::kReadOnly, handle) != 0) return false;
  bool regular = false;
  const int failure = files.IsRegularFile(handle, regular);
  files.Close(handle);
  return failure == 0 && regular;
}

// The pass's rule, and every line it is given or lets through told to the
// check: as read, with the NULs dropped from it, and as written.
class CheckedRule final : public runtime::LineRule {
 public:
  CheckedRule(runtime::LineRule& rule, LibraryCheck& check, runtime::ChannelTable::Reading input)
      : rule_(rule), check_(check), input_(input) {}

  std::string_view Rewrite(std::string_view line) override {
    const std::uint64_t nuls = input_.DroppedNuls();
    const std::string_view written = rule_.Rewrite(line);
    check_.Line(line, FindMarkers(line), written, static_cast<std::size_t>(nuls - nuls_));
    nuls_ = nuls;
    return written;
  }

  std::span<const runtime::LineTrigger> Triggers() const noexcept override {
    return rule_.Triggers();
  }

  // What the check cannot take here (no memory) ends the copy.
  void PassedUnchanged(std::string_view lines) override {
    rule_.PassedUnchanged(lines);
    check_.PlainLines(lines);
  }

 private:
  runtime::LineRule& rule_;
  LibraryCheck& check_;
  runtime::ChannelTable::Reading input_;
  std::uint64_t nuls_ = 0;
};

int RunCheck(const LibraryCommand& command, const LibraryStreams& streams) {
  runtime::ChannelTable channels(streams.files);
  const std::optional<std::string> opened = OpenLibrary(channels, command, streams);
  if (!opened) return kUsageExitCode;
  const std::string& name = *opened;
  FindingLines lines(channels, streams.output, name, streams.output_is_terminal);
  // The folders are looked up when the library is a regular file in a
  // folder that can be held.
  const CurrentFolder folder(streams.files);
  std::optional<FolderLookUp> folders;
  LibraryCheck check([&lines](const Finding& finding) { lines.Add(finding); },
                     [&folders](std::string_view local, std::uint64_t area, std::uint64_t line) {
                       if (folders) folders->Folder(local, area, line);
                     });
  if (folder.handle != -1 && IsRegularLibrary(streams.files, folder.handle, command)) {
#ifdef _WIN32
    constexpr auto kNames = FolderLookUp::Names::kWindows;
#else
    constexpr auto kNames = FolderLookUp::Names::kPosix;
#endif
    folders.emplace(
        streams.files, folder.handle, command.file ? FolderOfFile(*command.file) : ".", kNames,
        [&check](std::uint64_t line, std::string message) { check.Tell(line, std::move(message)); },
        [&streams, &name](std::string note) {
          WriteAllTo(streams.error, MessageLine(name + std::string(texts::kReasonBefore) + note));
        });
  }
  runtime::ChannelTable::Reading input = channels.ReadingSide(kInputChannel);
  try {
    channels.OpenForDiscarding(kOutputChannel);
    ProgramVariables variables;
    RenumberRule rule = StartingRule(variables);
    CheckedRule checked(rule, check, input);
    try {
      channels.CopyLines(kInputChannel, kOutputChannel, checked, kLibraryCopySite);
      const runtime::ChannelTable::Reading::DataEnd end = input.EndOfData();
      if (end.at_ctrl_z && end.more_after) {
        check.CutByCtrlZ(end.within_line);
      } else {
        check.End();
      }
      if (folders) folders->End();
    } catch (const runtime::RunTimeError& failure) {
      // What stops the pass is a finding; what keeps the file from being read is not.
      if (failure.number() == error::kIllegalFunctionCall) {
        check.Stopped(LibraryCheck::Stop::kLineTooLong);
      } else if (failure.number() == error::kInputPastEnd) {
        check.Stopped(input.EndOfData().at_ctrl_z ? LibraryCheck::Stop::kCtrlZAtStart
                                                  : LibraryCheck::Stop::kEmptyFile);
      } else {
        throw;
      }
    }
  } catch (const runtime::RunTimeError& failure) {
    check.Abandon();
    lines.Flush();
    return Unreadable(streams.error, name, failure.number());
  } catch (const std::bad_alloc&) {
    check.Abandon();
    lines.Flush();
    return Unreadable(streams.error, name, error::kOutOfMemory);
  }
  lines.AddLine(check.Summary(name));
  if (const int failure = lines.Flush()) {
    WriteAllTo(streams.error,
               MessageLine(std::string(texts::kCannotWriteOutput) +
                           Numbered(runtime::ErrorNumberFor(failure, runtime::FileStep::kWrite))));
    return kUsageExitCode;
  }
  return check.findings() > 0 ? kFindingsExitCode : 0;
}

int RunPrint(const LibraryCommand& command, const LibraryStreams& streams) {
  runtime::ChannelTable channels(streams.files);
  if (!OpenLibrary(channels, command, streams)) return kUsageExitCode;
  try {
    channels.AttachForWriting(streams.output_handle, kOutputChannel);
    ProgramVariables variables;
    RenumberRule rule = StartingRule(variables);
    channels.CopyLines(kInputChannel, kOutputChannel, rule, kLibraryCopySite);
    channels.CloseAllChannels();
    return 0;
  } catch (const runtime::RunTimeError& failure) {
    // The lines before the failure have gone out whole; nothing follows them.
    try {
      channels.CloseAllChannels();
    } catch (const runtime::RunTimeError&) {
      // The report tells the failure that stopped the pass.
    }
    const std::string report = runtime::ErrorReport(failure.number(), failure.place());
    WriteAllTo(streams.error, streams.shown_report ? streams.shown_report(report) : report);
    return kPassFailureExitCode;
  }
}

}  // namespace

std::string ReasonWithNumber(ErrorNumber number) {
  std::string_view reason = texts::kCannotBeRead;
  for (const texts::Reason& known : texts::kReasons) {
    if (known.number == number) reason = known.text;
  }
  return std::string(reason) + Numbered(number);
}

int RunLibraryCommand(const LibraryCommand& command, const LibraryStreams& streams) {
  return command.kind == LibraryCommand::Kind::kCheck ? RunCheck(command, streams)
                                                      : RunPrint(command, streams);
}

}  // namespace kelda::tool
