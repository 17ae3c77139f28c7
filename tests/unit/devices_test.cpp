// DOS devices as outputs: the map and its texts, CON and NUL, devices mapped
// to files and host devices, print commands that get the job at close,
// directories that get each job as a document, and the critical-error
// question with retry and fail.
#include "dos/devices.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "dos/dos.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "dos/programs.h"
#include "support/test_drive.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::devices;
namespace dos = platform::dos;
using owl_test::slurp;

class DevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_.map('C', "c");  // the outputs stay outside the drive
    platform::install_headless();
  }
  void TearDown() override {
    set_device_map({});
    set_device_charsets({});
    take_plain_characters();
    set_critical_error_handler(nullptr);
    set_document_renderer(nullptr);
    set_job_label({});
    take_delivered_file();
  }
  // A renderer of our own: the document is the job behind a heading that
  // names the title and the paper; the jobs it was given are kept.
  void render_as_text() {
    set_document_renderer([this](const DocumentJob& job, std::string& document, std::string&) {
      rendered_.push_back(std::string(job.bytes));
      document = "[" + job.title + (job.paper == Paper::kA4 ? " A4] " : " Letter] ") + std::string(job.bytes);
      return true;
    });
  }
  // A print command of our own: a script that does what the test needs.
  std::string script(const std::string& name, const std::string& body) {
    return owl_test::write_script(base_ / name, body).string();
  }
  bool print(const std::string& device, const std::string& job) {
    dos::File f;
    if (!f.open(device, dos::Mode::kWrite)) return false;
    EXPECT_TRUE(f.write(job));
    return f.close();
  }

  owl_test::TempDrive base_{"dev"};
  std::vector<std::string> rendered_;
};

TEST_F(DevicesTest, TargetTextsRoundTrip) {
  // An empty optional stands for a text that must be refused. Blanks around the kind and the place
  // are dropped, while blanks inside a command or a path stay. A kind that needs a place is
  // refused without one, even when only blanks follow the colon.
  const std::pair<const char*, std::optional<Target>> cases[] = {
      {"print:lp -s", Target{Kind::kPrintCommand, "lp -s"}},
      {"  print:  lpr -P office ", Target{Kind::kPrintCommand, "lpr -P office"}},
      {"file:/home/u/owl/PRN.TXT", Target{Kind::kFile, "/home/u/owl/PRN.TXT"}},
      {"file:/home/u/my prints/PRN.TXT", Target{Kind::kFile, "/home/u/my prints/PRN.TXT"}},
      {"device:/dev/usb/lp0", Target{Kind::kHostDevice, "/dev/usb/lp0"}},
      {"pdf:/home/u/owl/OUTPUT", Target{Kind::kPdf, "/home/u/owl/OUTPUT"}},
      {"pdf:", std::nullopt},
      {"screen", Target{Kind::kScreen, ""}},
      {"null", Target{Kind::kNull, ""}},
      {"print:", std::nullopt},
      {"file:  ", std::nullopt},
      {"printer", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    const auto got = parse_target(text);
    ASSERT_EQ(got.has_value(), expected.has_value()) << text;
    if (!got) continue;
    EXPECT_EQ(got->kind, expected->kind) << text;
    EXPECT_EQ(got->where, expected->where) << text;
    // Writing the parsed target out and reading it again must give the same place, so a map that
    // is saved as text survives the trip.
    const auto again = parse_target(format_target(*got));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->where, got->where);
  }
}

