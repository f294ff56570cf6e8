#include <cstdio>
#include <string_view>
#include <vector>

#include "runtime/start/program_start.h"
#include "tool/command_line.h"
#include "tool/program_flow.h"

int main(int argc, char** argv) {
  // The arguments are answered before the run-time takes the terminal, the
  // signals and the files over; only a bare command line runs the dialogue.
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (const auto answer = kelda::tool::AnswerCommandLine(arguments, KELDA_VERSION)) {
    return kelda::tool::DeliverAnswer(*answer, stdout, stderr);
  }
  return kelda::runtime::RunProgram(kelda::tool::ProgramFlow);
}
