#pragma once
// Reading a PDF back the way a user would look at it, through poppler's
// tools: the text of its pages laid out (pdftotext -layout), its
// information (pdfinfo), its fonts (pdffonts), its images (pdfimages) and a
// page as a grey image (pdftoppm) to look at the pixels where lines should
// be; and its outline as qpdf's JSON gives it.
//
//   OWL_REQUIRE_POPPLER();
//   EXPECT_EQ(owl_test::pdf_info(path).at("Pages"), "2");
//   auto page = owl_test::pdf_page_image(path, 1, 288);
//   EXPECT_TRUE(page.dark(x, y));
//
// The tools run directly (no shell) with a time limit.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_drive.h"

extern char** environ;

// Skips the current test when poppler's tools are not installed.
#define OWL_REQUIRE_POPPLER()                                                               \
  do {                                                                                      \
    if (!::owl_test::poppler_available()) GTEST_SKIP() << "poppler-utils is not installed"; \
  } while (0)

namespace owl_test {

// Runs a program with its arguments; what it wrote on its standard output,
// or null when it could not run, failed or took longer than 30 seconds.
inline std::optional<std::string> run_tool(const std::vector<std::string>& argv) {
  const TempDir dir{"tool"};
  const fs::path out = dir / "out";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return std::nullopt;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return slurp(out);
}

inline bool poppler_available() {
  static const bool found = run_tool({"pdfinfo", "-v"}).has_value() || run_tool({"pdftotext", "-v"}).has_value();
  return found;
}

// The text of the document's pages as pdftotext -layout sets it, one
// entry per page, lines ended by '\n'.
inline std::vector<std::string> pdf_pages_text(const fs::path& pdf) {
  const auto text = run_tool({"pdftotext", "-layout", "-enc", "UTF-8", pdf.string(), "-"});
  std::vector<std::string> pages;
  if (!text) return pages;
  std::size_t from = 0;
  for (std::size_t ff; (ff = text->find('\f', from)) != std::string::npos; from = ff + 1)
    pages.push_back(text->substr(from, ff - from));
  if (from < text->size()) pages.push_back(text->substr(from));
  return pages;
}

// The words of each page where they stand on the printer's grid: row and
// column from 0, counted from the half-inch margins at the top left, in
// cells as wide as the words' characters (ten to the inch at full size) and
// 10/6 of that high (six rows to the inch). The pages come back as rows of
// text (UTF-8), blanks between the words, as a text printer would have put
// them: compare them with the same job printed to a file.
inline std::vector<std::vector<std::string>> pdf_text_rows(const fs::path& pdf, double margin = 36) {
  std::vector<std::vector<std::string>> pages;
  const auto html = run_tool({"pdftotext", "-bbox", "-enc", "UTF-8", pdf.string(), "-"});
  if (!html) return pages;
  struct Word {
    double x0, y0, x1, y1;
    std::string text;
  };
  const auto number = [](const std::string& line, const char* key) {
    const auto at = line.find(std::string(key) + "=\"");
    return at == std::string::npos ? 0.0 : std::stod(line.substr(at + std::string(key).size() + 2));
  };
  const auto unescape = [](std::string t) {
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
      for (auto p = t.find(from); p != std::string::npos; p = t.find(from, p + 1)) t.replace(p, std::string(from).size(), to);
    return t;
  };
  const auto characters = [](const std::string& utf8) {
    std::size_t n = 0;
    for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
  };
  const auto utf8_prefix = [](const std::string& utf8, std::size_t chars) {
    std::size_t i = 0;
    for (std::size_t n = 0; i < utf8.size(); ++i)
      if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && n++ == chars) break;
    return i;
  };
  std::vector<std::vector<Word>> words;
  std::istringstream lines(*html);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("<page ") != std::string::npos) words.emplace_back();
    const auto open = line.find("<word ");
    if (open == std::string::npos || words.empty()) continue;
    const auto text_at = line.find('>', open) + 1;
    const auto close = line.find("</word>", text_at);
    words.back().push_back({number(line, "xMin"), number(line, "yMin"), number(line, "xMax"), number(line, "yMax"),
                            unescape(line.substr(text_at, close - text_at))});
  }
  for (const auto& page : words) {
    std::vector<std::string> rows;
    // A row of cells of UTF-8 characters, as wide as one cell each.
    std::vector<std::vector<std::string>> cells;
    for (const Word& w : page) {
      const std::size_t n = characters(w.text);
      if (n == 0) continue;
      const double cell_width = (w.x1 - w.x0) / static_cast<double>(n);
      const double cell_height = cell_width * 10 / 6;
      const auto row = static_cast<std::size_t>(((w.y0 + w.y1) / 2 - margin) / cell_height);
      auto col = static_cast<std::size_t>((w.x0 - margin) / cell_width + 0.5);
      if (cells.size() <= row) cells.resize(row + 1);
      auto& r = cells[row];
      std::string rest = w.text;
      while (!rest.empty()) {
        const std::size_t len = utf8_prefix(rest, 1);
        if (r.size() <= col) r.resize(col + 1, " ");
        r[col++] = rest.substr(0, len);
        rest.erase(0, len);
      }
    }
    for (const auto& r : cells) {
      std::string text;
      for (const auto& c : r) text += c;
      rows.push_back(text);
    }
    pages.push_back(rows);
  }
  return pages;
}