TEST_F(DevicesTest, DeviceNamesCountInAnyDirectoryAndWithAnyExtension) {
  // A null device means an ordinary file name. Only the last part of the path counts, without its
  // extension: C:\X\LPT2.TXT is LPT2, but C:\PRN\FILE is a file in a directory called PRN. The
  // name must match whole, so PRNX is no device.
  const std::pair<const char*, const char*> cases[] = {
      {"PRN", "PRN"},       {"lpt1", "LPT1"},          {"C:\\X\\LPT2.TXT", "LPT2"}, {"D:lpt3", "LPT3"},
      {"com1:", "COM1"},    {"..\\aux.dat", "AUX"},    {"C:/dir/Con", "CON"},       {"NUL.", "NUL"},
      {"PRNX", nullptr},    {"LPT4", nullptr},         {"C:\\PRN\\FILE", nullptr},  {"", nullptr},
  };
  for (const auto& [path, device] : cases) {
    const auto got = device_of(path);
    if (device)
      EXPECT_EQ(got.value_or("<none>"), device) << path;
    else
      EXPECT_FALSE(got.has_value()) << path;
  }
}

TEST_F(DevicesTest, ConAndNulHaveDefaultsAndPrintersMustBeMapped) {
  EXPECT_EQ(target_of("con")->kind, Kind::kScreen);
  EXPECT_EQ(target_of("NUL")->kind, Kind::kNull);
  // Unlike CON and NUL, a printer has no target until the map gives it one, and the open itself
  // already fails.
  EXPECT_FALSE(target_of("PRN").has_value());
  dos::File f;
  EXPECT_FALSE(f.open("PRN", dos::Mode::kWrite));
  EXPECT_EQ(dos::last_error(), dos::kNotReady);

  set_device_map({{"prn", Target{Kind::kNull, ""}}});
  EXPECT_EQ(device_map().count("PRN"), 1u);  // names are kept in upper case
  EXPECT_TRUE(print("PRN", "discarded"));
}

TEST_F(DevicesTest, ConWritesThroughTheConsoleTeletype) {
  EXPECT_TRUE(print("CON", "HELLO\r\nWORLD"));
  EXPECT_EQ(platform::row_text(platform::video(), 0).substr(0, 5), "HELLO");
  EXPECT_EQ(platform::row_text(platform::video(), 1).substr(0, 5), "WORLD");
}

TEST_F(DevicesTest, ADeviceMappedToAFileIsAppendedTo) {
  const fs::path out = base_ / "printed.txt";
  std::ofstream(out) << "earlier\n";
  set_device_map({{"LPT1", Target{Kind::kFile, out.string()}}});
  EXPECT_TRUE(print("LPT1", "page one\f"));
  EXPECT_TRUE(print("c:\\reports\\lpt1.prn", "page two\f"));  // the same device by another name
  EXPECT_EQ(slurp(out), "earlier\npage one\fpage two\f");

  dos::File f;
  ASSERT_TRUE(f.open("LPT1", dos::Mode::kWrite));
  EXPECT_TRUE(f.is_device());
  EXPECT_TRUE(f.set_raw_mode(true));  // accepted
  EXPECT_TRUE(f.set_raw_mode(false));
  f.close();
  std::ofstream(base_ / "c" / "PLAIN.TXT") << "x";
  ASSERT_TRUE(f.open("C:\\PLAIN.TXT", dos::Mode::kRead));
  EXPECT_FALSE(f.set_raw_mode(true));
}

TEST_F(DevicesTest, APrintCommandGetsTheWholeJobWhenTheOutputCloses) {
  const fs::path out = base_ / "job.txt";
  // The script copies its standard input to the file named by its first argument. The path is put
  // in quotes in the command, so it stays one argument even if it holds blanks.
  const std::string cmd = script("capture.sh", "cat > \"$1\"");
  set_device_map({{"PRN", Target{Kind::kPrintCommand, cmd + " \"" + out.string() + "\""}}});
  dos::File f;
  ASSERT_TRUE(f.open("PRN", dos::Mode::kWrite));
  const std::string big(200000, 'x');  // more than a pipe holds
  EXPECT_TRUE(f.write("first part\r\n"));
  EXPECT_EQ(f.write(big.data(), big.size()), big.size());
  EXPECT_FALSE(fs::exists(out));  // nothing goes out before the close
  EXPECT_TRUE(f.close());
  EXPECT_EQ(slurp(out), "first part\r\n" + big);
}

