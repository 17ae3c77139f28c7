#pragma once
// The text field editor. One editor serves every free-text value of the form
// program: the multi-line text fields of the form, the one-line prompts and
// the current line of the addendum editor. The value lives in the edit
// buffer as one string without line breaks; on screen it flows over a text
// area cut into zones of two line segments each, and the words are wrapped
// while the text is drawn. The editor ends when a key arrives that its
// caller must handle and pushes that key back onto the type-ahead stack.
//
// The zone table, cursor, edit buffer and modes persist between calls (one
// editor per program); each caller runs SCREEN_CONVERT and INIT_TEXT for its
// field before calling edit().
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/envblock.h"
#include "screen/screen.h"
#include "screen/spelling.h"

namespace screen {

// Layout record of a text field as the page tables hold it (14 bytes on the
// PC, in this order). The one-line prompts and the addendum line build one
// of their own.
struct TextArea {
  std::int16_t capacity = 0;      // most characters the value may hold
  std::uint8_t row = 0;           // screen row of the first line
  std::uint8_t column = 0;        // where the first line starts
  std::int16_t first_length = 0;  // cells of the first zone
  // Cells on the first row when the first zone is split over two rows; not
  // smaller than first_length means the first zone is one row.
  std::int16_t first_part = 0;
  std::uint8_t reserved_byte = 0;  // row + 1 in the built-in tables; not read
  std::uint8_t continuation_column = 0;
  std::int16_t reserved_word = 0;  // not read
  std::int16_t continuation_width = 0;

  // One line of width cells: the prompts and the work slot of a page.
  static constexpr TextArea one_line(int row, int column, int width) {
    return TextArea{static_cast<std::int16_t>(width), static_cast<std::uint8_t>(row),
                    static_cast<std::uint8_t>(column), static_cast<std::int16_t>(width),
                    static_cast<std::int16_t>(width), static_cast<std::uint8_t>(row + 1),
                    static_cast<std::uint8_t>(column), static_cast<std::int16_t>(width),
                    static_cast<std::int16_t>(width)};
  }
  // The current line of the addendum window: 78 cells from column 1.
  static constexpr TextArea addendum_line(int row) { return one_line(row, 1, 78); }

  // Whether the cell is one of the field's cells (its zones as
  // SCREEN_CONVERT builds them).
  bool covers(int row, int col) const;

  bool operator==(const TextArea&) const = default;
};

// One entry of the zone table: segment 1 (may be empty) and segment 2.
struct Zone {
  std::uint8_t row1 = 0;
  std::uint8_t column1 = 0;
  std::int16_t length1 = 0;  // nominal cells; 0: the zone has no segment 1
  std::int16_t stretch = 0;  // cells by which segment 1 runs past its nominal end
  std::int16_t work = 0;
  std::uint8_t row2 = 0;
  std::uint8_t column2 = 0;
  std::int16_t length2 = 0;
  std::int16_t overrun = 0;  // cells by which segment 2 runs past its nominal end
  std::uint8_t hyphen_shown = 0;
};

class TextEditor;

// What the editor of a form field hands on to the addendum writer and to the
// document commands. Those live in folders the editor may not include, so
// the program object passes an implementation to edit(). Not used in prompt
// mode or addendum mode.
class TextEditorHooks {
 public:
  enum class Outcome {
    kHandled,  // the key was used up; the editor reads the next key
    kAsUsual,  // the editor handles the key through its own key table
    kEndEdit,  // the edit ends; `key` is pushed back as the ending key
  };
  struct Reply {
    Outcome outcome = Outcome::kAsUsual;
    std::uint16_t key = 0;
  };

  virtual ~TextEditorHooks() = default;

  // True when an addendum section has the current field code. Decides
  // whether typing past the last zone overflows into the addendum.
  virtual bool field_has_addendum() = 0;
  // Alt-A, and the overflow of a full field: opens the addendum visit (field
  // entry) for every section that has the current field code. The visit
  // takes the edit buffer as the field's value and, before it returns,
  // reloads the editor with the field's new value (SCREEN_CONVERT and
  // INIT_TEXT); the edit then goes on.
  virtual void visit_addendum(TextEditor& editor) = 0;
  // True while a document or scrap command is being typed: every key then
  // goes to document_key() first.
  virtual bool document_command_active() = 0;
  // F6, Shift-F6, Alt-F6, and every key while a command is active. The
  // command may change the text through the editor (insert_text,
  // erase_before_cursor, the scrap marks).
  virtual Reply document_key(TextEditor& editor, std::uint16_t key) = 0;
};

class TextEditor {
 public:
  static constexpr int kBufferBytes = 1000;
  static constexpr int kLongestStart = 999;  // longest value INIT_TEXT takes
  static constexpr int kLongestEdit = 997;   // longest string while editing
  static constexpr int kZoneEntries = 12;    // zones used plus the end entry
  static constexpr std::uint8_t kRulerBlank = 249;
  static constexpr int kStatusRow = 24;
  static constexpr int kStatusColumn = 1;

