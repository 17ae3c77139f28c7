// Files the programs run or obey are trusted only when no one but their
// owner (or root) can change them, on the whole way from the drive's root,
// through links to wherever they lead.
#include "platform/trusted_file.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/dos.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/programs.h"
#include "print/pak.h"
#include "print/printer_config.h"
#include "support/print_errors.h"
#include "support/test_drive.h"

namespace {

namespace fs = std::filesystem;
using platform::trusted::Loose;

// A gid that is no one's own group.
constexpr gid_t kStaff = 4321;

// An installation in inst/ with a print script, and a program that links to
// a binary outside it (in bin/), as trove init lays them out.
struct Installation {
  owl_test::TempDir tmp{"trusted"};
  const fs::path inst = tmp / "inst";
  Installation() {
    ::umask(022);
    tmp.make_dirs({"inst/PAK", "inst/PROGRAMS", "bin"});
    tmp.write("inst/TROVE.INI", "[paths]\n");
    tmp.write("inst/PAK/OWL-A.PAK", "V 1\n");
    tmp.write("bin/owl", "#!/bin/sh\n");
    fs::create_symlink(tmp / "bin/owl", inst / "PROGRAMS/OWL.EXE");
    fs::create_symlink("../PAK/OWL-A.PAK", inst / "PROGRAMS/A.PAK");
  }
  // What is found loose on the way to the file: its last name and why.
  std::map<std::string, std::string> loose(const fs::path& below) const {
    std::map<std::string, std::string> m;
    for (const Loose& l : platform::trusted::loose_places(inst / below, inst)) m[l.path.filename().string()] = l.why;
    return m;
  }
  void chmod(const fs::path& relative, mode_t mode) const { ASSERT_EQ(::chmod((tmp / relative).c_str(), mode), 0); }
  void chown(const fs::path& relative, uid_t uid, gid_t gid) const {
    ASSERT_EQ(::lchown((tmp / relative).c_str(), uid, gid), 0);
  }
  void group_writable(const fs::path& relative) const {
    chown(relative, static_cast<uid_t>(-1), kStaff);
    struct stat st;
    ASSERT_EQ(::stat((tmp / relative).c_str(), &st), 0);
    chmod(relative, (st.st_mode & 07777) | S_IWGRP);
  }
};

TEST(TrustedFile, FilesOnlyTheirOwnerCanChangeAreTrusted) {
  const Installation i;
  EXPECT_TRUE(i.loose("TROVE.INI").empty());
  EXPECT_TRUE(i.loose("PAK/OWL-A.PAK").empty());
  EXPECT_TRUE(i.loose("PROGRAMS/OWL.EXE").empty()) << "through a link to outside the installation";
  EXPECT_TRUE(i.loose("PROGRAMS/A.PAK").empty()) << "through a link inside it";
  EXPECT_TRUE(i.loose("PAK/NOTHERE.PAK").empty()) << "nothing is read from a file that is not there";
  // A directory everyone may write whose sticky bit keeps them from taking
  // away what they do not own, like /tmp.
  i.chmod("bin", 01777);
  EXPECT_TRUE(i.loose("PROGRAMS/OWL.EXE").empty());
  // A group that is its owner's own and no one else's (a user private
  // group, umask 002) may write it: that is still its owner alone.
  const group* own = ::getgrgid(::getegid());
  bool alone = own && !own->gr_mem[0];
  ::setpwent();
  while (const passwd* pw = ::getpwent()) alone = alone && (pw->pw_gid != ::getegid() || pw->pw_uid == ::geteuid());
  ::endpwent();
  const passwd* me = ::getpwuid(::geteuid());
  if (alone && me && me->pw_gid == ::getegid()) {
    i.chmod("inst/TROVE.INI", 0664);
    EXPECT_TRUE(i.loose("TROVE.INI").empty());
  }
}

TEST(TrustedFile, WhatOthersCanChangeOnTheWayIsNamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to other groups and users needs root";
  const std::string staff = "the group " + std::to_string(kStaff) + " may write it";
  struct Case {
    const char* what;
    std::function<void(const Installation&)> loosen;
    const char* file;  // the file looked for, below the installation
    std::map<std::string, std::string> loose;
  };
  const Case cases[] = {
      {"the settings, writable by a group", [](auto& i) { i.group_writable("inst/TROVE.INI"); }, "TROVE.INI",
       {{"TROVE.INI", staff}}},
      {"a print script anyone may write", [](auto& i) { i.chmod("inst/PAK/OWL-A.PAK", 0666); }, "PAK/OWL-A.PAK",
       {{"OWL-A.PAK", "everyone may write it"}}},
      {"the script's directory", [](auto& i) { i.group_writable("inst/PAK"); }, "PAK/OWL-A.PAK", {{"PAK", staff}}},
      {"the installation itself", [](auto& i) { i.chmod("inst", 0777); }, "PAK/OWL-A.PAK",
       {{"inst", "everyone may write it"}}},
      {"all of them, after chmod -R g+w",
       [](auto& i) {
         for (const char* p : {"inst", "inst/PAK", "inst/PAK/OWL-A.PAK"}) i.group_writable(p);
       },
       "PAK/OWL-A.PAK", {{"inst", staff}, {"PAK", staff}, {"OWL-A.PAK", staff}}},
      {"a program's binary, through its link", [](auto& i) { i.group_writable("bin/owl"); }, "PROGRAMS/OWL.EXE",
       {{"owl", staff}}},
      {"the binary's directory", [](auto& i) { i.chmod("bin", 0777); }, "PROGRAMS/OWL.EXE",
       {{"bin", "everyone may write it"}}},
      {"a link's target inside the installation", [](auto& i) { i.group_writable("inst/PAK/OWL-A.PAK"); },
       "PROGRAMS/A.PAK", {{"OWL-A.PAK", staff}}},
      {"a file of someone else", [](auto& i) { i.chown("inst/PAK/OWL-A.PAK", 4322, 0); }, "PAK/OWL-A.PAK",
       {{"OWL-A.PAK", "it belongs to 4322"}}},
      {"someone else's, that a group may write too",
       [](auto& i) {
         i.group_writable("inst/PAK/OWL-A.PAK");
         i.chown("inst/PAK/OWL-A.PAK", 4322, kStaff);
       },
       "PAK/OWL-A.PAK", {{"OWL-A.PAK", "it belongs to 4322, and " + staff}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Installation i;
    c.loosen(i);
    EXPECT_EQ(i.loose(c.file), c.loose);
  }
}

// What mends each place, and the same through a DOS path on its drive.
TEST(TrustedFile, TheMendAndTheRefusal) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to other groups needs root";
  const Installation i;
  i.group_writable("inst/PAK");
  i.chmod("inst/PAK/OWL-A.PAK", 0666);
  platform::dos::set_drive_map({{'C', i.inst}});
  const auto found = platform::trusted::loose_places("C:\\PAK\\OWL-A.PAK");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].fix(), "chmod g-w " + (i.inst / "PAK").string());
  EXPECT_EQ(found[1].fix(), "chmod o-w " + (i.inst / "PAK/OWL-A.PAK").string());
  EXPECT_EQ(platform::trusted::refusal("C:\\PAK\\OWL-A.PAK", found),
            "C:\\PAK\\OWL-A.PAK is not used, as others can change it: " + (i.inst / "PAK").string() +
                ": the group 4321 may write it; " + (i.inst / "PAK/OWL-A.PAK").string() +
                ": everyone may write it (to mend it: chmod g-w " + (i.inst / "PAK").string() + " && chmod o-w " +
                (i.inst / "PAK/OWL-A.PAK").string() + ")");
  EXPECT_EQ(platform::trusted::shell_word("/srv/my reviews/it's"), "'/srv/my reviews/it'\\''s'");
  platform::dos::set_drive_map({});
}

