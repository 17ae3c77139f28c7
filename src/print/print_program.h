#pragma once
// pOWL, the print program: start-up from its command line (a report or a
// queue file name, a stateline, the two words of a return command), the
// queue file, one print job per report (initialisation, the main print
// loop with its keys, the copies loop, clean-up), and the hand-off back:
// on every way out the saved return command goes into the launcher's
// command buffer, so that the launcher brings the calling program back.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "form/form_definition.h"
#include "form/report_file.h"
#include "print/critical_error.h"
#include "print/diagnostics.h"
#include "print/interpreter.h"
#include "print/menus.h"
#include "print/messages.h"
#include "print/output.h"
#include "print/page_data.h"
#include "print/page_image.h"
#include "print/pak.h"
#include "print/plain_paper.h"
#include "print/print_state.h"
#include "print/printer_choice.h"
#include "print/printer_config.h"
#include "print/report_tokens.h"
#include "print/stateline.h"
#include "print/tokens.h"
#include "screen/numbers.h"
#include "screen/screen.h"

namespace platform {
class EnvironmentBlock;
}

namespace print {

// The launcher's command buffers as the print program uses them; the
// program's main wires the start-up layer's operations in. Writes of more
// than the buffers hold are refused (false).
struct LauncherBuffers {
  std::function<bool(std::string_view)> write_command;
  std::function<bool(std::string_view)> write_return_command;
  std::function<std::string()> read_return_command;
  std::function<void()> set_logon;  // the logon byte back to 171
};

inline constexpr const char* kLeavingMessage = "Loading Previous Program...";
inline constexpr const char* kExitingPrint = "Exiting print...";
inline constexpr std::size_t kQueueLineBytes = 98;  // a queue line read, its line end included
inline constexpr std::size_t kLauncherLineLimit = 124;

class PrintProgram : private RunHooks {
 public:
  // Copies the return command buffer into the saved return command.
  PrintProgram(screen::Screen& screen, platform::EnvironmentBlock& block, std::string release,
               LauncherBuffers launcher);
  ~PrintProgram() override;
  PrintProgram(const PrintProgram&) = delete;
  PrintProgram& operator=(const PrintProgram&) = delete;

  // The whole run from the command line (argv[0] is the program); always
  // ends by throwing platform::ProgramExit.
  [[noreturn]] void run(const std::vector<std::string>& argv);

  // The exit routine's part: the logon byte, and the saved return command
  // into the command buffer; nothing after a chain, whose command stays.
  void hand_back();
  bool chained() const { return chained_; }
  const std::string& return_command() const { return saved_return_; }

  // Where the plain-paper documents take the review's addenda from (the
  // program's main wires the addendum store in); without it they have none.
  void set_addenda_source(AddendaSource source) { addenda_ = std::move(source); }

  // Holds the review for the run (or adopts the hold the form program
  // handed over). When another program has it: R prints it read only (a
  // queued print then saves nothing), Esc leaves the program.
  void hold_review(std::string_view name);
  // Opens a report; false when it cannot be printed (missing, not a
  // report, another format). Its job files (the print data file and the
  // plain-paper documents) are a run's: written when a command of the run
  // may read them (one that names one of them or starts a program), and
  // deleted when the run ends, so that a program waiting in its menu holds
  // none. A run that chained left them for its restart, which goes on with
  // them.
  bool open_report(std::string_view name);
  // One print job for the open report. With queue_default the default
  // stateline of item C (or A when C is not available) is the argument.
  void print_job(std::string_view stateline_argument, bool queue_default);
  // A queue file: a print job for each report named in it.
  void process_queue(std::string_view name, std::string_view path, std::string_view stateline_argument);

  // The parts, for tests and the diagnostic dump.
  PrintState& state() { return st_; }
  PrinterConfig& printers() { return printers_; }
  PrintMenus& menus() { return menus_; }
  Interpreter& interpreter() { return interpreter_; }
  Messages& messages() { return messages_; }
  Stateline& stateline() { return stateline_; }
  form::FormDefinition& form() { return form_; }
  form::ReportFile& report() { return report_; }
  const PlainPaper& plain_paper() const { return paper_; }
  const std::string& report_name() const { return report_name_; }

 private:
  void startup_screen();
  void init_job();
  void discover_items();
  std::optional<PakHead> head(const std::string& pak_name);
  std::string pak_path(const std::string& pak_name) const;
  void print_loop(std::string_view argument, bool queue_default);
  void run_item(char copies_key);
  void leave_job(const char* message);
  void cleanup_job();
  // The job files of the open report (its print data file and its
  // plain-paper documents), unless they are written already: false when
  // they cannot be had (in use by another job, the print data not written).
  bool write_job_files();
  // The job files go with the job (those it wrote).
  void remove_job_files();
  // The job files are this program's from before they are written until
  // they are deleted at the end of the run (a chain hands them on to the
  // restarted job): another program printing the same review waits for
  // them, then gives up with "SMITH.OWS is in use, try again".
  bool take_job_files();
  void let_go_job_files();
  // The user chose the current printer (S P n, ALT-A with configuration
  // checking off): theirs for this job and their later ones.
  void printer_chosen();
  void select_previous();
  void select_next();
  const std::string& argument(std::size_t i) const;

  // RunHooks
  bool stop_key() override { return menus_.stop_key(); }
  void printer_changed() override;
  void restore_copies_line() override { menus_.restore_copies_line(); }
  int key_prompt_row() const override { return menus_.key_prompt_row(); }
  bool save_report_for_queue(const std::string& stateline) override;
  void chain(const std::string& command, const std::string& restart) override;
  std::string restart_name() const override { return st_.queue_file.empty() ? report_name_ : st_.queue_file; }
  std::string saved_return_command() const override { return saved_return_; }
  bool before_file_command(const Command& command, bool starts_program) override;
  void run_begins() override;
  void run_ends() override;

  screen::Screen& screen_;
  platform::EnvironmentBlock& block_;
  std::string release_;
  LauncherBuffers launcher_;
  std::string saved_return_;
  bool chained_ = false;
  std::vector<std::string> argv_;

  Messages messages_;
  Diagnostics diagnostics_;
  Stateline stateline_;
  PrintState st_;
  PrinterConfig printers_;
  BlockTable table_;
  PakLoader loader_;
  CriticalErrorBox critical_;
  form::FormDefinition form_;
  screen::Numbers numbers_;
  form::ReportFile report_;
  PageData data_;
  PlainPaper paper_;
  AddendaSource addenda_;
  ReportTokenSource report_tokens_;
  TokenReplacer tokens_;
  Output output_;
  PagePrinter pages_;
  Interpreter interpreter_;
  PrintMenus menus_;

  std::string report_name_;  // the report being printed, as given
  bool job_files_pending_ = false;  // a run's job files are not written yet
  bool job_files_refused_ = false;  // they could not be had: a command that reads them stops the pass
  std::string report_path_;
  std::string job_files_;  // the print data file whose job lock is held
  std::optional<PrinterChoice> printer_choice_;  // the user's own printer, as kept
  bool printer_choice_read_ = false;
};

}  // namespace print
