/*
 * Keeps bytes under the first name that is free or already holds the same bytes. keep_copy tries
 * the names from kept_copy_name in order, and passes over a file with other contents without
 * changing it.
 */
#include "form/kept_copy.h"

#include "form/report_file.h"
#include "dos/dos.h"

namespace form {
namespace {

constexpr int kMostCopies = 99;

}  // namespace

std::string kept_copy_name(std::string_view dos_path, std::string_view module_extension, char letter, int n) {
  const std::string first = companion_name(dos_path, module_extension, letter);
  if (n == 0) return first;
  // The remainder keeps the number to two digits: letter X with n = 7 gives the extension X07.
  const int number = n % 100;
  const char ext[] = {letter, static_cast<char>('0' + number / 10), static_cast<char>('0' + number % 10), '\0'};
  return first.substr(0, first.rfind('.') + 1) + ext;
}

std::optional<std::string> keep_copy(std::string_view dos_path, std::string_view bytes,
                                     std::string_view module_extension, char letter) {
  namespace dos = platform::dos;
  for (int n = 0; n <= kMostCopies; ++n) {
    const std::string name = kept_copy_name(dos_path, module_extension, letter, n);
    if (dos::exists(name)) {
      if (dos::read_file(name, bytes.size()) == bytes) return name;
      continue;
    }
    dos::SafeWriter writer(name);
    if (!writer.ok()) return std::nullopt;
    // As private as what it copies.
    writer.made_from(dos_path);
    if (!writer.file().write(bytes) || !writer.commit()) return std::nullopt;
    return name;
  }
  // All 100 names, the plain one and 99 numbered ones, hold other bytes.
  return std::nullopt;
}

}  // namespace form
