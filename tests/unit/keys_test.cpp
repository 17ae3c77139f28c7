// Key input: the type-ahead stack, key sets with mapped codes and the pause.
#include "screen/keys.h"

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/program_exit.h"

namespace {

using namespace screen;

TEST(TypeAhead, HoldsFiftyOneKeysAndRefusesTheFiftySecond) {
  platform::install_headless();
  Keys k;
  for (int i = 1; i <= 51; ++i) ASSERT_EQ(k.push_key(static_cast<std::uint16_t>(i)), 0) << i;
  EXPECT_EQ(k.push_key(52), 1);
  EXPECT_EQ(k.top(), 50);
  EXPECT_EQ(k.peek_key(), 51);
  EXPECT_EQ(k.get_key(), 51);  // last in, first out
}

TEST(TypeAhead, PushKeysComeOutInTheirOrderBeforeTheKeyboard) {
  platform::install_headless("z");
  Keys k;
  const std::uint16_t codes[] = {key::kF1, key::kEnter, 0};
  EXPECT_EQ(k.push_keys(codes), 1);
  EXPECT_EQ(k.get_key(), 0x3B00);
  EXPECT_EQ(k.get_key(), 13);
  EXPECT_EQ(k.get_key(), 'z');
  EXPECT_EQ(k.peek_key(), 0);
}

TEST(TypeAhead, PushTextStopsAtTheFirstFailure) {
  platform::install_headless();
  Keys k;
  for (int i = 0; i < 49; ++i) k.push_key('x');
  EXPECT_EQ(k.push_text("abc"), 50);  // "c" and "b" fit, "a" does not
  EXPECT_EQ(k.get_key(), 'b');
  EXPECT_EQ(k.get_key(), 'c');
  k.clear_type_ahead();
  EXPECT_EQ(k.top(), -1);
}

TEST(KeyFromSet, MappedCodesUpperCaseAndBeeps) {
  struct Case {
    const char* keys;
    std::string set;
    bool upper;
    std::uint16_t result;
    int bells;
  };
  const Case cases[] = {
      {"r", "AR\r", true, 'R', 0},
      {"<Esc>a", "AR\r", true, 'A', 1},  // Esc beeps and the prompt goes on waiting
      {"<Enter>", "AR\r", true, 13, 0},
      {"a", "AR\r", false, 0, -1},       // without the flag a stays a (runs out of keys)
      {"<F3>", "\xBD", false, 0xBD, 0},  // an extended key is matched by its scan code | 80h
      {"<A-=>", "\x83", false, 0x83, 0},
      {"\xc3\xa9", "\x80", false, 0x80, 0},  // e-acute (82h) maps to 128 like every character above 128
  };
  for (const auto& c : cases) {
    auto& h = platform::install_headless(c.keys);
    Keys k;
    if (c.bells < 0) {
      EXPECT_THROW(k.key_from_set(c.set, c.upper), platform::ProgramExit) << c.keys;
      continue;
    }
    EXPECT_EQ(k.key_from_set(c.set, c.upper), c.result) << c.keys;
    EXPECT_EQ(h.bells(), c.bells) << c.keys;
  }
}

TEST(Pause, ReturnsAtOnceWhenKeysWaitAndDropsThem) {
  auto& h = platform::install_headless("ab");
  Keys k;
  k.pause(2.0);
  EXPECT_EQ(h.keys_left(), 0u);
}

}  // namespace
