// An office sharing one installation: two reviewers, two users of the host
// (the second one, owl-second, exists when the tests run as root, as in
// CI), each in a terminal of their own. A reader waiting in the print menu
// holds up nobody's printing; read only says so on every screen and loses
// nothing typed; each reviewer's printer stays theirs from one print job to
// the next.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/e2e_steps.h"
#include "support/run_without_terminal.h"
#include "support/second_user.h"
#include "support/test_drive.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using owl_test::TmuxSession;

const std::string kTrove = std::string(OWL_BIN_DIR) + "/trove";
const std::vector<std::string> kJobFiles = {"SMITH.OWS", "SMITH.OWF", "SMITH.OWN", "SMITH.OWI", "SMITH.OWT"};

class SharingE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    OWL_REQUIRE_TMUX();
    other_ = owl_test::second_user();
    if (!other_) GTEST_SKIP() << owl_test::no_second_user();
    // No print queue command on the way: printer 1 prints to a file.
    const fs::path no_tools = tmp_ / "no-tools";
    fs::create_directories(no_tools);
    ASSERT_EQ(owl_test::run_without_terminal({kTrove, "init", home_.string()}, {{"PATH", no_tools.string()}},
                                             tmp_ / "init.log"),
              0);
    // The folders the reviewers write in belong to their group, as an
    // office shares them; the settings and programs stay the owner's.
    for (const char* d : {"DATA", "ADDENDA", "DOCS", "OUTPUT"}) {
      const fs::path p = home_ / d;
      ASSERT_EQ(::chown(p.c_str(), 0, other_->gid), 0) << p;
      ASSERT_EQ(::chmod(p.c_str(), 02775), 0) << p;
    }
    fs::create_directories(second_home_);
    ASSERT_EQ(::chown(second_home_.c_str(), other_->uid, other_->gid), 0);
  }

  // Reviewer A is the second user; reviewer B the one running the tests.
  TmuxSession reviewer_a() {
    return TmuxSession({.command = {"setpriv", "--reuid", other_->name, "--regid", std::to_string(other_->gid),
                                    "--clear-groups", kTrove, "--home", home_.string()},
                        .env = {{"TROVE_BLOCK", ""},
                                {"LANG", "C.UTF-8"},
                                {"HOME", second_home_.string()},
                                {"XDG_RUNTIME_DIR", ""},
                                {"TMPDIR", "/tmp"}},
                        .working_directory = "/tmp"});
  }
  TmuxSession reviewer_b() {
    return TmuxSession({.command = {kTrove, "--home", home_.string()},
                        .env = {{"TROVE_BLOCK", ""}, {"LANG", "C.UTF-8"}},
                        .working_directory = fs::temp_directory_path().string()});
  }
  static bool row_has(const TmuxSession& s, int row, const std::string& text) {
    return s.wait_until([&] { return s.capture()[static_cast<std::size_t>(row)].find(text) != std::string::npos; });
  }
  static void open_review(TmuxSession& s, const std::string& name) {
    ASSERT_TRUE(s.wait_for("*** SELECT A REVIEW ***")) << s.screen();
    s.send_text(name);
    s.send_keys({"Enter"});
  }
  // A opens SMITH and saves an order number in it.
  static void a_holds_smith(TmuxSession& a) {
    open_review(a, "smith");
    ASSERT_TRUE(a.wait_for("A-1-1")) << a.screen();
    a.send_text("Q-42");
    a.send_keys({"Enter", "F2"});
    ASSERT_TRUE(a.wait_for("A-1-2")) << a.screen();
  }
  static void b_reads_smith(TmuxSession& b) {
    open_review(b, "smith");
    ASSERT_TRUE(row_has(b, 24, "SMITH is open elsewhere (by owl-")) << b.screen();
    b.send_keys({"r"});
    ASSERT_TRUE(row_has(b, 5, "Q-42")) << b.screen();
  }
  static void to_print_menu(TmuxSession& s) {
    s.send_keys({"F1"});
    ASSERT_TRUE(s.wait_for("<Alt> P - PRINT")) << s.screen();
    s.send_keys({"M-p"});
    ASSERT_TRUE(s.wait_for("*** MAIN PRINT-MENU [OWL Form] ***")) << s.screen();
  }
  static void leave_print_menu(TmuxSession& s) {
    s.send_keys({"Escape"});
    ASSERT_TRUE(s.wait_for("Do you want to stop.")) << s.screen();
    s.send_keys({"y"});
    ASSERT_TRUE(s.wait_for("A-1-")) << s.screen();
  }
  bool job_files_left() const {
    for (const auto& f : kJobFiles)
      if (fs::exists(home_ / "DATA" / f)) return true;
    return false;
  }
  std::string read(const std::string& relative) const { return owl_test::slurp(home_ / relative); }

  owl_test::TempDir tmp_{"e2e-sharing"};
  const fs::path home_ = tmp_ / "home";
  const fs::path second_home_ = tmp_ / "second";
  std::optional<owl_test::SecondUser> other_;
};

