// The printer output: device and stream mode, redirection, queuing, the
// fatal open, write and close errors (a failing device or print command
// going through the critical-error box first), jobs that become documents,
// and the B command's copies.
#include "print/output.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/devices.h"
#include "platform/dos.h"
#include "platform/job_pages.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "print/critical_error.h"
#include "print/printer_config.h"
#include "support/test_block.h"
#include "support/test_drive.h"
#include "support/test_screen.h"

namespace {

namespace fs = std::filesystem;
using platform::devices::Kind;
using owl_test::slurp;
using owl_test::write_file;
using platform::devices::Target;

// use_device() joins the three pieces around the device name and the frames number, so the head
// must end in "T " and the tail in the blank before the fourth number of the N line. An empty
// device name leaves a T line with nothing after it.
constexpr const char* kConfigHead =
    "V 071387\n"
    "N 1 0 0 0\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\n*\n"
    "T F\nT 1\nT N\nT N\nT N\n*\n"
    "T Printer\nT ";
// The definition's N line ends with the frames number.
constexpr const char* kConfigTail =
    "\nC 1\nC 2\nC 5\nC 6\nC 13\nC 13 10\nC 9\nC\nC\nC\nC\nN 88 0 0 ";
constexpr const char* kConfigEnd = "\n*\n*\nT k\n*\n*\n*\nT plain\n*\n";

struct StopAfter : print::PrinterHooks {
  // The test comes before the decrement, so 1 lets the first check pass and stops at the second,
  // and 0 stops at once.
  int checks_left = 0;  // stop at the check after this many
  int checks = 0;
  bool stop_requested() override {
    ++checks;
    return checks_left-- <= 0;
  }
  void run_printer_command(int) override {}
};

// Gives each test a fresh drive, a printer definition and an Output. The device map and the
// critical-error handler belong to the whole process and not to the fixture, so TearDown has to
// put them back.
class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::install_headless();
    messages_.set_unattended_log(false);
    platform::devices::set_device_map({{"LPT1", Target{Kind::kFile, (dir_ / "lpt1.prn").string()}}});
    // A name that is no device name selects stream mode, which is what tests get unless they call
    // use_device() again.
    use_device("OUT\\PRINT.TXT");
  }
  void TearDown() override {
    print::CriticalErrorBox::uninstall();
    platform::devices::set_device_map({});
  }

  // Rewrites the configuration file, reads it and loads definition 1, so a test can change
  // printers as often as it likes. The temporary directory stands for drive C:, which is why the
  // same file is read back under a DOS name.
  void use_device(const std::string& device, int frames = 0) {
    dir_.write("PAK/dorv.pcd", kConfigHead + device + kConfigTail + std::to_string(frames) + kConfigEnd);
    printers_.read("C:\\PAK\\DORV.PCD", st_);
    printers_.load_definition(1);
  }
  // Expects the call to end the program through the error box.
  template <typename F>
  std::string fatal(F&& f) {
    // Any other exception passes through and fails the test. The text comes from messages_ because
    // the exit itself carries no message.
    try {
      f();
    } catch (const platform::ProgramExit& e) {
      EXPECT_EQ(e.code, 0);
      return messages_.last_text();
    }
    // FAIL() cannot be used here: it returns without a value, and this function returns a string.
    ADD_FAILURE() << "no fatal error";
    return {};
  }

  owl_test::TempDrive dir_{"print-output", {"PAK", "OUT"}};
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  print::Messages messages_{screen_};
  owl_test::TestBlock block_{owl_test::TestBlock::kUnlinked};
  print::Diagnostics diagnostics_{screen_, messages_, *block_};
  print::PrintState st_;
  print::PrinterConfig printers_{messages_};
  // Output refers to the members above it, so it must be declared after them and is destroyed
  // before them.
  print::Output output_{messages_, st_, printers_, diagnostics_};
};

TEST(OutputDeviceNames, SelectDeviceMode) {
  // Case and blanks around the name do not matter, but the name must stand alone: an extension or
  // a path makes it an ordinary file.
  for (const char* name : {"CON", "PRN", "LPT1", "lpt1", "Lpt2", "LPT3", "AUX", "COM1", "com2", " PRN "})
    EXPECT_TRUE(print::is_output_device_name(name)) << name;
  for (const char* name : {"NUL", "LPT4", "COM3", "PRN.TXT", "C:\\PRN", "LPT", ""})
    EXPECT_FALSE(print::is_output_device_name(name)) << name;
}

