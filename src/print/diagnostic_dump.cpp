#include "print/diagnostic_dump.h"

#include <cstdint>

#include "platform/console.h"
#include "dos/envblock.h"
#include "platform/machine.h"
#include "print/pak.h"
#include "print/printer_config.h"
#include "print/stateline.h"
#include "print/tokens.h"

namespace print {
namespace {

using platform::stdout_printf;

// The commands of a loaded PAK that the replaced listing shows with their
// tokens replaced: those the interpreter replaces, but for R, which a loaded
// PAK never holds (the PAK reader refuses R lines).
constexpr std::string_view kReplacedPakTypes = "BDEIJKOSWZ{";
// Exists for its address alone, which stands for the data segment.
int g_data_marker = 0;

// Where the PC's segment registers pointed: the program's data, its code,
// its stack and the launcher's block.
void segment_line() {
  // A local variable lies on the stack, so its address serves as the stack value.
  int here = 0;
  const auto data = reinterpret_cast<std::uintptr_t>(&g_data_marker);
  const auto code = reinterpret_cast<std::uintptr_t>(&segment_line);
  const auto stack = reinterpret_cast<std::uintptr_t>(&here);
  // Without a launcher block the pointer is null and is printed as 0.
  const auto extra = reinterpret_cast<std::uintptr_t>(platform::block_link() ? platform::block_link()->data() : nullptr);
  stdout_printf("\nDS:%lx  CS:%lx  SS:%lx  ES:%lx\n", static_cast<unsigned long>(data),
                static_cast<unsigned long>(code), static_cast<unsigned long>(stack), static_cast<unsigned long>(extra));
}

}  // namespace

// To be called once after each line printed; the call that reaches kLinesPerScreen waits for the
// user, clears the screen and starts the count again.
void DiagnosticDump::line_done() {
  if (++lines_ < kLinesPerScreen) return;
  lines_ = 0;
  hit_return(messages_.screen());
  messages_.screen().clear_screen(screen::kColourBackground);
}

// Esc and a key code of 0 mean no, and other keys mean yes. A format without %s may be used with
// an empty path, since printf ignores surplus arguments. The screen is cleared and the count reset
// either way, so the next listing starts on a fresh page.
bool DiagnosticDump::ask(const char* format, const std::string& path) {
  messages_.screen().clear_screen(screen::kColourBackground);
  stdout_printf(format, path.c_str());
  const std::uint16_t k = wait_any_key();
  messages_.screen().clear_screen(screen::kColourBackground);
  lines_ = 0;
  return k != 0 && k != screen::key::kEsc;
}

void DiagnosticDump::list_pak(const BlockTable& table, bool replaced) {
  // Replacement warnings name a block and command; the print position is
  // put back afterwards.
  const int saved_block = s_.st.block;
  const int saved_command = s_.st.command;
  for (int b = 0; b < table.count(); ++b) {
    const PageBlock& block = table.block(b);
    stdout_printf("---------> ord %d, rep %d, pagetype %d, draft-ptype %d, final-ptype %d   %s\n", block.ord, block.rep,
        block.pagetype, block.draft_ptype, block.final_ptype, block.hidden ? "HIDDEN" : block.title->c_str());
    line_done();
    for (std::size_t c = 0; c < block.commands.size(); ++c) {
      const Command& command = block.commands[c];
      std::string text = command.text;
      // Types outside the set are listed as loaded even in the replaced listing.
      if (replaced && kReplacedPakTypes.find(command.type()) != std::string_view::npos) {
        s_.st.block = b;
        s_.st.command = static_cast<int>(c);
        const Replacement r = s_.tokens.replace(command.text);
        // With another result the line keeps its original text, so the command still appears.
        if (r.result == Replacement::Result::kReplaced) text = r.text;
      }
      stdout_printf("[%d][%zu] %3u.%-3u >%s\n", b, c, static_cast<unsigned>(command.kind_mask),
          static_cast<unsigned>(command.feed_mask), text.c_str());
      line_done();
    }
  }
  // Without this the print loop would go on with the position of the last command listed.
  s_.st.block = saved_block;
  s_.st.command = saved_command;
  hit_return(messages_.screen());
}

void DiagnosticDump::list_labels(const BlockTable& table) {
  auto& screen = messages_.screen();
  int n = 0;
  for (int b = 0; b < table.count(); ++b) {
    for (const Command& c : table.block(b).commands) {
      if (c.type() != ':') continue;
      // The grid is full, so the user is given time to read it before the next label starts again
      // at the top left.
      if (n == kLabelRows * kLabelColumns) {
        hit_return(screen);
        screen.clear_screen(screen::kColourBackground);
        n = 0;
      }
      // Labels run down a column before moving right: number kLabelRows lands in row 0 of the
      // second column.
      screen.write_text(n % kLabelRows, (n / kLabelRows) * kLabelColumnWidth, std::string(c.operand()).substr(0, 18),
                        7);
      ++n;
    }
  }
  hit_return(screen);
}

void DiagnosticDump::list_pages() {
  for (int p = 0; p <= 20; ++p) {
    // page_table may be unset; each page then counts as empty and is skipped.
    const std::vector<PlacementRow> rows = s_.page_table ? s_.page_table(p) : std::vector<PlacementRow>{};
    if (rows.empty()) continue;
    stdout_printf("\n---------- page[%d]\nxxx -  row scol ecol format\n", p);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      stdout_printf("%3zu - %4d %4d %4d %d\n", i, rows[i].row, rows[i].first, rows[i].last, rows[i].format);
      // A key pressed during the listing ends it. The key is read here so that it does not answer
      // the hit_return that follows.
      if (platform::bios_key_available()) {
        platform::bios_read_key();
        hit_return(messages_.screen());
        return;
      }
    }
  }
  hit_return(messages_.screen());
}

