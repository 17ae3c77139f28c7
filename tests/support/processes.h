#pragma once
// Processes of an end-to-end test: the program a launcher runs.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace owl_test {

// A live child of the process (the program running under a launcher); 0
// when there is none.
inline int child_of(int parent) {
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto paren = line.rfind(')');
    if (paren == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    if (std::sscanf(line.c_str() + paren + 1, " %c %d", &state, &ppid) == 2 && ppid == parent && state != 'Z')
      return std::stoi(name);
  }
  return 0;
}

}  // namespace owl_test
