// The print program as a whole: the command line and its name check, the
// print menu items found, the main print loop's keys, printing a review
// through the installed PAKs, queue files, the stateline kinds at the
// start, a chain and its kind J restart, queuing, and the hand-off back.
#include "print/print_program.h"

#include <gtest/gtest.h>

#include "addendum/addendum_store.h"
#include "platform/devices.h"
#include "platform/dos_locks.h"
#include "platform/programs.h"
#include "platform/user_files.h"
#include "startup/environment.h"
#include "startup/print_addenda.h"
#include "support/other_station.h"
#include "support/print_fixture.h"

namespace {

using print_test::block;
using print_test::Config;
using print_test::pak;
using print_test::type;

// It contains a blank, so it comes back as two words when a restart line is split. The chain tests
// count on that.
constexpr const char* kReturn = "C:\\PROGRAMS\\OWL.EXE SMITH.OWL";

// The program as its main runs it: the exit routine's hand-back after the
// run, however it ended.
struct Powl {
  // The program reaches the start-up code only through the four functions passed here: write the
  // command, write and read the return command, and set the logon value. The members below are
  // built in order, keys, screen, program, as each needs the one before.
  explicit Powl(platform::EnvironmentBlock& block)
      : program(screen, block, "1.63.??",
                {startup::write_command, startup::write_return_command, startup::read_return_command,
                 [] { startup::set_logon(platform::block::kLogonValue); }}) {
    program.messages().set_unattended_log(false);
    program.set_addenda_source(startup::print_addenda(block));
  }
  platform::ProgramExit run(const std::vector<std::string>& argv, std::string_view script = "") {
    // The whole script is typed ahead. A program still waiting for a key when the script is used
    // up ends with kOutOfKeysExitCode, which the tests take as the sign that it was in the menu or
    // at a prompt.
    type(keys, script);
    // Stays in place if run() returns without an exit, so such a run fails a check of code or
    // message.
    platform::ProgramExit e{-1, "no exit"};
    try {
      program.run(argv);
    } catch (const platform::ProgramExit& x) {
      e = x;
    }
    // Comes after the catch so that it also follows a fatal error or a run out of keys. It puts
    // the return command into the command buffer, unless a chained program is waiting there.
    program.hand_back();
    return e;
  }
  screen::Keys keys;
  screen::Screen screen{keys};
  print::PrintProgram program;
};

class ProgramTest : public print_test::Installation {
 protected:
  void SetUp() override {
    Installation::SetUp();
    startup::write_return_command(kReturn);
  }
  // A run cut short by the end of its keys leaves its locks, as a program
  // would until it ends: the next test starts with none.
  void TearDown() override {
    platform::dos::end_of_program_locks();
    platform::dos::set_change_lock_wait(std::chrono::milliseconds(3000));
  }
  // The installation's own printer configuration and PAK files.
  void install_content(const std::string& queuing = "N") {
    for (const char* f :
         {"dorv.pcd", "OWL-A.PAK", "OWL-C.PAK", "OWL-E.PAK", "OWL-F.PAK", "OWL-G.PAK", "OWL-H.PAK", "OWL-Q.PAK"}) {
      std::string text = owl_test::slurp(std::string(OWL_SOURCE_DIR) + "/install/PAK/" + f);
      if (std::string(f) == "dorv.pcd" && queuing != "N") {
        const std::string line = "(OWL-Q.PAK) for later.\nT N\n";
        text.replace(text.find(line), line.size(), "(OWL-Q.PAK) for later.\nT " + queuing + "\n");
      }
      write(std::string("PAK/") + f, text);
    }
    std::filesystem::create_directories(dir_ / "OUTPUT");
  }
  // Printer 2 prints to this device instead of its file.
  void printer_two_device(const std::string& device) {
    std::string config = read("PAK/dorv.pcd");
    const std::string file = "C:\\OUT\\P2.TXT";
    config.replace(config.find(file), file.size(), device);
    write("PAK/dorv.pcd", config);
  }
  void clear_paks() {
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "PAK"))
      if (e.path().extension() == ".PAK") std::filesystem::remove(e.path());
  }
  // The print file split into pages (form feeds) and rows (CR LF).
  std::vector<std::vector<std::string>> pages(const std::string& relative) {
    const std::string text = read(relative);
    std::vector<std::vector<std::string>> out;
    std::size_t from = 0;
    for (std::size_t ff; (ff = text.find('\f', from)) != std::string::npos; from = ff + 1) {
      std::vector<std::string> rows;
      const std::string page = text.substr(from, ff - from);
      std::size_t at = 0;
      for (std::size_t nl; (nl = page.find("\r\n", at)) != std::string::npos; at = nl + 2)
        rows.push_back(page.substr(at, nl - at));
      out.push_back(rows);
    }
    return out;
  }
  static std::string at(const std::vector<std::string>& rows, int row, int col, std::size_t n) {
    const std::string& r = rows.at(static_cast<std::size_t>(row - 1));
    return static_cast<std::size_t>(col - 1) < r.size() ? r.substr(static_cast<std::size_t>(col - 1), n) : "";
  }
  static void address(form::FormDefinition& form, const std::string& street) {
    set_field(form, {'A', 1, 0}, "CASE-42");
    set_field(form, {'A', 1, 1}, street);
  }
  // The review's addendum file: lines of the sections given.
  void write_addenda(const std::vector<std::pair<int, std::vector<std::string>>>& sections) {
    addendum::AddendumStore store;
    store.set_files(addendum::addendum_files(*block_, "SMITH.OWL"));
    store.load_at_start_up();
    for (const auto& [section, lines] : sections) {
      store.line(store.head(section)).set_text(lines.front());
      for (std::size_t i = 1; i < lines.size(); ++i) {
        const int l = store.allocate();
        store.line(l).set_text(lines[i]);
        store.append(section, l);
      }
    }
    ASSERT_TRUE(store.save());
  }
};

TEST_F(ProgramTest, WithoutAReportNameItGoesBackAtOnce) {
  Powl p(*block_);
  const platform::ProgramExit e = p.run({"POWL.EXE"});
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(e.message, "Loading Previous Program...");
  EXPECT_EQ(command_buffer(), kReturn);
  // The logon value shows that the fourth function given to the program was called on the way
  // back.
  EXPECT_EQ(block_->at(platform::block::kLogon), platform::block::kLogonValue);
}

TEST_F(ProgramTest, OnlyPlainFileNamesAreTaken) {
  // Each name breaks a rule: a path, a blank, no extension, shell characters, nine characters
  // before the dot, or a DOS device name, which counts in any case and with any extension.
  for (const char* name : {"..\\X.OWL", "A B.OWL", "SMITH", "X;rm.OWL", "NINECHARS.OWL", "C:\\DATA\\SMITH.OWL",
                           "SMITH.OWL&", "$(X).OWL", "PRN.OWL", "LPT1.OWQ", "nul.owl"}) {
    // Empties the command buffer, so that the return command found there below comes from this run
    // and not from the one before.
    startup::write_command("");
    Powl p(*block_);
    const platform::ProgramExit e = p.run({"POWL.EXE", name});
    EXPECT_EQ(e.code, 1) << name;
    EXPECT_EQ(e.message.substr(0, 33), "Not a report or queue file name: ") << name;
    EXPECT_EQ(command_buffer(), kReturn);
  }
}

