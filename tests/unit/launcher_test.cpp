// The launcher: its settings file, the block it fills, the installation it
// lays out, and the loop that runs what programs leave behind.
#include "launcher/launcher.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "launcher/install.h"
#include "launcher/install_content.h"
#include "launcher/settings.h"
#include "platform/dos.h"
#include "platform/envblock.h"
#include "platform/host_env.h"
#include "platform/program_exit.h"
#include "support/test_drive.h"

namespace {

namespace fs = std::filesystem;
using launcher::Settings;

// Returns the TROVE.INI that an installation is given, taken from the table of installed files,
// with its @PRINT_TARGET@ marks still in place. Tests fill the marks in before parsing. If the
// table has no such entry the result is an empty string.
std::string default_ini() {
  for (const auto& f : launcher::install_content())
    if (f.path == "TROVE.INI") return std::string(f.bytes);
  return {};
}

// Changes the first occurrence only, so a text with two marks takes two nested calls, and the
// inner call fills the earlier one. When the text sought is missing, the string comes back
// unchanged without a complaint; a reworded default file therefore shows up as a wrong value in
// the test that relied on the change.
std::string replace(std::string s, const std::string& from, const std::string& to) {
  const auto p = s.find(from);
  if (p != std::string::npos) s.replace(p, from.size(), to);
  return s;
}

// Parses text that must be good. The path is just a name here: it appears in errors, and its
// directory /inst is what relative host paths are resolved against. On a failure the test is
// marked as failed with the parser's error, and default settings are returned so that the caller
// can run on without an empty optional.
Settings parse_ok(const std::string& text) {
  auto r = launcher::parse_settings(text, "/inst/TROVE.INI");
  EXPECT_TRUE(r.settings) << r.error;
  return r.settings ? *r.settings : Settings{};
}

TEST(LauncherSettings, TheDefaultFileFillsTheBlockAtItsOffsets) {
  // The file holds the mark twice, and the first is the target of PRN, so the inner call decides
  // what PRN becomes.
  const Settings s = parse_ok(replace(replace(default_ini(), "@PRINT_TARGET@", "print:lp"), "@PRINT_TARGET@", "print:lp"));
  auto b = platform::EnvironmentBlock::in_memory();
  launcher::fill_block(s, *b);
  EXPECT_EQ(b->at(252), 170);
  EXPECT_EQ(b->at(253), 171);
  // The path table starts at byte 255 with 67 bytes to an entry: 3 for the drive, then 64 for the
  // directory. Entry n thus has its drive at 255 + 67n and its directory at 258 + 67n; entry 7 has
  // its directory at 258 + 469 = 727.
  EXPECT_EQ(b->text(255, 3), "C:");              // MASPATH drive
  EXPECT_EQ(b->text(258, 64), "\\");             // MASPATH directory
  EXPECT_EQ(b->text(255 + 67, 3), "C:");         // DATPATH
  EXPECT_EQ(b->text(258 + 67, 64), "\\DATA\\");
  EXPECT_EQ(b->text(258 + 67 * 7, 64), "\\PAK\\");
  EXPECT_EQ(b->text(1073, 4), "OWL");
  EXPECT_EQ(b->at(1072), 0);                     // chooser
  // A program entry is 101 bytes: the drive at 1077, the directory at 1080 and the file name at
  // 1144, which is 3 + 64 + 34. Entry 1 therefore has its name at 1245 and entry 2 at 1346.
  EXPECT_EQ(b->text(1080, 64), "\\PROGRAMS\\");  // program entry 0
  EXPECT_EQ(b->text(1077 + 101, 3), "C:");       // program entry 1: the form program
  EXPECT_EQ(b->text(1144 + 101, 34), "OWL.EXE");
  EXPECT_EQ(b->text(1144 + 202, 34), "POWL.EXE");
  EXPECT_EQ(b->at(1481 + 9), 0x71);              // colour 9
  EXPECT_EQ(b->at(1677), 1);                     // backup
  // These entries are 8 bytes each: entry 1 is at 1693, entry 2 at 1701 and entry 4 at 1717. The
  // insert mode byte at 1749 comes 64 bytes after the start, so an entry past the eighth would run
  // into it.
  EXPECT_EQ(b->text(1685, 8), "0");              // zero entry 0, form text
  EXPECT_EQ(b->text(1685 + 8, 8), "0");
  EXPECT_EQ(b->text(1685 + 32, 8), "NONE");
  EXPECT_EQ(b->text(1685 + 16, 8), "");
  EXPECT_EQ(b->at(1749), 1);                     // insert mode
  EXPECT_EQ(b->at(1750), 0);                     // no automatic save
  EXPECT_EQ(b->at(1764), 1);                     // addendum overflow
  // The photo folders' directory beside the chain's share of the file.
  EXPECT_EQ(b->photo_drive(), "C:");
  EXPECT_EQ(b->photo_dir(), "\\PHOTOS\\");
  EXPECT_EQ(platform::build_photo_path(*b, "SMITH\\"), "C:\\PHOTOS\\SMITH\\");
  EXPECT_EQ(s.devices.at("PRN").kind, platform::devices::Kind::kPrintCommand);
  // The PDF printer's device: a directory of the installation.
  EXPECT_EQ(s.devices.at("LPT3").kind, platform::devices::Kind::kPdf);
  // A relative target is turned into a host path below the settings file's own directory, not
  // below the directory the launcher was started in.
  EXPECT_EQ(s.devices.at("LPT3").where, "/inst/OUTPUT");
  EXPECT_EQ(s.drives.at('C'), fs::path("/inst"));
}

// The installed file sets no character sets (each device takes its
// default); [device_charsets] names them where a printer wants another.
TEST(LauncherSettings, DeviceCharacterSets) {
  // The second mark is given a different target here because neither device's target matters to
  // the character sets.
  const std::string ini = replace(replace(default_ini(), "@PRINT_TARGET@", "print:lp"), "@PRINT_TARGET@", "null");
  EXPECT_TRUE(parse_ok(ini).device_charsets.empty());
  // Device names and character set names are both matched without regard to case, and the device
  // is stored in capitals: lpt1 becomes the key LPT1. The form utf8 is taken as well as utf-8.
  const Settings s = parse_ok(ini + "\n[device_charsets]\nlpt1 = Latin-1\nCOM1 = pc\nPRN = utf8\n");
  const std::map<std::string, platform::Charset> want{
      {"LPT1", platform::Charset::kLatin1}, {"COM1", platform::Charset::kPc}, {"PRN", platform::Charset::kUtf8}};
  EXPECT_EQ(s.device_charsets, want);
}

TEST(LauncherSettings, ThePhotoFoldersAreUnderMasPathUnlessPhotoPathSaysWhere) {
  const struct {
    std::string paths;
    std::string folder;
  } cases[] = {
      {"MASPATH = C:\\\n", "C:\\PHOTOS\\SMITH\\"},
      {"MASPATH = C:\\SUITE\\\n", "C:\\SUITE\\PHOTOS\\SMITH\\"},
      {"MASPATH = C:\\\nphotopath = D:\\PICS\\\n[drives]\nC = .\nD = pics\n", "D:\\PICS\\SMITH\\"},
      {"MASPATH = C:\\\nPHOTOPATH = 0:\n", "C:\\SMITH\\"},
  };
  for (const auto& c : cases) {
    const Settings s = parse_ok("[paths]\n" + c.paths);
    auto b = platform::EnvironmentBlock::in_memory();
    launcher::fill_block(s, *b);
    EXPECT_EQ(platform::build_photo_path(*b, "SMITH\\"), c.folder) << c.paths;
  }
  const auto bad = launcher::parse_settings("[paths]\nMASPATH = C:\\\nPHOTOPATH = Q:\\P\\\n", "/inst/TROVE.INI");
  EXPECT_EQ(bad.error, "/inst/TROVE.INI line 3: PHOTOPATH: drive Q: is not defined in [drives]");
}

TEST(LauncherSettings, OptionsAndMargins) {
  // Each of these replacements must match the default file's wording exactly, spaces included, or
  // the default stays and the check of that option below fails.
  std::string ini = replace(default_ini(), "file_selector = chooser", "file_selector = INTAKE");
  ini = replace(ini, "top_margin = 0", "top_margin = 2");
  ini = replace(ini, "left_margin = 0", "left_margin = 5");
  ini = replace(ini, "autosave_pages = 0", "autosave_pages = 3");
  ini = replace(ini, "@PRINT_TARGET@", "file:OUTPUT/PRN.PRN");
  ini = replace(ini, "@PRINT_TARGET@", "null");
  const Settings s = parse_ok(ini);
  auto b = platform::EnvironmentBlock::in_memory();
  launcher::fill_block(s, *b);
  // The byte was 0 for the default chooser; a selector of another name makes it 1, and the name
  // itself is then found through file_selector_command, which adds .EXE.
  EXPECT_EQ(b->at(1072), 1);
  // Both margins share one byte, the top one in the high four bits and the left one in the low
  // four: 2 * 16 + 5 = 0x25. This is why a margin may only run from 0 to 15.
  EXPECT_EQ(b->at(1684), 0x25);
  EXPECT_EQ(b->at(1750), 3);
  EXPECT_EQ(s.devices.at("PRN").where, "/inst/OUTPUT/PRN.PRN");
  EXPECT_EQ(launcher::file_selector_command(s), "INTAKE.EXE");
}

TEST(LauncherSettings, BadLinesNameTheFileTheLineAndTheFault) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::string paths = "[paths]\nMASPATH = C:\\\n";
  const Case cases[] = {
      {paths + "[options]\nbackup = perhaps\n", "/inst/TROVE.INI line 4: backup: \"perhaps\" is not yes or no"},
      {paths + "FOOPATH = C:\\\n", "/inst/TROVE.INI line 3: unknown path table entry \"FOOPATH\""},
      {"[colours]\n3 = 1G\n", "/inst/TROVE.INI line 2: colour 3: \"1G\" is not a hexadecimal byte"},
      {"[devices]\nLPT9 = null\n", "/inst/TROVE.INI line 2: unknown device \"LPT9\""},
      {"[devices]\nPRN = carrier-pigeon\n", "/inst/TROVE.INI line 2: device PRN: \"carrier-pigeon\" is not print:, file:, device:, pdf:, screen or null"},
      {"[device_charsets]\nLPT9 = ascii\n", "/inst/TROVE.INI line 2: unknown device \"LPT9\""},
      {"[device_charsets]\nLPT1 = ebcdic\n", "/inst/TROVE.INI line 2: device LPT1: \"ebcdic\" is not utf-8, pc, latin-1 or ascii"},
      {"[options]\ntop_margin = 16\n", "/inst/TROVE.INI line 2: top_margin: \"16\" is not a number from 0 to 15"},
      {"[weather]\nrain = yes\n", "/inst/TROVE.INI line 2: unknown section [weather]"},
      {"just words\n", "/inst/TROVE.INI line 1: the \"=\" between name and value is missing in \"just words\""},
      {"[paths\n", "/inst/TROVE.INI line 1: not a \"name = value\" line or a [section]"},
      // inih would take the drive's ':' for the end of the name.
      {paths + "DATPATH  C:\\DATA\\\n",
       "/inst/TROVE.INI line 3: the \"=\" between name and value is missing in \"DATPATH  C:\\DATA\\\""},
      {paths + "[options]\nbackup yes ; = no\n",
       "/inst/TROVE.INI line 4: the \"=\" between name and value is missing in \"backup yes\""},
      {"[paths]\nMASPATH = Q:\\\n", "/inst/TROVE.INI line 2: MASPATH: drive Q: is not defined in [drives]"},
      {paths + "[programs]\nprint = R:\\POWL.EXE\n[drives]\nC = .\n",
       "/inst/TROVE.INI line 4: print: drive R: is not defined in [drives]"},
      {paths + "[launcher]\nstart_directory = D:\\\n",
       "/inst/TROVE.INI line 4: start_directory: drive D: is not defined in [drives]"},
      {paths + "[options]\nmodule = ../\n",
       "/inst/TROVE.INI line 4: module: \"../\" is not an extension of one to three letters or digits"},
      {paths + "[options]\nmodule = OWLS\n",
       "/inst/TROVE.INI line 4: module: \"OWLS\" is not an extension of one to three letters or digits"},
      {"[options]\nbackup = yes\n", "/inst/TROVE.INI: the [paths] section needs MASPATH"},
      {paths + "[options]\nlocking = sometimes\n", "/inst/TROVE.INI line 4: locking: \"sometimes\" is not yes or no"},
      {paths + "[drives]\nC = .\nshared = C, 9\n",
       "/inst/TROVE.INI line 5: shared: \"C, 9\" is not a list of drive letters"},
      {paths + "[drives]\nC = .\nshared = C S\n", "/inst/TROVE.INI line 5: shared: drive S: is not defined in [drives]"},
      {paths + "[spelling]\nlanguage = ../../tmp/x\n",
       "/inst/TROVE.INI line 4: language: \"../../tmp/x\" is not a dictionary name such as en_US (or none)"},
      {paths + "[spelling]\nlanguage =\n",
       "/inst/TROVE.INI line 4: language: \"\" is not a dictionary name such as en_US (or none)"},
      {paths + "[spelling]\ndictionary = en_US\n", "/inst/TROVE.INI line 4: unknown spelling setting \"dictionary\""},
  };
  // The messages are compared whole, because they are what a user has to find the fault with. A
  // refused text must also give no settings, not partly filled ones.
  for (const auto& c : cases) {
    const auto r = launcher::parse_settings(c.text, "/inst/TROVE.INI");
    EXPECT_FALSE(r.settings) << c.text;
    EXPECT_EQ(r.error, c.error);
  }
}

