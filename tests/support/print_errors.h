#pragma once
// The print program's load and check errors as its tests see them: the
// error box ends the run with code 0, and the box's text is what the test
// compares.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/program_exit.h"
#include "print/messages.h"

namespace print_test {

// The text of the error box the call ends the run with; "none" when the
// call returns.
inline std::string error_of(const print::Messages& messages, const std::function<void()>& f) {
  try {
    f();
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, 0);
    return messages.last_text();
  }
  return "none";
}

}  // namespace print_test
