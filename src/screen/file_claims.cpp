#include "screen/file_claims.h"

#include <cstdint>

#include "dos/dos.h"
#include "dos/dos_locks.h"
#include "text/ascii.h"

namespace ascii = platform::ascii;

namespace screen {
namespace {

char drive_of(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return ascii::upper(path[0]);
  return platform::dos::current_drive();
}

constexpr int kOpenAttempts = 10;

// Opens the shared file for reading and writing as the claim and release
// do. 1: opened; 0: give up with 0; 2: give up with 1 (access denied, as
// for a read-only file, which nobody can mark).
int open_shared(platform::dos::File& f, std::string_view path) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (f.open(path, platform::dos::Mode::kReadWrite)) return 1;
    const int e = platform::dos::last_error();
    if (e == platform::dos::kAccessDenied) return 2;
    if (e == platform::dos::kFileNotFound) return 0;
  }
  return 0;
}

}  // namespace

int claim_file(std::string_view full_path) {
  namespace dos = platform::dos;
  if (!dos::network_drive_with_locks(drive_of(full_path))) return dos::exists(full_path) ? 1 : 0;
  dos::File f;
  const int opened = open_shared(f, full_path);
  if (opened != 1) return opened == 2 ? 1 : 0;
  const auto attributes = dos::get_attributes(full_path);
  f.close();
  if (!attributes) return 0;
  // The mark is backed by a lock held while the file is claimed: a mark
  // whose lock is free was left by a program that ended without letting go
  // (a crash), and the file is free.
  const dos::Claim claim = dos::take_claim(full_path);
  if (claim == dos::Claim::kElsewhere) return 0;
  if (*attributes & dos::kHidden) {
    if (claim == dos::Claim::kTaken) return 1;
    return 0;  // without locks the mark is all there is
  }
  if (dos::set_attributes(full_path, static_cast<std::uint8_t>(*attributes | dos::kHidden))) return 1;
  dos::drop_claim(full_path);
  return 0;
}

int release_file(std::string_view full_path) {
  namespace dos = platform::dos;
  if (!dos::network_drive_with_locks(drive_of(full_path))) return dos::exists(full_path) ? 1 : 0;
  dos::File f;
  const int opened = open_shared(f, full_path);
  if (opened != 1) return opened == 2 ? 1 : 0;
  const auto attributes = dos::get_attributes(full_path);
  f.close();
  if (!attributes) return 0;
  // Another station's mark stays where it is.
  if (dos::claimed_elsewhere(full_path)) return 0;
  const bool cleared =
      dos::set_attributes(full_path, static_cast<std::uint8_t>(*attributes & ~dos::kHidden));
  dos::drop_claim(full_path);
  return cleared ? 1 : 0;
}

}  // namespace screen
