#pragma once
// The PAK interpreter: runs the loaded block table block by block and
// command by command, with repetitions, jumps across blocks, L loops,
// printer switching by paper, queuing of a print instead of printing it,
// paper alignment, the output redirection, and the starting of other
// programs (chained through the launcher, or spawned as children). The same
// command executor runs the command lines of printer definitions.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "print/diagnostics.h"
#include "print/messages.h"
#include "print/output.h"
#include "print/page_image.h"
#include "print/pak.h"
#include "print/print_state.h"
#include "print/printer_config.h"
#include "print/stateline.h"
#include "print/tokens.h"

namespace platform {
class EnvironmentBlock;
}

namespace print {

// Run error numbers ("%s. {B%d C%d [%s]}").
enum RunError : int {
  kBadILine = 1,
  kWrongCommandType = 2,
  kLabelMissing = 3,
  kBadJLine = 4,
};
// The message of a run error; null for a number outside the table.
const char* run_error_text(int number);

// Selectors of run_pak.
inline constexpr int kLoadOnly = 0;
inline constexpr int kLoadAndRunAll = -1;
inline constexpr int kRunAllLoaded = -2;

inline constexpr int kStopResult = 27;  // ESC: the run was stopped (or queued)
inline constexpr const char* kQueuePakName = "OWL-Q.PAK";
// The program name of the restart line a chain leaves in the return buffer.
inline constexpr const char* kPrintProgramName = "pOWL.exe";

// What a run needs from the menus and the program around it.
class RunHooks {
 public:
  virtual ~RunHooks() = default;
  // The stop key check: true when printing must stop (the stop flag is set).
  virtual bool stop_key() = 0;
  // The current printer or the redirection changed: the printer line of the
  // menu is drawn again.
  virtual void printer_changed() = 0;
  // The copies line is drawn again after a prompt covered it.
  virtual void restore_copies_line() = 0;
  // The row of the current menu's key prompt (15 main, 22 single page).
  virtual int key_prompt_row() const = 0;
  // Print queuing: the report is saved with the stateline in its header.
  // False when it cannot be (a review open elsewhere, read only here):
  // then nothing is queued.
  virtual bool save_report_for_queue(const std::string& stateline) = 0;
  // Chaining: writes the chained program's command line into the command
  // buffer and the restart line into the return command buffer, then ends
  // the process with exit code 0 without the exit routine. Returns only when
  // a line does not fit the launcher's buffers (after saying so).
  virtual void chain(const std::string& command, const std::string& restart) = 0;
  // Report or queue file name for the restart line, and the saved return
  // command that follows it there.
  virtual std::string restart_name() const = 0;
  virtual std::string saved_return_command() const = 0;
  // Before a command that may read files runs (its tokens replaced): one
  // that names a file (B D E I K), or starts a program or the shell
  // (O R S W Z), which may read any. The files a job makes for its scripts
  // to use are written here when they are not there yet.
  // False stops the pass: the files it would read cannot be had.
  virtual bool before_file_command(const Command& /*command*/, bool /*starts_program*/) { return true; }
  // A run of an item (its copies, or the selected single pages) begins and
  // ends: the files a job makes for its scripts are the run's, so that a
  // program that only waits in a menu holds none of them.
  virtual void run_begins() {}
  virtual void run_ends() {}
};

class Interpreter : public PrinterHooks {
 public:
  struct Parts {
    PrintState& st;
    Messages& messages;
    Diagnostics& diagnostics;
    Stateline& stateline;
    PrinterConfig& printers;
    BlockTable& table;
    TokenReplacer& tokens;
    Output& output;
    PagePrinter& pages;
    // Path table source (PAKPATH for the queue PAK).
    const platform::EnvironmentBlock& block;
  };

  Interpreter(Parts parts, RunHooks& hooks);

