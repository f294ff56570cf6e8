#include "tool/library_commands.h"

#include <array>
#include <cerrno>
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
#include "tool/library_check.h"
#include "tool/renumber_pass.h"
#include "tool/renumber_rule.h"
#include "tool/shown_bytes.h"
#include "tool/text_rules.h"
#include "tool/tool_texts.h"

namespace kelda::tool {
namespace {

using runtime::ErrorNumber;
namespace error = runtime::error;

// Why a file cannot be read, by the number that its opening or reading raised.
struct Reason {
  ErrorNumber number;
  std::string_view text;
};
constexpr std::array<Reason, 13> kReasons{{
    {error::kFileNotFound, texts::kNoSuchFile},
    {error::kPathNotFound, texts::kNoSuchPath},
    {error::kPathFileAccessError, texts::kAccessDenied},
    {error::kPermissionDenied, texts::kLocked},
    {error::kTooManyFiles, texts::kTooManyFiles},
    {error::kDeviceUnavailable, texts::kNoDevice},
    {error::kBadFileName, texts::kRefusedName},
    {error::kDeviceIoError, texts::kIoError},
    {error::kDiskNotReady, texts::kNotReady},
    {error::kDiskMediaError, texts::kUnknownMedium},
    {error::kDeviceFault, texts::kDeviceFault},
    {error::kOutOfMemory, texts::kOutOfMemory},
    {error::kOutOfStringSpace, texts::kOutOfLineMemory},
}};

// The findings go out in pieces of about this size.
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

// A line on standard error that tells `message`.
std::string Message(const std::string& message) {
  return std::string(texts::kMessageBefore) + message + std::string(texts::kMessageAfter);
}

// 0, or the errno value of the write that failed.
int WriteAll(runtime::ByteOutput& output, std::string_view bytes) {
  return runtime::WriteAll(bytes, [&](std::string_view rest, std::size_t& count) {
    return output.Write(rest, count);
  });
}

// "kelda: NAME: reason (error N)" on standard error; a file that cannot be
// read ends the command with 2.
int Unreadable(runtime::ByteOutput& error_output, std::string_view name, ErrorNumber number) {
  std::string_view reason = texts::kCannotBeRead;
  for (const Reason& known : kReasons) {
    if (known.number == number) reason = known.text;
  }
  WriteAll(error_output, Message(std::string(name) + std::string(texts::kReasonBefore) +
                                 std::string(reason) + Numbered(number)));
  return kUsageExitCode;
}

// The name of SCENERY.NEW as it stands in the current directory, in the
// letter case that the opening found.
std::string FoundInputName(runtime::FileSystem& files) {
  std::optional<std::string> found;
  runtime::FolderHandle folder = -1;
  if (files.OpenCurrentFolder(folder) == 0) {
    runtime::LookUpEntry(runtime::ResolveFileName(kInputFileName), files, folder, found);
    files.CloseFolder(folder);
  }
  // The file is open already; when its name cannot be told, the name as the
  // program gives it will do.
  if (!found) return std::string(kInputFileName);
  return found->substr(found->rfind('/') + 1);
}

// Opens the library on the input channel and gives its name as the messages
// show it: the name as given, or SCENERY.NEW as found.
std::string OpenLibrary(runtime::ChannelTable& channels, const LibraryCommand& command,
                        runtime::FileSystem& files) {
  if (command.file) {
    channels.OpenPathForReading(*command.file, kInputChannel);
    return Shown(*command.file);
  }
  channels.OpenForReading(kInputFileName, kInputChannel);
  return Shown(FoundInputName(files));
}

// The findings as lines "NAME:LINE: message", gathered into pieces. After a
// failed write nothing more is tried.
class FindingLines {
 public:
  FindingLines(runtime::ByteOutput& output, std::string name)
      : output_(output), name_(std::move(name)) {}

  void Add(const Finding& finding) {
    pending_.append(name_).append(":").append(std::to_string(finding.line)).append(": ");
    pending_.append(finding.message).append("\n");
    if (pending_.size() >= kOutputPiece) Flush();
  }
  void AddLine(std::string_view line) { pending_.append(line).append("\n"); }

  // 0, or the errno value of the failed write.
  int Flush() {
    if (failure_ == 0) failure_ = WriteAll(output_, pending_);
    pending_.clear();
    return failure_;
  }

 private:
  runtime::ByteOutput& output_;
  std::string name_;
  std::string pending_;
  int failure_ = 0;
};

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

// The findings before a failure to read on; without the memory to sort
// them out, the failure alone is told.
void PutOutSoFar(LibraryCheck& check) {
  try {
    check.Abandon();
  } catch (const std::bad_alloc&) {
    // The report names the failure that stopped the check.
  }
}

int RunCheck(const LibraryCommand& command, const LibraryStreams& streams) {
  runtime::ChannelTable channels(streams.files);
  std::string name = Shown(command.file.value_or(std::string(kInputFileName)));
  try {
    name = OpenLibrary(channels, command, streams.files);
    channels.OpenForDiscarding(kOutputChannel);
  } catch (const runtime::RunTimeError& failure) {
    return Unreadable(streams.error, name, failure.number());
  }
  FindingLines lines(streams.output, name);
  LibraryCheck check([&lines](const Finding& finding) { lines.Add(finding); });
  runtime::ChannelTable::Reading input = channels.ReadingSide(kInputChannel);
  try {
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
    PutOutSoFar(check);
    lines.Flush();
    return Unreadable(streams.error, name, failure.number());
  } catch (const std::bad_alloc&) {
    PutOutSoFar(check);
    lines.Flush();
    return Unreadable(streams.error, name, error::kOutOfMemory);
  }
  lines.AddLine(check.Summary(name));
  if (const int failure = lines.Flush()) {
    WriteAll(streams.error,
             Message(std::string(texts::kCannotWriteOutput) +
                     Numbered(runtime::ErrorNumberFor(failure, runtime::FileStep::kWrite))));
    return kUsageExitCode;
  }
  return check.findings() > 0 ? kFindingsExitCode : 0;
}

int RunPrint(const LibraryCommand& command, const LibraryStreams& streams) {
  runtime::ChannelTable channels(streams.files);
  std::string name = Shown(command.file.value_or(std::string(kInputFileName)));
  try {
    name = OpenLibrary(channels, command, streams.files);
  } catch (const runtime::RunTimeError& failure) {
    return Unreadable(streams.error, name, failure.number());
  }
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
    WriteAll(streams.error, streams.shown_report ? streams.shown_report(report) : report);
    return kPassFailureExitCode;
  }
}

}  // namespace

int RunLibraryCommand(const LibraryCommand& command, const LibraryStreams& streams) {
  return command.kind == LibraryCommand::Kind::kCheck ? RunCheck(command, streams)
                                                      : RunPrint(command, streams);
}

}  // namespace kelda::tool