// Each device takes the PC's characters in its own set: by default UTF-8
// for a print command and a file, the PC's bytes for a host device; a set
// that lacks a character gets its plain form, and the programs are told.
TEST_F(DevicesTest, EachDeviceTakesTheCharacterSetItIsSetTo) {
  const fs::path job = base_ / "job.txt";
  const fs::path file = base_ / "file.txt";
  const fs::path device = base_ / "device";  // a FIFO standing in for a device node
  const fs::path ascii = base_ / "ascii.txt";
  const fs::path latin = base_ / "latin.txt";
  set_device_map({{"PRN", Target{Kind::kPrintCommand, script("capture.sh", "cat > \"$1\"") + " " + job.string()}},
                  {"LPT1", Target{Kind::kFile, file.string()}},
                  {"LPT2", Target{Kind::kHostDevice, device.string()}},
                  {"COM1", Target{Kind::kFile, ascii.string()}},
                  {"COM2", Target{Kind::kFile, latin.string()}}});
  set_device_charsets({{"com1", platform::Charset::kAscii}, {"COM2", platform::Charset::kLatin1}});
  ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
  const int reader = open(device.c_str(), O_RDONLY | O_NONBLOCK);  // the device's other end
  ASSERT_GE(reader, 0);
  const auto drain = [reader] {
    std::string got;
    char buf[256];
    for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    return got;
  };
  const std::string pc = "Ren\x82 \x1B(s\xC9\xCD\r\n";
  EXPECT_EQ(charset_of("PRN"), platform::Charset::kUtf8);
  EXPECT_EQ(charset_of("lpt2"), platform::Charset::kPc);
  for (const char* name : {"PRN", "LPT1", "LPT2"}) EXPECT_TRUE(print(name, pc)) << name;
  EXPECT_EQ(take_plain_characters(), std::nullopt) << "nothing went as plain letters";
  EXPECT_EQ(slurp(job), "René \x1B(s╔═\r\n");
  EXPECT_EQ(slurp(file), "René \x1B(s╔═\r\n");
  EXPECT_EQ(drain(), pc);
  close(reader);
  // In raw mode (a printer file copied with B /Z) the bytes go as they are;
  // what was written before goes in the set.
  {
    dos::File f;
    ASSERT_TRUE(f.open("LPT1", dos::Mode::kWrite));
    EXPECT_TRUE(f.write("\x82"));
    EXPECT_TRUE(f.set_raw_mode(true));
    EXPECT_TRUE(f.write("\x82\x1B"));
    EXPECT_TRUE(f.set_raw_mode(false));
    EXPECT_TRUE(f.write("\x82"));
    EXPECT_TRUE(f.close());
    EXPECT_EQ(slurp(file), "René \x1B(s╔═\r\né\x82\x1Bé");
  }

  EXPECT_TRUE(print("COM1", pc));
  EXPECT_EQ(slurp(ascii), "Rene \x1B(s+=\r\n");
  auto plain = take_plain_characters();
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->count, 3u);
  EXPECT_EQ(plain_characters_note(*plain), "COM1 takes ascii: 3 characters printed as plain letters");
  EXPECT_TRUE(print("COM2", pc));
  EXPECT_EQ(slurp(latin), "Ren\xE9 \x1B(s+=\r\n");
  plain = take_plain_characters();
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain_characters_note(*plain), "COM2 takes latin-1: 2 characters printed as plain letters");
}

TEST_F(DevicesTest, AnEmptyJobIsNotSent) {
  const fs::path ran = base_ / "ran";
  // The script would leave the file behind if it ran at all, so its absence shows that no command
  // was started for a job without bytes.
  set_device_map({{"PRN", Target{Kind::kPrintCommand, script("mark.sh", "touch " + ran.string())}}});
  dos::File f;
  ASSERT_TRUE(f.open("PRN", dos::Mode::kWrite));
  EXPECT_TRUE(f.close());
  EXPECT_FALSE(fs::exists(ran));
}

