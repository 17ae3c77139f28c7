// The spelling dictionary: hunspell with small dictionaries made here (one
// in UTF-8, one in ISO-8859-1) and the system's en_US, PC text in and out,
// the missing dictionary and its package, and the installation's word list,
// two stations adding to it at once among them.
#include "spelling/hunspell_checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/envblock.h"
#include "platform/host_env.h"
#include "screen/spelling.h"
#include "support/other_station.h"
#include "support/test_block.h"
#include "support/test_drive.h"

namespace {

namespace fs = std::filesystem;
using spelling::HunspellChecker;

// The same file is read and written by the tests as WORDS.TXT on the temporary drive, so the two
// names must change together.
constexpr const char* kWordList = "C:\\WORDS.TXT";

bool has(const std::vector<std::string>& v, std::string_view s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// Each test gets a new fixture and so a drive without a word list; a test that wants one writes it
// before it makes its checker.
class HunspellCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A UTF-8 dictionary with a word the PC character set cannot show, and
    // the same words in ISO-8859-1.
    drive_.write("dict/xx_UT.aff", "SET UTF-8\nTRY aeiouclnrstdz\xC5\x82\xC3\xB3\xC5\xBA\xC3\xA9\xC3\xAF\nREP 1\nREP lodz \xC5\x82\xC3\xB3" "d\xC5\xBA\n");
    // The first line is hunspell's word count and must follow the words below it. The literal is
    // split before the d because a hex escape takes in every hex digit after it: \xB3d would be
    // one escape, too large for a char.
    drive_.write("dict/xx_UT.dic", "4\ncaf\xC3\xA9\nna\xC3\xAFve\nappraisal\n\xC5\x82\xC3\xB3" "d\xC5\xBA\n");
    // ISO-8859-1 has no ł or ź, so this dictionary goes without that word and its REP line.
    drive_.write("dict/xx_LA.aff", "SET ISO8859-1\nTRY aeiouclnrstdz\xE9\xEF\n");
    drive_.write("dict/xx_LA.dic", "3\ncaf\xE9\nna\xEFve\nappraisal\n");
  }
  HunspellChecker::Setup setup(std::string language, std::string word_list = kWordList) {
    HunspellChecker::Setup s;
    s.language = std::move(language);
    s.dictionaries = drive_ / "dict";
    s.word_list = std::move(word_list);
    // Three lines, the remark included; the expected file texts and the line count in the
    // two-station test rest on them.
    s.starting_words = "# words\ncomparables\nGLA\n";
    return s;
  }

  owl_test::TempDrive drive_{"spell"};
};

TEST_F(HunspellCheckerTest, PcWordsAreCheckedInTheDictionarysCharacterSet) {
  for (const char* language : {"xx_UT", "xx_LA"}) {
    SCOPED_TRACE(language);
    HunspellChecker c(setup(language));
    EXPECT_EQ(c.missing(), "");
    // One PC byte, 82, has to match C3 A9 in xx_UT and E9 in xx_LA.
    EXPECT_TRUE(c.knows("caf\x82"));  // é in the PC character set
    EXPECT_TRUE(c.knows("appraisal"));
    EXPECT_FALSE(c.knows("cafe"));
    EXPECT_EQ(c.suggestions("cafe"), std::vector<std::string>{"caf\x82"});
    EXPECT_EQ(c.suggestions("naive"), std::vector<std::string>{"na\x8Bve"});  // ï
    EXPECT_TRUE(c.knows("comparables")) << "the starting words of the list";
  }
  // A suggestion the PC cannot show is left out.
  HunspellChecker c(setup("xx_UT"));
  // The REP line offers łódź for lodz, so the empty answer shows a suggestion dropped, not a
  // search that found nothing.
  EXPECT_TRUE(c.suggestions("lodz").empty());
}

