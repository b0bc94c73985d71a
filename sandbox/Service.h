// The simulated service behind the three loopback servers. Every request
// goes through `handle`: control requests under /__sandbox/ are answered
// at once; every other request is recognised by method and target against
// the client's URL templates (its tag), checked against its route's
// contract, recorded (with the reason of a violation), refused with 400
// when it breaks the contract (unless lenient), run through the fault rules
// for its tag and answered from the family. Thread-safe: the HTTP
// servers call `handle` from many threads; the record, the fault rules and
// the family are each guarded by a mutex.
#pragma once

#include <httplib.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sandbox/Contract.h"
#include "sandbox/Family.h"

namespace sandbox {

enum class ServerKind { Procedure, Api, Web };

struct Answer {
  int status = 200;
  std::string body;
  std::string type = "application/json; charset=utf-8";
};

struct Fault {
  std::string tag;
  int status = 0;
  int delay_ms = 0;
  std::string body;  // "", "empty", "garbage", "truncated", "deep" or a rewrite (Rewrites.h)
  bool drop = false;
  int times = 1;
};

// How the sandbox judges requests.
struct Options {
  bool production = false;  // stands for the production servers (plain sign-in password)
  bool lenient = false;     // answers requests that break the contract (still records why)
  bool compress = true;     // answers gzip or deflate when a request accepts it
};

class Service {
 public:
  Service(Family family, unsigned seed, std::string dataDir, Options options = Options());

  // Base URLs of the three servers, known once they are bound.
  void setBaseUrls(const std::string& procedure, const std::string& api, const std::string& web);
  void setLocalPorts(int procedure, int api, int web);

  void handle(ServerKind kind, const httplib::Request& req, httplib::Response& res);

  // Request context handed to the endpoint handlers.
  struct Call {
    const httplib::Request& req;
    std::vector<std::string> args;  // the template's %d and %s values, in order
    int argInt(size_t i) const;
  };
  using Handler = std::function<Answer(Service&, const Call&)>;
  struct Route {
    ServerKind kind;
    std::string method;    // GET, POST, PUT, DELETE; "PUT|DELETE" for the share switches
    std::string pattern;   // the URL template without its leading "%s"
    std::string tag;       // the client's tag ("%s" + pattern, or a fixed text)
    Handler handler;
    Contract contract;     // what the client may send (Contract.h)
  };

  // Endpoint helpers used by the handlers (Endpoints.h and its files).
  std::string expand(const std::string& text) const;  // "{api}", "{web}" -> base URLs
  std::string apiBase() const { return apiBase_; }
  std::string webBase() const { return webBase_; }
  std::string procedureBase() const { return procedureBase_; }
  Family& family() { return family_; }
  std::mutex& familyMutex() { return familyMutex_; }
  const std::string& dataDir() const { return dataDir_; }
  unsigned seed() const { return seed_; }

  std::string familyJson();

  // Files received by the upload endpoints; call with familyMutex() held.
  struct StoredFile {
    std::string name, path, kind;  // kind: "file" or "profile"
    int customer_no;
    size_t size;
  };
  std::vector<StoredFile>& files() { return files_; }
  int nextUploadNumber() { return ++uploadCounter_; }

 private:
  const Route* match(ServerKind kind, const std::string& method, const std::string& target,
                     std::vector<std::string>& args) const;
  static std::string describe(const Fault& fault);
  // Returns the record's index, for noteFault.
  size_t record(ServerKind kind, const httplib::Request& req, const std::string& tag, const std::string& violation,
                const std::string& fault);
  // What a fault rule did to the answer of record `index` (a rewrite says what it rewrote).
  void noteFault(size_t index, const std::string& fault);
  bool takeFault(const std::string& tag, const std::string& altTag, Fault& out);
  void control(const httplib::Request& req, httplib::Response& res);
  void dropConnection(ServerKind kind, const httplib::Request& req);

  struct Recorded {
    std::string server, method, target, body, tag;
    std::string violation;  // why the request breaks the contract; empty when it keeps it
    std::string fault;      // how a fault rule changed the answer; empty when none did
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::string> files;  // stored paths of multipart file parts
  };

  std::vector<Route> routes_;
  std::string procedureBase_, apiBase_, webBase_;
  int ports_[3] = {0, 0, 0};
  std::string dataDir_;
  unsigned seed_;
  Options options_;
  bool log_ = false;  // SANDBOX_LOG set: every answered request is written to stderr

  std::mutex recordMutex_;
  std::vector<Recorded> records_;  // guarded by recordMutex_

  std::mutex faultMutex_;
  std::vector<Fault> faults_;  // guarded by faultMutex_

  std::mutex familyMutex_;
  Family family_;                  // guarded by familyMutex_
  int uploadCounter_ = 0;          // guarded by familyMutex_
  std::vector<StoredFile> files_;  // guarded by familyMutex_
};

// The route table of every endpoint (Routes.cpp).
std::vector<Service::Route> endpointRoutes();

// Content packages as zip bytes, built once per product (Packages.cpp).
std::string packageZip(const Service& service, const Family& family, const std::string& productCode);
// Appends the routes of the plain sound files and the fixed test packages.
void addPackageRoutes(std::vector<Service::Route>& routes);

}  // namespace sandbox