// pdfinfo's fields ("Pages", "Title", "Page size" ...), values trimmed.
inline std::map<std::string, std::string> pdf_info(const fs::path& pdf) {
  std::map<std::string, std::string> fields;
  const auto text = run_tool({"pdfinfo", pdf.string()});
  if (!text) return fields;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const auto value = line.find_first_not_of(' ', colon + 1);
    fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
  }
  return fields;
}

// The names of the fonts the document uses (pdffonts), one per line.
inline std::string pdf_fonts(const fs::path& pdf) { return run_tool({"pdffonts", pdf.string()}).value_or(""); }

// One page as 8-bit grey pixels, 0 black to 255 white.
struct PageImage {
  int width = 0;
  int height = 0;
  double dpi = 72;
  std::vector<std::uint8_t> pixels;

  // The pixel at a point of the page given in points (1/72 inch).
  int at(double x_pt, double y_pt) const {
    const int x = static_cast<int>(x_pt * dpi / 72);
    const int y = static_cast<int>(y_pt * dpi / 72);
    if (x < 0 || y < 0 || x >= width || y >= height) return 255;
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
  // Ink within half a point of the point, in any direction.
  bool dark(double x_pt, double y_pt) const {
    for (double dy = -0.5; dy <= 0.5; dy += 0.25)
      for (double dx = -0.5; dx <= 0.5; dx += 0.25)
        if (at(x_pt + dx, y_pt + dy) < 128) return true;
    return false;
  }
};

inline PageImage pdf_page_image(const fs::path& pdf, int page, int dpi) {
  PageImage image;
  const TempDir dir{"page"};
  const fs::path stem = dir / "page";
  const std::string p = std::to_string(page);
  if (!run_tool({"pdftoppm", "-gray", "-r", std::to_string(dpi), "-f", p, "-l", p, "-singlefile", pdf.string(),
                 stem.string()}))
    return image;
  const std::string pgm = slurp(stem.string() + ".pgm");
  // "P5\n<width> <height>\n255\n" and the pixels.
  std::istringstream head(pgm);
  std::string magic;
  int max = 0;
  head >> magic >> image.width >> image.height >> max;
  if (magic != "P5" || max != 255) return PageImage{};
  const auto start = static_cast<std::size_t>(head.tellg()) + 1;
  image.pixels.assign(pgm.begin() + static_cast<std::ptrdiff_t>(start), pgm.end());
  image.dpi = dpi;
  if (image.pixels.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
    return PageImage{};
  return image;
}

// The images of the document as pdfimages -list gives them.
struct PdfImage {
  int page = 0;
  int width = 0, height = 0;  // in pixels
  std::string encoding;       // "jpeg", "image" (flate) ...
  std::string colour;         // "rgb", "gray" ...
  int x_ppi = 0, y_ppi = 0;   // pixels to the inch as placed: the same both ways when undistorted
};
inline std::vector<PdfImage> pdf_images(const fs::path& pdf) {
  std::vector<PdfImage> images;
  const auto text = run_tool({"pdfimages", "-list", pdf.string()});
  if (!text) return images;
  std::istringstream lines(*text);
  std::string line;
  std::getline(lines, line);  // the heading and its rule
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    PdfImage i;
    std::string num, type, comp, bpc, interp, object, id, size, ratio;
    f >> i.page >> num >> type >> i.width >> i.height >> i.colour >> comp >> bpc >> i.encoding >> interp >> object >>
        id >> i.x_ppi >> i.y_ppi;
    if (f) images.push_back(i);
  }
  return images;
}

// The bytes of the document's JPEG images, as they are in it.
inline std::vector<std::string> pdf_jpeg_streams(const fs::path& pdf) {
  std::vector<std::string> out;
  const TempDir dir{"images"};
  if (!run_tool({"pdfimages", "-j", pdf.string(), (dir / "image").string()})) return out;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (e.path().extension() == ".jpg") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) out.push_back(slurp(f));
  return out;
}

// The document's outline from qpdf's JSON: a line per bookmark, "title
// -> page", its children indented under it by two blanks.
inline std::vector<std::string> pdf_outline(const fs::path& pdf) {
  std::vector<std::string> out;
  const auto text = run_tool({"qpdf", "--json", "--json-key=outlines", pdf.string()});
  if (!text) return out;
  const nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.contains("outlines")) return out;
  const std::function<void(const nlohmann::json&, const std::string&)> walk = [&](const nlohmann::json& list,
                                                                                  const std::string& indent) {
    for (const auto& o : list) {
      const auto page = o.value("destpageposfrom1", nlohmann::json());
      out.push_back(indent + o.value("title", std::string()) + " -> " + (page.is_number() ? page.dump() : "?"));
      if (o.contains("kids")) walk(o["kids"], indent + "  ");
    }
  };
  walk(j["outlines"], "");
  return out;
}

}  // namespace owl_test