// B sits in the print menu on SMITH, read only; A, who has it, prints the
// review on plain paper at once, and then so does B: each run's files are
// its own while it prints, and none are left.
TEST_F(SharingE2E, AReaderInThePrintMenuHoldsUpNobodysPrinting) {
  auto a = reviewer_a();
  a_holds_smith(a);
  auto b = reviewer_b();
  b_reads_smith(b);
  to_print_menu(b);
  EXPECT_FALSE(job_files_left()) << "a reader in the menu writes none";

  to_print_menu(a);
  EXPECT_EQ(a.screen().find("in use"), std::string::npos) << a.screen();
  a.send_keys({"e", "Enter"});  // the whole review on plain paper, to the print file
  ASSERT_TRUE(a.wait_until([&] { return read("OUTPUT/OWLPRINT.TXT").find("Q-42") != std::string::npos; }))
      << a.screen();
  ASSERT_TRUE(a.wait_until([&] { return !job_files_left(); })) << a.screen();
  EXPECT_EQ(a.screen().find("in use"), std::string::npos) << a.screen();
  const std::size_t printed = read("OUTPUT/OWLPRINT.TXT").size();

  b.send_keys({"e", "Enter"});
  ASSERT_TRUE(b.wait_until([&] { return read("OUTPUT/OWLPRINT.TXT").size() >= 2 * printed; })) << b.screen();
  ASSERT_TRUE(b.wait_until([&] { return !job_files_left(); })) << b.screen();
  EXPECT_EQ(b.screen().find("in use"), std::string::npos) << b.screen();

  leave_print_menu(b);
  leave_print_menu(a);
  owl_test::leave_form(b);
  owl_test::leave_form(a);
  owl_test::leave_suite(b);
  owl_test::leave_suite(a);
  EXPECT_FALSE(job_files_left());
}

// Read only stands on row 0 of the form, the selection screen and the
// print menu; what B types is kept, on B's word, as a review of its own
// with its addendum, and SMITH stays as A saved it.
TEST_F(SharingE2E, ReadOnlySaysSoAndKeepsWhatIsTypedAsANewReview) {
  auto a = reviewer_a();
  a_holds_smith(a);
  const std::string smith = read("DATA/SMITH.OWL");
  auto b = reviewer_b();
  b_reads_smith(b);
  EXPECT_TRUE(row_has(b, 0, "READ ONLY")) << b.screen();
  b.send_text("Jane Doe");
  b.send_keys({"F2"});
  ASSERT_TRUE(row_has(b, 24, "Read only: not saved")) << b.screen();
  EXPECT_EQ(b.capture()[24].size(), std::string("Read only: not saved").size()) << "nothing after it on the row";
  b.send_keys({"Enter"});
  b.send_keys({"F1"});
  ASSERT_TRUE(b.wait_for("<Alt> P - PRINT")) << b.screen();
  EXPECT_TRUE(row_has(b, 0, "READ ONLY")) << b.screen();
  b.send_keys({"M-a"});
  ASSERT_TRUE(b.wait_for("ADDENDUM WRITER SECTIONS")) << b.screen();
  b.send_keys({"Enter"});
  ASSERT_TRUE(b.wait_for(" ADDENDUM ")) << b.screen();
  EXPECT_TRUE(row_has(b, 0, "READ ONLY")) << b.screen();
  b.send_text("Seen from the street.");
  b.send_keys({"F3"});
  ASSERT_TRUE(b.wait_for("ADDENDUM WRITER SECTIONS")) << b.screen();
  b.send_keys({"Escape"});
  ASSERT_TRUE(b.wait_for_gone("ADDENDUM WRITER SECTIONS")) << b.screen();

  // Alt-P: asked first; Esc goes back, then K keeps the changes and the
  // review prints as A saved it.
  b.send_keys({"M-p"});
  ASSERT_TRUE(row_has(b, 24, "Read only: K=Keep the changes as a new review, T=Throw them away, Esc=Back"))
      << b.screen();
  b.send_keys({"Escape"});
  ASSERT_TRUE(row_has(b, 0, "A-1-")) << b.screen();
  b.send_keys({"F1"});
  ASSERT_TRUE(b.wait_for("<Alt> P - PRINT")) << b.screen();
  b.send_keys({"M-p"});
  ASSERT_TRUE(row_has(b, 24, "Read only: K=Keep")) << b.screen();
  b.send_keys({"k"});
  ASSERT_TRUE(row_has(b, 24, "Keep the changes as the review SMITH-R2")) << b.screen();
  b.send_keys({"Enter"});
  ASSERT_TRUE(row_has(b, 24, "The changes are kept as the review SMITH-R2")) << b.screen();
  b.send_keys({"Enter"});
  ASSERT_TRUE(b.wait_for("*** MAIN PRINT-MENU [OWL Form] ***")) << b.screen();
  EXPECT_TRUE(row_has(b, 0, "READ ONLY")) << b.screen();
  EXPECT_NE(read("DATA/SMITH-R2.OWL").find("Jane Doe"), std::string::npos);
  EXPECT_NE(read("ADDENDA/SMITH-R2.OWA").find("Seen from the street."), std::string::npos);
  EXPECT_EQ(read("DATA/SMITH.OWL"), smith);

  // Back in the form: SMITH as A saved it, still read only; nothing to ask.
  leave_print_menu(b);
  EXPECT_TRUE(row_has(b, 0, "READ ONLY")) << b.screen();
  EXPECT_EQ(b.screen().find("Jane Doe"), std::string::npos) << b.screen();
  owl_test::leave_form(b);
  ASSERT_TRUE(b.wait_for(" SMITH-R2 ")) << b.screen();
  owl_test::leave_suite(b);
  owl_test::leave_form(a);
  owl_test::leave_suite(a);
  EXPECT_EQ(read("DATA/SMITH.OWL").find("Jane Doe"), std::string::npos);
}

