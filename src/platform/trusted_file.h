#pragma once
// What the programs run or obey (the settings, print scripts, printer
// definitions, programs) must come from files that no one else can change,
// the way ssh refuses an authorized_keys that others may write. A file is
// trusted when it, and every directory on its way from its drive's root
// (through links, to wherever they lead), belongs to root, to the user
// running the program or to the installation's owner (the owner of the
// drive's root), and no one else may write it: not its group (unless the
// group is its owner's own, with no other member), not everyone. A
// directory that everyone may write but whose sticky bit keeps them from
// taking away what they do not own (/tmp) is passed through.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform::trusted {

// One place where others can change what is read.
struct Loose {
  std::filesystem::path path;  // the file or directory
  std::string owner;           // its owner's name
  std::string why;             // "the group staff may write it", "it belongs to bob"
  // What mends it, each to be followed by the path: "chmod g-w" (for its
  // owner to run), "chown alice" (for root).
  std::vector<std::string> commands;
  // The commands with the path, joined: "chmod g-w /srv/reviews/PAK".
  std::string fix() const;
};

// Every such place on the way to file, from root down (root itself
// included); empty when the file is trusted, or is not there.
std::vector<Loose> loose_places(const std::filesystem::path& file, const std::filesystem::path& root);

// The same for a DOS path, from its drive's root.
std::vector<Loose> loose_places(std::string_view dos_path);

// "C:\PAK\OWL-A.PAK is not used, as others can change it:
// /srv/r/PAK/OWL-A.PAK: the group staff may write it (to mend it: chmod
// g-w /srv/r/PAK/OWL-A.PAK)" for what names the file, with the places
// loose_places found.
std::string refusal(std::string_view what, const std::vector<Loose>& places);

// A host path as one word for the shell (quoted when it needs it).
std::string shell_word(const std::filesystem::path& path);

}  // namespace platform::trusted
