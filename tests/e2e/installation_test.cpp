// The installation trove lays out: an install cut off at any of its writes
// is completed by the next trove, files an earlier install cut short are
// written again (and said so) while what a user changed stays, and a shared
// installation gets the modes and group that keep its users from changing
// what the others run.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/headless_run.h"
#include "support/test_drive.h"

namespace {

namespace fs = std::filesystem;
using owl_test::run_headless;

const std::string kTrove = std::string(OWL_BIN_DIR) + "/trove";

// Every file and link below dir, by its relative path: the bytes of a file,
// "-> target" for a link, "/" for a directory.
std::map<std::string, std::string> tree(const fs::path& dir) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string rel = e.path().lexically_relative(dir).string();
    if (e.is_symlink())
      m[rel] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_directory())
      m[rel] = "/";
    else
      m[rel] = owl_test::slurp(e.path());
  }
  return m;
}

class InstallationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(no_tools_);
    const auto r = init(reference_);
    ASSERT_EQ(r.code, 0) << r.err;
  }
  // Without a print queue on the way, so that every install writes the same.
  owl_test::HeadlessRun init(const fs::path& dir, std::vector<std::pair<std::string, std::string>> env = {},
                             std::vector<std::string> more = {}) {
    env.emplace_back("PATH", no_tools_.string());
    std::vector<std::string> argv = {kTrove, "init", dir.string()};
    argv.insert(argv.end(), more.begin(), more.end());
    return run_headless(argv, env);
  }
  owl_test::HeadlessRun start(const fs::path& dir) {
    return run_headless({kTrove, "--home", dir.string(), "OWL"}, {{"PATH", no_tools_.string()}});
  }
  // The files of the installation content (not the links to the programs).
  std::vector<std::string> content_files() const {
    std::vector<std::string> files;
    for (const auto& [path, bytes] : tree(reference_))
      if (bytes != "/" && bytes.rfind("-> ", 0) != 0) files.push_back(path);
    return files;
  }

  owl_test::TempDir tmp_{"e2e-install"};
  const fs::path reference_ = tmp_ / "reference";
  const fs::path no_tools_ = tmp_ / "no-tools";
};

TEST_F(InstallationTest, AnInstallCutOffAtAnyWriteIsCompletedByTheNextTrove) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's runtime must be loaded first";
#endif
  const auto whole = tree(reference_);
  const auto files = content_files();
  ASSERT_GE(files.size(), 10u);
  for (const std::string& file : files) {
    for (const bool halfway : {false, true}) {
      const std::string at = halfway ? std::to_string(whole.at(file).size() / 2) : "0";
      SCOPED_TRACE(file + " cut at byte " + at);
      const fs::path dir = tmp_ / "cut";
      fs::remove_all(dir);
      // The power goes while the file is written.
      const auto cut = init(dir, {{"LD_PRELOAD", OWL_FAULT_LIBRARY},
                                  {"OWL_FAULT_FILE", fs::path(file).filename().string()},
                                  {"OWL_FAULT_AFTER", at},
                                  {"OWL_FAULT_KILL", "1"}});
      ASSERT_EQ(cut.code, 128 + SIGKILL) << cut.err;
      EXPECT_FALSE(fs::exists(dir / "TROVE.INI")) << "the installation looks complete";
      // The next trove completes it and runs.
      const auto next = start(dir);
      EXPECT_EQ(next.code, 0) << next.err;
      EXPECT_NE(next.err.find("Installation completed in " + dir.string()), std::string::npos) << next.err;
      EXPECT_EQ(tree(dir), whole);
    }
  }
}