TEST_F(OutputTest, StreamOutputAppendsToItsFile) {
  output_.open();
  EXPECT_TRUE(output_.is_open());
  EXPECT_EQ(output_.mode(), print::Output::Mode::kStream);
  EXPECT_EQ(output_.name(), "OUT\\PRINT.TXT");
  output_.write_text("row");
  // The length is given because the block starts with a zero byte, which would end a C string at
  // once. Zero, 0x1A and 0xFF must all arrive unchanged.
  output_.write_block(std::string_view("\0\x1A\xFF", 3));
  output_.write_char('!');
  output_.write_blanks(2);
  output_.close();
  EXPECT_FALSE(output_.is_open());
  // The second open adds to the file: 9 bytes from the first job and the 5 of "again" make the 14
  // below.
  output_.open();
  output_.write_text("again");
  output_.close();
  EXPECT_EQ(slurp(dir_ / "OUT" / "PRINT.TXT"), std::string("row\0\x1A\xFF!  again", 14));
  // Writes with no output open go nowhere; closing again does nothing.
  output_.write_text("lost");
  output_.close();
  EXPECT_EQ(slurp(dir_ / "OUT" / "PRINT.TXT").size(), 14u);
}

TEST_F(OutputTest, DeviceNameInAnyCaseOpensTheMappedDevice) {
  use_device("lpt1:");
  // The colon is dropped and the case kept, so it is the look-up in the device map that has to
  // ignore case.
  EXPECT_EQ(printers_.definition().device, "lpt1");
  output_.open();
  EXPECT_EQ(output_.mode(), print::Output::Mode::kDevice);
  output_.write_text("to the printer");
  output_.close();
  EXPECT_EQ(slurp(dir_ / "lpt1.prn"), "to the printer");
}

// A device mapped to a file takes UTF-8 unless it is set otherwise; what its
// set lacks goes as plain letters, and the print menu is told once.
TEST_F(OutputTest, ADeviceGetsTheLettersInItsCharacterSet) {
  use_device("LPT1");
  output_.open();
  // 0x82 is é in the PC character set and becomes two bytes in UTF-8.
  output_.write_text("Ren\x82 Dupr\x82\r\n");
  output_.close();
  EXPECT_EQ(slurp(dir_ / "lpt1.prn"), "René Dupré\r\n");
  EXPECT_EQ(output_.take_plain_note(), "");

  // In ASCII é goes out as e and 0x87, a ç, as c. One comes through write_text() and one through
  // write_char(), and both count towards the 2 in the note.
  platform::devices::set_device_charsets({{"LPT1", platform::Charset::kAscii}});
  output_.open();
  output_.write_text("\x82");
  output_.write_char(0x87);
  output_.close();
  // TearDown does not reset the character sets, so this has to be undone here or later tests would
  // print in ASCII too.
  platform::devices::set_device_charsets({});
  EXPECT_EQ(slurp(dir_ / "lpt1.prn"), "René Dupré\r\nec");
  EXPECT_EQ(output_.take_plain_note(), "LPT1 takes ascii: 2 characters printed as plain letters");
  EXPECT_EQ(output_.take_plain_note(), "") << "said once";
}

TEST_F(OutputTest, RedirectionTakesThePlaceOfTheDevice) {
  st_.redirection = "C:\\OUT\\REDIR.TXT";
  // The redirection is looked up when asked for, so a change to st_ takes effect at the next open
  // and not on the output already open.
  EXPECT_EQ(output_.target_name(), "C:\\OUT\\REDIR.TXT");
  output_.open();
  output_.write_text("redirected");
  // Opening again to the same name keeps the output; to another, the first is closed.
  output_.open();
  // With the redirection gone the target is the device again, a different name, so the open below
  // closes REDIR.TXT first.
  st_.redirection.clear();
  output_.open();
  EXPECT_EQ(output_.name(), "OUT\\PRINT.TXT");
  output_.write_text("device");
  output_.close();
  EXPECT_EQ(slurp(dir_ / "OUT" / "REDIR.TXT"), "redirected");
  EXPECT_EQ(slurp(dir_ / "OUT" / "PRINT.TXT"), "device");
}

TEST_F(OutputTest, ResumeRestoresTheRedirection) {
  int asked = 0;
  // Called by open(), and only when st_.resume is set. The name it returns is stored in
  // st_.redirection before the target is chosen, so that same open already goes to the restored
  // file.
  output_.set_redirection_restorer([&]() -> std::optional<std::string> {
    ++asked;
    return std::string("C:\\OUT\\AGAIN.TXT");
  });
  output_.open();
  output_.close();
  EXPECT_EQ(asked, 0) << "only in resume mode";
  st_.resume = true;
  output_.open();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(st_.redirection, "C:\\OUT\\AGAIN.TXT");
  EXPECT_EQ(output_.name(), "C:\\OUT\\AGAIN.TXT");
  output_.close();
}

