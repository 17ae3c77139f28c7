// The review form's pages as the user sees them: frames, dividers, fixed
// texts and text areas. The field records beside them are in
// form/field_tables.cpp; a text field's aux byte names its entry here.
//
// Static texts: row, column, text, colour number.
// Text areas: capacity, row, column, first length, first part, row + 1,
// continuation column, reserved, continuation width. The row + 1 byte and
// the reserved word are kept as the tables always had them; nothing reads
// them.
#include "form/page_content.h"

namespace form {
namespace {

using screen::TextArea;

constexpr StaticText kTitle{0, 29, "APPRAISAL REVIEW FORM", 0};

// One-line text fields are laid out here from their field record.
constexpr TextArea kWorkSlot{0, 0, 0, 0, 0, 0, 0, 0, 0};

// ---- Page 1, section A: subject -------------------------------------------

constexpr StaticText kPage1Texts[] = {
    kTitle,
    {1, 32, "*** SUBJECT ***", 0},
};

constexpr TextArea kPage1Areas[] = {
    kWorkSlot,
    /* 1 */ {76, 7, 12, 76, 38, 8, 12, 76, 38},  // Borrower
    /* 2 */ {71, 14, 21, 71, 35, 15, 20, 71, 35},  // Legal Description
};

// ---- Page 2, section B: neighborhood --------------------------------------

constexpr StaticText kPage2Texts[] = {
    kTitle,
    {1, 30, "*** NEIGHBORHOOD ***", 0},
    {2, 24, "DIS-", 1},
    {3, 17, "AGREE", 1},
    {3, 23, "AGREE", 1},
    {3, 35, "REVIEWER'S REASONS (you must comment)", 1},
    {14, 2, "currently experiencing (ie general appearance of properties, economic", 4},
    {15, 2, "factors, vacancies, etc.)", 4},
};

constexpr TextArea kPage2Areas[] = {
    kWorkSlot,
    /* 1 */ {100, 5, 28, 100, 50, 6, 28, 100, 50},  // Property Values
    /* 2 */ {100, 7, 28, 100, 50, 8, 28, 100, 50},  // Demand/Supply
    /* 3 */ {100, 9, 28, 100, 50, 10, 28, 100, 50},  // Marketing Time
    /* 4 */ {100, 11, 28, 100, 50, 12, 28, 100, 50},  // Predominant Value
    /* 5 */ {297, 16, 9, 51, 51, 17, 19, 82, 41},  // neighborhood description
};

// ---- Page 3, section C: site ----------------------------------------------

constexpr StaticText kPage3Texts[] = {
    kTitle,
    {1, 33, "*** SITE ***", 0},
    {5, 23, "DIS-", 1},
    {6, 16, "AGREE", 1},
    {6, 22, "AGREE", 1},
    {6, 47, "COMMENT", 1},
    {13, 3, "for this area.", 4},
};

constexpr TextArea kPage3Areas[] = {
    kWorkSlot,
    /* 1 */ {164, 14, 19, 82, 41, 15, 19, 82, 41},  // site description
};

// ---- Page 4, section D page 1: market data analysis -----------------------

constexpr StaticText kPage4Texts[] = {
    kTitle,
    {1, 26, "*** MARKET DATA ANALYSIS ***", 0},
    {7, 40, ".......................", 1},
    {7, 68, "Yes", 1},
    {7, 76, "No", 1},
    {7, 3, "from an area similar to the subject?", 4},
};

constexpr TextArea kPage4Areas[] = {
    kWorkSlot,
    /* 1 */ {313, 9, 34, 67, 26, 10, 19, 82, 41},  // Comment Fully Here
};

// ---- Page 5, section D page 2 ---------------------------------------------

constexpr StaticText kPage5Texts[] = {
    kTitle,
    {1, 26, "*** MARKET DATA ANALYSIS ***", 0},
    {7, 53, "...........", 1},
    {7, 68, "Yes", 1},
    {7, 76, "No", 1},
    {7, 2, "better comparables that should have been selected?", 4},
    {10, 2, "that should have been used:", 4},
};

constexpr TextArea kPage5Areas[] = {
    kWorkSlot,
    /* 1 */ {266, 11, 40, 20, 20, 12, 19, 82, 41},  // reasoning and comparables
};

// ---- Page 6, section D page 3 ---------------------------------------------

constexpr StaticText kPage6Texts[] = {
    kTitle,
    {1, 26, "*** MARKET DATA ANALYSIS ***", 0},
    {6, 46, ".................", 1},
    {6, 68, "Yes", 1},
    {6, 76, "No", 1},
};

constexpr TextArea kPage6Areas[] = {
    kWorkSlot,
    /* 1 */ {317, 8, 19, 71, 30, 9, 19, 82, 41},  // If so, comment
};

// ---- Page 7, section D page 4 ---------------------------------------------

constexpr StaticText kPage7Texts[] = {
    kTitle,
    {1, 26, "*** MARKET DATA ANALYSIS ***", 0},
    {5, 3, "this report? Discuss fully:", 4},
};

constexpr TextArea kPage7Areas[] = {
    kWorkSlot,
    /* 1 */ {656, 6, 19, 82, 41, 7, 19, 82, 41},  // opinion of the adjustments
};

// ---- Page 8, section E page 1: market value analysis ----------------------

constexpr StaticText kPage8Texts[] = {
    kTitle,
    {1, 25, "*** MARKET VALUE ANALYSIS ***", 0},
    {5, 68, "Yes", 1},
    {5, 76, "No", 1},
    {8, 28, "...................................", 1},
    {8, 68, "Yes", 1},
    {8, 76, "No", 1},
    {17, 35, "$", 1},
    {18, 35, "$", 1},
    {20, 35, "$", 1},
    {8, 2, "satisfactorily explained?", 4},
};

constexpr TextArea kPage8Areas[] = {
    kWorkSlot,
    /* 1 */ {231, 10, 34, 67, 26, 11, 19, 82, 41},  // Comment Fully Here
};

// ---- Page 9, section E page 2 ---------------------------------------------

constexpr StaticText kPage9Texts[] = {
    kTitle,
    {1, 25, "*** MARKET VALUE ANALYSIS ***", 0},
    {3, 2, "In Your Opinion:", 1},
    {6, 6, "Very High", 1},
    {6, 19, "Slightly High", 1},
    {6, 36, "Adequate", 1},
    {6, 48, "Slightly Low", 1},
    {6, 64, "Very Low", 1},
    {8, 2, "Very High/Low is defined as over 8%.", 1},
};

constexpr TextArea kPage9Areas[] = {
    kWorkSlot,
    /* 1 */ {477, 10, 34, 67, 26, 11, 19, 82, 41},  // Comment Fully Here
};

// ---- Page 10, section E page 3 --------------------------------------------

constexpr StaticText kPage10Texts[] = {
    kTitle,
    {1, 25, "*** MARKET VALUE ANALYSIS ***", 0},
};

constexpr TextArea kPage10Areas[] = {
    kWorkSlot,
    /* 1 */ {801, 3, 38, 63, 22, 4, 19, 82, 41},  // Reviewers Final Comments
};

// ---- Page 11, section F: certification ------------------------------------

constexpr StaticText kPage11Texts[] = {
    kTitle,
    {1, 29, "*** CERTIFICATION ***", 0},
    {8, 2, "- I", 4},
    {8, 20, "did", 4},
    {8, 24, "personally inspect the subject property under review.", 4},
};

constexpr TextArea kPage11Areas[] = {
    kWorkSlot,
    /* 1 */ {80, 11, 27, 80, 40, 12, 27, 80, 40},  // Certification
};

// ---- Page 12, section G: invoice ------------------------------------------

constexpr StaticText kPage12Texts[] = {
    kTitle,
    {1, 32, "*** Invoice ***", 0},
    {16, 50, "%", 1},
    {17, 39, "Amount Due:", 1},
};

// ---- Page 13, section H: letter of transmittal ----------------------------

constexpr StaticText kPage13Texts[] = {
    kTitle,
    {1, 25, "*** LETTER OF TRANSMITTAL ***", 0},
    {3, 2, "LETTER OF TRANSMITTAL", 0},
    {16, 2, "STATIONERY HEADING & FOOTING TEXT", 0},
};

constexpr Divider kPage13Dividers[] = {
    {13, 0, 1, 79},
    {15, 0, 1, 79},
};

// ---- Pages 14 to 16, section I: page layout (three identical pages) -------

constexpr StaticText kPhotoPageTexts[] = {
    kTitle,
    {1, 30, "*** PAGE LAYOUT ***", 0},
    {4, 24, "1 Photo", 1},
    {5, 24, "2 Photos", 1},
    {4, 50, "3.5 x 5.0 inch photos", 1},
    {6, 24, "3 Photos", 1},
    {5, 50, "4.0 x 6.0 inch photos", 1},
    {7, 24, "Stationery", 1},
};

// The three photo columns below one rule.
constexpr Divider kPhotoPageDividers[] = {
    {8, 0, 1, 79},
    {8, 26, 0, 16},
    {8, 53, 0, 16},
};

constexpr Frame kPhotoPageFrame{1, 0, 23, 79};

// ---- Page 17, section J: custom -------------------------------------------

constexpr StaticText kPage17Texts[] = {
    kTitle,
    {1, 33, "*** Custom ***", 0},
};

// Pages whose text fields are all one line.
constexpr TextArea kOneLineAreas[] = {kWorkSlot};

constexpr std::array<PageLayout, kPageCount> kPages = {{
    // section, static texts, frame (top, left, bottom, right), dividers, text areas
    {'A', kPage1Texts, {3, 0, 21, 79}, {}, kPage1Areas},
    {'B', kPage2Texts, {1, 0, 23, 79}, {}, kPage2Areas},
    {'C', kPage3Texts, {4, 0, 19, 79}, {}, kPage3Areas},
    {'D', kPage4Texts, {4, 0, 19, 79}, {}, kPage4Areas},
    {'D', kPage5Texts, {4, 0, 19, 79}, {}, kPage5Areas},
    {'D', kPage6Texts, {4, 0, 17, 79}, {}, kPage6Areas},
    {'D', kPage7Texts, {2, 0, 23, 79}, {}, kPage7Areas},
    {'E', kPage8Texts, {3, 0, 22, 79}, {}, kPage8Areas},
    {'E', kPage9Texts, {2, 0, 23, 79}, {}, kPage9Areas},
    {'E', kPage10Texts, {2, 0, 23, 79}, {}, kPage10Areas},
    {'F', kPage11Texts, {6, 0, 15, 79}, {}, kPage11Areas},
    {'G', kPage12Texts, {1, 0, 23, 79}, {}, kOneLineAreas},
    {'H', kPage13Texts, {2, 0, 23, 79}, kPage13Dividers, kOneLineAreas},
    {'I', kPhotoPageTexts, kPhotoPageFrame, kPhotoPageDividers, kOneLineAreas},
    {'I', kPhotoPageTexts, kPhotoPageFrame, kPhotoPageDividers, kOneLineAreas},
    {'I', kPhotoPageTexts, kPhotoPageFrame, kPhotoPageDividers, kOneLineAreas},
    {'J', kPage17Texts, {2, 0, 23, 79}, {}, kOneLineAreas},
}};

}  // namespace

const std::array<PageLayout, kPageCount>& page_table() { return kPages; }

const PageLayout& page_layout(int page) { return kPages[static_cast<std::size_t>(page)]; }

const StaticText* static_text_at(int page, int row, int column) {
  if (page < 0 || page >= kPageCount) return nullptr;
  for (const StaticText& t : page_layout(page).texts)
    if (t.row == row && t.column == column) return &t;
  return nullptr;
}

}  // namespace form
