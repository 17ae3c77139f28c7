#pragma once
// The 4096-byte scratch area: a stack-like allocation that report loading
// and saving, the field rules and the calculator share.
#include <array>

namespace screen {

class ScratchArea {
 public:
  static constexpr int kScratchBytes = 4096;

  ScratchArea() = default;
  virtual ~ScratchArea() = default;
  ScratchArea(const ScratchArea&) = delete;
  ScratchArea& operator=(const ScratchArea&) = delete;

  // size bytes inside the area; the first returned byte is set to 0. A
  // size that does not fit ends the run (scratch_failure).
  char* scratch_allocate(int size);
  // Returns everything from p on to the free part when p lies inside the
  // used part; otherwise nothing changes.
  void scratch_release(const char* p);
  void scratch_reset() { scratch_next_ = 0; }
  int scratch_free() const { return kScratchBytes - scratch_next_; }
  // The whole area (report loading and saving use it as their buffer).
  char* scratch_area() { return scratch_.data(); }

 protected:
  // What a size that does not fit does: it ends the run.
  [[noreturn]] virtual void scratch_failure(int size) = 0;

 private:
  std::array<char, kScratchBytes> scratch_{};
  int scratch_next_ = 0;
};

}  // namespace screen