// The print program loads print scripts and the printer configuration
// while it runs, long after the launcher looked: each is looked at again as
// it is read.
TEST(TrustedFile, ThePrintProgramReadsNoScriptOrConfigurationOthersCanChange) {
  platform::install_headless();
  owl_test::TempDrive drive{"trusted-print", {"PAK"}};
  drive.write("PAK/OWL-A.PAK", "V 071387\nT Review\nT Page\nN 1 1 0 0 0\nP 1 0\n*\n");
  drive.write("PAK/DORV.PCD", "V 071387\n");
  screen::Keys keys;
  screen::Screen screen{keys};
  print::Messages messages{screen};
  messages.set_unattended_log(false);
  print::PrinterConfig printers{messages};
  print::BlockTable table;
  print::PakLoader loader{messages, table, printers};
  const std::string pak = (drive / "PAK/OWL-A.PAK").string();
  fs::permissions(drive / "PAK/OWL-A.PAK", fs::perms::others_write, fs::perm_options::add);
  EXPECT_EQ(print_test::error_of(messages, [&] { loader.load("C:\\PAK\\OWL-A.PAK", 'N'); }),
            "ERROR: C:\\PAK\\OWL-A.PAK is not used, as others can change it: " + pak +
                ": everyone may write it (to mend it: chmod o-w " + pak + ").");
  EXPECT_EQ(print_test::error_of(messages, [&] { loader.check_head("C:\\PAK\\OWL-A.PAK"); }), messages.last_text());
  fs::permissions(drive / "PAK/OWL-A.PAK", fs::perms::others_write, fs::perm_options::remove);
  EXPECT_EQ(print_test::error_of(messages, [&] { loader.load("C:\\PAK\\OWL-A.PAK", 'N'); }), "none");

  fs::permissions(drive / "PAK/DORV.PCD", fs::perms::others_write, fs::perm_options::add);
  print::PrintState state;
  const std::string said = print_test::error_of(messages, [&] { printers.read("C:\\PAK\\DORV.PCD", state); });
  EXPECT_EQ(said.rfind("ERROR: C:\\PAK\\DORV.PCD is not used, as others can change it", 0), 0u) << said;
}

// A program of the drives that others can change is not started: the
// launcher, the print program's commands and the document printer all
// start programs this way.
TEST(TrustedFile, AProgramOthersCanChangeIsNotStarted) {
  owl_test::TempDrive drive{"trusted-program", {"PROGRAMS"}};
  owl_test::write_script(drive / "PROGRAMS/RUN.EXE", "exit 3");
  EXPECT_EQ(platform::programs::run("C:\\PROGRAMS\\RUN.EXE", "").exit_code, 3);
  fs::permissions(drive / "PROGRAMS", fs::perms::others_write, fs::perm_options::add);
  const auto r = platform::programs::run("C:\\PROGRAMS\\RUN.EXE", "");
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.dos_error, platform::dos::kAccessDenied);
  const std::string dir = (drive / "PROGRAMS").string();
  EXPECT_EQ(platform::dos::last_error_detail(), "C:\\PROGRAMS\\RUN.EXE is not used, as others can change it: " + dir +
                                                    ": everyone may write it (to mend it: chmod o-w " + dir + ")");
}

}  // namespace
