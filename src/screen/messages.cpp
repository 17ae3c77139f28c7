/*
 * Shows messages on the screen, provides memory and scratch buffers with their failure exits, and
 * claims files shared on a network drive. A buffer that does not fit leads to a ProgramExit, which
 * may first run the installed save hooks. A claim pairs the hidden attribute with a lock, so
 * claim_file() and release_file() have to deal with both.
 */
#include "screen/messages.h"

#include <cstdio>
#include <new>

#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/dos_locks.h"
#include "platform/program_exit.h"

namespace ascii = platform::ascii;

namespace screen {

void show_message(Screen& screen, int row, int col, std::string_view text) {
  screen.write_text(row, col, text, kColourMessage);
}

void blank_message(Screen& screen, int row, int col, int count) {
  if (count > 0) screen.write_text(row, col, std::string(static_cast<std::size_t>(count), ' '), kColourBackground);
}

// blanks is the width cleared before the text is written; it must not be negative, as the cast
// would turn it into a huge length. A key already pushed back counts as the answer, since
// get_key() reads the stack first.
void message_and_wait(Screen& screen, std::string_view text, int blanks) {
  screen.save_window(kStatusRow, 0, kStatusRow, 79);
  screen.write_text(kStatusRow, 0, std::string(static_cast<std::size_t>(blanks), ' '), kColourMessage);
  screen.write_text(kStatusRow, 0, text, kColourMessage);
  screen.keys().get_key();
  screen.restore_window(kStatusRow, 0, kStatusRow, 79);
}

std::vector<char> Memory::allocate(std::size_t size) {
  // With a limit of 100 and 60 bytes handed out, a request for 50 fails because 60 exceeds 100 -
  // 50.
  if (limit_ && (size > *limit_ || allocated_ > *limit_ - size)) memory_failure(size);
  try {
    std::vector<char> buffer(size, '\0');
    allocated_ += size;
    return buffer;
  } catch (const std::bad_alloc&) {
    memory_failure(size);
  }
}

void Memory::free_and_clear(std::vector<char>& buffer) {
  buffer.clear();
  buffer.shrink_to_fit();
}

void Memory::run_save(const std::function<void()>& save) {
  if (save) save();
}

void Memory::memory_failure(std::size_t size) {
  char text[96];
  std::snprintf(text, sizeof text, "\a\r\nMemory allocation error.\r\nmalloc()=%u, size=%d\n", 0u,
                static_cast<int>(size));
  if (form_entry_active_ && !failing_) {
    failing_ = true;
    run_save(saves_.addendum);
    run_save(saves_.report_with_prompt);
  }
  throw platform::ProgramExit{kExitCode, text};
}

char* Memory::scratch_allocate(int size) {
  // The room left is found by subtraction, so a huge size cannot overflow a sum.
  if (size < 0 || size > kScratchBytes - scratch_next_) scratch_failure(size);
  char* p = scratch_.data() + scratch_next_;
  scratch_next_ += size;
  // Only the first byte is cleared, which makes the block an empty string. A block of size 0 may
  // start at the very end of the area, so nothing is written for it.
  if (size > 0) *p = '\0';
  return p;
}

// Frees the block at p together with everything allocated after it: with blocks at 0, 10 and 30,
// releasing the one at 10 makes 10 the next free offset. A pointer outside the used part is
// ignored.
void Memory::scratch_release(const char* p) {
  const char* base = scratch_.data();
  if (p >= base && p < base + scratch_next_) scratch_next_ = static_cast<int>(p - base);
}

void Memory::scratch_failure(int size) {
  char text[96];
  std::snprintf(text, sizeof text, "\a\r\nBuffer allocation error.\r\nget_buf()=%u, size=%d\n",
                static_cast<unsigned>(scratch_free()), size);
  if (!failing_) {
    failing_ = true;
    run_save(saves_.report_once);
    run_save(saves_.addendum);
  }
  throw platform::ProgramExit{kExitCode, text};
}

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
  // Other errors are tried again at once, up to ten times, since another station may hold the file
  // only for a moment.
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
  // A claim that could not be marked must not leave its lock behind, or other stations would find
  // the file taken.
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
  // The lock goes even when the attribute could not be cleared; where locks work, the mark left
  // behind then counts as stale at the next claim.
  dos::drop_claim(full_path);
  return cleared ? 1 : 0;
}

}  // namespace screen
