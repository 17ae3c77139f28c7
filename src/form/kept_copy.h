#pragma once
// Copies of a review's files kept before anything writes over them: a
// report that cannot be read (NAME.OWX) and an addendum longer than the
// store holds (NAME.OWY) lie beside the file, named by the module
// extension with its last letter replaced. When that name is taken by
// other bytes, the copies are numbered: the extension becomes the letter
// and two digits (NAME.X01 ... NAME.X99). Bytes kept once are not kept
// again.
#include <optional>
#include <string>
#include <string_view>

namespace form {

inline constexpr char kDamagedReportLetter = 'X';
inline constexpr char kLongAddendumLetter = 'Y';

// The n-th name for a kept copy of the file (0: NAME.OWX, then NAME.X01 ...).
std::string kept_copy_name(std::string_view dos_path, std::string_view module_extension, char letter, int n);

// Writes the bytes as the first such copy that is free (or finds them kept
// already) and returns its DOS path; null when every name is taken or the
// copy cannot be written. The copy lets no one read or write it whom the
// file at dos_path does not let. Callers read the bytes with the limit of
// the file's format, so that no copy is larger than such a file can be.
std::optional<std::string> keep_copy(std::string_view dos_path, std::string_view bytes,
                                     std::string_view module_extension, char letter);

}  // namespace form
