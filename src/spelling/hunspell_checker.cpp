/*
 * Answers spelling questions by passing words to hunspell, after turning PC text into the
 * dictionary's character set by way of UTF-8. Each question first goes through load(), which opens
 * the dictionary once and keeps the outcome in state_, so a failed attempt is not repeated. The
 * shared word list is merged into hunspell's memory by take_words(), and taken_ remembers which
 * words were already handled. Adding a word changes the file first and hunspell afterwards.
 */
#include "spelling/hunspell_checker.h"

#include <hunspell.hxx>
#include <iconv.h>

#include <cstdlib>
#include <system_error>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_locks.h"
#include "platform/envblock.h"
#include "platform/host_env.h"
#include "platform/text_source.h"

namespace dos = platform::dos;
namespace ascii = platform::ascii;

namespace spelling {
namespace {

// Longer lines of the word list are no words: left alone, never given to
// the dictionary.
constexpr std::size_t kLongestWord = 100;

// The Debian packages that hold one region's dictionary each; the others
// hold every region of their language.
constexpr std::string_view kPackagesByRegion[] = {"en", "de", "pt"};

// The lines of the word list that are words: trimmed, neither empty nor
// comments, without blanks inside.
std::vector<std::string_view> words_of(std::string_view list) {
  // The views point into the caller's text, which must outlive them and stay unchanged while they
  // are used.
  std::vector<std::string_view> words;
  while (!list.empty()) {
    const auto nl = list.find('\n');
    std::string_view line = ascii::trim(list.substr(0, nl));
    // A last line without a line feed is taken whole, and the emptied list then ends the loop.
    list = nl == std::string_view::npos ? std::string_view() : list.substr(nl + 1);
    if (line.empty() || line.front() == '#' || line.size() > kLongestWord) continue;
    if (line.find_first_of(" \t") != std::string_view::npos) continue;
    words.push_back(line);
  }
  return words;
}

std::string file_name(std::string_view dos_path) {
  // Both "C:\DOCS\WORDS.TXT" and "C:WORDS.TXT" give "WORDS.TXT".
  const auto slash = dos_path.find_last_of("\\:");
  return std::string(slash == std::string_view::npos ? dos_path : dos_path.substr(slash + 1));
}

}  // namespace

bool is_dictionary_name(std::string_view name) {
  // The name becomes part of a file path, so dots and slashes must not get through: "../en"
  // already fails at its first character.
  if (name.empty() || name.size() > 40 || !ascii::is_letter(name.front())) return false;
  for (char c : name)
    if (!ascii::is_letter_or_digit(c) && c != '_' && c != '-') return false;
  return true;
}

std::string dictionary_package(std::string_view language) {
  const std::string lower = ascii::lower_text(language);
  const auto cut = lower.find_first_of("_-");
  const std::string lang = lower.substr(0, cut);
  for (std::string_view l : kPackagesByRegion)
    if (lang == l && cut != std::string::npos) {
      // For "de_DE_frami" cut is 2 and end is 5, so the region is "de" and the result
      // "hunspell-de-de"; "fr_FR" skips this branch and gives "hunspell-fr".
      const auto end = lower.find_first_of("_-", cut + 1);
      return "hunspell-" + lang + "-" + lower.substr(cut + 1, end == std::string::npos ? end : end - cut - 1);
    }
  return "hunspell-" + lang;
}

// Between PC text and the dictionary's character set (its .aff file's SET),
// through UTF-8.
struct HunspellChecker::Converter {
  bool utf8 = true;
  // iconv_open's failure value doubles as "not open", so the destructor closes just the
  // descriptors that were really opened.
  iconv_t to_dictionary = reinterpret_cast<iconv_t>(-1);
  iconv_t from_dictionary = reinterpret_cast<iconv_t>(-1);

  Converter() = default;
  // A copy would close the same descriptors a second time.
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (to_dictionary != reinterpret_cast<iconv_t>(-1)) iconv_close(to_dictionary);
    if (from_dictionary != reinterpret_cast<iconv_t>(-1)) iconv_close(from_dictionary);
  }