  // Where the addendum window stands, for the status texts of addendum mode.
  struct Window {
    int top = 12;
    int left = 0;
    int bottom = 24;
    int right = 79;
  };
  struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
  };

  // block: the settings the editor reads and keeps (insert mode, overflow
  // into the addendum).
  TextEditor(Screen& screen, platform::EnvironmentBlock& block);

  // Builds the zone table from the text area and takes its capacity; the
  // cursor goes to the first cell of zone 0. A text area that needs twelve
  // or more zones ends the run ("SCREEN_CONVERT: Text field too large").
  void SCREEN_CONVERT(const TextArea& area);
  // Copies the value into the edit buffer, puts the cursor at index 0 and
  // draws the whole value. A value longer than 999 characters ends the run
  // ("INIT_TEXT: String too long"). A NUL ends the value.
  void INIT_TEXT(std::string_view value);
  // Edits from the start index (or the end of the text when that comes
  // first) until a key arrives that the caller handles; that key is pushed
  // back onto the type-ahead stack, except when the edit ended with the
  // line-full signal. Returns the edit buffer.
  std::string& edit(int start_index, bool prompt_mode, TextEditorHooks* hooks = nullptr);

  // Draws the string from the cursor onward: full applies every wrapping
  // rule, otherwise the quick rules of an edit apply on the cursor's row.
  void redraw(bool full);
  // Blanks every zone, resets stretch, overrun and hyphens, and puts the
  // cursor on the first cell of zone 0. The text stays as it is.
  void clear_display();
  // Puts the cursor on an index (clamped to the text) without editing.
  void move_to(int index);

  // The innermost edit of a form field or an addendum line under way (a
  // prompt's edit inside it does not count), with its text as it stood when
  // the editor last waited for a key; null while none is. What the program
  // keeps when its run must end in the middle of an edit.
  struct EditInProgress {
    bool addendum_line = false;
    std::string text;
  };
  const EditInProgress* edit_in_progress() const { return live_; }

  // The edit buffer. Other parts use it as scratch space between edits;
  // run INIT_TEXT before editing it again.
  std::string& buffer() { return text_; }
  const std::string& text() const { return text_; }
  int cursor_index() const { return cursor_; }
  int capacity() const { return capacity_; }
  int zone_count() const { return zone_count_; }
  const Zone& zone(int z) const { return zones_[static_cast<std::size_t>(z)]; }
  int right_edge() const { return right_edge_; }
  // False after a change whose display has not been brought up to date
  // (a quick redraw let a word run past its row, or typeahead cut a redraw).
  bool display_current() const { return current_; }
  // How many characters from the start of the text stand in the zones;
  // the rest, pushed past the last zone by the wrapping, is not on screen.
  int shown_length() const;
  // The cursor's cell; false when the cursor stands past the last zone.
  bool cursor_shown() const;
  int cursor_row() const;
  int cursor_column() const;

  // Editing at the cursor for the commands that work in a field: true when
  // the text had room (at most 999 characters), and the cursor then stands
  // behind the inserted text.
  bool insert_text(std::string_view s);
  // Removes up to count characters before the cursor; the cursor moves back.
  void erase_before_cursor(int count);
  // Scrap marks (0 and 1) hold a text index or -1; the marked characters
  // show in colour 5, a mark at the end of the text as an underscore.
  void set_scrap_mark(int which, int index);
  int scrap_mark(int which) const { return marks_[static_cast<std::size_t>(which & 1)]; }
  void clear_scrap_marks();

  // Insert (true) or overtype; kept in the settings area of the block so
  // that it survives program runs.
  bool insert_mode() const;
  void set_insert_mode(bool on);
  // Letters typed while this is on go in as capitals (the find prompt).
  void set_upper_case(bool on) { upper_case_ = on; }
  // The next edit of a form field or a prompt takes the PC's characters
  // from 80h (accented letters, symbols) as typed and pasted; without it a
  // pasted one goes in as its plain letters and a typed one beeps, as in
  // numbers, codes and names of files. Each edit uses this up; a line of
  // the addendum takes them always.
  void set_takes_pc_characters(bool on) { takes_pc_next_ = on; }
  // Where the editor says that a letter the PC lacks went in as its plain
  // letters: on row 24 (a field, a prompt), or on the addendum window's
  // bottom row; the notice stands until the edit ends.
  static constexpr std::string_view kPlainLettersNotice = "As plain letters";
  static constexpr int kNoticeColumn = 50;
  static constexpr int kNoticeFromRight = 25;  // the window's right edge less this
  // The help page Alt-H shows in prompt mode (the extract's questions);
  // -1, the default, beeps there.
  void set_prompt_help_page(int page) { prompt_help_page_ = page; }

