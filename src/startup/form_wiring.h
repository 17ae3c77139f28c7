#pragma once
// Small adapters through which the form program joins its folders: the
// text field editor's keys that reach the addendum and the documents, and
// the addendum lines as the document commands see them.
#include <functional>
#include <string>

#include "addendum/addendum_store.h"
#include "documents/document_commands.h"
#include "screen/text_editor.h"

namespace startup {

// The text field editor's seam while a form field is edited: Alt-A and a
// full field open the field's addendum section; F6, Shift-F6 and Alt-F6 are
// the document commands.
class FieldEditorHooks : public screen::TextEditorHooks {
 public:
  FieldEditorHooks(std::function<bool()> has_addendum, std::function<void(screen::TextEditor&)> visit,
                   documents::DocumentCommands& documents)
      : has_addendum_(std::move(has_addendum)), visit_(std::move(visit)), documents_(documents) {}

  bool field_has_addendum() override { return has_addendum_(); }
  void visit_addendum(screen::TextEditor& editor) override { visit_(editor); }
  bool document_command_active() override { return documents_.command_active(); }
  Reply document_key(screen::TextEditor& editor, std::uint16_t key) override { return documents_.key(editor, key); }

 private:
  std::function<bool()> has_addendum_;
  std::function<void(screen::TextEditor&)> visit_;
  documents::DocumentCommands& documents_;
};

// The addendum store's lines for inserting documents at the cursor.
class DocumentAddendumLines : public documents::AddendumLines {
 public:
  explicit DocumentAddendumLines(addendum::AddendumStore& store) : store_(store) {}
  std::string text(int line) override { return std::string(store_.line(line).text()); }
  // A line a document changed is the user's text, no longer default text.
  void set_text(int line, std::string_view text) override;
  // A new line after line, in the same paragraph: it takes the line's flags
  // and the paragraph end moves to it.
  int continue_after(int line) override;

 private:
  addendum::AddendumStore& store_;
};

}  // namespace startup
