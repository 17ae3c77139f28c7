// The file selector's list of reviews: what it shows comes from the reports
// themselves; the review list file it keeps is a cache that nothing planted
// or damaged can make it trust; the directory's news keeps it up to date,
// within one selector and from one selector of a launcher's run to the next.
#include "startup/review_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/directory_news.h"
#include "dos/dos.h"
#include "dos/dos_locks.h"
#include "support/other_station.h"
#include "support/second_user.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_report.h"

namespace {

namespace fs = std::filesystem;
using startup::ReviewList;
namespace rl = startup::review_list;

const std::string kListFile = ".~OWL.reviews." + std::to_string(::geteuid());

// The launcher's queue of news, for every test here: these tests are the
// programs of one run of a launcher that never ends.
void start_news_queue() {
  static auto* keeper = [] {
    auto* k = new platform::NewsKeeper;  // lives as long as the process
    k->before_program();
    platform::take_news_queue();
    return k;
  }();
  (void)keeper;
}

class ReviewListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_news_queue();
    block_.marker().module().path(platform::DATPATH, "\\DATA\\");
    review("ADAMS", {"Q-1", "MARY ADAMS", "12 OAK STREET"}, 3);
    review("JONES", {"Q-2", "ROBERT JONES", "7 ELM ROAD"}, 1);
    review("SMITH", {"Q-3", "PAT SMITH", "99 BIRCH LANE"}, 2);
    root_.write("DATA/NOTES.TXT", "x");
  }
  void review(const std::string& name, std::initializer_list<std::string_view> values, int days_old = 0,
              const char* ext = "OWL") {
    const fs::path p = root_ / "DATA" / (name + "." + ext);
    owl_test::write_file(p, owl_test::report_bytes(values));
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(24 * days_old));
  }
  // Every review as the list shows it: name, mark and borrower.
  static std::vector<std::string> shown(ReviewList& l) {
    std::vector<std::string> out;
    for (int i = 0; l.has(i); ++i) {
      const auto& r = l.row(i);
      out.push_back(r.name + (r.held_by.empty() ? "" : "!") + (r.recovery ? "*" : "") + " " + r.borrower);
    }
    return out;
  }
  static std::vector<std::string> names(ReviewList& l) {
    std::vector<std::string> out;
    for (int i = 0; l.has(i); ++i) out.push_back(l.name(i));
    return out;
  }

  owl_test::TempDrive root_{"reviews", {"DATA"}};
  owl_test::TestBlock block_;
};

using Shown = std::vector<std::string>;

TEST_F(ReviewListTest, ListsTheReportsByNameWithTheirValuesAndByDateNewestFirst) {
  ReviewList l(*block_);
  l.load();
  EXPECT_EQ(shown(l), (Shown{"ADAMS MARY ADAMS", "JONES ROBERT JONES", "SMITH PAT SMITH"}));
  l.set_order(startup::SortOrder::kByDate);
  EXPECT_EQ(names(l), (Shown{"JONES", "SMITH", "ADAMS"}));
  l.set_search("oak");
  EXPECT_EQ(names(l), (Shown{"ADAMS"}));
  l.set_search("q-");
  EXPECT_EQ(names(l), (Shown{"JONES", "SMITH", "ADAMS"}));
  l.set_order(startup::SortOrder::kByName);
  l.set_search("");
  EXPECT_EQ(l.position_of("SMITH"), 2);
  EXPECT_EQ(l.first_beginning_with("J"), 1);
  EXPECT_EQ(l.first_beginning_with("X"), -1);
}

// A hidden report is not listed, and counts for nothing until it is looked
// at: the list drops it when it reaches it.
TEST_F(ReviewListTest, AHiddenReportIsPassedOverWhereTheListReachesIt) {
  if (!platform::dos::set_attributes("C:\\DATA\\JONES.OWL", platform::dos::kHidden))
    GTEST_SKIP() << "no extended attributes here";
  ReviewList l(*block_);
  l.load();
  EXPECT_EQ(names(l), (Shown{"ADAMS", "SMITH"}));
  EXPECT_EQ(l.count(), 2);
}

// What changes in DATA while the list is shown: reports saved and removed,
// recovery copies made, reviews opened and left elsewhere.
TEST_F(ReviewListTest, FollowsTheNewsOfTheDirectory) {
  ReviewList l(*block_);
  l.load();
  ASSERT_EQ(names(l), (Shown{"ADAMS", "JONES", "SMITH"}));
  EXPECT_FALSE(l.follow()) << "no news";

  review("BROWN", {"Q-4", "AL BROWN", "1 MAIN"});
  fs::remove(root_ / "DATA" / "JONES.OWL");
  review("SMITH", {"Q-3", "PAT SMITH-JONES", "99 BIRCH LANE"});
  review("ADAMS", {"", "", ""}, 0, "OWR");
  EXPECT_TRUE(l.follow());
  EXPECT_EQ(shown(l), (Shown{"ADAMS* MARY ADAMS", "BROWN AL BROWN", "SMITH PAT SMITH-JONES"}));
  EXPECT_TRUE(l.any_recovery());

  {
    owl_test::OtherStation other([] { platform::dos::hold_file("C:\\DATA\\BROWN.OWL"); });
    EXPECT_TRUE(l.follow());
    EXPECT_EQ(shown(l)[1], "BROWN! AL BROWN");
  }
  // Its holder gone (a program that ends lets go, however it ends).
  EXPECT_TRUE(l.follow());
  EXPECT_EQ(shown(l)[1], "BROWN AL BROWN");
  fs::remove(root_ / "DATA" / "ADAMS.OWR");
  l.follow();
  EXPECT_FALSE(l.any_recovery());
}