// The paths of the settings are DOS paths as the programs build on them: a
// directory without its closing backslash would run into the file name
// (C:\DATASMITH.OWL), and a NUL or a byte beyond ASCII is no DOS path.
TEST(LauncherSettings, PathsOfTheWrongShapeStopWithTheLineAndWhatIsWrong) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::string error;
  };
  const std::string paths = "[paths]\nMASPATH = C:\\\n";
  // Characters are counted from 1: "DATPATH = C:\DA" is 15 characters, so the NUL after it is
  // character 16. The texts with a NUL need the s suffix, since a string made from a plain literal
  // would end at the NUL and the case would test something else. For a program the message about a
  // bad byte quotes the directory without the file name. A doubled backslash is reported as an
  // empty directory name.
  const Case cases[] = {
      {paths + "DATPATH = C:\\DATA\n",
       "/inst/TROVE.INI line 3: DATPATH: \"C:\\DATA\" does not end in a backslash (C:\\DATA\\)"},
      {paths + "DATPATH = \\DATA\\REVIEWS\n",
       "/inst/TROVE.INI line 3: DATPATH: \"\\DATA\\REVIEWS\" does not end in a backslash (\\DATA\\REVIEWS\\)"},
      {paths + "DATPATH = C:\\DA\0TA\\\n"s, "/inst/TROVE.INI line 3: a NUL byte at character 16 (the file is not text)"},
      {"; a comment\0\n"s + paths, "/inst/TROVE.INI line 1: a NUL byte at character 12 (the file is not text)"},
      {paths + "DATPATH = C:\\D\xC3\x84TA\\\n",
       "/inst/TROVE.INI line 3: DATPATH: \"C:\\D\xC3\x84TA\\\" has a byte that is not ASCII (0xC3)"},
      {paths + "DATPATH = C:\\DA\tTA\\\n",
       "/inst/TROVE.INI line 3: DATPATH: \"C:\\DA\tTA\\\" has a control byte (0x09)"},
      {paths + "DATPATH = C:/DATA/\n", "/inst/TROVE.INI line 3: DATPATH: \"C:/DATA/\" has a / where DOS paths have a \\"},
      {paths + "DATPATH = C:\\REVIEWS2024\\\n",
       "/inst/TROVE.INI line 3: DATPATH: \"C:\\REVIEWS2024\\\": \"REVIEWS2024\" is not a DOS directory name (up to 8 "
       "letters or digits, then a period and up to 3 more)"},
      {paths + "DATPATH = C:\\DATA\\\\\n",
       "/inst/TROVE.INI line 3: DATPATH: \"C:\\DATA\\\\\": \"\" is not a DOS directory name (up to 8 letters or "
       "digits, then a period and up to 3 more)"},
      {paths + "DATPATH = C:\\DA*\\\n",
       "/inst/TROVE.INI line 3: DATPATH: \"C:\\DA*\\\": \"DA*\" is not a DOS directory name (up to 8 letters or "
       "digits, then a period and up to 3 more)"},
      {paths + "DATPATH = 1:\\DATA\\\n", "/inst/TROVE.INI line 3: DATPATH: \"1:\\DATA\\\" does not begin with a drive such as C:"},
      {paths + "DATPATH = C:D:\\\n", "/inst/TROVE.INI line 3: DATPATH: \"C:D:\\\" is not a drive and a directory"},
      {paths + "[programs]\nsuite = C:\\PROGRAMS\n",
       "/inst/TROVE.INI line 4: suite: \"C:\\PROGRAMS\" does not end in a backslash (C:\\PROGRAMS\\)"},
      {paths + "[programs]\nform = C:\\PROGRAMS\\OWLFORMS1.EXE\n",
       "/inst/TROVE.INI line 4: form: \"C:\\PROGRAMS\\OWLFORMS1.EXE\": \"OWLFORMS1.EXE\" is not a DOS file name"},
      {paths + "[programs]\nprint = C:\\PR\xC3\x96GS\\POWL.EXE\n",
       "/inst/TROVE.INI line 4: print: \"C:\\PR\xC3\x96GS\\\" has a byte that is not ASCII (0xC3)"},
      {paths + "[launcher]\nstart_directory = C:\\D\xC3\x84TA\n",
       "/inst/TROVE.INI line 4: start_directory: \"C:\\D\xC3\x84TA\" has a byte that is not ASCII (0xC3)"},
  };
  for (const auto& c : cases) {
    const auto r = launcher::parse_settings(c.text, "/inst/TROVE.INI");
    EXPECT_FALSE(r.settings) << c.text;
    EXPECT_EQ(r.error, c.error);
  }
  // The block holds 63 characters of a directory.
  std::string deep;
  // Seven times a backslash and eight letters is 63 characters, and the closing backslash makes
  // 64, one too many. Dropping the leading backslash below gives 62 + 1 = 63, which just fits, so
  // the two cases stand on either side of the limit.
  for (int i = 0; i < 7; ++i) deep += "\\AAAAAAAA";
  auto r = launcher::parse_settings(paths + "DATPATH = C:" + deep + "\\\n", "/inst/TROVE.INI");
  EXPECT_EQ(r.error, "/inst/TROVE.INI line 3: DATPATH: the directory of \"C:" + deep + "\\\" is longer than 63 characters");
  r = launcher::parse_settings(paths + "DATPATH = C:" + deep.substr(1) + "\\\n", "/inst/TROVE.INI");
  EXPECT_TRUE(r.settings) << r.error;

  // The shapes a path may have: a drive and a directory, either alone, "0:"
  // for MASPATH's, or nothing for the current ones.
  const Settings s = parse_ok(paths + "DATPATH = 0:\nDEFPATH =\nDOCPATH = C:\nPIMPATH = \\SKETCH\\\n"
                                      "ADDPATH = 0:\\ADDENDA\\\nTEXTPATH = c:\\text\\old.1\\\n"
                                      "[programs]\nform = OWL.EXE\nprint = C:POWL.EXE\nother =\n"
                                      "[launcher]\nstart_directory = C:\\DATA\n");
  // A lone 0: is kept as the directory itself rather than being resolved to MASPATH's while
  // parsing; the text 0: is what ends up in the settings.
  EXPECT_EQ(s.paths[platform::DATPATH].directory, "0:");
  EXPECT_EQ(s.paths[platform::DOCPATH].drive, "C:");
  // A drive alone leaves the directory empty, which means the current directory of that drive and
  // is not the same as its root, a single backslash.
  EXPECT_EQ(s.paths[platform::DOCPATH].directory, "");
  // Paths are stored in capitals whatever case the file uses, and a directory name may have an
  // extension.
  EXPECT_EQ(s.paths[platform::TEXTPATH].directory, "\\TEXT\\OLD.1\\");
  // Index 2 is the print setting, in the same order as the block's program entries. C:POWL.EXE has
  // a drive but no directory, and is split at the colon.
  EXPECT_EQ(s.programs[2].drive, "C:");
  EXPECT_EQ(s.programs[2].name, "POWL.EXE");
}

