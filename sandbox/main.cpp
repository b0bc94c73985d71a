// The service simulator: three loopback HTTP servers (procedure, api, web)
// answering the client's requests from a generated family, recording every
// request and misbehaving on request. See Service.h.
#include <httplib.h>

#include <ftw.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "sandbox/Family.h"
#include "sandbox/Service.h"

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: sandbox --procedure-port N --api-port N --web-port N [--family demo|large] [--seed N] "
               "[--data DIR] [--parent-pid PID] [--production] [--lenient] [--no-compression]\n");
}

bool parseInt(const char* text, long lo, long hi, long& out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!end || *end || end == text || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Creates a folder and its missing parents.
bool makeFolders(const std::string& dir) {
  for (size_t at = 1; at <= dir.size(); ++at) {
    if (at < dir.size() && dir[at] != '/') continue;
    std::string part = dir.substr(0, at);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes the temporary data folder this process made, with everything in it.
void removeTree(const std::string& dir) {
  nftw(dir.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
       FTW_DEPTH | FTW_PHYS);
}

}  // namespace

int main(int argc, char** argv) {
  long ports[3] = {-1, -1, -1};
  std::string familyName = "demo";
  long seed = 1;
  std::string dataDir;
  long parentPid = 0;  // when given: stop once that process is gone
  sandbox::Options options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--production" || a == "--lenient") {
      (a == "--production" ? options.production : options.lenient) = true;
      continue;
    }
    if (a == "--no-compression") {
      options.compress = false;
      continue;
    }
    if (i + 1 >= argc) {
      usage();
      return 2;
    }
    const char* v = argv[++i];
    bool ok = true;
    if (a == "--procedure-port") ok = parseInt(v, 0, 65535, ports[0]);
    else if (a == "--api-port") ok = parseInt(v, 0, 65535, ports[1]);
    else if (a == "--web-port") ok = parseInt(v, 0, 65535, ports[2]);
    else if (a == "--family") familyName = v;
    else if (a == "--seed") ok = parseInt(v, 0, 0xffffffffL, seed);
    else if (a == "--data") dataDir = v;
    else if (a == "--parent-pid") ok = parseInt(v, 1, 0x7fffffffL, parentPid);
    else ok = false;
    if (!ok) {
      usage();
      return 2;
    }
  }
  if (ports[0] < 0 || ports[1] < 0 || ports[2] < 0) {
    usage();
    return 2;
  }
  bool ownDataDir = dataDir.empty();
  if (ownDataDir) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sandbox-data-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
      std::perror("mkdtemp");
      return 1;
    }
    dataDir = pattern;
  }

  if (!makeFolders(dataDir)) {
    std::fprintf(stderr, "sandbox: cannot create the data folder %s\n", dataDir.c_str());
    return 1;
  }

  sandbox::FamilySize size;
  try {
    size = sandbox::familySize(familyName);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sandbox: %s\n", e.what());
    return 2;
  }

  // Termination arrives as a signal; block them here so that every thread
  // inherits the mask and the main thread alone takes them with sigwait. A
  // client that hangs up mid-answer must not kill the process.
  signal(SIGPIPE, SIG_IGN);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  sandbox::Service service(sandbox::generateFamily(size, unsigned(seed), std::time(nullptr)), unsigned(seed), dataDir,
                           options);

  const char* names[3] = {"procedure", "api", "web"};
  sandbox::ServerKind kinds[3] = {sandbox::ServerKind::Procedure, sandbox::ServerKind::Api, sandbox::ServerKind::Web};
  httplib::Server servers[3];
  int bound[3];
  for (int i = 0; i < 3; ++i) {
    httplib::Server& srv = servers[i];
    srv.new_task_queue = [] { return new httplib::ThreadPool(16); };
    // One request per connection: a client that reuses a connection retries
    // a request whose connection closed without an answer on a fresh one,
    // which would turn a dropped connection into a mere delay.
    srv.set_keep_alive_max_count(1);
    srv.set_keep_alive_timeout(2);
    srv.set_read_timeout(30, 0);
    srv.set_write_timeout(30, 0);
    sandbox::ServerKind kind = kinds[i];
    auto handler = [&service, kind](const httplib::Request& req, httplib::Response& res) {
      service.handle(kind, req, res);
    };
    // A PUT, DELETE or POST without Content-Length and without a chunked body
    // has no body; the HTTP library would refuse it before routing, so it is
    // answered here.
    srv.set_pre_routing_handler([handler](const httplib::Request& req, httplib::Response& res) {
      bool bodyMethod = req.method == "POST" || req.method == "PUT" || req.method == "PATCH" ||
                        req.method == "DELETE";
      if (!bodyMethod || req.has_header("Content-Length") || req.has_header("Transfer-Encoding"))
        return httplib::Server::HandlerResponse::Unhandled;
      handler(req, res);
      return httplib::Server::HandlerResponse::Handled;
    });
    srv.Get(".*", handler);
    srv.Post(".*", handler);
    srv.Put(".*", handler);
    srv.Delete(".*", handler);
    srv.Patch(".*", handler);
    srv.Options(".*", handler);
    if (ports[i] == 0) {
      bound[i] = srv.bind_to_any_port("127.0.0.1");
    } else {
      bound[i] = srv.bind_to_port("127.0.0.1", int(ports[i])) ? int(ports[i]) : -1;
    }
    if (bound[i] <= 0) {
      std::fprintf(stderr, "sandbox: cannot listen on 127.0.0.1:%ld for the %s server\n", ports[i], names[i]);
      return 1;
    }
  }
  std::string urls[3];
  for (int i = 0; i < 3; ++i) urls[i] = "http://127.0.0.1:" + std::to_string(bound[i]);
  service.setBaseUrls(urls[0], urls[1], urls[2]);
  service.setLocalPorts(bound[0], bound[1], bound[2]);

  std::thread threads[3];
  for (int i = 0; i < 3; ++i) threads[i] = std::thread([&servers, i] { servers[i].listen_after_bind(); });
  for (int i = 0; i < 3; ++i) std::printf("%s %s\n", names[i], urls[i].c_str());
  std::fflush(stdout);

  // A test that crashes cannot stop its sandbox; with --parent-pid the
  // sandbox notices that it has been orphaned and stops by itself, so that
  // it does not keep the test runner's output pipes open.
  if (parentPid > 0) {
    std::thread([parentPid] {
      while (getppid() == pid_t(parentPid)) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      kill(getpid(), SIGTERM);
    }).detach();
  }

  int sig = 0;
  sigwait(&stop, &sig);
  for (auto& srv : servers) srv.stop();
  for (auto& t : threads) t.join();
  if (ownDataDir) removeTree(dataDir);
  return 0;
}
