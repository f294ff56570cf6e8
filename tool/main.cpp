#include "runtime/ends/program_end.h"
#include "tool/program_flow.h"

int main() {
  return kelda::runtime::RunProgram(kelda::tool::ProgramFlow);
}
