/*
 * Drives a shell script through its subcommands to check the tools, make certificates, and start
 * and stop a proxy in front of a sandbox. The constructor goes through unavailable() first,
 * because the certificates that the start command uses are made there, once per process. The
 * addresses and the log path come back as lines of the script's output, and log() later parses
 * that log file afresh on each call. The certificate folder is shared by all instances, while each
 * instance has a working folder of its own.
 */
#include "tests/support/EdgeServer.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/SandboxProcess.h"

extern char** environ;

namespace sandbox_support {
namespace {

// Runs scripts/edge.sh with `args`; its standard output, and whether it
// exited with 0.
bool runScript(const std::vector<std::string>& args, std::string& out) {
  std::vector<std::string> all = {"/bin/bash", EDGE_SCRIPT};
  all.insert(all.end(), args.begin(), args.end());
  // These pointers refer into the strings of `all`, so `all` must not change or go away before the
  // spawn.
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  int fds[2];
  // Close-on-exec: a script started by another thread at the same time must
  // not inherit this pipe's write end, or this read never sees its end.
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate on descriptor 1 does not inherit close-on-exec, so it alone stays open in the
  // script.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, "/bin/bash", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's own write end must be closed before the read loop, or the loop would never see
  // the end of the output.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // Waiting comes after the pipe is drained: a script with more output than the pipe holds would
  // otherwise block while this process waits for it.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The certificates of this test program, made once and removed when it
// exits.
const std::string& certsDir() {
  static const struct Folder {
    std::string path;
    Folder() {
      char pattern[] = "/tmp/parents_edge_certs_XXXXXX";
      const char* made = mkdtemp(pattern);
      path = made ? made : "";
    }
    ~Folder() {
      if (path.empty()) return;
      const std::string rm = "rm -rf '" + path + "'";
      if (std::system(rm.c_str()) != 0) {
      }
    }
  } folder;
  return folder.path;
}

const char* certificateName(EdgeServer::Certificate c) {
  switch (c) {
    case EdgeServer::Certificate::Good: return "good";
    case EdgeServer::Certificate::SelfSigned: return "selfsigned";
    case EdgeServer::Certificate::Expired: return "expired";
    case EdgeServer::Certificate::WrongHost: return "wronghost";
    case EdgeServer::Certificate::Untrusted: break;
  }
  return "untrusted";
}

// Returns the rest of the first line that starts with the key and a space, or an empty string if
// there is none. With key "api", the line "api x" gives "x", while "apis x" does not match.
std::string valueOf(const std::string& out, const std::string& key) {
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

}  // namespace

std::string EdgeServer::unavailable() {
  // The checks run on the first call only and their outcome, failure included, holds for the whole
  // process.
  static const std::string* const reason = [] {
    std::string out;
    if (!runScript({"available"}, out)) return new std::string(out.empty() ? "scripts/edge.sh did not run" : out);
    if (certsDir().empty()) return new std::string("no temporary folder for the certificates");
    std::string ignored;
    if (!runScript({"certs", certsDir()}, ignored)) return new std::string("openssl could not make the certificates");
    return new std::string();
  }();
  return *reason;
}

std::string EdgeServer::caFile() { return certsDir() + "/ca.pem"; }

EdgeServer::EdgeServer(const SandboxProcess& sandbox, Certificate certificate, bool gzip) {
  const std::string why = unavailable();
  if (!why.empty()) throw std::runtime_error("edge server unavailable: " + why);
  char pattern[] = "/tmp/parents_edge_XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) throw std::runtime_error("edge server: mkdtemp failed");
  dir_ = made;
  std::vector<std::string> args = {"start", dir_, certsDir(), certificateName(certificate), sandbox.procedureUrl(),
                                   sandbox.apiUrl(), sandbox.webUrl(), "--parent", std::to_string(getpid())};
  if (!gzip) args.push_back("--no-gzip");
  std::string out;
  if (!runScript(args, out)) throw std::runtime_error("edge server did not start: " + out);
  procedureUrl_ = valueOf(out, "procedure");
  apiUrl_ = valueOf(out, "api");
  webUrl_ = valueOf(out, "web");
  log_ = valueOf(out, "log");
}

EdgeServer::~EdgeServer() {
  std::string ignored;
  // The stop command is given the folder, so it runs before the folder is removed.
  runScript({"stop", dir_}, ignored);
  const std::string rm = "rm -rf '" + dir_ + "'";
  if (std::system(rm.c_str()) != 0) {
  }
}

std::vector<EdgeServer::Request> EdgeServer::log() const {
  std::vector<Request> requests;
  std::ifstream in(log_);
  std::string line;
  while (std::getline(in, line)) {
    // connection requests reused protocol "METHOD TARGET VERSION" status
    // request-length bytes-sent body-bytes gzip-ratio port time
    Request r;
    const size_t open = line.find('"');
    const size_t close = line.find('"', open + 1);
    // Without any quote, open + 1 wraps round to 0 and the second search fails too, so such a line
    // is skipped here.
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream head(line.substr(0, open));
    std::string reused, protocol;
    head >> r.connection >> r.onConnection >> reused >> protocol;
    r.sessionReused = reused == "r";
    r.line = line.substr(open + 1, close - open - 1);
    std::istringstream tail(line.substr(close + 1));
    long requestLength = 0;
    std::string ratio;
    // The ratio is read as text because it can be "-", which would fail as a number and leave the
    // port unread.
    tail >> r.status >> requestLength >> r.bytesSent >> r.bodyBytes >> ratio >> r.port;
    r.gzipRatio = ratio == "-" ? 0 : std::atof(ratio.c_str());
    requests.push_back(r);
  }
  return requests;
}

void EdgeServer::clearLog() const { std::ofstream(log_, std::ios::trunc); }

}  // namespace sandbox_support