TEST_F(OutputTest, NothingOpensWhilePrintQueuingIsOn) {
  // N in either case means that queuing is on; F, used below, turns it off. With it on, open()
  // returns without an output and the write after it is lost.
  for (char queuing : {'N', 'n'}) {
    st_.queue_f = queuing;
    output_.open();
    EXPECT_FALSE(output_.is_open());
    output_.write_text("queued");
    output_.close();
  }
  EXPECT_FALSE(fs::exists(dir_ / "OUT" / "PRINT.TXT"));
  // Turning queuing on while the output is open leaves it open until queuing is off again.
  st_.queue_f = 'F';
  output_.open();
  // close() does nothing while queuing is on, so the flag has to be turned off before the output
  // can be closed.
  st_.queue_f = 'N';
  output_.close();
  EXPECT_TRUE(output_.is_open());
  st_.queue_f = 'F';
  output_.close();
  EXPECT_FALSE(output_.is_open());
}

TEST_F(OutputTest, FailedOpensAreFatal) {
  use_device("COM2");  // not in the device map
  // rfind with position 0 matches at the start only; the rest of the text is the system's own
  // wording. "open error" belongs to device mode and "fopen error" to stream mode.
  EXPECT_EQ(fatal([&] { output_.open(); }).rfind("ERROR: prtopen() open error: ", 0), 0u) << messages_.last_text();
  EXPECT_FALSE(output_.is_open());
  use_device("C:\\NODIR\\X.TXT");
  EXPECT_EQ(fatal([&] { output_.open(); }).rfind("ERROR: prtopen() fopen error: ", 0), 0u) << messages_.last_text();
  // An empty name is no device name, so it takes the stream path and fails there.
  use_device("");
  EXPECT_EQ(fatal([&] { output_.open(); }).rfind("ERROR: prtopen() fopen error", 0), 0u);
}

// Rows go out in large pieces: the write that sends a piece, or the close
// that sends the last one, meets the failure, after the critical-error box
// has had its say.
TEST_F(OutputTest, PrinterOutOfPaperFailedInTheBoxIsAFatalWriteError) {
  // On Linux every write to /dev/full fails with a no-space error, which stands here for a printer
  // without paper.
  platform::devices::set_device_map({{"LPT1", Target{Kind::kHostDevice, "/dev/full"}}});
  platform::install_headless("F");
  print::CriticalErrorBox box(screen_);
  box.install();
  use_device("LPT1");
  // Exactly one buffer full, so the write that supplies the last byte is the one that sends the
  // piece and meets the failure.
  const std::string piece(platform::dos::File::kWriteBuffer, 'x');
  output_.open();
  const std::string text = fatal([&] { output_.write_text(piece); });
  EXPECT_EQ(text.rfind("ERROR: prtstr() write error: ", 0), 0u) << text;
  EXPECT_EQ(platform::headless()->keys_left(), 0u) << "the box took the F";
  // The single F is used up, so the box has no key to read from here on, and the failures still
  // end in the fatal error.
  output_.open();
  EXPECT_EQ(fatal([&] { output_.write_block(piece); }).rfind("ERROR: prt_fwrite() write error: ", 0), 0u);
  output_.open();
  // One byte short of a full buffer nothing is sent yet; the single character after it fills the
  // buffer and brings the failure to write_char().
  output_.write_block(piece.data(), piece.size() - 1);
  EXPECT_EQ(fatal([&] { output_.write_char('p'); }).rfind("ERROR: prtchr() write error: ", 0), 0u);
}

TEST_F(OutputTest, APrinterThatFailsAtTheEndOfTheJobIsAskedAboutAndAFatalCloseError) {
  platform::devices::set_device_map({{"LPT1", Target{Kind::kHostDevice, "/dev/full"}}});
  // R makes the box try the device again, which fails again, and F then gives up. Both keys must
  // be gone at the end.
  platform::install_headless("RF");
  print::CriticalErrorBox box(screen_);
  box.install();
  use_device("LPT1");
  output_.open();
  // These few bytes stay in the buffer, so no box can appear before the close.
  output_.write_text("page");
  output_.write_char('\x0C');
  EXPECT_EQ(platform::headless()->keys_left(), 2u) << "nothing sent yet";
  const std::string text = fatal([&] { output_.close(); });
  EXPECT_EQ(text.rfind("ERROR: prtclose() close error: ", 0), 0u) << text;
  EXPECT_NE(text.find("out of paper"), std::string::npos) << text;
  EXPECT_EQ(platform::headless()->keys_left(), 0u) << "retried once, then failed in the box";
}

