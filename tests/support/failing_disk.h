#pragma once
// The failing disk (support/fault_injection.cpp) under a unit test: the test
// runs once more, in a process of its own with the library loaded and the
// fault's variables set, and takes that run's verdict. Permissions refuse
// root nothing; the failing disk fails a call for anyone, so such a test
// runs in CI too, which runs as root.
//
//   TEST_F(DocumentFileTest, ...) {
//     if (!owl_test::on_failing_disk()) {
//       owl_test::run_on_failing_disk({{"OWL_FAULT_FILE", "DOCS/A-1-7.OWD"}, {"OWL_FAULT_CALLS", "rename"}});
//       return;
//     }
//     ... the test, the fault in place
//   }
//
// The test programs get the library's path as OWL_FAULT_LIBRARY.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/headless_run.h"

namespace owl_test {

inline constexpr const char* kOnFailingDiskVariable = "OWL_ON_FAILING_DISK";

// True in the run with the failing disk loaded.
inline bool on_failing_disk() {
  const char* on = std::getenv(kOnFailingDiskVariable);
  return on && std::string(on) == "1";
}

// Runs the current test again with the failing disk and the fault's
// variables (OWL_FAULT_FILE ...); the test fails with that run's output when
// it fails. Skipped under the address sanitizer, whose runtime must be the
// first library loaded.
inline void run_on_failing_disk(std::vector<std::pair<std::string, std::string>> fault) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's runtime must be loaded first";
#endif
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  fault.insert(fault.begin(), {{"LD_PRELOAD", OWL_FAULT_LIBRARY}, {kOnFailingDiskVariable, "1"}, {"GTEST_OUTPUT", ""}});
  const HeadlessRun run = run_headless({std::string(self, static_cast<std::size_t>(n)), "--gtest_filter=" + name},
                                       fault, std::chrono::seconds(60));
  ASSERT_TRUE(run.finished()) << name << " did not end on the failing disk\n" << run.out << run.err;
  EXPECT_EQ(*run.code, 0) << run.out << run.err;
  // The filter found the test, and the test ran to its end.
  EXPECT_NE(run.out.find("[       OK ] " + name), std::string::npos) << run.out << run.err;
}

}  // namespace owl_test