void DiagnosticDump::list_single_page_menu() {
  const SinglePageMenu& m = s_.st.spage[0];
  stdout_printf("\npage:       %d", m.page);
  stdout_printf("\nmaxpage:    %d", m.maxpage);
  stdout_printf("\nmenuend:    %c", m.menuend ? m.menuend : ' ');
  stdout_printf("\nablock:     %d", m.ablock);
  stdout_printf("\nnum_shown:  %d", m.num_shown);
  stdout_printf("\nlast_block: %d\n", m.last_block);
  // The six lines above feed seven times in all, six leading and one trailing, so the count for
  // the first screen starts at 7.
  lines_ = 7;
  for (int i = 0; i < kMaxBlocks; ++i) {
    const auto& e = m.blocks[static_cast<std::size_t>(i)];
    stdout_printf("\n%3d - shown: %c, shownpg: %d, selected: %d, block: %d", i, e.shown ? e.shown : ' ', e.shownpg,
        e.selected ? 1 : 0, e.block ? 1 : 0);
    line_done();
  }
  hit_return(messages_.screen());
}

void DiagnosticDump::run() {
  auto& screen = messages_.screen();
  const PrintState& st = s_.st;
  const PrinterConfig& printers = s_.printers;
  screen.clear_screen(screen::kColourBackground);

  segment_line();
  stdout_printf("\n# of printers = %d   current = %d\n", printers.count(), st.current_printer);
  // Printer slots are numbered from 1, and the loop shows all of them up to kMaxPrinters, not just
  // the configured count printed above.
  for (int p = 1; p <= kMaxPrinters; ++p) {
    const PrinterEntry& e = printers.printer(p);
    stdout_printf("\npconfig[%d] = %2d  %2d  %2d  %2d  <%-25.25s> >%s", p, e.definition, e.feed, e.paper, e.kind,
                  e.name.c_str(), e.device.c_str());
  }
  stdout_printf("\n\nstateline = <%s>\n", s_.stateline.text().c_str());
  // Each flag is shown both as a character and as a number, so that a zero or unprintable value
  // can still be told.
  stdout_printf("\nst.stage_f  = '%c' %d.", st.stage_f, st.stage_f);
  stdout_printf("\nst.copies_f = '%c' %d.", st.copies_f, st.copies_f);
  stdout_printf("\nst.queue_f  = '%c' %d.", st.queue_f, st.queue_f);
  stdout_printf("\nst.order_f  = '%c' %d.", st.order_f, st.order_f);
  stdout_printf("\nst.spawn_f  = '%c' %d.", st.spawn_f, st.spawn_f);
  hit_return(screen);
  screen.clear_screen(screen::kColourBackground);

  for (int i = 0; i < kMenuItems; ++i) {
    // items is indexed from 0 here, while st.item takes the letter; index 2 is item C.
    const MenuItem& item = st.items[static_cast<std::size_t>(i)];
    stdout_printf("%c = <%-20.20s> <%-20.20s> printer %d\n", 'A' + i, item.title.c_str(), item.pak_path.c_str(),
        item.first_page_printer);
  }
  hit_return(screen);
  screen.clear_screen(screen::kColourBackground);

  const PrinterDefinition& d = printers.definition();
  stdout_printf("\n1 %s", d.name.c_str());
  stdout_printf("\n2 %s", d.device.c_str());
  for (int item = kFirstCommandItem; item <= kLastCommandItem; ++item)
    stdout_printf("\n%d %s", item, d.command(item).text.c_str());
  stdout_printf("\n14 %d   %d   %d %d", d.numbers[0], d.numbers[1], d.numbers[2], d.numbers[3]);
  hit_return(screen);

  // The selected item's PAK is read into a table of the dump's own, so a
  // dump never disturbs what the print loop has loaded.
  const std::string path = st.item(st.current_item).pak_path;
  BlockTable table;
  PakLoader loader(messages_, table, printers);
  // Records that the table already holds the PAK, so that the label listing does not load it a
  // second time.
  bool loaded = false;
  if (!path.empty() && ask("Read selected pak [%s], or hit ESC to skip.", path)) {
    loader.load(path, st.order_f);
    loaded = true;
    list_pak(table, false);
    // Esc here leaves the whole dump, unlike the other questions, where it skips one part.
    if (!ask("Read selected pak with replace [%s], or hit ESC to exit.", path)) {
      screen.clear_screen(screen::kColourBackground);
      return;
    }
    list_pak(table, true);
  }
  if (!path.empty() && ask("List PAK labels for current pak [%s], or hit ESC to skip.", path)) {
    // Reached without a load when the user skipped the first listing; the labels then need the PAK
    // read now.
    if (!loaded) loader.load(path, st.order_f);
    list_labels(table);
  }
  if (ask("Dump page[] FFIELD data, or hit ESC to skip.", "")) list_pages();
  if (ask("List spage[0] data, or hit ESC to skip.", "")) list_single_page_menu();
  screen.clear_screen(screen::kColourBackground);
}

}  // namespace print