TEST_F(DevicesTest, AFailingPrintCommandAsksAndRetryRunsItAgain) {
  const fs::path count = base_ / "count";
  // Each run adds a line to the count file before it fails, so the number of attempts can be
  // compared with the number of questions asked.
  set_device_map({{"PRN", Target{Kind::kPrintCommand, script("fail.sh", "echo run >> " + count.string() +
                                                                              "\necho 'no such queue' >&2\nexit 1")}}});
  std::vector<CriticalError> asked;
  // The first two questions are answered with retry and the third with fail. That makes three
  // runs: the first attempt and two retries.
  set_critical_error_handler([&](const CriticalError& e) {
    asked.push_back(e);
    return asked.size() < 3 ? Answer::kRetry : Answer::kFail;
  });
  EXPECT_FALSE(print("PRN", "job"));
  EXPECT_EQ(dos::last_error(), dos::kNotReady);
  EXPECT_EQ(slurp(count), "run\nrun\nrun\n");
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].device, "PRN");
  EXPECT_EQ(asked[0].code, 2);
  // In a DOS device's attribute word the top bit marks a character device, which sets a printer
  // apart from a disk.
  EXPECT_NE(asked[0].attribute_word & 0x8000, 0);
  // What the command wrote to its error output becomes the detail, without the line end that echo
  // added.
  EXPECT_EQ(asked[0].detail, "no such queue");
}

TEST_F(DevicesTest, RetryAfterTheProblemIsFixedPrintsTheSameJob) {
  const fs::path out = base_ / "job.txt";
  const fs::path ready = base_ / "ready";
  // The script gives up without reading its input until the ready file exists. The job must
  // therefore be kept after the failed run and sent again from its first byte.
  set_device_map({{"PRN", Target{Kind::kPrintCommand,
                                 script("late.sh", "[ -e " + ready.string() + " ] || exit 1\ncat > " + out.string())}}});
  int asked = 0;
  set_critical_error_handler([&](const CriticalError&) {
    ++asked;
    std::ofstream(ready) << "";  // the user puts the printer right
    return Answer::kRetry;
  });
  EXPECT_TRUE(print("PRN", "the job"));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(slurp(out), "the job");
}

TEST_F(DevicesTest, PrintCommandFailuresAreFailedCloses) {
  // One megabyte is more than a pipe takes in at once, so a command that never reads its input
  // cannot go unnoticed.
  const std::string big(1 << 20, 'x');
  struct Case {
    std::string command;
    std::string job;
  };
  // Four ways to fail: a nonzero exit code, an exit code of zero with the job left unread, a
  // command that does not exist, and death by a signal. An exit code of zero alone is thus not
  // enough for a successful close.
  const Case cases[] = {
      {"/bin/false", "job"},
      {script("ignores.sh", "exit 0"), big},  // stops reading: a broken pipe
      {(base_ / "missing-command").string(), "job"},
      {script("killed.sh", "kill -9 $$"), "job"},
  };
  for (const auto& c : cases) {
    set_device_map({{"LPT2", Target{Kind::kPrintCommand, c.command}}});
    EXPECT_FALSE(print("LPT2", c.job)) << c.command;  // no handler: the close fails
  }
}

TEST_F(DevicesTest, ArgumentsOfThePrintCommandAreNotShellText) {
  const fs::path out = base_ / "args.txt";
  // Reads the job to its end first, so that the close does not fail on a broken pipe, and then
  // writes each argument in brackets on a line of its own. That shows where the command was split.
  const std::string cmd = script("args.sh", "cat >/dev/null; for a in \"$@\"; do echo \"[$a]\"; done > " + out.string());
  // Quotes group words, but nothing else has a meaning: the semicolon stays part of the argument
  // ;touch and $(id) arrives as written. A shell would have ended the command at the semicolon and
  // created the file.
  set_device_map({{"PRN", Target{Kind::kPrintCommand, cmd + " \"two words\" ;touch " + (base_ / "pwned").string() +
                                                          " $(id)"}}});
  EXPECT_TRUE(print("PRN", "x"));
  EXPECT_EQ(slurp(out), "[two words]\n[;touch]\n[" + (base_ / "pwned").string() + "]\n[$(id)]\n");
  EXPECT_FALSE(fs::exists(base_ / "pwned"));
}

