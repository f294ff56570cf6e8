// The console of this process on Windows, for now through standard input and
// output alone: both are read and written as byte streams, whether they are
// redirected or the console window, so the dialogue runs as it does with both
// redirected (the console window's own line input delivers a typed line with
// CR LF). The screen model and the key-by-key line editor over the console
// window take the place of this once the console backend exists.
#include <windows.h>

#include <memory>

#include "runtime/console/standard_console.h"
#include "runtime/console/system_console.h"
#include "runtime/console/win32_console_streams.h"

namespace kelda::runtime {
namespace {

struct SystemDevices {
  ConsoleDevices Devices() {
    ConsoleDevices devices;
    devices.input_is_console = false;
    devices.output_is_console = false;
    devices.standard_input = &standard_input;
    devices.standard_output = &standard_output;
    return devices;
  }

  HandleInput standard_input{GetStdHandle(STD_INPUT_HANDLE)};
  HandleOutput standard_output{GetStdHandle(STD_OUTPUT_HANDLE)};
};

// The devices come first, so that they outlive the console that uses them.
class SystemConsole : private SystemDevices, public StandardConsole {
 public:
  SystemConsole() : StandardConsole(Devices()) {}
};

}  // namespace

std::unique_ptr<Console> OpenSystemConsole() {
  return std::make_unique<SystemConsole>();
}

}  // namespace kelda::runtime
