#include "tool/command_line.h"

#include <cerrno>
#include <cstring>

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

// What follows an option: the arguments after a first "--", which are all
// operands, or else all of them.
struct Operands {
  std::span<const std::string_view> names;
  bool ended = false;  // after "--"

  // Whether a name is taken for a file: after "--" any that is not empty,
  // before it "-" or one that does not start with "-".
  bool IsFileName(std::string_view name) const {
    if (ended || name == kStandardInputName) return !name.empty();
    return !name.empty() && !name.starts_with('-');
  }
};
Operands OperandsAfter(std::span<const std::string_view> arguments) {
  if (!arguments.empty() && arguments.front() == kEndOfOptions) {
    return {arguments.subspan(1), true};
  }
  return {arguments, false};
}

// The length of the well-formed UTF-8 sequence at the start of `bytes` and
// the code point it encodes, or a length of 0 where none starts there.
struct Utf8Sequence {
  std::size_t length = 0;
  char32_t code_point = 0;
};
Utf8Sequence Utf8SequenceAt(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes.front());
  // The sequence's length, the lead byte's bits, and the least code point
  // of that length (a smaller one is an overlong form).
  struct Form {
    unsigned char first, last;
    std::size_t length;
    unsigned char bits;
    char32_t least;
  };
  constexpr Form kForms[] = {
      {0xC2, 0xDF, 2, 0x1F, 0x80}, {0xE0, 0xEF, 3, 0x0F, 0x800}, {0xF0, 0xF4, 4, 0x07, 0x10000}};
  const Form* form = nullptr;
  for (const Form& candidate : kForms) {
    if (lead >= candidate.first && lead <= candidate.last) form = &candidate;
  }
  if (form == nullptr) return {};
  const std::size_t length = form->length;
  char32_t code_point = lead & form->bits;
  const char32_t least = form->least;
  if (bytes.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0u) != 0x80u) return {};
    code_point = (code_point << 6) | (next & 0x3Fu);
  }
  if (code_point < least || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return {};
  }
  return {length, code_point};
}

// Whether a terminal takes the byte, alone, as a control: C0, DEL, and C1
// (0x80 to 0x9F, the controls of 8-bit terminals).
bool IsControlByte(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F);
}

// An argument as a message shows it: in single quotes, on one line, with
// every control written as \xHH so that none reaches the terminal: the
// control bytes, and the C1 controls in UTF-8 (U+0080 to U+009F, which a
// UTF-8 terminal obeys). Other UTF-8 characters stay as typed, and so do the
// bytes from 0xA0 up that are no UTF-8 (the letters of an 8-bit set).
std::string Shown(std::string_view argument) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string shown{texts::kArgumentQuote};
  const auto escape = [&](std::string_view bytes) {
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      shown += "\\x";
      shown += kDigits[byte >> 4];
      shown += kDigits[byte & 0xF];
    }
  };
  while (!argument.empty()) {
    const auto byte = static_cast<unsigned char>(argument.front());
    std::size_t length = 1;
    bool control = IsControlByte(byte);
    if (byte >= 0x80) {
      if (const Utf8Sequence sequence = Utf8SequenceAt(argument); sequence.length != 0) {
        length = sequence.length;
        control = sequence.code_point <= 0x9F;
      }
    }
    if (control) {
      escape(argument.substr(0, length));
    } else {
      shown += argument.substr(0, length);
    }
    argument.remove_prefix(length);
  }
  return shown + std::string(texts::kArgumentQuote);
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

// "unexpected argument 'ARGUMENT' after 'BEFORE'".
CommandLineAnswer Unexpected(std::string_view argument, std::string_view before) {
  return Refused(std::string(texts::kUnexpectedArgument) + Shown(argument) +
                 std::string(texts::kUnexpectedAfter) + Shown(before));
}

bool WriteAll(std::string_view text, std::FILE* stream) {
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
    return false;
  }
  return std::fflush(stream) == 0;
}

}  // namespace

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
    if (name.empty()) {
      return Refused(std::string(texts::kEmptyFileName) + Shown(name) +
                     std::string(texts::kUnexpectedAfter) + Shown(after));
    }
    if (!operands.IsFileName(name)) {
      return Refused(std::string(texts::kUnknownArgument) + Shown(name) +
                     std::string(texts::kUnexpectedAfter) + Shown(first));
    }
    return Unexpected(operands.names[1], name);
  }
  if (!IsHelp(first) && !IsVersion(first)) {
    return Refused(std::string(texts::kUnknownArgument) + Shown(first));
  }
  if (!operands.names.empty()) return Unexpected(operands.names.front(), after);
  if (IsHelp(first)) return Answered(std::string(texts::kUsage));
  return Answered(std::string(texts::kVersionBefore) + std::string(version) + "\n");
}

int DeliverAnswer(const CommandLineAnswer& answer, std::FILE* out, std::FILE* err) {
  errno = 0;
  if (!WriteAll(answer.output, out)) {
    const int cause = errno;
    std::string message{texts::kCannotWriteOutput};
    if (cause != 0) message += std::string(texts::kReasonBefore) + std::strerror(cause);
    WriteAll(MessageLine(message), err);
    return kWriteFailureExitCode;
  }
  // Standard error is the last resort: a failure there cannot be told.
  WriteAll(answer.error, err);
  return answer.exit_code;
}

}  // namespace kelda::tool
