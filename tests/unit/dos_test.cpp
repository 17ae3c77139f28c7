// DOS drives on the host: canonical paths, host lookup, the drive boundary,
// find-first/next, attributes, rename and delete refusals, free space,
// handles with their modes and text lines, the safe save, and the full-path
// builder on top of the current directories.
#include "dos/dos.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "dos/envblock.h"
#include "support/other_station.h"
#include "support/test_drive.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::dos;

using owl_test::slurp;
using owl_test::write_file;

// Keeps the order of the entries, so a test that compares the result with a list checks the order
// of the search as well as its names.
std::vector<std::string> names(const std::vector<FindEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

// Each test gets a fresh fixture and so a fresh host directory, but the drive map, the current
// drive and directories and the free space overrides belong to the dos layer and outlive the
// fixture. SetUp and TearDown put these back so that no test depends on the one before it.
class DosTest : public ::testing::Test {
 protected:
  // Drives C: and D: in directories c and d, with a directory outside
  // both beside them.
  void SetUp() override {
    // The mapping must come first, since choosing a drive or changing to its root is refused while
    // the letter has no directory behind it.
    base_.map('C', "c").map('D', "d");
    set_current_drive('C');
    change_directory("C:\\");
    change_directory("D:\\");
  }
  void TearDown() override {
    // An override left in place would answer for the host in later tests; nullopt hands the
    // question back to the host.
    for (char c : {'C', 'D'}) override_free_space(c, std::nullopt);
  }
  // Tries the attribute on a scratch file, because a host file system may refuse user attributes
  // altogether. The length 3 stores the characters 0x0 without a terminating null. The scratch
  // file is removed again so that it appears in no later listing of the drive.
  bool host_has_xattrs() {
    const fs::path probe = root_ / "probe";
    write_file(probe, "");
    const bool ok = ::setxattr(probe.c_str(), "user.DOSATTRIB", "0x0", 3, 0) == 0;
    fs::remove(probe);
    return ok;
  }
  // The host lists a directory in no particular order, so the names are sorted before they are
  // compared. Unlike find_all this also shows names outside 8.3, which is how the temporary files
  // of a save are seen.
  std::vector<std::string> host_entries(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // Members are initialised in the order of their declaration, so base_ has to stand before the
  // two paths worked out from it.
  owl_test::TempDrive base_{"dos", {"outside"}};
  const fs::path root_ = base_ / "c";
  const fs::path outside_ = base_ / "outside";
};

TEST_F(DosTest, CanonicalFormsWithoutTouchingTheHost) {
  // The directories have to exist, because change_directory refuses a missing one. Changing the
  // directory of D: leaves C: the current drive, which is why a bare report.owl in the cases
  // resolves below C:\DATA and d:x.txt below D:\WORK.
  fs::create_directories(root_ / "DATA");
  fs::create_directories(base_ / "d" / "WORK");
  ASSERT_TRUE(change_directory("C:\\DATA"));
  ASSERT_TRUE(change_directory("D:\\WORK"));
  struct Case {
    const char* in;
    const char* out;  // null: refused
  };
  // Most of these paths name nothing on the host: the canonical form is worked out from the text,
  // the current drive and the current directories. A name that is too long is cut to fit, but one
  // with two dots, a blank or a forbidden character is refused.
  const Case cases[] = {
      {"c:\\data\\report.owl", "C:\\DATA\\REPORT.OWL"},
      {"C:/data/x.owl", "C:\\DATA\\X.OWL"},
      {"report.owl", "C:\\DATA\\REPORT.OWL"},  // the current directory of the current drive
      {"..\\x.owl", "C:\\X.OWL"},
      {"\\..\\..\\x.owl", "C:\\X.OWL"},  // clamped at the root
      {"C:\\A\\.\\B\\..\\C", "C:\\A\\C"},
      {"C:\\A\\\\B\\", "C:\\A\\B"},
      {"d:x.txt", "D:\\WORK\\X.TXT"},  // that drive's own current directory
      {"D:", "D:\\WORK"},
      {"C:.", "C:\\DATA"},
      {"C:\\", "C:\\"},
      {"longfilename.text", "C:\\DATA\\LONGFILE.TEX"},  // cut to 8.3
      {"C:\\.owd", "C:\\.OWD"},                          // a name of its extension only
      {"C:\\report.", "C:\\REPORT"},
      {"C:\\*.??d", "C:\\*.??D"},  // patterns keep their wildcards
      {"C:\\SMITH.$R$", "C:\\SMITH.$R$"},
      {"C:\\a.b.c", nullptr},
      {"C:\\a b", nullptr},
      {"C:\\a|b", nullptr},
      {"C:\\a;b", nullptr},
      {"C:\\...", nullptr},
      {"1:\\x", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto got = canonical(c.in);
    if (c.out) {
      // The fallback text turns an unexpected refusal into a readable mismatch, where
      // dereferencing an empty optional would be undefined.
      EXPECT_EQ(got.value_or("<refused>"), c.out) << c.in;
    } else {
      EXPECT_FALSE(got.has_value()) << c.in << " gave " << got.value_or("");
    }
  }
}

TEST_F(DosTest, CanonicalPathsStopAtEightyCharacters) {
  std::string p = "C:";
  for (int i = 0; i < 8; ++i) p += "\\ABCDEFGH";  // 3 + 8 * 9 - 1 = 74
  EXPECT_TRUE(canonical(p).has_value());
  p += "\\ABCDE";  // 80
  EXPECT_EQ(canonical(p)->size(), 80u);
  // ABCDEF still fits the eight characters of a name, so the refusal can only come from the total
  // of 81 characters.
  p += "F";
  EXPECT_FALSE(canonical(p).has_value());
  EXPECT_EQ(last_error(), kPathNotFound);
}

TEST_F(DosTest, ExistingNamesAreFoundWhateverTheirCase) {
  write_file(root_ / "Data" / "Report.owl", "stored");
  const auto host = to_host("C:\\DATA\\REPORT.OWL");
  ASSERT_TRUE(host.has_value());
  // The host path carries the case stored on the disk for the directory and for the file, not the
  // upper case that was asked for. A caller that built the path from the DOS name would miss both
  // on a host that tells cases apart.
  EXPECT_EQ(*host, root_ / "Data" / "Report.owl");
  EXPECT_EQ(read_file("c:\\data\\report.owl").value_or(""), "stored");
  EXPECT_TRUE(exists("C:\\DATA\\REPORT.OWL"));
  EXPECT_TRUE(directory_exists("C:\\DATA"));
  // exists answers for files only; a directory has to be asked for with directory_exists.
  EXPECT_FALSE(exists("C:\\DATA"));
  EXPECT_EQ(file_size("C:\\DATA\\REPORT.OWL").value_or(0), 6u);
}

// A name missed in its exact case is found in another case, by its case
// variants, a read of the directory, or what the layer remembers of a
// watched directory, and that memory follows every change made there by
// anyone: each case starts as a new program would, the directory is looked
// at, changed behind the layer's back, and asked again.
TEST_F(DosTest, LookupsInAnyCaseStayExactWhenTheDirectoryChanges) {
  const fs::path data = root_ / "DATA";
  // Enough entries that a first miss tries the case variants of the name
  // rather than reading the directory.
  for (int i = 0; i < 2000; ++i) write_file(data / ("F" + std::to_string(i) + ".TXT"), "");
  // The result is given relative to the drive root, so that the table can hold short paths.
  // lexically_relative works on the text alone and therefore also serves names that are not on the
  // disk.
  const auto host = [this](const char* dos) {
    const auto h = to_host(dos);
    return h ? h->lexically_relative(root_).string() : std::string("<refused>");
  };
  // Patterns are listed, other paths looked up.
  const auto look = [](const std::vector<const char*>& paths) {
    // The answers are dropped on purpose: these calls only build up what the layer remembers
    // before the change is made.
    for (const char* p : paths) {
      if (std::string_view(p).find('*') != std::string_view::npos)
        find_all(p);
      else
        to_host(p);
    }
  };
  // One row is one story: the files in before are made, the paths in looked are asked for, change
  // alters the directory directly on the host, and then dos must resolve to expected. When no file
  // is left under the name, expected is the upper-case path a new file would get, as DATA/GONE.OWL
  // after gone.owl is removed, because to_host also answers for names that do not exist yet.
  struct Case {
    const char* what;
    std::vector<const char*> before;  // host names there at the start
    std::vector<const char*> looked;  // DOS paths looked up (or patterns listed) before the change
    std::function<void(const fs::path&)> change;
    const char* dos;
    const char* expected;  // relative to the drive root
  };
  const auto none = [](const fs::path&) {};
  const std::vector<Case> cases = {
      {"another case, first thing asked", {"Ab.owl"}, {}, none, "C:\\DATA\\AB.OWL", "DATA/Ab.owl"},
      {"another case, after a read of the directory", {"Ab.owl"}, {"C:\\DATA\\X1.OWL", "C:\\DATA\\X2.OWL"}, none,
       "C:\\DATA\\AB.OWL", "DATA/Ab.owl"},
      {"the first in byte order of several", {"aB.owl", "Ab.owl", "ab.OWL"}, {}, none, "C:\\DATA\\AB.OWL",
       "DATA/Ab.owl"},
      {"the exact name before any other case", {"ab.owl", "AB.OWL"}, {}, none, "C:\\DATA\\AB.OWL", "DATA/AB.OWL"},
      {"a new name, in upper case", {}, {"C:\\DATA\\X1.OWL", "C:\\DATA\\X2.OWL"}, none, "c:\\data\\new.owl",
       "DATA/NEW.OWL"},
      {"made in another case after the name was asked for", {}, {"C:\\DATA\\AB.OWL"},
       [](const fs::path& d) { write_file(d / "ab.owl", ""); }, "C:\\DATA\\AB.OWL", "DATA/ab.owl"},
      {"made in its own case after the name was asked for", {}, {"C:\\DATA\\AB.OWL"},
       [](const fs::path& d) { write_file(d / "AB.OWL", ""); }, "C:\\DATA\\AB.OWL", "DATA/AB.OWL"},
      {"made in its own case after the directory was read and the name asked for", {},
       {"C:\\DATA\\X1.OWL", "C:\\DATA\\X2.OWL", "C:\\DATA\\AB.OWL"},
       [](const fs::path& d) { write_file(d / "AB.OWL", ""); }, "C:\\DATA\\AB.OWL", "DATA/AB.OWL"},
      {"made after the directory was read", {}, {"C:\\DATA\\X1.OWL", "C:\\DATA\\X2.OWL"},
       [](const fs::path& d) { write_file(d / "Late.owl", ""); }, "C:\\DATA\\LATE.OWL", "DATA/Late.owl"},
      {"removed after the directory was read", {"gone.owl"}, {"C:\\DATA\\X1.OWL", "C:\\DATA\\GONE.OWL"},
       [](const fs::path& d) { fs::remove(d / "gone.owl"); }, "C:\\DATA\\GONE.OWL", "DATA/GONE.OWL"},
      {"the first of several removed", {"Ab.owl", "ab.owl"}, {"C:\\DATA\\X1.OWL", "C:\\DATA\\AB.OWL"},
       [](const fs::path& d) { fs::remove(d / "Ab.owl"); }, "C:\\DATA\\AB.OWL", "DATA/ab.owl"},
      {"renamed to another name", {"old.owl"}, {"C:\\DATA\\OLD.OWL", "C:\\DATA\\NEW.OWL"},
       [](const fs::path& d) { fs::rename(d / "old.owl", d / "New.owl"); }, "C:\\DATA\\NEW.OWL", "DATA/New.owl"},
      {"the old name of a rename", {"old.owl"}, {"C:\\DATA\\OLD.OWL", "C:\\DATA\\X1.OWL"},
       [](const fs::path& d) { fs::rename(d / "old.owl", d / "New.owl"); }, "C:\\DATA\\OLD.OWL", "DATA/OLD.OWL"},
      {"after a listing", {}, {"C:\\DATA\\*.*"}, [](const fs::path& d) { write_file(d / "listed.owl", ""); },
       "C:\\DATA\\LISTED.OWL", "DATA/listed.owl"},
      {"a directory on the way replaced", {"SUB/ONE.TXT"}, {"C:\\DATA\\SUB\\ONE.TXT"},
       [](const fs::path& d) {
         // The old directory is moved aside rather than emptied, so anything remembered about it
         // would still describe a real directory with ONE.TXT in it. Only a fresh look at the name
         // SUB finds the lower-case sub made in its place.
         fs::rename(d / "SUB", d / "SUB.OLD");
         write_file(d / "sub" / "one.txt", "");
       },
       "C:\\DATA\\SUB\\ONE.TXT", "DATA/sub/one.txt"},
      {"a directory on the way removed", {"SUB/ONE.TXT"}, {"C:\\DATA\\SUB\\ONE.TXT"},
       [](const fs::path& d) { fs::remove_all(d / "SUB"); }, "C:\\DATA\\SUB\\ONE.TXT", "DATA/SUB/ONE.TXT"},
      {"the whole directory made anew", {"Ab.owl"}, {"C:\\DATA\\AB.OWL", "C:\\DATA\\X1.OWL"},
       [](const fs::path& d) {
         // This moves all the filler files away with the directory, and the new DATA holds aB.owl
         // alone. The clean-up after the case moves DATA.OLD back, so the 2000 files need not be
         // written again.
         fs::rename(d, d.parent_path() / "DATA.OLD");
         write_file(d / "aB.owl", "");
       },
       "C:\\DATA\\AB.OWL", "DATA/aB.owl"},
  };
  // A short program, and a busy one, which watches the directories it
  // goes through and asks about.
  for (const bool busy : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (busy ? ", busy program" : ""));
      // Forgetting has to come before the warm-up, which would otherwise be undone, and before the
      // files of the case are made, so that nothing learned in the previous case can answer for
      // this one.
      forget_directory_names();
      // F1.TXT is there in its exact case, so these lookups pass through DATA without a miss. They
      // run before the files of the case are written, so in the busy round even those files are a
      // change made behind the layer's back.
      for (int i = 0; busy && i < 100; ++i) to_host("C:\\DATA\\F1.TXT");
      for (const char* n : c.before) write_file(data / n, "");
      look(c.looked);
      c.change(data);
      EXPECT_EQ(host(c.dos), c.expected);
      // The host is asked directly as a second opinion: exists must be true just when a regular
      // file stands at the expected path. For a removed file both sides are false, so a remembered
      // name that is gone would show up here.
      EXPECT_EQ(exists(c.dos), fs::is_regular_file(root_ / c.expected));
      // Put the directory back as it was for the next case.
      std::error_code ec;
      // DATA.OLD exists only after the case that remade the whole directory. The new DATA must go
      // first, since a directory cannot be renamed over one that still has entries.
      if (fs::exists(root_ / "DATA.OLD")) {
        fs::remove_all(data);
        fs::rename(root_ / "DATA.OLD", data);
      }
      // What does not begin with F is removed and the fillers stay. A new case must therefore not
      // leave behind a name that begins with F, or it would still be there for the cases after it.
      for (const auto& e : fs::directory_iterator(data))
        if (e.path().filename().string()[0] != 'F') fs::remove_all(e.path(), ec);
    }
  }
}

// A child process that looks names up (a test's other station) sees the
// watches' news for itself: what the watches told is still this process's.
TEST_F(DosTest, AForkedChildsLookupsLeaveThisProcessItsNewsOfChanges) {
  const fs::path data = root_ / "DATA";
  for (int i = 0; i < 2000; ++i) write_file(data / ("F" + std::to_string(i) + ".TXT"), "");
  forget_directory_names();
  // A busy program that has read DATA: it is watched, and what is not there
  // is known.
  for (int i = 0; i < 100; ++i) to_host("C:\\DATA\\F1.TXT");
  // The misses make the layer learn what DATA holds, so that the absence of AB.OWL on the next
  // line is remembered and a later answer depends on news of the change.
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(exists("C:\\DATA\\MISSING" + std::to_string(i) + ".OWL"));
  EXPECT_FALSE(exists("C:\\DATA\\AB.OWL"));
  write_file(data / "AB.OWL", "");
  // The order of the three questions is the test. The first child asks before this process does;
  // if its lookup used up news shared between the two, this process would go on answering that
  // AB.OWL is missing. The last child starts from what this process has learned by then and must
  // agree.
  EXPECT_EQ(owl_test::in_other_process([] { return exists("C:\\DATA\\AB.OWL") ? 0 : 1; }), 0);
  EXPECT_TRUE(exists("C:\\DATA\\AB.OWL"));
  EXPECT_EQ(owl_test::in_other_process([] { return exists("C:\\DATA\\AB.OWL") ? 0 : 1; }), 0);
}

// A directory that a lookup went through and that is then replaced by a
// link out of the drive is seen as the link it now is.
TEST_F(DosTest, ADirectoryReplacedByALinkOutOfTheDriveIsRefused) {
  write_file(root_ / "SUB" / "ONE.TXT", "inside");
  // The file outside has the same name, so the lookup after the swap would succeed if the link
  // were followed. A refusal then cannot be put down to a missing file.
  write_file(outside_ / "ONE.TXT", "secret");
  // This read makes the layer go through SUB while it is still a real directory, so that there is
  // something remembered that the swap makes wrong.
  EXPECT_EQ(read_file("C:\\SUB\\ONE.TXT").value_or(""), "inside");
  fs::remove_all(root_ / "SUB");
  fs::create_directory_symlink(outside_, root_ / "SUB");
  EXPECT_FALSE(read_file("C:\\SUB\\ONE.TXT").has_value());
  // The error tells a path that leaves the drive from one that is merely missing, which would give
  // a not found error.
  EXPECT_EQ(last_error(), kAccessDenied);
}

TEST_F(DosTest, NewNamesAreCreatedInUpperCase) {
  fs::create_directories(root_ / "Data");
  // Only the part of the path that is new gets upper case: the existing Data is found under its
  // own spelling and no second DATA is made beside it.
  File f;
  ASSERT_TRUE(f.open("c:\\data\\new.txt", Mode::kWrite));
  EXPECT_TRUE(f.write("x"));
  EXPECT_TRUE(f.close());
  EXPECT_TRUE(fs::exists(root_ / "Data" / "NEW.TXT"));
  ASSERT_TRUE(make_directory("c:\\data\\reviews"));
  EXPECT_TRUE(fs::is_directory(root_ / "Data" / "REVIEWS"));
  EXPECT_FALSE(make_directory("c:\\data\\reviews"));  // already there
  // Parents are not created on the way. With nowhere missing the call fails, and the error names
  // the path and not the file.
  EXPECT_FALSE(make_directory("c:\\nowhere\\sub"));
  EXPECT_EQ(last_error(), kPathNotFound);
}

TEST_F(DosTest, LinksThatLeaveTheDriveAreRefused) {
  write_file(outside_ / "secret.txt", "secret");
  fs::create_directory_symlink(outside_, root_ / "OUT");
  fs::create_symlink(outside_ / "secret.txt", root_ / "SECRET.TXT");
  // Opening a dangling link for writing would create its target on the host. The check that
  // planted.txt does not appear outside shows that the link is judged before anything is created.
  fs::create_symlink(outside_ / "planted.txt", root_ / "PLANTED.TXT");  // dangling
  write_file(root_ / "REAL.TXT", "inside");
  fs::create_symlink("REAL.TXT", root_ / "ALIAS.TXT");

  EXPECT_FALSE(to_host("C:\\OUT\\SECRET.TXT").has_value());
  EXPECT_FALSE(read_file("C:\\SECRET.TXT").has_value());
  EXPECT_EQ(last_error(), kAccessDenied);
  File f;
  EXPECT_FALSE(f.open("C:\\PLANTED.TXT", Mode::kWrite));
  EXPECT_FALSE(fs::exists(outside_ / "planted.txt"));
  EXPECT_FALSE(change_directory("C:\\OUT"));
  EXPECT_EQ(read_file("C:\\ALIAS.TXT").value_or(""), "inside");  // a link within the drive is fine

  // The refused links are left out of the listing too, even with directories asked for: OUT,
  // PLANTED.TXT and SECRET.TXT are missing, while ALIAS.TXT, whose target lies within the drive,
  // is listed like a file.
  const auto listed = names(find_all("C:\\*.*", kDirectory));
  EXPECT_EQ(listed, (std::vector<std::string>{"ALIAS.TXT", "REAL.TXT"}));
}

TEST_F(DosTest, FilesUnderNamesThatAreNotDosNamesAreReadByThoseNames) {
  // The four-letter extension keeps this name out of reach of an ordinary DOS path, where it would
  // be cut to three letters. Folder and file name are therefore passed separately: the folder as a
  // DOS path, the name as the host has it.
  write_file(root_ / "PHOTOS" / "SMITH" / "1-1.jpeg", "jpeg bytes");
  write_file(root_ / "PHOTOS" / "SMITH" / "1-2.PNG", "png");
  write_file(outside_ / "secret.png", "secret");
  fs::create_symlink(outside_ / "secret.png", root_ / "PHOTOS" / "SMITH" / "2-1.png");
  fs::create_symlink("1-2.PNG", root_ / "PHOTOS" / "SMITH" / "2-2.png");
  fs::create_directory(root_ / "PHOTOS" / "SMITH" / "3-1.jpg");
  fs::create_directory_symlink(outside_, root_ / "PHOTOS" / "OUT");
  const std::string folder = "C:\\PHOTOS\\SMITH\\";
  // A case without bytes is one that must be refused. The same column also decides what
  // named_file_exists must answer, so the two functions cannot drift apart over links, directories
  // or names that contain a path.
  const struct {
    const char* folder;
    const char* name;
    std::optional<std::string> bytes;
  } cases[] = {
      {"C:\\PHOTOS\\SMITH\\", "1-1.jpeg", "jpeg bytes"},
      {"C:\\PHOTOS\\SMITH", "1-1.JPEG", "jpeg bytes"},  // any case, with or without the backslash
      {"c:\\photos\\smith\\", "1-2.png", "png"},
      {"C:\\PHOTOS\\SMITH\\", "1-3.jpg", std::nullopt},   // not there
      {"C:\\PHOTOS\\SMITH\\", "2-1.png", std::nullopt},   // a link, which is not followed
      {"C:\\PHOTOS\\SMITH\\", "2-2.png", std::nullopt},   // even one within the drive
      {"C:\\PHOTOS\\SMITH\\", "3-1.jpg", std::nullopt},   // a directory
      {"C:\\PHOTOS\\SMITH\\", "../SMITH/1-1.jpeg", std::nullopt},
      {"C:\\PHOTOS\\SMITH\\", "..", std::nullopt},
      {"C:\\PHOTOS\\SMITH\\", "", std::nullopt},
      {"C:\\PHOTOS\\OUT\\", "secret.png", std::nullopt},  // a folder outside the drive
      {"C:\\PHOTOS\\JONES\\", "1-1.jpeg", std::nullopt},
      {"Q:\\PHOTOS\\", "1-1.jpeg", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_named_file(c.folder, c.name, 1000), c.bytes) << c.folder << " " << c.name;
    EXPECT_EQ(named_file_exists(c.folder, c.name), c.bytes.has_value()) << c.folder << " " << c.name;
  }
  // A file larger than the caller takes is not read.
  EXPECT_FALSE(read_named_file(folder, "1-1.jpeg", 9).has_value());
  // The limit is inclusive: the file holds ten bytes, so 9 refuses it and 10 reads it whole. Too
  // large a file gives nothing at all, not its first part.
  EXPECT_EQ(read_named_file(folder, "1-1.jpeg", 10).value_or(""), "jpeg bytes");
}

TEST_F(DosTest, WildcardsMatchThePaddedEightPlusThreeForm) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.??D", "REPORT.OWD", true},  {"*.??D", "B.AD", false},         {"*.??D", "B.D", false},
      {"*.??D", "B.ABDX", true},      {"*.*", "NOEXT", true},           {"*.*", "A.B", true},
      {"*", "NOEXT", true},           {"*", "A.TXT", false},            {"REPORT?.OWL", "REPORT.OWL", true},
      {"REPORT?.OWL", "REPORT1.OWL", true}, {"REPORT?.OWL", "REPORT12.OWL", false}, {"R*T.OWL", "RABBIT.OWL", true},
      {"r*", "rabbit", true},         {"????????.???", "A", true},      {"A?", "ABC", false},
      {"*.OWL", "x.owl", true},       {"*.", "NOEXT", true},            {"*.", "A.B", false},
      {"*.*", ".", true},             {"*.*", "..", true},              {"?", ".", true},
      {"?", "..", false},
  };
  for (const auto& c : cases) EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(DosTest, FindListsOnlyEightThreeNamesThatMatch) {
  // The list mixes names that fit 8.3 in some case with names that do not: longfilename.txt is too
  // long, and two.dots.txt and A.OWL.bak have two dots. Those must be left out of the search
  // rather than listed under a shortened name. Each file holds five bytes, which the size check
  // below relies on.
  for (const char* n : {"REPORT.OWL", "Report1.owl", "REPORT12.OWL", "a.owd", "b.ad", "longfilename.txt",
                        "two.dots.txt", "NOEXT", "A.OWL.bak", "\xC3\x91" "ame.txt"})
    write_file(root_ / n, "12345");
  fs::create_directories(root_ / "SUB");
  write_file(root_ / "SUB" / "INNER.TXT", "");

  // Names come back in upper case and sorted by their bytes, so a dot sorts before a digit and
  // REPORT.OWL precedes REPORT1.OWL, and the character A5h comes last. SUB is absent because no
  // directories were asked for.
  EXPECT_EQ(names(find_all("C:\\*.*")),
            (std::vector<std::string>{"A.OWD", "B.AD", "NOEXT", "REPORT.OWL", "REPORT1.OWL", "REPORT12.OWL",
                                      "\xA5"
                                      "AME.TXT"}));  // the host's UTF-8 N-tilde is PC character A5h
  EXPECT_EQ(names(find_all("C:\\*.??D")), (std::vector<std::string>{"A.OWD"}));
  EXPECT_EQ(names(find_all("c:\\report?.owl")), (std::vector<std::string>{"REPORT.OWL", "REPORT1.OWL"}));
  EXPECT_EQ(names(find_all("C:\\*")), (std::vector<std::string>{"NOEXT"}));
  EXPECT_EQ(names(find_all("C:\\S*.*", kDirectory)), (std::vector<std::string>{"SUB"}));
  EXPECT_TRUE(find_all("C:\\S*.*").empty());  // directories only when asked for

  // Below the root, "." and ".." come first; at the root they never appear.
  EXPECT_EQ(names(find_all("C:\\SUB\\*.*", kDirectory)), (std::vector<std::string>{".", "..", "INNER.TXT"}));
  EXPECT_EQ(names(find_all("C:\\SUB\\*.*")), (std::vector<std::string>{"INNER.TXT"}));

  Finder f;
  ASSERT_TRUE(f.first("C:\\REPORT.OWL", 0));
  EXPECT_EQ(f.entry().size, 5u);
  EXPECT_EQ(f.entry().attributes & kDirectory, 0);
  EXPECT_NE(f.entry().stamp.date, 0);
  // A name without wildcards matches one file, so the search ends here. Running out of matches and
  // finding none at all give the same error, while a missing directory gives a different one, so a
  // caller can tell an empty result from a wrong path.
  EXPECT_FALSE(f.next());
  EXPECT_EQ(last_error(), kNoMoreFiles);
  EXPECT_FALSE(f.first("C:\\*.XYZ", 0));
  EXPECT_EQ(last_error(), kNoMoreFiles);
  EXPECT_FALSE(f.first("C:\\NOWHERE\\*.*", 0));
  EXPECT_EQ(last_error(), kPathNotFound);
}