TEST_F(OutputTest, FullDiskInStreamModeIsAFatalWriteError) {
  // A file that may grow no further fails its writes as a full disk does
  // (a device node at a DOS name is no file the layer opens).
  struct FileSizeLimit {
    // The limit applies to the whole process, so the old value is kept and the destructor puts it
    // back even when an assertion leaves the test early.
    rlimit old{};
    FileSizeLimit() {
      ::getrlimit(RLIMIT_FSIZE, &old);
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit small = old;
      // Only the soft limit is lowered. Lowering the hard one could not be undone without
      // privileges. Ignoring SIGXFSZ makes a write past the limit return an error, where the
      // default action would kill the process.
      small.rlim_cur = 4096;
      ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
      ::setrlimit(RLIMIT_FSIZE, &old);
      ::signal(SIGXFSZ, SIG_DFL);
    }
  };
  use_device("OUT\\FULL.TXT");
  const std::string piece(platform::dos::File::kWriteBuffer, 'x');
  FileSizeLimit limit;
  // The file already holds the 4096 bytes the limit allows, and stream mode appends, so the first
  // byte sent fails. It is written anew each time so that every case starts from the same state.
  const auto fill = [this] {
    // Each try starts on a file that is full already.
    owl_test::write_file(dir_ / "OUT" / "FULL.TXT", std::string(4096, 'f'));
    output_.open();
  };
  fill();
  ASSERT_EQ(output_.mode(), print::Output::Mode::kStream);
  // The stream messages name the C function as well (fputs, fwrite, fputc, fclose), which keeps
  // them apart from the device messages.
  EXPECT_EQ(fatal([&] { output_.write_text(piece); }).rfind("ERROR: prtstr() fputs write error: ", 0), 0u)
      << messages_.last_text();
  fill();
  EXPECT_EQ(fatal([&] { output_.write_block(piece); }).rfind("ERROR: prt_fwrite() fwrite write error: ", 0), 0u);
  fill();
  output_.write_block(piece.data(), piece.size() - 1);
  EXPECT_EQ(fatal([&] { output_.write_char('p'); }).rfind("ERROR: prtchr() fputc write error: ", 0), 0u);
  fill();
  // Four bytes wait in the buffer, so the failure comes only when the close sends them.
  output_.write_text("page");
  EXPECT_EQ(fatal([&] { output_.close(); }).rfind("ERROR: prtclose() fclose error: ", 0), 0u);
}

class PrintCommandTest : public OutputTest {
 protected:
  // A print command that fails as long as the flag file exists, and
  // otherwise copies the job into a file.
  void SetUp() override {
    // The base SetUp maps LPT1 and selects a file, so it must run first; the map and the device
    // set below replace both.
    OutputTest::SetUp();
    const std::string fail = (dir_ / "fail").string(), job = (dir_ / "job.out").string();
    // The script writes two lines to standard error when it fails, so the tests can tell that only
    // the last one is reported. It leaves before cat, so a failed job creates no job.out.
    script_ = owl_test::write_script(dir_ / "print.sh",
                                     "if [ -e '" + fail + "' ]; then echo 'looking for the printer' >&2;"
                                     " echo 'printer on fire' >&2; exit 1; fi\n"
                                     "cat > '" + job + "'");
    platform::devices::set_device_map({{"PRN", Target{Kind::kPrintCommand, script_.string()}}});
    use_device("PRN");
  }
  fs::path script_;
};

TEST_F(PrintCommandTest, TheJobReachesThePrintCommandWhenTheOutputCloses) {
  output_.open();
  output_.write_text("first page\r\n");
  output_.write_block("\x0C", 1);
  // The command has not run yet: the job is collected until the close and handed over in one go.
  EXPECT_FALSE(fs::exists(dir_ / "job.out"));
  output_.close();
  EXPECT_EQ(slurp(dir_ / "job.out"), "first page\r\n\x0C");
}

TEST_F(PrintCommandTest, FailingCommandRetriedFromTheBox) {
  write_file(dir_ / "fail", "");
  // The box is answered R after the cause is mended.
  struct MendingBox {
    fs::path flag;
    int asked = 0;
  } box{dir_ / "fail"};
  // Set directly in place of the box, so the handler can remove the cause before it answers.
  // Without that a retry would fail again and ask for ever.
  platform::devices::set_critical_error_handler([&](const platform::devices::CriticalError& e) {
    ++box.asked;
    EXPECT_EQ(e.device, "PRN");
    EXPECT_EQ(e.detail, "printer on fire");
    fs::remove(box.flag);
    return platform::devices::Answer::kRetry;
  });
  output_.open();
  output_.write_text("page");
  output_.close();
  EXPECT_EQ(box.asked, 1);
  // The retry sends the whole job again, not just what was left of it.
  EXPECT_EQ(slurp(dir_ / "job.out"), "page");
}