TEST_F(ProgramTest, MenuItemsComeFromThePaksFound) {
  // The 12 in the header is what makes OWL12.PAK count for this report in the fourth case.
  make_report("SMITH.OWL", {}, "", form::HeaderNumbers{0, 0, 12, 0, 0});
  struct Case {
    std::vector<std::string> paks;
    std::string available;  // items offered, in order
    char last;
    std::string c_path;
  };
  // Item A comes from OWL-A.PAK or else OWL0.PAK, and B follows from A. Item C takes OWL12.PAK
  // before OWL-X.PAK, and OWL-X.PAK serves when it is the only one. D is offered along with C even
  // without a PAK of its own, while E is not offered when its PAK is missing.
  const Case cases[] = {
      {{"OWL-A.PAK", "OWL-C.PAK"}, "ABCD", 'D', "C:\\PAK\\OWL-C.PAK"},
      {{"OWL0.PAK"}, "AB", 'B', ""},
      {{"OWL-A.PAK", "OWL-X.PAK"}, "ABCD", 'D', "C:\\PAK\\OWL-X.PAK"},
      {{"OWL-A.PAK", "OWL12.PAK", "OWL-X.PAK"}, "ABCD", 'D', "C:\\PAK\\OWL12.PAK"},  // the client's PAK first
      {{"OWL-A.PAK", "OWL-C.PAK", "OWL-D.PAK", "OWL-F.PAK"}, "ABCDF", 'F', "C:\\PAK\\OWL-C.PAK"},
  };
  for (const Case& c : cases) {
    clear_paks();
    for (const std::string& name : c.paks) write("PAK/" + name, pak("Title of " + name, block("One", "C 'x'\n")));
    Powl p(*block_);
    EXPECT_EQ(p.run({"POWL.EXE", "SMITH.OWL"}).code, platform::kOutOfKeysExitCode);
    const print::PrintState& st = p.program.state();
    std::string offered;
    for (char i = 'A'; i <= 'I'; ++i)
      if (st.item(i).available) offered += i;
    EXPECT_EQ(offered, c.available) << c.paks[0];
    EXPECT_EQ(st.last_item, c.last);
    EXPECT_EQ(st.item('C').pak_path, c.c_path);
    EXPECT_EQ(st.item('A').title, "Title of " + c.paks[0]);
    // Without a PAK of its own, B becomes the page menu of A, with a fixed title and a special
    // printer value in place of a real printer number.
    if (st.item('B').pak_path.empty()) {
      EXPECT_EQ(st.item('B').title, "Single page menu for above item A.");
      EXPECT_EQ(st.item('B').first_page_printer, print::kListOfPagesPrinter);
    }
  }
}

TEST_F(ProgramTest, WithoutAnItemAPakTheProgramEndsWithError20) {
  clear_paks();
  make_report("SMITH.OWL");
  Powl p(*block_);
  const platform::ProgramExit e = p.run({"POWL.EXE", "SMITH.OWL"});
  // The fatal error shows in the message and not in the exit code: the program still ends with 0
  // and hands back to the caller.
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(p.program.messages().last_text(), "ERROR: No find ?0.PAK or ?-A.PAK. {L0 [C:\\PAK\\OWL-A.PAK]}.");
  EXPECT_EQ(command_buffer(), kReturn);
}

TEST_F(ProgramTest, MainMenuKeysMoveBetweenTheItemsOffered) {
  make_report("SMITH.OWL");
  for (const char* name : {"OWL-A.PAK", "OWL-C.PAK", "OWL-F.PAK"}) write(std::string("PAK/") + name, pak(name, block("One", "C 'x'\n")));
  struct Case {
    const char* keys;
    char item;
  };
  // Offered: A B C D F (E has no PAK).
  const Case cases[] = {{"<Up>", 'F'},        {"<Up><Up>", 'D'},  {"<Down>", 'B'}, {"<Up><Down>", 'A'},
                        {"<C-e><C-x><F9>", 'B'}, {"<F5><Down>", 'A'}, {"E", 'A'},      {"c", 'C'},
                        {"f<Down>", 'A'},     {"G", 'A'}};
  for (const Case& c : cases) {
    Powl p(*block_);
    EXPECT_EQ(p.run({"POWL.EXE", "SMITH.OWL"}, c.keys).code, platform::kOutOfKeysExitCode);
    EXPECT_EQ(p.program.state().current_item, c.item) << c.keys;
  }
}

TEST_F(ProgramTest, PrinterKeysAndCopiesOnAnItemWithoutPak) {
  make_report("SMITH.OWL");
  write("PAK/OWL-A.PAK", pak("A", block("One", "C 'x'\n")));
  struct Case {
    const char* keys;
    int printer;
    char checking;
  };
  // With configuration checking on, the menu makes the item's first-page
  // printer current again.
  const Case cases[] = {{"<A-a>", 1, 'N'}, {"<A-c><A-a>", 2, 'F'}, {"<A-c><A-a><A-a>", 1, 'F'},
                        {"<A-c><A-c>", 1, 'N'}};
  for (const Case& c : cases) {
    std::filesystem::remove(dir_ / "DATA" / platform::dos::user_file_name("printer"));
    Powl p(*block_);
    p.run({"POWL.EXE", "SMITH.OWL"}, c.keys);
    EXPECT_EQ(p.program.state().current_printer, c.printer) << c.keys;
    EXPECT_EQ(p.program.state().config_checking, c.checking) << c.keys;
  }
  Powl p(*block_);
  const int before = platform::headless()->bells();
  p.run({"POWL.EXE", "SMITH.OWL"}, "<Down>7");  // item B has no PAK of its own
  EXPECT_GT(platform::headless()->bells(), before);
  EXPECT_FALSE(exists("OUT/P1.TXT"));
}