TEST(LauncherSettings, SharedDrivesAndLocking) {
  // The letters of shared may be in either case and are separated by commas or blanks. They must
  // be defined as drives, as the refused "C S" above shows. The parser does not ask whether
  // /office exists; load_settings checks the directories.
  Settings s = parse_ok("[paths]\nMASPATH = C:\\\n[drives]\nC = .\nS = /office\nshared = s, c\n");
  EXPECT_EQ(s.shared_drives, (std::set<char>{'C', 'S'}));
  EXPECT_TRUE(s.locking);  // by default
  // A fresh parse carries nothing over from the one before, so the shared drives are empty again.
  s = parse_ok("[paths]\nMASPATH = C:\\\n[options]\nlocking = no\n");
  EXPECT_TRUE(s.shared_drives.empty());
  EXPECT_FALSE(s.locking);
  // The installation's own file says both, as they are by default.
  const Settings d = parse_ok(replace(replace(default_ini(), "@PRINT_TARGET@", "null"), "@PRINT_TARGET@", "null"));
  // The default file is checked on its own because a value written in it would override the
  // parser's default; the two have to agree.
  EXPECT_TRUE(d.shared_drives.empty());
  EXPECT_TRUE(d.locking);
}

// The value is a dictionary's name and not a path. A name may have a third part, as de_DE_frami
// does, and none is kept as that word for the spelling check to act on, not turned into an empty
// string.
TEST(LauncherSettings, TheSpellingLanguage) {
  EXPECT_EQ(parse_ok("[paths]\nMASPATH = C:\\\n").spelling_language, "en_US");  // by default
  EXPECT_EQ(parse_ok("[paths]\nMASPATH = C:\\\n[spelling]\nlanguage = de_DE_frami\n").spelling_language, "de_DE_frami");
  EXPECT_EQ(parse_ok("[paths]\nMASPATH = C:\\\n[spelling]\nlanguage = none\n").spelling_language, "none");
  const Settings d = parse_ok(replace(replace(default_ini(), "@PRINT_TARGET@", "null"), "@PRINT_TARGET@", "null"));
  EXPECT_EQ(d.spelling_language, "en_US");
}

