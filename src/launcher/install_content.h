#pragma once
// The files a new installation starts with (settings template, printer
// configuration, print scripts, help pages, template report), built into
// the launcher from the repository's install/ folder.
#include <string_view>
#include <vector>

namespace launcher {

struct ContentFile {
  std::string_view path;   // relative, '/'-separated, as in install/
  std::string_view bytes;
};

const std::vector<ContentFile>& install_content();

}  // namespace launcher