TEST_F(PrintCommandTest, FailingCommandFailedInTheBoxIsAFatalCloseError) {
  write_file(dir_ / "fail", "");
  // The command's last line of standard error stands under the box, and
  // after the system's text in the final message.
  auto& shots = owl_test::install<owl_test::ScreenShots>("F");
  print::CriticalErrorBox box(screen_);
  box.install();
  output_.open();
  output_.write_text("page");
  const std::string text = fatal([&] { output_.close(); });
  EXPECT_EQ(text, "ERROR: prtclose() close error: " + platform::dos::error_text(platform::dos::kNotReady) +
                      " (printer on fire).");
  ASSERT_EQ(shots.seen.size(), 1u);
  // 31 blanks, 15 characters and 34 blanks fill the 80 columns, so nothing else may stand on that
  // row, the command's first line included.
  EXPECT_EQ(shots.seen[0].row(print::CriticalErrorBox::kDetailRow), std::string(31, ' ') + "printer on fire" +
                                                                       std::string(34, ' '));
  // A failed close still leaves the output closed, so a later open starts afresh.
  EXPECT_FALSE(output_.is_open());
  EXPECT_FALSE(fs::exists(dir_ / "job.out"));
}

TEST_F(PrintCommandTest, ACommandThatCannotStartSaysWhy) {
  // The arguments show that the message names just the program that could not be started and not
  // the whole command line.
  platform::devices::set_device_map({{"PRN", Target{Kind::kPrintCommand, (dir_ / "no-such-lp").string() + " -t x"}}});
  platform::install_headless("F");
  print::CriticalErrorBox box(screen_);
  box.install();
  output_.open();
  output_.write_text("page");
  const std::string text = fatal([&] { output_.close(); });
  EXPECT_NE(text.find("(cannot start " + (dir_ / "no-such-lp").string() + ": No such file or directory)"),
            std::string::npos)
      << text;
}

TEST_F(PrintCommandTest, QuitInTheBoxEndsTheProgram) {
  write_file(dir_ / "fail", "");
  platform::install_headless("Q");
  print::CriticalErrorBox box(screen_);
  box.install();
  output_.open();
  output_.write_text("page");
  // fatal() expects exit code 0, and Quit ends the program with a code of its own, so the exit is
  // caught here.
  try {
    output_.close();
    ADD_FAILURE() << "no exit";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, print::kCriticalAbortExitCode);
  }
}

// A fake renderer stands between Output and the document file: it records title, paper and bytes
// in jobs_, and the tests compare those strings. The files themselves hold only a marker.
class DocumentPrinterTest : public OutputTest {
 protected:
  // The printer's paper is paper 1 of the names given; LPT3 makes documents
  // in PDF/ with a renderer that notes what it was given.
  void SetUp() override {
    OutputTest::SetUp();
    dir_.make_dirs({"PDF"});
    platform::devices::set_device_map({{"LPT3", Target{Kind::kPdf, (dir_ / "PDF").string()}}});
    platform::devices::set_document_renderer(
        [this](const platform::devices::DocumentJob& job, std::string& document, std::string&) {
          jobs_.push_back(job.title + (job.paper == platform::devices::Paper::kA4 ? " A4: " : " Letter: ") +
                          std::string(job.bytes));
          // Returning true with some content lets the job go on to the step that writes the file,
          // which the tests of names and failures need.
          document = "%PDF";
          return true;
        });
  }
  void TearDown() override {
    // The renderer captured this fixture, so it must be gone before the fixture is destroyed.
    platform::devices::set_document_renderer(nullptr);
    OutputTest::TearDown();
  }
  // The third number of the first N line picks the printer's paper from these names, counting from
  // 0, so 1 is the second name. load_printer() is used here where the other tests load a
  // definition.
  void papers(const std::string& names) {
    dir_.write("PAK/dorv.pcd", "V 071387\nN 1 0 1 0\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\n*\n"
                               "T F\nT 1\nT N\nT N\nT N\n*\nT PDF\nT LPT3"
                               "\nC\nC\nC\nC\nC 13\nC 13 10\nC 13 10\nC\nC\nC\nC\nN 88 0 0 0\n*\n"
                               "*\nT k\n*\n*\n*\n" + names + "*\n");
    printers_.read("C:\\PAK\\DORV.PCD", st_);
    printers_.load_printer(1);
  }
  // One open and close makes one job, and so one document.
  void print_job(const std::string& bytes) {
    output_.open();
    output_.write_text(bytes);
    output_.close();
  }
  std::vector<std::string> jobs_;
};