TEST(LauncherSettings, DrivesThatAreDefinedAnywhereInTheFileAndShortModules) {
  const Settings s = parse_ok("[paths]\nMASPATH = C:\\\nDATPATH = Q:\\DATA\\\n[options]\nmodule = ab\n"
                              "[drives]\nC = .\nQ = /q\n");
  // DATPATH uses Q: before the [drives] section defines it, so a drive can only be judged once the
  // whole file has been read.
  EXPECT_EQ(s.paths[platform::DATPATH].drive, "Q:");
  // A module extension may be shorter than three characters and is stored in capitals.
  EXPECT_EQ(s.module, "AB");
  // A file that starts with a byte order mark, with CR LF line ends.
  EXPECT_EQ(parse_ok("\xEF\xBB\xBF[paths]\r\nMASPATH = C:\\\r\n").paths[platform::MASPATH].directory, "\\");
}

TEST(LauncherSettings, ADriveWhoseDirectoryIsMissingIsNamedWithItsLine) {
  owl_test::TempDir dir{"settings"};
  owl_test::write_file(dir / "TROVE.INI", "[paths]\nMASPATH = C:\\\n[drives]\nC = nonexist\n");
  const auto r = launcher::load_settings(dir / "TROVE.INI");
  EXPECT_FALSE(r.settings);
  EXPECT_EQ(r.error, (dir / "TROVE.INI").string() + " line 4: drive C: the directory " + (dir / "nonexist").string() +
                         " does not exist");
  // The same file with "." loads, which shows that the missing directory was the one thing wrong
  // with it.
  owl_test::write_file(dir / "TROVE.INI", "[paths]\nMASPATH = C:\\\n[drives]\nC = .\n");
  EXPECT_TRUE(launcher::load_settings(dir / "TROVE.INI").settings);
}

TEST(LauncherSettings, ProgramAndDirectoryPaths) {
  // The split gives capitals and leaves the closing backslash with the directory, so that drive,
  // directory and name put together are the path again.
  auto p = launcher::split_program_path("c:\\progs\\owl.exe");
  EXPECT_EQ(p.drive, "C:");
  EXPECT_EQ(p.directory, "\\PROGS\\");
  EXPECT_EQ(p.name, "OWL.EXE");
  auto d = launcher::split_directory("0:");
  EXPECT_EQ(d.drive, "0:");
  EXPECT_EQ(d.directory, "0:");
  d = launcher::split_directory("");
  EXPECT_EQ(d.drive, "");
  EXPECT_EQ(d.directory, "");
  d = launcher::split_directory("0:\\DATA\\");
  EXPECT_EQ(d.drive, "0:");
  EXPECT_EQ(d.directory, "\\DATA\\");
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* b : {"owl", "powl"}) owl_test::write_file(bin_ / b, "#!/bin/sh\n");
  }
  // Must be declared before bin_, which is built from it: members are initialised in the order of
  // their declaration.
  owl_test::TempDir dir_{"install"};
  const fs::path bin_ = dir_ / "bin";
};

