#pragma once
// A case that must find the process's shared instances as the program starts them: cases run
// before it in the same process leave pictures, budgets and heaps behind, and some of what they
// leave is let go of on other threads while the next case runs. Such a case runs again, alone,
// in a process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/ChildProcess.h"

namespace testsupport {

/// In the test program: runs the current case again in a process of its own (`variables` set
/// there, "NAME=value ..."), checks that it ran to the end and passed, and answers true: the
/// caller returns. In that process: answers false, and the case goes on.
inline bool ranInAFreshProcess(const std::string& variables = "") {
  if (std::getenv("KD_TEST_FRESH_PROCESS")) return false;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  const std::filesystem::path report =
      std::filesystem::temp_directory_path() / ("fresh-process-" + std::to_string(::getpid()) + ".json");
  const int status = std::system(thisProgramAgain(name, report, "KD_TEST_FRESH_PROCESS=1 " + variables).c_str());
  EXPECT_EQ(status, 0) << name << " failed in its own process (its output is above)";
  EXPECT_TRUE(ranAndPassed(report)) << name << " did not run in its own process";
  std::filesystem::remove(report);
  return true;
}

}  // namespace testsupport