// What an earlier trove left (it wrote the files in place): a file cut short
// is written again at the next start and named; a file the user changed,
// shortened at a line end or removed stays as the user left it.
TEST_F(InstallationTest, FilesCutShortAreRepairedAndSaidWhileTheUsersChangesStay) {
  const fs::path dir = tmp_ / "old";
  ASSERT_EQ(init(dir).code, 0);
  const auto whole = tree(dir);
  const std::string& pak = whole.at("PAK/OWL-A.PAK");
  const std::string& release = whole.at("OWL_MAP.FMI");
  const std::string& defaults = whole.at("DEFAULTS/DEFAULTS.OWA");
  owl_test::write_file(dir / "PAK/OWL-A.PAK", "");
  const std::size_t mid_line = release.find('\n') + 3;
  owl_test::write_file(dir / "OWL_MAP.FMI", release.substr(0, mid_line));
  owl_test::write_file(dir / "DEFAULTS/DEFAULTS.OWA", defaults.substr(0, defaults.size() / 2));
  // The user's: a script with its last block taken away, a printer renamed,
  // a script removed.
  std::string own_script = whole.at("PAK/OWL-C.PAK");
  own_script = own_script.substr(0, own_script.rfind('\n', own_script.size() - 2) + 1);
  owl_test::write_file(dir / "PAK/OWL-C.PAK", own_script);
  std::string pcd = whole.at("PAK/dorv.pcd");
  pcd.replace(pcd.find("Print to file"), 13, "My own file  ");
  owl_test::write_file(dir / "PAK/dorv.pcd", pcd);
  fs::remove(dir / "PAK/OWL-E.PAK");

  const auto r = start(dir);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "trove: DEFAULTS/DEFAULTS.OWA was cut short (" + std::to_string(defaults.size() / 2) + " of " +
                       std::to_string(defaults.size()) +
                       " bytes, an installation interrupted while it was written): written again\n"
                       "trove: OWL_MAP.FMI was cut short (" + std::to_string(mid_line) + " of " +
                       std::to_string(release.size()) +
                       " bytes, an installation interrupted while it was written): written again\n"
                       "trove: PAK/OWL-A.PAK was cut short (0 of " + std::to_string(pak.size()) +
                       " bytes, an installation interrupted while it was written): written again\n"
                       "Loading Previous Program...\n");
  EXPECT_EQ(owl_test::slurp(dir / "PAK/OWL-A.PAK"), pak);
  EXPECT_EQ(owl_test::slurp(dir / "OWL_MAP.FMI"), release);
  EXPECT_EQ(owl_test::slurp(dir / "DEFAULTS/DEFAULTS.OWA"), defaults);
  EXPECT_EQ(owl_test::slurp(dir / "PAK/OWL-C.PAK"), own_script);
  EXPECT_EQ(owl_test::slurp(dir / "PAK/dorv.pcd"), pcd);
  EXPECT_FALSE(fs::exists(dir / "PAK/OWL-E.PAK"));
  // Said once: the next start finds nothing to mend.
  EXPECT_EQ(start(dir).err, "Loading Previous Program...\n");

  // An earlier install that was cut off before its settings: the next trove
  // completes it, and mends the script it had cut short.
  fs::remove(dir / "TROVE.INI");
  owl_test::write_file(dir / "PAK/OWL-A.PAK", pak.substr(0, 7));
  const auto completed = start(dir);
  EXPECT_EQ(completed.code, 0) << completed.err;
  EXPECT_NE(completed.err.find("trove: PAK/OWL-A.PAK was cut short (7 of"), std::string::npos) << completed.err;
  EXPECT_NE(completed.err.find("Installation completed in"), std::string::npos) << completed.err;
  EXPECT_EQ(owl_test::slurp(dir / "PAK/OWL-A.PAK"), pak);
  EXPECT_EQ(owl_test::slurp(dir / "TROVE.INI"), whole.at("TROVE.INI"));
  EXPECT_EQ(owl_test::slurp(dir / "PAK/OWL-C.PAK"), own_script);
}

// trove init DIR --shared GROUP: the data folders are the group's to write
// (set-group-id, so that what anyone makes there is the group's), the
// settings, print scripts and programs only the owner's; others get
// nothing. The launcher takes it as it is.
TEST_F(InstallationTest, ASharedInstallationsModesAndGroup) {
  const group* own = ::getgrgid(::getegid());
  ASSERT_NE(own, nullptr);
  const fs::path dir = tmp_ / "shared";
  const auto r = init(dir, {}, {"--shared", own->gr_name});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("shared by the group " + std::string(own->gr_name)), std::string::npos) << r.out;
  std::map<std::string, mode_t> modes;
  for (const auto& [path, bytes] : tree(dir)) {
    struct stat st;
    ASSERT_EQ(::lstat((dir / path).c_str(), &st), 0);
    if (S_ISLNK(st.st_mode)) continue;
    EXPECT_EQ(st.st_gid, ::getegid()) << path;
    modes[path] = st.st_mode & 07777;
  }
  for (const char* data : {"DATA", "DEFAULTS", "DOCS", "SKETCH", "ADDENDA", "TEXT", "COM", "COPY", "ARCHIVE", "OUTPUT"})
    EXPECT_EQ(modes.at(data), 02770u) << data;
  EXPECT_EQ(modes.at("DEFAULTS/DEFAULTS.OWA"), 0660u);
  for (const char* own_only : {"PAK", "PROGRAMS"}) EXPECT_EQ(modes.at(own_only), 0750u) << own_only;
  struct stat top;
  ASSERT_EQ(::stat(dir.c_str(), &top), 0);
  EXPECT_EQ(top.st_mode & 07777, 0750u);
  for (const char* file : {"TROVE.INI", "OWL_MAP.FMI", "FORM.HLP", "PAK/OWL-A.PAK", "PAK/dorv.pcd"})
    EXPECT_EQ(modes.at(file), 0640u) << file;
  const auto run = start(dir);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "Loading Previous Program...\n");

  // A group that is not there: nothing is laid out.
  const fs::path none = tmp_ / "none";
  const auto bad = init(none, {}, {"--shared", "no-such-group-here"});
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("there is no group no-such-group-here"), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(none));
  EXPECT_EQ(init(none, {}, {"--shared"}).code, 2);
}

}  // namespace
