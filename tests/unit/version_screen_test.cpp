// The version screen: its text under the PC labels, the figures this
// machine gives for them, and the screen before and after the key.
#include "screen/version_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "support/test_block.h"
#include "support/test_screen.h"

namespace {

using platform::video;

TEST(VersionScreenTest, TextKeepsTheLabelsAndTheirOrder) {
  screen::VersionFigures f;
  f.heap_free = 1234;
  f.stack_free = 56789;
  // The ULL suffix keeps the product in 64 bits: 12000000000 would not fit in 32 either.
  f.heap_end = 4000000000ULL * 3;  // wider than the PC's 16 bits: shown in full
  f.system_free = 655360;
  // A zero figure is still printed, as "ds=0", rather than left out.
  f.data_segment = 0;
  f.code_segment = 51;
  EXPECT_EQ(screen::version_text("1.63.??", f),
            "Form: APPRAISAL REVIEW FORM"
            "\nCompile version: 022092"
            "\nRelease version: 1.63.??"
            "\n\nHeap: \n_memavl()=1234 \nstackavail()=56789 \nsbrk(0)=12000000000"
            "\n\nFree system memory: 655360   \nds=0 \ncs=51");
  EXPECT_EQ(screen::compile_version(), "022092");
}

TEST(VersionScreenTest, FiguresComeFromThisMachine) {
  const auto f = screen::version_figures();
  // The real values differ from run to run, so these checks only ask for non-zero.
  EXPECT_GT(f.stack_free, 0u);
  EXPECT_GT(f.heap_end, 0u);
  EXPECT_GT(f.system_free, 0u);
#if defined(__x86_64__) || defined(__i386__)
  // On x86 the code segment register cannot hold a null selector while code runs, so zero would
  // mean it was not read.
  EXPECT_NE(f.code_segment, 0u);
#endif
}

TEST(VersionScreenTest, ShowsTheTextAndClearsTheScreenAfterAKey) {
  owl_test::TestBlock block;
  // Colour c becomes attribute 0x10 + c, so colour 11 gives the 0x1B expected at the end.
  block.colours([](int c) { return 0x10 + c; });
  // Rows 0 to 11, one after the other, each time the program waits for a key.
  std::vector<std::string> rows;
  // The rows are copied during the wait because the text is gone once the call returns.
  owl_test::install<owl_test::WatchedBackend>("x", [&] {
    for (int r = 0; r < 12; ++r) rows.push_back(platform::row_text(video(), r));
  });
  screen::Keys keys;
  screen::Screen screen(keys);
  // Text below the twelve rows copied, so the blank check at the end covers more than the version
  // text's own rows.
  screen.write_text(15, 0, "old text", 1);

  screen::show_version_screen(screen, "1.63.42");

  // Exactly 12 means a single wait, as a second would add 12 more; ASSERT stops the test before
  // the indexing below.
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[0].substr(0, 27), "Form: APPRAISAL REVIEW FORM");
  EXPECT_EQ(rows[1].substr(0, 23), "Compile version: 022092");
  EXPECT_EQ(rows[2].substr(0, 24), "Release version: 1.63.42");
  EXPECT_EQ(rows[3].find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(rows[4].substr(0, 6), "Heap: ");
  EXPECT_EQ(rows[5].substr(0, 10), "_memavl()=");
  EXPECT_EQ(rows[6].substr(0, 13), "stackavail()=");
  EXPECT_EQ(rows[7].substr(0, 8), "sbrk(0)=");
  EXPECT_EQ(rows[9].substr(0, 20), "Free system memory: ");
  EXPECT_EQ(rows[10].substr(0, 3), "ds=");
  EXPECT_EQ(rows[11].substr(0, 3), "cs=");
  for (int r = 0; r < 25; ++r) {
    EXPECT_EQ(platform::row_text(video(), r), std::string(80, ' ')) << r;
    EXPECT_EQ(video().attr(r, 40), 0x1B);
  }
  EXPECT_EQ(video().cursor_row(), 0);
  EXPECT_EQ(video().cursor_col(), 0);
}

}  // namespace
