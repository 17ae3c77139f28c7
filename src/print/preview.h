#pragma once
// The preview (ALT-V in the main print menu and the single page menus): the
// current item's job run as for printing, with one copy, but into memory
// instead of the printer (Output::preview_into; the interpreter then passes
// over commands with other effects), then laid out as the printer would put
// it on paper and shown in a window over the menu, page by page.
#include <string>
#include <string_view>
#include <vector>

namespace screen {
class Screen;
}

namespace print {

// A page as the window shows it: its rows of text in the PC character set,
// every row a line feed passed; and for each row the cells that are a
// field's fill on a page printer (a rule under the blank there), marked
// 'f', which the window shows faint.
struct PreviewPage {
  std::vector<std::string> rows;
  std::vector<std::string> fill;
};
// A job's bytes as the printer puts them on paper (platform/job_pages.h);
// each photo as a frame of its box with the name of its file, its size, and
// whether it is there.
std::vector<PreviewPage> preview_pages(std::string_view job);

class PreviewWindow {
 public:
  // Rows 1 to 24 of the screen; the menu's title row stays above.
  static constexpr int kTopRow = 1;
  static constexpr int kFirstTextRow = 3;
  static constexpr int kTextRows = 21;
  static constexpr int kKeysRow = 24;
  static constexpr int kColumnStep = 10;

  // title: the item; printer: the name of the printer the job is for.
  PreviewWindow(screen::Screen& screen, std::vector<PreviewPage> pages, std::string title, std::string printer)
      : screen_(screen), pages_(std::move(pages)), title_(std::move(title)), printer_(std::move(printer)) {}

  // Shows the pages until Esc or F3; the screen under the window is put
  // back afterwards.
  void run();

  // The place shown, for tests.
  int page() const { return page_; }
  int top() const { return top_; }
  int left() const { return left_; }

 private:
  void draw();
  int rows() const;
  int widest() const;
  int last_top() const;
  // Returns false at a key that is not one of the window's.
  bool move(std::uint16_t key);

  screen::Screen& screen_;
  std::vector<PreviewPage> pages_;
  std::string title_;
  std::string printer_;
  int page_ = 0;
  int top_ = 0;
  int left_ = 0;
};

}  // namespace print