  // Addendum mode: set while the addendum editor runs.
  void set_addendum_mode(bool on) { addendum_ = on; }
  bool addendum_mode() const { return addendum_; }
  void set_addendum_window(const Window& w) { window_ = w; }
  // The index of the addendum line being edited when it is a ruler line,
  // else -1.
  void set_ruler_line(int line) { ruler_ = line; }
  int ruler_line() const { return ruler_; }
  // Right or decimal tab entry, started by the addendum editor with the
  // cursor on the tab stop: typed characters then grow to the left of it.
  void start_tab_entry(bool decimal);
  // 0 idle, n > 0 while active (n - 1 characters placed), -1 ended.
  int tab_entry_count() const { return tab_count_; }
  bool decimal_tab() const { return decimal_; }
  // Set when a typed character made the addendum line reach its capacity.
  bool line_full() const { return line_full_; }
  void clear_line_full() { line_full_ = false; }

  void set_help_file(std::string dos_path) { help_file_ = std::move(dos_path); }
  // Where Alt-T takes the date from (the host's local date by default).
  void set_date_source(std::function<Date()> source) { date_source_ = std::move(source); }

 private:
  // A character's cell: zone, segment (1 or 2), column. A zone of -1 marks a
  // character that a quick redraw left out of its row; zone_count_ (or more)
  // marks a place past the last zone.
  struct Place {
    int zone = -1;
    int seg = 1;
    int col = 0;
  };
  enum class Pass { kFull, kQuick };
  enum class Step { kGoOn, kEnd };
  struct Walk;

  // What the keys whose meaning depends on the mode do there: one policy
  // each for a form field, a prompt, an addendum line, a ruler line and a
  // prompt over the addendum editor, chosen when an edit starts.
  struct KeyPolicy {
    enum class Act : std::uint8_t {
      kEdit,         // the editor does what the key says
      kEnd,          // the edit ends with the key
      kEndAtEdge,    // a move ends the edit where it has nowhere to go
      kEditAndEnd,   // the editor does it, then the edit ends with the key
      kNothing,      // the key is used up
      kBeep,
      kDoubleBeep,
    };
    static constexpr int kPromptsPage = -2;  // Alt-H: the page the prompt names

    bool form_field = false;           // document keys, Alt-A, overflow, clicks elsewhere
    bool addendum_line = false;        // status shown; a full line is handed back; the date must fit
    bool ruler = false;                // typing takes L, D, R; Del and Backspace blank a cell
    bool keeps_tab_and_enter = false;  // pasted tab and line end stay keys; Enter empties nothing
    int help_page = 0;                 // Alt-H
    Act lines = Act::kEndAtEdge;       // Up, Down
    Act words = Act::kEdit;            // Ctrl-Left, Ctrl-Right
    Act erase = Act::kEdit;            // Del, Ctrl-T
    Act clear = Act::kEdit;            // Ctrl-Y
    Act line_commands = Act::kBeep;    // F6, Shift-F6, Ctrl-B, Ctrl-N
    Act alt_c_m = Act::kEnd;           // Alt-C, Alt-M
    Act addendum_commands = Act::kDoubleBeep;  // Alt-I, Ctrl-K, Ctrl-End, Ctrl-PgDn, Ctrl-Home, Ctrl-PgUp
    Act alt_equals = Act::kEnd;        // Alt-=
    Act spelling = Act::kBeep;         // Alt-S: kEdit checks the text from the cursor
  };
  static const KeyPolicy& key_policy(bool addendum, bool prompt, bool ruler);

  Place place_of(int index) const;
  bool is_past(const Place& p) const { return p.zone >= zone_count_; }
  bool is_shown(const Place& p) const { return p.zone >= 0 && p.zone < zone_count_; }
  Zone& zone_entry(int z) { return zones_[static_cast<std::size_t>(z)]; }
  char char_at(int i) const { return text_[static_cast<std::size_t>(i)]; }
  Place& place_at(int i) { return place_[static_cast<std::size_t>(i)]; }
  const Place& place_at(int i) const { return place_[static_cast<std::size_t>(i)]; }
  int& shown_cells(int z, int s) { return shown_[static_cast<std::size_t>(z)][static_cast<std::size_t>(s - 1)]; }
  int& first_index(int z, int s) { return first_index_[static_cast<std::size_t>(z)][static_cast<std::size_t>(s - 1)]; }
  int first_index(int z, int s) const {
    return first_index_[static_cast<std::size_t>(z)][static_cast<std::size_t>(s - 1)];
  }
  Place first_cell() const;
  Place last_cell() const;
  int seg_row(int z, int s) const;
  int seg_col(int z, int s) const;
  int seg_len(int z, int s) const;
  int edge() const;
  int colour_at(int z, int s, int offset, int index) const;