  bool open(const std::string& charset) {
    const std::string upper = ascii::upper_text(charset);
    // A dictionary that names no character set counts as UTF-8.
    utf8 = upper.empty() || upper == "UTF-8" || upper == "UTF8";
    if (utf8) return true;
    to_dictionary = iconv_open(charset.c_str(), "UTF-8");
    from_dictionary = iconv_open("UTF-8", charset.c_str());
    // Both directions are required; if just one opened, the destructor still closes it.
    return to_dictionary != reinterpret_cast<iconv_t>(-1) && from_dictionary != reinterpret_cast<iconv_t>(-1);
  }

  static std::optional<std::string> run(iconv_t cd, std::string_view in) {
    // Puts the descriptor back in its initial state, since it is reused and an earlier word may
    // have failed halfway.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Room for four bytes per input byte and four more: "house" gets 24, leaves ol at 19 and is
    // cut to 5 below.
    std::string out(in.size() * 4 + 4, '\0');
    char* ip = const_cast<char*>(in.data());
    std::size_t il = in.size();
    char* op = out.data();
    std::size_t ol = out.size();
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) return std::nullopt;
    out.resize(out.size() - ol);
    return out;
  }
  std::optional<std::string> from_utf8(std::string_view text) const {
    return utf8 ? std::optional<std::string>(std::string(text)) : run(to_dictionary, text);
  }
  std::optional<std::string> from_pc(std::string_view pc) const { return from_utf8(platform::cp437_text_to_utf8(pc)); }
  // A word of the dictionary as PC text: none when the PC character set
  // lacks one of its letters.
  std::optional<std::string> to_pc(std::string_view word) const {
    const std::optional<std::string> text = utf8 ? std::optional<std::string>(std::string(word)) : run(from_dictionary, word);
    if (!text) return std::nullopt;
    std::string why;
    return platform::pc_text_strict(*text, why);
  }
};

HunspellChecker::HunspellChecker(Setup setup) : setup_(std::move(setup)) {}
// Defined here because the unique_ptr members need the complete Hunspell and Converter types to
// destroy them.
HunspellChecker::~HunspellChecker() = default;

std::optional<std::pair<std::filesystem::path, std::filesystem::path>> HunspellChecker::dictionary_files(
    std::string& why) const {
  const std::string& lang = setup_.language;
  // Must come before the name check, which "none" would pass as an ordinary name.
  if (lang == kNoLanguage) {
    why = "Spelling is turned off in TROVE.INI ([spelling] language = none).";
    return std::nullopt;
  }
  if (!is_dictionary_name(lang)) {
    why = "\"" + lang + "\" is not the name of a dictionary, such as en_US.";
    return std::nullopt;
  }
  std::filesystem::path aff = setup_.dictionaries / (lang + ".aff");
  std::filesystem::path dic = setup_.dictionaries / (lang + ".dic");
  // With an error code, a directory that cannot be examined counts as a missing dictionary instead
  // of throwing.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(aff, ec) || !std::filesystem::is_regular_file(dic, ec)) {
    why = "No dictionary for " + lang + ": install the package " + dictionary_package(lang) + ".";
    return std::nullopt;
  }
  return std::make_pair(std::move(aff), std::move(dic));
}

bool HunspellChecker::load() {
  if (state_ != 0) return state_ == 1;
  // Set to failed in advance, so that each early return below leaves it so and missing_ keeps the
  // reason.
  state_ = -1;
  const auto files = dictionary_files(missing_);
  if (!files) return false;
  hunspell_ = std::make_unique<Hunspell>(files->first.c_str(), files->second.c_str());
  convert_ = std::make_unique<Converter>();
  if (!convert_->open(hunspell_->get_dict_encoding())) {
    missing_ = "The " + setup_.language + " dictionary's character set (" + hunspell_->get_dict_encoding() +
               ") cannot be read.";
    hunspell_.reset();
    return false;
  }
  state_ = 1;
  std::string ignored;
  // Needs hunspell_ and convert_ both ready. An unreadable word list does not fail the load: the
  // dictionary then works alone.
  if (const auto list = word_list_text(ignored)) take_words(*list);
  return true;
}

