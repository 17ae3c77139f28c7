#pragma once
// A small installation for the print program's tests: drive C in a
// temporary directory with PAK, DATA, DEFAULTS and OUT, an environment
// block with the path table, a printer configuration of two printers that
// print into files of OUT (with visible start, end and stop commands), and
// reports made through the report file itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "form/form_definition.h"
#include "form/report_file.h"
#include "platform/bios_keys.h"
#include "dos/dos.h"
#include "dos/envblock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "print/interpreter.h"
#include "print/menus.h"
#include "print/page_data.h"
#include "print/page_image.h"
#include "print/printer_config.h"
#include "print/tokens.h"
#include "screen/numbers.h"
#include "screen/screen.h"
#include "support/test_block.h"
#include "support/test_drive.h"

namespace print_test {

namespace fs = std::filesystem;

// The printer configuration, in parts a test may change.
struct Config {
  // Printer 1: definition 1, feed 0, paper 0, kind 1 (file); printer 2:
  // definition 2, feed 1, paper 1, kind 2.
  std::string table = "N 1 0 0 1\nN 2 1 1 2\nN 0 0 0 0\nN 0 0 0 0\nN 0 0 0 0\n";
  std::string stage = "F", copies = "1", queuing = "N", order = "N", programs = "N";
  // Definition 1 prints into OUT\P1.TXT, definition 2 into OUT\P2.TXT;
  // kind numbers as given.
  int kind1 = 0, kind2 = 2;
  std::string mark11 = "C";  // printer command 11 of definition 2 (the kind 3 order override)

  static std::string definition(const std::string& name, const std::string& device, const std::string& tag,
                                int kind, const std::string& item11) {
    return "T " + name + "\nT " + device + "\n" + "C \"<" + tag + ">\"\nC \"</" + tag + ">\"\nC\nC\nC \"<cr>\"\nC 10\n" +
           "C \"<stop>\"\nC\n" + item11 + "\nC\nC\nN 88 0 " + std::to_string(kind) + " 0\n*\n";
  }
  std::string text() const {
    return "V 071387\n" + table + "*\nT " + stage + "\nT " + copies + "\nT " + queuing + "\nT " + order + "\nT " +
           programs + "\n*\n" + definition("File one", "C:\\OUT\\P1.TXT", "job", kind1, "C") +
           definition("File two", "C:\\OUT\\P2.TXT", "job2", kind2, mark11) +
           "*\nT Plain\nT File\nT Printer\nT Laser\n*\n*\nT Sheet\nT Tractor\n*\nT Plain\nT Form\n*\n";
  }
};

// "V", a title and the blocks given as "T title\nN ...\ncommands\n*\n".
inline std::string pak(const std::string& title, const std::string& blocks) {
  return "V 071387\nT " + title + "\n" + blocks;
}
inline std::string block(const std::string& title, const std::string& commands, const std::string& numbers = "1 1 0 0 0",
                         bool hidden = false) {
  return std::string(hidden ? "H " : "T ") + title + "\nN " + numbers + "\n" + commands + "*\n";
}

class Installation : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::install_headless();
    // Every path table entry at the root but DATA, DEFAULTS and PAK; the
    // suite's programs in C:\BIN.
    for (int k = 0; k < platform::settings::kPathCount; ++k) block_.path(k, "\\");
    block_.path(platform::DATPATH, "\\DATA\\")
        .path(platform::DEFPATH, "\\DEFAULTS\\")
        .path(platform::PAKPATH, "\\PAK\\")
        .module()
        .program(0, "\\BIN\\")
        .default_colours()
        .marked();
    write_config(Config{});
  }

  // A file of the installation, by its path below the drive ("PAK/OWL-A.PAK").
  void write(const std::string& relative, const std::string& text) { dir_.write(relative, text); }
  std::string read(const std::string& relative) const { return dir_.read(relative); }
  bool exists(const std::string& relative) const { return dir_.exists(relative); }
  void write_config(const Config& c) { write("PAK/dorv.pcd", c.text()); }

  // A program in C:\BIN: a shell script with the given body.
  void write_program(const std::string& name, const std::string& body) {
    owl_test::write_script(dir_ / "BIN" / name, body);
  }

  // A report in DATA made through the report file: fill sets its values.
  void make_report(const std::string& name, const std::function<void(form::FormDefinition&)>& fill = {},
                   const std::string& stateline = "", const form::HeaderNumbers& header = {}) {
    form::FormDefinition form;
    screen::Keys keys;
    screen::Screen screen(keys);
    screen::Numbers numbers(*block_);
    form::ReportFile report(form, screen, numbers, *block_);
    const std::string path = form::report_path(*block_, name);
    report.open_report(path);
    if (fill) fill(form);
    if (!stateline.empty()) report.set_stateline(stateline);
    report.header_numbers() = header;
    ASSERT_EQ(report.save(path), 0);
  }
  static void set_field(form::FormDefinition& form, print::FieldRef ref, const std::string& text) {
    form.field(ref.page(), ref.index).set_value(text);
  }

  std::string command_buffer() const {
    return block_->text(platform::block::kCommand, platform::block::kCommandBytes);
  }
  std::string return_buffer() const {
    return block_->text(platform::block::kReturnCommand, platform::block::kCommandBytes);
  }

  // Runs f; the exit it ends with (none: code -1).
  static platform::ProgramExit exit_of(const std::function<void()>& f) {
    try {
      f();
    } catch (const platform::ProgramExit& e) {
      return e;
    }
    return {-1, "no exit"};
  }

  owl_test::TempDrive dir_{"print", {"PAK", "DATA", "DEFAULTS", "OUT", "BIN"}};
  owl_test::TestBlock block_;
};

