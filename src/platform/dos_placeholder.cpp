// Placeholder until the drive layer lands: the current host directory is C:\.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/dos.h"
#include "platform/host_env.h"
#include "platform/programs.h"

namespace platform::dos {
struct File::Impl {
  std::FILE* f = nullptr;
};
namespace {
int g_error = 0;
char g_drive = 'C';
}  // namespace
int last_error() { return g_error; }
void set_last_error(int e) { g_error = e; }
char current_drive() { return g_drive; }
bool is_remote_drive(char) { return false; }
bool set_current_drive(char l) {
  g_drive = l;
  return true;
}
std::string getcwd() { return std::string(1, g_drive) + ":\\"; }
File::File() = default;
File::~File() { close(); }
File::File(File&& o) noexcept : impl_(std::move(o.impl_)) {}
File& File::operator=(File&& o) noexcept {
  // The held file must be closed before impl_ is replaced, because destroying an Impl does not
  // close its stream.
  close();
  impl_ = std::move(o.impl_);
  return *this;
}
bool File::open(std::string_view p, Mode m) {
  close();
  std::string path(p);
  if (path.size() > 2 && path[1] == ':') path.erase(0, 2);
  for (auto& c : path)
    if (c == '\\') c = '/';
  if (!path.empty() && path[0] == '/') path.erase(0, 1);
  if (path.empty()) path = ".";
  const char* mode = m == Mode::kRead ? "rb" : m == Mode::kWrite ? "wb" : m == Mode::kAppend ? "ab" : "r+b";
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (!f) {
    // The cause is not examined: a failed open of whatever kind is recorded as kFileNotFound.
    g_error = kFileNotFound;
    return false;
  }
  impl_ = std::make_unique<Impl>();
  impl_->f = f;
  return true;
}
bool File::is_open() const { return impl_ && impl_->f; }
bool File::is_device() const { return false; }
std::size_t File::read(void* b, std::size_t n) { return is_open() ? std::fread(b, 1, n, impl_->f) : 0; }
std::size_t File::write(const void* b, std::size_t n) { return is_open() ? std::fwrite(b, 1, n, impl_->f) : 0; }
int File::get() { return is_open() ? std::fgetc(impl_->f) : -1; }
bool File::seek(std::int64_t o, int w) { return is_open() && std::fseek(impl_->f, static_cast<long>(o), w) == 0; }
std::int64_t File::tell() const { return is_open() ? std::ftell(impl_->f) : -1; }
std::optional<std::uint32_t> File::size() const {
  if (!is_open()) return std::nullopt;
  // The length is found by moving to the end, so the position is noted first and put back
  // afterwards.
  const long here = std::ftell(impl_->f);
  std::fseek(impl_->f, 0, SEEK_END);
  const long end = std::ftell(impl_->f);
  std::fseek(impl_->f, here, SEEK_SET);
  return static_cast<std::uint32_t>(end);
}
bool File::eof() const { return !is_open() || std::feof(impl_->f); }
// Nothing left to read gives nullopt, while a blank line gives an empty string. Carriage returns
// are dropped and do not count towards max; on reaching max, the rest of the line stays for the
// next call.
std::optional<std::string> File::read_line(std::size_t max) {
  if (!is_open()) return std::nullopt;
  std::string s;
  int c;
  while ((c = std::fgetc(impl_->f)) != EOF) {
    if (c == '\n') return s;
    if (c == '\r') continue;
    s += static_cast<char>(c);
    if (s.size() >= max) return s;
  }
  if (s.empty()) return std::nullopt;
  return s;
}
bool File::sync() { return is_open() && std::fflush(impl_->f) == 0; }
bool File::close() {
  // Closing an unopened file counts as success, so open, the move assignment and the destructor
  // can call this unconditionally.
  if (!is_open()) return true;
  const bool ok = std::fclose(impl_->f) == 0;
  impl_.reset();
  return ok;
}
}  // namespace platform::dos

namespace platform {
void load_machine_from_environment() {}
void export_machine_to_environment() {}
}  // namespace platform