std::string HunspellChecker::missing() { return load() ? std::string() : missing_; }

bool HunspellChecker::knows(std::string_view word) {
  // Without a dictionary every word passes, so nothing is reported as misspelled.
  if (!load()) return true;
  const std::optional<std::string> w = convert_->from_pc(word);
  // A word that the dictionary's character set cannot express counts as unknown.
  return w && hunspell_->spell(*w);
}

std::vector<std::string> HunspellChecker::suggestions(std::string_view word) {
  std::vector<std::string> out;
  if (!load()) return out;
  const std::optional<std::string> w = convert_->from_pc(word);
  if (!w) return out;
  for (const std::string& s : hunspell_->suggest(*w))
    if (auto pc = convert_->to_pc(s)) out.push_back(std::move(*pc));
  return out;
}

std::optional<std::string> HunspellChecker::word_list_text(std::string& message) const {
  if (setup_.word_list.empty()) return setup_.starting_words;
  if (auto text = dos::read_file(setup_.word_list)) return text;
  // Asked only after reading failed, to tell a file not yet written from one that is there but
  // unreadable.
  if (!dos::exists(setup_.word_list)) return setup_.starting_words;
  message = file_name(setup_.word_list) + " cannot be read: " + dos::error_text(dos::last_error());
  return std::nullopt;
}

bool HunspellChecker::take_words(std::string_view list) {
  bool any = false;
  for (std::string_view w : words_of(list)) {
    if (taken_.count(std::string(w))) continue;
    // Recorded before the conversion, so a word the dictionary's character set lacks is not tried
    // again at each reread.
    taken_.emplace(w);
    if (const auto d = convert_->from_utf8(w)) {
      hunspell_->add(*d);
      any = true;
    }
  }
  return any;
}

bool HunspellChecker::reread_word_list() {
  if (!load()) return false;
  std::string ignored;
  const auto list = word_list_text(ignored);
  // Words are only ever added: one deleted from the file stays known to this checker.
  return list && take_words(*list);
}

std::string HunspellChecker::add_word(std::string_view word) {
  if (!load()) return missing_;
  // The list and taken_ hold UTF-8, so the comparison below needs the word in that form.
  const std::string utf8 = platform::cp437_text_to_utf8(word);
  const std::string& path = setup_.word_list;
  if (!path.empty()) {
    // Read, changed and written back under the lock, so that a word another
    // reviewer adds at the same moment is kept too.
    const dos::ChangeLock lock(path);
    if (!lock) return dos::in_use_message(path);
    std::string message;
    // While the file does not exist this is the starting words, so the first write stores them
    // together with the new word.
    std::optional<std::string> list = word_list_text(message);
    if (!list) return message;
    bool listed = false;
    // The comparison is exact, so "Trove" and "trove" are separate entries.
    for (std::string_view w : words_of(*list)) listed = listed || w == utf8;
    if (!listed) {
      // Keeps the new word from being joined to a last line that lacks its line feed.
      if (!list->empty() && list->back() != '\n') *list += '\n';
      *list += utf8 + "\n";
      dos::SafeWriter out(path);
      // A failure at any step returns before hunspell learns the word, so it is not accepted for
      // this run either.
      if (!out.ok() || !out.file().write(*list) || !out.commit())
        return file_name(path) + " cannot be written: " + dos::error_text(dos::last_error());
    }
    // Also brings in what other reviewers have added since the last read.
    take_words(*list);
  }
  // With no word list configured, this is the only step that makes the word known, and it lasts
  // just for this run.
  if (const auto d = convert_->from_utf8(utf8)) hunspell_->add(*d);
  taken_.insert(utf8);
  return {};
}

void install_spelling(const platform::EnvironmentBlock& block) {
  HunspellChecker::Setup setup;
  // Unset or empty leaves the default language of Setup in place.
  if (const char* language = std::getenv(platform::kSpellingLanguageVariable); language && *language)
    setup.language = language;
  setup.word_list = platform::build_path(block, platform::DOCPATH, kWordListName);
  screen::set_spell_checker(std::make_unique<HunspellChecker>(std::move(setup)));
}

}  // namespace spelling
