#include "runtime/start/program_start.h"
#include "tool/program_flow.h"

int main() {
  return kelda::runtime::RunProgram(kelda::tool::ProgramFlow);
}