// The printer a user chooses (S P n; Alt-A while configuration checking is
// off) is theirs for their later print jobs, of any review: the job starts
// on it, and an item prints on it unless its first page needs a paper that
// printer does not have, which the item's own printer has.
TEST_F(ProgramTest, TheChosenPrinterStaysTheUsersForTheirLaterJobs) {
  const std::string choice_file = std::string("DATA/") + platform::dos::user_file_name("printer");
  make_report("SMITH.OWL");
  make_report("JONES.OWL");
  write("PAK/OWL-A.PAK", pak("A", block("One", "C 'a'\n")));                 // paper 0
  write("PAK/OWL-C.PAK", pak("C", block("One", "C 'c'\n", "1 1 0 1 1")));    // paper 1
  Config both_plain;
  both_plain.table = "N 1 0 0 1\nN 2 1 0 2\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\n";
  write_config(both_plain);
  {
    Powl p(*block_);
    p.run({"POWL.EXE", "SMITH.OWL"}, "SP2<Esc><Esc>Y");
  }
  EXPECT_EQ(read(choice_file), "printer = 2\nname = File two\n");
  {
    // Another review, another job: printer 2 from the start.
    Powl p(*block_);
    p.run({"POWL.EXE", "JONES.OWL"}, "1");  // the menu is left standing
    EXPECT_EQ(read("OUT/P2.TXT"), "<job2>a</job2>");
    EXPECT_FALSE(exists("OUT/P1.TXT"));
    EXPECT_EQ(print_test::screen_row(21).substr(0, 20), "   Your printer: 2  ");
  }
  // Printer 2 holds another paper now: item A's first page needs printer
  // 1's, item C's printer 2's.
  std::filesystem::remove(dir_ / "OUT" / "P2.TXT");
  write_config(Config{});
  {
    Powl p(*block_);
    p.run({"POWL.EXE", "JONES.OWL"}, "1C1<Esc>Y");
    EXPECT_EQ(read("OUT/P1.TXT"), "<job>a</job>");
    EXPECT_EQ(read("OUT/P2.TXT"), "<job2>c</job2>");
  }
  {
    Powl p(*block_);
    p.run({"POWL.EXE", "JONES.OWL"}, "");  // the menu on item A
    EXPECT_EQ(print_test::screen_row(21).substr(0, 45), "   Your printer: 2; this item prints on 1    ");
  }
  // A printer that is another one now (renamed) is no choice any more.
  std::filesystem::remove(dir_ / "OUT" / "P1.TXT");
  Config renamed = both_plain;
  Powl rename_check(*block_);
  write("PAK/dorv.pcd", [&] {
    std::string t = renamed.text();
    t.replace(t.find("T File two"), 10, "T Laser two");
    return t;
  }());
  rename_check.run({"POWL.EXE", "JONES.OWL"}, "1<Esc>Y");
  EXPECT_EQ(read("OUT/P1.TXT"), "<job>a</job>");

  // Alt-A is a choice only while configuration checking is off, when the
  // printer it gives stays.
  write_config(both_plain);
  struct Case {
    const char* keys;
    const char* kept;  // the choice file after the job
  };
  const Case cases[] = {
      {"<A-a><Esc>Y", nullptr},
      {"<A-c><A-a><Esc>Y", "printer = 2\nname = File two\n"},
      {"<A-c><A-a><A-a><Esc>Y", "printer = 1\nname = File one\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_ / choice_file);
    Powl p(*block_);
    p.run({"POWL.EXE", "SMITH.OWL"}, c.keys);
    if (c.kept)
      EXPECT_EQ(read(choice_file), c.kept) << c.keys;
    else
      EXPECT_FALSE(exists(choice_file)) << c.keys;
  }
}

// Alt-A loads the printer's definition at once: a printer whose definition
// the configuration lacks is reported when it is chosen.
TEST_F(ProgramTest, AltALoadsTheDefinitionOfThePrinterItChooses) {
  make_report("SMITH.OWL");
  write("PAK/OWL-A.PAK", pak("A", block("One", "C 'x'\n")));
  print_test::Config c;
  // The third entry points at definition 3, which the file does not have. Checking is switched off
  // first so that the two Alt-A can move from printer 1 to 3.
  c.table = "N 1 0 0 1\nN 2 1 1 2\nN 3 0 0 0\nN 0 0 0 0\nN 0 0 0 0\n";
  write_config(c);
  Powl p(*block_);
  // Nothing is printed: the error comes with the choice.
  const platform::ProgramExit e = p.run({"POWL.EXE", "SMITH.OWL"}, "<A-c><A-a><A-a>");
  EXPECT_EQ(e.code, 0);
  // The printer is already changed when its definition fails to load, so the state names the
  // printer at fault.
  EXPECT_EQ(p.program.state().current_printer, 3);
  EXPECT_EQ(p.program.messages().last_text(), "ERROR: Wrong line type. {L44 [C:\\PAK\\dorv.pcd]}.");
  EXPECT_EQ(command_buffer(), kReturn);
}

TEST_F(ProgramTest, PrintsTheReviewThroughItemAIntoTheInstallationsFile) {
  install_content();
  make_report("SMITH.OWL", [](form::FormDefinition& f) {
    address(f, "123 MAIN STREET");
    set_field(f, {'E', 1, 5}, "FRONT VIEW");
  });
  Powl p(*block_);
  // The 2 prints two copies of the current item, A; Esc and Y then leave the menu and confirm.
  const platform::ProgramExit e = p.run({"POWL.EXE", "SMITH.OWL"}, "2<Esc>Y");
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(e.message, "Loading Previous Program...");
  EXPECT_EQ(command_buffer(), kReturn);
  EXPECT_FALSE(exists("DATA/SMITH.OWS"));  // the print data file goes with the job

  const auto printed = pages("OUTPUT/OWLPRINT.TXT");
  ASSERT_EQ(printed.size(), 4u);  // two copies of two pages
  for (int copy = 0; copy < 2; ++copy) {
    // The copies come out one after the other, pages 1, 2, 1, 2, so copy 0 has the pages at 0 and
    // 1 and copy 1 those at 2 and 3.
    const auto& one = printed[static_cast<std::size_t>(2 * copy)];
    const auto& two = printed[static_cast<std::size_t>(2 * copy + 1)];
    ASSERT_EQ(one.size(), 75u);
    EXPECT_EQ(at(one, 1, 71, 7), "CASE-42");
    EXPECT_EQ(at(one, 3, 9, 15), "123 MAIN STREET");
    ASSERT_EQ(two.size(), 75u);
    EXPECT_EQ(at(two, 1, 71, 7), "CASE-42");
    EXPECT_EQ(at(two, 10, 37, 10), "FRONT VIEW");
  }
}

TEST_F(ProgramTest, QueueFilePrintsEveryReportItCanAndLeavesTheLinesUnmarked) {
  install_content();
  make_report("ONE.OWL", [](form::FormDefinition& f) { address(f, "FIRST STREET"); });
  make_report("THREE.OWL", [](form::FormDefinition& f) { address(f, "THIRD STREET"); });
  // TWO.OWL is never made. The queue has to pass over it and go on to THREE, without a key being
  // pressed.
  const std::string queue = "ONE.OWL\r\nTWO.OWL\r\nTHREE.OWL\r\n";
  write("DATA/LIST.OWQ", queue);
  Powl p(*block_);
  const platform::ProgramExit e = p.run({"POWL.EXE", "LIST.OWQ"});  // nobody at the keyboard
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(e.message, "Loading Previous Program...");
  EXPECT_EQ(read("DATA/LIST.OWQ"), queue);
  // Item C is installed: its default stateline prints page 1 of each.
  const auto printed = pages("OUTPUT/OWLPRINT.TXT");
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(at(printed[0], 3, 9, 12), "FIRST STREET");
  EXPECT_EQ(at(printed[1], 3, 9, 12), "THIRD STREET");
  EXPECT_EQ(command_buffer(), kReturn);
}

TEST_F(ProgramTest, QueueWithoutItemCPrintsItemAAndReadsLongLinesInPieces) {
  make_report("ONE.OWL");
  // The E command adds a line to a file, and &FILE& stands for the report's name without its
  // extension. NAMES.TXT so becomes a list of the reports printed, in order; many tests below use
  // this.
  write("PAK/OWL-A.PAK", pak("A", block("One", "E C:\\OUT\\NAMES.TXT &FILE&\n")));
  // A line of 97 characters is one read; of 98 and more, two.
  const std::string queue = std::string(97, 'X') + "\n" + std::string(98, 'Y') + "ONE.OWL\nONE.OWL";
  write("DATA/LIST.OWQ", queue);
  Powl p(*block_);
  EXPECT_EQ(p.run({"POWL.EXE", "LIST.OWQ"}).code, 0);
  EXPECT_EQ(read("DATA/LIST.OWQ"), queue);
  EXPECT_EQ(read("OUT/NAMES.TXT"), "ONE\r\nONE\r\n");  // the last line has no line end
  EXPECT_EQ(p.program.state().queue_file, "");
}

TEST_F(ProgramTest, EveryReportLineOfAQueuePrintsOnceAndTheFileStaysByteForByte) {
  for (const char* name : {"R1.OWL", "R2.OWL", "R3.OWL"}) make_report(name);
  write("PAK/OWL-A.PAK", pak("A", block("One", "E C:\\OUT\\NAMES.TXT &FILE&\n")));
  struct Case {
    std::string queue;
    std::string printed;
  };
  const Case cases[] = {
      {"R1.OWL\n\nR2.OWL\nR3.OWL\n", "R1 R2 R3"},                  // LF only, an empty line
      {"R1.OWL\r\n\r\nR2.OWL\r\nR3.OWL\r\n", "R1 R2 R3"},      // CR LF, an empty line
      {"R1.OWL\r\nR2.OWL\nR3.OWL", "R1 R2 R3"},                    // mixed, the last line without an end
      {"\x82T\x82.OWL\r\nR1.OWL\n\x90\n\xffR2.OWL\r\nR3.OWL\n", "R1 R3"},  // high first bytes: no report names
      {"  \t\r\nR2.OWL   \r\n\r\n\r\n", "R2"},                   // blank lines, trailing blanks
      {"R1.OWL\rR2.OWL\nR3.OWL\r\n", "R3"},                        // a lone CR is part of the line
      {"R1.OWL\r\n\x1aR2.OWL\r\n", "R1"},                        // CTRL-Z ends the file
      {"R1.OWL\nR1.OWL\n", "R1 R1"},
  };
  for (const Case& c : cases) {
    // The E command appends, so the names of the previous case have to go first.
    std::filesystem::remove(dir_ / "OUT" / "NAMES.TXT");
    write("DATA/LIST.OWQ", c.queue);
    Powl p(*block_);
    EXPECT_EQ(p.run({"POWL.EXE", "LIST.OWQ"}).code, 0);
    std::string printed = read("OUT/NAMES.TXT");
    // Turns the list of names into one line, "R1 R2 R3", by making each line end a blank and
    // dropping the last one. The check for an empty text is needed because pop_back() on an empty
    // string is undefined.
    for (std::size_t at; (at = printed.find("\r\n")) != std::string::npos;) printed.replace(at, 2, " ");
    if (!printed.empty()) printed.pop_back();
    EXPECT_EQ(printed, c.printed) << c.queue;
    EXPECT_EQ(read("DATA/LIST.OWQ"), c.queue);
  }
}

TEST_F(ProgramTest, ABadQueueLineIsSkippedWithAWarningAndTheRestPrints) {
  make_report("R1.OWL");
  write("PAK/OWL-A.PAK", pak("A", block("One", "E C:\\OUT\\NAMES.TXT &FILE&\n")));
  // The name rule of the command line holds for queue lines too: a path is refused even though the
  // report it points to exists. The box that warns of it must not stop an unattended run.
  const std::string queue = "C:\\DATA\\R1.OWL\r\nR1.OWL\r\n";
  write("DATA/LIST.OWQ", queue);
  Powl p(*block_);
  EXPECT_EQ(p.run({"POWL.EXE", "LIST.OWQ"}).code, 0);
  EXPECT_EQ(read("OUT/NAMES.TXT"), "R1\r\n");
  EXPECT_EQ(read("DATA/LIST.OWQ"), queue);
  EXPECT_GE(p.program.messages().boxes_shown(), 1);
}

TEST_F(ProgramTest, APrintQueueJobIsNamedAfterTheReview) {
  make_report("SMITH.OWL");
  write("PAK/OWL-A.PAK", pak("A", block("One", "C 'x'\n")));
  printer_two_device("PRN");
  write_program("lp", "printf '%s\\n' \"$@\" > " + (dir_ / "OUT" / "ARGS.TXT").string() + "; cat > /dev/null");
  platform::devices::set_device_map(
      {{"PRN", {platform::devices::Kind::kPrintCommand, (dir_ / "BIN" / "lp").string() + " -o cpi=12 -t {job}"}}});
  Powl p(*block_);
  // Checking is switched off, printer 2 is chosen and one copy is printed. The {job} in the
  // device's command has to become the report's file name, extension included.
  p.run({"POWL.EXE", "SMITH.OWL"}, "<A-c><A-a>1");
  EXPECT_EQ(read("OUT/ARGS.TXT"), "-o\ncpi=12\n-t\nSMITH.OWL\n");
  // The device map is shared by the whole process and outlives the program object, so it is
  // emptied again for the tests that follow.
  platform::devices::set_device_map({});
}

TEST_F(ProgramTest, APrinterWhoseDeviceGoesToAFileSaysSoInTheMenu) {
  make_report("SMITH.OWL");
  write("PAK/OWL-A.PAK", pak("A", block("One", "C 'x'\n")));
  // Lower case here and upper case in the device map: the two have to match all the same.
  printer_two_device("prn");
  namespace dev = platform::devices;
  struct Case {
    dev::Target target;
    std::string line;
  };
  // A target inside the test drive is shown as its DOS path, one outside it as the host names it.
  // A print command gets no remark, since its output does go to a printer.
  const Case cases[] = {
      {{dev::Kind::kFile, (dir_ / "OUT" / "PRN.PRN").string()}, "2 File two [PRN: file C:\\OUT\\PRN.PRN] / Tractor / Form"},
      {{dev::Kind::kFile, "/elsewhere/prn.txt"}, "2 File two [PRN: file /elsewhere/prn.txt] / Tractor / Form"},
      {{dev::Kind::kNull, ""}, "2 File two [PRN: discarded] / Tractor / Form"},
      {{dev::Kind::kPrintCommand, "lp"}, "2 File two / Tractor / Form"},
  };
  for (const Case& c : cases) {
    dev::set_device_map({{"PRN", c.target}});
    Powl p(*block_);
    p.run({"POWL.EXE", "SMITH.OWL"});
    EXPECT_EQ(print_test::screen_row(19).substr(5, c.line.size()), c.line);
  }
  dev::set_device_map({});
}

TEST_F(ProgramTest, StatelineKindsAtTheStartOfThePrintLoop) {
  make_report("SMITH.OWL");
  write("PAK/OWL-A.PAK", pak("A", block("One", "C 'x'\n")));
  // The default stateline with only its kind letter changed. The case for C below does the same by
  // putting a new letter in front of the text from its second character on.
  std::string lower = print::kDefaultStatelineA;
  lower[0] = 'f';
  struct Case {
    std::string argument;
    int code;         // how the run ends
    const char* printed;
  };
  // The exit code tells whether the stateline also ended the program: 0 when it did,
  // kOutOfKeysExitCode when it left the program in the menu with no keys to read.
  const Case cases[] = {
      {lower, 0, "<job>x</job>"},                                // f is F: printed, then the F3 keys end it
      {"F", platform::kOutOfKeysExitCode, ""},                   // a bare F without a stored one: nothing
      {"K~A1", platform::kOutOfKeysExitCode, "<job>x</job>"},    // K: the keys only
      {std::string("C") + (print::kDefaultStatelineA + 1), 0, "<job>x</job>"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_ / "OUT" / "P1.TXT");
    Powl p(*block_);
    EXPECT_EQ(p.run({"POWL.EXE", "SMITH.OWL", c.argument}).code, c.code) << c.argument;
    EXPECT_EQ(read("OUT/P1.TXT"), c.printed) << c.argument;
  }
  Powl p(*block_);
  p.run({"POWL.EXE", "SMITH.OWL", "Z~A1"});
  EXPECT_EQ(p.program.messages().last_text(), "WARNING: Bad argv[2] <Z~A1>.");
}

TEST_F(ProgramTest, ChainedProgramAndTheKindJRestartResumeAfterTheChainCommand) {
  make_report("SMITH.OWL");
  // The job is cut in the middle of its first block. The text b and the second block can come only
  // from the restarted program, which makes a lost or repeated command visible in the output.
  write("PAK/OWL-A.PAK", pak("A", block("One", "C 'a'\nO CHILD.EXE ARG\nC 'b'\n") + block("Two", "C 'c'\n")));
  std::vector<std::string> restart;
  {
    Powl p(*block_);
    const platform::ProgramExit e = p.run({"POWL.EXE", "SMITH.OWL"}, "1");
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.message, "");
    EXPECT_TRUE(p.program.chained());
    EXPECT_EQ(command_buffer(), "CHILD.EXE ARG");  // not the return command
    restart = platform::programs::split_tail(return_buffer());
  }
  // The job is open: its start has been sent but not its end, because the restarted program goes
  // on with it.
  EXPECT_EQ(read("OUT/P1.TXT"), "<job>a");
  // Five words: the program, the report, the stateline of kind J, and the return command, which
  // takes two. The caller's command travels in the restart line because the return buffer now
  // holds the restart itself.
  ASSERT_EQ(restart.size(), 5u) << return_buffer();
  EXPECT_EQ(restart[0], "pOWL.exe");
  EXPECT_EQ(restart[1], "SMITH.OWL");
  EXPECT_EQ(restart[2].substr(0, 5), "J~A1~");
  EXPECT_EQ(restart[3] + " " + restart[4], kReturn);

  // The launcher runs the chained program, then the restart line.
  Powl p(*block_);
  // The second run adds b and c and closes the job, with no second start in the output. It then
  // takes the return command from its arguments and puts it back into the return buffer.
  EXPECT_EQ(p.run(restart).code, platform::kOutOfKeysExitCode);  // back in the menu afterwards
  EXPECT_EQ(read("OUT/P1.TXT"), "<job>abc</job>");
  EXPECT_EQ(p.program.return_command(), kReturn);
  EXPECT_EQ(return_buffer(), kReturn);
  EXPECT_EQ(command_buffer(), kReturn);
}