// The names are those of find-first; a file is looked at when the search
// reaches it, so one deleted before then is passed over.
TEST_F(DosTest, FindGoesThroughTheNamesOfItsFirstCall) {
  write_file(root_ / "A.TXT", "");
  write_file(root_ / "B.TXT", "");
  write_file(root_ / "D.TXT", "");
  Finder f;
  // The list of names is fixed at this call. C.TXT, made afterwards, is therefore not found
  // although it would sort before D.TXT, and B.TXT is dropped when the search comes to it.
  ASSERT_TRUE(f.first("C:\\*.TXT", 0));
  write_file(root_ / "C.TXT", "");
  fs::remove(root_ / "B.TXT");
  // The list starts with the current entry because first already stands on the first match; a loop
  // over next alone would lose A.TXT.
  std::vector<std::string> seen{f.entry().name};
  while (f.next()) seen.push_back(f.entry().name);
  EXPECT_EQ(seen, (std::vector<std::string>{"A.TXT", "D.TXT"}));
}

// A search that stops at its limit, or wants only some names, looks at no
// file beyond what it returns: no attribute is read of the others.
TEST_F(DosTest, FindStopsAtItsLimitAndJudgesNamesFirst) {
  for (const char* n : {"A.OWD", "B.OWD", "C.OWD", "X-1-1.OWD", "Y-1-1.OWD"}) write_file(root_ / n, "");
  // The last number is the limit, and 0 means no limit, as the filtered search below shows by
  // returning three entries.
  EXPECT_EQ(names(find_all("C:\\*.OWD", 0, 2)), (std::vector<std::string>{"A.OWD", "B.OWD"}));
  const auto no_dash = [](std::string_view n) { return n.find('-') == std::string_view::npos; };
  EXPECT_EQ(names(find_all("C:\\*.OWD", 0, 0, no_dash)), (std::vector<std::string>{"A.OWD", "B.OWD", "C.OWD"}));
  // A name the filter refuses is never looked at: a FIFO there would hold
  // no search up, and is no entry either way.
  ASSERT_EQ(::mkfifo((root_ / "Z-1-1.OWD").c_str(), 0600), 0);
  EXPECT_EQ(find_all("C:\\*.OWD", 0, 0, no_dash).size(), 3u);
  // As the host lists them: the first two found, whichever they are.
  const auto listed = find_first_listed("C:\\*.OWD", 0, 2, no_dash);
  ASSERT_EQ(listed.size(), 2u);
  for (const auto& e : listed) EXPECT_EQ(e.name.find('-'), std::string::npos) << e.name;
  EXPECT_NE(listed[0].name, listed[1].name);
  EXPECT_EQ(find_first_listed("C:\\*.OWD", 0, 10, no_dash).size(), 3u);
  EXPECT_TRUE(find_first_listed("C:\\*.XYZ", 0, 10).empty());
  EXPECT_EQ(last_error(), kNoMoreFiles);
  const auto one = find_entry("C:\\b.owd");
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->name, "B.OWD");
  EXPECT_NE(one->version.inode, 0u);
  // A name in the directory is not enough for an entry: the FIFO is there but is neither a file
  // nor a directory, so it is treated like the missing name on the next line.
  EXPECT_FALSE(find_entry("C:\\Z-1-1.OWD").has_value());  // no file, no directory
  EXPECT_FALSE(find_entry("C:\\NONE.OWD").has_value());
}

