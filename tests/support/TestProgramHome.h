// Test fixture of a whole test program whose code reads the settings: a
// fresh writable folder and one demo sandbox, with the writable folder and
// the three server addresses pointed at them. Made once, before anything
// opens the store (the store opens its working database in the writable
// folder on first use). Owned by the test program's environment; the
// destructor stops the sandbox and removes the folder. One thread only.
#pragma once

#include <memory>
#include <string>

#include "tests/support/SandboxProcess.h"

namespace sandbox_support {

class TestProgramHome {
 public:
  // Makes the folder "/tmp/<prefix>_XXXXXX", sets it as the writable folder,
  // starts the sandbox ("demo", seed 1) and sets its addresses. Throws
  // std::runtime_error when the folder or the sandbox cannot be made.
  explicit TestProgramHome(const std::string& prefix);
  ~TestProgramHome();
  TestProgramHome(const TestProgramHome&) = delete;
  TestProgramHome& operator=(const TestProgramHome&) = delete;

  // The writable folder, ending with "/".
  const std::string& path() const { return path_; }
  SandboxProcess& sandbox() { return *sandbox_; }

 private:
  std::string path_;
  std::unique_ptr<SandboxProcess> sandbox_;
};

}  // namespace sandbox_support
