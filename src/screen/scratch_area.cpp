/*
 * Hands out a fixed array by moving one offset up and down, so releasing a block also frees those
 * allocated after it.
 */
#include "screen/scratch_area.h"

namespace screen {

char* ScratchArea::scratch_allocate(int size) {
  if (size < 0 || size > kScratchBytes - scratch_next_) scratch_failure(size);
  char* p = scratch_.data() + scratch_next_;
  scratch_next_ += size;
  // With the area full, a zero size returns the end address, which must not be written.
  if (size > 0) *p = '\0';
  return p;
}

void ScratchArea::scratch_release(const char* p) {
  const char* base = scratch_.data();
  if (p >= base && p < base + scratch_next_) scratch_next_ = static_cast<int>(p - base);
}

}  // namespace screen
