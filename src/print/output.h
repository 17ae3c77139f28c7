#pragma once
// The printer output: the device or file named by the current printer
// definition, or the output redirection of a D command. Pages, control
// strings, copied files and the alignment form all go here. A DOS device
// name (CON, PRN, LPT1-3, AUX, COM1-2, any case) opens the device in device
// mode; any other name is a file appended to in stream mode. A device that
// the installation maps to a directory of PDF documents gets each job as a
// document named after the report, on the current printer's paper. Every failed
// open, write or close ends the print program through the error box with
// the system's text for the error; the critical-error box has had its say
// before (retry, fail or quit) in the file layer.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "print/diagnostics.h"
#include "print/messages.h"
#include "print/print_state.h"

namespace print {

class PrinterConfig;

// What printing needs from the print program around it: the stop key and
// the printer definition's commands, which run through the PAK command
// executor like PAK commands.
class PrinterHooks {
 public:
  virtual ~PrinterHooks() = default;
  // The stop key check (checked before every printed row and copied
  // block): true when printing must stop.
  virtual bool stop_requested() = 0;
  // Runs printer command item (3..13) of the current printer definition.
  virtual void run_printer_command(int item) = 0;
};

// The DOS device names that select device mode.
inline constexpr std::string_view kOutputDeviceNames[] = {"CON", "PRN", "LPT1", "LPT2",
                                                         "LPT3", "AUX", "COM1", "COM2"};
bool is_output_device_name(std::string_view name);

class Output {
 public:
  enum class Mode { kNone, kDevice, kStream };
  static constexpr std::size_t kCopyBlock = 4096;      // raw copies go in blocks of this size
  static constexpr std::size_t kStopCheckBytes = 500;  // byte copies check the stop key this often

  Output(Messages& messages, PrintState& st, const PrinterConfig& printers, Diagnostics& diagnostics)
      : messages_(messages), st_(st), printers_(printers), diagnostics_(diagnostics) {}
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Null: no stop key, printer commands do nothing.
  void set_hooks(PrinterHooks* hooks) { hooks_ = hooks; }

  // The preview: while a job is set, opening and closing touch no device
  // or file, and what would reach the printer is appended to the job
  // (nothing while a D command redirects the output into a file). Null
  // ends it.
  void preview_into(std::string* job) { preview_ = job; }
  bool previewing() const { return preview_ != nullptr; }
  PrinterHooks* hooks() const { return hooks_; }
  // In resume mode open() asks this for the output redirection that the
  // stateline's D command set (the D command at the stored block and
  // command, replaced again); none keeps the redirection as it is.
  void set_redirection_restorer(std::function<std::optional<std::string>()> restorer) {
    restorer_ = std::move(restorer);
  }

  // Nothing happens while print queuing is on. The name is the output
  // redirection when set, else the device text of the printer definition.
  // Opening an output that is open to the same name does nothing; to
  // another name, the open one is closed first.
  void open();
  // Nothing while queuing is on or when the output is not open.
  void close();
  bool is_open() const { return open_; }
  Mode mode() const { return mode_; }
  // The name the output was opened with.
  const std::string& name() const { return name_; }
  // The name open() would use now.
  std::string target_name() const;

  // The report the jobs are of ("SMITH.OWL"): each job is labelled with it
  // when the output opens (platform::devices::set_job_label), for the print
  // queue and for a job that becomes a document.
  void set_report_name(std::string_view name);
  // Where the last job that became a document went (a host path), once;
  // empty when none did since the last call.
  std::string take_delivered_file();
  // What the user is told when characters of the last jobs went to a
  // device that lacks them as plain letters, once; empty when none did.
  std::string take_plain_note();
  // The photos that jobs which became documents could not show (not there,
  // or not readable), by their DOS names, once.
  std::vector<std::string> take_photos_not_placed();
  // Whether the output is a page printer that draws the marks of
  // platform/job_pages.h (the PDF printer): the device the printer
  // definition names goes to a pdf: target, and no D command redirects it.
  // In the preview, the device the output would open.
  bool takes_page_marks() const;

  // Writes go to the open output; with no output open (print queuing)
  // they are dropped.
  void write_text(std::string_view text);
  void write_block(const void* bytes, std::size_t count);
  void write_block(std::string_view bytes) { write_block(bytes.data(), bytes.size()); }
  void write_char(std::uint8_t c);
  // Blanks one by one, as margins go out.
  void write_blanks(int count);

  // The operand of a B command: a file name, then optionally /T (stop at
  // the first CTRL-Z), /R (a line feed before every carriage return), /L
  // (a carriage return before every line feed), /Z (raw device mode for the
  // copy), /F (a plain-paper document: its box characters as + - | when the
  // printer definition asks for that; on an output that takes no page
  // marks, the marks taken out and each photo named by its file); switches
  // anywhere, case ignored, the name ends at the first '/'.
  // Returns false when the copy was stopped by the stop key.
  bool copy_file(std::string_view operand);

 private:
  bool stop();
  bool paper_is_a4() const;
  [[noreturn]] void fatal(const char* device_text, const char* stream_text);
  // True when the preview took the bytes (they go nowhere else then).
  bool previewed(const void* bytes, std::size_t count);

  Messages& messages_;
  PrintState& st_;
  const PrinterConfig& printers_;
  Diagnostics& diagnostics_;
  PrinterHooks* hooks_ = nullptr;
  std::function<std::optional<std::string>()> restorer_;
  std::string* preview_ = nullptr;

  platform::dos::File file_;
  Mode mode_ = Mode::kNone;
  bool open_ = false;
  std::string name_;
  std::string report_;   // the report's file name, the jobs' label
  std::string delivered_;
  std::string plain_note_;
  std::vector<std::string> not_placed_;
};

}  // namespace print