TEST_F(ProgramTest, ChainFromAQueueRestartsWithTheQueueAndSkipsThePrintedReports) {
  make_report("ONE.OWL");
  make_report("TWO.OWL");
  // DONE.TXT makes the chain happen once. For ONE the file is missing, so the script goes to
  // CHAIN, writes it and chains; the restart goes on after the O command and logs "end ONE". For
  // TWO the file is there and the script goes straight to END.
  write("PAK/OWL-A.PAK",
        pak("A", block("One", "E C:\\OUT\\LOG.TXT &FILE&\nI \"N\" \"C:\\OUT\\DONE.TXT\" \"CHAIN\"\nG END\n: CHAIN\n"
                              "E C:\\OUT\\DONE.TXT x\nO CHILD.EXE\n: END\nE C:\\OUT\\LOG.TXT end &FILE&\n")));
  write("DATA/LIST.OWQ", "ONE.OWL\nTWO.OWL\n");
  std::vector<std::string> restart;
  {
    Powl p(*block_);
    EXPECT_EQ(p.run({"POWL.EXE", "LIST.OWQ"}).code, 0);
    EXPECT_TRUE(p.program.chained());
    restart = platform::programs::split_tail(return_buffer());
  }
  ASSERT_EQ(restart.size(), 5u);
  // The restart names the queue and not the report. That ONE is logged only once shows that the
  // resumed job goes on where it stopped and is not begun again.
  EXPECT_EQ(restart[1], "LIST.OWQ");
  EXPECT_EQ(read("DATA/LIST.OWQ"), "ONE.OWL\nTWO.OWL\n");  // ONE was not finished: not marked
  Powl p(*block_);
  EXPECT_EQ(p.run(restart).code, 0);  // unattended to the end
  EXPECT_EQ(read("OUT/LOG.TXT"), "ONE\r\nend ONE\r\nTWO\r\nend TWO\r\n");
  EXPECT_EQ(read("DATA/LIST.OWQ"), "ONE.OWL\nTWO.OWL\n");
  // The files the chained job wrote for the program it started went with
  // the restarted job.
  for (const char* file : {"DATA/ONE.OWS", "DATA/ONE.OWF", "DATA/TWO.OWS"}) EXPECT_FALSE(exists(file)) << file;
}