TEST_F(DocumentPrinterTest, AJobIsNamedAfterTheReportAndSetOnThePrintersPaper) {
  struct Case {
    std::string papers;
    const char* paper;
  };
  // A4 is found in any case and anywhere among the words of the name; a name without it gives
  // Letter. In the last case the second name is Legal, so the A4 above it must not count.
  const Case cases[] = {
      {"T Plain paper\nT Plain paper\n", "Letter"},
      {"T Letter\nT A4 plain paper\n", "A4"},
      {"T Letter\nT sheets, a4\n", "A4"},
      {"T A4\nT Legal\n", "Letter"},  // another printer's paper says A4
  };
  // The title is the report name in capitals without its extension, SMITH.
  output_.set_report_name("smith.owl");
  for (const auto& c : cases) {
    jobs_.clear();
    papers(c.papers);
    print_job("page\f");
    ASSERT_EQ(jobs_.size(), 1u) << c.papers;
    EXPECT_EQ(jobs_[0], std::string("SMITH ") + c.paper + ": page\f") << c.papers;
  }
  // All four jobs have the same title, and a name already in use gets a number: the first is
  // SMITH.PDF and the fourth SMITH-4.PDF. The call returns the latest file and then forgets it.
  EXPECT_EQ(output_.take_delivered_file(), (dir_ / "PDF" / "SMITH-4.PDF").string());
  EXPECT_EQ(output_.take_delivered_file(), "");  // said once
  EXPECT_TRUE(fs::exists(dir_ / "PDF" / "SMITH.PDF"));
}

TEST_F(DocumentPrinterTest, APlainPaperDocumentKeepsItsMarksForThePdfPrinterAndLosesThemForOthers) {
  namespace marks = platform::page_marks;
  // The bookmark, field and fill marks are mixed in with ordinary text, so taking them out must
  // leave exactly "No. Q-7 ____" and the lines after it.
  const std::string marked = marks::bookmark(1, "A. Subject") + "No. " + marks::field(8) + "Q-7 " + marks::fill() +
                             "____\r\n\xC4\xC4\f";
  write_file(dir_ / "DOC.OWF", marked);
  papers("T Plain paper\nT Plain paper\n");
  output_.set_report_name("SMITH.OWL");
  // The PDF printer: as the file holds it.
  output_.open();
  EXPECT_TRUE(output_.takes_page_marks());
  output_.copy_file("DOC.OWF /F");
  output_.close();
  ASSERT_EQ(jobs_.size(), 1u);
  EXPECT_EQ(jobs_[0], "SMITH Letter: " + marked);
  // A D command's file, and a text printer (frames as + - | or not): no marks.
  st_.redirection = "C:\\OUT\\REDIR.TXT";
  output_.open();
  EXPECT_FALSE(output_.takes_page_marks());
  output_.copy_file("DOC.OWF /F");
  output_.close();
  st_.redirection.clear();
  EXPECT_EQ(slurp(dir_ / "OUT" / "REDIR.TXT"), "No. Q-7 ____\r\n\xC4\xC4\f");
  // Frames number 1 turns the two 0xC4 line characters into "--", and the marks are taken out as
  // well.
  use_device("OUT\\PRINT.TXT", 1);
  output_.open();
  output_.copy_file("DOC.OWF /F");
  output_.close();
  EXPECT_EQ(slurp(dir_ / "OUT" / "PRINT.TXT"), "No. Q-7 ____\r\n--\f");
  // The preview shows what the printer would get.
  for (const auto& [device, expected] : {std::pair<std::string, std::string>{"LPT3", marked},
                                         std::pair<std::string, std::string>{"OUT\\PRINT.TXT",
                                                                             "No. Q-7 ____\r\n\xC4\xC4\f"}}) {
    use_device(device);
    std::string job;
    // The preview follows the loaded printer: LPT3 keeps the marks, while the text printer, now
    // with frames number 0, loses them but keeps its 0xC4 characters.
    output_.preview_into(&job);
    output_.open();
    output_.copy_file("DOC.OWF /F");
    output_.close();
    output_.preview_into(nullptr);
    EXPECT_EQ(job, expected) << device;
  }
}

TEST_F(DocumentPrinterTest, ThePhotosADocumentCouldNotShowAreToldOnce) {
  papers("T Plain paper\nT Plain paper\n");
  // Replaces the recording renderer with one that reports a photo while it renders. Output
  // collects such reports during the close and hands the list over once.
  platform::devices::set_document_renderer(
      [](const platform::devices::DocumentJob&, std::string& document, std::string&) {
        platform::note_photo_not_placed("C:\\PHOTOS\\SMITH\\1-2.jpg");
        document = "%PDF";
        return true;
      });
  output_.set_report_name("SMITH.OWL");
  print_job("page\f");
  EXPECT_EQ(output_.take_photos_not_placed(), std::vector<std::string>{"C:\\PHOTOS\\SMITH\\1-2.jpg"});
  EXPECT_TRUE(output_.take_photos_not_placed().empty());
}

