#pragma once
// A key script that several programs read as one stream (a headless chain
// under the launcher): how many of its keys have been taken so far, by
// whichever program. The environment block's file keeps the count
// (envblock.h); the headless back end skips the keys taken and counts the
// keys it takes (headless.h).
#include <cstdint>

namespace platform {

class KeysTaken {
 public:
  virtual ~KeysTaken() = default;

  virtual std::uint32_t keys_taken() const = 0;
  virtual void set_keys_taken(std::uint32_t n) = 0;
};

}  // namespace platform