// The next selector of a launcher's run takes the list the last one kept
// and the news since; what changed in between is there, whatever it was.
TEST_F(ReviewListTest, TheNextSelectorTakesTheListKeptAndTheNewsSince) {
  {
    ReviewList first(*block_);
    first.load();
    ASSERT_EQ(names(first).size(), 3u);
    first.keep();
  }
  EXPECT_NE(block_->review_list_mark(), 0u);
  EXPECT_TRUE(fs::exists(root_ / "DATA" / kListFile));
  EXPECT_EQ(fs::status(root_ / "DATA" / kListFile).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // As the form program and others leave things between two selectors.
  review("JONES", {"Q-2", "ROBERT JONES JR", "7 ELM ROAD"});
  review("NEW", {"Q-9", "NEW BORROWER", "3 NEW ST"});
  fs::remove(root_ / "DATA" / "ADAMS.OWL");
  owl_test::OtherStation other([] { platform::dos::hold_file("C:\\DATA\\SMITH.OWL"); });

  ReviewList next(*block_);
  next.load();
  EXPECT_TRUE(next.continued());
  EXPECT_EQ(block_->review_list_mark(), 0u) << "taken, until the selector keeps its own";
  EXPECT_EQ(shown(next), (Shown{"JONES ROBERT JONES JR", "NEW NEW BORROWER", "SMITH! PAT SMITH"}));
  next.set_search("birch");
  EXPECT_EQ(names(next), Shown{"SMITH"});
  next.keep();
  EXPECT_NE(block_->review_list_mark(), 0u);
}

// The list file is only ever a cache: another list under its name (another
// session of the same user wrote it since), one whose mark is not the run's,
// or none at all, and the selector reads the directory again.
TEST_F(ReviewListTest, AListThatIsNotTheOneTheRunKeptIsNotTakenOnTrust) {
  const auto keep_one = [&] {
    ReviewList l(*block_);
    l.load();
    names(l);
    l.keep();
  };
  const auto again = [&](const char* why) {
    ReviewList l(*block_);
    l.load();
    EXPECT_FALSE(l.continued()) << why;
    EXPECT_EQ(names(l), (Shown{"ADAMS", "BROWN", "JONES", "SMITH"})) << why;
  };
  keep_one();
  review("BROWN", {"Q-4", "AL BROWN", "1 MAIN"});
  block_->set_review_list_mark(block_->review_list_mark() + 1);
  again("the mark of another list");
  fs::remove(root_ / "DATA" / "BROWN.OWL");
  keep_one();
  review("BROWN", {"Q-4", "AL BROWN", "1 MAIN"});
  // Another list of the same user's written over it meanwhile, with a
  // mark of its own.
  const std::string kept = owl_test::slurp(root_ / "DATA" / kListFile);
  auto other = rl::decode(kept, "OWL");
  ASSERT_TRUE(other);
  other->mark ^= 1;
  ASSERT_TRUE(platform::dos::write_private_file("C:\\DATA", kListFile, rl::encode(*other, "OWL")));
  again("another list under its name");
  fs::remove(root_ / "DATA" / "BROWN.OWL");
  keep_one();
  review("BROWN", {"Q-4", "AL BROWN", "1 MAIN"});
  fs::remove(root_ / "DATA" / kListFile);
  again("no list");
}

// The dates and texts of the list file are checked against each file's
// version before the order by date or the search uses them: a report
// changed behind the list's back is read again.
TEST_F(ReviewListTest, WhatTheListFileSaysIsCheckedAgainstTheFiles) {
  {
    ReviewList l(*block_);
    l.load();
    l.set_search("q");
    ASSERT_EQ(names(l).size(), 3u);
    l.keep();
  }
  block_->set_review_list_mark(0);  // as in a run of its own: no news taken on top
  review("JONES", {"Q-2", "ROBERT LAKE", "7 ELM ROAD"});
  ReviewList l(*block_);
  l.load();
  l.set_search("lake");
  EXPECT_EQ(names(l), Shown{"JONES"});
  l.set_search("robert jones");
  EXPECT_TRUE(names(l).empty());
}

TEST(ReviewListFile, EncodesAndRefusesAnythingDamaged) {
  rl::Saved s;
  s.mark = 0x1122334455667788ULL;
  s.directory = 42;
  for (const char* n : {"ADAMS", "JONES", "SMITH"}) {
    rl::Entry e;
    std::memcpy(e.name.data(), n, std::strlen(n));
    e.files = rl::kReport;
    e.listed = rl::kReport;
    e.known = rl::kLooked | rl::kText;
    e.stamp = 0x5A210000;
    e.report_version = 7;
    const std::string t = rl::search_text("Q-1", std::string("Mary ") + n, "12 Oak");
    e.text_at = static_cast<std::uint32_t>(s.texts.size());
    e.text_size = static_cast<std::uint16_t>(t.size());
    s.texts += t;
    s.entries.push_back(e);
  }
  const std::string good = rl::encode(s, "OWL");
  const auto back = rl::decode(good, "OWL");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->mark, s.mark);
  ASSERT_EQ(back->entries.size(), 3u);
  EXPECT_EQ(back->entries[1].base(), "JONES");
  EXPECT_EQ(back->texts.substr(back->entries[1].text_at, back->entries[1].text_size), "Q-1\x01MARY JONES\x01" "12 OAK");

  struct Case {
    const char* what;
    std::string bytes;
    const char* ext;
  };
  std::string flipped = good;
  flipped[good.size() - 3] ^= 0x20;
  const Case cases[] = {
      {"cut short", good.substr(0, good.size() - 1), "OWL"},
      {"a byte changed", flipped, "OWL"},
      {"another module's", good, "XYZ"},
      {"empty", "", "OWL"},
      {"only a header", good.substr(0, 56), "OWL"},
      {"something else", std::string(4096, 'x'), "OWL"},
  };
  for (const auto& c : cases) EXPECT_FALSE(rl::decode(c.bytes, c.ext).has_value()) << c.what;

  // Entries that no selector writes, each sound in its sum.
  const auto with = [&](auto change) {
    rl::Saved bad = s;
    change(bad);
    return rl::decode(rl::encode(bad, "OWL"), "OWL").has_value();
  };
  EXPECT_FALSE(with([](rl::Saved& b) { b.entries[0].name = {'A', '/', 'B', 0}; })) << "not a DOS name";
  EXPECT_FALSE(with([](rl::Saved& b) { b.entries[0].name = {'.', '.', 0}; })) << "not a DOS name";
  EXPECT_FALSE(with([](rl::Saved& b) { b.entries[1] = b.entries[0]; })) << "a name twice";
  EXPECT_FALSE(with([](rl::Saved& b) { std::swap(b.entries[0], b.entries[1]); })) << "out of order";
  EXPECT_FALSE(with([](rl::Saved& b) { b.entries[0].files = 0; })) << "no file at all";
  EXPECT_FALSE(with([](rl::Saved& b) { b.entries[0].files = 0x10; })) << "a kind of file there is not";
  EXPECT_FALSE(with([](rl::Saved& b) { b.entries[0].listed = rl::kRecovery; })) << "listed, but not there";
  EXPECT_TRUE(with([](rl::Saved&) {}));
}

