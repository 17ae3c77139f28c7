#pragma once
// Small files that belong to one user of the installation (the printer a
// reviewer chose, say), kept in a DOS directory of the installation under a
// host name that DOS never lists or opens: ".~KIND.USER", USER the login
// name (the user number when the name is not a plain one).
//
// Such a directory is shared with the other reviewers, any of whom may have
// put a file at that name: a file is read only when it is a regular file,
// reached through no link, owned by this user and no larger than asked; a
// write replaces whatever stands at the name with a file of this user's
// (written beside it, then renamed over it), or fails.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::dos {

// ".~printer.alice": the host name of this user's file of the kind.
std::string user_file_name(std::string_view kind);
// The file's bytes; null when there is none that passes the checks above.
std::optional<std::string> read_user_file(std::string_view dos_directory, std::string_view kind,
                                          std::size_t most);
// False when it could not be written (the directory is not there or not
// writable, another user's file at the name may not be replaced).
bool write_user_file(std::string_view dos_directory, std::string_view kind, std::string_view bytes);

}  // namespace platform::dos
