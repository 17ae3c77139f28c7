// The version screen: its text under the PC labels, the figures this
// machine gives for them, and the screen before and after the key.
#include "addendum/version_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "screen/keys.h"
#include "screen/screen.h"

namespace {

using platform::video;

class WatchedBackend : public platform::HeadlessBackend {
 public:
  explicit WatchedBackend(std::string_view keys) : HeadlessBackend(keys) {}
  platform::BiosKey wait_key() override {
    for (int r = 0; r < 12; ++r) rows.push_back(platform::row_text(video(), r));
    return HeadlessBackend::wait_key();
  }
  std::vector<std::string> rows;
};

TEST(VersionScreenTest, TextKeepsTheLabelsAndTheirOrder) {
  addendum::VersionFigures f;
  f.heap_free = 1234;
  f.stack_free = 56789;
  f.heap_end = 4000000000ULL * 3;  // wider than the PC's 16 bits: shown in full
  f.system_free = 655360;
  f.data_segment = 0;
  f.code_segment = 51;
  EXPECT_EQ(addendum::version_text("1.63.??", f),
            "Form: APPRAISAL REVIEW FORM"
            "\nCompile version: 022092"
            "\nRelease version: 1.63.??"
            "\n\nHeap: \n_memavl()=1234 \nstackavail()=56789 \nsbrk(0)=12000000000"
            "\n\nFree system memory: 655360   \nds=0 \ncs=51");
  EXPECT_EQ(addendum::compile_version(), "022092");
}

TEST(VersionScreenTest, FiguresComeFromThisMachine) {
  const auto f = addendum::version_figures();
  EXPECT_GT(f.stack_free, 0u);
  EXPECT_GT(f.heap_end, 0u);
  EXPECT_GT(f.system_free, 0u);
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_NE(f.code_segment, 0u);
#endif
}

TEST(VersionScreenTest, ShowsTheTextAndClearsTheScreenAfterAKey) {
  auto block = platform::EnvironmentBlock::in_memory();
  for (int c = 0; c < 16; ++c) block->setting(platform::settings::kColourTable + c) = static_cast<std::uint8_t>(0x10 + c);
  platform::set_block_link(block.get());
  auto backend = std::make_unique<WatchedBackend>("x");
  WatchedBackend& b = *backend;
  platform::install_backend(std::move(backend));
  screen::Keys keys;
  screen::Screen screen(keys);
  screen.write_text(15, 0, "old text", 1);

  addendum::show_version_screen(screen, "1.63.42");

  ASSERT_EQ(b.rows.size(), 12u);
  EXPECT_EQ(b.rows[0].substr(0, 27), "Form: APPRAISAL REVIEW FORM");
  EXPECT_EQ(b.rows[1].substr(0, 23), "Compile version: 022092");
  EXPECT_EQ(b.rows[2].substr(0, 24), "Release version: 1.63.42");
  EXPECT_EQ(b.rows[3].find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(b.rows[4].substr(0, 6), "Heap: ");
  EXPECT_EQ(b.rows[5].substr(0, 10), "_memavl()=");
  EXPECT_EQ(b.rows[6].substr(0, 13), "stackavail()=");
  EXPECT_EQ(b.rows[7].substr(0, 8), "sbrk(0)=");
  EXPECT_EQ(b.rows[9].substr(0, 20), "Free system memory: ");
  EXPECT_EQ(b.rows[10].substr(0, 3), "ds=");
  EXPECT_EQ(b.rows[11].substr(0, 3), "cs=");
  for (int r = 0; r < 25; ++r) {
    EXPECT_EQ(platform::row_text(video(), r), std::string(80, ' ')) << r;
    EXPECT_EQ(video().attr(r, 40), 0x1B);
  }
  EXPECT_EQ(video().cursor_row(), 0);
  EXPECT_EQ(video().cursor_col(), 0);
  platform::set_block_link(nullptr);
}

}  // namespace
