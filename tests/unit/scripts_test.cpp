// The scripts a user runs first: ./start shows the build working before the
// suite takes the screen. The script runs in a copy of its own files, with
// stand-ins for the build tool and the package query, so that no real build
// is made.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/headless_run.h"
#include "support/test_drive.h"

namespace {

namespace fs = std::filesystem;

TEST(StartScript, TheBuildsProgressIsShownBeforeTheSuiteStarts) {
  owl_test::TempDir dir{"start"};
  const fs::path tree = dir / "tree";
  fs::create_directories(tree / "scripts");
  fs::copy_file(fs::path(OWL_SOURCE_DIR) / "start", tree / "start");
  fs::copy_file(fs::path(OWL_SOURCE_DIR) / "scripts" / "deps.sh", tree / "scripts" / "deps.sh");
  const fs::path tools = dir / "tools";
  owl_test::write_script(tools / "dpkg-query", "echo 'install ok installed'");
  owl_test::write_script(tools / "cmake",
                         "if [ \"$1\" = --build ]; then\n"
                         "  echo '[ 50%] Building CXX object src/launcher/launcher.cpp.o'\n"
                         "  echo '[100%] Built target trove'\n"
                         "  mkdir -p build/src/programs\n"
                         "  printf '#!/bin/sh\\necho \"the suite with $*\"\\n' > build/src/programs/trove\n"
                         "  chmod +x build/src/programs/trove\n"
                         "else\n"
                         "  echo '-- Configuring done'\n"
                         "fi");
  const std::string path = tools.string() + ":/usr/bin:/bin";
  const auto r = owl_test::run_headless({"/bin/bash", (tree / "start").string(), "--version"}, {{"PATH", path}});
  ASSERT_TRUE(r.finished());
  EXPECT_EQ(r.code, 0) << r.err;
  const auto progress = r.out.find("[ 50%] Building CXX object");
  const auto suite = r.out.find("the suite with --version");
  EXPECT_NE(progress, std::string::npos) << r.out;
  ASSERT_NE(suite, std::string::npos) << r.out;
  EXPECT_LT(progress, suite);
}

}  // namespace
