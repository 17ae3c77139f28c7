#include "print/print_program.h"

#include <set>

#include "form/custom_definition.h"
#include "form/report_hold.h"
#include "form/report_name.h"
#include "text/ascii.h"
#include "dos/dos.h"
#include "dos/dos_locks.h"
#include "dos/envblock.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "print/diagnostic_dump.h"
#include "screen/key_codes.h"
#include "screen/keys.h"

namespace ascii = platform::ascii;

namespace print {
namespace {

namespace dos = platform::dos;
namespace key = screen::key;

constexpr int kColourStartup = 8;
constexpr int kColourMessage = 9;
constexpr int kMainPassRow = 14;
constexpr int kMainPassColumn = 3;

// One line of a queue file as it stands in the file: where it starts, the
// bytes it takes with its line end, and its text without the line end. A
// line is read as DOS text (CR LF counts as one character) with at most 98
// characters, its line end included; a CTRL-Z ends the file. Null at the end.
struct QueueLine {
  std::int64_t start = 0;
  std::int64_t bytes = 0;
  std::string text;
};

std::optional<QueueLine> read_queue_line(dos::File& f) {
  QueueLine line;
  line.start = f.tell();
  for (std::size_t characters = 0; characters < kQueueLineBytes; ++characters) {
    const int c = f.get();
    if (c < 0) break;
    if (c == 0x1A) {
      f.seek(-1, SEEK_CUR);  // stays the end for the next read
      break;
    }
    ++line.bytes;
    if (c == '\n') break;
    if (c == '\r') {
      const int next = f.get();
      if (next == '\n') {
        ++line.bytes;
        break;
      }
      if (next >= 0) f.seek(-1, SEEK_CUR);
    }
    line.text += static_cast<char>(c);
  }
  if (line.bytes == 0) return std::nullopt;
  return line;
}

// The report a queue line names, trailing blanks dropped.
std::string queue_report(std::string text) {
  ascii::trim_end(text);
  return text;
}

// A report line is marked as printed in this pass by bit 7 of its first
// byte. Report names are plain ASCII, so a marked line is one whose first
// byte has the bit and names a report without it; any other line is left
// as it stands, whatever its bytes.
bool marked(const QueueLine& line) {
  if (line.text.empty() || !(static_cast<std::uint8_t>(line.text[0]) & 0x80)) return false;
  std::string plain = line.text;
  plain[0] = static_cast<char>(plain[0] & 0x7F);
  return form::is_plain_file_name(queue_report(plain));
}

// Sets or clears the mark of the line (its first byte, written alone) and
// moves past it; false when a seek or the write fails.
bool mark(dos::File& f, const QueueLine& line, bool on) {
  const auto first = static_cast<std::uint8_t>(line.text[0]);
  const std::uint8_t byte = on ? first | 0x80 : first & 0x7F;
  if (!f.seek(line.start) || f.write(&byte, 1) != 1) return false;
  return f.seek(line.start + line.bytes);
}


}  // namespace

PrintProgram::PrintProgram(screen::Screen& screen, platform::EnvironmentBlock& block, std::string release,
                           LauncherBuffers launcher)
    : screen_(screen),
      block_(block),
      release_(std::move(release)),
      launcher_(std::move(launcher)),
      messages_(screen),
      diagnostics_(screen, messages_, block),
      stateline_(messages_, diagnostics_),
      printers_(messages_),
      loader_(messages_, table_, printers_),
      critical_(screen),
      numbers_(block),
      report_(form_, screen, numbers_, block),
      data_(form_, block),
      paper_(form_, data_),
      report_tokens_(data_),
      tokens_(messages_, st_, printers_, report_tokens_, block),
      output_(messages_, st_, printers_, diagnostics_),
      pages_(messages_, st_, printers_, data_, output_, block),
      interpreter_({st_, messages_, diagnostics_, stateline_, printers_, table_, tokens_, output_, pages_, block},
                   *this),
      menus_({st_, messages_, diagnostics_, stateline_, printers_, table_, interpreter_, output_, block}, release_) {
  if (launcher_.read_return_command) saved_return_ = launcher_.read_return_command();
  output_.set_hooks(&interpreter_);
  output_.set_redirection_restorer([this] { return interpreter_.restored_redirection(); });
  menus_.set_printer_chosen([this] { printer_chosen(); });
  diagnostics_.set_data_dump([this] {
    DiagnosticDump(messages_, {st_, printers_, stateline_, tokens_, placement_rows}).run();
  });
}

PrintProgram::~PrintProgram() { CriticalErrorBox::uninstall(); }

const std::string& PrintProgram::argument(std::size_t i) const {
  static const std::string kNone;
  return i < argv_.size() ? argv_[i] : kNone;
}

void PrintProgram::hand_back() {
  if (chained_) return;
  // However the run ended (a signal, a hang-up, the end of a key script, an
  // error box, Q at the critical error, an X command), its files go with it.
  remove_job_files();
  if (launcher_.set_logon) launcher_.set_logon();
  if (launcher_.write_command) launcher_.write_command(saved_return_);
  // The caller comes back to the review: it stays held in between.
  if (!saved_return_.empty()) dos::hand_over_holds_at_exit();
}

void PrintProgram::startup_screen() {
  screen_.clear_screen(screen::kColourBackground);
  screen_.write_text(22, 56, "Version:  ", kColourStartup);
  screen_.write_text(22, 66, release_, kColourStartup);
  screen_.write_text(10, 27, " SETTING UP PRINT DATA... ", kColourStartup);
}

void PrintProgram::run(const std::vector<std::string>& argv) {
  argv_ = argv;
  startup_screen();
  const std::string& name = argument(1);
  if (name.empty()) throw platform::ProgramExit{0, kLeavingMessage};
  // The name goes on into command lines and, through &FILE&, into commands
  // a shell runs: only a plain DOS file name is taken.
  if (!form::is_plain_file_name(name))
    throw platform::ProgramExit{1, "Not a report or queue file name: " + name.substr(0, 40)};
  form::load_custom_definition(form_);
  const std::string path = form::report_path(block_, name);
  if (!path.empty() && ascii::upper(path.back()) == 'Q') {
    process_queue(name, path, argument(2));
  } else {
    hold_review(name);
    if (open_report(name)) {
      print_job(argument(2), false);
      remove_job_files();
    }
  }
  throw platform::ProgramExit{0, kLeavingMessage};
}

void PrintProgram::hold_review(std::string_view name) {
  switch (form::hold_report(screen_, form::report_path(block_, name), name)) {
    case form::ReportHold::kHeld: break;
    case form::ReportHold::kReadOnly:
      report_.set_read_only(true);
      form::mark_read_only(screen_, true);
      break;
    case form::ReportHold::kBack: throw platform::ProgramExit{0, kLeavingMessage};
  }
}

bool PrintProgram::open_report(std::string_view name) {
  report_name_ = std::string(name);
  output_.set_report_name(name);
  report_path_ = form::report_path(block_, name);
  const form::OpenStatus status = report_.open_report(report_path_);
  if (status == form::OpenStatus::kOtherVersion) {
    const std::string extension = block_.module_extension();
    screen_.write_format(23, 0, kColourMessage, "First Run Maint to Convert Old %s File (%s).", extension.c_str(),
                         report_name_.c_str());
    screen::Keys::beep();
    wait_any_key();
    screen_.clear_window(screen::kColourBackground, 23, 0, 23, 79);
    return false;
  }
  if (status == form::OpenStatus::kTooLarge || status == form::OpenStatus::kUnreadable) {
    // Not a review of this form, or one that cannot be read: it is left as
    // it is and not printed.
    const std::string why =
        status == form::OpenStatus::kTooLarge
            ? dos::too_large_message(report_path_, form::most_report_bytes())
            : report_name_ + " cannot be read: " + report_.read_error();
    screen_.write_format(23, 0, kColourMessage, "%s.", why.substr(0, 78).c_str());
    screen::Keys::beep();
    wait_any_key();
    screen_.clear_window(screen::kColourBackground, 23, 0, 23, 79);
    return false;
  }
  if (status == form::OpenStatus::kNew) return false;
  data_.set_report(report_name_, report_.header_numbers());
  job_files_pending_ = false;
  job_files_refused_ = false;
  // The job files are written by a run that may read them, unless a run
  // that chained left them for its restart (and handed on their lock): that
  // run goes on with them.
  const std::string data_path = data_.print_data_path();
  const bool left_for_restart =
      dos::job_lock_on_offer(data_path) || (!dos::locking() && dos::exists(data_path));
  if (!left_for_restart) return true;
  job_files_pending_ = true;
  return write_job_files();
}

bool PrintProgram::write_job_files() {
  if (!job_files_pending_) return !job_files_refused_;
  job_files_pending_ = false;
  job_files_refused_ = true;  // until they are written
  if (!take_job_files()) return false;
  if (!data_.write_print_data()) {
    let_go_job_files();
    return false;
  }
  job_files_refused_ = false;
  paper_.set_addenda(addenda_ ? addenda_(report_name_) : std::vector<AddendumSectionText>{});
  if (!paper_.write_files())
    messages_.warning("Cannot write the plain-paper documents of %s (%s ...)", report_name_.c_str(),
                      paper_.path(PlainPaper::kForm).c_str());
  return true;
}

void PrintProgram::run_begins() {
  // Files a run that chained left for this one are there already.
  if (!job_files_.empty()) return;
  job_files_pending_ = true;
  job_files_refused_ = false;
}

void PrintProgram::run_ends() { remove_job_files(); }

bool PrintProgram::before_file_command(const Command& command, bool starts_program) {
  if (!job_files_pending_ && !job_files_refused_) return true;
  const bool may_read = starts_program || paper_.named_in(command.text) ||
                        PlainPaper::names_file(command.text, data_.print_data_path());
  return !may_read || write_job_files();
}

void PrintProgram::remove_job_files() {
  job_files_pending_ = false;
  job_files_refused_ = false;
  // Only files this job wrote: those of another job printing the review
  // stay.
  if (job_files_.empty()) return;
  data_.remove_print_data();
  paper_.remove_files();
  let_go_job_files();
}

bool PrintProgram::take_job_files() {
  const std::string path = data_.print_data_path();
  if (!dos::take_job_lock(path)) {
    // Another program prints the same review: its files are not touched.
    if (st_.queue_file.empty())
      messages_.warning("%s", dos::in_use_message(path).c_str());
    else
      messages_.passing_warning("%s", dos::in_use_message(path).c_str());
    return false;
  }
  job_files_ = path;
  return true;
}

void PrintProgram::let_go_job_files() {
  if (job_files_.empty()) return;
  dos::release_job_lock(job_files_);
  job_files_.clear();
}

void PrintProgram::process_queue(std::string_view name, std::string_view path, std::string_view stateline_argument) {
  // The pass marks its lines in the file: one read-change-write, so that
  // two stations never work through one queue at once.
  const dos::ChangeLock lock(path);
  if (!lock) {
    messages_.warning("%s", dos::in_use_message(path).c_str());
    return;
  }
  st_.queue_file = std::string(name);
  dos::File f;
  if (!f.open(path, dos::Mode::kReadWrite)) {
    st_.queue_file.clear();
    return;
  }
  bool first_job = true;
  for (int number = 1;; ++number) {
    const std::optional<QueueLine> line = read_queue_line(f);
    if (!line) break;
    if (marked(*line)) continue;  // printed already in this pass
    const std::string report = queue_report(line->text);
    if (report.empty()) continue;
    if (!form::is_plain_file_name(report)) {
      // Nobody need be there to read it: the rest of the queue prints.
      messages_.passing_warning("Queue file %s line %d: <%s> is not a report file name", st_.queue_file.c_str(),
                                number, report.substr(0, 40).c_str());
      continue;
    }
    // Queued reports are printed as they stand; one that another program
    // has open is never written back.
    report_.set_read_only(dos::held_elsewhere(form::report_path(block_, report)).has_value());
    form::mark_read_only(screen_, report_.read_only());
    if (open_report(report)) {
      const bool given = first_job && !stateline_argument.empty();
      print_job(given ? stateline_argument : std::string_view(), !given);
      first_job = false;
      remove_job_files();
    }
    if (!mark(f, *line, true)) break;
  }
  // The pass is complete: every line as it was found.
  if (f.seek(0)) {
    while (const std::optional<QueueLine> line = read_queue_line(f))
      if (marked(*line) && !mark(f, *line, false)) break;
  }
  f.close();
  st_.queue_file.clear();
}

std::string PrintProgram::pak_path(const std::string& pak_name) const {
  return platform::build_path(block_, platform::PAKPATH, pak_name);
}

std::optional<PakHead> PrintProgram::head(const std::string& pak_name) {
  return loader_.check_head(pak_path(pak_name));
}

void PrintProgram::init_job() {
  interpreter_.begin_job();
  printers_.clear();
  table_.clear();
  for (auto& item : st_.items) item = MenuItem{};

  const std::string data_path = platform::build_path(block_, platform::DATPATH, report_name_);
  if (data_path.empty()) messages_.error("p_init() file_spec size out");
  std::string addendum_path = data_path;
  addendum_path.back() = 'A';
  menus_.set_sized_files(data_path, addendum_path);
  menus_.set_report_name(report_name_);

  st_.redirection.clear();
  st_.redirect_block = st_.redirect_command = 255;
  st_.infinite_copies = 'F';
  st_.config_checking = 'N';
  st_.resume = false;
  st_.stop = false;
  st_.spage[0].clear();
  st_.spage[1].clear();
  st_.menu_level = 1;

  printers_.read(pak_path(kPrinterConfigName), st_);
  // The user's own printer, when they chose one: the job starts on it, and
  // the items whose paper it has print on it.
  if (!printer_choice_read_) {
    printer_choice_ = load_printer_choice(block_);
    printer_choice_read_ = true;
  }
  const int own = chosen_printer(printer_choice_, printers_);
  printers_.set_preferred_printer(own);
  st_.current_printer = own > 0 ? own : 1;
  st_.current_item = 'A';
  if (printers_.count() > 0) printers_.load_first_printer(st_.current_printer);
  discover_items();
}

void PrintProgram::discover_items() {
  auto set = [this](char letter, const PakHead& h, const std::string& path) {
    st_.item(letter) = MenuItem{true, h.title, path, h.first_page_printer};
  };
  // The print scripts PAKPATH holds, from one look at it: a name that is
  // not there is not looked for again (in a directory of a few files, each
  // name missed would read it once more).
  std::set<std::string> there;
  for (const auto& e : dos::find_all(pak_path("*.PAK"), dos::kHidden | dos::kSystem)) there.insert(e.name);
  // A directory that cannot be listed: each name is tried, as DOS would.
  const bool listed = !there.empty() || dos::last_error() == dos::kNoMoreFiles;
  auto found = [&](char letter, const std::string& pak_name) {
    if (listed) {
      // The name as DOS reads it (cut to 8.3, upper case).
      const auto canonical = dos::canonical(pak_path(pak_name));
      if (canonical && !there.count(canonical->substr(canonical->rfind('\\') + 1))) return false;
    }
    const std::optional<PakHead> h = head(pak_name);
    if (h) set(letter, *h, pak_path(pak_name));
    return h.has_value();
  };

  if (!found('A', "OWL-A.PAK") && !found('A', "OWL0.PAK"))
    load_error(messages_, kNoAPak, 0, pak_path("OWL-A.PAK"));
  if (!found('B', "OWL-B.PAK"))
    st_.item('B') = MenuItem{true, "Single page menu for above item A.", "", kListOfPagesPrinter};
  bool c = found('C', "OWL-C.PAK");
  if (!c) {
    // The client's own PAK: the form code and the report's client number.
    const Replacement client = tokens_.replace("OWL&CLIENT&.PAK");
    if (client.result == Replacement::Result::kReplaced) c = found('C', client.text);
  }
  if (!c) c = found('C', "OWL-X.PAK");
  if (!found('D', "OWL-D.PAK")) {
    if (c)
      st_.item('D') = MenuItem{true, "Single page menu for above item C.", "", kListOfPagesPrinter};
    else
      st_.item('D') = MenuItem{};
  }
  for (char letter = 'E'; letter <= 'I'; ++letter) found(letter, std::string("OWL-") + letter + ".PAK");
  st_.last_item = 'A';
  for (char letter = 'A'; letter < 'A' + kMenuItems; ++letter)
    if (st_.item(letter).available) st_.last_item = letter;
}

void PrintProgram::print_job(std::string_view stateline_argument, bool queue_default) {
  init_job();
  print_loop(stateline_argument, queue_default);
  cleanup_job();
}

void PrintProgram::cleanup_job() {
  table_.clear();
  for (auto& item : st_.items) item.pak_path.clear();
  CriticalErrorBox::uninstall();
}

void PrintProgram::leave_job(const char* message) {
  screen_.clear_screen(screen::kColourBackground);
  screen_.write_text(12, 33, message, kColourMessage);
  screen_.move_cursor(12, 49);
}

void PrintProgram::select_previous() {
  char c = st_.current_item;
  do {
    c = c == 'A' ? st_.last_item : static_cast<char>(c - 1);
  } while (!st_.item(c).available && c != st_.current_item);
  st_.current_item = c;
}

void PrintProgram::select_next() {
  char c = st_.current_item;
  do {
    c = c >= st_.last_item ? 'A' : static_cast<char>(c + 1);
  } while (!st_.item(c).available && c != st_.current_item);
  st_.current_item = c;
}

void PrintProgram::print_loop(std::string_view stateline_argument, bool queue_default) {
  critical_.install();
  diagnostics_.check_second_variable(st_);
  if (diagnostics_.trace) diagnostics_.show_arguments(argv_);
  std::string argument(stateline_argument);
  if (queue_default) argument = st_.item('C').available ? kDefaultStatelineC : kDefaultStatelineA;
  stateline_.clear();
  screen::Keys& keys = screen_.keys();
  const StatelineStart start = stateline_.start(argument, report_.stored_stateline(), !st_.queue_file.empty(),
                                                this->argument(3), this->argument(4), st_, keys);
  if (start.return_command) {
    saved_return_ = *start.return_command;
    if (launcher_.write_return_command && !launcher_.write_return_command(saved_return_))
      messages_.warning("Return command too long for the launcher (%zu characters, at most %zu)",
                        saved_return_.size(), kLauncherLineLimit);
  }

  for (;;) {
    st_.menu_level = 1;
    menus_.draw_main(true);
    std::uint16_t k = ascii::upper(menus_.menu_key());
    if (k == '^') k = key::kEnter;
    if (Diagnostics::is_access_key(k)) {
      diagnostics_.access_sequence(st_);
      continue;
    }
    if (diagnostics_.handle_key(k)) continue;
    switch (k) {
      case key::kAltH: menus_.help(); continue;
      case key::kAltT: menus_.information_screen(); continue;
      case key::kAltV: {
        const MenuItem& item = st_.item(st_.current_item);
        if (item.pak_path.empty()) {
          screen::Keys::beep();
          continue;
        }
        menus_.preview([&] { run_item('1'); }, std::string(1, st_.current_item) + ": " + item.title);
        continue;
      }
      case key::kUp:
      case key::kF5:
      case key::ctrl('E'): select_previous(); continue;
      case key::kDown:
      case key::kF9:
      case key::ctrl('X'): select_next(); continue;
      case key::kAltA:
        // The definition comes with the printer, so that its device shows
        // and a definition the file lacks is reported now, not at printing.
        st_.current_printer = st_.current_printer >= printers_.count() ? 1 : st_.current_printer + 1;
        printers_.load_printer(st_.current_printer);
        // With configuration checking on, the menu gives the item its own
        // printer again at once: only a printer that stays is a choice.
        if (st_.config_checking == 'F') printer_chosen();
        continue;
      case key::kAltC: st_.config_checking = st_.config_checking == 'N' ? 'F' : 'N'; continue;
      case 'S':
        if (menus_.configuration_menu() == key::kF3) return;
        continue;
      case key::kF3:
      case key::kEsc:
        if (menus_.confirm_stop()) {
          leave_job(kExitingPrint);
          return;
        }
        continue;
      case key::kEnter: {
        const char item = st_.current_item;
        const bool pages_of_a = item == 'B' && st_.item('B').pak_path.empty();
        const bool pages_of_c = item == 'D' && st_.item('D').pak_path.empty() && !st_.item('C').pak_path.empty();
        if (pages_of_a || pages_of_c) {
          if (menus_.single_page_menu(item) == key::kF3) {
            leave_job(kExitingPrint);
            return;
          }
          continue;
        }
        k = static_cast<std::uint8_t>(st_.copies_character);
        break;
      }
      case key::kAlt0:
        st_.infinite_copies = 'N';
        k = '9';
        menus_.draw_main(true);
        break;
      default: break;
    }
    if (k >= 'A' && k <= static_cast<std::uint16_t>(st_.last_item)) {
      if (st_.item(static_cast<char>(k)).available)
        st_.current_item = static_cast<char>(k);
      else
        screen::Keys::beep();
      continue;
    }
    if (k >= '1' && k <= '9' && !st_.item(st_.current_item).pak_path.empty()) {
      run_item(static_cast<char>(k));
      continue;
    }
    screen::Keys::beep();
  }
}

void PrintProgram::run_item(char copies_key) {
  const int n = copies_key - '0';
  st_.copies_key = copies_key;
  st_.copies = n;
  st_.align = true;
  interpreter_.take_resume_data();
  menus_.copies_line('1', copies_key, ' ');
  printers_.load_printer(st_.current_printer);
  const char saved_order = st_.order_f;
  menus_.apply_order_override();
  if (st_.order_f != saved_order) menus_.status_line(3);

  const std::string path = st_.item(st_.current_item).pak_path;
  interpreter_.run_pak(path, kLoadOnly, false, 0, 0);
  interpreter_.check_printer_for_block(0);
  interpreter_.begin_run();
  output_.open();
  interpreter_.start_of_job();

  bool resume_copy = st_.resume;
  const bool infinite = st_.infinite_copies == 'N';
  for (int j = 1, printed = 0; infinite || j <= n; ++j, ++printed) {
    if (!menus_.next_copy(infinite, printed)) break;
    if (resume_copy) {
      j = copy_of(st_.main_copy);
      resume_copy = false;
    } else {
      st_.main_copy = copy_digit(j);
    }
    menus_.copies_line(copy_digit(j), copies_key, ' ');
    if (interpreter_.print_one_pass(kMainPassRow, kMainPassColumn, path, kRunAllLoaded) == kStopResult) break;
  }

  interpreter_.end_of_job();
  output_.close();
  interpreter_.end_run();
  st_.order_f = saved_order;
  st_.redirection.clear();
  st_.redirect_block = st_.redirect_command = 255;
  st_.infinite_copies = 'F';
  st_.stop = false;
}

void PrintProgram::printer_chosen() {
  const int p = st_.current_printer;
  if (p < 1 || p > printers_.count()) return;
  printers_.set_preferred_printer(p);
  // The items whose first page needs the paper the printer has print on it.
  for (MenuItem& item : st_.items) {
    const int first = item.first_page_printer;
    if (first < 1 || first > printers_.count()) continue;
    item.first_page_printer = printers_.first_printer_with_paper(printers_.printer(first).paper);
  }
  const PrinterChoice choice{p, std::string(ascii::trim(printers_.printer(p).name))};
  if (printer_choice_ == choice) return;
  printer_choice_ = choice;
  save_printer_choice(block_, choice);
}

void PrintProgram::printer_changed() {
  menus_.top_line();
  if (st_.menu_level == 1) {
    menus_.printer_list(kMainPrinterRow, 3);
    menus_.own_printer_note();
  }
  if (st_.menu_level == 3) menus_.printer_list(3, 3);
}

bool PrintProgram::save_report_for_queue(const std::string& stateline) {
  report_.set_stateline(stateline);
  report_.save_with_prompt(report_path_);  // read only, it says so
  return !report_.read_only();
}

void PrintProgram::chain(const std::string& command, const std::string& restart) {
  for (const std::string* line : {&command, &restart}) {
    if (line->size() > kLauncherLineLimit) {
      messages_.warning("Cannot start %s: command line too long for the launcher (%zu characters, at most %zu)",
                        command.substr(0, command.find(' ')).substr(0, 40).c_str(), line->size(),
                        kLauncherLineLimit);
      return;
    }
  }
  if (launcher_.write_command) launcher_.write_command(command);
  if (launcher_.write_return_command) launcher_.write_return_command(restart);
  // This program comes back after the chained one: the review stays held.
  dos::hand_over_holds_at_exit();
  chained_ = true;
  throw platform::ProgramExit{0, ""};
}

}  // namespace print
