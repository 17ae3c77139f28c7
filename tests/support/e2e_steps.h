// Steps that end-to-end tests take through the suite as a user does.
#pragma once

#include <gtest/gtest.h>

#include "support/tmux_session.h"

namespace owl_test {

// F3 in the form, confirmed: back in the file selector.
inline void leave_form(TmuxSession& s) {
  s.send_keys({"F3"});
  ASSERT_TRUE(s.wait_for("Are you sure")) << s.screen();
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("*** SELECT A REVIEW ***")) << s.screen();
}

// Esc in the file selector: the launcher ends, and ends well.
inline void leave_suite(TmuxSession& s) {
  s.send_keys({"Escape"});
  EXPECT_EQ(s.wait_until_exit(), 0) << s.screen();
}

}  // namespace owl_test