TEST_F(DocumentPrinterTest, ADocumentThatCannotBeWrittenGoesThroughTheBoxAndIsAFatalCloseError) {
  papers("T Plain paper\nT Plain paper\n");
  // The directory does not exist. The renderer still succeeds, so the failure comes from writing
  // the finished document.
  platform::devices::set_device_map({{"LPT3", Target{Kind::kPdf, (dir_ / "NOWHERE").string()}}});
  std::vector<platform::devices::CriticalError> asked;
  platform::devices::set_critical_error_handler([&](const platform::devices::CriticalError& e) {
    asked.push_back(e);
    return platform::devices::Answer::kFail;
  });
  output_.set_report_name("SMITH.OWL");
  output_.open();
  output_.write_text("page");
  const std::string text = fatal([&] { output_.close(); });
  EXPECT_EQ(text.rfind("ERROR: prtclose() close error: ", 0), 0u) << text;
  // Asked once, because the answer is Fail and not Retry.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].device, "LPT3");
  EXPECT_NE(asked[0].detail.find("NOWHERE"), std::string::npos) << asked[0].detail;
  // A file that was never written must not be announced as delivered.
  EXPECT_EQ(output_.take_delivered_file(), "");
}

class CopyFileTest : public OutputTest {
 protected:
  // Runs one copy as a complete job and returns what reached the file. The file is removed
  // afterwards because output appends, and the next case would otherwise find this one's bytes in
  // front of its own.
  std::string copied(std::string_view operand) {
    output_.open();
    result = output_.copy_file(operand);
    output_.close();
    const std::string out = slurp(dir_ / "OUT" / "PRINT.TXT");
    fs::remove(dir_ / "OUT" / "PRINT.TXT");
    return out;
  }
  // What copy_file() returned: false when the copy was stopped, but true for a missing file, which
  // only gives a warning.
  bool result = true;
};

TEST_F(CopyFileTest, Switches) {
  // The literal is split after \x1A because the a and f of "after" are hexadecimal digits and
  // would be read as part of the escape.
  write_file(dir_ / "IN.TXT", std::string("a\r\nb\nc\rd\x1A" "after", 14));
  // /T ends the copy at the 0x1A byte. /R puts a line feed before each carriage return and /L a
  // carriage return before each line feed, so with both "\r\n" becomes "\n\r\r\n": the added bytes
  // are not expanded again.
  const struct {
    const char* operand;
    std::string expected;
  } cases[] = {
      {"IN.TXT", std::string("a\r\nb\nc\rd\x1A" "after", 14)},
      {"IN.TXT /Z", std::string("a\r\nb\nc\rd\x1A" "after", 14)},
      {"IN.TXT /T", "a\r\nb\nc\rd"},
      {"IN.TXT/t", "a\r\nb\nc\rd"},
      {"IN.TXT /R /T", "a\n\r\nb\nc\n\rd"},
      {"IN.TXT /L /T", "a\r\r\nb\r\nc\rd"},
      {"in.txt /r/l/t", "a\n\r\r\nb\r\nc\n\rd"},
      {"/T IN.TXT", ""},  // the name ends at the first '/': nothing to copy
  };
  for (const auto& c : cases) {
    EXPECT_EQ(copied(c.operand), c.expected) << c.operand;
    EXPECT_TRUE(result);
  }
  // Holds the warning of the last case in the table, so that case has to stay last.
  EXPECT_EQ(messages_.last_text(), "WARNING: bcopy(/T IN.TXT) Input file not found.");
}

TEST_F(CopyFileTest, PlainPaperFramesAsThePrinterDefinitionDrawsThem) {
  // A frame of the PC's box characters around a text, and bytes of the
  // same range elsewhere in a file copied without /F.
  const std::string framed =
      "\xDA\xC4\xC2\xC4\xBF\r\n\xB3" "a" "\xB3" "b" "\xB3\r\n\xC3\xCD\xC5\xCD\xB4\r\n\xC0\xC4\xC1\xC4\xD9\f\xBA\xDB";
  write_file(dir_ / "DOC.OWF", framed);
  // Corners and junctions become +, single and double horizontals -, and verticals |. The solid
  // block 0xDB is no frame character and stays as it is.
  const std::string plain = "+-+-+\r\n|a|b|\r\n+-+-+\r\n+-+-+\f|\xDB";
  const struct {
    // Only 1 together with /F changes the frames; 0 and 2 leave the bytes alone, and so does 1
    // without the switch.
    int frames;  // the definition's fourth number
    const char* operand;
    std::string expected;
  } cases[] = {
      {1, "DOC.OWF /F", plain},  {1, "DOC.OWF /f", plain}, {1, "DOC.OWF", framed},
      {0, "DOC.OWF /F", framed}, {2, "DOC.OWF /F", framed},
  };
  for (const auto& c : cases) {
    use_device("OUT\\PRINT.TXT", c.frames);
    EXPECT_EQ(copied(c.operand), c.expected) << c.operand << " frames " << c.frames;
  }
}