TEST_F(ProgramTest, QueuingStoresTheChoicesAndTheQueuePrintsThem) {
  install_content("Q");
  make_report("SMITH.OWL", [](form::FormDefinition& f) { address(f, "123 MAIN STREET"); });
  {
    Powl p(*block_);
    // With queuing on, the 2 prints nothing. It stores the choice in the report and adds the
    // report's name to PRINT.OWQ.
    p.run({"POWL.EXE", "SMITH.OWL"}, "2");
  }
  EXPECT_FALSE(exists("OUTPUT/OWLPRINT.TXT"));
  EXPECT_EQ(read("DATA/PRINT.OWQ"), "SMITH.OWL\r\n");
  {
    form::FormDefinition form;
    screen::Keys keys;
    screen::Screen screen(keys);
    screen::Numbers numbers(*block_);
    form::ReportFile report(form, screen, numbers, *block_);
    report.open_report("C:\\DATA\\SMITH.OWL");
    EXPECT_EQ(report.stored_stateline().substr(0, 5), "Q~A2~");
  }
  Powl p(*block_);
  EXPECT_EQ(p.run({"POWL.EXE", "PRINT.OWQ"}).code, 0);
  const auto printed = pages("OUTPUT/OWLPRINT.TXT");
  ASSERT_EQ(printed.size(), 4u);  // the stored choice: item A, two copies
  // The third page is page 1 of the second copy.
  EXPECT_EQ(at(printed[2], 3, 9, 15), "123 MAIN STREET");
  EXPECT_EQ(read("DATA/PRINT.OWQ"), "SMITH.OWL\r\n");
}

// ---- a review open elsewhere ------------------------------------------------------

TEST_F(ProgramTest, AReviewOpenElsewherePrintsReadOnlyAndQueuesNothing) {
  install_content("Q");
  make_report("SMITH.OWL", [](form::FormDefinition& f) { address(f, "123 MAIN STREET"); });
  // Read before the other station takes the file, so that it can be compared after the run.
  const std::string before = read("DATA/SMITH.OWL");
  owl_test::OtherStation other([] { platform::dos::hold_file("C:\\DATA\\SMITH.OWL"); });
  Powl p(*block_);
  // R; two copies queued: the review cannot take the choices, so nothing is.
  EXPECT_EQ(p.run({"POWL.EXE", "SMITH.OWL"}, "r2x<Esc>Y").message, "Loading Previous Program...");
  // Ends the locks as the end of the program would, since here the process lives on after the run.
  platform::dos::end_of_program_locks();
  EXPECT_EQ(read("DATA/SMITH.OWL"), before);
  EXPECT_FALSE(exists("DATA/PRINT.OWQ"));
  EXPECT_EQ(command_buffer(), kReturn);
}

TEST_F(ProgramTest, AReviewOpenElsewherePrintsReadOnlyOrNotAtAll) {
  install_content();
  make_report("SMITH.OWL", [](form::FormDefinition& f) { address(f, "123 MAIN STREET"); });
  owl_test::OtherStation other([] { platform::dos::hold_file("C:\\DATA\\SMITH.OWL"); });
  {
    Powl p(*block_);
    // Esc at the question about the open review goes back to the caller before anything is
    // written, so there is no print data file either.
    const platform::ProgramExit e = p.run({"POWL.EXE", "SMITH.OWL"}, "<Esc>");
    platform::dos::end_of_program_locks();
    EXPECT_EQ(e.message, "Loading Previous Program...");
    EXPECT_EQ(command_buffer(), kReturn);
    EXPECT_FALSE(exists("OUTPUT/OWLPRINT.TXT"));
    EXPECT_FALSE(exists("DATA/SMITH.OWS"));
  }
  Powl p(*block_);
  EXPECT_EQ(p.run({"POWL.EXE", "SMITH.OWL"}, "r1<Esc>Y").code, 0);
  platform::dos::end_of_program_locks();
  EXPECT_EQ(pages("OUTPUT/OWLPRINT.TXT").size(), 2u);
}

// ---- two programs printing one review ----------------------------------------------

constexpr const char* kJobFiles = "C:\\DATA\\SMITH.OWS";

// Whether another program could take the job files of SMITH now.
bool job_files_free() {
  // Asks from another process because the question is what a different program could do. The lock
  // is released at once when it was free, so asking leaves nothing behind.
  return owl_test::in_other_process([] {
           if (!platform::dos::take_job_lock(kJobFiles)) return 1;
           platform::dos::release_job_lock(kJobFiles);
           return 0;
         }) == 0;
}