TEST_F(InstallTest, LaysOutAWorkingInstallationAndRefusesToOverwriteIt) {
  const fs::path inst = dir_ / "suite";
  const auto r = launcher::init_installation(inst, bin_);
  ASSERT_TRUE(r.ok) << r.message;
  for (const char* d : {"DATA", "DEFAULTS", "DOCS", "SKETCH", "ADDENDA", "TEXT", "PAK", "COM", "COPY", "ARCHIVE",
                        "PHOTOS"})
    EXPECT_TRUE(fs::is_directory(inst / d)) << d;
  EXPECT_TRUE(fs::is_symlink(inst / "PROGRAMS" / "OWL.EXE"));
  // The link holds an absolute path. A relative one would be read from PROGRAMS, where the link
  // stands, and would not lead to the binary.
  EXPECT_EQ(fs::read_symlink(inst / "PROGRAMS" / "POWL.EXE"), fs::absolute(bin_ / "powl"));
  EXPECT_TRUE(fs::exists(inst / "OWL_MAP.FMI"));
  // The spelling check's word list: the form's own words and appraisal terms.
  const std::string words = owl_test::slurp(inst / "DOCS" / "WORDS.TXT");
  // With a line end on both sides a word is found only as a whole line, not as a part of a longer
  // word.
  for (const char* w : {"\ncomparables\n", "\nGLA\n", "\nborrower\n", "\nappraiser's\n"})
    EXPECT_NE(words.find(w), std::string::npos) << w;
  // Loading the new file shows that its print targets were filled in with something the parser
  // accepts and that its drives lead to directories that exist.
  const auto loaded = launcher::load_settings(inst / "TROVE.INI");
  ASSERT_TRUE(loaded.settings) << loaded.error;

  // A report in the installation survives a second init.
  std::ofstream(inst / "DATA" / "SMITH.OWL") << "review";
  // The added line is a comment, so the file still holds valid settings. Both streams are
  // temporaries that are closed, and so written out, at the end of their statements, before the
  // second init looks at the files.
  std::ofstream(inst / "TROVE.INI", std::ios::app) << "; mine\n";
  const auto again = launcher::init_installation(inst, bin_);
  EXPECT_FALSE(again.ok);
  EXPECT_NE(again.message.find("already holds an installation"), std::string::npos);
  std::ifstream report(inst / "DATA" / "SMITH.OWL");
  std::string text;
  std::getline(report, text);
  EXPECT_EQ(text, "review");
}

TEST(InstallPrintQueue, TheCommandFitsTheSheetAndNamesTheJob) {
  // The job's name is left as {job} in the target, to be filled in when something is printed. The
  // two commands differ in the option that takes it: -t for lp and -J for lpr. Without a queue
  // command the output goes to a file instead.
  EXPECT_EQ(launcher::print_queue_target("lp"), "print:lp -o cpi=12 -o lpi=8 -t {job}");
  EXPECT_EQ(launcher::print_queue_target("lpr"), "print:lpr -o cpi=12 -o lpi=8 -J {job}");
  EXPECT_EQ(launcher::print_queue_target(""), "file:OUTPUT/PRN.PRN");
}

TEST(InstallPrintQueue, TheQueuesPrinterMovesToTheHeadOfThePrinterTable) {
  const std::string head = "V 071387\n  comment\n";
  // The definitions are numbered by their place, and the second is the one whose device line is T
  // PRN. That line decides which N line of the head has to move; the definitions themselves stay
  // where they are.
  const std::string rest =
      "*\nT F\nT 1\n*\n"
      "T Print to file\nT C:\\OUTPUT\\OWLPRINT.TXT\nC\nN 88 0 0 0\n*\n"
      "  Definition 2\nT System print queue\nT PRN\nC\nN 88 0 3 0\n*\n"
      "T PDF\nT C:\\OUTPUT\\PDF\nC\nN 88 0 3 0\n*\n*\nT Plain\n*\n";
  // The table's order is 1, 2, 3, closed by the line of zeros. After the change it is 2, 1, 3: the
  // queue's line is lifted out and the others keep their order, with a note put in above them.
  const std::string pcd = head + "N 1 0 0 1\nN 2 0 0 3\nN 3 0 0 3\nN 0 0 0 0\n" + rest;
  EXPECT_EQ(launcher::queue_printer_first(pcd),
            head + "  trove init found a system print queue: its printer (definition 2) is\n"
                   "  listed first here, so it is printer 1.\n"
                   "N 2 0 0 3\nN 1 0 0 1\nN 3 0 0 3\nN 0 0 0 0\n" + rest);
  // Already first, or no queue: the file as it stands.
  const std::string first = head + "N 2 0 0 3\nN 1 0 0 1\n" + rest;
  EXPECT_EQ(launcher::queue_printer_first(first), first);
  std::string no_queue = pcd;
  // Five characters, "T PRN", give way to another device, so no definition prints to PRN any
  // longer and there is nothing to move. The text must come back without the note as well.
  no_queue.replace(no_queue.find("T PRN"), 5, "T LPT2");
  EXPECT_EQ(launcher::queue_printer_first(no_queue), no_queue);
}

// The loop, with programs played by a script instead of processes.
class LoopTest : public InstallTest {
 protected:
  // One program of the script: what the launcher is expected to run, how the run turns out, and
  // what the program leaves in the block for the launcher to act on next.
  struct Step {
    std::string expect;   // the command line the launcher must run
    bool started = true;
    int code = 0;
    std::string command;  // what the "program" leaves in the command buffer
    std::string ret;      // and in the return command buffer ("-": leave it)
    std::string leaves_in = {};  // the directory the "program" leaves current ("": none handed back)
    std::string starts_in = {};  // the directory it must start in ("": any)
  };

