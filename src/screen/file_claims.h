#pragma once
// Claims of the files that several stations share on a network drive.
#include <string_view>

namespace screen {

// Claim and release of a shared file (documents and scraps). On a drive
// the network check does not call shared, a claim is 1 when the file exists
// and 0 otherwise, and a release always 1 (when the file exists). On a
// shared drive the in-use mark is the file's hidden attribute, backed by a
// lock held while the file is claimed: a claim sets it (0 when another
// station holds it; a mark whose lock is free is stale and taken over), a
// release clears this station's mark.
int claim_file(std::string_view full_path);
int release_file(std::string_view full_path);

}  // namespace screen
