#pragma once
// How a run ends: the exit routine throws one ProgramExit that main catches,
// shows and turns into the process exit code. Nothing else crosses modules.
#include <string>

namespace platform {

struct ProgramExit {
  int code = 0;
  std::string message;
};

// A headless run whose key script is used up ends with this code and a
// message saying so, instead of waiting for a key that cannot come.
inline constexpr int kOutOfKeysExitCode = 125;

}  // namespace platform
