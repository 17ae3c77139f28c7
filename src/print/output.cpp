// The printer output: open and close by device or file name, the writes
// with their fatal errors, and the B command's file copy.
#include "print/output.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ascii.h"
#include "platform/devices.h"
#include "platform/job_pages.h"

#include "print/printer_config.h"
#include "screen/keys.h"

namespace ascii = platform::ascii;

namespace print {
namespace {

constexpr char kCtrlZ = 0x1A;

// The letter must be given in upper case. The bound keeps a '/' at the very end from reading past
// the operand; "A.TXT/t/z" has both T and Z.
bool has_switch(std::string_view operand, char letter) {
  for (std::size_t i = 0; i + 1 < operand.size(); ++i)
    if (operand[i] == '/' && ascii::upper(operand[i + 1]) == letter) return true;
  return false;
}

}  // namespace

// Blanks around the name are ignored but the rest must match whole: " lpt1 " is a device, "LPT1X"
// a file.
bool is_output_device_name(std::string_view name) {
  name = ascii::trim_spaces(name);
  for (std::string_view device : kOutputDeviceNames) {
    if (ascii::equal_ignoring_case(name, device)) return true;
  }
  return false;
}

Output::~Output() = default;

void Output::set_report_name(std::string_view name) { report_ = std::string(name); }

// The exchange leaves an empty string behind, so a second call reports nothing until another job
// sets it.
std::string Output::take_delivered_file() { return std::exchange(delivered_, {}); }
std::string Output::take_plain_note() { return std::exchange(plain_note_, {}); }

std::string Output::target_name() const {
  return st_.redirection.empty() ? printers_.definition().device : st_.redirection;
}

void Output::open() {
  // Both open() and close() do nothing in this state, so the writes find no open output and drop
  // their bytes.
  if (upper_flag(st_.queue_f) == 'N') return;
  // The redirection must be restored before target_name() is asked, or the output would open under
  // the printer's device name.
  if (st_.resume && restorer_) {
    if (auto restored = restorer_()) st_.redirection = *restored;
  }
  const std::string name = target_name();
  if (open_) {
    // An output already open to this name stays open, so further writes continue the same job.
    if (name == name_) return;
    close();
  }
  // The output counts as open, so writes pass their open_ test and reach previewed(), but file_ is
  // untouched and the mode stays kNone.
  if (preview_) {
    name_ = name;
    mode_ = Mode::kNone;
    open_ = true;
    return;
  }
  mode_ = is_output_device_name(name) ? Mode::kDevice : Mode::kStream;
  name_ = name;
  // The label is set before the file layer opens the name, so the new job starts out with its
  // report name and paper.
  platform::devices::set_job_label({report_, paper_is_a4() ? platform::devices::Paper::kA4
                                                           : platform::devices::Paper::kLetter});
  if (!file_.open(name, platform::dos::Mode::kAppend)) {
    // system_error() throws. open_ is still false at this point, so a later close() does not try
    // to close a file that never opened.
    mode_ = Mode::kNone;
    messages_.system_error(is_output_device_name(name) ? "prtopen() open error" : "prtopen() fopen error");
  }
  open_ = true;
}

void Output::close() {
  if (upper_flag(st_.queue_f) == 'N' || !open_) return;
  if (preview_) {
    open_ = false;
    return;
  }
  // The state is cleared before the file is closed, so the output counts as closed even if the
  // code below throws. The old mode is kept to choose the error text.
  const Mode was = mode_;
  open_ = false;
  mode_ = Mode::kNone;
  // A print command or a document gets its job here; when it fails the
  // critical-error box has asked already, and failing there is fatal here.
  const bool closed = file_.close();
  // The photos the renderer could not place, however the job went.
  for (std::string& name : platform::take_photos_not_placed()) not_placed_.push_back(std::move(name));
  if (closed) {
    // Both results are replaced only when this job has one, so a later job without a document does
    // not wipe out a path not yet taken.
    if (auto where = platform::devices::take_delivered_file()) delivered_ = *where;
    if (auto plain = platform::devices::take_plain_characters())
      plain_note_ = platform::devices::plain_characters_note(*plain);
    return;
  }
  // system_error() does not return, so the first two cases need no break; only kNone reaches the
  // last error.
  switch (was) {
    case Mode::kDevice: messages_.system_error("prtclose() close error");
    case Mode::kStream: messages_.system_error("prtclose() fclose error");
    case Mode::kNone: break;
  }
  messages_.error("prtclose() bad output_f");
}

void Output::fatal(const char* device_text, const char* stream_text) {
  // Cleared before the throw, so a close() on the way out has nothing to do. mode_ is left alone
  // because the next line still needs it.
  open_ = false;
  messages_.system_error(mode_ == Mode::kDevice ? device_text : stream_text);
}

bool Output::previewed(const void* bytes, std::size_t count) {
  if (!preview_) return false;
  // Redirected output is left out of the job, yet the result is still true, so the caller does not
  // write it to a file either.
  if (st_.redirection.empty()) preview_->append(static_cast<const char*>(bytes), count);
  return true;
}

void Output::write_text(std::string_view text) {
  if (!open_ || text.empty() || previewed(text.data(), text.size())) return;
  if (file_.write(text.data(), text.size()) < text.size()) fatal("prtstr() write error", "prtstr() fputs write error");
}

void Output::write_block(const void* bytes, std::size_t count) {
  if (!open_ || count == 0 || previewed(bytes, count)) return;
  const std::size_t written = file_.write(bytes, count);
  if (written == count) return;
  // fatal() throws, so the code below sees only a short write without an error, which is at most a
  // warning and lets printing go on.
  if (file_.had_write_error()) fatal("prt_fwrite() write error", "prt_fwrite() fwrite write error");
  // A device that took fewer bytes without failing stopped at a CTRL-Z.
  const std::string_view data(static_cast<const char*>(bytes), count);
  if (diagnostics_.mode && data.find(kCtrlZ) != std::string_view::npos)
    messages_.warning("prt_fwrite() write error due to CTRL-Z in data");
}

void Output::write_char(std::uint8_t c) {
  if (!open_ || previewed(&c, 1)) return;
  if (file_.write(&c, 1) != 1) fatal("prtchr() write error", "prtchr() fputc write error");
}

void Output::write_blanks(int count) {
  for (int i = 0; i < count; ++i) write_char(' ');
}

// A printer whose paper's name says A4 (in any case) prints on A4; others
// on Letter.
bool Output::paper_is_a4() const {
  // With no printers defined there is no entry to look up, and the paper counts as Letter.
  if (printers_.count() == 0) return false;
  const std::string paper =
      ascii::upper_text(PrinterConfig::name_at(printers_.paper_names(), printers_.printer(st_.current_printer).paper));
  return paper.find("A4") != std::string::npos;
}

bool Output::takes_page_marks() const {
  // A preview may ask before anything was opened, so it uses the name open() would take. Otherwise
  // the name last opened counts, and it remains after close().
  const std::string name = preview_ ? target_name() : name_;
  if (!st_.redirection.empty() || !is_output_device_name(name)) return false;
  const auto target = platform::devices::target_of(ascii::upper_text(ascii::trim_spaces(name)));
  return target && target->kind == platform::devices::Kind::kPdf;
}

std::vector<std::string> Output::take_photos_not_placed() { return std::exchange(not_placed_, {}); }

bool Output::stop() {
  // With hooks set, their answer alone decides and st_.stop is not looked at.
  if (hooks_) return hooks_->stop_requested();
  return st_.stop;
}

bool Output::copy_file(std::string_view operand) {
  // "letter.txt /t/l" gives the name "letter.txt", with the blank before the slash trimmed off,
  // and the switches T and L.
  const std::string name(ascii::trim_spaces(operand.substr(0, operand.find('/'))));
  const bool until_ctrl_z = has_switch(operand, 'T');
  const bool lf_before_cr = has_switch(operand, 'R');
  const bool cr_before_lf = has_switch(operand, 'L');
  const bool raw = has_switch(operand, 'Z');
  // /F: a plain-paper document, whose box characters the printer
  // definition may want as + - |, and whose marks only a page printer
  // (the PDF printer) takes.
  const bool document = has_switch(operand, 'F');
  const bool plain_frames = document && printers_.definition().plain_frames();
  std::optional<platform::TextPrinterCopy> text_printer;
  if (document && !takes_page_marks()) text_printer.emplace();

  platform::dos::File in;
  if (!in.open(name, platform::dos::Mode::kRead)) {
    // The operand is a view without a terminating zero, so %s needs a copy.
    const std::string shown(operand);
    messages_.warning("bcopy(%s) Input file not found", shown.c_str());
    // A missing file is not a stop: the caller sees true and carries on.
    return true;
  }

  bool stopped = false;
  std::vector<char> buffer(kCopyBlock);
  if (!until_ctrl_z && !lf_before_cr && !cr_before_lf && !plain_frames && !text_printer) {
    // Raw mode is considered only for block copies to an open device; with any translation active,
    // /Z changes nothing.
    const bool device_raw = raw && open_ && mode_ == Mode::kDevice;
    if (device_raw && !file_.set_raw_mode(true)) messages_.warning("pbcopy() Raw mode not set.");
    for (;;) {
      const std::size_t n = in.read(buffer.data(), buffer.size());
      if (n == 0) break;
      // Checked between reading and writing, so the block just read is not sent once a stop is
      // requested.
      if (stop()) {
        stopped = true;
        break;
      }
      write_block(buffer.data(), n);
    }
    if (device_raw && open_ && !file_.set_raw_mode(false)) messages_.warning("pbcopy() Cooked mode not set.");
  } else {
    // Byte by byte as far as the translation goes; the bytes between two
    // stop key checks go out together.
    std::string chunk;
    const auto flush = [&] {
      if (open_ && !chunk.empty() && !previewed(chunk.data(), chunk.size()) &&
          file_.write(chunk.data(), chunk.size()) < chunk.size())
        fatal("prtchr() write error", "prtchr() fputc write error");
      // Cleared even when no output is open, so the text does not pile up while writes are being
      // dropped.
      chunk.clear();
    };
    std::size_t since_check = 0;
    bool done = false;
    bool ended = false;
    std::string piece;
    while (!done) {
      const std::size_t n = in.read(buffer.data(), buffer.size());
      // At the end of the input the text printer gets one more round, so that finish() can hand
      // over what it still holds; ended makes the next empty read leave the loop.
      if (n == 0 && (!text_printer || ended)) break;
      piece.assign(buffer.data(), n);
      if (text_printer) {
        piece = text_printer->pass(piece);
        if (n == 0) {
          piece += text_printer->finish();
          ended = true;
        }
      }
      for (std::size_t i = 0; i < piece.size(); ++i) {
        // Frame characters are replaced first, so the tests below see the byte that will be sent.
        const char c = plain_frames ? plain_frame(piece[i]) : piece[i];
        if (until_ctrl_z && c == kCtrlZ) {
          done = true;
          break;
        }
        // Inserted characters are not examined again. With both /R and /L, a CR LF pair goes out
        // as LF CR CR LF.
        if (lf_before_cr && c == '\r') chunk += '\n';
        if (cr_before_lf && c == '\n') chunk += '\r';
        chunk += c;
        // Counts bytes of the piece, not the inserted ones, and runs on across reads: a piece of
        // 4096 bytes gives eight checks and carries 96 over.
        if (++since_check == kStopCheckBytes) {
          since_check = 0;
          flush();
          if (stop()) {
            stopped = done = true;
            break;
          }
        }
      }
    }
    // Sends the remainder at the end of the input or at a CTRL-Z. After a stop the chunk has
    // already been sent and is empty.
    if (!stopped) flush();
  }
  if (!in.close()) messages_.warning("closefile() error [%s]\n", name.c_str());
  return !stopped;
}

}  // namespace print