// A run whose script reads the job files of a review another program prints
// gives up and touches none of them; a run that reads none prints at once.
TEST_F(ProgramTest, TheJobFilesOfAReviewAnotherProgramPrintsAreLeftAloneAndTheRunGivesUp) {
  platform::dos::set_change_lock_wait(std::chrono::milliseconds(100));
  write("PAK/OWL-A.PAK", pak("A", block("One", "B &DATPATH&&FILE&.OWS\nE C:\\OUT\\NAMES.TXT &FILE&\n")));
  write("PAK/OWL-C.PAK", pak("C", block("Two", "E C:\\OUT\\OTHER.TXT &FILE&\n")));
  make_report("SMITH.OWL", [](form::FormDefinition& f) { address(f, "123 MAIN STREET"); });
  {
    // The other program prints SMITH: its print data and its review on paper.
    owl_test::OtherStation other([] { platform::dos::take_job_lock(kJobFiles); });
    write("DATA/SMITH.OWS", "the other job's print data");
    write("DATA/SMITH.OWF", "the other job's review form");
    Powl p(*block_);
    const platform::ProgramExit e = p.run({"POWL.EXE", "SMITH.OWL"}, "1C1<Esc>Y");
    EXPECT_EQ(p.program.messages().boxes_shown(), 1);
    EXPECT_EQ(e.message, "Loading Previous Program...");
    EXPECT_EQ(command_buffer(), kReturn);
    EXPECT_FALSE(exists("OUT/NAMES.TXT"));
    EXPECT_EQ(read("OUT/OTHER.TXT"), "SMITH\r\n");
    EXPECT_EQ(read("DATA/SMITH.OWS"), "the other job's print data");
    EXPECT_EQ(read("DATA/SMITH.OWF"), "the other job's review form");
    EXPECT_FALSE(exists("DATA/SMITH.OWN"));
  }
  // The other job is over: this one prints, and its files and their lock
  // go when it ends, before the program hands back.
  Powl p(*block_);
  EXPECT_EQ(p.run({"POWL.EXE", "SMITH.OWL"}, "1<Esc>Y").message, "Loading Previous Program...");
  EXPECT_EQ(read("OUT/NAMES.TXT"), "SMITH\r\n");
  EXPECT_NE(read("OUT/P1.TXT").find("123 MAIN STREET"), std::string::npos) << "the run read its print data";
  for (const char* file :
       {"DATA/SMITH.OWS", "DATA/SMITH.OWF", "DATA/SMITH.OWN", "DATA/SMITH.OWI", "DATA/SMITH.OWT", "DATA/SMITH.OWH"})
    EXPECT_FALSE(exists(file)) << file;
  EXPECT_TRUE(job_files_free());
}

// A queued job that reads the job files of a review another program
// prints stops there, and the queue prints the rest; one that reads none of
// them writes none and prints it all the same.
TEST_F(ProgramTest, AQueueLeavesAReviewAnotherProgramPrintsWhenItsJobReadsTheFiles) {
  platform::dos::set_change_lock_wait(std::chrono::milliseconds(100));
  for (const char* name : {"ONE.OWL", "SMITH.OWL", "TWO.OWL"}) make_report(name);
  const std::string queue = "ONE.OWL\r\nSMITH.OWL\r\nTWO.OWL\r\n";
  write("DATA/LIST.OWQ", queue);
  owl_test::OtherStation other([] { platform::dos::take_job_lock(kJobFiles); });
  struct Case {
    const char* commands;
    const char* names;  // the reviews the jobs went through to the end
    int boxes;          // at least
  };
  // Only the first script names a job file. It has to stop at SMITH and show at least one box; the
  // second needs no files, so the lock does not concern it and its job goes through.
  const Case cases[] = {
      {"B &DATPATH&&FILE&.OWS\nE C:\\OUT\\NAMES.TXT &FILE&\n", "ONE\r\nTWO\r\n", 1},
      {"E C:\\OUT\\NAMES.TXT &FILE&\n", "ONE\r\nSMITH\r\nTWO\r\n", 0},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_ / "OUT" / "NAMES.TXT");
    write("DATA/SMITH.OWS", "the other job's print data");
    write("PAK/OWL-A.PAK", pak("A", block("One", c.commands)));
    Powl p(*block_);
    EXPECT_EQ(p.run({"POWL.EXE", "LIST.OWQ"}).code, 0) << c.commands;  // unattended to the end
    EXPECT_EQ(read("OUT/NAMES.TXT"), c.names) << c.commands;
    EXPECT_EQ(read("DATA/SMITH.OWS"), "the other job's print data") << c.commands;
    EXPECT_EQ(read("DATA/LIST.OWQ"), queue) << c.commands;
    EXPECT_GE(p.program.messages().boxes_shown(), c.boxes) << c.commands;
  }
}

TEST_F(ProgramTest, AJobThatChainsKeepsItsFilesForTheRestartedJob) {
  platform::dos::set_change_lock_wait(std::chrono::milliseconds(100));
  make_report("SMITH.OWL");
  write("PAK/OWL-A.PAK", pak("A", block("One", "C 'a'\nO CHILD.EXE ARG\nC 'b'\n")));
  std::vector<std::string> restart;
  {
    Powl p(*block_);
    p.run({"POWL.EXE", "SMITH.OWL"}, "1");
    ASSERT_TRUE(p.program.chained());
    restart = platform::programs::split_tail(return_buffer());
  }
  // The chained program may read them; nobody else may write them.
  EXPECT_TRUE(exists("DATA/SMITH.OWS"));
  // The first program object is gone by now, yet the lock still holds: it has to last over the gap
  // between the chaining program and its restart.
  EXPECT_FALSE(job_files_free());
  Powl p(*block_);
  EXPECT_EQ(p.run(restart, "<Esc>Y").message, "Loading Previous Program...");
  EXPECT_EQ(read("OUT/P1.TXT"), "<job>ab</job>");
  EXPECT_FALSE(exists("DATA/SMITH.OWS"));
  // The restarted job takes over the files and the lock of the first, and both go when it
  // finishes.
  EXPECT_TRUE(job_files_free());
}

TEST_F(ProgramTest, ReportsThatCannotBeReadAreNotPrinted) {
  write("PAK/OWL-A.PAK", pak("A", block("One", "C 'x'\n")));
  make_report("OLD.OWL");
  // A good report with one byte changed, so the format version is the only thing wrong with it.
  // The three names cover a wrong version, a file that is no report and a file that is missing.
  std::string old = read("DATA/OLD.OWL");
  old[6] = 4;  // another format version
  write("DATA/OLD.OWL", old);
  write("DATA/JUNK.OWL", "not a report");
  for (const char* name : {"OLD.OWL", "JUNK.OWL", "NONE.OWL"}) {
    Powl p(*block_);
    const platform::ProgramExit e = p.run({"POWL.EXE", name}, "1");
    EXPECT_EQ(e.code, 0) << name;
    EXPECT_EQ(e.message, "Loading Previous Program...");
  }
  EXPECT_FALSE(exists("OUT/P1.TXT"));
  // A report that was refused must not be written back or converted.
  EXPECT_EQ(read("DATA/OLD.OWL"), old);
}

constexpr const char* kJobFileNames[] = {"DATA/SMITH.OWS", "DATA/SMITH.OWF", "DATA/SMITH.OWN", "DATA/SMITH.OWI",
                                         "DATA/SMITH.OWT"};

// A program waiting in its menu holds no job files: a run writes them when
// its script may read them, and they go, with their lock, when it ends.
TEST_F(ProgramTest, AJobsFilesAreItsRunsAlone) {
  make_report("SMITH.OWL", [](form::FormDefinition& f) { address(f, "123 MAIN STREET"); });
  write("PAK/OWL-A.PAK", pak("A", block("One", "B &DATPATH&&FILE&.OWF\n")));
  Powl p(*block_);
  ASSERT_TRUE(p.program.open_report("SMITH.OWL"));
  for (const char* file : kJobFileNames) EXPECT_FALSE(exists(file)) << file << " before the menu";
  EXPECT_TRUE(job_files_free());
  // One run, then the menu waits for a key that never comes.
  type(p.keys, "1");
  EXPECT_EQ(exit_of([&] { p.program.print_job("", false); }).code, platform::kOutOfKeysExitCode);
  EXPECT_NE(read("OUT/P1.TXT").find("Borrower: 123 MAIN STREET"), std::string::npos) << "the run read its form";
  for (const char* file : kJobFileNames) EXPECT_FALSE(exists(file)) << file << " after the run";
  EXPECT_TRUE(job_files_free());
}

