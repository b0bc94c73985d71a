/*
 * Turns each HTTP request of the three simulated servers into an answer and lets a caller steer
 * and inspect this through control addresses. handle picks a route with match, has the contract
 * judged, takes at most one fault rule with takeFault, stores the request with record, then sends
 * either the fault's own answer or that of the route's handler. noteFault later finds the stored
 * entry through the index that record returned. Records, fault rules and family have separate
 * mutexes, and the code here holds at most one of them at a time.
 */
#include "sandbox/Service.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "sandbox/Compression.h"
#include "sandbox/Json.h"
#include "sandbox/RecordDump.h"
#include "sandbox/Rewrites.h"

namespace sandbox {

namespace {

// These words become the "server" value of a record and of the trace, so a reader of either
// depends on them.
const char* kindName(ServerKind kind) {
  switch (kind) {
    case ServerKind::Procedure: return "procedure";
    case ServerKind::Api: return "api";
    case ServerKind::Web: return "web";
  }
  return "";
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whole-text match of a target against a URL template: "%d" takes an
// optional minus and at least one digit, "%s" everything up to the
// template's next literal character (or to the end); every other character
// must be equal.
bool matchTemplate(const std::string& pattern, const std::string& target, std::vector<std::string>& args) {
  size_t p = 0, t = 0;
  // match reuses one vector for every route it tries, so values left by a template that failed
  // halfway must go first.
  args.clear();
  while (p < pattern.size()) {
    if (pattern[p] == '%' && p + 1 < pattern.size() && (pattern[p + 1] == 'd' || pattern[p + 1] == 's')) {
      size_t start = t;
      if (pattern[p + 1] == 'd') {
        if (t < target.size() && target[t] == '-') ++t;
        size_t digits = t;
        while (t < target.size() && isDigit(target[t])) ++t;
        // A lone minus ends here: for "/a/%d" and "/a/-" t has passed the minus but no digit
        // follows, so t equals digits and the match fails.
        if (t == digits) return false;
      } else if (p + 2 < pattern.size()) {
        // The scan stops at the first such character and never backtracks: "/p/%s.zip" matches
        // "/p/a.zip" but not "/p/a.b.zip", where "%s" takes "a" and ".zip" then meets ".b.z". If
        // the character is absent, t runs to the end and the literal comparison below fails.
        char stop = pattern[p + 2];
        while (t < target.size() && target[t] != stop) ++t;
      } else {
        t = target.size();
      }
      args.push_back(target.substr(start, t - start));
      p += 2;
      continue;
    }
    if (t >= target.size() || target[t] != pattern[p]) return false;
    ++p;
    ++t;
  }
  // Text left over in the target means no match. The target is the raw request line part, so a
  // query string has to be covered by the template too.
  return t == target.size();
}

// Body of the "garbage" fault: HTML with status 200, where a client expects JSON.
const char* kGarbage =
    "<!DOCTYPE html><html><head><title>Sign in to the network</title></head>"
    "<body><h1>Welcome</h1><p>Please accept the terms to continue.</p></body></html>";

// One line of the record trace (RecordDump.h).
void dumpRecord(const char* kind, const std::string& server, const std::string& method, const std::string& target,
                const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body,
                const std::string& tag, const std::string& violation, const std::string& fault) {
  Out o(nullptr, true);
  o.w.StartObject();
  o.txt("kind", kind);
  o.txt("server", server);
  o.txt("method", method);
  o.txt("target", target);
  o.key("headers");
  o.w.StartObject();
  // Headers are written one by one without merging, so a header sent twice gives the same key
  // twice in this object.
  for (const auto& h : headers) o.txt(h.first.c_str(), h.second);
  o.w.EndObject();
  o.txt("body", body);
  o.txt("tag", tag);
  o.txt("violation", violation);
  o.txt("fault", fault);
  o.w.EndObject();
  recordDumpLine(o.str());
}

}  // namespace

// An index past the last placeholder gives 0, the same as a real 0, so a handler cannot tell the
// two apart by this value.
int Service::Call::argInt(size_t i) const { return i < args.size() ? std::atoi(args[i].c_str()) : 0; }

Service::Service(Family family, unsigned seed, std::string dataDir, Options options)
    : routes_(endpointRoutes()),
      dataDir_(std::move(dataDir)),
      seed_(seed),
      options_(options),
      family_(std::move(family)) {
  const char* log = std::getenv("SANDBOX_LOG");
  // Unset, empty and "0" leave logging off; any other value turns it on.
  log_ = log && *log && std::string(log) != "0";
}

// The three strings are stored without a lock, so this has to happen before the serving threads
// start to read them. Until then expand replaces its markers with empty text.
void Service::setBaseUrls(const std::string& procedure, const std::string& api, const std::string& web) {
  procedureBase_ = procedure;
  apiBase_ = api;
  webBase_ = web;
}

// The slots follow the order of the ServerKind enumerators, because dropConnection indexes ports_
// with the enumerator's value. Reordering one without the other would make it search the wrong
// server's sockets.
void Service::setLocalPorts(int procedure, int api, int web) {
  ports_[0] = procedure;
  ports_[1] = api;
  ports_[2] = web;
}

std::string Service::expand(const std::string& text) const {
  std::string out;
  out.reserve(text.size() + 32);
  for (size_t i = 0; i < text.size();) {
    // Near the end of the text compare looks at fewer than five characters and simply finds no
    // match, so no bounds test is needed. Inserted base URLs are not scanned again, and other
    // braces are copied as they are.
    if (text.compare(i, 5, "{api}") == 0) {
      out += apiBase_;
      i += 5;
    } else if (text.compare(i, 5, "{web}") == 0) {
      out += webBase_;
      i += 5;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// The first fitting route in table order wins, so a narrow template has to stand before a wider
// one that also fits. The returned pointer leads into routes_, which is filled only by the
// constructor and so stays valid as long as the service. args is meaningful only when the result
// is not null.
const Service::Route* Service::match(ServerKind kind, const std::string& method, const std::string& target,
                                     std::vector<std::string>& args) const {
  for (const Route& r : routes_) {
    if (r.kind != kind) continue;
    bool methodOk = r.method == method || (r.method == "PUT|DELETE" && (method == "PUT" || method == "DELETE"));
    if (methodOk && matchTemplate(r.pattern, target, args)) return &r;
  }
  return nullptr;
}

// Builds the whole entry before taking the mutex, so that copying a large body does not hold up
// other threads. The returned index stays right as long as no reset clears the list, since entries
// are only appended.
size_t Service::record(ServerKind kind, const httplib::Request& req, const std::string& tag,
                       const std::string& violation, const std::string& fault) {
  Recorded r;
  r.violation = violation;
  r.fault = fault;
  r.server = kindName(kind);
  r.method = req.method;
  r.target = req.target;
  r.tag = tag;
  for (const auto& h : req.headers) {
    // The HTTP library adds the peer's address as pseudo headers.
    if (h.first == "REMOTE_ADDR" || h.first == "REMOTE_PORT" || h.first == "LOCAL_ADDR" ||
        h.first == "LOCAL_PORT")
      continue;
    r.headers.push_back(h);
  }
  if (req.is_multipart_form_data()) {
    // The library has parsed the form already; write it out again in its
    // wire form with the boundary the client chose.
    std::string type = req.get_header_value("Content-Type");
    std::string boundary;
    size_t b = type.find("boundary=");
    // 9 is the length of "boundary="; the rest of the header value is taken.
    if (b != std::string::npos) boundary = type.substr(b + 9);
    // A quoted boundary loses its quotes: a value of 5 characters, "abc" with both quotes, becomes
    // substr(1, 3), which is abc.
    if (boundary.size() >= 2 && boundary.front() == '"') boundary = boundary.substr(1, boundary.size() - 2);
    // The library keeps the parts in a multimap by field name, so they come out sorted by name,
    // not necessarily in the order they were sent.
    for (const auto& f : req.files) {
      r.body += "--" + boundary + "\r\n";
      r.body += "Content-Disposition: form-data; name=\"" + f.second.name + "\"";
      if (!f.second.filename.empty()) r.body += "; filename=\"" + f.second.filename + "\"";
      r.body += "\r\n";
      if (!f.second.content_type.empty()) r.body += "Content-Type: " + f.second.content_type + "\r\n";
      r.body += "\r\n" + f.second.content + "\r\n";
    }
    r.body += "--" + boundary + "--\r\n";
  } else {
    r.body = req.body;
  }
  // The trace line is written under the same lock as the append, so the trace has the requests in
  // the order of records_. It must also come before the move, which leaves r without usable
  // contents.
  std::lock_guard<std::mutex> lock(recordMutex_);
  if (recordDumpOn())
    dumpRecord("request", r.server, r.method, r.target, r.headers, r.body, r.tag, r.violation, r.fault);
  records_.push_back(std::move(r));
  return records_.size() - 1;
}

void Service::noteFault(size_t index, const std::string& fault) {
  std::lock_guard<std::mutex> lock(recordMutex_);
  // A reset may have emptied the list since record returned this index; the bound test then skips
  // the update, while the trace line below is still written.
  if (index < records_.size()) records_[index].fault = fault;
  if (recordDumpOn()) dumpRecord("fault", "", "", "", {}, "", "", "", fault);
}

// A fault as the request record names it: "status 503", "drop", "delay 200",
// "empty", "garbage", "truncated" or "deep" (a delay before another fault
// also names the delay: "delay 200, status 503").
std::string Service::describe(const Fault& f) {
  std::string what;
  auto add = [&](const std::string& part) { what += (what.empty() ? "" : ", ") + part; };
  if (f.delay_ms > 0) add("delay " + std::to_string(f.delay_ms));
  // The order mirrors handle, which returns at a drop before it looks at the status, and at a
  // status before the body. A rule with drop and status 503 is therefore named "drop" alone.
  if (f.drop) add("drop");
  else if (f.status > 0) add("status " + std::to_string(f.status));
  else if (!f.body.empty()) add(f.body);
  return what;
}

// Uses the oldest rule that fits either tag and counts it down. With times 2 the first request
// leaves 1 and the second leaves 0, which removes the rule. Search and countdown share one lock,
// so two threads cannot both take the last use.
bool Service::takeFault(const std::string& tag, const std::string& altTag, Fault& out) {
  std::lock_guard<std::mutex> lock(faultMutex_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    // Without the test for an empty altTag, a rule whose own tag is empty would fit every request
    // that has no second tag. As it is, such a rule fits only requests with an empty tag, for
    // example those that match no route.
    if (it->tag != tag && (altTag.empty() || it->tag != altTag)) continue;
    out = *it;
    // erase makes the iterator invalid, which is why the loop is left at once; out was copied
    // before and stays usable.
    if (--it->times <= 0) faults_.erase(it);
    return true;
  }
  return false;
}

// Closes the connection of `req` without an answer: the socket whose peer is
// the request's peer is shut down, so the client sees the connection end
// before any byte of a status line. The HTTP library then fails to write its
// answer and closes the socket itself.
void Service::dropConnection(ServerKind kind, const httplib::Request& req) {
  int localPort = ports_[int(kind)];
  // Linux lists the process's open descriptors here by number, which lets the socket be found
  // although the library does not hand it out.
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    int fd = std::atoi(e->d_name);
    // Skips the standard streams, and also the entries "." and "..", for which atoi gives 0.
    if (fd <= 2) continue;
    sockaddr_in local{}, peer{};
    socklen_t len = sizeof local;
    // Descriptors that are not sockets fail here, and only IPv4 connections are looked at.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 || local.sin_family != AF_INET) continue;
    if (ntohs(local.sin_port) != localPort) continue;
    len = sizeof peer;
    // The listening socket has the same local port but no peer, so it drops out at this point.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;
    if (ntohs(peer.sin_port) != req.remote_port) continue;
    char addr[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &peer.sin_addr, addr, sizeof addr);
    if (req.remote_addr != addr) continue;
    // shutdown ends the connection but leaves the descriptor to the library. A close here would
    // free the number, and the library's own close could then hit a descriptor opened in between
    // by another thread.
    shutdown(fd, SHUT_RDWR);
    break;
  }
  closedir(dir);
}

void Service::handle(ServerKind kind, const httplib::Request& req, httplib::Response& res) {
  // 11 is the length of "/__sandbox/". Control requests leave before the matching, so they are
  // neither recorded nor hit by a fault.
  if (req.path.compare(0, 11, "/__sandbox/") == 0) {
    control(req, res);
    return;
  }
  std::vector<std::string> args;
  const Route* route = match(kind, req.method, req.target, args);
  std::string tag = route ? route->tag : "";
  std::string altTag;
  if (route && route->tag.compare(0, 2, "%s") == 0 && route->pattern.compare(0, 6, "/tulo/") == 0) {
    // The version check is tagged with its formatted URL.
    altTag = tag;
    tag = "http://" + req.get_header_value("Host") + route->pattern;
  }
  std::string broken = route ? violation(route->contract, req, args, options_.production)
                             : "no endpoint of the " + std::string(kindName(kind)) + " server has this method and address";
  // A request without a route has a violation text too but is not refused here: it goes on, can
  // meet a fault rule with an empty tag, and otherwise ends in the 404 below.
  const bool refused = route && !broken.empty() && !options_.lenient;
  // A refused request uses up no fault; the record says which fault, if any,
  // changed the answer, so that a client's outcome can be told from it.
  Fault fault;
  const bool faulted = !refused && takeFault(tag, altTag, fault);
  // Stored before the delay and the handler, so the request shows up in the list while its answer
  // is still pending.
  const size_t recorded = record(kind, req, tag, broken, faulted ? describe(fault) : std::string());
  if (refused) {
    // A request the protocol does not allow is refused before any fault rule
    // or handler sees it, so it changes nothing and uses up no fault.
    if (log_) std::fprintf(stderr, "sandbox: %s %s [%s] -> 400 %s\n", req.method.c_str(), req.target.c_str(),
                           tag.c_str(), broken.c_str());
    res.status = 400;
    res.set_content(broken, "text/plain; charset=utf-8");
    return;
  }

  // Only this request's thread waits, as no mutex is held here. The delay does not end the
  // request: the other effects of the same rule follow it.
  if (faulted && fault.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault.delay_ms));
  if (faulted && fault.drop) {
    dropConnection(kind, req);
    return;
  }
  // From here to "deep" the answer is made without calling the handler, so the family stays as it
  // was. "truncated" and the rewrites act later, on what the handler returned, and its changes to
  // the family remain.
  if (faulted && fault.status > 0) {
    res.status = fault.status;
    res.set_content("{\"error\":\"sandbox fault\"}", "application/json; charset=utf-8");
    return;
  }
  if (faulted && fault.body == "empty") {
    res.status = 200;
    res.set_content("", "application/json; charset=utf-8");
    return;
  }
  if (faulted && fault.body == "garbage") {
    res.status = 200;
    res.set_content(kGarbage, "text/html; charset=utf-8");
    return;
  }
  if (faulted && fault.body == "deep") {
    std::string deep(200000, ']');
    // The first 100000 characters become opening brackets and the other 100000 stay closing ones:
    // balanced JSON, nested 100000 levels deep.
    std::fill(deep.begin(), deep.begin() + 100000, '[');
    res.status = 200;
    res.set_content(deep, "application/json; charset=utf-8");
    return;
  }

  Answer answer;
  if (route) {
    Call call{req, args};
    answer = route->handler(*this, call);
  } else {
    answer.status = 404;
    answer.body = "{\"error\":\"no such endpoint\"}";
  }
  // Cuts the plain text before setContent gets it, rounding down: 101 bytes become 50. The status
  // stays that of the handler.
  if (faulted && fault.body == "truncated") answer.body.resize(answer.body.size() / 2);
  if (faulted && isRewrite(fault.body)) {
    const std::string done = rewriteAnswer(fault.body, answer.body);
    // record could store only the rule's name, since the outcome was not known yet. This replaces
    // it with what was rewritten, or says that the answer held nothing to rewrite.
    noteFault(recorded, done.empty() ? fault.body + ": nothing to rewrite" : done);
  }
  if (log_) {
    // The precision of "%.*s" must be an int and limits the output to 400 bytes of a long body.
    std::fprintf(stderr, "sandbox: %s %s [%s] -> %d %.*s\n", req.method.c_str(), req.target.c_str(), tag.c_str(),
                 answer.status, int(std::min<size_t>(answer.body.size(), 400)), answer.body.c_str());
    if (!req.body.empty() && !req.is_multipart_form_data())
      std::fprintf(stderr, "sandbox:   body %.*s\n", int(std::min<size_t>(req.body.size(), 400)), req.body.c_str());
  }
  res.status = answer.status;
  setContent(req, res, answer.body, answer.type, options_.compress);
}

// The branches compare path, which has no query string. Successful ones leave res.status unset,
// which the library sends as 200.
void Service::control(const httplib::Request& req, httplib::Response& res) {
  const std::string& path = req.path;
  if (recordDumpOn()) dumpRecord("control", "", req.method, req.target, {}, req.body, "", "", "");
  const char* json = "application/json; charset=utf-8";
  if (req.method == "GET" && path == "/__sandbox/requests") {
    Out o(nullptr, true);
    o.w.StartArray();
    {
      // Held while the whole list is written, so the output is one consistent state; requests that
      // want to be recorded wait meanwhile.
      std::lock_guard<std::mutex> lock(recordMutex_);
      for (const Recorded& r : records_) {
        o.w.StartObject();
        o.txt("server", r.server);
        o.txt("method", r.method);
        o.txt("target", r.target);
        o.key("headers");
        o.w.StartObject();
        for (const auto& h : r.headers) o.txt(h.first.c_str(), h.second);
        o.w.EndObject();
        o.txt("body", r.body);
        o.txt("tag", r.tag);
        o.txt("violation", r.violation);
        o.txt("fault", r.fault);
        o.w.EndObject();
      }
    }
    o.w.EndArray();
    res.set_content(o.str(), json);
    return;
  }
  // The two locks are taken one after the other, not nested. The family, the uploaded files and
  // the upload counter are kept.
  if (req.method == "POST" && path == "/__sandbox/reset") {
    {
      std::lock_guard<std::mutex> lock(recordMutex_);
      records_.clear();
    }
    {
      std::lock_guard<std::mutex> lock(faultMutex_);
      faults_.clear();
    }
    res.set_content("{\"ok\":true}", json);
    return;
  }
  if (req.method == "POST" && path == "/__sandbox/fault") {
    rapidjson::Document doc;
    Fault f;
    // HasMember has to come first, because RapidJSON's operator[] asserts that the member exists.
    if (!parseObject(req.body, doc) || !doc.HasMember("tag") || !doc["tag"].IsString()) {
      res.status = 400;
      res.set_content("{\"error\":\"a fault needs a tag\"}", json);
      return;
    }
    f.tag = textOf(doc, "tag");
    f.status = intOf(doc, "status", 0);
    f.delay_ms = intOf(doc, "delay_ms", 0);
    f.body = textOf(doc, "body");
    // Only a JSON true counts: a missing member, 1 or "true" all give false.
    f.drop = doc.HasMember("drop") && doc["drop"].IsBool() && doc["drop"].GetBool();
    f.times = intOf(doc, "times", 1);
    // A single bad value rejects the whole rule, so takeFault and handle meet only known body
    // words, at least one use and no negative delay. Status 0 is allowed and means that the rule
    // sets no status.
    if (!(f.body.empty() || f.body == "empty" || f.body == "garbage" || f.body == "truncated" || f.body == "deep" ||
          isRewrite(f.body)) ||
        f.times < 1 || f.delay_ms < 0 || f.status < 0 || f.status > 999) {
      res.status = 400;
      res.set_content("{\"error\":\"bad fault\"}", json);
      return;
    }
    std::lock_guard<std::mutex> lock(faultMutex_);
    // Appended at the end, so with two rules for one tag the earlier is used up first.
    faults_.push_back(f);
    res.set_content("{\"ok\":true}", json);
    return;
  }
  if (req.method == "GET" && path == "/__sandbox/family") {
    res.set_content(familyJson(), json);
    return;
  }
  if (req.method == "POST" && path == "/__sandbox/grow") {
    rapidjson::Document doc;
    if (!parseObject(req.body, doc)) {
      res.status = 400;
      res.set_content("{\"error\":\"not a JSON object\"}", json);
      return;
    }
    Growth g;
    g.customer_no = intOf(doc, "customer_no");
    g.results = intOf(doc, "results");
    g.portfolios = intOf(doc, "portfolios");
    g.visits = intOf(doc, "visits");
    g.notices = intOf(doc, "notices");
    g.praise = intOf(doc, "praise");
    // Held until the return, so a handler that takes this mutex sees the family either before or
    // after the growth. An exception from growFamily becomes a 400 with its message.
    std::lock_guard<std::mutex> lock(familyMutex_);
    try {
      growFamily(family_, g, seed_);
    } catch (const std::exception& e) {
      res.status = 400;
      res.set_content(std::string("{\"error\":\"") + e.what() + "\"}", json);
      return;
    }
    res.set_content("{\"ok\":true}", json);
    return;
  }
  res.status = 404;
  res.set_content("{\"error\":\"no such control endpoint\"}", json);
}

// Takes familyMutex_ itself, so a caller must not hold it already: std::mutex is not recursive and
// the thread would block itself.
std::string Service::familyJson() {
  std::lock_guard<std::mutex> lock(familyMutex_);
  const Family& f = family_;
  Out o(this, true);
  o.w.StartObject();
  o.txt("login_id", f.login_id);
  o.num("user_no", f.user_no);
  o.txt("parent_name", f.parent_name);
  o.num("teacher_no", f.teacher_no);
  o.txt("teacher_name", f.teacher_name);
  o.key("children");
  o.w.StartArray();
  for (const Child& c : f.children) {
    o.w.StartObject();
    o.num("customer_no", c.customer_no);
    o.num("user_no", c.user_no);
    o.num("teacher_no", c.teacher_no);
    o.txt("name", c.name);
    o.txt("birth_ymd", c.birth_ymd);
    o.txt("mobile_phone", c.phone);
    o.num("gender", c.gender);
    o.txt("remain_addr", c.remain_addr);
    o.txt("profile", c.profile);
    o.w.EndObject();
  }
  o.w.EndArray();
  o.key("deliveries");
  o.w.StartArray();
  for (const Delivery& d : f.deliveries) {
    o.w.StartObject();
    o.num("customer_no", d.customer_no);
    o.txt("product_no", d.product_no);
    o.txt("product_kind", d.kind);
    o.txt("product_code", d.code);
    o.txt("product_name", d.name);
    o.num("status", d.status);
    o.w.EndObject();
  }
  o.w.EndArray();
  writeArray(o, "products", f.products, writeProduct);
  // Units and resources are given only as counts, while the lists around them are written out in
  // full.
  o.num("study_units", int(f.units.size()));
  o.num("study_resources", int(f.resources.size()));
  writeArray(o, "results", f.results, writeResult);
  writeArray(o, "portfolios", f.portfolios, writePortfolio);
  writeArray(o, "praise", f.praise, writePraise);
  writeArray(o, "chat", f.chat, writeChat);
  writeArray(o, "visit_reports", f.visits, writeVisit);
  writeArray(o, "notices", f.notices, writeNotice);
  writeArray(o, "study_configs", f.configs, writeConfig);
  writeArray(o, "word_games", f.word_games, writeWordGame);
  o.key("files");
  o.w.StartArray();
  // files_ is guarded by the same mutex as the family, so uploads and family data in this answer
  // fit together.
  for (const StoredFile& s : files_) {
    o.w.StartObject();
    o.txt("file_name", s.name);
    o.txt("path", s.path);
    o.txt("kind", s.kind);
    o.num("customer_no", s.customer_no);
    o.num("size", int(s.size));
    o.w.EndObject();
  }
  o.w.EndArray();
  o.w.EndObject();
  return o.str();
}

}  // namespace sandbox
