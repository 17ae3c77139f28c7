#pragma once
// The form program: its subsystems composed, and the main command loop
// that opens the report, alternates between form entry and the selection
// screen, saves when the user leaves and hands off to the next program.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "addendum/addendum_editor.h"
#include "addendum/addendum_store.h"
#include "addendum/addendum_visit.h"
#include "addendum/blocks.h"
#include "addendum/section_table.h"
#include "addendum/selection_screen.h"
#include "documents/document_commands.h"
#include "entry/form_entry.h"
#include "form/pages.h"
#include "entry/questions.h"
#include "form/extract.h"
#include "form/form_definition.h"
#include "form/report_file.h"
#include "platform/envblock.h"
#include "screen/file_prompt.h"
#include "screen/messages.h"
#include "screen/numbers.h"
#include "screen/screen.h"
#include "screen/text_editor.h"
#include "startup/extract_wiring.h"
#include "startup/form_wiring.h"
#include "startup/recovery.h"

namespace startup {

class FormProgram : private entry::FormEntryHooks,
                    private addendum::SelectionHooks,
                    private addendum::AddendumEditorHooks,
                    private addendum::VisitHooks,
                    private addendum::BlockPrinter {
 public:
  // args: the command line after the program name (report name, mode word).
  FormProgram(screen::Screen& screen, platform::EnvironmentBlock& block, std::vector<std::string> args,
              std::string release_text);
  ~FormProgram() override;

  // Runs the program to its end; always leaves through ProgramExit.
  [[noreturn]] void run();

  // For tests: the objects the loop drives.
  entry::FormEntry& form_entry() { return *entry_; }
  form::FormDefinition& form() { return form_; }
  form::ReportFile& report() { return report_; }
  addendum::AddendumStore& addendum() { return addendum_; }
  bool save_on_exit() const { return save_on_exit_; }
  // Another program had the review: it is shown, moved through and
  // printed, and never saved.
  bool read_only() const { return read_only_; }

 private:
  void start();
  // The review is held for the whole run. When another program holds it,
  // the user is asked: R opens it read only, Esc goes back to the file
  // selector.
  void hold_review();
  std::uint16_t loop();
  [[noreturn]] void close(std::uint16_t key);
  // Read only, leaving after changes asks about them first (keep them as a
  // new review, throw them away, or go back): back, the loop starts again
  // where the user was.
  void back_to_where_the_user_was();
  // The review and the addendum differ from what was opened.
  bool changed_since_opened();
  // The report's bytes as a save would write them, and the addendum file's
  // (empty when it holds no text).
  RecoveryParts work_in_hand();

  // Opening: the report and the addendum are loaded. A report that is
  // there but cannot be read ends the run (ReportFile::open); an addendum
  // that cannot be read opens the review read only, the user told why.
  void open_review();
  // A recovery copy that could not be written when the program was last
  // cut off on this review is told of, once.
  void tell_of_lost_work();
  // A recovery copy left when the terminal went away is offered (Y takes
  // it, N keeps it as a review of its own); true when it was written into
  // the review, which must then be opened again. A damaged report and an
  // addendum too long for the store are kept aside before anything can
  // write over them, and the user is told.
  bool offer_recovery_copy();
  void keep_what_cannot_be_loaded();
  // A message on row 24 over a blank screen, until a key is pressed.
  void tell(std::string_view text);
  // The terminal went away: what is open, the edit under way included,
  // goes into the recovery copy. Returns the message the run ends with.
  std::string keep_work_in_progress();

  // The saves every part of the program uses.
  void save_addendum_file();
  void save_report_once();
  bool save_report_prompting();

  // FormEntryHooks
  void save_addendum() override { save_addendum_file(); }
  // F2 in form entry, on the selection screen and in the addendum editor.
  // A failed save is reported through the write-error prompt, never passed
  // over in silence.
  void save_report() override { f2_saved_ = save_report_prompting(); }
  void tell_saved() override;
  // The automatic save every so many pages: read only, it passes in silence.
  void save_report_with_prompt() override {
    if (!read_only_) save_report_prompting();
  }
  void field_entered() override;
  int addendum_status(std::string_view field_code) override;
  screen::TextEditorHooks* editor_hooks() override { return field_hooks_.get(); }
  int apply_documents(int field) override { return documents_->apply_documents(field); }
  void release_documents() override { documents_->release_documents(); }
  void extract() override { extract_->extract_section(); }

  // SelectionHooks
  bool exit_warning() override;
  bool scanning_question(std::uint16_t key) override;
  bool review_question() override;
  void draw_menu() override;
  void set_field_context(const addendum::FieldContext& context) override { field_context_ = context; }
  void visit_addendum(std::string& edit_buffer, int section, addendum::EntryKind kind) override;

  // AddendumEditorHooks
  bool zap_question() override { return questions_.zap_question() == 1; }
  bool import_section(int section, int& line, int& cursor) override;
  void insert_documents(std::uint16_t key, int section, int& line, int& cursor) override;
  void block_command(addendum::BlockHost& host) override { blocks_->command(host); }

  // VisitHooks
  addendum::VisitField current_field() override;

  // BlockPrinter
  void print_file(std::string_view dos_path) override;

  // The document commands' view of the program (its current_field would
  // clash with the visit's).
  class Documents : public documents::DocumentHost {
   public:
    explicit Documents(FormProgram& p) : p_(p) {}
    documents::FieldPlace current_field() override;
    screen::TextArea text_area(int page, int field) override;
    void redraw_field(int page, int field) override;
    void set_cursor_index(int index) override { p_.entry_->set_saved_cursor_index(index); }

   private:
    FormProgram& p_;
  };

  screen::Screen& screen_;
  platform::EnvironmentBlock& block_;
  std::vector<std::string> args_;
  std::string release_;
  std::string report_name_;
  // The report as it stood when it was opened, for telling whether there is
  // unsaved work when it has never been saved.
  std::string opened_report_;
  std::string opened_addendum_;  // the addendum's bytes when it was loaded

  screen::Memory memory_;
  screen::Numbers numbers_;
  form::FormDefinition form_;
  form::ReportFile report_;
  screen::TextEditor editor_;
  form::Pages pages_;
  entry::Questions questions_;
  addendum::AddendumStore addendum_;
  bool save_on_exit_ = true;
  bool f2_saved_ = false;  // the last F2 wrote the report
  bool read_only_ = false;
  bool loaded_ = false;  // the report was read (not started as a new one)
  std::uint16_t start_key_ = 0;
  bool automatic_addendum_ = false;
  std::unique_ptr<entry::FormEntry> entry_;
  std::unique_ptr<addendum::SelectionScreen> selection_;
  addendum::FieldContext field_context_;
  form::AddendumLinesOf<addendum::AddendumStore> extract_lines_{addendum_};
  std::unique_ptr<ExtractWiring> extract_wiring_;
  std::unique_ptr<form::Extract> extract_;
  std::unique_ptr<screen::FilePrompt> file_prompt_;
  std::unique_ptr<addendum::BlockCommands> blocks_;
  std::unique_ptr<addendum::AddendumEditor> addendum_editor_;
  std::unique_ptr<addendum::AddendumVisit> visit_;
  Documents document_host_{*this};
  std::unique_ptr<documents::DocumentCommands> documents_;
  std::unique_ptr<DocumentAddendumLines> document_lines_;
  std::unique_ptr<FieldEditorHooks> field_hooks_;
};

}  // namespace startup