  // Selector 0 loads only; -1 loads and runs all blocks; -2 runs all blocks
  // of the table already loaded; n > 0 runs block n-1 of it. Block titles
  // are shown at the row and column while show_titles is set. Returns
  // kStopResult when the run ended by the stop key.
  int run_pak(std::string_view pak_path, int selector, bool show_titles, int row, int col);
  // One pass over the loaded PAK ("Executing " and the PAK name at the row
  // and column): kStopResult when the stop flag was set (it is cleared) and
  // always in queuing mode, else 0. Selectors 0 and -1 are a fatal error.
  int print_one_pass(int row, int col, std::string_view pak_path, int selector);

  // Executes one command (type letter and operand, after replacement).
  void execute(const Command& command);
  // The preview (the output going into memory, Output::preview_into):
  // commands that write or delete files, start programs, end the program or
  // show messages (E K O R S W Z X {) are passed over, and paper alignment
  // does not ask.
  bool preview() const;
  // Printer command item (3..13) of the current printer definition, its
  // tokens replaced, through the executor. Empty commands do nothing.
  void run_printer_command(int item) override;
  bool stop_requested() override { return hooks_.stop_key(); }

  // Start of job (printer command 3): not while queuing, and not in a
  // program restarted after a chain (resume with a stateline of kind J).
  void start_of_job();
  // End of job (printer command 4): not while queuing.
  void end_of_job();
  // Configuration checking: the first printer with the block's paper
  // becomes current (the output closed and opened again around the change).
  void check_printer_for_block(int block);

  // In resume mode the stateline's data are taken once, at the start of
  // the resumed run (so that the PAK loads in the stateline's order and the
  // copy, the printer and the redirection are known before output opens);
  // the interpreter leaves resume mode when it has re-entered the position.
  void take_resume_data();
  bool resume_data_taken() const { return resume_taken_; }
  // A new print job: nothing taken, no queue PAK running.
  void begin_job();
  // A run of an item begins and ends (RunHooks::run_begins, run_ends).
  void begin_run() { hooks_.run_begins(); }
  void end_run() { hooks_.run_ends(); }

  // The output redirection that the stateline's D command set: that command
  // replaced again. None when there is none.
  std::optional<std::string> restored_redirection();

  bool queue_pak_running() const { return queue_running_; }
  std::string queue_pak_path() const;
  const std::string& pak_path() const { return pak_path_; }

  [[noreturn]] void run_error(int number);

 private:
  void run_blocks(int first_block, bool single, bool resumed, bool show_titles, int row, int col);
  void show_title(int block, bool show, int row, int col);
  void queue_print(int row, int col);
  bool command_applies(const Command& c) const;
  // A jump: the position becomes the label's block and command.
  void jump_to(std::string_view label);
  void align(const Command& c);
  void redirect(const Command& c);
  void append_line(const Command& c);
  void if_file(const Command& c);
  void compare(const Command& c);
  void loop(const Command& c);
  void print_page(const Command& c);
  void start_program(const Command& c, bool chain);
  void system_command(const Command& c);
  void chain_to(std::string_view command);
  void spawn(const Command& c);
  void save_loop_state();
  std::uint16_t prompt_key();

  PrintState& st_;
  Messages& messages_;
  Diagnostics& diagnostics_;
  Stateline& stateline_;
  PrinterConfig& printers_;
  BlockTable& table_;
  TokenReplacer& tokens_;
  Output& output_;
  PagePrinter& pages_;
  const platform::EnvironmentBlock& block_;
  RunHooks& hooks_;
  PakLoader loader_;

  std::string pak_path_;   // the PAK file being run
  bool queue_running_ = false;
  bool resume_taken_ = false;
  // The jumps back (G, I and J to a label before themselves) of the run
  // under way: one taken again has made a loop. A chain carries them to
  // the restarted program.
  struct LoopWatch {
    long jumps_back = 0;
    std::set<std::pair<int, int>> from;
    std::pair<int, int> last{-1, -1};
    bool looping = false;
  };
  LoopWatch loop_;
};

}  // namespace print
