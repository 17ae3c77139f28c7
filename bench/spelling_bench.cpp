// What the spelling marks cost the addendum editor: one key in a section of
// 400 lines (every addendum line the store holds), typed into a line, Down
// (the paragraph reflowed, the window drawn again) and PgDn, with the
// system's en_US dictionary against the same keys without spelling, in the
// same iteration. The dictionary's answers are those of a warm program:
// before the timed keys, the same keys run once untimed (the words of the
// lines have been seen; words typed anew are asked about as they come).
// Counters: the mean time of one key with and without, and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "addendum/addendum_editor.h"
#include "addendum/addendum_store.h"
#include "paired.h"
#include "platform/envblock.h"
#include "platform/machine.h"
#include "screen/screen.h"
#include "screen/spelling.h"
#include "screen/text_editor.h"
#include "spelling/hunspell_checker.h"
#include "support/quiet_addendum_hooks.h"
#include "support/test_block.h"
#include "support/test_drive.h"

namespace {

namespace fs = std::filesystem;
using addendum::kNoLine;

constexpr int kSection = 1;
constexpr int kLines = addendum::kPoolLines;
constexpr int kKeys = 30;

// Words of a review's prose, a few misspelt.
const std::vector<std::string> kWords = {
    "the",       "subject",   "property",    "is",         "located",    "in",          "a",
    "neighborhood", "of",     "similar",     "homes",      "and",        "comparable",  "sales",
    "were",      "adjusted",  "for",         "differences", "site",      "size",        "condition",
    "quality",   "view",      "the",         "reviewer",   "agrees",     "with",        "appraisers",
    "opinion",   "value",     "market",      "data",       "supports",   "conclusion",  "reconciliation",
    "recieve",   "adjustmnt", "neighbourhood", "garage",   "basement",   "finished",    "bedrooms",
    "bathrooms", "GLA",       "1,250",       "sq",         "ft",         "A-1-7",       "comparables",
    "apprasial", "typical",   "marketing",   "time",       "stable",     "values",      "demand"};

struct Section {
  Section() {
    block_.default_colours().module().path(platform::ADDPATH, "\\ADDENDA\\").path(platform::DEFPATH, "\\DEFAULTS\\");
    block_.insert_mode();
    store_.set_files(addendum::addendum_files(*block_, "BENCH.OWL"));
    unsigned seed = 12345;
    for (int l = 0; l < kLines; ++l) {
      std::string line;
      for (;;) {
        seed = seed * 1103515245u + 12345u;
        const std::string& w = kWords[(seed >> 16) % kWords.size()];
        if (line.size() + 1 + w.size() > 70) break;
        line += (line.empty() ? "" : " ") + w;
      }
      const int n = store_.allocate();
      if (n == kNoLine) break;
      store_.line(n).set_text(line);
      store_.line(n).flags = (l % 5 == 4 || l == kLines - 1) ? addendum::kParagraphEnd : 0;
      store_.append(kSection, n);
    }
    // As the editor leaves a section: every paragraph reflowed.
    for (int l = store_.head(kSection); l != kNoLine; l = store_.line(l).next) {
      l = editor_.reflow(kSection, l, -1);
      while (!store_.line(l).has(addendum::kParagraphEnd) && store_.line(l).next != kNoLine) l = store_.line(l).next;
    }
    made_ = store_;
  }

  // The section as it was made, the window open on it at `line`, and the
  // keys run; returns the seconds the keys took.
  double keys(const std::string& script, int first) {
    store_ = made_;
    int line = store_.head(kSection);
    for (int i = 0; i < first && store_.line(line).next != kNoLine; ++i) line = store_.line(line).next;
    platform::install_headless(script + "<F3>");
    if (open_) editor_.close_window();
    editor_.open_window();
    open_ = true;
    editor_.show(kSection, line, addendum::AddendumEditor::kFirstRow);
    const auto start = std::chrono::steady_clock::now();
    editor_.run(text_editor_.buffer(), kSection, line, 10);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  owl_test::TempDrive drive_{"spellbench", {"ADDENDA", "DEFAULTS"}};
  owl_test::TestBlock block_;
  screen::Keys keys_;
  screen::Screen screen_{keys_};
  screen::TextEditor text_editor_{screen_, *block_};
  addendum::AddendumStore store_;
  owl_test::QuietAddendumHooks hooks_;
  addendum::AddendumEditor editor_{screen_, text_editor_, store_, hooks_};
  addendum::AddendumStore made_;
  bool open_ = false;
};

// The one dictionary of the run, installed anew for each iteration (which
// forgets the answers) without loading it again.
class Forward : public screen::SpellChecker {
 public:
  explicit Forward(screen::SpellChecker& to) : to_(to) {}
  std::string missing() override { return to_.missing(); }
  bool knows(std::string_view w) override { return to_.knows(w); }
  std::vector<std::string> suggestions(std::string_view w) override { return to_.suggestions(w); }
  std::string add_word(std::string_view w) override { return to_.add_word(w); }

 private:
  screen::SpellChecker& to_;
};

std::string repeat(const std::string& key, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += key;
  return s;
}

// rows_seen: the rows' marks found before, as the words are; otherwise every
// row the keys show has its marks found from the known words.
void run_pair(benchmark::State& state, const std::string& script, int first, bool rows_seen = true) {
  if (!fs::exists(fs::path(spelling::kDictionaryDirectory) / "en_US.dic")) {
    state.SkipWithError("hunspell-en-us is not installed");
    return;
  }
  Section section;
  spelling::HunspellChecker dictionary({});
  dictionary.missing();  // loaded once, before the first iteration
  owl_bench::Paired pair(state, "spelling", "without", kKeys, 1e6, "us");
  for (auto _ : state) {
    screen::set_spell_checker(nullptr);
    const double without = section.keys(script, first);
    screen::set_spell_checker(std::make_unique<Forward>(dictionary));
    section.keys(script, first);  // warms the answers up
    if (!rows_seen) {
      // Answers that may have changed: the rows' marks are found again.
      screen::spelling().ignore("\x01");
      screen::spelling().new_visit();
    }
    pair.add(section.keys(script, first), without);
  }
  screen::set_spell_checker(nullptr);
}

void BM_TypingIntoALine(benchmark::State& state) {
  // Words and blanks, so that typed words are asked about as they end.
  std::string typed = "and the house is in good shape ";
  run_pair(state, typed.substr(0, kKeys), 200);
}
void BM_Down(benchmark::State& state) { run_pair(state, repeat("<Down>", kKeys), 100); }
void BM_PgDn(benchmark::State& state) { run_pair(state, repeat("<PgDn>", kKeys), 0); }
// The first look at each page: the marks of its rows are found then.
void BM_PgDnToRowsNotShownBefore(benchmark::State& state) { run_pair(state, repeat("<PgDn>", kKeys), 0, false); }

BENCHMARK(BM_TypingIntoALine)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Down)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgDn)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgDnToRowsNotShownBefore)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