  Place start_place(int& index);
  // The drawing walk, and the two rules at the end of a segment: segment 1
  // lets the word at its end run on; segment 2 wraps (quick or full).
  void draw_from(int start, Place p, Pass pass, int typed_begin, int typed_end, bool may_yield);
  void end_of_text(Walk& w);
  void next_zone(Walk& w);
  void run_on_in_segment1(Walk& w, char ch);
  void wrap_in_segment2(Walk& w, char ch);
  bool quick_break(Walk& w, char ch, int& brk);
  int full_break(const Walk& w) const;
  void redraw_from(int index, Pass pass, bool may_yield);
  void mark_past_from(int index);
  void finish_pending();
  void complete_display();
  void finish_segment(int z, int s, int extent, int drawn_to);
  void blank_cell(int z, int s, int offset);
  void blank_after(int z, int s);
  void repaint_index(int index);
  bool cursor_cell(int& row, int& col) const;
  void place_hardware_cursor();
  void put_cell(int z, int s, int col, std::uint8_t ch, int colour);

  bool is_typed(std::uint16_t key) const;
  void show_plain_letters_notice();
  void take_down_notice();
  Step handle_key(std::uint16_t key);
  Step act(std::uint16_t key, KeyPolicy::Act action);
  Step move_key(std::uint16_t key, KeyPolicy::Act action, bool at_edge, void (TextEditor::*move)());
  void blank_ruler_cell();
  void erase_word();
  Step mouse_key(std::uint16_t key);
  bool cell_in_field(int row, int col) const;
  Step end_edit(std::uint16_t key, bool finish_redraw);
  Step signal_line_full();
  void type_character(std::uint8_t ch);
  void type_on_ruler(std::uint8_t ch);
  bool type_in_tab_entry(std::uint8_t ch);
  void backspace();
  void erase_range(int from, int count);
  void insert_date();
  void move_left();
  void move_right();
  void move_up();
  void move_down();
  void move_end();
  void word_left();
  void word_right();
  int last_reachable() const;
  void show_insert_state(bool with_trailing_blank);
  void show_addendum_status();

  // Spelling (text_editor_spelling.cpp). Words the dictionary does not know
  // are marked as they are drawn, never in a prompt or on a ruler line; the
  // word being typed stays unmarked until the typing leaves it. Alt-S in a
  // field checks it from the cursor on.
  // redrawn: the characters in [from, to) were just drawn (and so lost
  // their marks).
  void mark_words(int from, int to, bool redrawn);
  void hold_typed_word(std::uint8_t ch);
  void release_held_word();
  void start_spelling_visit();
  void check_spelling();

  Screen& screen_;
  platform::EnvironmentBlock& block_;
  std::string text_;
  int cursor_ = 0;
  int capacity_ = 0;
  std::array<Zone, kZoneEntries> zones_{};
  int zone_count_ = 0;
  int right_edge_ = 0;

  std::array<Place, kBufferBytes> place_{};
  Place end_place_;  // where a character after the last one goes
  // Cells of each segment that show text (a hyphen included), counted from
  // the segment's first column; what a redraw must blank when text shrinks.
  std::array<std::array<int, 2>, kZoneEntries> shown_{};
  std::array<std::array<int, 2>, kZoneEntries> first_index_{};
  bool current_ = true;
  static constexpr int kNothingStale = 0x7FFFFFFF;
  int stale_from_ = kNothingStale;  // lowest index whose display may be out of date
  bool pending_ = false;  // a redraw cut short by typeahead
  int pending_index_ = 0;
  Place pending_place_;

  bool prompt_ = false;
  bool addendum_ = false;
  int ruler_ = -1;
  int tab_count_ = 0;
  bool decimal_ = false;
  bool line_full_ = false;
  bool upper_case_ = false;
  bool takes_pc_next_ = false;
  bool takes_pc_ = false;
  // The notice of plain letters while it stands: its place and the cells
  // it covers.
  struct Notice {
    int row = -1;
    int col = 0;
    std::string under;  // character and attribute of each cell
  } notice_;
  int prompt_help_page_ = -1;
  std::array<int, 2> marks_{-1, -1};
  std::vector<WordSpan> words_;  // mark_words' own, kept for its capacity
  bool held_word_ = false;  // the word at held_at_ is being typed
  int held_at_ = 0;
  std::uint32_t marked_generation_ = 0;  // of the spelling answers the marks show
  TextArea visited_{};  // the field whose visit the ignored words belong to
  TextArea area_{};
  TextEditorHooks* hooks_ = nullptr;
  const KeyPolicy* policy_ = &key_policy(false, false, false);
  EditInProgress* live_ = nullptr;
  Window window_;
  std::string help_file_ = "FORM.HLP";
  std::function<Date()> date_source_;
};

}  // namespace screen