TEST_F(DevicesTest, ThePrintCommandNamesTheJob) {
  const fs::path out = base_ / "args.txt";
  const std::string cmd = script("args.sh", "cat >/dev/null; for a in \"$@\"; do echo \"[$a]\"; done > " + out.string());
  // The placeholder is filled in both as a word of its own and inside a longer word.
  set_device_map({{"PRN", Target{Kind::kPrintCommand, cmd + " -t {job} -o title={job}!"}}});
  EXPECT_TRUE(print("PRN", "x"));
  EXPECT_EQ(slurp(out), "[-t]\n[OWL]\n[-o]\n[title=OWL!]\n");  // no name given: the default
  set_job_label({"SMITH.OWL", Paper::kA4});
  EXPECT_TRUE(print("PRN", "x"));
  EXPECT_EQ(slurp(out), "[-t]\n[SMITH.OWL]\n[-o]\n[title=SMITH.OWL!]\n");
  // An empty label brings back the default name and does not hand the command an empty argument.
  set_job_label({});
  EXPECT_TRUE(print("PRN", "x"));
  EXPECT_EQ(slurp(out), "[-t]\n[OWL]\n[-o]\n[title=OWL!]\n");
}

TEST_F(DevicesTest, AFailedDeviceWriteAsksRetryOrFail) {
  // On Linux every write to /dev/full fails with "no space left on device", which gives a device
  // error without a printer.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  set_device_map({{"LPT1", Target{Kind::kHostDevice, "/dev/full"}}});
  int asked = 0;
  CriticalError seen;
  set_critical_error_handler([&](const CriticalError& e) {
    seen = e;
    // The first question gets retry and the second fail, so one failing close accounts for exactly
    // two questions.
    return ++asked < 2 ? Answer::kRetry : Answer::kFail;
  });
  // A short job goes out when the output closes: the close asks and fails.
  dos::File f;
  ASSERT_TRUE(f.open("LPT1", dos::Mode::kWrite));
  // Three bytes do not fill a piece. They are only kept, and so the write reports success although
  // the device can take nothing.
  EXPECT_EQ(f.write("abc", 3), 3u);
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(f.close());
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(seen.device, "LPT1");
  EXPECT_EQ(seen.code, 9);  // a printer that says "no space" is out of paper
  EXPECT_EQ(dos::last_error(), dos::kOutOfPaper);

  // A write that fills a piece sends it at once and fails itself, and
  // every write after it fails too; without a handler nobody is asked.
  set_critical_error_handler(nullptr);
  ASSERT_TRUE(f.open("LPT1", dos::Mode::kWrite));
  // Exactly one full piece, the smallest write that has to reach the device at once.
  const std::string piece(dos::File::kWriteBuffer, 'x');
  EXPECT_EQ(f.write(piece.data(), piece.size()), 0u);
  EXPECT_TRUE(f.had_write_error());
  EXPECT_EQ(dos::last_error(), dos::kOutOfPaper);
  // These three bytes would fit into the buffer, but the earlier error sticks to the open file.
  // Accepting them would leave a gap in the printed job.
  EXPECT_EQ(f.write("abc", 3), 0u);
  EXPECT_FALSE(f.close());
  // The count is still that of the first half, so the failures without a handler asked nobody.
  EXPECT_EQ(asked, 2);
}

