// scripts/check_layers.sh, the check that ./check runs before the build:
// every include under src/ goes only where the layer table allows. The
// script runs on small trees of its own (a table and a few headers), and
// on this tree as it stands.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/headless_run.h"
#include "support/test_drive.h"

namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(OWL_SOURCE_DIR) + "/scripts/check_layers.sh";

// A table in the layout of docs/ARCHITECTURE.md: base at the bottom,
// mid on base, top on all of the above, tool on base and a library, and
// app on all.
const char* const kTable =
    "# Architecture\n\n"
    "## Layers\n\n"
    "| folder | what lives there | uses |\n"
    "|---|---|---|\n"
    "| `base/` | the bottom (`base.h`) | C++ library, POSIX |\n"
    "| `mid/` | the middle | base |\n"
    "| `top/` | the top | all of the above |\n"
    "| `tool/` | on the side | base, cairo |\n"
    "| `app/` | the mains | all |\n\n"
    "## Tests\n\n"
    "| `tests/` | not a layer | nothing |\n";

struct Tree {
  owl_test::TempDir dir{"layers"};
  explicit Tree(const std::string& table = kTable) {
    owl_test::write_file(dir / "docs" / "ARCHITECTURE.md", table);
    for (const char* folder : {"base", "mid", "top", "tool", "app"})
      owl_test::write_file(dir / "src" / folder / (std::string(folder) + ".h"), "#pragma once\n");
  }
  void add(const std::string& file, const std::string& text) { owl_test::write_file(dir / "src" / file, text); }
  owl_test::HeadlessRun check() const { return owl_test::run_headless({"/bin/bash", kScript, dir.path().string()}); }
};

TEST(LayerCheck, IncludesTheTableAllowsPass) {
  // Each include is allowed: the folder itself, a layer named, a layer
  // named by one named (top uses mid uses base), system headers, a
  // library named in "uses".
  Tree tree;
  tree.add("mid/a.cpp", "#include \"mid/mid.h\"\n#include \"base/base.h\"\n#include <sys/stat.h>\n");
  tree.add("top/a.cpp", "#include \"mid/mid.h\"\n  #  include <base/base.h>\n");
  tree.add("tool/a.cpp", "#include \"base/base.h\"\n#include <cairo.h>\n#include <cairo/cairo-pdf.h>\n");
  tree.add("app/a.cpp", "#include \"top/top.h\"\n#include \"tool/tool.h\"\n");
  const auto r = tree.check();
  ASSERT_TRUE(r.finished());
  EXPECT_EQ(*r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(LayerCheck, AnIncludeUpALayerIsNamedWithItsFileAndLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // file under src/, its text: the include that goes too far is on line 2
      {"base/a.h", "#pragma once\n#include \"mid/mid.h\"\n"},
      {"mid/a.cpp", "#include \"base/base.h\"\n#include \"top/top.h\"\n"},
      {"top/a.cpp", "// uses all of the above, not what comes after\n#include \"tool/tool.h\"\n"},
      {"tool/deep/a.cpp", "#include \"base/base.h\"\n#include <mid/mid.h>\n"},
  };
  const std::vector<std::string> said = {
      "src/base/a.h:2: #include \"mid/mid.h\": base/ may not use mid/ (it uses no other folder)",
      "src/mid/a.cpp:2: #include \"top/top.h\": mid/ may not use top/ (it uses base)",
      "src/top/a.cpp:2: #include \"tool/tool.h\": top/ may not use tool/ (it uses base, mid)",
      "src/tool/deep/a.cpp:2: #include \"mid/mid.h\": tool/ may not use mid/ (it uses base)",
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Tree tree;
    tree.add(cases[i].first, cases[i].second);
    const auto r = tree.check();
    ASSERT_TRUE(r.finished());
    EXPECT_EQ(*r.code, 1) << cases[i].first;
    EXPECT_EQ(r.out, said[i] + "\ncheck_layers: 1 fault(s) against the layer table in docs/ARCHITECTURE.md\n");
  }
}

TEST(LayerCheck, AFolderAndItsRowGoTogether) {
  // A folder renamed under src/ but not in the table, and the other way.
  Tree tree;
  fs::rename(tree.dir / "src" / "tool", tree.dir / "src" / "tools");
  const auto r = tree.check();
  ASSERT_TRUE(r.finished());
  EXPECT_EQ(*r.code, 1);
  EXPECT_NE(r.out.find("src/tools/: no row in the layer table"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("the layer table names tool/, which is not under src/"), std::string::npos) << r.out;

  // Renamed in both, the check follows the table.
  std::string table = kTable;
  table.replace(table.find("`tool/`"), 7, "`tools/`");
  Tree renamed{table};
  fs::rename(renamed.dir / "src" / "tool", renamed.dir / "src" / "tools");
  renamed.add("app/a.cpp", "#include \"tools/tool.h\"\n");
  renamed.add("tools/a.cpp", "#include \"mid/mid.h\"\n");
  const auto again = renamed.check();
  ASSERT_TRUE(again.finished());
  EXPECT_EQ(*again.code, 1);
  EXPECT_EQ(again.out,
            "src/tools/a.cpp:1: #include \"mid/mid.h\": tools/ may not use mid/ (it uses base)\n"
            "check_layers: 1 fault(s) against the layer table in docs/ARCHITECTURE.md\n");
}

TEST(LayerCheck, ThisTreeKeepsItsLayers) {
  const auto r = owl_test::run_headless({"/bin/bash", kScript, OWL_SOURCE_DIR});
  ASSERT_TRUE(r.finished());
  EXPECT_EQ(*r.code, 0) << r.out << r.err;
}

}  // namespace
