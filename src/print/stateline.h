#pragma once
// The stateline: one printable text of at most 74 characters that carries
// the print state from one run of the print program to the next (after a
// chained program, to repeat a print, and in the report header of a queued
// print). Its kinds: C and F repeat a print, J returns from a chained
// program, K replays the menu keys only, Q describes a queued print.
// Every violation found in one is fatal; a stateline is never repaired.
#include <optional>
#include <string>
#include <string_view>

#include "print/diagnostics.h"
#include "print/messages.h"
#include "print/print_state.h"
#include "screen/keys.h"

namespace print {

inline constexpr std::size_t kStatelineMax = 74;
inline constexpr char kStatelineVersion = '4';
inline constexpr const char* kDefaultStatelineA =
    "F~A1~0101NF1F01TN0000FFFF~1~130~F000100~FF~01@@@@@@@@@@@@@@@@@@@@@@@@@@~4";
inline constexpr const char* kDefaultStatelineC =
    "F~C1~0101NF1F01TN0000FFFF~1~130~F000100~FF~01@@@@@@@@@@@@@@@@@@@@@@@@@@~4";

// What the stateline argument of the command line did when the print loop
// started.
struct StatelineStart {
  bool current = false;  // a stateline became current
  int f3_keys = 0;       // F3 keys queued under the menu keys
  // Kind J: the return command rebuilt from arguments 3 and 4, for the
  // launcher's return command buffer.
  std::optional<std::string> return_command;
};

class Stateline {
 public:
  Stateline(Messages& messages, Diagnostics& diagnostics) : messages_(messages), diagnostics_(diagnostics) {}

  const std::string& text() const { return text_; }
  void set(std::string_view text) { text_ = std::string(text); }
  void clear() { text_.clear(); }
  bool empty() const { return text_.empty(); }
  // The kind, upper-cased; 0 for an empty stateline.
  char kind() const;

  // Composes the stateline of the given kind from the state and checks it.
  // Resets the copy counter of the menu level that is not current, as the
  // stateline records it.
  void build(char kind, PrintState& st);
  // Validates the buffer (trace: "--SL %s" first).
  void check();
  // Checks the buffer and sets the state from it; PRINT_KVB then switches
  // diagnostic mode and trace on. Infinite copies is taken only from a
  // kind J stateline.
  void take(PrintState& st);
  // Checks the buffer and pushes the menu keys (the text between the first
  // and the second '~') so that they are read in their written order.
  void replay(screen::Keys& keys);
  // The menu keys of the buffer.
  std::string menu_keys() const;

  // The second command-line argument at the start of the print loop, by
  // its kind (case ignored): C repeats a print (resume mode, two F3 keys,
  // the menu keys); F does the same with the stateline stored in the report
  // header, or with the argument when it is more than "F", queuing forced
  // off; J returns from a chained program (resume mode, F3 keys only while
  // a queue file is processed, the return command rebuilt); K replays the
  // menu keys only; any other is a warning. An empty argument does nothing.
  // The data themselves are taken when the interpreter resumes.
  StatelineStart start(std::string_view argument, std::string_view stored, bool processing_queue,
                       std::string_view return_word1, std::string_view return_word2, PrintState& st,
                       screen::Keys& keys);

  // Whether page letter ('A'..'Z') on menu screen s (from 1) is selected in
  // these page selection characters.
  static bool page_selected(std::string_view selection, char letter, int screen);

 private:
  [[noreturn]] void bad_data(std::size_t position);

  Messages& messages_;
  Diagnostics& diagnostics_;
  std::string text_;
};

// Applies page selection characters to a single page menu whose letters
// and screens are numbered: a lettered page becomes selected (and to be
// printed) when its character holds the bit of its screen.
void apply_page_selection(std::string_view selection, SinglePageMenu& menu);

}  // namespace print
