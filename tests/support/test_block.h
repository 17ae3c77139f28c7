#pragma once
// The launcher's environment block for tests: a block in memory that is the
// program's link while it lives (from construction, or from link()), and
// setters for the entries a test needs, to be chained:
//
//   owl_test::TestBlock block_;
//   block_.module().path(platform::DOCPATH, "\\DOCS\\").colours([](int c) { return 0x10 + c; });
//
// standard() writes what a new installation's settings give the programs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "dos/envblock.h"
#include "screen/screen.h"

namespace owl_test {

class TestBlock {
 public:
  enum Link { kLinked, kUnlinked };

  explicit TestBlock(Link link = kLinked) : block_(platform::EnvironmentBlock::in_memory()) {
    if (link == kLinked) this->link();
  }
  // A block that was the link leaves the program without one.
  ~TestBlock() {
    if (linked_) platform::set_block_link(nullptr);
  }
  TestBlock(const TestBlock&) = delete;
  TestBlock& operator=(const TestBlock&) = delete;

  void link() {
    platform::set_block_link(block_.get());
    linked_ = true;
  }

  platform::EnvironmentBlock* get() const { return block_.get(); }
  platform::EnvironmentBlock* operator->() const { return block_.get(); }
  platform::EnvironmentBlock& operator*() const { return *block_; }

  // The marker and the logon byte the launcher leaves for both programs.
  TestBlock& marked() { return marker().logon(); }
  TestBlock& marker(std::uint8_t value = platform::block::kMarkerValue) {
    block_->at(platform::block::kMarker) = value;
    return *this;
  }
  TestBlock& logon(std::uint8_t value = platform::block::kLogonValue) {
    block_->at(platform::block::kLogon) = value;
    return *this;
  }
  TestBlock& module(std::string_view extension = "OWL") {
    return setting_text(platform::settings::kModuleExtension, 4, extension);
  }
  // Path table entry k (platform::DATPATH ...): its drive and directory.
  TestBlock& path(int k, std::string_view dir, std::string_view drive = "C:") {
    setting_text(platform::settings::path_drive(k), platform::settings::kDriveBytes, drive);
    return setting_text(platform::settings::path_dir(k), platform::settings::kDirBytes, dir);
  }
  // Program table entry j (0 the suite, 1 the form program, 2 the print
  // program): drive, directory and file name.
  TestBlock& program(int j, std::string_view dir, std::string_view name = "", std::string_view drive = "C:") {
    setting_text(platform::settings::program_drive(j), platform::settings::kDriveBytes, drive);
    setting_text(platform::settings::program_dir(j), platform::settings::kDirBytes, dir);
    return setting_text(platform::settings::program_name(j), platform::settings::kProgramNameBytes, name);
  }
  // Attribute attribute(c) for each colour number c.
  template <class F>
  TestBlock& colours(F attribute) {
    for (int c = 0; c < 16; ++c)
      block_->setting(platform::settings::kColourTable + c) = static_cast<std::uint8_t>(attribute(c));
    return *this;
  }
  // The colours the programs use without a block.
  TestBlock& default_colours() {
    return colours([](int c) { return screen::default_colour_table()[static_cast<std::size_t>(c)]; });
  }
  TestBlock& insert_mode(bool on = true) { return setting(platform::settings::kInsertMode, on ? 1 : 0); }
  // How zero is shown for zero entry n.
  TestBlock& zero_text(int n, std::string_view text) {
    return setting_text(platform::settings::zero_entry(n), 8, text);
  }
  TestBlock& setting(int offset, std::uint8_t value) {
    block_->setting(offset) = value;
    return *this;
  }
  TestBlock& setting_text(int offset, int width, std::string_view text) {
    block_->set_setting_text(offset, width, text);
    return *this;
  }

  // A new installation on drive C: as the launcher fills the block from its
  // settings: the marker and logon byte, module OWL, the eleven path table
  // entries, and the suite, form and print programs in C:\PROGRAMS.
  TestBlock& standard() {
    static constexpr const char* kDirs[platform::settings::kPathCount] = {
        "\\", "\\DATA\\", "\\DEFAULTS\\", "\\DOCS\\", "\\SKETCH\\", "\\ADDENDA\\",
        "\\TEXT\\", "\\PAK\\", "\\COM\\", "\\COPY\\", "\\ARCHIVE\\"};
    marked().module();
    for (int k = 0; k < platform::settings::kPathCount; ++k) path(k, kDirs[k]);
    return program(0, "\\PROGRAMS\\").program(1, "\\PROGRAMS\\", "OWL.EXE").program(2, "\\PROGRAMS\\", "POWL.EXE");
  }

 private:
  std::unique_ptr<platform::EnvironmentBlock> block_;
  bool linked_ = false;
};

}  // namespace owl_test
