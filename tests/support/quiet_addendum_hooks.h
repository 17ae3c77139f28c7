#pragma once
// Addendum editor hooks that do nothing: no ZAP, no report to save, nothing
// to import, no documents or blocks. For tests and benchmarks of the editor
// that do not reach those.
#include <cstdint>

#include "addendum/addendum_editor.h"

namespace owl_test {

class QuietAddendumHooks : public addendum::AddendumEditorHooks {
 public:
  bool zap_question() override { return false; }
  void save_report() override {}
  bool import_section(int, int&, int&) override { return false; }
  void insert_documents(std::uint16_t, int, int&, int&) override {}
  void block_command(addendum::BlockHost&) override {}
};

}  // namespace owl_test
