#include "print/interpreter.h"

#include <array>
#include <utility>

#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/dos_locks.h"
#include "platform/envblock.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "platform/programs.h"
#include "screen/key_codes.h"
#include "screen/keys.h"

namespace ascii = platform::ascii;

namespace print {
namespace {

namespace dos = platform::dos;

// Commands whose operand goes through token replacement before they run.
constexpr std::string_view kReplacedTypes = "BDEIJKORSWZ{";
// Commands a preview passes over: nothing but the printer's bytes may come
// of it.
constexpr std::string_view kNotPreviewed = "EKORSWZX{";
// Commands that name a file, and those that start a program or the shell.
constexpr std::string_view kFileCommands = "BDEIK";
constexpr std::string_view kProgramCommands = "ORSWZ";
constexpr int kColourText = 8;
constexpr int kColourPrompt = 6;
constexpr double kQueuingPause = 0.6;
// Jumps back (G, I and J to a label before themselves) in one run:
// no script loops this often, a loop without end reaches it in seconds.
// One taken again, with no repetition of its block nor a turn of an L
// loop in between, has made a loop that only the stop key can end.
constexpr long kMostJumpsBack = 1000000;
constexpr std::string_view kJumpTypes = "GIJ";

// Spawn results as DOS reported them: the exit code, 100h and more for an
// abnormal end, FF00h and more when the program could not be started.
constexpr unsigned kSpawnFailed = 0xFF00;
constexpr unsigned kSpawnAbnormal = 0x0100;

// strncmp over n characters: a text that ends first compares as its end.
bool same_prefix(std::string_view a, std::string_view b, std::size_t n) {
  // Both texts count as padded with zero bytes. "AB" and "ABC" are equal for n = 2 but differ for
  // n = 3, and n = 0 makes any two texts equal.
  for (std::size_t i = 0; i < n; ++i) {
    const char ca = i < a.size() ? a[i] : '\0';
    const char cb = i < b.size() ? b[i] : '\0';
    if (ca != cb) return false;
    if (ca == '\0') return true;
  }
  return true;
}

// Reading past the end gives 0, so a short operand acts as if its missing bytes were zero.
std::uint8_t byte_at(std::string_view s, std::size_t i) {
  return i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0;
}

std::string_view skip_leading_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// The current drive and directory, to come back to after a started program.
struct Place {
  char drive = 0;
  std::string directory;

