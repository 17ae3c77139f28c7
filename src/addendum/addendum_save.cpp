/*
 * Turns the store's lines into the bytes of one file and brings them to disk, asking the user when
 * that fails. Each pass of the loop builds the bytes, deletes the file if they hold no text,
 * checks the room and then writes. A retry starts a whole new pass, and only a return ends the
 * loop.
 */
#include "addendum/addendum_save.h"

#include <string>

#include "addendum/addendum_store.h"
#include "form/report_file.h"
#include "dos/dos.h"
#include "dos/dos_locks.h"
#include "screen/messages.h"

namespace addendum {

bool save_addendum_prompting(AddendumStore& store, screen::Screen& screen) {
  namespace dos = platform::dos;
  const std::string path = store.files().report;
  // Read only: the report's save has said so already.
  if (path.empty() || store.read_only()) return false;
  for (;;) {
    bool any_text = false;
    const std::string bytes = store.file_bytes(any_text);
    if (!any_text) {  // no text is no file
      const AddendumStore::WriteResult removed = store.remove_file();
      if (removed == AddendumStore::WriteResult::kInUse) screen::message_and_wait(screen, dos::in_use_message(path));
      return removed == AddendumStore::WriteResult::kWritten;
    }
    // Checked before the write, so that a disk known to be too small is never written to.
    if (form::free_space_for(path) < bytes.size()) {
      if (!form::retry_after_disk_full(screen)) return false;
      continue;
    }
    switch (store.write_file(bytes)) {
      case AddendumStore::WriteResult::kWritten: return true;
      case AddendumStore::WriteResult::kNotCreated: return false;
      case AddendumStore::WriteResult::kInUse:
        screen::message_and_wait(screen, dos::in_use_message(path));
        return false;
      case AddendumStore::WriteResult::kFailed: break;
    }
    // The write got past creating the file and then failed; the DOS error picks which of the two
    // questions is asked.
    const bool retry = dos::last_error() == dos::kDiskFull ? form::retry_after_disk_full(screen)
                                                           : form::retry_after_write_error(screen, path);
    if (!retry) return false;
  }
}

}  // namespace addendum
