#pragma once
// What stands behind the PC's screen and keyboard: a real terminal or a
// headless script. Core code never talks to a back end directly; it writes
// video memory and reads keys through machine.h, which flushes the screen
// to the back end whenever the program waits for input.
#include <cstdint>

#include "platform/bios_keys.h"
#include "platform/video.h"

namespace platform {

class Backend {
 public:
  virtual ~Backend() = default;

  // Shows the video memory image (only what changed needs to travel).
  virtual void present(const VideoMemory& video) = 0;
  // True when a key is waiting (or a mouse event, or the mark of a pasted
  // character that was dropped: see KeyEvent); never blocks.
  virtual bool key_ready() = 0;
  // True when a key is among the waiting events: mouse events and marks
  // before it are looked past, not taken.
  virtual bool keyboard_key_ready() { return key_ready(); }
  // Waits for the next event and returns its BIOS pair. A headless back end
  // that has run out of keys throws ProgramExit{kOutOfKeysExitCode, ...}.
  virtual BiosKey wait_key() = 0;
  // Waits until an event is waiting (true) or the descriptor can be read
  // (false), whichever comes first, taking nothing. A back end that cannot
  // wait on both says true at once: the event read next then waits alone.
  virtual bool wait_event_or(int fd) {
    (void)fd;
    return true;
  }
  // All of the event wait_key returned last: whether it was pasted, and the
  // cell of a mouse event. A back end without pastes and mice says neither.
  virtual KeyEvent last_event() const { return {}; }
  // False when no key can ever come (a headless script used up): the exit
  // routine then does not wait for RETURN.
  virtual bool keys_can_come() = 0;
  // True when the keys come from a script, all of them waiting from the
  // start, rather than from someone typing them as the program goes.
  virtual bool keys_scripted() const { return false; }
  // A scripted back end's next key, without taking it (mouse events and
  // marks before it are looked past); 0 when none is left.
  virtual BiosKey next_key() { return 0; }
  virtual void bell() = 0;
  // Around a child program: give the terminal back, then take it again and
  // repaint.
  virtual void suspend() {}
  virtual void resume() {}
  // Ends the back end's use of the terminal (restores the host screen).
  virtual void shutdown() {}
};

}  // namespace platform
