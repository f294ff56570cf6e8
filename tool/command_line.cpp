#include "tool/command_line.h"

#include <cstring>

#include "runtime/base/write_all.h"
#include "tool/shown_bytes.h"
#include "tool/tool_texts.h"

namespace kelda::tool {
namespace {

bool IsHelp(std::string_view argument) {
  return argument == "--help" || argument == "-h";
}
bool IsVersion(std::string_view argument) {
  return argument == "--version";
}
std::optional<LibraryCommand::Kind> LibraryCommandKind(std::string_view argument) {
  if (argument == "--check") return LibraryCommand::Kind::kCheck;
  if (argument == "--print") return LibraryCommand::Kind::kPrint;
  return std::nullopt;
}
bool IsFileName(std::string_view argument) {
  return argument == "-" || (!argument.empty() && !argument.starts_with('-'));
}

// An argument as a message shows it: in single quotes, on one line.
std::string Shown(std::string_view argument) {
  return std::string(texts::kArgumentQuote) + ShownBytes(argument, TextEncoding::kUtf8) +
         std::string(texts::kArgumentQuote);
}

CommandLineAnswer Answered(std::string output) {
  return {.output = std::move(output), .error = {}, .exit_code = 0};
}

// A line on standard error that tells `message`.
std::string MessageLine(const std::string& message) {
  return std::string(texts::kMessageBefore) + message + std::string(texts::kMessageAfter);
}

CommandLineAnswer Refused(const std::string& message) {
  return {.output = {},
          .error = MessageLine(message + std::string(texts::kSeeHelp)),
          .exit_code = kUsageExitCode};
}

int WriteAllTo(runtime::ByteOutput& output, std::string_view text) {
  return runtime::WriteAll(text, [&](std::string_view rest, std::size_t& count) {
    return output.Write(rest, count);
  });
}

}  // namespace

std::optional<LibraryCommand> LibraryCommandOf(std::span<const std::string_view> arguments) {
  if (arguments.empty() || arguments.size() > 2) return std::nullopt;
  const std::optional<LibraryCommand::Kind> kind = LibraryCommandKind(arguments.front());
  if (!kind) return std::nullopt;
  if (arguments.size() == 1) return LibraryCommand{*kind, std::nullopt};
  if (!IsFileName(arguments[1])) return std::nullopt;
  return LibraryCommand{*kind, std::string(arguments[1])};
}

std::optional<CommandLineAnswer> AnswerCommandLine(std::span<const std::string_view> arguments,
                                                   std::string_view version) {
  if (arguments.empty() || LibraryCommandOf(arguments)) return std::nullopt;
  const std::string_view first = arguments.front();
  if (LibraryCommandKind(first)) {
    const std::string_view refused = IsFileName(arguments[1]) ? arguments[2] : arguments[1];
    const std::string_view before = IsFileName(arguments[1]) ? arguments[1] : first;
    const std::string_view what = IsFileName(arguments[1]) ? texts::kUnexpectedArgument
                                  : arguments[1].empty()   ? texts::kEmptyFileName
                                                           : texts::kUnknownArgument;
    return Refused(std::string(what) + Shown(refused) + std::string(texts::kUnexpectedAfter) +
                   Shown(before));
  }
  if (!IsHelp(first) && !IsVersion(first)) {
    return Refused(std::string(texts::kUnknownArgument) + Shown(first));
  }
  if (arguments.size() > 1) {
    return Refused(std::string(texts::kUnexpectedArgument) + Shown(arguments[1]) +
                   std::string(texts::kUnexpectedAfter) + Shown(first));
  }
  if (IsHelp(first)) return Answered(texts::WithLongestLine(texts::kUsage));
  return Answered(std::string(texts::kVersionBefore) + std::string(version) + "\n");
}

int DeliverAnswer(const CommandLineAnswer& answer, runtime::ByteOutput& out,
                  runtime::ByteOutput& err) {
  if (const int failure = WriteAllTo(out, answer.output)) {
    WriteAllTo(err, MessageLine(std::string(texts::kCannotWriteOutput) +
                                std::string(texts::kReasonBefore) + std::strerror(failure)));
    return kWriteFailureExitCode;
  }
  // Standard error is the last resort: a failure there cannot be told.
  WriteAllTo(err, answer.error);
  return answer.exit_code;
}

}  // namespace kelda::tool