  // messages: the exit message each step leaves (none for the steps after).
  int run(std::optional<std::string> first, std::vector<Step> steps, std::vector<std::string> messages = {}) {
    // The installation is laid out on the first call only, so a test can call run twice. The check
    // looks for TROVE.INI and not for the directory, so a test may put a directory of its own into
    // suite beforehand.
    const fs::path inst = dir_ / "suite";
    if (!fs::exists(inst / "TROVE.INI")) {
      EXPECT_TRUE(launcher::init_installation(inst, bin_).ok);
    }
    auto loaded = launcher::load_settings(inst / "TROVE.INI");
    launcher::RunOptions o;
    o.command_line = std::move(first);
    o.say = [this](const std::string& m) { said_.push_back(m); };
    o.wait = [] {};
    o.last_message = [this](const std::string& m) { last_words_.push_back(m); };
    // Counts the steps used up. It is shared with the function below and compared with the
    // script's length at the end.
    std::size_t i = 0;
    o.run = [&](const std::string& line) {
      platform::programs::Result r;
      EXPECT_LT(i, steps.size()) << "ran more than expected: " << line;
      // A run beyond the script has already failed the test; returning here keeps the index inside
      // the steps.
      if (i >= steps.size()) return r;
      const Step& s = steps[i++];
      EXPECT_EQ(line, s.expect);
      // The scripted program runs inside the launcher's own process, so it reaches the block
      // through the launcher's link.
      auto* b = platform::block_link();
      EXPECT_NE(b, nullptr);
      EXPECT_EQ(b->text(0, 126), "");  // the buffer is cleared before each run
      if (!s.starts_in.empty()) {
        EXPECT_EQ(platform::dos::getcwd(), s.starts_in) << line;
      }
      r.started = s.started;
      r.exit_code = s.code;
      // 2 is DOS's "file not found".
      r.dos_error = s.started ? 0 : 2;
      EXPECT_EQ(b->exit_message(), "");  // and so is the last exit message
      if (s.started) {
        // A program that did not start leaves nothing, so the buffers stay as the launcher
        // prepared them.
        b->set_text(0, 126, s.command);
        if (s.ret != "-") b->set_text(126, 126, s.ret);
        // i has already moved past this step, so messages[i - 1] is this step's own message. A
        // step without one writes an empty message.
        b->set_exit_message(i <= messages.size() ? messages[i - 1] : "");
      }
      if (s.started && !s.leaves_in.empty()) {
        // The program is a process of its own: what it makes current is
        // not the launcher's until it is handed back.
        const std::string before = platform::dos::getcwd();
        platform::dos::change_directory(s.leaves_in);
        platform::hand_back_current_directories(*b);
        // Going back matters: if the change stayed in force, the next step would start in the
        // right place even if the launcher ignored what was handed back, and starts_in would prove
        // nothing.
        platform::dos::change_directory(before);
      }
      return r;
    };
    const int code = launcher::run_launcher(*loaded.settings, o);
    // Together with the check inside the run function this pins the length of the chain: it ended
    // neither too early nor too late.
    EXPECT_EQ(i, steps.size());
    return code;
  }
  // What the launcher said through say, and below it the exit messages it showed, both gathered
  // over all runs of one test.
  std::vector<std::string> said_;
  std::vector<std::string> last_words_;
};

TEST_F(LoopTest, AChainRunsUntilAProgramLeavesNothing) {
  // The first program leaves the next command and a return command, the second leaves a command,
  // and the third leaves nothing. That ends the chain, and the launcher returns the last program's
  // code, 3. The return command from the first step is not run after it.
  EXPECT_EQ(run("OWL SMITH.OWL", {{"OWL SMITH.OWL", true, 0, "C:\\PROGRAMS\\POWL.EXE SMITH.OWL", "C:\\PROGRAMS\\OWL.EXE SMITH.OWL"},
                                  {"C:\\PROGRAMS\\POWL.EXE SMITH.OWL", true, 0, "C:\\PROGRAMS\\OWL.EXE SMITH.OWL", "-"},
                                  {"C:\\PROGRAMS\\OWL.EXE SMITH.OWL", true, 3, "", "-"}}),
            3);
}

TEST_F(InstallTest, ARunThatThrowsLeavesTheLinkAndTheVariableAsTheyWere) {
  const fs::path inst = dir_ / "suite";
  ASSERT_TRUE(launcher::init_installation(inst, bin_).ok);
  const auto loaded = launcher::load_settings(inst / "TROVE.INI");
  auto outer = platform::EnvironmentBlock::in_memory();
  // Stands for a launcher that was itself started under another one: a link and a variable are
  // already set and belong to someone else.
  platform::set_block_link(outer.get());
  ::setenv(platform::kBlockVariable, "/outer/block", 1);
  launcher::RunOptions o;
  o.command_line = "OWL SMITH.OWL";
  o.say = [](const std::string&) {};
  o.wait = [] {};
  std::string during;
  o.run = [&](const std::string&) -> platform::programs::Result {
    // Taken down during the run, to show that the launcher did set its own block and variable;
    // otherwise finding the outer ones afterwards would say nothing about putting them back.
    during = std::getenv(platform::kBlockVariable);
    EXPECT_NE(platform::block_link(), outer.get());
    throw std::runtime_error("the run went wrong");
  };
  EXPECT_THROW(launcher::run_launcher(*loaded.settings, o), std::runtime_error);
  EXPECT_NE(during, "/outer/block");
  EXPECT_EQ(platform::block_link(), outer.get());
  EXPECT_STREQ(std::getenv(platform::kBlockVariable), "/outer/block");
  // The outer block dies with this test, so the link has to be cleared or later tests would find a
  // pointer to a block that is gone.
  platform::set_block_link(nullptr);
  ::unsetenv(platform::kBlockVariable);
}

TEST_F(LoopTest, AMissingProgramIsReportedAndTheReturnCommandRuns) {
  // The second program cannot be started, so the launcher reports it and falls back on the return
  // command that the first program left. The chain then ends normally with the last program's 0,
  // not with a failure.
  EXPECT_EQ(run("OWL SMITH.OWL", {{"OWL SMITH.OWL", true, 0, "C:\\PROGRAMS\\OPTREAD.EXE /i:x", "OWL.EXE SMITH.OWL"},
                                  {"C:\\PROGRAMS\\OPTREAD.EXE /i:x", false, 0, "", "-"},
                                  {"OWL.EXE SMITH.OWL", true, 0, "", "-"}}),
            0);
  ASSERT_EQ(said_.size(), 1u);
  EXPECT_NE(said_[0].find("cannot start C:\\PROGRAMS\\OPTREAD.EXE"), std::string::npos);
}

TEST_F(LoopTest, AForeignProgramThatLeavesNothingIsFollowedByTheReturnCommand) {
  // The print program chains to a program that knows nothing of the
  // buffers; the launcher brings the print program back, once.
  EXPECT_EQ(run("POWL SMITH.OWL", {{"POWL SMITH.OWL", true, 0, "FOREIGN.EXE", "POWL.EXE SMITH.OWL J0"},
                                   {"FOREIGN.EXE", true, 0, "", "-"},
                                   {"POWL.EXE SMITH.OWL J0", true, 0, "", "-"}}),
            0);
}

