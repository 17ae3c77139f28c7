#pragma once
// A spelling dictionary for tests of the editors: the words it knows and
// the suggestions it makes are the test's, and it counts what it is asked.
// Installed for as long as the object lives:
//
//   owl_test::FakeSpeller speller({"the", "cat"}, {{"teh", {"the", "tech"}}});
//   ... draw, type, Alt-S ...
//   EXPECT_EQ(owl_test::marked(5, 10, 12), "^^^         ");
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/machine.h"
#include "platform/video.h"
#include "screen/spelling.h"

namespace owl_test {

class FakeSpeller {
 public:
  struct Answers {
    std::set<std::string, std::less<>> known;
    std::map<std::string, std::vector<std::string>, std::less<>> suggestions;
    std::string missing;    // the missing dictionary's message; empty: there
    std::string add_error;  // what adding says; empty: added
    int asked = 0;          // knows() calls
    int opened = 0;         // missing() calls: the dictionary looked for
    std::vector<std::string> added;
  };

  explicit FakeSpeller(std::set<std::string, std::less<>> known = {},
                       std::map<std::string, std::vector<std::string>, std::less<>> suggestions = {}) {
    answers_->known = std::move(known);
    answers_->suggestions = std::move(suggestions);
    screen::set_spell_checker(std::make_unique<Checker>(answers_));
  }
  ~FakeSpeller() { screen::set_spell_checker(nullptr); }
  FakeSpeller(const FakeSpeller&) = delete;
  FakeSpeller& operator=(const FakeSpeller&) = delete;

  Answers& answers() { return *answers_; }
  Answers* operator->() { return answers_.get(); }

 private:
  class Checker : public screen::SpellChecker {
   public:
    explicit Checker(std::shared_ptr<Answers> a) : a_(std::move(a)) {}
    std::string missing() override {
      ++a_->opened;
      return a_->missing;
    }
    bool knows(std::string_view w) override {
      ++a_->asked;
      return a_->known.count(w) > 0;
    }
    std::vector<std::string> suggestions(std::string_view w) override {
      const auto it = a_->suggestions.find(w);
      return it == a_->suggestions.end() ? std::vector<std::string>{} : it->second;
    }
    std::string add_word(std::string_view w) override {
      if (!a_->add_error.empty()) return a_->add_error;
      a_->added.emplace_back(w);
      a_->known.emplace(w);
      return {};
    }

   private:
    std::shared_ptr<Answers> a_;
  };

  std::shared_ptr<Answers> answers_ = std::make_shared<Answers>();
};

// Which of count cells from (row, col) carry the unknown-word mark: "^" for
// a marked cell, " " for another.
inline std::string marked(const platform::VideoMemory& v, int row, int col, int count) {
  std::string s;
  for (int c = col; c < col + count; ++c) s += (v.mark(row, c) & platform::kMarkUnknownWord) ? '^' : ' ';
  return s;
}
inline std::string marked(int row, int col, int count) { return marked(platform::video(), row, col, count); }
// Whether any cell of the screen is marked.
inline bool any_marked(const platform::VideoMemory& v = platform::video()) {
  for (int r = 0; r < platform::kRows; ++r)
    if (marked(v, r, 0, platform::kCols).find('^') != std::string::npos) return true;
  return false;
}

}  // namespace owl_test