// However a run ends before its end (the keys run out, an error box, an X
// command), the hand-back takes its files and their lock with it. (Signals
// and the critical-error box: tests/e2e/print_test.cpp.)
TEST_F(ProgramTest, ARunCutShortLeavesNoJobFiles) {
  make_report("SMITH.OWL", [](form::FormDefinition& f) { address(f, "123 MAIN STREET"); });
  struct Case {
    const char* commands;  // after the one that reads the review on paper
    int code;
    bool printed;  // what the run sent reached the printer's file
  };
  const Case cases[] = {
      {"{ Waiting\n", platform::kOutOfKeysExitCode, true},
      {"G NOWHERE\n", 0, false},
      {"X 7 \"Bye\"\n", 7, true},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_ / "OUT" / "P1.TXT");
    write("PAK/OWL-A.PAK", pak("A", block("One", std::string("B &DATPATH&&FILE&.OWF\n") + c.commands)));
    Powl p(*block_);
    EXPECT_EQ(p.run({"POWL.EXE", "SMITH.OWL"}, "1").code, c.code) << c.commands;
    if (c.printed) {
      EXPECT_NE(read("OUT/P1.TXT").find("Borrower: 123 MAIN STREET"), std::string::npos) << c.commands;
    }
    for (const char* file : kJobFileNames) EXPECT_FALSE(exists(file)) << file << ": " << c.commands;
    EXPECT_TRUE(job_files_free()) << c.commands;
  }
}

TEST_F(ProgramTest, AccessCodeSwitchesDiagnosticModeAndItsKeys) {
  make_report("SMITH.OWL");
  write("PAK/OWL-A.PAK", pak("A", block("One", "C 'x'\n")));
  struct Case {
    const char* keys;
    bool on;
  };
  // Key code 255 or 254, then the access code in any case; another key
  // after 255 beeps and ends the sequence.
  for (const Case& c : {Case{"<0x00FF>DBG", true}, Case{"<0x00FE>dbg", true}, Case{"<0x00FF>DBX", false},
                        Case{"<0x00FF>DBG<0x00FF>DBG", false}, Case{"<C-d>", false}}) {
    Powl p(*block_);
    p.run({"POWL.EXE", "SMITH.OWL"}, c.keys);
    EXPECT_EQ(print_test::screen_row(3)[1], c.on ? 'T' : ' ') << c.keys;
  }
  // Diagnostic mode unlocks the settings.
  Config locked;
  // A locked order is kept as a lower-case letter, here 'i'. In diagnostic mode it has to become
  // the unlocked 'I'.
  locked.order = "L I";
  write_config(locked);
  Powl p(*block_);
  p.run({"POWL.EXE", "SMITH.OWL"}, "<0x00FF>DBG");
  EXPECT_EQ(p.program.state().order_f, 'I');
  EXPECT_EQ(print_test::screen_row(3).substr(39, 10), "Order INV ");
}

TEST_F(ProgramTest, ItemEPrintsTheWholeReviewOnPlainPaper) {
  install_content();
  make_report("SMITH.OWL", [](form::FormDefinition& f) {
    set_field(f, {'A', 1, 0}, "CASE-42");
    set_field(f, {'A', 1, 1}, "JANE DOE");
    set_field(f, {'A', 1, 2}, "12 ELM STREET");
    set_field(f, {'A', 1, 3}, "SPRINGFIELD");
    set_field(f, {'A', 1, 4}, "IL");
    set_field(f, {'A', 1, 5}, "62701");
    set_field(f, {'A', 1, 6}, "LOT 4 BLOCK 2");
    set_field(f, {'B', 1, 1}, "X");
    set_field(f, {'B', 1, 2}, "See Attached Addendum.");
  });
  write_addenda({{2, {"Values are stable; recent sales support the trend.", "", "Second paragraph."}}});
  Powl p(*block_);
  EXPECT_EQ(p.run({"POWL.EXE", "SMITH.OWL"}, "e1<Esc>Y").code, 0);
  for (const char* file :
       {"DATA/SMITH.OWS", "DATA/SMITH.OWF", "DATA/SMITH.OWN", "DATA/SMITH.OWI", "DATA/SMITH.OWT", "DATA/SMITH.OWH"})
    EXPECT_FALSE(exists(file)) << file << " outlived the job";

  const auto printed = pages("OUTPUT/OWLPRINT.TXT");
  ASSERT_EQ(printed.size(), 7u);  // six sheets of the form, one of addenda
  // The first sheet, row by row, as the file printer prints it: frames as
  // + - |, the review's heading, form pages 1 and 2 as their screens show
  // them, each value with its blank's fill one blank after it (a text
  // area's value across the paper, one blank for all its rows), the foot.
  const std::string date = print::PlainPaper::today();
  const std::vector<std::string> sheet = {
      "Review: SMITH",
      "Borrower: JANE DOE",
      "Property: 12 ELM STREET, SPRINGFIELD, IL 62701",
      std::string(80, '-'),
      "",
      "                             APPRAISAL REVIEW FORM                         SMITH",
      "                                *** SUBJECT ***",
      "",
      "+------------------------------------------------------------------------------+",
      "|                                                                              |",
      "| QNT Order No. CASE-42 _______                                                |",
      "|                                                                              |",
      "| Borrower: JANE DOE _________________________________________________________ |",
      "|                                                                              |",
      "|                                                                              |",
      "| Property Address: 12 ELM STREET _________________                            |",
      "|                                                                              |",
      "| City: SPRINGFIELD _____ State: IL  Zip: 62701 _                              |",
      "|                                                                              |",
      "| Legal Description: LOT 4 BLOCK 2 ___________________________________________ |",
      "|                                                                              |",
      "|                                                                              |",
      "| Property Rights Appraised: ____________                                      |",
      "|                                                                              |",
      "| Effective Date of Original Appraisal and Field Review: ____________________  |",
      "|                                                                              |",
      "+------------------------------------------------------------------------------+",
      "",
      "",
      "",
      "",
      "                             APPRAISAL REVIEW FORM                         SMITH",
      "+-----------------------------*** NEIGHBORHOOD ***-----------------------------+",
      "|                       DIS-                                                   |",
      "|                AGREE AGREE       REVIEWER'S REASONS (you must comment)       |",
      "|                                                                              |",
      "|Property Values   _     X  See Attached Addendum. ___________________________ |",
      "|                                                                              |",
      "|Demand/Supply     _     _  __________________________________________________ |",
      "|                                                                              |",
      "|Marketing Time    _     _  __________________________________________________ |",
      "|                                                                              |",
      "|Predominant Value _     _  __________________________________________________ |",
      "|                                                                              |",
      "|Describe the subject neighborhood and any detrimental influences it is        |",
      "| currently experiencing (ie general appearance of properties, economic        |",
      "| factors, vacancies, etc.)                                                    |",
      "|        _____________________________________________________________________ |",
      "|                                                                              |",
      "|                                                                              |",
      "|                                                                              |",
      "|                                                                              |",
      "|                                                                              |",
      "|                                                                              |",
      "+------------------------------------------------------------------------------+",
      "", "", "", "", "", "", "", "", "",
      std::string(80, '-'),
      "Page 1 of 7" + std::string(59, ' ') + date,
  };
  ASSERT_EQ(printed[0].size(), sheet.size());
  for (std::size_t r = 0; r < sheet.size(); ++r) EXPECT_EQ(printed[0][r], sheet[r]) << "row " << r + 1;
  // The addenda: the section that holds text, under its title and code.
  const auto& addenda = printed[6];
  EXPECT_EQ(addenda[7], "B. Property Values" + std::string(57, ' ') + "B-1-3");
  EXPECT_EQ(addenda[8], std::string(18, '-'));
  EXPECT_EQ(addenda[9], "Values are stable; recent sales support the trend.");
  EXPECT_EQ(addenda[10], "");
  EXPECT_EQ(addenda[11], "Second paragraph.");
  EXPECT_EQ(addenda[65], "Page 7 of 7" + std::string(59, ' ') + date);
}

