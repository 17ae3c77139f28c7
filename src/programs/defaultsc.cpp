// defaultsc: compiles the readable default texts of the addendum sections
// into the template report's addendum file.
//   defaultsc DEFAULTS.txt OUTPUT/DEFAULTS.OWA
//
// The source is UTF-8 text. "#" at the start of a line makes it a comment.
// A section starts with its section code in brackets, then optionally its
// menu label, which must then match the sections menu:
//   [A-1-7] A. Legal Description
// The lines that follow are its text: lines are joined with blanks into
// paragraphs, an empty line ends a paragraph. Each paragraph is filled
// into addendum lines of at most 77 characters, the last flagged as the
// paragraph's end, just as the addendum editor leaves a written section;
// the default load marks them as default text when a report takes them.
// The file is written by the addendum store itself, so its format is the
// form program's own.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "addendum/addendum_store.h"
#include "addendum/section_table.h"
#include "dos/dos.h"
#include "text/text_source.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLineWidth = 77;  // what the editor's reflow leaves in a line

struct Section {
  int header_line = 0;
  std::vector<std::string> paragraphs;  // PC text
};

int section_for_code(std::string_view code) {
  for (std::size_t s = 0; s < addendum::kSectionTable.size(); ++s)
    if (code == addendum::kSectionTable[s].code) return static_cast<int>(s);
  return -1;
}

// Reads the source; the errors name their lines.
std::map<int, Section> read_source(std::string_view text, std::vector<std::string>& errors) {
  std::map<int, Section> sections;
  Section* current = nullptr;
  bool in_paragraph = false;
  for (const auto& line : platform::source_lines(text)) {
    auto error = [&](const std::string& what) { errors.push_back("line " + std::to_string(line.number) + ": " + what); };
    if (!line.text.empty() && line.text.front() == '#') continue;
    if (!line.text.empty() && line.text.front() == '[') {
      const auto close = line.text.find(']');
      if (close == std::string_view::npos) {
        error("a section header is [CODE] and its menu label");
        current = nullptr;
        continue;
      }
      const std::string_view code = line.text.substr(1, close - 1);
      std::string_view label = line.text.substr(close + 1);
      while (!label.empty() && label.front() == ' ') label.remove_prefix(1);
      const int s = section_for_code(code);
      current = nullptr;
      in_paragraph = false;
      if (s < 0) {
        error("no addendum section has the code \"" + std::string(code) + "\"");
        continue;
      }
      std::string why;
      const auto pc_label = platform::pc_text_strict(label, why);
      if (!label.empty() && (!pc_label || *pc_label != addendum::kSectionTable[static_cast<std::size_t>(s)].label)) {
        error("section " + std::string(code) + " is \"" + addendum::kSectionTable[static_cast<std::size_t>(s)].label +
              "\" in the sections menu");
      }
      if (sections.count(s)) {
        error("section " + std::string(code) + " was given before, at line " +
              std::to_string(sections[s].header_line));
        continue;
      }
      current = &sections[s];
      current->header_line = line.number;
      continue;
    }
    if (line.text.empty()) {
      in_paragraph = false;
      continue;
    }
    if (!current) {
      error("text outside a section (a section starts with [CODE])");
      continue;
    }
    std::string why;
    const auto pc = platform::pc_text_strict(line.text, why);
    if (!pc) {
      error(why);
      continue;
    }
    if (in_paragraph) {
      current->paragraphs.back() += ' ';
      current->paragraphs.back() += *pc;
    } else {
      current->paragraphs.push_back(*pc);
      in_paragraph = true;
    }
  }
  return sections;
}

// The sections' paragraphs as addendum lines; false when the pool is too
// small for them.
bool fill_store(const std::map<int, Section>& sections, addendum::AddendumStore& store) {
  for (const auto& [s, section] : sections) {
    for (const std::string& paragraph : section.paragraphs) {
      const auto lines = platform::wrap_words(paragraph, kLineWidth);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const int index = store.allocate();
        if (index == addendum::kNoLine) return false;
        store.line(index).set_text(lines[i]);
        store.line(index).flags = i + 1 == lines.size() ? addendum::kParagraphEnd : 0;
        store.append(s, index);
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: defaultsc DEFAULTS.txt OUTPUT.OWA\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "defaultsc: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<std::string> errors;
  const auto sections = read_source(text.str(), errors);
  for (const auto& e : errors) std::cerr << argv[1] << ": " << e << "\n";
  if (!errors.empty()) return 1;

  addendum::AddendumStore store;
  if (!fill_store(sections, store)) {
    std::cerr << argv[1] << ": the texts need more than the " << addendum::kPoolLines << " lines an addendum holds\n";
    return 1;
  }
  // The store writes through the DOS layer: the output's directory is
  // drive C: for this run.
  const fs::path target = fs::absolute(argv[2]);
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  platform::dos::set_drive_map({{'C', target.parent_path()}});
  store.set_files({"C:\\" + target.filename().string(), "", ""});
  bool any_text = false;
  (void)store.file_bytes(any_text);
  if (!any_text) {
    std::cerr << argv[1] << ": no section has a text\n";
    return 1;
  }
  if (!store.save()) {
    std::cerr << "defaultsc: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