TEST_F(DosTest, AttributesRoundTrip) {
  write_file(root_ / "DOC.OWD", "x");
  fs::create_directories(root_ / "DIR");
  // The fallback is chosen so that a failed call cannot pass: 0xFF equals none of the expected
  // values. Below, 0 is used where a bit must be set and 0xFF where it must be clear, for the same
  // reason.
  EXPECT_EQ(get_attributes("C:\\DOC.OWD").value_or(0xFF), kArchive);  // a file never marked
  EXPECT_EQ(get_attributes("C:\\DIR").value_or(0xFF), kDirectory);
  EXPECT_FALSE(get_attributes("C:\\NONE.OWD").has_value());
  EXPECT_EQ(last_error(), kFileNotFound);

  ASSERT_TRUE(set_attributes("C:\\DOC.OWD", kReadOnly));
  EXPECT_EQ(get_attributes("C:\\DOC.OWD").value_or(0) & kReadOnly, kReadOnly);
  // Read-only is also carried over to the host's permissions, so other programs on the host are
  // held to it as well.
  EXPECT_EQ(fs::status(root_ / "DOC.OWD").permissions() & fs::perms::owner_write, fs::perms::none);
  ASSERT_TRUE(set_attributes("C:\\DOC.OWD", 0));
  EXPECT_EQ(get_attributes("C:\\DOC.OWD").value_or(0xFF) & kReadOnly, 0);
  EXPECT_FALSE(set_attributes("C:\\DOC.OWD", kVolume));

  // Skipping ends the test at this point. The checks above need no extended attributes and so run
  // on each host; those below depend on them.
  if (!host_has_xattrs()) GTEST_SKIP() << "no extended attributes on this host";
  for (std::uint8_t a : {std::uint8_t{kHidden}, std::uint8_t{kHidden | kArchive}, std::uint8_t{kSystem},
                         std::uint8_t{kHidden | kReadOnly}, std::uint8_t{0}}) {
    ASSERT_TRUE(set_attributes("C:\\DOC.OWD", a));
    EXPECT_EQ(get_attributes("C:\\DOC.OWD").value_or(0xFF), a) << int(a);
  }
  // The buffer is zeroed and one byte is held back from the call, because getxattr adds no
  // terminating null and the comparison below needs one.
  char buf[16] = {};
  ASSERT_TRUE(set_attributes("C:\\DOC.OWD", kHidden));
  ASSERT_GT(::getxattr((root_ / "DOC.OWD").c_str(), "user.DOSATTRIB", buf, sizeof buf - 1), 0);
  EXPECT_STREQ(buf, "0x2");  // the form other DOS stand-ins read
  EXPECT_TRUE(find_all("C:\\DOC.OWD").empty());  // hidden files only when asked for
  EXPECT_EQ(find_all("C:\\DOC.OWD", kHidden).size(), 1u);
}

