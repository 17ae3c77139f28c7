/*
 * Printing has two halves here. The calling half saves the screen, moves to the file's directory,
 * runs the child program and judges it by its exit code. The child half finds and reads the file,
 * turns its bytes into wrapped lines, cuts those into pages and sends one finished string to PRN.
 * Both halves report through the same message box, which waits for a key. Failures in the child
 * half leave by throwing ProgramExit, so the code after a failed check can rely on that check.
 */
#include "documents/pageout.h"

#include <cstdio>
#include <optional>

#include "documents/document_file.h"
#include "text/ascii.h"
#include "dos/devices.h"
#include "dos/dos.h"
#include "dos/envblock.h"
#include "platform/program_exit.h"
#include "dos/programs.h"
#include "screen/screen.h"

namespace ascii = platform::ascii;

namespace documents {
namespace dos = platform::dos;

namespace {

// The message box both sides show: rows 8 to 13, columns 21 to 57.
constexpr int kBoxTop = 8, kBoxLeft = 21, kBoxBottom = 13, kBoxRight = 57;
constexpr int kBoxTextRow = 10, kBoxTextColumn = 23;
constexpr int kBoxPromptRow = 11, kBoxPromptColumn = 27;
// The text may fill columns 23 to 56, 57 - 23 = 34 cells; longer text is cut so that it cannot
// overwrite the right border.
constexpr int kBoxTextCells = kBoxRight - kBoxTextColumn;

void message_box(screen::Screen& screen, std::string_view text) {
  screen.clear_window(screen::kColourMessage, kBoxTop, kBoxLeft, kBoxBottom, kBoxRight);
  screen.draw_box(kBoxTop, kBoxLeft, kBoxBottom, kBoxRight);
  screen.write_text(kBoxTextRow, kBoxTextColumn, text.substr(0, kBoxTextCells), screen::kColourMessage);
  screen.write_text(kBoxPromptRow, kBoxPromptColumn, "Press any key to continue", screen::kColourMessage);
  // The prompt is 25 characters long, so the cursor waits directly behind it.
  screen.move_cursor(kBoxPromptRow, kBoxPromptColumn + 25);
  screen.keys().get_key();
}

std::string base_name(std::string_view path) {
  const auto sep = path.find_last_of("\\/:");
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

// Runs the child in the directory that holds the file, and puts the
// current drive and directory back afterwards.
class DirectoryOfFile {
 public:
  // If the path cannot be resolved or the directory cannot be entered, changed_ stays false: the
  // child then runs in the present directory and the destructor restores nothing.
  explicit DirectoryOfFile(std::string_view full_path) {
    const auto canon = dos::canonical(full_path);
    if (!canon) return;
    const auto sep = canon->find_last_of('\\');
    std::string dir = canon->substr(0, sep);
    if (dir.size() == 2) dir += '\\';  // the root, "C:\"
    drive_ = (*canon)[0];
    old_drive_ = dos::current_drive();
    // The directory saved is that of the file's drive, not of the old drive, because each DOS
    // drive keeps its own. For D:\DOCS\A.DOC opened while on C:, D:'s directory and the drive
    // letter C are what must be put back.
    old_directory_ = std::string(1, drive_) + ":" + dos::current_directory(drive_);
    if (!dos::change_directory(dir)) return;
    dos::set_current_drive(drive_);
    changed_ = true;
  }
  ~DirectoryOfFile() {
    if (!changed_) return;
    dos::change_directory(old_directory_);
    dos::set_current_drive(old_drive_);
  }
  DirectoryOfFile(const DirectoryOfFile&) = delete;
  DirectoryOfFile& operator=(const DirectoryOfFile&) = delete;

 private:
  bool changed_ = false;
  char drive_ = 0;
  char old_drive_ = 0;
  std::string old_directory_;
};

// Greedy word wrap; a word longer than the width is broken.
void wrap_into(std::vector<std::string>& lines, std::string_view text, std::size_t width, const std::string& first,
               const std::string& rest, bool& at_first) {
  // Clearing at_first here, in the caller's variable, lets one document's number appear once,
  // however many strings and paragraphs follow.
  auto emit = [&](std::string_view line) {
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    lines.push_back((at_first ? first : rest) + std::string(line));
    at_first = false;
  };
  if (text.empty()) {
    emit("");
    return;
  }
  while (text.size() > width) {
    // The search covers width + 1 characters so that a blank just past the edge counts: with width
    // 74, a word ending at the 74th character still fits whole. A blank at position 0 is not used,
    // as it would give an empty line.
    const auto blank = text.substr(0, width + 1).find_last_of(' ');
    if (blank != std::string_view::npos && blank > 0) {
      emit(text.substr(0, blank));
      text.remove_prefix(blank + 1);
    } else {
      emit(text.substr(0, width));
      text.remove_prefix(width);
    }
  }
  // Nothing may be left when the text ended in the blank that was just removed; the test prevents
  // an extra empty line.
  if (!text.empty()) emit(text);
}

// Splits at CR LF, LF or CR.
std::vector<std::string_view> paragraphs(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // Two line ends in a row give an empty paragraph, which prints as an empty line, but a line end
  // at the very end adds none: "A\r\n" is one paragraph.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\r' && s[i] != '\n') continue;
    out.push_back(s.substr(start, i - start));
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < s.size()) out.push_back(s.substr(start));
  return out;
}

// Reads bytes 2 and 3 without checking the size, so the caller must have made sure of a full
// header. They hold the document count, low byte first: 2C 01 is 300.
std::vector<std::string> document_lines(std::string_view image) {
  std::vector<std::string> lines;
  const int count = static_cast<std::uint8_t>(image[2]) | (static_cast<std::uint8_t>(image[3]) << 8);
  const bool numbered = count > 1;
  const std::string indent = numbered ? "     " : "";
  for (int i = 0; i < count; ++i) {
    const auto at = locate_document(image, i);
    if (!at) break;
    const Document d = parse_document(image, *at);
    // Skipped documents keep their place in the count, so if the second of three is blank the
    // others print as 1 and 3.
    if (is_blank(d)) continue;
    if (!lines.empty()) lines.emplace_back();
    char number[16];
    // Three digits, a colon and a blank make five characters, the same as the indent, so
    // continuation lines align and 79 - 5 = 74 remain for text.
    std::snprintf(number, sizeof number, "%3d: ", i + 1);
    const std::string first = numbered ? number : "";
    bool at_first = true;
    for (const auto& s : d) {
      if (s.empty()) continue;
      for (auto p : paragraphs(s)) wrap_into(lines, p, kPrintWidth - indent.size(), first, indent, at_first);
    }
  }
  return lines;
}

std::vector<std::string> text_lines(std::string_view bytes) {
  const auto end = bytes.find(kDocumentEnd);
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
  std::vector<std::string> lines;
  bool at_first = true;
  for (auto p : paragraphs(bytes)) wrap_into(lines, p, kPrintWidth, "", "", at_first);
  return lines;
}

std::optional<std::string> find_file(std::string_view name) {
  // A name with a drive or directory is tried only as given; just a bare name goes on to the
  // DOCPATH directory.
  if (name.find_first_of("\\:") != std::string_view::npos) {
    if (dos::exists(name)) return std::string(name);
    return std::nullopt;
  }
  if (dos::exists(name)) return std::string(name);
  if (const auto* b = platform::block_link()) {
    const std::string there = platform::build_path(*b, platform::DOCPATH, name);
    if (dos::exists(there)) return there;
  }
  return std::nullopt;
}

}  // namespace

// ---- the form program's side ----------------------------------------------

std::string pageout_path(const platform::EnvironmentBlock& block) {
  namespace st = platform::settings;
  return platform::build_full_path(block, block.setting_text(st::program_drive(2), st::kDriveBytes),
                                   block.setting_text(st::program_dir(2), st::kDirBytes), kPageoutProgram);
}

std::string pageout_tail(std::string_view full_path) { return " " + base_name(full_path) + "\r"; }

bool print_with_pageout(screen::Screen& screen, std::string_view full_path, const platform::EnvironmentBlock& block) {
  const std::string program = pageout_path(block);
  screen.save_window(0, 0, 24, 79);
  // The inner block ends before any message is shown, so the old drive and directory are back by
  // then.
  platform::programs::Result r;
  {
    DirectoryOfFile here(full_path);
    r = platform::programs::run(program, pageout_tail(full_path));
  }
  if (!r.started) message_box(screen, "Error...Cannot Spawn PAGEOUT.COM");
  screen.restore_window(0, 0, 24, 79);
  return r.started && r.exit_code == 0;
}

// ---- the program's side --------------------------------------------------

std::string printout(std::string_view name, std::string_view file_bytes) {
  // The size test comes first because the version word and the later header reads need those
  // bytes.
  const bool library = file_bytes.size() >= static_cast<std::size_t>(kHeaderBytes) &&
                       (static_cast<std::uint8_t>(file_bytes[0]) | (static_cast<std::uint8_t>(file_bytes[1]) << 8)) ==
                           kDocumentVersion;
  const std::vector<std::string> lines = library ? document_lines(file_bytes) : text_lines(file_bytes);
  bool any = false;
  for (const auto& l : lines) any = any || l.find_first_not_of(' ') != std::string::npos;
  if (!any) return {};

  std::string out;
  // Rounds up: 121 lines give (121 + 59) / 60 = 3 pages.
  const std::size_t pages = (lines.size() + kPrintLinesPerPage - 1) / kPrintLinesPerPage;
  for (std::size_t p = 0; p < pages; ++p) {
    char page[24];
    std::snprintf(page, sizeof page, "Page %zu", p + 1);
    // Twelve cells are kept for the page label, enough for "Page " and seven digits. Without that
    // cut a long name would make the unsigned padding count below wrap round. The padding ends the
    // label at column 79.
    std::string heading(name.substr(0, kPrintWidth - 12));
    heading.append(static_cast<std::size_t>(kPrintWidth) - heading.size() - std::string_view(page).size(), ' ');
    out += heading + page + "\r\n\r\n";
    for (std::size_t i = p * kPrintLinesPerPage; i < lines.size() && i < (p + 1) * kPrintLinesPerPage; ++i)
      out += lines[i] + "\r\n";
    out += '\f';
  }
  return out;
}

void run_pageout(screen::Screen& screen, const std::vector<std::string>& args) {
  // The program has a screen of its own: a message stands on the background.
  auto fail = [&](const std::string& text) {
    screen.clear_screen(screen::kColourBackground);
    message_box(screen, text);
    // The throw means fail never returns, which is why path and bytes can be dereferenced further
    // down.
    throw platform::ProgramExit{1, ""};
  };
  if (args.empty() || args[0].empty()) {
    fail("Error...No File To Print");
  }
  const std::string& name = args[0];
  const auto path = find_file(name);
  const auto bytes = path ? dos::read_file(*path, kMostLibraryBytes) : std::nullopt;
  if (!bytes) {
    fail("Error...Cannot Open " + name);
  }
  const std::string shown = ascii::upper_text(base_name(*path));
  const std::string text = printout(shown, *bytes);
  if (text.empty()) {
    screen.clear_screen(screen::kColourBackground);
    message_box(screen, "Nothing To Print In " + shown);
    return;
  }
  dos::File printer;
  // The close must count towards success: for a print command or PDF target, writing only collects
  // the job, and closing delivers it.
  const bool printed = printer.open("PRN", dos::Mode::kWrite) && printer.write(text) && printer.close();
  if (!printed) {
    fail("Error...Cannot Print To PRN");
  }
  // Asked after the printing, since the count of replaced characters builds up during the write;
  // taking it also clears it.
  if (platform::devices::take_plain_characters()) {
    screen.clear_screen(screen::kColourBackground);
    message_box(screen, "Some letters printed as plain ones");
  }
}

}  // namespace documents
