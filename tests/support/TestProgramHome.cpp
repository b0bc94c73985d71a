/*
 * Gives a test program a temporary folder and a running sandbox, and points the settings at both.
 */
#include "tests/support/TestProgramHome.h"

#include <ftw.h>
#include <stdlib.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "base/Settings.h"

namespace sandbox_support {
namespace {

void removeFolder(const std::string& path) {
  // FTW_DEPTH visits contents before their folder, which must be empty to be removed; FTW_PHYS
  // does not follow symbolic links.
  nftw(path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 16,
       FTW_DEPTH | FTW_PHYS);
}

}  // namespace

TestProgramHome::TestProgramHome(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "_XXXXXX";
  // mkdtemp writes the final name into this buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("cannot make the folder " + pattern);
  path_ = std::string(buffer.data()) + "/";
  settings::setWritableDir(path_);
  try {
    sandbox_ = std::make_unique<SandboxProcess>("demo", 1);
  } catch (...) {
    // The destructor does not run after a throwing constructor.
    removeFolder(path_);
    throw;
  }
  settings::setServerUrls(sandbox_->procedureUrl(), sandbox_->apiUrl(), sandbox_->webUrl());
}

TestProgramHome::~TestProgramHome() {
  sandbox_.reset();
  removeFolder(path_);
}

}  // namespace sandbox_support
