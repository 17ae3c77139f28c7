// Section I's photo pages and their photos' files.
#include "form/photo_pages.h"

#include "form/form_definition.h"
#include "form/report_name.h"
#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/envblock.h"

namespace form {
namespace {

namespace ascii = platform::ascii;

// The fields of a photo page, by index in its table.
constexpr int kTitle = 0;
constexpr int kFirstLayout = 1;  // one, two, three photos, stationery
constexpr int kLargeSize = 6;    // 4.0 x 6.0; index 5 is 3.5 x 5.0
constexpr int kFirstCaption = 7;
constexpr int kCaptionLines = 12;
// The screen leaves a row between a caption's second line and its third.
constexpr int kLinesBeforeGap = 2;

// The order is also the preference: with both 1-1.jpg and 1-1.png in the folder, the .jpg is
// taken.
constexpr const char* kExtensions[] = {".jpg", ".jpeg", ".png"};

// Whatever character is not a space counts as a mark.
bool marked(const FormDefinition& form, int page, int index) {
  return !ascii::trim_spaces(form.field(page, index).value()).empty();
}

}  // namespace

bool PhotoPage::used() const {
  if (layout == Layout::kNone) return false;
  if (!ascii::trim_spaces(title).empty()) return true;
  // A non-empty list is proof of text, because photo_page strips trailing blank lines and leaves a
  // blank caption with no lines at all.
  for (const auto& lines : captions)
    if (!lines.empty()) return true;
  return false;
}

int PhotoPage::photo_count() const {
  switch (layout) {
    case Layout::kOne: return 1;
    case Layout::kTwo: return 2;
    case Layout::kThree: return 3;
    default: return 0;
  }
}

std::string PhotoPage::size_text() const { return large ? "4.0 x 6.0" : "3.5 x 5.0"; }

PhotoPage photo_page(const FormDefinition& form, int number) {
  PhotoPage p;
  p.number = number;
  // The number is 1-based and not checked here; callers must pass 1 to 3.
  const int page = form.first_page('I') + number - 1;
  p.title = std::string(ascii::trim_spaces(form.field(page, kTitle).value()));
  constexpr PhotoPage::Layout kLayouts[] = {PhotoPage::Layout::kOne, PhotoPage::Layout::kTwo,
                                            PhotoPage::Layout::kThree, PhotoPage::Layout::kStationery};
  // The first marked box wins if several are marked, and with none the layout stays kNone.
  for (int i = 0; i < 4; ++i)
    if (marked(form, page, kFirstLayout + i)) {
      p.layout = kLayouts[i];
      break;
    }
  // The large size needs its own mark and no mark on the small one; both or neither give 3.5 x
  // 5.0.
  p.large = marked(form, page, kLargeSize) && !marked(form, page, kLargeSize - 1);
  for (int photo = 0; photo < kPhotosPerPage; ++photo) {
    std::vector<std::string>& lines = p.captions[static_cast<std::size_t>(photo)];
    // A full caption yields 13 lines, twelve fields plus the gap. If only the first and third
    // fields hold text, the result is four lines: text, blank, gap, text. Trailing blanks are
    // dropped afterwards, the gap included, so a caption with just its first line filled has one
    // line.
    for (int line = 0; line < kCaptionLines; ++line) {
      if (line == kLinesBeforeGap) lines.emplace_back();
      const std::string_view text = form.field(page, kFirstCaption + photo * kCaptionLines + line).value();
      // Only spaces at the end are cut; leading ones stay, so the indentation typed on the page is
      // kept.
      std::string kept(text);
      while (!kept.empty() && kept.back() == ' ') kept.pop_back();
      lines.push_back(std::move(kept));
    }
    while (!lines.empty() && ascii::trim_spaces(lines.back()).empty()) lines.pop_back();
  }
  return p;
}

std::vector<std::string> photo_file_names(int page, int photo) {
  std::vector<std::string> names;
  for (const char* ext : kExtensions) names.push_back(std::to_string(page) + "-" + std::to_string(photo) + ext);
  return names;
}

std::string photo_folder(const platform::EnvironmentBlock& block, std::string_view report_name) {
  std::string_view name = ascii::file_name_of(report_name);
  name = name.substr(0, name.find('.'));
  // The name becomes a folder in a path, so it is checked after its own path and extension are
  // removed and before the path is built. The empty result makes photo_file find nothing.
  if (!is_plain_base_name(name)) return {};
  return platform::build_photo_path(block, ascii::upper_text(name) + "\\");
}

std::optional<std::string> photo_file(std::string_view folder, int page, int photo) {
  if (folder.empty()) return std::nullopt;
  for (const std::string& name : photo_file_names(page, photo))
    if (platform::dos::named_file_exists(folder, name)) return name;
  return std::nullopt;
}

std::string photo_files_line(const PhotoPage& page, std::string_view folder, int width) {
  if (page.layout == PhotoPage::Layout::kStationery)
    return std::string("Stationery: its captions are printed, no photos").substr(0, static_cast<std::size_t>(width));
  // Without a layout, all three possible photos are listed, so files can be checked before one is
  // chosen.
  const int photos = page.layout == PhotoPage::Layout::kNone ? kPhotosPerPage : page.photo_count();
  std::string files;
  for (int n = 1; n <= photos; ++n) {
    const auto file = photo_file(folder, page.number, n);
    files += "  " + (file ? *file : std::to_string(page.number) + "-" + std::to_string(n) + " missing");
  }
  const std::string lead = "Photos from ";
  std::string where(folder.empty() ? std::string("no photo folder") : std::string(folder));
  // Room is what the folder may take once the lead, the file list and the colon have their places.
  // At width 40 with one file, 1-1.jpg, that is 40 - (12 + 9 + 1) = 18.
  const int room = width - static_cast<int>(lead.size() + files.size() + 1);
  // A folder too long keeps its end, which names the report: 19 characters in a room of 18 become
  // three dots and the last 15. With a room of 3 or less it is left out, and the final cut handles
  // a file list that is too wide by itself. The width must not be negative, as it is cast to an
  // unsigned size.
  if (room < static_cast<int>(where.size()))
    where = room > 3 ? "..." + where.substr(where.size() - static_cast<std::size_t>(room - 3)) : std::string();
  return (lead + where + ":" + files).substr(0, static_cast<std::size_t>(width));
}

}  // namespace form
