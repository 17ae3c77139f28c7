// helpc: compiles the readable help page source into the help page file.
//   helpc SOURCE.txt FORM.HLP
// The format of the source is in text/help_source.h. Nothing is
// written when the source has an error; the file is replaced whole.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

#include "text/help_source.h"

namespace fs = std::filesystem;

namespace {

bool write_whole(const fs::path& target, const std::string& bytes) {
  const fs::path temp = target.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      std::error_code ec;
      fs::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) fs::remove(temp, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: helpc SOURCE.txt OUTPUT.HLP\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "helpc: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const auto compiled = platform::help::compile(text.str());
  if (!compiled.ok()) {
    for (const auto& e : compiled.errors) std::cerr << argv[1] << ": " << e << "\n";
    return 1;
  }
  const fs::path target = argv[2];
  if (target.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
  }
  if (!write_whole(target, platform::help::file_bytes(compiled.pages))) {
    std::cerr << "helpc: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