TEST_F(ProgramTest, ItemFPrintsTheInvoiceAndItemGTheLetter) {
  install_content();
  // The figures agree with each other: 5 % of 1350.00 is 67.50, and 1350.00 + 67.50 - 17.50 is
  // 1400.00. The firm's name is entered only in section H, but the invoice heads its page with it
  // too.
  make_report("SMITH.OWL", [](form::FormDefinition& f) {
    set_field(f, {'G', 1, 6}, "Review appraisal");
    set_field(f, {'G', 1, 7}, "1350.00");
    set_field(f, {'G', 1, 16}, "1350.00");
    set_field(f, {'G', 1, 17}, "5");
    set_field(f, {'G', 1, 18}, "67.50");
    set_field(f, {'G', 1, 19}, "17.50");
    set_field(f, {'G', 1, 20}, "1400.00");
    set_field(f, {'H', 1, 6}, "Dear Sirs:");
    set_field(f, {'H', 1, 11}, "REVIEW APPRAISERS INC.");
  });
  write_addenda({{0, {"Enclosed is our review."}}});
  Powl p(*block_);
  // Two jobs in one run, each letter choosing the item and the 1 printing it. The print file takes
  // both, the invoice first.
  EXPECT_EQ(p.run({"POWL.EXE", "SMITH.OWL"}, "f1g1<Esc>Y").code, 0);
  const auto printed = pages("OUTPUT/OWLPRINT.TXT");
  ASSERT_EQ(printed.size(), 2u);
  const auto& invoice = printed[0];
  // The name has 22 characters, so 29 blanks in front centre it in 80 columns.
  EXPECT_EQ(invoice[0], std::string(29, ' ') + "REVIEW APPRAISERS INC.");
  // Finds a row by its label at column 40 and gives what stands from column 60 on, leading blanks
  // included, so the right alignment is checked along with the amount. Rows that end before the
  // label are passed over.
  const auto figure = [&](const std::string& label) {
    for (const std::string& row : invoice)
      if (row.size() > 39 && row.compare(39, label.size(), label) == 0) return row.substr(59);
    return std::string("<no row>");
  };
  EXPECT_EQ(figure("Invoice Total:"), "  1,350.00");
  EXPECT_EQ(figure("Tax @ 5 %"), "     67.50");
  EXPECT_EQ(figure("Less Amount Paid:"), "     17.50");
  EXPECT_EQ(figure("Amount Due:"), "  1,400.00");
  // The letter: the heading (the firm's name alone), the salutation, the
  // text of the beginning addenda.
  const auto& letter = printed[1];
  EXPECT_EQ(letter[1], std::string(80, '-'));
  EXPECT_EQ(letter[3], "Dear Sirs:");
  EXPECT_EQ(letter[5], "Enclosed is our review.");
}

TEST_F(ProgramTest, ItemHPrintsThePhotoPagesAloneWithTheirCaptionsAndFileNames) {
  install_content();
  make_report("SMITH.OWL", [](form::FormDefinition& f) {
    const int page = f.first_page('I');
    f.field(page, 0).set_value("SUBJECT PHOTOS");
    f.field(page, 1).set_value("X");  // one photo
    f.field(page, 7).set_value("FRONT VIEW");
  });
  write("PHOTOS/SMITH/1-1.JPEG", "jpeg");
  Powl p(*block_);
  EXPECT_EQ(p.run({"POWL.EXE", "SMITH.OWL"}, "h1<Esc>Y").code, 0);
  EXPECT_EQ(p.program.state().item('H').title, "The photo pages");
  EXPECT_FALSE(exists("DATA/SMITH.OWH")) << "outlived the job";
  const auto printed = pages("OUTPUT/OWLPRINT.TXT");
  ASSERT_EQ(printed.size(), 1u);
  const auto& sheet = printed[0];
  EXPECT_EQ(sheet[5], std::string(33, ' ') + "SUBJECT PHOTOS");
  EXPECT_EQ(sheet[7], std::string(11, ' ') + "Photo: C:\\PHOTOS\\SMITH\\1-1.jpeg");
  EXPECT_EQ(sheet[31], std::string(11, ' ') + "FRONT VIEW");
  EXPECT_EQ(sheet[65].substr(0, 11), "Page 1 of 1");
}

// In a queue a report's plain-paper documents are written for a job that
// may read them: a command that names one of them (in any case), or one
// that starts a program or the shell (which may read any file). Each job
// finds its own report's, and none outlives its job.
TEST_F(ProgramTest, AQueuedJobFindsThePlainPaperDocumentsItsScriptReads) {
  for (const std::string name : {"ONE", "TWO"})
    make_report(name + ".OWL", [&](form::FormDefinition& f) { address(f, name + " MAIN STREET"); });
  write("DATA/LIST.OWQ", "ONE.OWL\r\nTWO.OWL\r\n");
  struct Case {
    const char* commands;
    const char* out;  // where the job's output went
  };
  // The two scripts reach the documents in different ways, by name through the printer's output
  // and through a shell command that names them with a wildcard. The output goes to a different
  // file in each case, so both are cleared before each run.
  const Case cases[] = {
      {"B &DATPATH&&FILE&.owf\n", "OUT/P1.TXT"},  // any case
      {"S cat DATA/*.OWF >> OUT/SEEN.TXT\n", "OUT/SEEN.TXT"},
  };
  for (const Case& c : cases) {
    for (const char* f : {"OUT/P1.TXT", "OUT/SEEN.TXT"}) std::filesystem::remove(dir_ / f);
    write("PAK/OWL-A.PAK", pak("A", block("Review", c.commands)));
    Powl p(*block_);
    EXPECT_EQ(p.run({"POWL.EXE", "LIST.OWQ"}).code, 0) << c.commands;
    const std::string out = read(c.out);
    const std::size_t one = out.find("Borrower: ONE MAIN STREET"), two = out.find("Borrower: TWO MAIN STREET");
    EXPECT_NE(one, std::string::npos) << c.commands;
    EXPECT_NE(two, std::string::npos) << c.commands;
    // The two borrowers have to appear in the order of the queue, each from the documents written
    // for its own job.
    EXPECT_LT(one, two) << c.commands;
    // Looks at each file of the group for both reports, so a document left over from ONE is
    // noticed even when TWO has cleaned up its own.
    for (const std::string name : {"ONE", "TWO"})
      for (const char* ext : {".OWF", ".OWN", ".OWI", ".OWT", ".OWS"})
        EXPECT_FALSE(exists("DATA/" + name + ext)) << name << ext << " outlived the job: " << c.commands;
  }
}

TEST_F(ProgramTest, AltVPreviewsTheItemsJobAndPrintsNothing) {
  install_content();
  make_report("SMITH.OWL", [](form::FormDefinition& f) { address(f, "JANE DOE"); });
  {
    Powl p(*block_);
    // PgDn to the second sheet, then nobody at the keyboard.
    EXPECT_EQ(p.run({"POWL.EXE", "SMITH.OWL"}, "e<A-v><PgDn>").code, platform::kOutOfKeysExitCode);
    EXPECT_NE(print_test::screen_row(1).find("PREVIEW E: The whole review on plain paper"), std::string::npos);
    // Six sheets here, since this report has no addenda. The window shows 21 of the 66 rows and
    // begins at the top of the new sheet after PgDn.
    EXPECT_EQ(print_test::screen_row(2).substr(0, 30), " Page 2 of 6   Rows 1-21 of 66");
    EXPECT_EQ(print_test::screen_row(3).substr(0, 13), "Review: SMITH");
  }
  {
    Powl p(*block_);
    // Three previews in one run, of E, A and C, closed with Esc, F3 and Esc. The last Esc and the
    // Y leave the program, so a preview that took one key too many or too few would spoil the exit
    // code.
    EXPECT_EQ(p.run({"POWL.EXE", "SMITH.OWL"}, "e<A-v><Esc>a<A-v><F3>c<A-v><Esc><Esc>Y").code, 0);
  }
  EXPECT_FALSE(exists("OUTPUT/OWLPRINT.TXT"));
  // Item B, the single page menu of A, has no job of its own.
  Powl p(*block_);
  const int bells = platform::headless()->bells();
  p.run({"POWL.EXE", "SMITH.OWL"}, "b<A-v>");
  // Exactly one more bell than before: the key is refused once, and the program stays in the menu.
  EXPECT_EQ(platform::headless()->bells(), bells + 1);
}

}  // namespace
