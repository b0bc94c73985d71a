/*
 * Launches the simulator as a child process, learns its three addresses from the child's standard
 * output and then drives it over HTTP. The constructor returns only once all three URLs are known,
 * so the other methods can rely on them. The record, fault, reset, family and grow calls go
 * through control(), which sends to the api address and turns a status other than 200 into an
 * exception. get(), post() and send() take the address from the caller and hand back whatever
 * status came, with 0 for no answer. The process id and the pipe end are released in stop(), which
 * serves both the destructor and a failed start.
 */
#include "tests/support/SandboxProcess.h"

#include <httplib.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace sandbox_support {

namespace {

// Splits "http://127.0.0.1:PORT" into host and port.
void hostPort(const std::string& url, std::string& host, int& port) {
  std::string rest = url.substr(url.find("://") + 3);
  size_t colon = rest.rfind(':');
  host = rest.substr(0, colon);
  port = std::atoi(rest.c_str() + colon + 1);
}

SandboxProcess::Reply plainSend(const std::string& baseUrl, const std::string& method, const std::string& target,
                           const std::string& body, int timeoutMs) {
  std::string host;
  int port = 0;
  hostPort(baseUrl, host, port);
  httplib::Client client(host, port);
  // 1500 ms becomes 1 s and 500000 us. The limit holds for connecting, reading and writing
  // separately, so a whole call may last longer than timeoutMs.
  time_t sec = timeoutMs / 1000;
  time_t usec = (timeoutMs % 1000) * 1000;
  client.set_connection_timeout(sec, usec);
  client.set_read_timeout(sec, usec);
  client.set_write_timeout(sec, usec);
  client.set_keep_alive(false);
  // Only GET is told apart; another method name goes out as a POST with a JSON content type. Use
  // send() for other methods.
  httplib::Result res = method == "GET" ? client.Get(target.c_str())
                                        : client.Post(target.c_str(), body, "application/json; charset=utf-8");
  SandboxProcess::Reply reply;
  // A failed exchange leaves status at 0, which control() reports as an error like any other
  // status than 200.
  if (res) {
    reply.status = res->status;
    reply.body = res->body;
    for (const auto& h : res->headers) reply.headers[h.first] = h.second;
  }
  return reply;
}

// Makes a JSON string literal by putting a backslash before quotes and backslashes. Control
// characters pass through as they are, so the text must not contain them.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// Builds an Options value in place and delegates, leaving production and lenient at their
// defaults.
SandboxProcess::SandboxProcess(const std::string& family, unsigned seed, const std::string& dataDir,
                               int startTimeoutMs)
    : SandboxProcess([&] {
        Options o;
        o.family = family;
        o.seed = seed;
        o.dataDir = dataDir;
        o.startTimeoutMs = startTimeoutMs;
        return o;
      }()) {}

SandboxProcess::SandboxProcess(const Options& options) {
  const std::string& family = options.family;
  const unsigned seed = options.seed;
  const std::string& dataDir = options.dataDir;
  const int startTimeoutMs = options.startTimeoutMs;
  int fds[2];
  // Close-on-exec keeps other programs started by the test from inheriting the write end, which
  // would hold the pipe open after the sandbox has ended.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("sandbox: pipe failed");
  // Port 0 asks for any free port, which is why the addresses must be read back from the child's
  // output.
  std::vector<std::string> args = {SANDBOX_EXE, "--procedure-port", "0", "--api-port", "0", "--web-port", "0",
                                   "--family", family, "--seed", std::to_string(seed),
                                   "--parent-pid", std::to_string(getpid())};
  if (!dataDir.empty()) {
    args.push_back("--data");
    args.push_back(dataDir);
  }
  if (options.production) args.push_back("--production");
  if (options.lenient) args.push_back("--lenient");
  // argv points into the strings of args, so args must be complete by now: a later push_back could
  // move the strings and leave these pointers dangling.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in this order. The write end must become standard output before
  // the originals are closed, and the copy made by dup2 does not carry the close-on-exec flag.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  int rc = posix_spawn(&pid_, SANDBOX_EXE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to go: read() reports the end of output only when no write end is
  // open, so a child that died early would otherwise be waited for until the deadline.
  close(fds[1]);
  // A constructor that throws gets no destructor call, so the read end is closed here. After a
  // failed spawn the value of pid_ is unspecified, hence the reset to -1.
  if (rc != 0) {
    close(fds[0]);
    pid_ = -1;
    throw std::runtime_error("sandbox: cannot start " + std::string(SANDBOX_EXE));
  }
  outFd_ = fds[0];

  // Read the three lines "<name> <url>", each within the remaining time.
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(startTimeoutMs);
  // Counts line ends rather than reads, because one read may bring half a line or several lines.
  auto lines = [&text] {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
  };
  while (lines() < 3) {
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                       .count());
    // The time left is worked out anew on each pass: with 30000 ms and a first line after 1200 ms,
    // the next poll waits at most 28800 ms. A negative timeout would make poll wait without end,
    // so it is tested first.
    pollfd p{outFd_, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) break;
    char buf[512];
    ssize_t n = read(outFd_, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, size_t(n));
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // Text after the last line end is dropped, so a half-received address is not taken for a whole
    // one.
    if (end == std::string::npos) break;
    std::string line = text.substr(start, end - start);
    start = end + 1;
    size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    std::string name = line.substr(0, blank), url = line.substr(blank + 1);
    if (name == "procedure") procedureUrl_ = url;
    if (name == "api") apiUrl_ = url;
    if (name == "web") webUrl_ = url;
  }
  // A timeout, a poll error and an early exit all end up here as a missing address. stop() is
  // called by hand since the destructor will not run.
  if (procedureUrl_.empty() || apiUrl_.empty() || webUrl_.empty()) {
    stop();
    throw std::runtime_error("sandbox: did not report its servers; it wrote: " + text);
  }
}

