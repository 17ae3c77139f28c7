#include "addendum/addendum_save.h"

#include <string>

#include "addendum/addendum_store.h"
#include "form/report_file.h"
#include "platform/dos.h"

namespace addendum {

bool save_addendum_prompting(AddendumStore& store, screen::Screen& screen) {
  namespace dos = platform::dos;
  const std::string path = store.files().report;
  if (path.empty()) return false;
  for (;;) {
    bool any_text = false;
    const std::string bytes = store.file_bytes(any_text);
    if (!any_text) return store.save();  // no text is no file
    if (form::free_space_for(path) < bytes.size()) {
      if (!form::retry_after_disk_full(screen)) return false;
      continue;
    }
    switch (store.write_file(bytes)) {
      case AddendumStore::WriteResult::kWritten: return true;
      case AddendumStore::WriteResult::kNotCreated: return false;
      case AddendumStore::WriteResult::kFailed: break;
    }
    const bool retry = dos::last_error() == dos::kDiskFull ? form::retry_after_disk_full(screen)
                                                           : form::retry_after_write_error(screen, path);
    if (!retry) return false;
  }
}

}  // namespace addendum