TEST_F(DosTest, DeleteRefusesReadOnlyFilesAndDirectories) {
  write_file(root_ / "KEEP.OWL", "keep");
  fs::create_directories(root_ / "DIR");
  // The attribute has to be checked by the layer itself: on a Unix host the right to delete comes
  // from the directory, not from the file, so a write-protected file would be removed without
  // complaint.
  ASSERT_TRUE(set_attributes("C:\\KEEP.OWL", kReadOnly));
  EXPECT_FALSE(platform::dos::remove("C:\\KEEP.OWL"));
  EXPECT_EQ(last_error(), kAccessDenied);
  EXPECT_EQ(slurp(root_ / "KEEP.OWL"), "keep");
  EXPECT_FALSE(platform::dos::remove("C:\\DIR"));
  EXPECT_EQ(last_error(), kAccessDenied);
  EXPECT_FALSE(platform::dos::remove("C:\\NONE.OWL"));
  EXPECT_EQ(last_error(), kFileNotFound);
  // A missing file in an existing directory and a missing directory are told apart by their
  // errors, file not found above and path not found here.
  EXPECT_FALSE(platform::dos::remove("C:\\NODIR\\NONE.OWL"));
  EXPECT_EQ(last_error(), kPathNotFound);
  ASSERT_TRUE(set_attributes("C:\\KEEP.OWL", 0));
  EXPECT_TRUE(platform::dos::remove("c:\\keep.owl"));
  EXPECT_FALSE(fs::exists(root_ / "KEEP.OWL"));
}

