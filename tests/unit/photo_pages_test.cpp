// Section I's photo pages: the layout, size, title and captions the
// appraiser chose, whether a page is printed, and where its photos come
// from (the review's photo folder, P-N.jpg, .jpeg or .png), as the screen's
// row 23 tells.
#include "form/photo_pages.h"

#include <gtest/gtest.h>

#include "form/form_definition.h"
#include "platform/envblock.h"
#include "support/test_block.h"
#include "support/test_drive.h"

namespace {

using form::PhotoPage;

class PhotoPagesTest : public ::testing::Test {
 protected:
  // Field index of photo page n (1 to 3).
  void set(int page, int index, const std::string& value) {
    form_.field(form_.first_page('I') + page - 1, index).set_value(value);
  }
  static void caption(form::FormDefinition& f, int page, int photo, int line, const std::string& text) {
    f.field(f.first_page('I') + page - 1, 7 + (photo - 1) * 12 + line - 1).set_value(text);
  }

  owl_test::TempDrive drive_{"photos", {"PHOTOS/SMITH"}};
  owl_test::TestBlock block_{owl_test::TestBlock::kUnlinked};
  form::FormDefinition form_;
};

TEST_F(PhotoPagesTest, TheLayoutSizeTitleAndCaptionsAsThePageHoldsThem) {
  set(2, 0, "  Subject and street  ");
  set(2, 2, "X");  // two photos
  set(2, 6, "X");  // 4.0 x 6.0
  caption(form_, 2, 1, 1, "FRONT VIEW");
  caption(form_, 2, 1, 4, "Facing north   ");
  caption(form_, 2, 2, 2, "STREET");
  const PhotoPage p = form::photo_page(form_, 2);
  EXPECT_EQ(p.number, 2);
  EXPECT_EQ(p.title, "Subject and street");
  EXPECT_EQ(p.layout, PhotoPage::Layout::kTwo);
  EXPECT_EQ(p.photo_count(), 2);
  EXPECT_TRUE(p.large);
  EXPECT_EQ(p.photo_width(), 600);
  EXPECT_EQ(p.photo_height(), 400);
  EXPECT_EQ(p.size_text(), "4.0 x 6.0");
  EXPECT_TRUE(p.used());
  // The screen's gap after the second line stays; nothing after the last line.
  EXPECT_EQ(p.captions[0], (std::vector<std::string>{"FRONT VIEW", "", "", "", "Facing north"}));
  EXPECT_EQ(p.captions[1], (std::vector<std::string>{"", "STREET"}));
  EXPECT_TRUE(p.captions[2].empty());
  // The other pages are empty: not printed.
  EXPECT_FALSE(form::photo_page(form_, 1).used());
  EXPECT_EQ(form::photo_page(form_, 1).size_text(), "3.5 x 5.0");
}

TEST_F(PhotoPagesTest, APageIsPrintedWithALayoutAndATitleOrACaption) {
  const struct {
    const char* what;
    int layout;  // field index 1 to 4, 0 for none
    bool title, caption;
    bool used;
    int photos;
  } cases[] = {
      {"a title and one photo", 1, true, false, true, 1},
      {"a caption and three photos", 3, false, true, true, 3},
      {"stationery with a caption", 4, false, true, true, 0},
      {"a layout alone", 2, false, false, false, 2},
      {"a title without a layout", 0, true, true, false, 0},
  };
  for (const auto& c : cases) {
    form::FormDefinition f;
    const int page = f.first_page('I');
    if (c.layout) f.field(page, c.layout).set_value("X");
    if (c.title) f.field(page, 0).set_value("Photos");
    if (c.caption) caption(f, 1, 3, 12, "LAST LINE");
    const PhotoPage p = form::photo_page(f, 1);
    EXPECT_EQ(p.used(), c.used) << c.what;
    EXPECT_EQ(p.photo_count(), c.photos) << c.what;
  }
}

TEST_F(PhotoPagesTest, PhotosComeFromTheReviewsFolderAsJpgJpegOrPng) {
  block_.path(platform::MASPATH, "\\");
  EXPECT_EQ(form::photo_folder(*block_, "SMITH.OWL"), "C:\\PHOTOS\\SMITH\\");
  EXPECT_EQ(form::photo_folder(*block_, "C:\\DATA\\smith.owl"), "C:\\PHOTOS\\SMITH\\");
  EXPECT_EQ(form::photo_folder(*block_, "PRN.OWL"), "");
  EXPECT_EQ(form::photo_file_names(2, 3), (std::vector<std::string>{"2-3.jpg", "2-3.jpeg", "2-3.png"}));

  drive_.write("PHOTOS/SMITH/1-1.JPEG", "jpeg");
  drive_.write("PHOTOS/SMITH/1-3.png", "png");
  drive_.write("PHOTOS/SMITH/1-3.jpg", "jpg");  // .jpg first
  const std::string folder = "C:\\PHOTOS\\SMITH\\";
  EXPECT_EQ(form::photo_file(folder, 1, 1), "1-1.jpeg");
  EXPECT_EQ(form::photo_file(folder, 1, 2), std::nullopt);
  EXPECT_EQ(form::photo_file(folder, 1, 3), "1-3.jpg");
  EXPECT_EQ(form::photo_file("", 1, 1), std::nullopt);

  PhotoPage p;
  p.number = 1;
  p.layout = PhotoPage::Layout::kThree;
  EXPECT_EQ(form::photo_files_line(p, folder, 78), "Photos from C:\\PHOTOS\\SMITH\\:  1-1.jpeg  1-2 missing  1-3.jpg");
  p.layout = PhotoPage::Layout::kOne;
  EXPECT_EQ(form::photo_files_line(p, folder, 78), "Photos from C:\\PHOTOS\\SMITH\\:  1-1.jpeg");
  // A long folder keeps its end; the files always show.
  const std::string deep = "C:\\" + std::string(40, 'X') + "\\" + std::string(20, 'Y') + "\\SMITH\\";
  const std::string line = form::photo_files_line(p, deep, 50);
  EXPECT_EQ(line.size(), 50u);
  EXPECT_TRUE(line.ends_with("\\SMITH\\:  1-1 missing")) << line;
  EXPECT_EQ(line.rfind("Photos from ...", 0), 0u) << line;
  p.layout = PhotoPage::Layout::kStationery;
  EXPECT_EQ(form::photo_files_line(p, folder, 78), "Stationery: its captions are printed, no photos");
}

}  // namespace