SandboxProcess::~SandboxProcess() { stop(); }

// May be called again: pid_ and outFd_ go back to -1 once released. A reaped process id can be
// given to another process, so it must not be signalled twice.
void SandboxProcess::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    bool done = false;
    // WNOHANG makes waitpid return 0 while the child still runs; 200 rounds of 10 ms give the two
    // seconds.
    for (int i = 0; i < 200 && !done; ++i) {  // up to two seconds
      done = waitpid(pid_, &status, WNOHANG) == pid_;
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!done) {
      // SIGKILL cannot be caught or ignored, so the blocking wait after it ends and leaves no
      // zombie behind.
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
  if (outFd_ >= 0) {
    close(outFd_);
    outFd_ = -1;
  }
}

SandboxProcess::Reply SandboxProcess::control(const std::string& method, const std::string& path,
                                              const std::string& body) {
  Reply r = plainSend(apiUrl_, method, path, body, 30000);
  if (r.status != 200) throw std::runtime_error("sandbox: " + method + " " + path + " answered " +
                                               std::to_string(r.status) + ": " + r.body);
  return r;
}

rapidjson::Document SandboxProcess::requests() {
  Reply r = control("GET", "/__sandbox/requests", "");
  rapidjson::Document doc;
  // Iterative parsing keeps its state on the heap, so a deeply nested answer cannot exhaust the
  // call stack.
  doc.Parse<rapidjson::kParseIterativeFlag>(r.body.c_str(), r.body.size());
  if (doc.HasParseError() || !doc.IsArray()) throw std::runtime_error("sandbox: unreadable request record");
  return doc;
}

std::vector<RecordedRequest> SandboxProcess::records() {
  rapidjson::Document doc = requests();
  std::vector<RecordedRequest> out;
  // A missing member or one that is not a string reads as empty. Passing the length keeps text
  // that follows a zero character.
  auto text = [](const rapidjson::Value& v, const char* k) {
    auto it = v.FindMember(k);
    return it != v.MemberEnd() && it->value.IsString()
               ? std::string(it->value.GetString(), it->value.GetStringLength())
               : std::string();
  };
  for (const auto& e : doc.GetArray()) {
    RecordedRequest r;
    r.server = text(e, "server");
    r.method = text(e, "method");
    r.target = text(e, "target");
    r.body = text(e, "body");
    r.tag = text(e, "tag");
    r.violation = text(e, "violation");
    r.fault = text(e, "fault");
    auto h = e.FindMember("headers");
    if (h != e.MemberEnd() && h->value.IsObject())
      for (const auto& m : h->value.GetObject())
        if (m.value.IsString()) r.headers[m.name.GetString()] = m.value.GetString();
    out.push_back(std::move(r));
  }
  return out;
}

// Fetches the whole record on each call and keeps exact matches of the tag, in the order received.
std::vector<RecordedRequest> SandboxProcess::records(const std::string& tag) {
  std::vector<RecordedRequest> out;
  for (auto& r : records())
    if (r.tag == tag) out.push_back(std::move(r));
  return out;
}

void SandboxProcess::fault(const std::string& json) { control("POST", "/__sandbox/fault", json); }

void SandboxProcess::faultStatus(const std::string& tag, int status, int times) {
  fault("{\"tag\":" + quoted(tag) + ",\"status\":" + std::to_string(status) + ",\"times\":" + std::to_string(times) +
        "}");
}

