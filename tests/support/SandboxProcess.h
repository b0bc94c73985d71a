// Test fixture: starts the sandbox service simulator as a child process on
// three free loopback ports, and talks to its control endpoints. Use one
// instance per test (or per suite); the destructor stops the process.
//
// Tags in the record and in fault rules are the client's URL templates
// (for example "%s/customers/%d/portfolio?upload_seq=%d"); the version check
// carries its formatted URL, file downloads "HTTP_FILE_DOWNLOAD", content
// packages "CONTENT_PACKAGE". Not thread-safe: call it from one thread.
#pragma once

#include <rapidjson/document.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace sandbox_support {

// One request as the sandbox received it.
struct RecordedRequest {
  std::string server;  // "procedure", "api" or "web"
  std::string method;
  std::string target;  // path and query exactly as sent, not decoded
  std::map<std::string, std::string> headers;
  std::string body;
  std::string tag;     // the client template it matched; empty when none
  std::string violation;  // why the request breaks the protocol; empty when it keeps it
  std::string fault;      // what a fault rule did to the answer; empty when none
};

class SandboxProcess {
 public:
  struct Options {
    std::string family = "demo";  // "demo" or "large"
    unsigned seed = 1;
    std::string dataDir;          // empty: the sandbox's own temporary folder
    int startTimeoutMs = 30000;
    bool production = false;      // stands for the production servers (plain sign-in password)
    bool lenient = false;         // answers requests that break the protocol instead of refusing them
  };
  static Options production() {
    Options o;
    o.production = true;
    return o;
  }

  // Starts the sandbox with the given family ("demo" or "large") and seed;
  // `dataDir` empty gives the sandbox its own temporary folder. It stands
  // for the development servers and refuses what the protocol does not
  // allow. Throws std::runtime_error when the process does not start or
  // does not report its three servers within `startTimeoutMs`.
  explicit SandboxProcess(const std::string& family = "demo", unsigned seed = 1,
                          const std::string& dataDir = "", int startTimeoutMs = 30000);
  explicit SandboxProcess(const Options& options);
  ~SandboxProcess();
  SandboxProcess(const SandboxProcess&) = delete;
  SandboxProcess& operator=(const SandboxProcess&) = delete;

  const std::string& procedureUrl() const { return procedureUrl_; }
  const std::string& apiUrl() const { return apiUrl_; }
  const std::string& webUrl() const { return webUrl_; }
  pid_t pid() const { return pid_; }

  // Every request received so far, in order (GET /__sandbox/requests).
  rapidjson::Document requests();
  std::vector<RecordedRequest> records();
  std::vector<RecordedRequest> records(const std::string& tag);  // only those with this tag

  // POST /__sandbox/fault with a JSON text such as
  // {"tag":"%s/getBookInfo","status":500,"times":2}. Throws on refusal.
  void fault(const std::string& json);
  // Convenience forms of fault().
  void faultStatus(const std::string& tag, int status, int times = 1);
  void faultBody(const std::string& tag, const std::string& kind, int times = 1);  // empty|garbage|truncated|deep
  void faultDelay(const std::string& tag, int delayMs, int times = 1);
  void faultDrop(const std::string& tag, int times = 1);

  void reset();                    // clears the record and the fault rules
  rapidjson::Document family();    // the server's current data
  void grow(const std::string& json);  // {"customer_no":N,"results":n,...}

  // A plain request to one of the servers, for tests of the sandbox itself.
  struct Reply {
    int status = 0;  // 0: no answer (connection failed or closed)
    std::string body;
    std::map<std::string, std::string> headers;
  };
  Reply get(const std::string& baseUrl, const std::string& target, int timeoutMs = 10000);
  Reply post(const std::string& baseUrl, const std::string& target, const std::string& body,
             int timeoutMs = 10000);
  // Any method, body and headers, written as raw bytes: nothing but Host,
  // "Connection: close" and (for a body or a method other than GET) the
  // Content-Length is added, so a test controls the content type exactly.
  Reply send(const std::string& baseUrl, const std::string& method, const std::string& target,
             const std::string& body, const std::map<std::string, std::string>& headers, int timeoutMs = 10000);

 private:
  void stop();
  Reply control(const std::string& method, const std::string& path, const std::string& body);

  pid_t pid_ = -1;
  int outFd_ = -1;
  std::string procedureUrl_, apiUrl_, webUrl_;
};

}  // namespace sandbox_support