// Device output goes in large pieces, yet whoever looks next sees every
// byte in order: another open, a program the user waits on, the close.
TEST_F(DevicesTest, DeviceOutputArrivesWholeAndInOrderBeforeAnyoneLooks) {
  const fs::path out = base_ / "printed.txt";
  set_device_map({{"LPT1", Target{Kind::kFile, out.string()}}});
  std::string job;
  // The job is at least three pieces long, so some pieces must go out while it is being written.
  // The numbered rows make a lost, doubled or swapped piece visible in the comparison.
  for (int row = 0; job.size() < 3 * dos::File::kWriteBuffer; ++row) job += "row " + std::to_string(row) + "\r\n";

  dos::File f;
  ASSERT_TRUE(f.open("LPT1", dos::Mode::kWrite));
  // Written seven bytes at a time, the job fills its pieces bit by bit, and no single write is
  // large enough to go out by itself.
  for (std::size_t at = 0; at < job.size(); at += 7) ASSERT_TRUE(f.write(job.substr(at, 7)));
  const std::size_t arrived = slurp(out).size();
  EXPECT_GT(arrived, 0u);
  EXPECT_LT(arrived, job.size()) << "the last piece waits to be filled";
  dos::File other;
  ASSERT_TRUE(other.open("NUL", dos::Mode::kWrite));  // opening anything sends what is there
  EXPECT_EQ(slurp(out), job);

  ASSERT_TRUE(f.write("+"));
  const fs::path seen = base_ / "seen.txt";
  // PEEK.COM is a script that copies the output file at the moment it runs. Comparing the copy,
  // not the file itself, shows that the waiting byte was sent before the program started and not
  // merely by the time it ended.
  owl_test::write_script(base_ / "c" / "PEEK.COM", "cat '" + out.string() + "' > '" + seen.string() + "'");
  ASSERT_TRUE(platform::programs::run("C:\\PEEK.COM", "").started);  // a program run meanwhile
  EXPECT_EQ(slurp(seen), job + "+");

  ASSERT_TRUE(f.write("\f"));
  // Installs the headless machine with a key ready, so that the read below returns at once and
  // does not wait for a user.
  platform::install_headless("x");
  platform::bios_read_key();  // waiting for a key: the paper shows what was printed
  EXPECT_EQ(slurp(out), job + "+\f");

  ASSERT_TRUE(f.write("end"));
  EXPECT_TRUE(f.close());
  EXPECT_EQ(slurp(out), job + "+\fend");
}

TEST_F(DevicesTest, AnAbortFromTheHandlerLeavesThroughIt) {
  // The command always fails, so the close is certain to reach the handler.
  set_device_map({{"PRN", Target{Kind::kPrintCommand, "/bin/false"}}});
  // The handler leaves by an exception in place of an answer. It has to pass through the close
  // unchanged, and the file must count as closed afterwards, so that the job is not tried a second
  // time.
  set_critical_error_handler([](const CriticalError&) -> Answer { throw std::runtime_error("quit"); });
  dos::File f;
  ASSERT_TRUE(f.open("PRN", dos::Mode::kWrite));
  EXPECT_TRUE(f.write("job"));
  EXPECT_THROW(f.close(), std::runtime_error);
  EXPECT_FALSE(f.is_open());
}

TEST_F(DevicesTest, AJobToAPdfDirectoryBecomesOneDocumentNamedAfterTheLabel) {
  const fs::path out = base_ / "pdf";
  fs::create_directories(out);
  set_device_map({{"LPT3", Target{Kind::kPdf, out.string()}}});
  render_as_text();
  // The label is taken over when the device is opened. The change to JONES further down must not
  // rename the job that is already open; it applies from the next open on.
  set_job_label({"SMITH", Paper::kLetter});
  dos::File f;
  ASSERT_TRUE(f.open("LPT3", dos::Mode::kWrite));
  set_job_label({"JONES", Paper::kA4});  // the label of the open counts
  EXPECT_TRUE(f.write("page one\f"));
  EXPECT_TRUE(f.write("page two\f"));
  EXPECT_FALSE(fs::exists(out / "SMITH.PDF"));  // nothing before the close
  EXPECT_TRUE(f.close());
  EXPECT_EQ(slurp(out / "SMITH.PDF"), "[SMITH Letter] page one\fpage two\f");
  // Taking the name also clears it, so the second call finds nothing and a user is told of each
  // document once.
  EXPECT_EQ(take_delivered_file(), (out / "SMITH.PDF").string());
  EXPECT_EQ(take_delivered_file(), std::nullopt);  // said once

  EXPECT_TRUE(print("LPT3", "A4 job"));
  EXPECT_EQ(slurp(out / "JONES.PDF"), "[JONES A4] A4 job");
  EXPECT_EQ(rendered_.size(), 2u);
  // An output opened and closed without a byte is no document.
  EXPECT_TRUE(print("LPT3", ""));
  EXPECT_EQ(rendered_.size(), 2u);
  std::vector<std::string> names;
  // Lists everything in the directory, since a leftover under another name would not be noticed by
  // looking for the two expected files alone.
  for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"JONES.PDF", "SMITH.PDF"}));  // no temporary file left
}

