#include "sandbox/RecordDump.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace sandbox {

namespace {

struct DumpFile {
  std::mutex mutex;
  FILE* file = nullptr;  // guarded by mutex; never closed (lines are flushed)
  DumpFile() {
    const char* dir = std::getenv("SANDBOX_RECORD_DIR");
    if (dir == nullptr || *dir == '\0') return;
    const std::string path = std::string(dir) + "/sandbox-" + std::to_string(getpid()) + ".jsonl";
    file = std::fopen(path.c_str(), "a");
  }
};

DumpFile& dumpFile() {
  static DumpFile* const dump = new DumpFile();  // the servers' threads may write while the process exits
  return *dump;
}

}  // namespace

bool recordDumpOn() { return dumpFile().file != nullptr; }

void recordDumpLine(const std::string& json) {
  DumpFile& dump = dumpFile();
  if (dump.file == nullptr) return;
  std::lock_guard<std::mutex> lock(dump.mutex);
  std::fwrite(json.data(), 1, json.size(), dump.file);
  std::fputc('\n', dump.file);
  std::fflush(dump.file);
}

}  // namespace sandbox
