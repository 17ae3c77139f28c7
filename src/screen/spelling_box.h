#pragma once
// The small box of the spelling check (Alt-S): the unknown word, up to eight
// suggestions and the keys that answer. It stands below or above the word's
// row, never over it, and the screen under it comes back when it closes.
#include <string>
#include <string_view>
#include <vector>

namespace screen {

class Screen;

struct WordChoice {
  enum class Kind {
    kReplace,  // by `replacement`: a digit, or RETURN on the lit suggestion
    kAdd,      // A: into the installation's word list
    kIgnore,   // I: for the rest of this visit
    kStop,     // Esc: the check ends here
  };
  Kind kind = Kind::kStop;
  std::string replacement;
};

// Asks what to do about the word, which stands on word_row. Up and Down
// move the light over the suggestions; other keys beep.
WordChoice ask_about_word(Screen& screen, std::string_view word, const std::vector<std::string>& suggestions,
                          int word_row);

// A message in the same place, until a key is pressed (the key is used up):
// the end of a check, or why it cannot be made. An error beeps and shows in
// the colour of errors in windows.
void spelling_message(Screen& screen, std::string_view text, int word_row, bool error);

}  // namespace screen