TEST_F(DosTest, RenameRefusesAnExistingTarget) {
  write_file(root_ / "report.owl", "new");
  write_file(root_ / "REPORT.OWK", "old backup");
  // The host's rename silently replaces an existing target, so the layer has to refuse before
  // calling on it. Both files are read afterwards to show that neither was touched.
  EXPECT_FALSE(platform::dos::rename("C:\\REPORT.OWL", "C:\\REPORT.OWK"));
  EXPECT_EQ(last_error(), kAccessDenied);
  EXPECT_EQ(slurp(root_ / "report.owl"), "new");
  EXPECT_EQ(slurp(root_ / "REPORT.OWK"), "old backup");

  ASSERT_TRUE(platform::dos::remove("C:\\REPORT.OWK"));
  ASSERT_TRUE(platform::dos::rename("C:\\REPORT.OWL", "c:\\report.owk"));
  EXPECT_EQ(slurp(root_ / "REPORT.OWK"), "new");
  EXPECT_FALSE(fs::exists(root_ / "report.owl"));

  // Both drives lie below one host directory, so the host could well do this move. The refusal
  // comes from the drive letters, as in DOS.
  EXPECT_FALSE(platform::dos::rename("C:\\REPORT.OWK", "D:\\REPORT.OWK"));
  EXPECT_EQ(last_error(), kNotSameDevice);
  EXPECT_FALSE(platform::dos::rename("C:\\NONE.OWL", "C:\\OTHER.OWL"));
  EXPECT_EQ(last_error(), kFileNotFound);
}