// The list file is read only as this user's own regular file that no one
// else can write: another user's, a link, a FIFO, one others may write or
// with a second name is no list.
TEST(ReviewListFile, OnlyTheUsersOwnPrivateFileIsRead) {
  owl_test::TempDrive root{"private", {"DATA"}};
  const fs::path file = root / "DATA" / ".~OWL.reviews.x";
  ASSERT_TRUE(platform::dos::write_private_file("C:\\DATA", ".~OWL.reviews.x", "kept"));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(platform::dos::read_private_file("C:\\DATA", ".~OWL.reviews.x", 100).value_or(""), "kept");
  EXPECT_FALSE(platform::dos::read_private_file("C:\\DATA", ".~OWL.reviews.x", 3)) << "larger than allowed";
  EXPECT_FALSE(platform::dos::write_private_file("C:\\DATA", "../escape", "x"));
  EXPECT_FALSE(platform::dos::write_private_file("C:\\DATA", "REPORT.OWL", "x")) << "a DOS name is no private file";

  const auto refused = [&](const char* why) {
    EXPECT_FALSE(platform::dos::read_private_file("C:\\DATA", ".~OWL.reviews.x", 100).has_value()) << why;
    fs::remove(file);
  };
  fs::permissions(file, fs::perms::group_write, fs::perm_options::add);
  refused("others may write it");
  owl_test::write_file(root / "DATA" / "elsewhere", "planted");
  fs::create_symlink(root / "DATA" / "elsewhere", file);
  refused("a link at its name");
  ASSERT_TRUE(platform::dos::write_private_file("C:\\DATA", ".~OWL.reviews.x", "kept"));
  fs::create_hard_link(file, root / "DATA" / "second name");
  refused("a second name");
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  refused("a FIFO");
  const auto other = owl_test::second_user();
  if (!other) GTEST_SKIP() << owl_test::no_second_user();
  fs::permissions(root / "DATA", fs::perms::all);
  ASSERT_EQ(owl_test::as_user(*other, [&] {
              return platform::dos::write_private_file("C:\\DATA", ".~OWL.reviews.x", "planted") ? 0 : 1;
            }),
            0);
  refused("another user's");
}

}  // namespace
