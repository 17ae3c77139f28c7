// Checked allocation with its failure path, and the scratch area.
#include "screen/memory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/program_exit.h"

namespace {

// Records the order in which the failure hooks run, so a test can check both which saves happened
// and their sequence. The hooks capture this object's address, so it must neither move nor be
// destroyed while a Memory may still call them.
struct SaveLog {
  std::vector<std::string> calls;
  screen::Memory::FailureSaves hooks() {
    return {[this] { calls.push_back("addendum"); }, [this] { calls.push_back("report with prompt"); },
            [this] { calls.push_back("report once"); }};
  }
};

// Catches the exit and returns it by value, so the caller can check code and message. If f returns
// normally, the test is marked failed and a default ProgramExit comes back.
platform::ProgramExit exit_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const platform::ProgramExit& e) {
    return e;
  }
  ADD_FAILURE() << "the run did not end";
  return {};
}

TEST(Memory, AllocationsAreZeroedAndCounted) {
  screen::Memory m;
  std::vector<char> a = m.allocate(16);
  ASSERT_EQ(a.size(), 16u);
  for (char c : a) EXPECT_EQ(c, 0);
  // The returned vector is dropped at once, yet its 4 bytes stay in the count: 16 + 4 = 20.
  m.allocate(4);
  EXPECT_EQ(m.allocated_bytes(), 20u);
  screen::Memory::free_and_clear(a);
  EXPECT_TRUE(a.empty());
}

TEST(Memory, ExhaustedMemoryEndsTheRunWithCodeEight) {
  screen::Memory m;
  SaveLog log;
  m.set_failure_saves(log.hooks());
  m.set_allocation_limit(100);
  m.allocate(60);
  // The earlier 60 bytes still count, so 60 + 41 = 101 goes over the limit of 100.
  const auto e = exit_of([&] { m.allocate(41); });
  EXPECT_EQ(e.code, 8);
  EXPECT_EQ(e.message, "\a\r\nMemory allocation error.\r\nmalloc()=0, size=41\n");
  EXPECT_TRUE(log.calls.empty());  // form entry was not active: nothing to save
}

TEST(Memory, DuringFormEntryTheAddendumAndTheReportAreSavedFirst) {
  screen::Memory m;
  SaveLog log;
  m.set_failure_saves(log.hooks());
  m.set_form_entry_active(true);
  m.set_allocation_limit(10);
  EXPECT_EQ(exit_of([&] { m.allocate(11); }).code, 8);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"addendum", "report with prompt"}));
}

TEST(Memory, AFailureWhileSavingDoesNotStartTheSavesAgain) {
  screen::Memory m;
  int saves = 0;
  // The nested failure's exit is the one that gets out, which is why the message says size=1000
  // and not 20.
  m.set_failure_saves({[&] {
                         ++saves;
                         m.allocate(1000);  // runs out again inside the save
                       },
                       nullptr, nullptr});
  m.set_form_entry_active(true);
  m.set_allocation_limit(10);
  const auto e = exit_of([&] { m.allocate(20); });
  EXPECT_EQ(e.code, 8);
  EXPECT_EQ(e.message, "\a\r\nMemory allocation error.\r\nmalloc()=0, size=1000\n");
  EXPECT_EQ(saves, 1);
}

// ---- scratch area ----

TEST(Scratch, AllocationIsStackLike) {
  screen::Memory m;
  char* a = m.scratch_allocate(100);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, m.scratch_area());
  EXPECT_EQ(*a, '\0');
  EXPECT_EQ(m.scratch_free(), 3996);
  a[5] = 'q';
  char* b = m.scratch_allocate(50);
  EXPECT_EQ(b, a + 100);
  // Here 100 + 50 = 150 bytes are used, and b + 60 is offset 160, so 4096 - 150 = 3946 stay free.
  m.scratch_release(b + 60);  // beyond the used part: nothing changes
  EXPECT_EQ(m.scratch_free(), 3946);
  m.scratch_release(b);
  EXPECT_EQ(m.scratch_free(), 3996);
  // A release point need not be the start of a block: cutting back to offset 10 leaves 4086 free.
  m.scratch_release(a + 10);
  EXPECT_EQ(m.scratch_free(), 4086);
  m.scratch_reset();
  EXPECT_EQ(m.scratch_free(), 4096);
  EXPECT_EQ(m.scratch_allocate(4096), m.scratch_area());
  EXPECT_EQ(m.scratch_free(), 0);
}

TEST(Scratch, OverflowSavesTheReportAndAddendumAndEndsWithCodeEight) {
  screen::Memory m;
  SaveLog log;
  m.set_failure_saves(log.hooks());
  m.scratch_allocate(4000);
  // Only 4096 - 4000 = 96 bytes are left, the figure the message gives as get_buf().
  const auto e = exit_of([&] { m.scratch_allocate(100); });
  EXPECT_EQ(e.code, 8);
  EXPECT_EQ(e.message, "\a\r\nBuffer allocation error.\r\nget_buf()=96, size=100\n");
  // The scratch path saves whether or not form entry is active.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"report once", "addendum"}));
}

}  // namespace
