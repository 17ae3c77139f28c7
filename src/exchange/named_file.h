#pragma once
// A file named on the command line by a host path. One inside the
// installation (below the directory of one of its drives) is read and
// written through the DOS file layer under its DOS name, as every file
// there is; one elsewhere directly. Either way a file written is replaced
// only once it has been written completely.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace exchange {

// The DOS path of a host path below a drive's directory ("C:\OUTPUT\X.JSN"),
// or none when it lies outside every drive. A name there that is no DOS
// name (more than eight letters, a longer extension) gives an empty text.
std::optional<std::string> dos_path_of(const std::filesystem::path& host_path);

// The whole file; none with the reason in why.
std::optional<std::string> read_named_file(const std::filesystem::path& path, std::string& why);

class NamedFileWriter {
 public:
  // Starts writing; ok() says whether that could begin (why() then says
  // why not).
  explicit NamedFileWriter(const std::filesystem::path& path);
  ~NamedFileWriter();
  NamedFileWriter(const NamedFileWriter&) = delete;
  NamedFileWriter& operator=(const NamedFileWriter&) = delete;

  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }
  bool write(std::string_view bytes);
  // Puts the file in place; false (and why()) when it cannot be.
  bool commit();

 private:
  void fail(std::string why);

  std::filesystem::path path_;
  std::unique_ptr<platform::dos::SafeWriter> dos_;
  int fd_ = -1;
  std::string temp_;
  bool ok_ = false;
  std::string why_;
};

}  // namespace exchange