// The interpreter and the menus with everything they need, and the
// program's side (queuing saves, chains) recorded.
struct Rig : print::RunHooks {
  explicit Rig(platform::EnvironmentBlock& b)
      : block(b),
        data(form, block),
        pages(messages, st, printers, data, output, block),
        interpreter({st, messages, diagnostics, stateline, printers, table, tokens, output, pages, block}, *this),
        menus({st, messages, diagnostics, stateline, printers, table, interpreter, output, block}, "1.63.??") {
    messages.set_unattended_log(false);
    output.set_hooks(&interpreter);
    output.set_redirection_restorer([this] { return interpreter.restored_redirection(); });
    report.name = "SMITH.OWL";
    menus.set_report_name("SMITH.OWL");
  }

  // Reads the configuration and loads printer p.
  void read_config(int p = 1) {
    printers.read("C:\\PAK\\dorv.pcd", st);
    st.current_printer = p;
    printers.load_printer(p);
  }
  // Loads a PAK and runs it as one copy of a print run: the output opened
  // with the start of job, one pass, the end of job, the output closed.
  int print(const std::string& path, int copies = 1) {
    st.copies = copies;
    st.align = true;
    interpreter.take_resume_data();
    interpreter.run_pak(path, print::kLoadOnly, false, 0, 0);
    interpreter.check_printer_for_block(0);
    output.open();
    interpreter.start_of_job();
    const int r = interpreter.print_one_pass(14, 3, path, print::kRunAllLoaded);
    interpreter.end_of_job();
    output.close();
    return r;
  }

  bool stop_key() override { return menus.stop_key(); }
  void printer_changed() override { ++printer_changes; }
  void restore_copies_line() override { menus.restore_copies_line(); }
  int key_prompt_row() const override { return menus.key_prompt_row(); }
  bool save_report_for_queue(const std::string& s) override {
    queued.push_back(s);
    return true;
  }
  void chain(const std::string& command, const std::string& restart) override {
    if (refuse_chain) return;
    chained_command = command;
    restart_line = restart;
    throw platform::ProgramExit{0, ""};
  }
  std::string restart_name() const override { return "SMITH.OWL"; }
  std::string saved_return_command() const override { return saved_return; }

  platform::EnvironmentBlock& block;
  screen::Keys keys;
  screen::Screen screen{keys};
  print::Messages messages{screen};
  print::Diagnostics diagnostics{screen, messages, block};
  print::Stateline stateline{messages, diagnostics};
  print::PrintState st;
  print::PrinterConfig printers{messages};
  print::BlockTable table;
  form::FormDefinition form;
  print::PageData data;
  print::ReportTokenValues report;
  print::TokenReplacer tokens{messages, st, printers, report, block};
  print::Output output{messages, st, printers, diagnostics};
  print::PagePrinter pages;
  print::Interpreter interpreter;
  print::PrintMenus menus;

  int printer_changes = 0;
  std::vector<std::string> queued;
  std::string chained_command, restart_line;
  std::string saved_return = "C:\\PROGRAMS\\OWL.EXE SMITH.OWL";
  bool refuse_chain = false;
};

inline std::string screen_row(int row) { return platform::row_text(platform::video(), row); }

// Types a key script ("ac<PgDn>1") into the type-ahead stack, to be read in
// its order. The stop key check reads only the keyboard, so keys typed this
// way outlive the printing between them.
inline void type(screen::Keys& keys, std::string_view script) {
  std::vector<std::uint16_t> codes;
  for (platform::BiosKey k : platform::parse_key_script(script)) codes.push_back(platform::key_code_of(k));
  codes.push_back(0);
  keys.push_keys(codes.data());
}

}  // namespace print_test