TEST_F(LoopTest, AReturnCommandOfferedAndNotRenewedIsNotRunLater) {
  // The return command is offered in the first step, but the print program leaves a command of its
  // own, so the offer lapses. When the chooser leaves nothing two steps later, the chain ends
  // instead of going back to OWL.EXE.
  EXPECT_EQ(run("OWL SMITH.OWL", {{"OWL SMITH.OWL", true, 0, "POWL.EXE SMITH.OWL", "OWL.EXE SMITH.OWL"},
                                  {"POWL.EXE SMITH.OWL", true, 0, "OWL.EXE SMITH.OWL", "-"},
                                  {"OWL.EXE SMITH.OWL", true, 0, "chooser.exe", "-"},
                                  {"chooser.exe", true, 0, "", "-"}}),
            0);
}

TEST_F(LoopTest, AMissingFirstProgramEndsWithAFailure) {
  // There is no return command to fall back on here. The 1 is the launcher's own, since the step's
  // code is 0.
  EXPECT_EQ(run("NOSUCH", {{"NOSUCH", false, 0, "", "-"}}), 1);
}

TEST_F(LoopTest, WithoutACommandTheFileSelectorComesBackUntilItLeavesNothing) {
  // The names in capitals are the launcher's own starts of the selector; chooser.exe in small
  // letters is a command a program left. After B.OWL nothing is left, so the launcher brings the
  // selector back, and the 1 of that program is forgotten. The selector leaving nothing is what
  // ends the loop, with 0.
  EXPECT_EQ(run(std::nullopt, {{"CHOOSER.EXE", true, 0, "C:\\PROGRAMS\\OWL.EXE A.OWL", ""},
                               {"C:\\PROGRAMS\\OWL.EXE A.OWL", true, 0, "chooser.exe", ""},
                               {"chooser.exe", true, 0, "C:\\PROGRAMS\\OWL.EXE B.OWL", ""},
                               {"C:\\PROGRAMS\\OWL.EXE B.OWL", true, 1, "", ""},
                               {"CHOOSER.EXE", true, 0, "", ""}}),
            0);
}

// A program a signal ended is reported by its name and the signal's number
// and name, with what the program said as it ended (what became of the
// unsaved work), before the next program can say anything. With a terminal
// the launcher waits for RETURN and goes on as after any other end; without
// one the chain ends with 128 + the signal.
TEST_F(InstallTest, AProgramEndedByASignalIsReported) {
  const fs::path inst = dir_ / "suite";
  ASSERT_TRUE(launcher::init_installation(inst, bin_).ok);
  const auto loaded = launcher::load_settings(inst / "TROVE.INI");
  ASSERT_TRUE(loaded.settings) << loaded.error;
  constexpr const char* kProgramSaid = "Unsaved work could not be kept in C:\\DATA\\SMITH.OWR (Disk full).";
  // The program's own words; that the signal ended it is not said twice.
  const std::string generic = "Ended by signal 9 (Killed).";
  // Each kind of message is tried with and without a terminal. The generic text repeats what the
  // launcher says about the signal, so it must not be shown; the program's own words must be.
  const std::vector<std::pair<std::string, bool>> cases = {
      {kProgramSaid, true}, {kProgramSaid, false}, {generic, true}, {generic, false}};
  for (const auto& [program_said, terminal] : cases) {
    std::vector<std::string> said, ran, last_words;
    int waits = 0;
    launcher::RunOptions o;
    o.command_line = "OWL SMITH.OWL";
    o.say = [&](const std::string& m) { said.push_back(m); };
    // The number of waits so far is added to each message, so "after 0" proves that it was shown
    // before the launcher waited for RETURN.
    o.last_message = [&](const std::string& m) { last_words.push_back(m + " after " + std::to_string(waits)); };
    o.wait = [&] { ++waits; };
    o.has_terminal = [terminal = terminal] { return terminal; };
    o.run = [&](const std::string& line) {
      ran.push_back(line);
      platform::programs::Result r;
      r.started = true;
      // Only the first program is ended by the signal. It still leaves a command, which tells the
      // two modes apart: with a terminal POWL is run next, without one it must not be.
      if (ran.size() == 1) {
        r.abnormal = true;
        r.signal = 9;
        r.exit_code = 128 + 9;
        platform::block_link()->set_text(platform::block::kCommand, platform::block::kCommandBytes, "POWL SMITH.OWL");
        platform::block_link()->set_exit_message(program_said);
      }
      return r;
    };
    const int code = launcher::run_launcher(*loaded.settings, o);
    ASSERT_EQ(said.size(), 1u) << terminal;
    EXPECT_EQ(said[0], "OWL.EXE was ended by signal 9 (Killed).");
    // Said before the wait, and once.
    const std::vector<std::string> words =
        program_said == kProgramSaid ? std::vector<std::string>{program_said + " after 0"} : std::vector<std::string>{};
    EXPECT_EQ(last_words, words) << terminal << program_said;
    if (terminal) {
      EXPECT_EQ(waits, 1);
      EXPECT_EQ(ran, (std::vector<std::string>{"OWL SMITH.OWL", "POWL SMITH.OWL"}));
      EXPECT_EQ(code, 0);
    } else {
      // Without a terminal nobody could press RETURN, so there is no wait, and the code is 128 + 9
      // = 137.
      EXPECT_EQ(waits, 0);
      EXPECT_EQ(ran, (std::vector<std::string>{"OWL SMITH.OWL"}));
      EXPECT_EQ(code, 128 + 9);
    }
  }
}

