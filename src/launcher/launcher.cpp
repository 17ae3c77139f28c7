#include "launcher/launcher.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <utility>

#include "launcher/loose_files.h"
#include "text/ascii.h"
#include "text/cp437.h"
#include "dos/directory_news.h"
#include "dos/dos.h"
#include "dos/dos_locks.h"
#include "dos/envblock.h"
#include "dos/host_env.h"
#include "text/printable.h"
#include "platform/program_exit.h"
#include "terminal/terminal.h"
#include "platform/terminal_gone.h"

namespace ascii = platform::ascii;

namespace launcher {
namespace {

std::filesystem::path runtime_dir() {
  if (const char* d = std::getenv("XDG_RUNTIME_DIR"); d && *d && ::access(d, W_OK) == 0) return d;
  if (const char* d = std::getenv("TMPDIR"); d && *d) return d;
  return "/tmp";
}

std::string program_directory(const Settings& s) {
  const auto& e = s.programs[0];
  std::string d = e.drive.empty() ? "C:" : e.drive;
  return d + e.directory;
}

std::string first_word(const std::string& line) {
  const auto b = line.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  const auto e = line.find(' ', b);
  return line.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

std::string return_command(const platform::EnvironmentBlock& b) {
  return b.text(platform::block::kReturnCommand, platform::block::kCommandBytes);
}

void set_return_command(platform::EnvironmentBlock& b, const std::string& text) {
  b.set_text(platform::block::kReturnCommand, platform::block::kCommandBytes, text);
}

// A program that ended for want of keys (a headless key script used up, a
// terminal gone) ends the chain: the next program could get none either.
bool out_of_keys(const platform::programs::Result& r) {
  return r.started && !r.abnormal && r.exit_code == platform::kOutOfKeysExitCode;
}

// The last program's exit message as it stood on the PC's screen when the
// launcher ended: on the normal screen when there is a terminal, else on the
// standard error stream.
void show_last_message(const std::string& pc_text) {
  const std::string text = platform::printable(platform::cp437_text_to_utf8(pc_text));
  std::FILE* out = ::isatty(STDOUT_FILENO) ? stdout : stderr;
  std::fprintf(out, "%s\n", text.c_str());
  std::fflush(out);
}

// "TROVE.INI line 40: " for a message about the start directory.
std::string setting_place(const Settings& s) {
  if (s.file.empty()) return {};
  std::string place = s.file.string();
  if (s.start_directory_line > 0) place += " line " + std::to_string(s.start_directory_line);
  return place + ": ";
}

// The signal that ends the launcher's run (0 while none has come). The
// handler only notes the first one: the program running goes on to its end
// (a hang-up reaches it too), no other starts, and the run ends in order,
// its block file removed.
volatile std::sig_atomic_t g_ending_signal = 0;
// A launcher that leads its session (started by ssh, a terminal window or
// tmux without a shell between) is the only one the terminal's hang-up
// reaches: it passes it on to the program. Under a shell the shell sends
// it to the whole job, the program included.
volatile std::sig_atomic_t g_session_leader = 0;

extern "C" void note_ending_signal(int sig) {
  if (g_ending_signal) return;
  g_ending_signal = sig;
  if (sig == SIGHUP && g_session_leader)
    if (const pid_t program = platform::programs::running_program()) ::kill(program, SIGHUP);
}

constexpr int kEndingSignals[] = {SIGHUP, SIGTERM, SIGINT};

// The handlers for the length of a run, and the actions found put back
// after it. Without SA_RESTART, so that a wait for RETURN ends too.
class EndingSignals {
 public:
  EndingSignals() {
    g_ending_signal = 0;
    g_session_leader = ::getsid(0) == ::getpid();
    struct sigaction sa {};
    sa.sa_handler = note_ending_signal;
    sigemptyset(&sa.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      struct sigaction old {};
      installed_[i] = sigaction(kEndingSignals[i], nullptr, &old) == 0 && old.sa_handler != SIG_IGN &&
                      sigaction(kEndingSignals[i], &sa, &previous_[i]) == 0;
    }
  }
  ~EndingSignals() {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
      if (installed_[i]) sigaction(kEndingSignals[i], &previous_[i], nullptr);
  }
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

 private:
  struct sigaction previous_[std::size(kEndingSignals)] {};
  bool installed_[std::size(kEndingSignals)] = {};
};

// The program a command line runs, as its file is named ("OWL.EXE").
std::string program_name(const std::string& command_line) {
  const std::string program = first_word(command_line);
  std::string name;
  if (const auto host = platform::programs::resolve(program)) name = host->filename().string();
  if (name.empty()) name = program.substr(program.find_last_of("\\:/") + 1);
  return ascii::upper_text(name);
}

// The next program's notice for a terminal too small to show the screen
// tells what this one said as it ended, which stood unseen under its own.
void tell_next_program_how(const std::string& command, const platform::programs::Result& r,
                           const std::string& message) {
  if (!r.started || r.abnormal || message.empty()) return platform::tell_next_program("");
  platform::tell_next_program(program_name(command) + " has ended: " +
                              platform::printable(platform::cp437_text_to_utf8(message)));
}

}  // namespace

int ending_signal() { return g_ending_signal; }

void end_as_signalled() {
  const int sig = g_ending_signal;
  if (!sig) return;
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

std::string ended_by_signal(const std::string& command_line, int signal) {
  const char* what = strsignal(signal);
  return program_name(command_line) + " was ended by signal " + std::to_string(signal) + " (" +
         (what ? what : "unknown signal") + ").";
}

std::string file_selector_command(const Settings& s) { return s.intake ? "INTAKE.EXE" : "CHOOSER.EXE"; }

bool prepare_machine(const Settings& s, std::string& error) {
  platform::dos::set_drive_map(s.drives);
  platform::dos::set_shared_drives(s.shared_drives);
  platform::dos::set_locking(s.locking);
  ::setenv(platform::kSpellingLanguageVariable, s.spelling_language.c_str(), 1);
  platform::devices::set_device_map(s.devices);
  platform::devices::set_device_charsets(s.device_charsets);
  platform::programs::set_program_directory(program_directory(s));
  const std::string& start = s.start_directory;
  if (start.size() >= 2 && start[1] == ':' && !platform::dos::set_current_drive(start[0])) {
    error = setting_place(s) + "the start directory " + start + " names a drive that is not in [drives]";
    return false;
  }
  if (!platform::dos::change_directory(start)) {
    error = setting_place(s) + "the start directory " + start + " does not exist";
    return false;
  }
  return true;
}

int run_launcher(const Settings& s, const RunOptions& o) {
  auto say = o.say ? o.say : [](const std::string& m) { std::cerr << "trove: " << platform::printable(m) << "\n"; };
  auto last_words = o.last_message ? o.last_message : show_last_message;
  auto wait = o.wait ? o.wait : [] {
    if (::isatty(STDIN_FILENO)) {
      std::cerr << "Press RETURN to continue.";
      std::string line;
      std::getline(std::cin, line);
    }
  };
  auto run = o.run ? o.run : [](const std::string& c) { return platform::programs::run_command_line(c); };
  auto has_terminal = o.has_terminal ? o.has_terminal : [] { return ::isatty(STDIN_FILENO) == 1; };

  std::string error;
  if (!prepare_machine(s, error)) {
    say(error);
    return 1;
  }
  const EndingSignals ending;
  // Files of launchers that were killed (kill -9 leaves its file behind).
  platform::remove_stale_block_files(runtime_dir());
  auto block = platform::EnvironmentBlock::create(runtime_dir());
  if (!block) {
    say("cannot create the environment block in " + runtime_dir().string());
    return 1;
  }
  fill_block(s, *block);
  const platform::BlockLinkScope linked(*block);
  // What the programs run or obey comes only from files that no one else
  // can change.
  if (const auto loose = loose_installation_files(s, *block); !loose.empty()) {
    for (const std::string& line : loose_files_report(loose)) say(line);
    return 1;
  }

  // Settled once here, so that the programs neither fail on a terminal type
  // this system does not describe nor each say which one they use instead.
  if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO) && !platform::settle_terminal_type()) return 1;
  // One program's last screen stands until the next one draws.
  platform::hold_screen_for_next_program(true);
  platform::tell_next_program("");
  bool ran = false;
  auto speak = [&](const std::string& m) {
    if (ran) platform::release_held_screen();
    ran = false;
    say(m);
  };

