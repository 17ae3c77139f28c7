#pragma once
// Section I's three photo pages as the appraiser set them up: the page's
// title, its layout (one, two or three photos, or captions alone for
// stationery that holds the photos already), the photo size and the caption
// lines of each photo; and where each photo comes from: the review's photo
// folder (PHOTOPATH, PHOTOS\NAME\ for review NAME), as P-N.jpg, P-N.jpeg or
// P-N.png for photo N of page P.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class EnvironmentBlock;
}

namespace form {

class FormDefinition;

inline constexpr int kPhotoPages = 3;
inline constexpr int kPhotosPerPage = 3;

struct PhotoPage {
  enum class Layout { kNone, kOne, kTwo, kThree, kStationery };

  int number = 1;  // 1 to 3 among the pages of section I
  std::string title;
  Layout layout = Layout::kNone;
  bool large = false;  // 4.0 x 6.0 inch photos; else 3.5 x 5.0
  // Each photo's caption lines, as the page holds them: the first two, a
  // blank line where the screen has its gap, the other ten; none after the
  // last that holds text.
  std::array<std::vector<std::string>, kPhotosPerPage> captions;

  // A layout is chosen and the title or a caption is filled: the page is
  // printed.
  bool used() const;
  // The photos the layout places: 1 to 3; none for stationery or without a
  // layout.
  int photo_count() const;
  // The photo size in hundredths of an inch, the long side across.
  int photo_width() const { return large ? 600 : 500; }
  int photo_height() const { return large ? 400 : 350; }
  // "3.5 x 5.0" or "4.0 x 6.0", as the page names the size.
  std::string size_text() const;
};

// Photo page 1 to 3 of the form's values.
PhotoPage photo_page(const FormDefinition& form, int number);

// The names photo N (1 to 3) of photo page P may have, in the order they
// are looked for.
std::vector<std::string> photo_file_names(int page, int photo);

// The photo folder of the report ("SMITH.OWL", with or without a path):
// "C:\PHOTOS\SMITH\"; empty for a name that is not a plain report name.
std::string photo_folder(const platform::EnvironmentBlock& block, std::string_view report_name);

// Which of a photo's names is in the folder; null when none is.
std::optional<std::string> photo_file(std::string_view folder, int page, int photo);

// What the photo page on screen says of its photos, in at most width
// characters: the folder and each photo the layout takes ("1-1.jpg",
// "1-2 missing"); for stationery, that no photo is printed.
std::string photo_files_line(const PhotoPage& page, std::string_view folder, int width);

}  // namespace form