TEST_F(DevicesTest, OneLabelNamesTheJobInThePrintQueueAndItsDocument) {
  const fs::path args = base_ / "args.txt";
  const fs::path out = base_ / "pdf";
  fs::create_directories(out);
  const std::string cmd = script("args.sh", "cat >/dev/null; echo \"[$1]\" > " + args.string());
  set_device_map({{"PRN", Target{Kind::kPrintCommand, cmd + " {job}"}}, {"LPT3", Target{Kind::kPdf, out.string()}}});
  render_as_text();
  // The print command receives the label as it was set, smith.owl, while the document uses it in
  // upper case and without the extension.
  set_job_label({"smith.owl", Paper::kA4});
  EXPECT_TRUE(print("PRN", "x"));
  EXPECT_TRUE(print("LPT3", "x"));
  EXPECT_EQ(slurp(args), "[smith.owl]\n");
  EXPECT_EQ(slurp(out / "SMITH.PDF"), "[SMITH A4] x");
}

TEST_F(DevicesTest, ADocumentNeverReplacesAFileThatIsThere) {
  const fs::path out = base_ / "pdf";
  fs::create_directories(out);
  // Two names are taken beforehand, with a gap between them. The first job gets SMITH-2, the next
  // finds SMITH-3 in use and goes on to SMITH-4, and the last gets SMITH-5.
  owl_test::write_file(out / "SMITH.PDF", "yesterday's");
  owl_test::write_file(out / "SMITH-3.PDF", "older still");
  set_device_map({{"LPT3", Target{Kind::kPdf, out.string()}}});
  render_as_text();
  // Only the title is given here; the expected texts show that the paper is then Letter.
  set_job_label({"SMITH"});
  for (const char* job : {"second", "third", "fourth"}) {
    EXPECT_TRUE(print("LPT3", job));
    EXPECT_TRUE(take_delivered_file().has_value());
  }
  EXPECT_EQ(slurp(out / "SMITH.PDF"), "yesterday's");
  EXPECT_EQ(slurp(out / "SMITH-2.PDF"), "[SMITH Letter] second");
  EXPECT_EQ(slurp(out / "SMITH-3.PDF"), "older still");
  EXPECT_EQ(slurp(out / "SMITH-4.PDF"), "[SMITH Letter] third");
  EXPECT_EQ(slurp(out / "SMITH-5.PDF"), "[SMITH Letter] fourth");
}