TEST_F(HunspellCheckerTest, AMissingDictionaryNamesItsPackage) {
  // The last name would lead back to the xx_UT files that do exist, so its refusal comes from the
  // form of the name and not from a missing file.
  const struct {
    const char* language;
    const char* message;
  } cases[] = {
      {"en_GB", "No dictionary for en_GB: install the package hunspell-en-gb."},
      {"fr_FR", "No dictionary for fr_FR: install the package hunspell-fr."},
      {"none", "Spelling is turned off in TROVE.INI ([spelling] language = none)."},
      {"../dict/xx_UT", "\"../dict/xx_UT\" is not the name of a dictionary, such as en_US."},
  };
  for (const auto& c : cases) {
    HunspellChecker checker(setup(c.language));
    EXPECT_EQ(checker.missing(), c.message);
    EXPECT_EQ(checker.add_word("teh"), c.message);
    EXPECT_TRUE(checker.suggestions("teh").empty());
    // A successful add creates the list with its starting words; a refused one must not leave even
    // those behind.
    EXPECT_FALSE(drive_.exists("WORDS.TXT"));
  }
}

TEST(DictionaryNames, PackagesAndNames) {
  // English, German and Portuguese keep their country in the package name, while French, Swedish
  // and Catalan lose it; a variant such as frami or valencia is dropped as well.
  const struct {
    const char* language;
    const char* package;
  } packages[] = {
      {"en_US", "hunspell-en-us"}, {"en_GB", "hunspell-en-gb"},  {"de_DE_frami", "hunspell-de-de"},
      {"de_AT", "hunspell-de-at"}, {"pt_BR", "hunspell-pt-br"},  {"fr_FR", "hunspell-fr"},
      {"sv_SE", "hunspell-sv"},    {"ca_ES-valencia", "hunspell-ca"}, {"nl", "hunspell-nl"},
  };
  for (const auto& p : packages) EXPECT_EQ(spelling::dictionary_package(p.language), p.package) << p.language;
  for (const char* good : {"en_US", "de_DE_frami", "ca_ES-valencia", "none"}) EXPECT_TRUE(spelling::is_dictionary_name(good)) << good;
  for (const char* bad : {"", "../en_US", "en/US", "en_US.dic", "_en", "-en", "en US"})
    EXPECT_FALSE(spelling::is_dictionary_name(bad)) << bad;
}

TEST_F(HunspellCheckerTest, AnAddedWordIsKnownAndWrittenIntoTheList) {
  HunspellChecker c(setup("xx_UT"));
  EXPECT_FALSE(c.knows("r\x82sum\x82"));
  // An empty string means success. The PC byte 82 goes into the file as C3 A9, since the list is
  // kept in UTF-8.
  EXPECT_EQ(c.add_word("r\x82sum\x82"), "");  // résumé
  EXPECT_TRUE(c.knows("r\x82sum\x82"));
  // The list did not exist: it starts with the starting words.
  EXPECT_EQ(drive_.read("WORDS.TXT"), "# words\ncomparables\nGLA\nr\xC3\xA9sum\xC3\xA9\n");
  // A word that is listed already is not listed twice.
  EXPECT_EQ(c.add_word("comparables"), "");
  EXPECT_EQ(drive_.read("WORDS.TXT"), "# words\ncomparables\nGLA\nr\xC3\xA9sum\xC3\xA9\n");
  // Another checker reads it as it stands.
  HunspellChecker other(setup("xx_UT"));
  EXPECT_TRUE(other.knows("r\x82sum\x82"));
}

TEST_F(HunspellCheckerTest, WordsOthersAddedAreTakenInWhenTheListIsReadAgain) {
  // Holds a remark, CR LF line ends, blanks around a word, a line of two words and an empty line,
  // all of which must survive the later add.
  drive_.write("WORDS.TXT", "# ours\r\nalpha\r\n  beta  \r\ntwo words\r\n\r\n");
  HunspellChecker c(setup("xx_UT"));
  EXPECT_TRUE(c.knows("alpha"));
  EXPECT_TRUE(c.knows("beta"));
  EXPECT_FALSE(c.knows("comparables")) << "the list is there: the starting words are not";
  // False as long as the file is what the checker last read; the line appended next turns it true.
  EXPECT_FALSE(c.reread_word_list());
  drive_.write("WORDS.TXT", drive_.read("WORDS.TXT") + "gamma\n");
  EXPECT_TRUE(c.reread_word_list());
  EXPECT_TRUE(c.knows("gamma"));
  // Adding keeps every line as it was, comments and all.
  EXPECT_EQ(c.add_word("delta"), "");
  EXPECT_EQ(drive_.read("WORDS.TXT"), "# ours\r\nalpha\r\n  beta  \r\ntwo words\r\n\r\ngamma\ndelta\n");
}

