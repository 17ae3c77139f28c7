// The printer a user chose, as it is kept between print jobs: its text, and
// what is not taken for one (a file anyone may have written).
#include "print/printer_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using print::PrinterChoice;

TEST(PrinterChoiceTest, ItsTextAndBack) {
  const PrinterChoice pdf{3, "PDF"};
  EXPECT_EQ(print::printer_choice_text(pdf), "printer = 3\nname = PDF\n");
  EXPECT_EQ(print::parse_printer_choice(print::printer_choice_text(pdf)), pdf);
  struct Case {
    const char* text;
    std::optional<PrinterChoice> read;
  };
  const Case cases[] = {
      {"name = System print queue\r\nprinter = 2\r\n", PrinterChoice{2, "System print queue"}},
      {"\nprinter=5\n\n  name =  Print to file OUTPUT\\OWLPRINT.TXT  \n", PrinterChoice{5, "Print to file OUTPUT\\OWLPRINT.TXT"}},
      {"printer = 6\nname = PDF\n", std::nullopt},   // there are five printers at most
      {"printer = 0\nname = PDF\n", std::nullopt},
      {"printer = 12\nname = PDF\n", std::nullopt},
      {"printer = 3\n", std::nullopt},               // no name
      {"name = PDF\n", std::nullopt},
      {"printer = 3\nprinter = 1\nname = PDF\n", std::nullopt},
      {"printer = 3\nname = PDF\ncolour = red\n", std::nullopt},
      {"printer = 3\nname = P\x1b[2JDF\n", std::nullopt},
      {"printer = 3\nname =\n", std::nullopt},
      {"printer 3\nname = PDF\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(print::parse_printer_choice(c.text), c.read) << c.text;
}

}  // namespace
