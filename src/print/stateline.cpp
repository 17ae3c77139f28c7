/*
 * Turns the print state into a text of fixed columns and back. build() writes the fields in one
 * order and take() reads them by the offsets below, so a field's place and width must agree in
 * both. Only the menu keys between the first and second '~' vary in length, which is why the
 * offsets count from the second one. check() guards the text at the end of build() and at the
 * start of take() and replay(). start() queues keys and marks the state as resuming, but leaves
 * the fields to a later take().
 */
#include "print/stateline.h"

#include "text/ascii.h"

namespace ascii = platform::ascii;

namespace print {
namespace {

constexpr char kSeparator = '~';
// check() takes whatever follows the eighth separator as the version, so this count must change
// with the layout.
constexpr int kSeparators = 8;
// An empty selection character is 0x40, which keeps it printable as check() demands. 'A' (0x41)
// means selected on screen 1, 'C' (0x43) on screens 1 and 2.
constexpr char kNoSelection = '@';
// Page selection bits: one per menu screen; bit 6 is the '@' itself.
constexpr int kMaxScreens = (kMaxBlocks + kPagesPerScreen - 1) / kPagesPerScreen;

// Field offsets from the second '~'.
enum Offset : std::size_t {
  // A field of two hex digits takes two columns, so the next offset is two further on; flags,
  // single characters and separators take one.
  kPairFirst = 1,
  kPairSecond = 3,
  kOrder = 5,
  kInfinite = 6,
  kCopiesCharacter = 7,
  kStage = 8,
  kPrinter = 9,
  kAlign = 11,
  kConfigChecking = 12,
  kBlock = 13,
  kCommand = 15,
  kRedirectBlock = 17,
  kRedirectCommand = 19,
  kSep3 = 21,
  kMainCopy = 22,
  kSep4 = 23,
  kSingleCopy = 24,
  kSingleBlock = 25,
  kSep5 = 27,
  kLoopFlag = 28,
  kLoopCounter = 29,
  kRemaining = 31,
  kLoopBlock = 33,
  kSep6 = 35,
  kDiagnostic = 36,
  kTrace = 37,
  kSep7 = 38,
  kSingleMenu = 39,
  kSingleScreen = 40,
  kSelection = 41,
  kSep8 = 41 + kPagesPerScreen,
  kVersion = kSep8 + 1,
};

}  // namespace

char Stateline::kind() const { return text_.empty() ? '\0' : ascii::upper(text_[0]); }

// A letter beyond the selection or a screen out of range counts as not selected, so a short or
// empty selection is allowed. For 'C' on screen 2 the third character is shifted right by one: 'B'
// (0x42) gives 1, '@' gives 0.
bool Stateline::page_selected(std::string_view selection, char letter, int screen) {
  const int k = letter - 'A';
  if (k < 0 || k >= static_cast<int>(selection.size()) || screen < 1 || screen > kMaxScreens) return false;
  return (static_cast<unsigned char>(selection[static_cast<std::size_t>(k)]) >> (screen - 1)) & 1;
}

// Only adds marks: a page whose bit is clear keeps what it had.
void apply_page_selection(std::string_view selection, SinglePageMenu& menu) {
  for (auto& e : menu.blocks) {
    if (e.shown == 0) continue;
    if (Stateline::page_selected(selection, e.shown, e.shownpg)) {
      e.selected = true;
      e.block = true;
    }
  }
}

void Stateline::build(char kind, PrintState& st) {
  if (st.menu_level == 1) {
    st.single_copy = '1';
    st.single_block = 0x30;
  } else if (st.menu_level == 2) {
    st.main_copy = '1';
  } else {
    messages_.error("build_stateline() st.menu bad");
  }
  std::string s(1, ascii::upper(kind));
  auto hex = [&](int v) {
    // Two digits hold 0 to 255; a longer number would shift the columns after it. 31 becomes 1F.
    if (v < 0 || v > 255) messages_.error("to_hex()");
    static constexpr char kDigits[] = "0123456789ABCDEF";
    s += kDigits[v >> 4];
    s += kDigits[v & 15];
  };
  auto flag = [&](bool b) { s += b ? 'T' : 'F'; };

  s += kSeparator;
  s += st.current_item;
  if (st.menu_level == 2) s += '^';
  s += st.copies_key;
  s += kSeparator;
  hex(st.pair_first);
  hex(st.pair_second);
  s += st.order_f;
  s += st.infinite_copies;
  s += st.copies_character;
  s += st.stage_f;
  hex(st.current_printer);
  flag(st.align);
  s += st.config_checking;
  hex(st.block);
  hex(st.command);
  hex(st.redirect_block);
  hex(st.redirect_command);
  s += kSeparator;
  s += st.main_copy;
  s += kSeparator;
  s += st.single_copy;
  hex(st.single_block);
  s += kSeparator;
  flag(st.loop_flag);
  hex(st.loop_counter);
  hex(st.remaining);
  hex(st.loop_block);
  s += kSeparator;
  flag(diagnostics_.mode);
  flag(diagnostics_.trace);
  s += kSeparator;
  const int menu = st.single_menu == 1 ? 1 : 0;
  const SinglePageMenu& spage = st.spage[static_cast<std::size_t>(menu)];
  s += static_cast<char>('0' + menu);
  s += static_cast<char>('0' + spage.page);
  std::string selection(kPagesPerScreen, kNoSelection);
  for (const auto& e : spage.blocks) {
    // A page without a valid letter and screen has no place in the selection. Page 'C' on screen 2
    // sets bit 1 of the third character, turning '@' into 'B'.
    if (!e.selected || e.shown < 'A' || e.shown > 'Z' || e.shownpg < 1 || e.shownpg > kMaxScreens) continue;
    auto& c = selection[static_cast<std::size_t>(e.shown - 'A')];
    c = static_cast<char>(static_cast<unsigned char>(c) | (1u << (e.shownpg - 1)));
  }
  s += selection;
  s += kSeparator;
  s += kStatelineVersion;
  text_ = s;
  check();
}

void Stateline::check() {
  // Traced before the tests, so that a text that fails them is still shown.
  if (diagnostics_.trace) messages_.warning("--SL %s", text_.c_str());
  if (text_.size() > kStatelineMax) messages_.error("ck_stateline() oversized");
  for (std::size_t i = 0; i < text_.size(); ++i) {
    const auto c = static_cast<unsigned char>(text_[i]);
    if (c < 33 || c > 126) messages_.error("ck_stateline() bad char/s <%s>", text_.c_str() + i);
  }
  // Kind K needs no more than menu keys, so its separators and version are not tested.
  if (kind() == 'K') return;
  std::size_t pos = std::string::npos;
  int seen = 0;
  for (std::size_t i = 0; i < text_.size(); ++i)
    if (text_[i] == kSeparator && ++seen == kSeparators) {
      pos = i;
      break;
    }
  if (pos == std::string::npos) messages_.error("ck_stateline # of %c <%s>", kSeparator, text_.c_str());
  // The whole rest is compared, so extra characters after the version are an error too.
  if (text_.substr(pos + 1) != std::string(1, kStatelineVersion))
    messages_.error("ck_stateline() bad ver <%s>", text_.c_str());
}

void Stateline::bad_data(std::size_t position) {
  // substr() throws when it starts beyond the end, so such a position gives an empty rest.
  const std::string rest = position < text_.size() ? text_.substr(position) : std::string();
  messages_.error("get_stateline_data() bad <%s>", rest.c_str());
}

void Stateline::take(PrintState& st) {
  check();
  const std::size_t first = text_.find(kSeparator);
  const std::size_t base = first == std::string::npos ? std::string::npos : text_.find(kSeparator, first + 1);
  if (base == std::string::npos) bad_data(first == std::string::npos ? 0 : first + 1);
  // check() lets kind K through without counting separators, so the length is tested here; after
  // this, at() stays inside the text for offsets up to kVersion.
  if (text_.size() <= base + kVersion) bad_data(text_.size());

  auto at = [&](std::size_t off) { return text_[base + off]; };
  auto separator = [&](std::size_t off) {
    if (at(off) != kSeparator) bad_data(base + off);
  };
  auto hex = [&](std::size_t off) {
    // 1F gives 1 * 16 + 15 = 31. A bad digit is reported from its own column.
    const int hi = ascii::hex_value(at(off));
    const int lo = ascii::hex_value(at(off + 1));
    if (hi < 0) bad_data(base + off);
    if (lo < 0) bad_data(base + off + 1);
    return hi * 16 + lo;
  };
  auto flag = [&](std::size_t off) { return at(off) == 'T'; };
  // Tested before the fields, so that a text with shifted columns is refused before a value is
  // read from the wrong place.
  for (std::size_t off : {kSep3, kSep4, kSep5, kSep6, kSep7, kSep8}) separator(off);

  // The fields go into a copy, and st is assigned once the last one has passed, so a bad text does
  // not leave st half filled.
  PrintState t = st;
  t.pair_first = hex(kPairFirst);
  t.pair_second = hex(kPairSecond);
  t.order_f = at(kOrder);
  // Infinite copies goes on only in the run it was chosen in: a program
  // brought back after a chain (kind J). A stateline that repeats or
  // replays a print (from a queue, a report header, a command line) never
  // prints for ever.
  t.infinite_copies = kind() == 'J' ? at(kInfinite) : 'F';
  t.copies_character = at(kCopiesCharacter);
  t.stage_f = at(kStage);
  t.current_printer = hex(kPrinter);
  t.align = flag(kAlign);
  t.config_checking = at(kConfigChecking);
  t.block = hex(kBlock);
  t.command = hex(kCommand);
  t.redirect_block = static_cast<std::uint8_t>(hex(kRedirectBlock));
  t.redirect_command = static_cast<std::uint8_t>(hex(kRedirectCommand));
  t.main_copy = at(kMainCopy);
  t.single_copy = at(kSingleCopy);
  t.single_block = hex(kSingleBlock);
  t.loop_flag = flag(kLoopFlag);
  t.loop_counter = hex(kLoopCounter);
  t.remaining = hex(kRemaining);
  t.loop_block = hex(kLoopBlock);
  const char menu = at(kSingleMenu);
  if (menu != '0' && menu != '1') bad_data(base + kSingleMenu);
  const char screen = at(kSingleScreen);
  if (screen < '1' || screen > '9') bad_data(base + kSingleScreen);
  t.single_menu = menu - '0';
  t.spage[static_cast<std::size_t>(t.single_menu)].page = screen - '0';
  // Kept as text, because apply_page_selection() can use it only when the menu's pages have their
  // letters and screens.
  t.page_selection = text_.substr(base + kSelection, kPagesPerScreen);
  st = t;
  diagnostics_.mode = flag(kDiagnostic);
  diagnostics_.trace = flag(kTrace);
  // Must follow the two assignments above, which would otherwise overwrite what the variable
  // switches on.
  diagnostics_.check_trace_variable(st);
}

// "F~A1~0101..." gives "A1". Without a second '~' the keys run to the end of the text.
std::string Stateline::menu_keys() const {
  const std::size_t first = text_.find(kSeparator);
  if (first == std::string::npos) return {};
  const std::size_t second = text_.find(kSeparator, first + 1);
  return text_.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

void Stateline::replay(screen::Keys& keys) {
  check();
  keys.push_text(menu_keys());
}

StatelineStart Stateline::start(std::string_view argument, std::string_view stored, bool processing_queue,
                                std::string_view return_word1, std::string_view return_word2, PrintState& st,
                                screen::Keys& keys) {
  StatelineStart out;
  if (argument.empty()) return out;
  // The F3 keys go in first because they must lie under the menu keys. The text must be set before
  // replay(), which works on the buffer.
  auto resume_with = [&](std::string_view text, int f3_keys) {
    set(text);
    st.resume = true;
    for (int i = 0; i < f3_keys; ++i) keys.push_key(screen::key::kF3);
    replay(keys);
    out.current = true;
    out.f3_keys = f3_keys;
  };
  switch (ascii::upper(argument[0])) {
    case 'C':
      resume_with(argument, 2);
      break;
    case 'F':
      // A bare F with nothing stored has no print to repeat and leaves the state, buffer and keys
      // alone.
      if (!stored.empty() || argument.size() > 1) {
        st.queue_f = 'F';
        resume_with(stored.empty() ? argument : stored, 2);
      }
      break;
    case 'J': {
      resume_with(argument, processing_queue ? 2 : 0);
      // "COPY" and "A.TXT" give "COPY A.TXT"; the blank is added only between two non-empty words.
      // The command is set even when both are empty.
      std::string command(return_word1);
      if (!command.empty() && !return_word2.empty()) command += ' ';
      command += return_word2;
      out.return_command = command;
      break;
    }
    case 'K':
      set(argument);
      replay(keys);
      out.current = true;
      break;
    // Kind Q ends here as well: it is not accepted as an argument.
    default: {
      const std::string text(argument);
      messages_.warning("Bad argv[2] <%s>", text.c_str());
      break;
    }
  }
  return out;
}

}  // namespace print