TEST_F(DosTest, FreeSpaceComesFromTheHostUnlessOverridden) {
  const auto real = free_space('C');
  ASSERT_TRUE(real.has_value());
  override_free_space('C', 1234);
  // The override was set with an upper-case letter and is read with a lower-case one: the drive
  // letter is taken in either case.
  EXPECT_EQ(free_space('c').value_or(0), 1234u);
  override_free_space('C', std::nullopt);
  EXPECT_TRUE(free_space('C').has_value());
  EXPECT_FALSE(free_space('Q').has_value());
}

TEST_F(DosTest, HandleModesRefuseWhatDosRefuses) {
  write_file(root_ / "HAVE.TXT", "abc");
  fs::create_directories(root_ / "DIR");
  // The same File is used for all the opens, so a refused open must leave it fit for the next one.
  File f;
  EXPECT_FALSE(f.open("C:\\HAVE.TXT", Mode::kCreateNew));
  EXPECT_EQ(last_error(), kFileExists);
  EXPECT_FALSE(f.open("C:\\NONE.TXT", Mode::kRead));
  EXPECT_EQ(last_error(), kFileNotFound);
  EXPECT_FALSE(f.open("C:\\NONE.TXT", Mode::kReadWrite));
  EXPECT_EQ(last_error(), kFileNotFound);
  EXPECT_FALSE(f.open("C:\\NODIR\\X.TXT", Mode::kWrite));
  EXPECT_EQ(last_error(), kPathNotFound);
  EXPECT_FALSE(f.open("C:\\DIR", Mode::kRead));
  EXPECT_EQ(last_error(), kAccessDenied);
  EXPECT_FALSE(f.open("Q:\\X.TXT", Mode::kRead));
  EXPECT_EQ(last_error(), kPathNotFound);

  ASSERT_TRUE(set_attributes("C:\\HAVE.TXT", kReadOnly));
  // Every mode that can write is refused on a read-only file. The contents are checked afterwards,
  // because kWrite empties a file when it opens it and must not do so before it refuses.
  for (Mode m : {Mode::kWrite, Mode::kAppend, Mode::kReadWrite}) {
    EXPECT_FALSE(f.open("C:\\HAVE.TXT", m));
    EXPECT_EQ(last_error(), kAccessDenied);
  }
  ASSERT_TRUE(f.open("C:\\HAVE.TXT", Mode::kRead));
  f.close();
  ASSERT_TRUE(set_attributes("C:\\HAVE.TXT", 0));
  EXPECT_EQ(slurp(root_ / "HAVE.TXT"), "abc");

  ASSERT_TRUE(f.open("C:\\HAVE.TXT", Mode::kAppend));
  EXPECT_TRUE(f.write("de"));
  f.close();
  EXPECT_EQ(slurp(root_ / "HAVE.TXT"), "abcde");

  // Starting from abcde, reading one byte leaves the position at 1, so X replaces b. One back from
  // the end is position 4, so Y replaces e. The result is aXcdY with the size still 5; a layer
  // that wrote at the host's position after a buffered read would have put X at the end.
  ASSERT_TRUE(f.open("C:\\HAVE.TXT", Mode::kReadWrite));
  EXPECT_EQ(f.get(), 'a');
  EXPECT_EQ(f.tell(), 1);
  EXPECT_TRUE(f.write("X"));  // writes where reading stopped, not at the read-ahead's end
  EXPECT_TRUE(f.seek(-1, SEEK_END));
  EXPECT_TRUE(f.write("Y"));
  EXPECT_EQ(f.size().value_or(0), 5u);
  EXPECT_TRUE(f.seek(0));
  char buf[8] = {};
  // Eight bytes are asked for and five are there: a short read is no error but sets the end of
  // file.
  EXPECT_EQ(f.read(buf, sizeof buf), 5u);
  EXPECT_TRUE(f.eof());
  EXPECT_EQ(std::string(buf, 5), "aXcdY");
  f.close();

  ASSERT_TRUE(f.open("C:\\HAVE.TXT", Mode::kWrite));  // truncates
  char c;
  // A handle opened for writing only gives no bytes and reports access denied, so a return of 0 is
  // not by itself the end of the file; last_error tells the two apart.
  EXPECT_EQ(f.read(&c, 1), 0u);
  EXPECT_EQ(last_error(), kAccessDenied);
  f.close();
  ASSERT_TRUE(f.open("C:\\HAVE.TXT", Mode::kRead));
  EXPECT_FALSE(f.write("no"));
  EXPECT_EQ(last_error(), kAccessDenied);
  f.close();
  EXPECT_EQ(fs::file_size(root_ / "HAVE.TXT"), 0u);
}

TEST_F(DosTest, TextLinesEndAtCrLfLfOrCrAndTheTextAtCtrlZ) {
  struct Case {
    std::string bytes;
    // The longest piece read_line may return, without the line end; 0 means no limit, as the case
    // with 5000 characters shows.
    std::size_t max;
    std::vector<std::string> lines;
  };
  // With a limit of 3, abc followed by CR LF is one line: the end is taken along with the full
  // piece, or an empty line would follow. The literals with \x1A are split in two because a hex
  // escape goes on as long as hex digits follow, and the a of abc would be swallowed by it.
  const Case cases[] = {
      {"one\r\ntwo\r\n", 255, {"one", "two"}},
      {"one\ntwo", 255, {"one", "two"}},  // a last line without an end
      {"one\rtwo\r\n\r\n", 255, {"one", "two", ""}},
      {"one\r\rtwo", 255, {"one", "", "two"}},
      {"one\ntwo\x1A" "three\n", 255, {"one", "two"}},
      {"\x1A" "abc", 255, {}},
      {"", 255, {}},
      {"\n", 255, {""}},
      {"abcdef\n", 3, {"abc", "def"}},      // longer lines come in pieces
      {"abc\r\nd", 3, {"abc", "d"}},        // a line of exactly max keeps its end
      {"abcdefg", 3, {"abc", "def", "g"}},
      {std::string(5000, 'x') + "\r\ny", 0, {std::string(5000, 'x'), "y"}},  // across the read-ahead
  };
  for (const auto& c : cases) {
    write_file(root_ / "LINES.TXT", c.bytes);
    File f;
    ASSERT_TRUE(f.open("C:\\LINES.TXT", Mode::kRead));
    std::vector<std::string> got;
    while (auto line = f.read_line(c.max)) got.push_back(*line);
    EXPECT_EQ(got, c.lines) << testing::PrintToString(c.bytes.substr(0, 40));
    // Asking again after the end must give nothing again, also when bytes remain behind a Ctrl-Z.
    EXPECT_FALSE(f.read_line(c.max).has_value());
  }
}