TEST_F(OutputTest, APreviewTakesWhatThePrinterWouldGetAndOpensNothing) {
  std::string job;
  output_.preview_into(&job);
  write_file(dir_ / "IN.TXT", "copied");
  output_.open();
  // The output counts as open although no file stands behind it, so callers need not know that
  // they are in a preview.
  EXPECT_TRUE(output_.is_open());
  output_.write_text("text ");
  output_.write_block(std::string_view("\0\x1A", 2));
  output_.write_char('!');
  output_.copy_file("IN.TXT");
  // The text has no line feed, so /L adds nothing; it only sends the copy byte by byte, where the
  // copy before it went in blocks. Both must end up in the job.
  output_.copy_file("IN.TXT /L");
  // A D command's file would get these, not the printer.
  st_.redirection = "C:\\OUT\\REDIR.TXT";
  output_.open();
  output_.write_text("redirected");
  st_.redirection.clear();
  // Coming back from the redirection goes on with the same job, and the text before it is kept: 5
  // + 2 + 1 + 6 + 6 + 4 = 24 bytes.
  output_.open();
  output_.write_text(" end");
  output_.close();
  EXPECT_FALSE(output_.is_open());
  output_.preview_into(nullptr);
  EXPECT_EQ(job, std::string("text \0\x1A!copiedcopied end", 24));
  EXPECT_FALSE(fs::exists(dir_ / "OUT" / "PRINT.TXT"));
  EXPECT_FALSE(fs::exists(dir_ / "OUT" / "REDIR.TXT"));
  // Afterwards the printer gets its bytes again.
  output_.open();
  output_.write_text("printed");
  output_.close();
  EXPECT_EQ(slurp(dir_ / "OUT" / "PRINT.TXT"), "printed");
}

TEST_F(CopyFileTest, MissingFileIsAWarning) {
  EXPECT_EQ(copied("C:\\NONE.TXT /T"), "");
  // A missing file does not count as a stop, so whoever called may go on with the rest of the job.
  EXPECT_TRUE(result);
  EXPECT_EQ(messages_.last_text(), "WARNING: bcopy(C:\\NONE.TXT /T) Input file not found.");
}

TEST_F(CopyFileTest, LargeFilesGoInBlocksAndStopAtTheStopKey) {
  std::string big;
  // 4096 is not a multiple of 251, so a block that was repeated or left out would show in the
  // comparison.
  for (int i = 0; i < 10000; ++i) big += static_cast<char>(i % 251);
  write_file(dir_ / "BIG.BIN", big);
  StopAfter hooks;
  // Output keeps the pointer, so assigning a new value to hooks below resets the counters without
  // setting them again.
  output_.set_hooks(&hooks);

  hooks.checks_left = 100;
  EXPECT_EQ(copied("BIG.BIN"), big);
  // 10000 bytes are two blocks of 4096 and one of 1808.
  EXPECT_EQ(hooks.checks, 3) << "one check before each block of 4096";

  hooks = {};
  // The first check passes and the second stops the copy, so exactly one block is out.
  hooks.checks_left = 1;
  const std::string part = copied("BIG.BIN");
  EXPECT_FALSE(result);
  EXPECT_EQ(part, big.substr(0, 4096));

  // Byte copies check every 500 bytes; what came before the stop is out.
  write_file(dir_ / "TEXT.TXT", std::string(1200, 'x'));
  hooks = {};
  // The checks come after 500 and 1000 bytes. The second one stops the copy, and the 1000 bytes
  // before it are kept.
  hooks.checks_left = 1;
  EXPECT_EQ(copied("TEXT.TXT /L"), std::string(1000, 'x'));
  EXPECT_FALSE(result);
  EXPECT_EQ(hooks.checks, 2);
  hooks = {};
  hooks.checks_left = 100;
  EXPECT_EQ(copied("TEXT.TXT /L"), std::string(1200, 'x'));
  // The last 200 bytes do not reach another multiple of 500, so a complete copy also makes two
  // checks.
  EXPECT_EQ(hooks.checks, 2);
}

TEST_F(CopyFileTest, StopFlagWithoutHooksStopsTheCopy) {
  write_file(dir_ / "IN.TXT", "abc");
  // With no hooks set, this flag is what the copy looks at, and it does so before the first byte
  // goes out.
  st_.stop = true;
  EXPECT_EQ(copied("IN.TXT"), "");
  EXPECT_FALSE(result);
}

TEST_F(CopyFileTest, RawModeOnADevice) {
  use_device("LPT1");
  write_file(dir_ / "IN.TXT", std::string("raw\x1A" "bytes", 9));
  output_.open();
  EXPECT_TRUE(output_.copy_file("IN.TXT /Z"));
  output_.close();
  // 0x1A does not end a copy with /Z, so the bytes after it reach the device too.
  EXPECT_EQ(slurp(dir_ / "lpt1.prn"), std::string("raw\x1A" "bytes", 9));
  EXPECT_EQ(messages_.boxes_shown(), 0) << "the host takes raw mode without complaint";
}

}  // namespace