  const bool chained = o.command_line.has_value();
  const std::string selector = file_selector_command(s);
  std::string command = chained ? *o.command_line : selector;
  int last_code = 0;
  // A program that a signal ended, reported; without a terminal the chain
  // ends there with 128 + the signal.
  std::optional<int> stopped;
  platform::keep_terminal_modes();
  // What the program said as it ended (what became of unsaved work) is said
  // with it: the next program's words would take its place.
  const auto ended_by_a_signal = [&](const std::string& line, const platform::programs::Result& r,
                                     std::string& program_said) {
    // The program could not give the terminal back in the state it found it.
    platform::restore_terminal_after_signal();
    speak(ended_by_signal(line, r.signal));
    // Its own words only: that the signal ended it has just been said.
    const std::string said = std::exchange(program_said, std::string());
    if (!said.empty() && said != platform::ended_by_signal_message(r.signal)) last_words(said);
    if (!has_terminal()) return false;
    wait();
    return true;
  };
  platform::dos::LockCourier locks;
  // What changes in the directories a program watches is news for the next.
  platform::NewsKeeper news;
  std::string last_message;  // the exit message of the program that ended last
  bool keys_ran_out = false;
  for (;;) {
    if (g_ending_signal) break;
    if (blank(command)) {
      if (chained) break;
      command = selector;
    }
    const bool is_selector = ascii::equal_ignoring_case(first_word(command), selector);
    // The program starts with an empty command buffer; the return command
    // stays for it to read.
    block->set_text(platform::block::kCommand, platform::block::kCommandBytes, "");
    block->at(platform::block::kLogon) = platform::block::kLogonValue;
    const std::string offered = return_command(*block);
    block->set_text(platform::block::kCurrentDirectories, platform::block::kCurrentDirectoriesBytes, "");
    block->set_exit_message("");
    // A review handed from one program to the next stays held in between.
    locks.before_program();
    news.before_program();
    const auto result = run(command);
    news.after_program();
    locks.after_program(!result.abnormal);
    // The next program starts in the drive and directory this one left.
    platform::take_back_current_directories(*block);
    ran = ran || result.started;
    if (result.started) last_message = block->exit_message();
    if (g_ending_signal) break;
    tell_next_program_how(command, result, last_message);
    if (out_of_keys(result)) {
      keys_ran_out = true;
      break;
    }
    if (!result.started) {
      // What the host said besides (a program others can change, say).
      const std::string& detail = platform::dos::last_error_detail();
      speak("cannot start " + first_word(command) + " (" + platform::programs::why_not_started(result) + ")" +
            (detail.empty() ? "." : ": " + detail));
      wait();
      last_code = 1;
      if (is_selector) break;  // nothing to come back to
      command = offered;
      set_return_command(*block, "");
      continue;
    }
    if (result.abnormal && !ended_by_a_signal(command, result, last_message)) {
      stopped = 128 + result.signal;
      break;
    }
    last_code = result.abnormal ? 1 : result.exit_code;
    command = block->text(platform::block::kCommand, platform::block::kCommandBytes);
    const bool wrote_return = return_command(*block) != offered;
    if (!blank(command)) {
      // A return command is meant for the program that runs next; one that
      // was offered and not renewed has had its turn.
      if (!wrote_return) set_return_command(*block, "");
      continue;
    }
    if (!offered.empty() && !wrote_return) {
      // A program that knows nothing of the launcher's buffers (a foreign
      // program a module handed over to) ended: the module that started it
      // asked to come back.
      command = offered;
      set_return_command(*block, "");
      continue;
    }
    set_return_command(*block, "");
    if (is_selector && !chained) break;
  }
  if (ran) platform::release_held_screen();
  if (ran && !last_message.empty()) last_words(last_message);
  platform::hold_screen_for_next_program(false);
  if (g_ending_signal) return 128 + g_ending_signal;
  if (stopped) return *stopped;
  if (keys_ran_out) return platform::kOutOfKeysExitCode;
  return chained ? last_code : 0;
}

}  // namespace launcher