  static Place here() { return {dos::current_drive(), dos::getcwd()}; }
  // The drive is set first, then the directory; the result tells only whether the directory change
  // worked.
  bool restore() const {
    dos::set_current_drive(drive);
    return dos::change_directory(directory);
  }
};

}  // namespace

// Numbers start at 1 and pick a text by position, so the order of the texts must follow the error
// numbers. Any other number gives nullptr.
const char* run_error_text(int number) {
  static constexpr std::array<const char*, 4> kTexts = {"Bad I line", "propak() Wrong line type", "Label missing",
                                                        "Bad J line"};
  if (number < 1 || number > static_cast<int>(kTexts.size())) return nullptr;
  return kTexts[static_cast<std::size_t>(number - 1)];
}

Interpreter::Interpreter(Parts p, RunHooks& hooks)
    : st_(p.st),
      messages_(p.messages),
      diagnostics_(p.diagnostics),
      stateline_(p.stateline),
      printers_(p.printers),
      table_(p.table),
      tokens_(p.tokens),
      output_(p.output),
      pages_(p.pages),
      block_(p.block),
      hooks_(hooks),
      loader_(p.messages, p.table, p.printers) {}

std::string Interpreter::queue_pak_path() const {
  return platform::build_path(block_, platform::PAKPATH, kQueuePakName);
}

void Interpreter::run_error(int number) {
  const char* text = run_error_text(number);
  if (!text) messages_.error("pak_errmsg()");
  messages_.error("%s. {B%d C%d [%s]}", text, st_.block, st_.command, pak_path_.c_str());
}

void Interpreter::begin_job() {
  resume_taken_ = false;
  queue_running_ = false;
}

// The stateline is taken at most once per resume, because taking it again would write its fields
// over the state a second time. run_pak() clears the mark once the resume has been used.
void Interpreter::take_resume_data() {
  if (!st_.resume || resume_taken_) return;
  stateline_.take(st_);
  resume_taken_ = true;
}

// Works out the redirection name again from the position of the D command that set it. No value
// means that the position is unset (255), lies outside the table or holds another command; an
// empty string means that the token replacement failed.
std::optional<std::string> Interpreter::restored_redirection() {
  if (st_.redirect_block == 255 || st_.redirect_command == 255) return std::nullopt;
  const int b = st_.redirect_block;
  const int c = st_.redirect_command;
  if (b >= table_.count() || c >= static_cast<int>(table_.block(b).commands.size())) return std::nullopt;
  const Command& d = table_.block(b).commands[static_cast<std::size_t>(c)];
  if (d.type() != 'D') return std::nullopt;
  const int saved_block = st_.block;
  const int saved_command = st_.command;
  // The replacement runs with the position set to the D command, as it was when redirect() ran,
  // and the current position is put back right after.
  st_.block = b;
  st_.command = c;
  const Replacement r = tokens_.replace(d.text);
  st_.block = saved_block;
  st_.command = saved_command;
  if (r.failed()) return std::string();
  const std::string text = r.result == Replacement::Result::kReplaced ? r.text : d.text;
  // The first character is the command letter, so it is dropped before the blanks.
  return std::string(skip_leading_blanks(std::string_view(text).substr(text.empty() ? 0 : 1)));
}

void Interpreter::start_of_job() {
  if (upper_flag(st_.queue_f) == 'N') return;
  // A program restarted after a chain continues the job it had started.
  if (st_.resume && stateline_.kind() == 'J') return;
  run_printer_command(kStartOfJob);
}

void Interpreter::end_of_job() {
  if (upper_flag(st_.queue_f) == 'N') return;
  run_printer_command(kEndOfJob);
}

// Looks for a printer with the paper this block wants for the draft or final stage and changes to
// it. If no printer has that paper, the current one stays. The hook at the end is called in either
// case.
void Interpreter::check_printer_for_block(int b) {
  if (st_.config_checking != 'N') return;
  if (b < 0 || b >= kMaxBlocks || !table_.block(b).used()) return;
  const PageBlock& block = table_.block(b);
  int paper = 0;
  switch (upper_flag(st_.stage_f)) {
    case 'D': paper = block.draft_ptype; break;
    case 'F': paper = block.final_ptype; break;
    default: messages_.error("config_ok()");
  }
  if (printers_.printer(st_.current_printer).paper != paper) {
    const int p = printers_.first_printer_with_paper(paper);
    if (p > 0) {
      const bool was_open = output_.is_open();
      if (was_open) {
        // The closing commands come from the loaded printer definition, so they must be sent
        // before load_printer() replaces it. The opening commands follow once the new output is
        // open.
        end_of_job();
        output_.close();
      }
      st_.current_printer = p;
      printers_.load_printer(p);
      if (was_open) {
        output_.open();
        start_of_job();
      }
    }
  }
  hooks_.printer_changed();
}

// A positive selector runs one block of the table already loaded, counted from 1, so 3 runs block
// index 2. The other selectors cover all blocks: kRunAllLoaded uses the table as it stands, the
// rest load it first, and kLoadOnly ends there.
int Interpreter::run_pak(std::string_view path, int selector, bool show_titles, int row, int col) {
  pak_path_ = std::string(path);
  if (selector <= 0 && selector != kRunAllLoaded) {
    loader_.load(pak_path_, st_.order_f);
    if (selector == kLoadOnly) return 0;
  }
  // With queuing on, the queue PAK runs instead of this one. queue_running_ lets the nested call
  // from queue_print() past this test; without it the two would call each other endlessly.
  if (upper_flag(st_.queue_f) == 'N' && !queue_running_) {
    queue_print(row, col);
    // The nested run put its own path and table in place, so both are set back to the PAK that was
    // asked for.
    pak_path_ = std::string(path);
    loader_.load(pak_path_, st_.order_f);
    return 0;
  }
  bool resumed = false;
  if (st_.resume) {
    take_resume_data();
    // The resume is used up here, so a later run of the same job starts from its first command.
    st_.resume = false;
    resume_taken_ = false;
    const char kind = stateline_.kind();
    // Only kind J continues at the saved position. C, F and Q start the blocks from the beginning,
    // and any other kind runs nothing.
    if (kind == 'J') {
      resumed = true;
    } else if (kind != 'C' && kind != 'F' && kind != 'Q') {
      messages_.warning("Bad function in stateline[0] ascii(%d)", static_cast<int>(static_cast<unsigned char>(kind)));
      return 0;
    }
  }
  run_blocks(selector > 0 ? selector - 1 : 0, selector > 0, resumed, show_titles, row, col);
  return st_.stop ? kStopResult : 0;
}

void Interpreter::queue_print(int row, int col) {
  // Loop and repetition state is reset before the stateline is built, so that the queue entry does
  // not carry the position of an unfinished loop.
  st_.loop_flag = false;
  st_.loop_counter = 0;
  st_.remaining = 1;
  st_.loop_block = 0;
  stateline_.build('Q', st_);
  const std::string queue_pak = queue_pak_path();
  if (loader_.check_head(queue_pak)) {
    queue_running_ = true;
    // If the report cannot be saved for the queue, the queue PAK is not run.
    if (hooks_.save_report_for_queue(stateline_.text())) run_pak(queue_pak, kLoadAndRunAll, true, row, col);
    queue_running_ = false;
  } else {
    messages_.warning("Q PAK not found ......... will continue");
  }
}

void Interpreter::show_title(int b, bool show, int row, int col) {
  if (!show) return;
  screen::Screen& screen = messages_.screen();
  // print_one_pass() writes "Executing " in 10 columns, followed by the path; the title goes two
  // columns further on. With col 0 and a path of 8 characters it starts in column 20 and is cut to
  // 60 characters.
  const int at = col + 10 + static_cast<int>(pak_path_.size()) + 2;
  if (row < 0 || row > 24 || at > 77) return;
  screen.clear_window(screen::kColourBackground, row, at, row, 79);
  const std::string& title = *table_.block(b).title;
  screen.write_text(row, at, std::string_view(title).substr(0, static_cast<std::size_t>(80 - at)), kColourText);
}

// A mask of 0 suits every printer. Otherwise bit n stands for kind or feed n, so mask 6 accepts
// the values 1 and 2. Both masks must agree, and a value outside 0 to 7 fails against a mask that
// is not 0.
bool Interpreter::command_applies(const Command& c) const {
  const PrinterEntry& p = printers_.printer(st_.current_printer);
  auto has_bit = [](std::uint8_t mask, int bit) { return bit >= 0 && bit < 8 && ((mask >> bit) & 1) != 0; };
  if (c.kind_mask != 0 && !has_bit(c.kind_mask, p.kind)) return false;
  if (c.feed_mask != 0 && !has_bit(c.feed_mask, p.feed)) return false;
  return true;
}

void Interpreter::run_blocks(int first_block, bool single, bool resumed, bool show_titles, int row, int col) {
  // A resumed run continues with the command after the saved position,
  // with the saved repetitions and loop state.
  bool need_block = !resumed;
  if (!resumed) {
    st_.loop_flag = false;
    st_.loop_counter = 0;
    st_.block = first_block - 1;
  }
  // A queue run inside this one watches its own loops.
  struct Outer {
    LoopWatch& watch;
    LoopWatch saved;
    ~Outer() { watch = std::move(saved); }
  } outer{loop_, std::exchange(loop_, LoopWatch{})};
  if (resumed) {
    // The run goes on where a chain left it, with the jumps back it had.
    if (platform::EnvironmentBlock* b = platform::block_link()) {
      const platform::ChainedLoop c = b->chained_loop();
      loop_.jumps_back = static_cast<long>(c.jumps_back);
      if (c.block >= 0) loop_.from.insert(loop_.last = {c.block, c.command});
      b->set_chained_loop({});
    }
  }
  for (;;) {
    if (need_block) {
      need_block = false;
      ++st_.block;
      if (st_.block >= kMaxBlocks || !table_.block(st_.block).used()) return;
      st_.remaining = table_.block(st_.block).rep - 1;
      check_printer_for_block(st_.block);
      show_title(st_.block, show_titles, row, col);
      st_.command = -1;
    }
    if (st_.block < 0 || st_.block >= kMaxBlocks || !table_.block(st_.block).used()) return;
    const PageBlock& block = table_.block(st_.block);
    ++st_.command;
    if (st_.command >= static_cast<int>(block.commands.size())) {
      if (st_.remaining <= 0) {
        if (single) return;
        need_block = true;
      } else {
        --st_.remaining;
        st_.command = -1;
        // A repetition of the block is no loop of its jumps.
        loop_.from.clear();
      }
      continue;
    }
    const int remembered = st_.block;
    const int at_command = st_.command;
    if (hooks_.stop_key()) return;
    // In a loop that only the stop key may end, and nobody left to press it
    // (a key script that has ended): the run stops, as the question's
    // offered answer would have it.
    if (loop_.looping && !platform::keys_can_come()) {
      messages_.warning("Loop stopped, no key left to stop it. {B%d C%d [%s]}", st_.block, st_.command,
                        pak_path_.c_str());
      st_.stop = true;
      return;
    }
    const Command& loaded = block.commands[static_cast<std::size_t>(st_.command)];
    if (!command_applies(loaded)) continue;
    if (diagnostics_.trace) messages_.warning("PAK TRACE %d %d >%s", st_.block, st_.command, loaded.text.c_str());
    // The replaced text serves this execution only.
    Command run = loaded;
    if (kReplacedTypes.find(loaded.type()) != std::string_view::npos) {
      const Replacement r = tokens_.replace(loaded.text);
      if (r.result == Replacement::Result::kReplaced) {
        run.text = r.text;
        if (diagnostics_.trace) messages_.warning("--REPLACED >%s", run.text.c_str());
      } else if (r.failed()) {
        run.text.clear();
      }
    }
    execute(run);
    const bool jumped_back = st_.block < remembered || (st_.block == remembered && st_.command < at_command);
    if (loaded.type() == 'L' && jumped_back) {
      // Nor is a turn of a loop for the copies.
      loop_.from.clear();
    } else if (kJumpTypes.find(loaded.type()) != std::string_view::npos && jumped_back) {
      if (++loop_.jumps_back >= kMostJumpsBack)
        messages_.error("Loop stopped after %ld jumps back. {B%d C%d [%s]}", loop_.jumps_back, remembered,
                        at_command, pak_path_.c_str());
      loop_.last = {remembered, at_command};
      loop_.looping = !loop_.from.insert(loop_.last).second || loop_.looping;
    }
    if (st_.block != remembered) {
      st_.remaining = 0;
      check_printer_for_block(st_.block);
      show_title(st_.block, show_titles, row, col);
    }
  }
}

int Interpreter::print_one_pass(int row, int col, std::string_view path, int selector) {
  if (selector == kLoadOnly || selector == kLoadAndRunAll) messages_.error("doprint() arg4");
  screen::Screen& screen = messages_.screen();
  // Read before the run, since the result depends on whether this pass was queued.
  const bool queuing = upper_flag(st_.queue_f) == 'N';
  if (queuing) {
    screen.clear_window(screen::kColourBackground, row, 0, row, 79);
    screen.write_text(row, col, "Queuing being processed", kColourText);
    platform::flush_screen();
    // The queuing message stays for up to kQueuingPause seconds; a waiting key ends the pause
    // early.
    const double until = platform::seconds_now() + kQueuingPause;
    while (platform::seconds_now() < until && !platform::bios_key_available()) platform::idle_briefly();
  }
  screen.clear_window(screen::kColourBackground, row, 0, row, 79);
  screen.write_text(row, col, "Executing ", kColourText);
  screen.write_text(row, col + 10, path, kColourText);
  run_pak(path, selector, true, row, col);
  screen.clear_window(screen::kColourBackground, row, 0, row, 79);
  // The stop flag becomes the return value and is cleared, so that the next pass does not inherit
  // it. A queued pass also returns kStopResult although nothing stopped it, because the PAK itself
  // was not run.
  if (st_.stop) {
    st_.stop = false;
    return kStopResult;
  }
  return queuing ? kStopResult : 0;
}

bool Interpreter::preview() const { return output_.previewing(); }

void Interpreter::execute(const Command& c) {
  if (preview() && kNotPreviewed.find(c.type()) != std::string_view::npos) return;
  const bool names_file = kFileCommands.find(c.type()) != std::string_view::npos;
  const bool starts_program = kProgramCommands.find(c.type()) != std::string_view::npos;
  // The hook can refuse a command that names a file or starts a program. The command is then
  // skipped and the stop flag set.
  if ((names_file || starts_program) && !hooks_.before_file_command(c, starts_program)) {
    st_.stop = true;
    return;
  }
  switch (c.type()) {
    case ':': return;
    case 'A': align(c); return;
    case 'B': output_.copy_file(c.operand()); return;
    case 'C': output_.write_block(c.operand()); return;
    case 'D': redirect(c); return;
    case 'E': append_line(c); return;
    case 'G': jump_to(c.operand()); return;
    case 'I': if_file(c); return;
    case 'J': compare(c); return;
    case 'K': dos::remove(skip_leading_blanks(c.operand())); return;
    case 'L': loop(c); return;
    case 'O':
    case 'R': start_program(c, true); return;
    case 'P': print_page(c); return;
    case 'S': system_command(c); return;
    case 'W':
    case 'Z': start_program(c, upper_flag(st_.spawn_f) != 'N'); return;
    case 'X': {
      // The first operand byte is the exit code as a number, not as a digit, and the rest is the
      // message. The output is closed first because the exception leaves the run from here.
      const std::string_view op = c.operand();
      const int code = byte_at(op, 0);
      const std::string message(op.empty() ? std::string_view() : op.substr(1));
      output_.close();
      throw platform::ProgramExit{code, message};
    }
    case '{': {
      const std::string text(skip_leading_blanks(c.operand()));
      messages_.information("%s", text.c_str());
      return;
    }
    default: run_error(kWrongCommandType);
  }
}

// Sends one command of the loaded printer definition through execute(), so a preview filters it
// like a PAK command. Only the types listed in the switch are accepted; jumps, loops and the like
// have no meaning outside a PAK.
void Interpreter::run_printer_command(int item) {
  const Command& loaded = printers_.definition().command(item);
  // A printer command without operand does nothing (a C line with no bytes).
  if (loaded.text.empty() || loaded.operand().empty()) return;
  Command run = loaded;
  if (kReplacedTypes.find(loaded.type()) != std::string_view::npos) {
    const Replacement r = tokens_.replace(loaded.text);
    if (r.result == Replacement::Result::kReplaced) run.text = r.text;
    if (r.failed()) run.text.clear();
  }
  switch (run.type()) {
    case 'B':
    case 'C':
    case 'S':
    case 'W':
    case 'Z': execute(run); return;
    default: messages_.warning("docommand() unknown [%s]", run.text.c_str());
  }
}

void Interpreter::jump_to(std::string_view label) {
  label = skip_leading_blanks(label);
  // The search covers all blocks from the first one, so where a label occurs twice the earlier one
  // wins.
  for (int b = 0; b < table_.count(); ++b) {
    const auto& commands = table_.block(b).commands;
    for (std::size_t i = 0; i < commands.size(); ++i) {
      if (commands[i].type() == ':' && ascii::equal_ignoring_case(commands[i].operand(), label)) {
        st_.block = b;
        st_.command = static_cast<int>(i);
        return;
      }
    }
  }
  run_error(kLabelMissing);
}

void Interpreter::if_file(const Command& c) {
  const std::vector<std::string> f = c.fields();
  // The fields are mode, path and label. They are indexed below without a further check, so
  // run_error() must not return here.
  if (f.size() < 3 || f[2].empty()) run_error(kBadILine);
  const bool exists = dos::exists(f[1]);
  const char mode = f[0].empty() ? '\0' : ascii::upper(f[0][0]);
  // Y jumps if the file exists, N if it does not, and any other mode jumps in both cases.
  const bool jump = mode == 'Y' ? exists : mode == 'N' ? !exists : true;
  if (jump) jump_to(f[2]);
}

void Interpreter::compare(const Command& c) {
  std::vector<std::string> f = c.fields();
  if (f.size() < 5 || f[4].empty() || (f[2] != "==" && f[2] != "!=")) run_error(kBadJLine);
  // Option N folds every field to upper case. That does no harm to the label, since jump_to()
  // ignores case.
  if (!f[0].empty() && ascii::upper(f[0][0]) == 'N')
    for (auto& field : f) field = ascii::upper_text(field);
  // The length of the first text decides how much is compared: "AB" equals "ABC", but "ABC" does
  // not equal "AB". If the first text is empty, the second one's length is used, so an empty text
  // equals only another empty one.
  const std::size_t n = f[1].empty() ? f[3].size() : f[1].size();
  const bool equal = same_prefix(f[1], f[3], n);
  if (equal == (f[2] == "==")) jump_to(f[4]);
}

// The first arrival loads the counter from the number of copies. With 3 copies the counter goes to
// 2 and 1, jumping each time, then to 0, and the run moves on after the body has run three times.
// With 0 copies the body has still run once. All L commands share this one flag and counter.
void Interpreter::loop(const Command& c) {
  if (!st_.loop_flag) {
    st_.loop_flag = true;
    st_.loop_counter = st_.copies;
  }
  --st_.loop_counter;
  if (st_.loop_counter >= 1) {
    jump_to(c.operand());
  } else {
    st_.loop_flag = false;
    st_.loop_counter = 0;
  }
}

void Interpreter::print_page(const Command& c) {
  const std::string_view op = c.operand();
  pages_.print_page(byte_at(op, 0), byte_at(op, 1));
}

std::uint16_t Interpreter::prompt_key() {
  screen::Keys& keys = messages_.screen().keys();
  for (;;) {
    // Nobody at the keyboard: the paper is taken as it is.
    if (keys.top() < 0 && !platform::keys_can_come()) return screen::key::kEnter;
    const std::uint16_t k = keys.get_key();
    if (k == screen::key::kEnter || k == ' ' || k == screen::key::kEsc) return k;
    // Keys other than RETURN, SPACE and ESC beep and the wait goes on.
    screen::Keys::beep();
  }
}

void Interpreter::align(const Command& c) {
  const PrinterDefinition& def = printers_.definition();
  if (def.kind() != 2) return;
  const std::string_view op = c.operand();
  std::array<int, 8> b{};
  // The operand holds up to eight numbers, one per byte. Byte 6 can force the prompt, and byte 7
  // is the number of new lines sent when no alignment form is printed.
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = byte_at(op, i);
  const int m = def.left_offset();
  if (!preview() && (ascii::upper(static_cast<char>(b[6])) == 'A' || st_.align)) {
    screen::Screen& screen = messages_.screen();
    const int row = hooks_.key_prompt_row();
    screen.clear_window(screen::kColourBackground, row, 0, row, 79);
    screen.write_text(row, 3, "_ Press RETURN to print or SPACE to align paper.", kColourPrompt);
    screen.move_cursor(row, 3);
    const std::uint16_t k = prompt_key();
    if (k == screen::key::kEsc) {
      // ESC leaves before st_.align is cleared, so a requested alignment is still due on the next
      // attempt.
      st_.stop = true;
      hooks_.restore_copies_line();
      return;
    }
    if (k == ' ') {
      pages_.alignment_form(b[0] + m, b[1], b[2], b[3], b[4] + m, b[5], b[7]);
    } else {
      run_printer_command(kCarriageReturn);
      for (int i = 0; i < b[7]; ++i) run_printer_command(kNewLine);
    }
  } else {
    run_printer_command(kCarriageReturn);
    for (int i = 0; i < b[7]; ++i) run_printer_command(kNewLine);
  }
  hooks_.restore_copies_line();
  // The request is met, so later A commands ask again only if their own byte 6 says so.
  st_.align = false;
}

void Interpreter::redirect(const Command& c) {
  // The printer's closing commands are sent only if the output was going to the printer, and they
  // need it still open. The new name is set between closing and opening. An empty name leads back
  // to the printer, which then gets its opening commands.
  if (st_.redirection.empty()) end_of_job();
  output_.close();
  std::string name(skip_leading_blanks(c.operand()));
  if (name.size() > 127) name.resize(127);
  st_.redirection = name;
  // The position is kept rather than the name; restored_redirection() works the name out from it.
  // 255 is reserved for no redirection.
  st_.redirect_block = static_cast<std::uint8_t>(st_.block);
  st_.redirect_command = static_cast<std::uint8_t>(st_.command);
  output_.open();
  if (st_.redirection.empty()) start_of_job();
  hooks_.printer_changed();
}

void Interpreter::append_line(const Command& c) {
  const std::string_view op = skip_leading_blanks(c.operand());
  // The first blank ends the file name: "Q.LST a b" adds the line "a b" to Q.LST. Without a blank
  // an empty line is added.
  const auto blank = op.find(' ');
  const std::string name(op.substr(0, blank));
  const std::string_view text = blank == std::string_view::npos ? std::string_view() : op.substr(blank + 1);
  // A queue file that another station is adding to or working through.
  const dos::ChangeLock lock(name);
  if (!lock) {
    messages_.warning("%s", dos::in_use_message(name).c_str());
    return;
  }
  dos::File f;
  if (!f.open(name, dos::Mode::kAppend)) {
    messages_.warning("docommand() open error [%s]", name.c_str());
    return;
  }
  f.write(std::string(text) + "\r\n");
  if (!f.close()) messages_.warning("closefile() error [%s]\n", name.c_str());
}

void Interpreter::save_loop_state() {
  // The L flag, its counter and the remaining repetitions are the stateline
  // fields themselves; the block they belong to is recorded with them.
  st_.loop_block = st_.block;
}

void Interpreter::start_program(const Command& c, bool chain) {
  // The output is closed before the other program starts, and both ways of starting open it again
  // if control comes back here.
  output_.close();
  if (chain)
    chain_to(skip_leading_blanks(c.operand()));
  else
    spawn(c);
}

void Interpreter::chain_to(std::string_view command) {
  // Every chain carries the loop state as it is now, so that the restarted
  // program repeats and loops exactly as this one would have.
  save_loop_state();
  if (platform::EnvironmentBlock* b = platform::block_link())
    b->set_chained_loop({static_cast<std::uint32_t>(loop_.jumps_back), loop_.last.first, loop_.last.second});
  stateline_.build('J', st_);
  std::string restart = std::string(kPrintProgramName) + " " + hooks_.restart_name() + " " + stateline_.text();
  const std::string saved = hooks_.saved_return_command();
  if (!saved.empty()) restart += " " + saved;
  hooks_.chain(std::string(command), restart);
  // The launcher could not take the lines: nothing was started, and the
  // run ends with its output as it was.
  output_.open();
  st_.stop = true;
}

void Interpreter::spawn(const Command& c) {
  const Place place = Place::here();
  const std::string_view op = skip_leading_blanks(c.operand());
  const auto blank = op.find(' ');
  const std::string program(op.substr(0, blank));
  const std::string tail(blank == std::string_view::npos ? std::string_view() : op.substr(blank + 1));
  const platform::programs::Result r = platform::programs::run(program, tail);
  unsigned result = 0;
  if (!r.started)
    result = kSpawnFailed | (static_cast<unsigned>(r.dos_error) & 0xFF);
  else if (r.abnormal)
    result = kSpawnAbnormal | (static_cast<unsigned>(r.exit_code) & 0xFF);
  else
    result = static_cast<unsigned>(r.exit_code) & 0xFF;
  if (diagnostics_.trace) messages_.warning("PAK TRACE spawn() = 0x%04X up=exit low=spawn", result);
  if (r.too_deep) {
    // A script that starts the print program that runs it again.
    st_.stop = true;
    messages_.warning("spawn() %s: %s", platform::programs::why_not_started(r).c_str(), program.c_str());
  } else if (result >= kSpawnFailed) {
    st_.stop = true;
    switch (result & 0xFF) {
      case 2: messages_.warning("spawn() File not found: %s", program.c_str()); break;
      case 8: messages_.warning("spawn() Insufficient memory: %s", program.c_str()); break;
      default: messages_.warning("spawn() error 0x%X: %s", result, program.c_str()); break;
    }
  } else if (c.type() == 'Z') {
    if (result > 255) {
      st_.stop = true;
      messages_.warning("spawn() CTRL-C or hard error 0x%X: %s", result, program.c_str());
    } else if (result != 0) {
      st_.stop = true;
    }
  }
  output_.open();
  if (!place.restore()) messages_.warning("docommand() chdir()");
}

void Interpreter::system_command(const Command& c) {
  const Place place = Place::here();
  output_.close();
  const std::string line(skip_leading_blanks(c.operand()));
  // The shell knows host paths only: DOS paths of the line are given as
  // the host paths they stand for.
  const platform::programs::Result r =
      platform::programs::run_system(platform::programs::shell_command_line(line));
  if (!r.started) {
    const std::string why = "system(): " + platform::programs::why_not_started(r);
    messages_.warning("%s [b %d c %d]", why.c_str(), st_.block, st_.command);
  }
  output_.open();
  if (!place.restore()) messages_.warning("docommand() chdir()");
}

}  // namespace print