TEST_F(DevicesTest, DocumentNamesAreTheLabelsPlainLettersInUpperCase) {
  // The title is the last part of the path in upper case and without its extension. The file name
  // is made from it by keeping letters, digits, hyphens and underscores, so TWO WORDS;RM becomes
  // TWOWORDSRM. When nothing is left, PRINT is used; $$$ is still a title but no file name.
  const struct {
    const char* label;
    const char* title;
    const char* name;
  } cases[] = {
      {"SMITH", "SMITH", "SMITH"},
      {"smith.owl", "SMITH", "SMITH"},
      {"C:\\DOCS\\A-1-3.OWD", "A-1-3", "A-1-3"},
      {"../../etc/passwd", "PASSWD", "PASSWD"},
      {"two words;rm", "TWO WORDS;RM", "TWOWORDSRM"},
      {"", "PRINT", "PRINT"},
      {"...", "PRINT", "PRINT"},
      {"$$$.OWL", "$$$", "PRINT"},
      {"a_b", "A_B", "A_B"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(document_title(c.label), c.title) << c.label;
    EXPECT_EQ(document_base_name(c.label), c.name) << c.label;
  }

  // A label that tries to leave the directory stays in it.
  const fs::path out = base_ / "pdf";
  fs::create_directories(out);
  set_device_map({{"LPT3", Target{Kind::kPdf, out.string()}}});
  render_as_text();
  // The directory part of the label is dropped before the name is joined to the output directory,
  // so the document ends up in pdf and not beside it.
  set_job_label({"../ESCAPE"});
  EXPECT_TRUE(print("LPT3", "x"));
  EXPECT_TRUE(fs::exists(out / "ESCAPE.PDF"));
  EXPECT_FALSE(fs::exists(base_ / "ESCAPE.PDF"));
}

TEST_F(DevicesTest, ADocumentThatCannotBeMadeOrWrittenAsksRetryOrFail) {
  // This directory is deliberately not created yet. The first two failures come before it matters;
  // the third is about its absence.
  const fs::path out = base_ / "later";
  set_device_map({{"LPT3", Target{Kind::kPdf, out.string()}}});
  set_job_label({"SMITH"});
  std::vector<CriticalError> asked;
  // The answer is copied into the handler because the parameter is gone once this helper returns.
  // The list is held by reference and lives to the end of the test, so it collects the questions
  // of all the steps.
  const auto ask = [&](Answer answer) {
    set_critical_error_handler([&asked, answer](const CriticalError& e) {
      asked.push_back(e);
      return answer;
    });
  };

  // No renderer in this program.
  ask(Answer::kFail);
  // The target is mapped and the open succeeds, but without a renderer no document can be made of
  // the job, so the close asks and fails.
  EXPECT_FALSE(print("LPT3", "job"));
  EXPECT_EQ(dos::last_error(), dos::kNotReady);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].device, "LPT3");
  EXPECT_EQ(asked[0].code, 2);

  // The renderer fails.
  set_document_renderer([](const DocumentJob&, std::string&, std::string& why) {
    // The reason the renderer gives reaches both the handler, as the detail, and
    // last_error_detail, where it can still be read after the handler has answered. The handler
    // from the step before is still installed and answers fail.
    why = "no font";
    return false;
  });
  EXPECT_FALSE(print("LPT3", "job"));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].detail, "no font");
  EXPECT_EQ(dos::last_error_detail(), "no font");  // for the message after the box

  // The directory is not there; retry after the user made it writes the job.
  render_as_text();
  // Creates the missing directory and asks for a retry, so the second attempt has to succeed with
  // the same job. This question is the third in the list, hence asked[2] below.
  set_critical_error_handler([&](const CriticalError& e) {
    asked.push_back(e);
    fs::create_directories(out);
    return Answer::kRetry;
  });
  EXPECT_TRUE(print("LPT3", "the job"));
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_NE(asked[2].detail.find("No such file or directory"), std::string::npos) << asked[2].detail;
  EXPECT_EQ(slurp(out / "SMITH.PDF"), "[SMITH Letter] the job");

  // Without a handler the close just fails.
  set_critical_error_handler(nullptr);
  set_device_map({{"LPT3", Target{Kind::kPdf, (base_ / "nowhere").string()}}});
  EXPECT_FALSE(print("LPT3", "job"));
  // The failed job neither leaves a name of its own nor clears the one waiting from the successful
  // retry.
  EXPECT_EQ(take_delivered_file(), (out / "SMITH.PDF").string());  // only what was written
}

}  // namespace