TEST_F(HunspellCheckerTest, TwoStationsAddingAtOnceLoseNoWord) {
  constexpr int kEach = 40;
  // The inner lambda runs after adder has returned, so it holds its own copy of station. It makes
  // its checker itself, so that each process reads the list and adds to it on its own.
  const auto adder = [this](char station) {
    return [this, station] {
      HunspellChecker c(setup("xx_UT"));
      for (int i = 0; i < kEach; ++i)
        if (!c.add_word(std::string("word") + station + std::to_string(i)).empty()) return 1;
      return 0;
    };
  };
  // Checks on the list wait until both are done; a station reports a failed add only through its
  // exit code of 1.
  const std::vector<int> codes = owl_test::in_other_processes_at_once({adder('a'), adder('b')});
  EXPECT_EQ(codes, (std::vector<int>{0, 0}));
  const std::string list = drive_.read("WORDS.TXT");
  EXPECT_EQ(list.rfind("# words\ncomparables\nGLA\n", 0), 0u) << list;
  for (char station : {'a', 'b'})
    for (int i = 0; i < kEach; ++i) {
      // The line ends on both sides keep worda1 from being found inside worda10, and show that no
      // two words ran together.
      const std::string line = "\nword" + std::string(1, station) + std::to_string(i) + "\n";
      EXPECT_NE(list.find(line), std::string::npos) << line;
    }
  // 3 + 2 * 40 = 83 lines: the starting words went in once, though both stations may have found no
  // list, and no word is there twice.
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 3 + 2 * kEach);
}

TEST_F(HunspellCheckerTest, TheSystemsEnglishDictionaryAndTheStartingList) {
  if (!fs::exists(fs::path(spelling::kDictionaryDirectory) / "en_US.dic")) GTEST_SKIP() << "hunspell-en-us is not installed";
  // Language, directory and starting words stay at their defaults, which are what is tested here;
  // only the list is moved to the temporary drive.
  HunspellChecker::Setup s;
  s.word_list = kWordList;
  HunspellChecker c(s);
  EXPECT_EQ(c.missing(), "");
  EXPECT_TRUE(c.knows("appraisal"));
  EXPECT_TRUE(c.knows("Appraisal"));
  EXPECT_FALSE(c.knows("recieve"));
  // The system's dictionary may offer other words too, so one is looked for instead of comparing
  // the whole answer.
  EXPECT_TRUE(has(c.suggestions("recieve"), "receive"));
  // The form's own words and the appraisal terms of a new installation.
  EXPECT_TRUE(c.knows("comparables"));
  EXPECT_TRUE(c.knows("workfile"));
  EXPECT_NE(spelling::starting_word_list().find("\nGLA\n"), std::string_view::npos);
  EXPECT_NE(spelling::starting_word_list().find("\ncomparables\n"), std::string_view::npos);
}

TEST_F(HunspellCheckerTest, TheProgramsCheckerTakesTheLanguageThatTravelsFromTheLauncher) {
  owl_test::TestBlock block;
  block.path(platform::DOCPATH, "\\DOCS\\");
  ::setenv(platform::kSpellingLanguageVariable, "xx_XX", 1);
  // The variable is gone before the checks below, so the language must have been taken by the end
  // of this call. No xx_XX dictionary is needed: the message about its absence names the language
  // that arrived.
  spelling::install_spelling(*block);
  ::unsetenv(platform::kSpellingLanguageVariable);
  EXPECT_EQ(screen::spelling().missing(), "No dictionary for xx_XX: install the package hunspell-xx.");
  EXPECT_FALSE(screen::spelling().on());
  // The installed checker is shared by the whole process and would otherwise stay in place for the
  // tests that follow.
  screen::set_spell_checker(nullptr);
}

}  // namespace