// What the programs run or obey comes only from files that no one but
// their owner can change: the launcher names each place others can change
// and the command that mends it, and starts nothing.
TEST_F(InstallTest, SettingsScriptsPrintersAndProgramsOthersCanChangeAreRefused) {
  struct Case {
    const char* what;
    fs::path loosened;  // below the installation
  };
  const Case cases[] = {
      {"the settings", "TROVE.INI"},
      {"a print script", "PAK/OWL-C.PAK"},
      {"the printer definitions", "PAK/dorv.pcd"},
      {"a program", "PROGRAMS/OWL.EXE"},  // its binary, through the link
      {"the print scripts' directory", "PAK"},
      {"the installation itself", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new installation for each case, so that the place loosened is the only one the launcher
    // can name and the list of messages is exact.
    owl_test::TempDir dir{"refused"};
    const fs::path inst = dir / "suite";
    ASSERT_TRUE(launcher::init_installation(inst, bin_).ok);
    const auto loaded = launcher::load_settings(inst / "TROVE.INI");
    ASSERT_TRUE(loaded.settings) << loaded.error;
    // The message names the real path. For PROGRAMS/OWL.EXE this follows the link to the binary in
    // bin_, outside the installation, and for "." it drops the dot.
    const fs::path loose = fs::canonical(inst / c.loosened);
    // Done after the settings were loaded without complaint, so it is run_launcher that has to
    // notice.
    fs::permissions(loose, fs::perms::others_write, fs::perm_options::add);
    std::vector<std::string> said;
    bool ran = false;
    launcher::RunOptions o;
    o.command_line = "OWL SMITH.OWL";
    o.say = [&](const std::string& m) { said.push_back(m); };
    o.run = [&](const std::string&) {
      ran = true;
      return platform::programs::Result{};
    };
    EXPECT_EQ(launcher::run_launcher(*loaded.settings, o), 1);
    EXPECT_FALSE(ran);
    // The whole list is compared: one line for the one place, and the command that mends it, to be
    // run as the owner, who is the user running the test.
    EXPECT_EQ(said, (std::vector<std::string>{
                        "others can change what the programs would run or obey, so nothing was started:",
                        "  " + loose.string() + ": everyone may write it",
                        "Settings, print scripts, printer definitions and programs must be writable by their owner alone.",
                        "To mend it:",
                        "  as " + std::string(::getpwuid(::geteuid())->pw_name) + ": chmod o-w " + loose.string()}));
    // bin_ is shared by the cases, unlike the installation. Left writable, the binary would be
    // reported again in the cases that follow.
    fs::permissions(loose, fs::perms::others_write, fs::perm_options::remove);
  }
}

TEST(LauncherMessages, AProgramEndedByASignal) {
  // The program is named without its directory and arguments. The signals' names are the system's
  // own texts for these numbers.
  const std::pair<int, const char*> cases[] = {
      {9, "Killed"}, {11, "Segmentation fault"}, {25, "File size limit exceeded"}, {1, "Hangup"}};
  for (const auto& [signal, name] : cases)
    EXPECT_EQ(launcher::ended_by_signal("C:\\PROGRAMS\\OWL.EXE SMITH.OWL", signal),
              "OWL.EXE was ended by signal " + std::to_string(signal) + " (" + name + ").");
}

// On the PC the current directory outlived a program: the sketch program
// starts in the directory the form program made current, and so does the
// form program that comes back after it.
TEST_F(LoopTest, EachProgramStartsWhereThePreviousOneLeftOff) {
  // The directory must be there before the first step makes it current. It creates suite without a
  // TROVE.INI, so run still lays out the installation around it.
  fs::create_directories(dir_ / "suite" / "APEX");
  EXPECT_EQ(run("OWL SMITH.OWL", {{"OWL SMITH.OWL", true, 0, "\\APEX\\APEX.EXE SMITH._OW", "OWL.EXE SMITH.OWL APEX",
                                   "C:\\APEX", "C:\\"},
                                  {"\\APEX\\APEX.EXE SMITH._OW", true, 0, "", "-", "", "C:\\APEX"},
                                  {"OWL.EXE SMITH.OWL APEX", true, 0, "", "-", "C:\\", "C:\\APEX"}}),
            0);
}

TEST_F(LoopTest, AProgramOutOfKeysEndsTheChainWithItsCode) {
  // The form program hands over to the file selector, which has no key to
  // read: nothing after it runs, in either mode of the launcher.
  EXPECT_EQ(run("OWL SMITH.OWL", {{"OWL SMITH.OWL", true, 0, "chooser.exe", ""},
                                  {"chooser.exe", true, platform::kOutOfKeysExitCode, "C:\\PROGRAMS\\OWL.EXE A.OWL", ""}}),
            platform::kOutOfKeysExitCode);
  // Without a first command, a selector that leaves nothing would normally end the loop with 0, so
  // its code has to be looked at before that rule applies.
  EXPECT_EQ(run(std::nullopt, {{"CHOOSER.EXE", true, platform::kOutOfKeysExitCode, "", ""}}),
            platform::kOutOfKeysExitCode);
}

TEST_F(LoopTest, TheLastProgramsExitMessageIsShownAtTheEnd) {
  EXPECT_EQ(run("OWL SMITH.OWL", {{"OWL SMITH.OWL", true, 0, "POWL.EXE SMITH.OWL", ""},
                                  {"POWL.EXE SMITH.OWL", true, 0, "", ""}},
                {"Loading Print Program...", "Loading Previous Program..."}),
            0);
  // Only the last program's message is shown; that of the first was about a program that has since
  // come and gone.
  EXPECT_EQ(last_words_, std::vector<std::string>{"Loading Previous Program..."});
  // A program that leaves none shows none, not the one before it.
  last_words_.clear();
  // One message for two steps: the second program leaves none, and the first one's must not be
  // shown in its place.
  run("OWL SMITH.OWL", {{"OWL SMITH.OWL", true, 0, "FOREIGN.EXE", ""}, {"FOREIGN.EXE", true, 0, "", ""}}, {"Loading..."});
  EXPECT_TRUE(last_words_.empty());
}

TEST_F(LoopTest, AStartDirectoryThatIsNotThereIsNamedWithTheFileAndLine) {
  const fs::path inst = dir_ / "suite";
  ASSERT_TRUE(launcher::init_installation(inst, bin_).ok);
  std::string ini = owl_test::slurp(inst / "TROVE.INI");
  const std::string setting = "start_directory = C:\\";
  ini.replace(ini.find(setting), setting.size(), setting + "NOPE\\");
  owl_test::write_file(inst / "TROVE.INI", ini);
  const auto loaded = launcher::load_settings(inst / "TROVE.INI");
  ASSERT_TRUE(loaded.settings) << loaded.error;
  launcher::RunOptions o;
  o.command_line = "OWL";
  o.say = [this](const std::string& m) { said_.push_back(m); };
  o.run = [](const std::string&) { return platform::programs::Result{}; };
  EXPECT_EQ(launcher::run_launcher(*loaded.settings, o), 1);
  // The line is taken from the settings rather than written here, so the default file may grow or
  // shrink without breaking the test; being above 0 shows that it was recorded.
  const int line = loaded.settings->start_directory_line;
  EXPECT_GT(line, 0);
  EXPECT_EQ(said_, std::vector<std::string>{(inst / "TROVE.INI").string() + " line " + std::to_string(line) +
                                            ": the start directory C:\\NOPE\\ does not exist"});
}

}  // namespace
