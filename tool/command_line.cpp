#include "tool/command_line.h"

#include <cstring>

#include "runtime/base/write_all.h"
#include "tool/shown_bytes.h"
#include "tool/tool_texts.h"

namespace kelda::tool {
namespace {

using runtime::WriteAllTo;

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

// What follows an option: the arguments after a first "--", which are all
// operands, or else all of them.
struct Operands {
  std::span<const std::string_view> names;
  bool ended = false;  // after "--"

  // Whether a name is taken for a file: after "--" any that is not empty,
  // before it "-" or one that does not start with "-".
  bool IsFileName(std::string_view name) const {
    return !name.empty() && (ended || name == kStandardInputName || !name.starts_with('-'));
  }
};
Operands OperandsAfter(std::span<const std::string_view> arguments) {
  if (!arguments.empty() && arguments.front() == kEndOfOptions) {
    return {arguments.subspan(1), true};
  }
  return {arguments, false};
}

// An argument as a message shows it: in single quotes, on one line.
std::string Shown(std::string_view argument) {
  return std::string(texts::kArgumentQuote) + ShownBytes(argument, TextEncoding::kUtf8) +
         std::string(texts::kArgumentQuote);
}

CommandLineAnswer Answered(std::string output) {
  return {.output = std::move(output), .error = {}, .exit_code = 0};
}

CommandLineAnswer Refused(const std::string& message) {
  return {.output = {},
          .error = MessageLine(message + std::string(texts::kSeeHelp)),
          .exit_code = kUsageExitCode};
}

// "WHAT 'ARGUMENT' after 'BEFORE'", by default "unexpected argument ...".
CommandLineAnswer Unexpected(std::string_view argument, std::string_view before,
                             std::string_view what = texts::kUnexpectedArgument) {
  return Refused(std::string(what) + Shown(argument) + std::string(texts::kUnexpectedAfter) +
                 Shown(before));
}

}  // namespace

std::string MessageLine(std::string_view message) {
  return std::string(texts::kMessageBefore).append(message).append(texts::kMessageAfter);
}

std::optional<LibraryCommand> LibraryCommandOf(std::span<const std::string_view> arguments) {
  if (arguments.empty()) return std::nullopt;
  const std::optional<LibraryCommand::Kind> kind = LibraryCommandKind(arguments.front());
  if (!kind) return std::nullopt;
  const Operands operands = OperandsAfter(arguments.subspan(1));
  if (operands.names.empty()) return LibraryCommand{*kind, std::nullopt};
  if (operands.names.size() > 1 || !operands.IsFileName(operands.names.front())) {
    return std::nullopt;
  }
  return LibraryCommand{*kind, std::string(operands.names.front())};
}

std::optional<CommandLineAnswer> AnswerCommandLine(std::span<const std::string_view> arguments,
                                                   std::string_view version) {
  if (arguments.empty() || LibraryCommandOf(arguments)) return std::nullopt;
  const std::string_view first = arguments.front();
  // Alone, "--" is a bare command line; whatever follows it is an operand,
  // and the dialogue takes none.
  if (first == kEndOfOptions) {
    if (arguments.size() == 1) return std::nullopt;
    return Unexpected(arguments[1], first);
  }
  const Operands operands = OperandsAfter(arguments.subspan(1));
  const std::string_view after = operands.ended ? kEndOfOptions : first;
  if (LibraryCommandKind(first)) {
    const std::string_view name = operands.names.front();
    if (name.empty()) return Unexpected(name, after, texts::kEmptyFileName);
    if (!operands.IsFileName(name)) return Unexpected(name, first, texts::kUnknownArgument);
    return Unexpected(operands.names[1], name);
  }
  if (!IsHelp(first) && !IsVersion(first)) {
    return Refused(std::string(texts::kUnknownArgument) + Shown(first));
  }
  if (!operands.names.empty()) return Unexpected(operands.names.front(), after);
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