TEST_F(DosTest, SafeWriterReplacesOnlyOnCommit) {
  write_file(root_ / "REPORT.OWL", "old contents");
  {
    // The writer works on a file of its own, so the report is unchanged while half is written.
    // Leaving the block without a commit must remove that file as well, which the listing after it
    // checks.
    SafeWriter w("C:\\REPORT.OWL");
    ASSERT_TRUE(w.ok());
    EXPECT_TRUE(w.file().write("half"));
  }  // no commit
  EXPECT_EQ(slurp(root_ / "REPORT.OWL"), "old contents");
  EXPECT_EQ(host_entries(root_), (std::vector<std::string>{"REPORT.OWL"}));

  // The commit puts a different host file in the place of the old one, so the permissions have to
  // be carried over explicitly. Read for the group is set here so that a replacement with only its
  // owner's rights would be noticed.
  fs::permissions(root_ / "REPORT.OWL", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  {
    SafeWriter w("c:\\report.owl");
    ASSERT_TRUE(w.ok());
    EXPECT_TRUE(w.file().write("new contents"));
    EXPECT_TRUE(w.commit());
  }
  EXPECT_EQ(slurp(root_ / "REPORT.OWL"), "new contents");
  EXPECT_EQ(fs::status(root_ / "REPORT.OWL").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(host_entries(root_), (std::vector<std::string>{"REPORT.OWL"}));

  {
    SafeWriter w("C:\\FRESH.OWL");
    ASSERT_TRUE(w.ok());
    EXPECT_TRUE(w.file().write("fresh"));
    EXPECT_TRUE(w.commit());
  }
  EXPECT_EQ(slurp(root_ / "FRESH.OWL"), "fresh");

  ASSERT_TRUE(set_attributes("C:\\FRESH.OWL", kReadOnly));
  // A read-only target is refused at the start, before anything is written. The commit of such a
  // writer has to fail too, or a caller that skipped ok would believe the save was made.
  SafeWriter refused("C:\\FRESH.OWL");
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(last_error(), kAccessDenied);
  EXPECT_FALSE(refused.commit());
}

// A save cut off between writing its temporary file and the rename (a
// kill, a power cut) leaves the temporary file; the next save of the same
// file removes it. A save still under way keeps its own.
TEST_F(DosTest, SafeWriterRemovesWhatCutOffSavesOfTheFileLeft) {
  write_file(root_ / "REPORT.OWL", "old");
  // The first two are leftovers of this report: its name, a dot and six characters. The other
  // three must survive: one belongs to another file, one has only five characters at the end, and
  // one is for the longer name REPORT.OWLX.
  for (const char* leftover : {".~REPORT.OWL.1A2B3C", ".~REPORT.OWL.FFFFFF", ".~OTHER.OWL.123456", ".~REPORT.OWL.12345",
                               ".~REPORT.OWLX.ABCDEF"})
    write_file(root_ / leftover, std::string(4096, 'x'));
  SafeWriter under_way("C:\\REPORT.OWL");
  ASSERT_TRUE(under_way.ok());
  ASSERT_TRUE(under_way.file().write("first"));
  {
    SafeWriter w("C:\\REPORT.OWL");
    ASSERT_TRUE(w.ok());
    ASSERT_TRUE(w.file().write("second"));
    EXPECT_TRUE(w.commit());
  }
  EXPECT_EQ(slurp(root_ / "REPORT.OWL"), "second");
  std::vector<std::string> left = host_entries(root_);
  // Five entries remain: the report, the temporary file of under_way and the three names that are
  // not leftovers of this report.
  EXPECT_EQ(left.size(), 5u) << "the report, the save under way and what is not a temporary file of the report";
  // The prefix has 13 characters and the ending 6, which makes 19. The name ending in 12345 has 18
  // and so is not counted. The one match is the file of the save still under way.
  const auto own_temporary = [](const std::string& n) { return n.starts_with(".~REPORT.OWL.") && n.size() == 19; };
  EXPECT_EQ(std::count_if(left.begin(), left.end(), own_temporary), 1);
  // Neither save blocks the other: both commits succeed and the later one wins, so the contents go
  // from second back to first.
  EXPECT_TRUE(under_way.commit());
  EXPECT_EQ(slurp(root_ / "REPORT.OWL"), "first");
  EXPECT_EQ(host_entries(root_), (std::vector<std::string>{".~OTHER.OWL.123456", ".~REPORT.OWL.12345",
                                                            ".~REPORT.OWLX.ABCDEF", "REPORT.OWL"}));
}

// The commit closes the temporary file before the rename (a close can
// report a write error): the mark of the save under way holds until the
// rename, so that another save cannot take the file for a leftover then.
TEST_F(DosTest, ASaveStaysMarkedAsUnderWayOnceItsFileIsClosed) {
  SafeWriter w("C:\\REPORT.OWL");
  ASSERT_TRUE(w.ok());
  ASSERT_TRUE(w.file().write("x"));
  const std::vector<std::string> entries = host_entries(root_);
  // No REPORT.OWL exists yet, so the only entry is the temporary file, and its name can be taken
  // from the listing without knowing how it is made up.
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_TRUE(w.file().close());
  // An flock lock belongs to the opening of a file and not to the process, so a second open here
  // meets the writer's lock just as another program would. LOCK_NB makes the attempt fail at once
  // instead of waiting for ever.
  const int fd = ::open((root_ / entries[0]).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
}

TEST_F(DosTest, SafeWriterAfterAFailedWriteLeavesTheOldFileAndNoTemporary) {
  // The length 7 is given because the header contains null bytes, at which a plain string would
  // stop after OWL:.
  const std::string old = std::string("OWL:\0\0\x05", 7) + std::string(200, '\xE9');
  write_file(root_ / "REPORT.OWL", old);
  {
    SafeWriter w("C:\\REPORT.OWL");
    ASSERT_TRUE(w.ok());
    // A file size limit stands in for a full disk.
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write fails with an error instead, which is what the layer has to deal with.
    auto* previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered; the hard one stays, so the process may raise the limit again
    // without special rights. At 64 bytes the body of 1000 cannot fit.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string body(1000, 'n');
    const std::size_t written = w.file().write(body.data(), body.size());
    // The error is kept at once, before other calls can change it, and the limit and the signal
    // are restored before the checks, so that the test's own output is not written under the
    // limit.
    const int error = last_error();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);
    EXPECT_LT(written, body.size());
    EXPECT_EQ(error, kDiskFull);
    EXPECT_TRUE(w.file().had_write_error());
    // The failed write is remembered by the file, so the commit can refuse on its own and a caller
    // who ignored the short count cannot replace a good report with a cut-off one.
    EXPECT_FALSE(w.commit());  // refused even when asked
  }
  EXPECT_EQ(slurp(root_ / "REPORT.OWL"), old);
  EXPECT_EQ(host_entries(root_), (std::vector<std::string>{"REPORT.OWL"}));
}

TEST_F(DosTest, SharingModesAndRecordLocks) {
  write_file(root_ / "SCRAP.OWD", "0123456789");
  File holder, other;
  ASSERT_TRUE(holder.open("C:\\SCRAP.OWD", Mode::kReadWrite, Share::kDenyAll));
  EXPECT_FALSE(other.open("C:\\SCRAP.OWD", Mode::kRead));
  EXPECT_EQ(last_error(), kAccessDenied);
  holder.close();
  ASSERT_TRUE(other.open("C:\\SCRAP.OWD", Mode::kRead));
  // Deny-all works in both directions: above it keeps a later open out, and here it cannot be had
  // while another handle is open, even one that only reads.
  EXPECT_FALSE(holder.open("C:\\SCRAP.OWD", Mode::kReadWrite, Share::kDenyAll));  // open elsewhere
  other.close();

  ASSERT_TRUE(holder.open("C:\\SCRAP.OWD", Mode::kReadWrite));
  ASSERT_TRUE(other.open("C:\\SCRAP.OWD", Mode::kReadWrite));
  // The arguments are offset and length. Bytes 0 to 3 are locked, so a request for 2 to 5 overlaps
  // and fails, while 4 to 7 only touches and succeeds. Both handles are in one process, where
  // classic POSIX record locks would not conflict, so the locks must belong to the handle.
  EXPECT_TRUE(holder.lock(0, 4));
  EXPECT_FALSE(other.lock(2, 4));
  EXPECT_EQ(last_error(), kLockViolation);
  EXPECT_TRUE(other.lock(4, 4));  // a different region
  EXPECT_TRUE(holder.unlock(0, 4));
  EXPECT_TRUE(other.lock(0, 4));
}

TEST_F(DosTest, TemporaryFilesGetFreshEightThreeNames) {
  fs::create_directories(root_ / "DOCS");
  File a, b;
  std::string na, nb;
  ASSERT_TRUE(a.create_temp("C:\\DOCS\\", &na));
  ASSERT_TRUE(b.create_temp("C:\\DOCS", &nb));
  EXPECT_NE(na, nb);
  EXPECT_EQ(na.rfind("C:\\DOCS\\", 0), 0u);
  // The search lists only names that fit 8.3, so counting two entries proves the form of both
  // names without reading them.
  EXPECT_EQ(find_all("C:\\DOCS\\*.*").size(), 2u);  // both fit 8.3
  EXPECT_TRUE(a.write("x"));
  EXPECT_FALSE(a.create_temp("C:\\NODIR\\"));
}

TEST_F(DosTest, CurrentDirectoriesPerDrive) {
  fs::create_directories(root_ / "DATA" / "REVIEWS");
  EXPECT_EQ(getcwd(), "C:\\");
  ASSERT_TRUE(change_directory("data\\reviews"));
  EXPECT_EQ(getcwd(), "C:\\DATA\\REVIEWS");
  EXPECT_EQ(current_directory('c'), "\\DATA\\REVIEWS");
  // A refused change leaves the current directory as it was, which the next line checks.
  EXPECT_FALSE(change_directory("C:\\NONE"));
  EXPECT_EQ(getcwd(), "C:\\DATA\\REVIEWS");
  EXPECT_FALSE(set_current_drive('Q'));
  EXPECT_EQ(last_error(), kInvalidDrive);
  EXPECT_EQ(current_drive(), 'C');
  ASSERT_TRUE(set_current_drive('d'));
  EXPECT_EQ(getcwd(), "D:\\");
  EXPECT_EQ(current_directory('C'), "\\DATA\\REVIEWS");

  // A new map keeps the current directory of a drive whose root stays.
  set_drive_map({{'C', root_}});
  // The new map has no D:, which was the current drive, so C: becomes current. Its directory
  // survives because its root is the same as before; below, C: gets another root, where
  // \DATA\REVIEWS need not exist, and starts at the root again.
  EXPECT_EQ(current_drive(), 'C');
  EXPECT_EQ(current_directory('C'), "\\DATA\\REVIEWS");
  set_drive_map({{'C', base_ / "d"}});
  EXPECT_EQ(current_directory('C'), "\\");
}

TEST_F(DosTest, FullPathBuilderTakesTheChosenDrivesCurrentDirectory) {
  fs::create_directories(root_ / "DATA");
  fs::create_directories(base_ / "d" / "WORK" / "SUB");
  auto block = platform::EnvironmentBlock::in_memory();
  struct Case {
    const char* c_dir;
    const char* d_dir;
    const char* drive_field;
    const char* expected;
  };
  // An empty drive field means the current drive, otherwise the named drive's own directory is
  // used, so D: gives D:\WORK\SUB while C: stays current. The letter is kept as typed: d: gives
  // d:\X.OWL. At the root the directory already ends in a backslash, and a second one must not be
  // added.
  const Case cases[] = {
      {"C:\\", "D:\\", "", "C:\\X.OWL"},  // a single backslash at the root
      {"C:\\DATA", "D:\\", "", "C:\\DATA\\X.OWL"},
      {"C:\\DATA", "D:\\WORK\\SUB", "D:", "D:\\WORK\\SUB\\X.OWL"},
      {"C:\\DATA", "D:\\", "d:", "d:\\X.OWL"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(change_directory(c.c_dir));
    ASSERT_TRUE(change_directory(c.d_dir));
    EXPECT_EQ(platform::build_full_path(*block, c.drive_field, "", "X.OWL"), c.expected) << c.c_dir << c.d_dir;
    // Building a path for another drive must not leave that drive current, or the next relative
    // path would go to the wrong place.
    EXPECT_EQ(current_drive(), 'C');
  }
}

TEST_F(DosTest, DeviceNamesAreNotFiles) {
  // Only the last part of the path counts, without its extension and in any case: LPT1.TXT in a
  // directory is the device, but a file X in a directory called PRN is not. The name has to match
  // as a whole, so CONX is an ordinary file name.
  const std::pair<const char*, bool> cases[] = {
      {"PRN", true},       {"prn", true},      {"C:\\X\\LPT1.TXT", true}, {"nul.owl", true}, {"CON:", true},
      {"COM2", true},      {"AUX.DAT", true},  {"CONX", false},           {"LPT4", false},   {"C:\\PRN\\X", false},
      {"C:\\DATA", false},
  };
  for (const auto& [path, device] : cases) EXPECT_EQ(is_device_name(path), device) << path;
  EXPECT_FALSE(to_host("C:\\PRN").has_value());
  EXPECT_FALSE(exists("NUL"));
  File f;
  // C:\DATA does not exist, yet the open succeeds, because the device is recognised before the
  // directory is looked up. The check at the end shows that neither the directory nor a file was
  // made.
  ASSERT_TRUE(f.open("C:\\DATA\\NUL.TXT", Mode::kWrite));  // NUL wherever it is named
  EXPECT_TRUE(f.is_device());
  EXPECT_TRUE(f.write("gone"));
  EXPECT_TRUE(f.close());
  EXPECT_FALSE(fs::exists(root_ / "DATA"));
}

TEST_F(DosTest, ErrorTextsNameTheDosError) {
  EXPECT_EQ(error_text(kFileNotFound), "File not found");
  EXPECT_EQ(error_text(kAccessDenied), "Access denied");
  EXPECT_EQ(error_text(kDiskFull), "Disk full");
  // A number without a text of its own still gives a message that shows the number, so no error
  // reaches the user as an empty line.
  EXPECT_EQ(error_text(250), "Error 250");
}

}  // namespace
