// The field records of the review form, page by page. The order of the
// pages and of the records, and every width, are the layout of the report
// file: changing them makes existing reports unreadable.
//
// Columns: label row, label column, label, type, value row, value column,
// width, format byte, aux byte. Records without a label stand at 0, 0.
#include "form/field_tables.h"

namespace form {
namespace {

// Page 1, section A: subject.
constexpr FieldSpec kPage1[] = {
    /*  1 */ {5, 2, "QNT Order No.", 0, 5, 16, 15, 6, 0},
    /*  2 */ {7, 2, "Borrower:", 0, 7, 12, 76, 6, 1},
    /*  3 */ {10, 2, "Property Address:", 0, 10, 20, 31, 6, 0},
    /*  4 */ {12, 2, "City:", 0, 12, 8, 17, 6, 0},
    /*  5 */ {12, 26, "State:", 0, 12, 33, 3, 6, 0},
    /*  6 */ {12, 37, "Zip:", 0, 12, 42, 7, 6, 0},
    /*  7 */ {14, 2, "Legal Description:", 0, 14, 21, 71, 6, 2},
    /*  8 */ {17, 2, "Property Rights Appraised:", 0, 17, 29, 12, 6, 0},
    /*  9 */ {19, 2, "Effective Date of Original Appraisal and Field Review:", 0, 19, 57, 20, 6, 0},
};

// Page 2, section B: neighborhood.
constexpr FieldSpec kPage2[] = {
    /*  1 */ {5, 1, "Property Values", 2, 5, 19, 1, 6, 1},
    /*  2 */ {0, 0, "", 4, 5, 25, 1, 6, 0},
    /*  3 */ {5, 1, "Property Values", 0, 5, 28, 100, 6, 1},
    /*  4 */ {7, 1, "Demand/Supply", 2, 7, 19, 1, 6, 1},
    /*  5 */ {0, 0, "", 4, 7, 25, 1, 6, 0},
    /*  6 */ {7, 1, "Demand/Supply", 0, 7, 28, 100, 6, 2},
    /*  7 */ {9, 1, "Marketing Time", 2, 9, 19, 1, 6, 1},
    /*  8 */ {0, 0, "", 4, 9, 25, 1, 6, 0},
    /*  9 */ {9, 1, "Marketing Time", 0, 9, 28, 100, 6, 3},
    /* 10 */ {11, 1, "Predominant Value", 2, 11, 19, 1, 6, 1},
    /* 11 */ {0, 0, "", 4, 11, 25, 1, 6, 0},
    /* 12 */ {11, 1, "Predominant Value", 0, 11, 28, 100, 6, 4},
    /* 13 */ {13, 1, "Describe the subject neighborhood and any detrimental influences it is", 0, 16, 9, 297, 6, 5},
};

// Page 3, section C: site.
constexpr FieldSpec kPage3[] = {
    /*  1 */ {8, 2, "Zoning", 2, 8, 18, 1, 6, 1},
    /*  2 */ {0, 0, "", 4, 8, 24, 1, 6, 0},
    /*  3 */ {8, 2, "Zoning", 0, 8, 28, 50, 6, 0},
    /*  4 */ {9, 2, "Site Area", 2, 9, 18, 1, 6, 1},
    /*  5 */ {0, 0, "", 4, 9, 24, 1, 6, 0},
    /*  6 */ {9, 2, "Site Area", 0, 9, 28, 50, 6, 0},
    /*  7 */ {10, 2, "Flood Hazard", 2, 10, 18, 1, 6, 1},
    /*  8 */ {0, 0, "", 4, 10, 24, 1, 6, 0},
    /*  9 */ {10, 2, "Flood Hazard", 0, 10, 28, 50, 6, 0},
    /* 10 */ {12, 2, "Describe the subject site and how it compares to the typical site", 0, 14, 19, 164, 6, 1},
};

// Page 4, section D page 1: market data analysis.
constexpr FieldSpec kPage4[] = {
    /*  1 */ {6, 2, "Were the comparables selected taken", 2, 7, 66, 1, 6, 1},
    /*  2 */ {0, 0, "", 4, 7, 74, 1, 6, 0},
    /*  3 */ {9, 2, "Comment Fully Here:", 0, 9, 34, 313, 6, 1},
};

// Page 5, section D page 2.
constexpr FieldSpec kPage5[] = {
    /*  1 */ {6, 2, "On the effective date of the appraisal, were there \"substantially\"", 2, 7, 66, 1, 6, 1},
    /*  2 */ {0, 0, "", 4, 7, 74, 1, 6, 0},
    /*  3 */ {9, 2, "If Yes, discuss your reasoning here and list at least one comparable", 0, 11, 40, 266, 6, 1},
};

// Page 6, section D page 3.
constexpr FieldSpec kPage6[] = {
    /*  1 */ {6, 2, "Were any comparables used not closed sales?", 2, 6, 66, 1, 6, 1},
    /*  2 */ {0, 0, "", 4, 6, 74, 1, 6, 0},
    /*  3 */ {8, 2, "If so, comment:", 0, 8, 19, 317, 6, 1},
};

// Page 7, section D page 4.
constexpr FieldSpec kPage7[] = {
    /*  1 */ {4, 2, "What is your opinion of the adjustments made to the comparables selected for", 0, 6, 19, 656, 6, 1},
};

// Page 8, section E page 1: market value analysis.
constexpr FieldSpec kPage8[] = {
    /*  1 */ {5, 2, "Were all relevant approaches to value used by the appraiser?", 2, 5, 66, 1, 6, 1},
    /*  2 */ {0, 0, "", 4, 5, 74, 1, 6, 0},
    /*  3 */ {7, 2, "If \"No\" were the reasons for non use of an approach", 2, 8, 66, 1, 6, 1},
    /*  4 */ {0, 0, "", 4, 8, 74, 1, 6, 0},
    /*  5 */ {10, 2, "Comment Fully Here:", 0, 10, 34, 231, 6, 1},
    /*  6 */ {17, 2, "Indicate Market Value Range From", 0, 17, 37, 18, 6, 0},
    /*  7 */ {18, 32, "to", 0, 18, 37, 18, 6, 0},
    /*  8 */ {20, 2, "Reviewer's Final Value Opinion", 0, 20, 37, 18, 6, 0},
};

// Page 9, section E page 2.
constexpr FieldSpec kPage9[] = {
    /*  1 */ {4, 2, "Is the Estimated Market Value on this report (check one):", 2, 6, 16, 1, 6, 4},
    /*  2 */ {0, 0, "", 4, 6, 33, 1, 6, 0},
    /*  3 */ {0, 0, "", 4, 6, 45, 1, 6, 0},
    /*  4 */ {0, 0, "", 4, 6, 61, 1, 6, 0},
    /*  5 */ {0, 0, "", 4, 6, 73, 1, 6, 0},
    /*  6 */ {10, 2, "Comment Fully Here:", 0, 10, 34, 477, 6, 1},
};

// Page 10, section E page 3.
constexpr FieldSpec kPage10[] = {
    /*  1 */ {3, 2, "Reviewers Final Comments:", 0, 3, 38, 801, 6, 1},
};

// Page 11, section F: certification.
constexpr FieldSpec kPage11[] = {
    /*  1 */ {8, 9, "did not", 2, 8, 7, 1, 6, 1},
    /*  2 */ {0, 0, "", 4, 8, 18, 1, 6, 0},
    /*  3 */ {10, 2, "Review Appraiser's Name:", 0, 10, 27, 42, 6, 0},
    /*  4 */ {11, 2, "Certification:", 0, 11, 27, 80, 6, 1},
    /*  5 */ {13, 2, "DATE OF REVIEW:", 0, 13, 27, 32, 6, 0},
};

// Page 12, section G: invoice.
constexpr FieldSpec kPage12[] = {
    /*  1 */ {2, 11, "Invoice Date:", 0, 2, 25, 18, 6, 0},
    /*  2 */ {2, 46, "Invoice #:", 0, 2, 57, 12, 6, 0},
    /*  3 */ {3, 11, "Order Date:", 0, 3, 25, 18, 6, 0},
    /*  4 */ {4, 11, "Client Reference or Case Number:", 0, 4, 44, 25, 6, 0},
    /*  5 */ {5, 11, "Client Purchase Order Number:", 0, 5, 44, 25, 6, 0},
    /*  6 */ {6, 11, "Report Desc.:", 0, 6, 25, 44, 6, 0},
    /*  7 */ {8, 11, "Detail item description", 0, 9, 11, 45, 6, 0},
    /*  8 */ {8, 59, "Amount", 5, 9, 59, 10, 38, 0},
    /*  9 */ {8, 11, "Detail item description", 0, 10, 11, 45, 6, 0},
    /* 10 */ {8, 59, "Amount", 5, 10, 59, 10, 38, 0},
    /* 11 */ {8, 11, "Detail item description", 0, 11, 11, 45, 6, 0},
    /* 12 */ {8, 59, "Amount", 5, 11, 59, 10, 38, 0},
    /* 13 */ {8, 11, "Detail item description", 0, 12, 11, 45, 6, 0},
    /* 14 */ {8, 59, "Amount", 5, 12, 59, 10, 38, 0},
    /* 15 */ {8, 11, "Detail item description", 0, 13, 11, 45, 6, 0},
    /* 16 */ {8, 59, "Amount", 5, 13, 59, 10, 38, 0},
    /* 17 */ {14, 39, "Invoice Total:", 5, 14, 59, 10, 38, 0},
    /* 18 */ {15, 39, "Tax @", 0, 15, 45, 5, 54, 0},
    /* 19 */ {15, 39, "Tax @", 5, 15, 59, 10, 40, 0},
    /* 20 */ {16, 39, "Less Amount Paid:", 5, 16, 59, 10, 38, 0},
    /* 21 */ {0, 0, "", 6, 17, 59, 10, 40, 0},
    /* 22 */ {18, 2, "Federal ID:", 0, 18, 14, 20, 6, 0},
    /* 23 */ {19, 2, "Terms:", 0, 19, 14, 64, 6, 0},
    /* 24 */ {20, 2, "Remark 1:", 0, 20, 14, 64, 6, 0},
    /* 25 */ {21, 2, "Remark 2:", 0, 21, 14, 64, 6, 0},
    /* 26 */ {22, 2, "Borrower:", 0, 22, 14, 64, 6, 0},
    /* 27 */ {0, 0, "", 11, 0, 0, 80, 8, 0},
    /* 28 */ {0, 0, "", 11, 0, 0, 80, 8, 0},
    /* 29 */ {0, 0, "", 11, 0, 0, 80, 8, 0},
    /* 30 */ {0, 0, "", 11, 0, 0, 80, 8, 0},
    /* 31 */ {0, 0, "", 11, 0, 0, 80, 8, 0},
    /* 32 */ {0, 0, "", 11, 0, 0, 80, 8, 0},
    /* 33 */ {0, 0, "", 11, 0, 0, 80, 8, 0},
    /* 34 */ {0, 0, "", 11, 0, 0, 80, 8, 0},
    /* 35 */ {0, 0, "", 11, 0, 0, 80, 8, 0},
};

// Page 13, section H: letter of transmittal.
constexpr FieldSpec kPage13[] = {
    /*  1 */ {3, 53, "Date:", 0, 3, 59, 18, 6, 0},
    /*  2 */ {4, 2, "Attention:", 0, 4, 15, 62, 6, 0},
    /*  3 */ {5, 2, "Client Name:", 0, 5, 15, 62, 6, 0},
    /*  4 */ {6, 2, "Client Addr:", 0, 6, 15, 62, 6, 0},
    /*  5 */ {7, 2, "Client Add2:", 0, 7, 15, 62, 6, 0},
    /*  6 */ {8, 2, "Client CSZ:", 0, 8, 15, 62, 6, 0},
    /*  7 */ {9, 2, "Salutation:", 0, 9, 15, 62, 6, 0},
    /*  8 */ {10, 2, "Closing:", 0, 10, 15, 62, 6, 0},
    /*  9 */ {11, 2, "Signature:", 0, 11, 15, 62, 6, 0},
    /* 10 */ {12, 2, "Initials:", 0, 12, 15, 62, 6, 0},
    /* 11 */ {14, 2, "Property Description (type):", 0, 14, 31, 46, 6, 0},
    /* 12 */ {17, 2, "Firm Name:", 0, 17, 15, 62, 6, 0},
    /* 13 */ {18, 2, "Firm Type:", 0, 18, 15, 62, 6, 0},
    /* 14 */ {19, 2, "Firm Addr:", 0, 19, 15, 62, 6, 0},
    /* 15 */ {20, 2, "Firm Add2:", 0, 20, 15, 62, 6, 0},
    /* 16 */ {21, 2, "Firm CSZ:", 0, 21, 15, 62, 6, 0},
    /* 17 */ {22, 2, "Firm Phone:", 0, 22, 15, 62, 6, 0},
};

// Pages 14 to 16, section I: page layout. The three photo pages are the
// same table; each caption line of a photo column is a record of its own
// under the column's label, row 12 left out.
constexpr FieldSpec kPhotoPage[] = {
    /*  1 */ {2, 8, "Page Title:", 0, 2, 20, 50, 6, 0},
    /*  2 */ {4, 8, "Page Layout:", 8, 4, 21, 1, 6, 3},
    /*  3 */ {0, 0, "", 4, 5, 21, 1, 6, 0},
    /*  4 */ {0, 0, "", 4, 6, 21, 1, 6, 0},
    /*  5 */ {0, 0, "", 4, 7, 21, 1, 6, 0},
    /*  6 */ {4, 35, "Photo Size:", 8, 4, 47, 1, 6, 1},
    /*  7 */ {0, 0, "", 4, 5, 47, 1, 6, 0},
    /*  8 */ {9, 10, "Photo 1", 0, 10, 1, 24, 6, 0},
    /*  9 */ {9, 10, "Photo 1", 0, 11, 1, 24, 6, 0},
    /* 10 */ {9, 10, "Photo 1", 0, 13, 1, 24, 6, 0},
    /* 11 */ {9, 10, "Photo 1", 0, 14, 1, 24, 6, 0},
    /* 12 */ {9, 10, "Photo 1", 0, 15, 1, 24, 6, 0},
    /* 13 */ {9, 10, "Photo 1", 0, 16, 1, 24, 6, 0},
    /* 14 */ {9, 10, "Photo 1", 0, 17, 1, 24, 6, 0},
    /* 15 */ {9, 10, "Photo 1", 0, 18, 1, 24, 6, 0},
    /* 16 */ {9, 10, "Photo 1", 0, 19, 1, 24, 6, 0},
    /* 17 */ {9, 10, "Photo 1", 0, 20, 1, 24, 6, 0},
    /* 18 */ {9, 10, "Photo 1", 0, 21, 1, 24, 6, 0},
    /* 19 */ {9, 10, "Photo 1", 0, 22, 1, 24, 6, 0},
    /* 20 */ {9, 36, "Photo 2", 0, 10, 28, 24, 6, 0},
    /* 21 */ {9, 36, "Photo 2", 0, 11, 28, 24, 6, 0},
    /* 22 */ {9, 36, "Photo 2", 0, 13, 28, 24, 6, 0},
    /* 23 */ {9, 36, "Photo 2", 0, 14, 28, 24, 6, 0},
    /* 24 */ {9, 36, "Photo 2", 0, 15, 28, 24, 6, 0},
    /* 25 */ {9, 36, "Photo 2", 0, 16, 28, 24, 6, 0},
    /* 26 */ {9, 36, "Photo 2", 0, 17, 28, 24, 6, 0},
    /* 27 */ {9, 36, "Photo 2", 0, 18, 28, 24, 6, 0},
    /* 28 */ {9, 36, "Photo 2", 0, 19, 28, 24, 6, 0},
    /* 29 */ {9, 36, "Photo 2", 0, 20, 28, 24, 6, 0},
    /* 30 */ {9, 36, "Photo 2", 0, 21, 28, 24, 6, 0},
    /* 31 */ {9, 36, "Photo 2", 0, 22, 28, 24, 6, 0},
    /* 32 */ {9, 63, "Photo 3", 0, 10, 55, 24, 6, 0},
    /* 33 */ {9, 63, "Photo 3", 0, 11, 55, 24, 6, 0},
    /* 34 */ {9, 63, "Photo 3", 0, 13, 55, 24, 6, 0},
    /* 35 */ {9, 63, "Photo 3", 0, 14, 55, 24, 6, 0},
    /* 36 */ {9, 63, "Photo 3", 0, 15, 55, 24, 6, 0},
    /* 37 */ {9, 63, "Photo 3", 0, 16, 55, 24, 6, 0},
    /* 38 */ {9, 63, "Photo 3", 0, 17, 55, 24, 6, 0},
    /* 39 */ {9, 63, "Photo 3", 0, 18, 55, 24, 6, 0},
    /* 40 */ {9, 63, "Photo 3", 0, 19, 55, 24, 6, 0},
    /* 41 */ {9, 63, "Photo 3", 0, 20, 55, 24, 6, 0},
    /* 42 */ {9, 63, "Photo 3", 0, 21, 55, 24, 6, 0},
    /* 43 */ {9, 63, "Photo 3", 0, 22, 55, 24, 6, 0},
};

// Page 17, section J: custom. Hidden, display-only lines until the custom
// definition file gives them a label and a type.
constexpr FieldSpec kPage17[] = {
    /*  1 */ {3, 2, "", 11, 3, 28, 50, 6, 0},
    /*  2 */ {4, 2, "", 11, 4, 28, 50, 6, 0},
    /*  3 */ {5, 2, "", 11, 5, 28, 50, 6, 0},
    /*  4 */ {6, 2, "", 11, 6, 28, 50, 6, 0},
    /*  5 */ {7, 2, "", 11, 7, 28, 50, 6, 0},
    /*  6 */ {8, 2, "", 11, 8, 28, 50, 6, 0},
    /*  7 */ {9, 2, "", 11, 9, 28, 50, 6, 0},
    /*  8 */ {10, 2, "", 11, 10, 28, 50, 6, 0},
    /*  9 */ {11, 2, "", 11, 11, 28, 50, 6, 0},
    /* 10 */ {12, 2, "", 11, 12, 28, 50, 6, 0},
    /* 11 */ {13, 2, "", 11, 13, 28, 50, 6, 0},
    /* 12 */ {14, 2, "", 11, 14, 28, 50, 6, 0},
    /* 13 */ {15, 2, "", 11, 15, 28, 50, 6, 0},
    /* 14 */ {16, 2, "", 11, 16, 28, 50, 6, 0},
    /* 15 */ {17, 2, "", 11, 17, 28, 50, 6, 0},
    /* 16 */ {18, 2, "", 11, 18, 28, 50, 6, 0},
    /* 17 */ {19, 2, "", 11, 19, 28, 50, 6, 0},
    /* 18 */ {20, 2, "", 11, 20, 28, 50, 6, 0},
    /* 19 */ {21, 2, "", 11, 21, 28, 50, 6, 0},
    /* 20 */ {22, 2, "", 11, 22, 28, 50, 6, 0},
};

// The position here is the page number less one, and kInvoicePage (11) and kSectionJPage (16) are
// such positions, so a page put in earlier would shift what they select. Pages with the same
// letter must stay next to each other, because page_in_section subtracts the first position with
// that letter: position 5 is the third D page, 5 - 3 = 2. The layouts in page_content.cpp follow
// the same page order, and a text field's aux byte picks a text area from the layout at the same
// position: record 5 of kPage8 has aux 1 and width 231, the capacity of area 1 there.
constexpr std::array<PageSpec, kPageCount> kPages = {{
    {'A', kPage1},
    {'B', kPage2},
    {'C', kPage3},
    {'D', kPage4},
    {'D', kPage5},
    {'D', kPage6},
    {'D', kPage7},
    {'E', kPage8},
    {'E', kPage9},
    {'E', kPage10},
    {'F', kPage11},
    {'G', kPage12},
    {'H', kPage13},
    {'I', kPhotoPage},
    {'I', kPhotoPage},
    {'I', kPhotoPage},
    {'J', kPage17},
}};

// Adds up the records over the pages in kPages rather than over the separate tables, so a table
// that no entry refers to adds nothing and one that several entries share counts once for each.
// Being constexpr, the sum can be checked while compiling and costs nothing at run time. Each span
// takes its length from the array it is built from, so a record added to a table is counted
// without any other number being kept up to date.
constexpr int count_values() {
  int n = 0;
  // kPhotoPage comes round three times and gives 3 * 43 = 129, since each photo page stores its
  // own values although the layout is shared. With 114 records on the twelve section pages and the
  // letter before them, and 20 on the last page, the sum is 114 + 129 + 20 = 263. End records are
  // not part of these tables; FormDefinition::build appends them, so they do not enter the count.
  for (const auto& p : kPages) n += static_cast<int>(p.fields.size());
  return n;
}
// Stops the build when the number of stored values changes: one more record in kPage1 gives 264,
// and one more in kPhotoPage gives 266 because three pages use it. The total says nothing about
// order or width. Two records exchanged, a record moved to another page or a width changed from 15
// to 16 still gives 263, so such edits have to be checked against the report layout by hand.
// kValueCount is also what FormDefinition::value_count() returns, so it must agree with the
// records that value_record can reach.
static_assert(count_values() == kValueCount, "the report file holds 263 values");
// Checked separately because the total alone would accept nineteen lines here and one extra record
// on another page. FormDefinition::section_j() hands out all the records of the page at
// kSectionJPage, so this table's length is the length of that span, and code that counts with
// kSectionJFields must find the same twenty.
static_assert(std::size(kPage17) == kSectionJFields);

}  // namespace

// Hands out the constant table itself, not a copy. It is initialized at compile time, so it is
// ready even for a constructor that runs before main, and the spans and label pointers in it stay
// valid for the whole run. FormDefinition copies each record into a FieldRecord with its own
// buffer, so edits made there, such as those to the section J lines, leave this table as it was.
// The format bytes are copied whole and split on reading: 38 is 2 * 16 + 6, two decimals in colour
// 6, and 54 is 3 * 16 + 6, three decimals in the same colour.
const std::array<PageSpec, kPageCount>& built_in_pages() { return kPages; }

}  // namespace form