// Each reviewer's printer stays theirs: A chooses the PDF printer, B the
// system print queue; the next print job of each, of another review (a new
// one), starts on their own, and RETURN prints there.
TEST_F(SharingE2E, EachReviewersChosenPrinterStaysTheirs) {
  auto a = reviewer_a();
  auto b = reviewer_b();
  const auto choose = [](TmuxSession& s, const char* printer) {
    s.send_keys({"s"});
    ASSERT_TRUE(s.wait_for("MODIFY CONFIGUATION MENU:")) << s.screen();
    s.send_keys({"p"});
    ASSERT_TRUE(s.wait_for("Enter number of printer to select.")) << s.screen();
    s.send_keys({printer, "Escape"});
    ASSERT_TRUE(s.wait_for("*** MAIN PRINT-MENU [OWL Form] ***")) << s.screen();
  };
  a_holds_smith(a);
  to_print_menu(a);
  choose(a, "3");
  open_review(b, "jones");
  ASSERT_TRUE(b.wait_for("A-1-1")) << b.screen();
  to_print_menu(b);
  choose(b, "2");
  leave_print_menu(a);
  leave_print_menu(b);
  owl_test::leave_form(a);
  owl_test::leave_form(b);

  // Next time, each on a new review.
  open_review(a, "brown");
  ASSERT_TRUE(a.wait_for("A-1-1")) << a.screen();
  to_print_menu(a);
  open_review(b, "green");
  ASSERT_TRUE(b.wait_for("A-1-1")) << b.screen();
  to_print_menu(b);
  EXPECT_TRUE(row_has(a, 1, "LPT3")) << a.screen();
  EXPECT_TRUE(a.wait_for("Your printer: 3")) << a.screen();
  EXPECT_TRUE(row_has(b, 1, "PRN")) << b.screen();
  EXPECT_TRUE(b.wait_for("Your printer: 2")) << b.screen();
  a.send_keys({"Enter"});
  ASSERT_TRUE(a.wait_for("Printed to " + (home_ / "OUTPUT" / "BROWN.PDF").string())) << a.screen();
  struct stat st {};
  ASSERT_EQ(::stat((home_ / "DATA" / (".~printer." + other_->name)).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, other_->uid);
  EXPECT_EQ(read("DATA/.~printer.root"), "printer = 2\nname = System print queue\n");

  leave_print_menu(a);
  leave_print_menu(b);
  owl_test::leave_form(a);
  owl_test::leave_form(b);
  owl_test::leave_suite(a);
  owl_test::leave_suite(b);
}

}  // namespace