void SandboxProcess::faultBody(const std::string& tag, const std::string& kind, int times) {
  fault("{\"tag\":" + quoted(tag) + ",\"body\":" + quoted(kind) + ",\"times\":" + std::to_string(times) + "}");
}

// faultDelay("CONTENT_PACKAGE", 1500, 1) posts
// {"tag":"CONTENT_PACKAGE","delay_ms":1500,"times":1}.
void SandboxProcess::faultDelay(const std::string& tag, int delayMs, int times) {
  fault("{\"tag\":" + quoted(tag) + ",\"delay_ms\":" + std::to_string(delayMs) + ",\"times\":" +
        std::to_string(times) + "}");
}

void SandboxProcess::faultDrop(const std::string& tag, int times) {
  fault("{\"tag\":" + quoted(tag) + ",\"drop\":true,\"times\":" + std::to_string(times) + "}");
}

void SandboxProcess::reset() { control("POST", "/__sandbox/reset", ""); }

rapidjson::Document SandboxProcess::family() {
  Reply r = control("GET", "/__sandbox/family", "");
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseIterativeFlag>(r.body.c_str(), r.body.size());
  if (doc.HasParseError() || !doc.IsObject()) throw std::runtime_error("sandbox: unreadable family");
  return doc;
}

void SandboxProcess::grow(const std::string& json) { control("POST", "/__sandbox/grow", json); }

SandboxProcess::Reply SandboxProcess::get(const std::string& baseUrl, const std::string& target, int timeoutMs) {
  return plainSend(baseUrl, "GET", target, "", timeoutMs);
}

SandboxProcess::Reply SandboxProcess::post(const std::string& baseUrl, const std::string& target,
                                           const std::string& body, int timeoutMs) {
  return plainSend(baseUrl, "POST", target, body, timeoutMs);
}

}  // namespace sandbox_support

namespace sandbox_support {

SandboxProcess::Reply SandboxProcess::send(const std::string& baseUrl, const std::string& method,
                                           const std::string& target, const std::string& body,
                                           const std::map<std::string, std::string>& headers, int timeoutMs) {
  // Written as raw bytes, so that no client library adds a content type or
  // rewrites the target on the way.
  std::string host;
  int port = 0;
  hostPort(baseUrl, host, port);
  // The server must close the connection, because the reading loop below finds the end of the
  // answer by that and not by counting the body.
  std::string text = method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n";
  bool hasLength = false;
  for (const auto& h : headers) {
    text += h.first + ": " + h.second + "\r\n";
    // Header names ignore case. A length given by the caller replaces the computed one, even when
    // it does not fit the body.
    hasLength = hasLength || strcasecmp(h.first.c_str(), "Content-Length") == 0;
  }
  // A POST without a body still announces "Content-Length: 0"; a GET without one announces
  // nothing.
  if (!hasLength && (!body.empty() || method != "GET")) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  text += "\r\n" + body;

  Reply reply;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return reply;
  // These limits apply to each socket call, not to the whole exchange, and a zero value would mean
  // no limit.
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  // Takes numeric IPv4 addresses only; a host name is not looked up.
  inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
  std::string answer;
  // A partial send counts as failure. MSG_NOSIGNAL turns a connection closed by the server into an
  // error instead of a SIGPIPE that would end the test program.
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size())) {
    char buf[4096];
    // Stops at the server's close, a timeout or an error alike; what has arrived by then is still
    // parsed.
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, size_t(n));
  }
  close(fd);
  size_t headEnd = answer.find("\r\n\r\n");
  // Without a complete head the reply keeps status 0.
  if (answer.compare(0, 5, "HTTP/") != 0 || headEnd == std::string::npos) return reply;
  // In "HTTP/1.1 404 Not Found" the first space is at 8, so atoi starts at 9 and stops after 404.
  reply.status = std::atoi(answer.c_str() + answer.find(' ') + 1);
  // The body stays as it came over the wire, so chunk sizes of a chunked answer remain in it.
  reply.body = answer.substr(headEnd + 4);
  size_t at = answer.find("\r\n") + 2;
  while (at < headEnd) {
    // The last header ends at headEnd itself, so eol is found for each header and at then passes
    // headEnd, which ends the loop.
    size_t eol = answer.find("\r\n", at);
    std::string line = answer.substr(at, eol - at);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      size_t v = line.find_first_not_of(' ', colon + 1);
      reply.headers[line.substr(0, colon)] = v == std::string::npos ? "" : line.substr(v);
    }
    at = eol + 2;
  }
  return reply;
}

}  // namespace sandbox_support
