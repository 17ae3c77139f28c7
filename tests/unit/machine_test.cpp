// The machine's keyboard services and the screen: what reaches the back end
// when the program reads keys one at a time and in a burst.
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "platform/headless.h"
#include "platform/program_exit.h"

namespace {

// A keyboard whose keys are all waiting at once (a burst, or a paste), and
// notes what was on the screen at each present.
class BurstBackend : public platform::Backend {
 public:
  void present(const platform::VideoMemory& v) override { shown.push_back(v.ch(0, 0)); }
  bool key_ready() override { return !keys.empty(); }
  platform::BiosKey wait_key() override {
    if (keys.empty()) throw platform::ProgramExit{platform::kOutOfKeysExitCode, "no keys"};
    const auto k = keys.front();
    keys.pop_front();
    return k;
  }
  bool keys_can_come() override { return !keys.empty(); }
  void bell() override {}

  std::deque<platform::BiosKey> keys;
  std::vector<std::uint8_t> shown;
};

// Types each key into cell (0, 0) as a program would, reading the next one.
void type_all() {
  try {
    for (;;) platform::video().put(0, 0, static_cast<std::uint8_t>(platform::bios_read_key() & 0xFF), 0x07);
  } catch (const platform::ProgramExit&) {
  }
}

TEST(MachineKeys, KeysAlreadyWaitingAreHandledBeforeTheScreenIsSent) {
  auto owned = std::make_unique<BurstBackend>();
  auto& b = *owned;
  platform::install_backend(std::move(owned));
  platform::video().put(0, 0, '-', 0x07);
  for (char c : std::string("burst")) b.keys.push_back(static_cast<platform::BiosKey>(c));
  type_all();
  // Nothing was sent while keys were waiting; the screen goes out once the
  // program is about to wait, with the last key on it.
  EXPECT_EQ(b.shown, std::vector<std::uint8_t>{'t'});
  platform::install_headless();
}

TEST(MachineKeys, ASingleKeyShowsAtOnce) {
  auto owned = std::make_unique<BurstBackend>();
  auto& b = *owned;
  platform::install_backend(std::move(owned));
  platform::video().put(0, 0, '-', 0x07);
  b.keys.push_back('a');
  EXPECT_EQ(platform::bios_read_key(), 'a');
  platform::video().put(0, 0, 'a', 0x07);
  EXPECT_FALSE(platform::bios_key_available());
  EXPECT_EQ(b.shown, (std::vector<std::uint8_t>{'a'})) << "shown while the program looks for the next key";
  platform::install_headless();
}

// The standing mark (a review shown read only) is on every screen sent,
// whatever the program drew over its cells, and goes when taken away.
TEST(MachineScreen, TheStandingMarkOutlivesEveryDrawing) {
  platform::install_headless();
  const auto row0 = [] { return platform::row_text(platform::video(), 0).substr(58, 14); };
  platform::set_standing_mark(0, 61, " READ ONLY ", 0x71);
  platform::flush_screen();
  EXPECT_EQ(row0(), "    READ ONLY ");
  EXPECT_EQ(platform::video().attr(0, 62), 0x71);
  for (int c = 0; c < platform::kCols; ++c) platform::video().put(0, c, '=', 0x1F);  // a title row drawn over it
  platform::flush_screen();
  EXPECT_EQ(row0(), "=== READ ONLY ");
  const auto presents = platform::headless()->presents();
  platform::flush_screen();
  EXPECT_EQ(platform::headless()->presents(), presents) << "an unchanged screen is not sent again";
  platform::set_standing_mark(0, 61, "", 0);
  for (int c = 0; c < platform::kCols; ++c) platform::video().put(0, c, '=', 0x1F);
  platform::flush_screen();
  EXPECT_EQ(row0(), "==============");
  platform::install_headless();
}

}  // namespace
