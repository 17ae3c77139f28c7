#pragma once
// The data dump of diagnostic mode (CTRL-D in the main print menu): the
// printer table, the stateline and settings, the print menu items, the
// printer definition, the selected PAK as loaded and as replaced, its
// labels, the page placement tables and the first single page menu,
// screen by screen.
#include <functional>
#include <string>
#include <vector>

#include "print/messages.h"
#include "print/print_state.h"

namespace print {

class PrinterConfig;
class Stateline;
class TokenReplacer;
class BlockTable;

// One placement entry of a page table, as the dump lists it.
struct PlacementRow {
  int row = 0;
  int first = 0;
  int last = 0;
  int format = 0;
};

class DiagnosticDump {
 public:
  struct Sources {
    PrintState& st;
    PrinterConfig& printers;
    Stateline& stateline;
    TokenReplacer& tokens;
    // The placement entries of page p (0..20); empty for a page without a table.
    std::function<std::vector<PlacementRow>(int page)> page_table;
  };

  DiagnosticDump(Messages& messages, Sources sources) : messages_(messages), s_(std::move(sources)) {}

  void run();

  static constexpr int kLinesPerScreen = 20;
  static constexpr int kLabelRows = 23;
  static constexpr int kLabelColumnWidth = 19;
  static constexpr int kLabelColumns = 4;

 private:
  bool ask(const char* format, const std::string& path);
  void list_pak(const BlockTable& table, bool replaced);
  void list_labels(const BlockTable& table);
  void list_pages();
  void list_single_page_menu();
  void line_done();

  Messages& messages_;
  Sources s_;
  int lines_ = 0;
};

}  // namespace print
