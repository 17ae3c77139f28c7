#pragma once
// The selection screen, the form program's top menu: a form section by its
// letter, print, scan, review, draw, save, help, the version screen, and
// the addendum sections menu (Alt-A) that opens a section's addendum.
#include <cstdint>
#include <string>
#include <string_view>

#include "addendum/section_table.h"

namespace form {
class FormDefinition;
}
namespace screen {
class Screen;
}

namespace addendum {

class AddendumStore;

// What the selection screen needs from the rest of the form program. The
// form program object implements it: the questions belong to form entry,
// the draw menu to the hand-offs, the visit to the addendum editor.
class SelectionHooks {
 public:
  virtual ~SelectionHooks() = default;

  // The exit warning: true when the program may leave (the user chose to
  // leave without saving, or F3, which saved the report and the addenda).
  virtual bool exit_warning() = 0;
  // "Scan Data Into Form? Y", asked for Alt-I: true for yes.
  virtual bool scanning_question(std::uint16_t key) = 0;
  // The on-screen review window: true when the review should start.
  virtual bool review_question() = 0;
  // The DRAW MENU; returns when the user stays (a hand-off ends the run).
  virtual void draw_menu() = 0;
  // F2: saves the report (the selection screen saves the addenda itself).
  virtual void save_report() = 0;
  // The sections menu chose a section: the current field context becomes
  // the section's.
  virtual void set_field_context(const FieldContext& context) = 0;
  // Opens the addendum visit on a section; the edit buffer is empty when
  // it comes from the menu.
  virtual void visit_addendum(std::string& edit_buffer, int section, EntryKind kind) = 0;
};

class SelectionScreen {
 public:
  // save_on_exit is the form program's flag, read when the program leaves;
  // edit_buffer the text field editor's buffer, which a visit works in.
  SelectionScreen(screen::Screen& screen, AddendumStore& store, const form::FormDefinition& form,
                  SelectionHooks& hooks, bool& save_on_exit, std::string& edit_buffer);

  void set_release_text(std::string text) { release_ = std::move(text); }
  const std::string& release_text() const { return release_; }
  void set_help_file(std::string dos_path) { help_file_ = std::move(dos_path); }

  // Draws the screen and runs it until the user picks a section (an upper
  // case letter A to J) or F3, F4, Alt-P, Alt-I or Alt-R. A click on a
  // section, or on a key the screen names, does what that key does.
  std::uint16_t run();

  void draw();
  void draw_texts();
  // Alt-A: the sections menu, from section 0, until Esc or F3.
  void sections_menu();

 private:
  screen::Screen& screen_;
  AddendumStore& store_;
  const form::FormDefinition& form_;
  SelectionHooks& hooks_;
  bool& save_on_exit_;
  std::string& edit_buffer_;
  std::string release_ = "1.63.??";
  std::string help_file_ = "FORM.HLP";
};

}  // namespace addendum
