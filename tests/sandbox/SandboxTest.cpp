// Tests of the service simulator, run as the other suites run it: started
// as a process through the test fixture and spoken to over loopback.
#include <gtest/gtest.h>
#include <zlib.h>
#include <httplib.h>
#include <minizip/unzip.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <stdlib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>

#include "tests/support/SandboxProcess.h"

using sandbox_support::SandboxProcess;

namespace {

// Tags are the printf-style patterns under which the sandbox files its records. The tests compare
// them as plain text and never format them, so the placeholders have to stay as they are.
const char* kAuthTag = "%s/login/authenticate?id=%s&logintype=%s&password=%s";
// Also pasted unescaped into the JSON of the fault rules below, which works because it holds no
// quote or backslash.
const char* kBooksTag = "%s/getBookInfo";
const char* kResultListTag = "%s/customers/study/result/list";
// The SHA-256 of the demo parent's password "demo1234", the form the
// development servers expect.
const char* kDemoHash = "0ead2060b65992dca4769af601a1b3a35ef38cfad2c2c465bb160ea764157c5d";

// Writes the value as compact JSON. GetString() points into the local buffer, so the text has to
// be copied into the returned string before the buffer goes away.
std::string stringify(const rapidjson::Value& v) {
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> w(buf);
  v.Accept(w);
  return buf.GetString();
}

// The iterative parser keeps its nesting on the heap, so a deeply nested answer cannot exhaust the
// call stack. After a parse error the document stays null and indexing it would trip a RapidJSON
// assertion, which is why callers check IsObject() or HasParseError() first.
rapidjson::Document parse(const std::string& text) {
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
  return doc;
}

// Sends one HTTP/1.1 request as raw bytes, so that nothing rewrites the
// target on the way, and returns the raw answer.
std::string rawRequest(const std::string& baseUrl, const std::string& head, const std::string& body = "",
                       bool withLength = true) {
  int port = std::atoi(baseUrl.c_str() + baseUrl.rfind(':') + 1);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Ten seconds without a byte make recv() fail, so a server that hangs ends the read loop instead
  // of blocking the suite.
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string answer;
  // A failed connection leaves the answer empty. Callers notice it because an empty text does not
  // start with the expected status line.
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    // The caller's head holds the request line and its own headers, each ended by a line break,
    // but not the empty line that closes them; that is added here. Connection: close makes the
    // server hang up after its answer, and the read loop takes that as the end.
    std::string text = head + "Host: 127.0.0.1\r\nConnection: close\r\n" +
                       (withLength ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : "") + "\r\n" +
                       body;
    // MSG_NOSIGNAL turns a connection closed by the peer into an error return; without it the
    // SIGPIPE would kill the test program. A partial send counts as a failure too.
    if (send(fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size())) {
      char buf[4096];
      // Reads until the server closes (0) or an error or timeout occurs (-1), and keeps what has
      // arrived by then.
      for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, size_t(n));
    }
  }
  close(fd);
  return answer;
}

// Joins the values with no encoding, so a caller can pass percent sequences, even malformed ones,
// exactly as they should go over the wire.
std::string authTarget(const std::string& id, const std::string& password) {
  return "/login/authenticate?id=" + id + "&logintype=P&password=" + password;
}

// The argument is the position in the family's list, not a customer number: 0 is the first child,
// 1 the second.
int customerNo(SandboxProcess& sb, size_t child) {
  return sb.family()["children"][rapidjson::SizeType(child)]["customer_no"].GetInt();
}

// The highest result number the server holds for a child.
int lastResultSeq(const rapidjson::Value& family, int customer) {
  // Stays 0 for a child without results, which as a cursor asks for the whole list.
  int last = 0;
  for (const auto& r : family["results"].GetArray())
    if (r["customer_no"].GetInt() == customer) last = std::max(last, r["upload_seq"].GetInt());
  return last;
}

// The upload_seq is a cursor: the server answers with the results numbered above it, so 0 asks for
// all of them. customer_no has to come first, since the protocol refuses members out of order.
std::string resultListBody(int customer, int uploadSeq) {
  return "{\"study_result_info\":[{\"customer_no\":" + std::to_string(customer) +
         ",\"upload_seq\":" + std::to_string(uploadSeq) + "}]}";
}

// GoogleTest builds a new fixture for each test, so each one gets its own sandbox process, and
// records, fault rules and uploads never carry over from one test to the next.
class SandboxTest : public ::testing::Test {
 protected:
  SandboxProcess sb;
};

TEST_F(SandboxTest, ReportsThreeDistinctLoopbackServersThatAllServeControl) {
  std::set<std::string> urls;
  for (const std::string& url : {sb.procedureUrl(), sb.apiUrl(), sb.webUrl()}) {
    // rfind() with position 0 can match only at the very start, so this is a check of the prefix.
    EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
    urls.insert(url);
    auto reply = sb.get(url, "/__sandbox/requests");
    EXPECT_EQ(reply.status, 200) << url;
  }
  // The set drops duplicates, so three entries mean three different addresses.
  EXPECT_EQ(urls.size(), 3u);
}

TEST_F(SandboxTest, RecordsRequestsInOrderWithTargetHeadersAndBodyAsSent) {
  // A target with percent-encoded and raw characters must come back as sent.
  std::string target = authTarget("de%26mo%20x+a%2Bb%3D%zz", kDemoHash);
  std::string answer = rawRequest(sb.apiUrl(), "GET " + target + " HTTP/1.1\r\nX-Probe: one two\r\n");
  ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  // The extra member k is what breaks the protocol. Its value holds three raw UTF-8 bytes, so the
  // comparison further down also shows that non-ASCII bytes reach the record unchanged.
  std::string body = "{\"study_result_info\":[{\"customer_no\":1,\"upload_seq\":0}],\"k\":\"\xED\x95\x9C\"}";
  // A body the protocol does not allow is refused, and recorded as sent.
  ASSERT_EQ(sb.post(sb.apiUrl(), "/customers/study/result/list", body).status, 400);
  ASSERT_EQ(sb.get(sb.webUrl(), "/api/notice_list.do?notice_seq=0").status, 200);
  ASSERT_EQ(sb.get(sb.apiUrl(), "/no/such/endpoint?x=%41").status, 404);

  // One log covers the servers together: requests to the api and the web server come back in the
  // order they were sent, the refused and the unknown one included.
  auto records = sb.records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].method, "GET");
  EXPECT_EQ(records[0].target, target);
  EXPECT_EQ(records[0].tag, kAuthTag);
  EXPECT_EQ(records[0].server, "api");
  EXPECT_EQ(records[0].body, "");
  EXPECT_EQ(records[0].headers["X-Probe"], "one two");
  EXPECT_EQ(records[1].method, "POST");
  EXPECT_EQ(records[1].target, "/customers/study/result/list");
  EXPECT_EQ(records[1].tag, kResultListTag);
  EXPECT_EQ(records[1].body, body);
  // The test gave no content type; the fixture's post() supplies the one the protocol asks for.
  EXPECT_EQ(records[1].headers["Content-Type"], "application/json; charset=utf-8");
  EXPECT_EQ(records[1].violation, "unknown member k");
  EXPECT_EQ(records[0].violation, "");
  EXPECT_EQ(records[2].server, "web");
  EXPECT_EQ(records[2].tag, "%s/api/notice_list.do?notice_seq=%d");
  EXPECT_EQ(records[3].target, "/no/such/endpoint?x=%41");
  EXPECT_EQ(records[3].tag, "");
  // The client sent no such header, so a record that had it would not show the request as sent.
  for (const auto& r : records) EXPECT_EQ(r.headers.count("REMOTE_ADDR"), 0u);
}

TEST_F(SandboxTest, EndpointsAnswerOnlyOnTheirOwnServer) {
  EXPECT_EQ(sb.get(sb.webUrl(), "/getBookInfo").status, 404);
  EXPECT_EQ(sb.get(sb.apiUrl(), "/api/notice_list.do?notice_seq=0").status, 404);
  // Shows that the path itself is right, so the 404 above comes from asking the wrong server.
  EXPECT_EQ(sb.get(sb.apiUrl(), "/getBookInfo").status, 200);
}

TEST_F(SandboxTest, MultipartUploadIsStoredRecordedAndAnswered) {
  int customer = customerNo(sb, 0);
  // The explicit length is needed because the content holds a zero byte, where a plain C string
  // would end. The line break followed by two dashes looks like the start of a multipart delimiter
  // and must not cut the stored file short.
  std::string content("\xFF\xD8\xFF\x00photo-bytes\r\n--not-a-boundary", 32);
  httplib::Client client(sb.apiUrl());
  httplib::MultipartFormDataItems items = {{"file", content, "kid's photo.jpg", "image/jpeg"}};
  auto res = client.Post(("/customers/" + std::to_string(customer) + "/upload").c_str(), items);
  // The result is empty when no answer came at all, so it has to be checked before it is
  // dereferenced.
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  auto answer = parse(res->body);
  ASSERT_TRUE(answer.IsObject());
  const auto& info = answer["upload_file_info"][0];
  std::string name = info["file_name"].GetString();
  std::string url = info["file_url"].GetString();
  EXPECT_EQ(url, sb.apiUrl() + "/files/" + name);

  auto records = sb.records("%s/customers/%d/upload");
  ASSERT_EQ(records.size(), 1u);
  // The record keeps the raw multipart text, part headers included. The space and the apostrophe
  // in the file name have to appear there as sent.
  EXPECT_NE(records[0].body.find("name=\"file\"; filename=\"kid's photo.jpg\""), std::string::npos);
  EXPECT_NE(records[0].body.find(content), std::string::npos);

  auto family = sb.family();
  // Expects exactly one file, so the family must start without any.
  ASSERT_EQ(family["files"].Size(), 1u);
  // The sandbox runs on the same machine, so the path it reports can be opened directly. Binary
  // mode keeps the line break bytes as they are.
  std::ifstream stored(family["files"][0]["path"].GetString(), std::ios::binary);
  // The extra parentheses keep the compiler from reading this line as the declaration of a
  // function.
  std::string bytes((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, content);
  auto download = sb.get(sb.apiUrl(), "/files/" + name);
  EXPECT_EQ(download.status, 200);
  EXPECT_EQ(download.body, content);
}

// One way to misbehave. The rule is pasted between the tag and the closing brace, so it has to be
// valid JSON members without a leading comma.
struct FaultCase {
  const char* name;
  const char* rule;  // members after "tag"
};

TEST_F(SandboxTest, EveryFaultKindMisbehavesOnceForItsTagOnly) {
  // Taken before any rule is set. It is the yardstick for the truncated and delayed answers and
  // for the return to normal after each fault.
  const std::string normal = sb.get(sb.apiUrl(), "/getBookInfo").body;
  ASSERT_TRUE(parse(normal).IsObject());
  const FaultCase cases[] = {
      {"status", "\"status\":503"},      {"empty", "\"body\":\"empty\""}, {"garbage", "\"body\":\"garbage\""},
      {"truncated", "\"body\":\"truncated\""}, {"deep", "\"body\":\"deep\""}, {"drop", "\"drop\":true"},
      {"delay", "\"delay_ms\":400"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets a rule such as {"tag":"%s/getBookInfo","status":503}. It stays armed until a request
    // with that tag uses it up, which the /study request in between must not do.
    sb.fault(std::string("{\"tag\":\"") + kBooksTag + "\"," + c.rule + "}");
    // Another tag is not affected.
    EXPECT_EQ(sb.get(sb.apiUrl(), "/study").status, 200);
    // A steady clock is used because a change of the system time during the request would spoil
    // the measured delay.
    auto start = std::chrono::steady_clock::now();
    auto reply = sb.get(sb.apiUrl(), "/getBookInfo");
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::string kind = c.name;
    if (kind == "status") {
      EXPECT_EQ(reply.status, 503);
    } else if (kind == "empty") {
      EXPECT_EQ(reply.status, 200);
      EXPECT_EQ(reply.body, "");
    } else if (kind == "garbage") {
      EXPECT_EQ(reply.status, 200);
      EXPECT_FALSE(reply.body.empty());
      EXPECT_TRUE(parse(reply.body).HasParseError());
    } else if (kind == "truncated") {
      EXPECT_EQ(reply.status, 200);
      // Integer division rounds down, so an answer of 101 bytes would be cut to 50.
      EXPECT_EQ(reply.body, normal.substr(0, normal.size() / 2));
    } else if (kind == "deep") {
      EXPECT_EQ(reply.status, 200);
      // Compared as text rather than parsed: 100000 opening brackets followed by as many closing
      // ones.
      EXPECT_EQ(reply.body, std::string(100000, '[') + std::string(100000, ']'));
    } else if (kind == "drop") {
      // The fixture reports status 0 when the connection ends without an answer.
      EXPECT_EQ(reply.status, 0);  // no answer at all
    } else if (kind == "delay") {
      // A lower bound alone, so a slow machine cannot make the test fail.
      EXPECT_GE(ms, 400);
      EXPECT_EQ(reply.status, 200);
      EXPECT_EQ(reply.body, normal);
    }
    // Each rule holds for one request by default.
    EXPECT_EQ(sb.get(sb.apiUrl(), "/getBookInfo").body, normal);
  }
  // The dropped request is recorded like every other.
  EXPECT_EQ(sb.records(kBooksTag).size(), 1u + 2u * (sizeof cases / sizeof cases[0]));
}

TEST_F(SandboxTest, RewritesKeepTheAnswerParseableButMakeItLie) {
  const std::string books = sb.get(sb.apiUrl(), "/getBookInfo").body;
  // The book list has nothing that big_number could change, so that row expects the list as it is
  // and a record saying so; the same kind does its work in the second table. The literal of
  // bad_utf8 is split before the B because B is a hex digit and would otherwise be read as part of
  // the \xFE escape.
  const struct {
    const char* kind;
    const char* done;     // what the record says was rewritten
    const char* contains; // a piece of the rewritten answer
  } cases[] = {
      {"error_object", "error_object", "{\"result\":\"fail\""},
      {"missing_list", "missing_list: \"book_info\"", "{}"},
      {"wrong_list", "wrong_list: \"book_info\"", "{\"book_info\":{}}"},
      {"big_number", "nothing to rewrite", "\"book_info\":["},
      {"null_order", "null_order", "\"product_order\":null"},
      {"lone_surrogate", "lone_surrogate: \"product_name\"", "\"product_name\":\"A\\ud800B\""},
      {"bad_utf8", "bad_utf8: \"product_name\"", "\"product_name\":\"A\xFF\xFE" "B\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Clears the log, so that the checks below can expect one record and read the first.
    sb.reset();
    sb.faultBody(kBooksTag, c.kind);
    const auto reply = sb.get(sb.apiUrl(), "/getBookInfo");
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find(c.contains), std::string::npos) << reply.body.substr(0, 300);
    ASSERT_EQ(sb.records(kBooksTag).size(), 1u);
    // Searches for a piece instead of comparing the whole, as the note may say more than the kind,
    // such as the key that was rewritten.
    EXPECT_NE(sb.records(kBooksTag)[0].fault.find(c.done), std::string::npos) << sb.records(kBooksTag)[0].fault;
    EXPECT_EQ(sb.get(sb.apiUrl(), "/getBookInfo").body, books);  // once
  }
  // Keys of the first row, and a nested list, of a list that has them.
  const std::string tag = "%s/customers/%d/portfolio?upload_seq=%d";
  const int child = sb.family()["children"][0]["customer_no"].GetInt();
  const std::string target = "/customers/" + std::to_string(child) + "/portfolio?upload_seq=0";
  // 2147483648 is one more than the largest 32-bit signed integer. It is tried both as a number
  // and as a numeric text, since a client may read keys in either form.
  const struct {
    const char* kind;
    const char* contains;
  } keys[] = {
      {"big_number", "\"upload_seq\":2147483648"},
      {"big_text", "\"upload_seq\":\"2147483648\""},
      {"nonnumeric_key", "\"upload_seq\":\"x17\""},
      {"wrong_nested", "\"portfolio_resource_info\":{}"},
  };
  // No reset is needed between the rows: each rule is used up by the one request that follows it,
  // and the log is not looked at.
  for (const auto& c : keys) {
    SCOPED_TRACE(c.kind);
    sb.faultBody(tag, c.kind);
    const auto reply = sb.get(sb.apiUrl(), target);
    EXPECT_NE(reply.body.find(c.contains), std::string::npos) << reply.body.substr(0, 300);
    // The values lie, but the text must remain valid JSON, so that a client gets past its parser
    // and meets the bad value itself.
    EXPECT_FALSE(parse(reply.body).HasParseError());
  }
}

TEST_F(SandboxTest, DroppedConnectionSendsNoByte) {
  sb.faultDrop(kBooksTag);
  // Uses the HTTP library directly, because the fixture's reply does not tell why there was no
  // answer.
  httplib::Client client(sb.apiUrl());
  auto res = client.Get("/getBookInfo");
  EXPECT_FALSE(res);
  // A read error means that the connection was made and the request went out, but no response came
  // back. A server that was not listening would give a connection error instead.
  EXPECT_EQ(res.error(), httplib::Error::Read);
}

TEST_F(SandboxTest, FaultTimesCountsMatchingRequestsAndResetClearsEverything) {
  // The third argument is how many matching requests the rule holds for, so the third request
  // below gets the normal answer.
  sb.faultStatus(kBooksTag, 500, 2);
  EXPECT_EQ(sb.get(sb.apiUrl(), "/getBookInfo").status, 500);
  EXPECT_EQ(sb.get(sb.apiUrl(), "/getBookInfo").status, 500);
  EXPECT_EQ(sb.get(sb.apiUrl(), "/getBookInfo").status, 200);
  // The record names the fault that changed each answer.
  sb.fault("{\"tag\":\"" + std::string(kBooksTag) + "\",\"delay_ms\":20,\"body\":\"empty\"}");
  EXPECT_EQ(sb.get(sb.apiUrl(), "/getBookInfo").body, "");
  std::vector<std::string> faults;
  for (const auto& r : sb.records(kBooksTag)) faults.push_back(r.fault);
  // The unfaulted third request keeps its place with an empty text. The last rule combines a delay
  // with an empty body, and the record joins the two.
  EXPECT_EQ(faults, (std::vector<std::string>{"status 500", "status 500", "", "delay 20, empty"}));

  // Five uses are armed and none is spent before the reset, so the 200 below can only come from
  // the rule having been dropped.
  sb.faultStatus(kBooksTag, 500, 5);
  sb.reset();
  EXPECT_EQ(sb.records().size(), 0u);
  EXPECT_EQ(sb.get(sb.apiUrl(), "/getBookInfo").status, 200);
  EXPECT_EQ(sb.records().size(), 1u);
}

TEST_F(SandboxTest, RefusesMalformedFaultRules) {
  // In turn: no tag, no JSON at all, an unknown kind of body, and a count of zero, which would
  // never apply to any request.
  for (const char* rule : {"{}", "not json", "{\"tag\":\"x\",\"body\":\"odd\"}", "{\"tag\":\"x\",\"times\":0}"}) {
    auto reply = sb.post(sb.apiUrl(), "/__sandbox/fault", rule);
    EXPECT_EQ(reply.status, 400) << rule;
  }
}

TEST_F(SandboxTest, SignInResultCodes) {
  // The development servers take the password as its SHA-256, the
  // production servers as it is; the other form is refused (see the
  // contract tests), so each server is asked in its own form.
  SandboxProcess production(SandboxProcess::production());
  // Has the form of a SHA-256, 64 hex digits, but not the right value. It therefore passes the
  // check of the form and is answered as a wrong password instead of being refused with 400.
  const std::string wrongHash = "9a3f2f1f1e3f3c4c1e8b9f9e1d2c3b4a5f6e7d8c9b0a1f2e3d4c5b6a79807162";
  struct Case {
    SandboxProcess* servers;
    std::string id, password;
    const char* code;
  };
  // An unknown id gets the same code 1 as a wrong password. For the id "offline" the production
  // server answers 2 even to the password "x", so the state of that account counts before its
  // password.
  const Case cases[] = {
      {&sb, "demo", kDemoHash, "5"},
      {&sb, "demo", wrongHash, "1"},
      {&sb, "nobody", kDemoHash, "1"},
      {&sb, "offline", kDemoHash, "2"},
      {&sb, "undelivered", kDemoHash, "3"},
      {&sb, "expired", kDemoHash, "4"},
      {&production, "demo", "demo1234", "5"},
      {&production, "demo", "demo12345", "1"},
      {&production, "nobody", "demo1234", "1"},
      {&production, "offline", "x", "2"},
  };
  for (const Case& c : cases) {
    auto reply = c.servers->get(c.servers->apiUrl(), authTarget(c.id, c.password));
    auto doc = parse(reply.body);
    ASSERT_TRUE(doc.IsObject()) << reply.body;
    ASSERT_TRUE(doc["out2"].IsString());
    // Compares the characters; comparing the two pointers would fail even for equal codes.
    EXPECT_STREQ(doc["out2"].GetString(), c.code) << c.id << " " << c.password;
  }
  // The procedure form: in1 login type, in2 id, in3 password; the code is a number.
  std::string proc = "/mc_io/cust/requestData?p_nm=WlFNVVNFUi5aUU1fUEtHX0NfQ09NTU9OLlNQX0xfTE9HSU4="
                     "&in1=P&in2=demo&in3=demo1234&in4=&out1=cursor&out2=int";
  auto doc = parse(sb.get(sb.procedureUrl(), proc).body);
  ASSERT_TRUE(doc.IsObject());
  // Here the code must be a JSON number, whereas the api server above writes it as a text.
  EXPECT_EQ(doc["out2"].GetInt(), 5);
  // The row returned for the parent carries the same number as the family's user_no.
  EXPECT_EQ(doc["out1"][0]["pcode"].GetInt(), sb.family()["user_no"].GetInt());
}

TEST_F(SandboxTest, VersionCheckIsTaggedWithItsFormattedUrl) {
  std::string path = "/tulo/cust/requestData?p_nm=WlFNVVNFUi5aUU1fUEtHX0NfQ09NTU9OLlNQX0xfQVBQX1ZFUlNJT04="
                     "&in1=NBE_PARENT&in2=ANDROID&out1=cursor&out2=int";
  // This endpoint is filed under its complete address, query included, and not under a pattern
  // with placeholders. The fault rule therefore has to name the whole URL to take effect.
  sb.faultStatus(sb.procedureUrl() + path, 502);
  EXPECT_EQ(sb.get(sb.procedureUrl(), path).status, 502);
  auto reply = sb.get(sb.procedureUrl(), path);
  auto doc = parse(reply.body);
  ASSERT_TRUE(doc.IsObject());
  EXPECT_TRUE(doc["out1"][0]["app_version"].IsString());
  auto records = sb.records();
  ASSERT_EQ(records.size(), 2u);
  // Index 1 is the second, normal request, so the tag is the same with or without a fault.
  EXPECT_EQ(records[1].tag, sb.procedureUrl() + path);
}

TEST_F(SandboxTest, MemberDataUsesNumericTextsAndMatchesTheFamily) {
  auto doc = parse(sb.get(sb.apiUrl(), "/login/getMemberInfo?id=demo&logintype=P").body);
  ASSERT_TRUE(doc.IsObject());
  auto family = sb.family();
  ASSERT_EQ(doc["out3"].Size(), family["children"].Size());
  // Pairs rows by position: the member data has to list the children in the same order as the
  // family does.
  for (rapidjson::SizeType i = 0; i < doc["out3"].Size(); ++i) {
    const auto& row = doc["out3"][i];
    // GetString() asserts that the value is a text, so a number sent as a JSON number would fail
    // here even if it were equal.
    EXPECT_EQ(std::atoi(row["CHILD_NO"].GetString()), family["children"][i]["customer_no"].GetInt());
    EXPECT_EQ(std::atoi(row["MANAGE_TEACHER_NO"].GetString()), family["teacher_no"].GetInt());
  }
  EXPECT_EQ(std::atoi(doc["out4"][0]["TEACHER_NO"].GetString()), family["teacher_no"].GetInt());
  for (const auto& d : doc["out5"].GetArray()) {
    std::string no = d["PRODUCT_NO"].GetString();
    EXPECT_TRUE(no == "1001" || no == "1002") << no;
  }
}

TEST_F(SandboxTest, BooksAndStudyPlanHaveTheExpectedShape) {
  auto books = parse(sb.get(sb.apiUrl(), "/getBookInfo").body);
  ASSERT_EQ(books["book_info"].Size(), 24u);
  std::string url = books["book_info"][0]["product_cdn_url"].GetString();
  // The list names the original folder /content/DRM/, while packages are served from
  // /content/DRM_PARENT/. Rewriting the address is left to the client, and the sandbox refuses one
  // that does not do it.
  EXPECT_EQ(url.rfind(sb.webUrl() + "/content/DRM/", 0), 0u) << url;
  auto units = parse(sb.get(sb.apiUrl(), "/study").body);
  // 24 books of 21 units each make 504 rows.
  ASSERT_EQ(units["study_info"].Size(), 24u * 21u);
  // Seven slots for six days: day_order runs from 1 to 6 and is used as the index directly, so
  // slot 0 stays out of the comparison.
  int perDay[7] = {0};
  for (const auto& u : units["study_info"].GetArray())
    if (std::string(u["product_code"].GetString()) == books["book_info"][0]["product_code"].GetString())
      ++perDay[std::atoi(u["day_order"].GetString())];
  // The end pointer is exclusive, so slots 1 to 6 are compared. Their sum 3 + 3 + 4 + 4 + 3 + 4 is
  // the 21 units of a book.
  EXPECT_EQ(std::vector<int>(perDay + 1, perDay + 7), (std::vector<int>{3, 3, 4, 4, 3, 4}));
  auto resources = parse(sb.get(sb.apiUrl(), "/study/resource").body);
  EXPECT_GE(resources["study_resource_info"].Size(), 24u * 21u);
}

TEST_F(SandboxTest, ContentPackageIsARealZip) {
  auto books = parse(sb.get(sb.apiUrl(), "/getBookInfo").body);
  std::string code = books["book_info"][0]["product_code"].GetString();
  auto reply = sb.get(sb.webUrl(), "/content/DRM_PARENT/" + code + ".zip");
  ASSERT_EQ(reply.status, 200);
  // Has to be a writable array, because mkstemp() puts the name it chose in place of the X
  // characters. The package goes through a file since unzOpen() takes a path.
  char path[] = "/tmp/sandbox-zip-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, reply.body.data(), reply.body.size()), ssize_t(reply.body.size()));
  close(fd);
  unzFile zf = unzOpen(path);
  ASSERT_NE(zf, nullptr);
  int entries = 0;
  bool sawBook = false;
  // Visits each entry in turn. At the last one minizip returns an end-of-list code, which is not
  // UNZ_OK and ends the loop.
  for (int rc = unzGoToFirstFile(zf); rc == UNZ_OK; rc = unzGoToNextFile(zf)) {
    char name[256];
    unz_file_info info;
    ASSERT_EQ(unzGetCurrentFileInfo(zf, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
    ASSERT_EQ(unzOpenCurrentFile(zf), UNZ_OK);
    // minizip checks the CRC at closing only if the entry was read to its end, and each entry is
    // read once with this buffer. The check below therefore covers entries of less than 4096
    // bytes.
    char buf[4096];
    int n = unzReadCurrentFile(zf, buf, sizeof buf);
    EXPECT_GT(n, 0) << name;
    // The book description has to mention the product code it was asked for, so a package made for
    // another book would not pass.
    if (std::string(name) == "book.json") sawBook = std::string(buf, size_t(n)).find(code) != std::string::npos;
    EXPECT_EQ(unzCloseCurrentFile(zf), UNZ_OK) << name;  // checks the CRC
    ++entries;
  }
  unzClose(zf);
  unlink(path);
  EXPECT_GT(entries, 2);
  EXPECT_TRUE(sawBook);
  EXPECT_EQ(sb.get(sb.webUrl(), "/content/DRM_PARENT/NOPE.zip").status, 404);
}

TEST_F(SandboxTest, ListsHonourTheCursorAndGrowAddsOnlyNewerItems) {
  int customer = customerNo(sb, 0);
  auto family = sb.family();
  int last = lastResultSeq(family, customer);
  ASSERT_GT(last, 0);

  auto all = parse(sb.post(sb.apiUrl(), "/customers/study/result/list", resultListBody(customer, 0)).body);
  size_t ofChild = 0;
  // Adds a comparison, which counts as 0 or 1, and so counts the child's results.
  for (const auto& r : family["results"].GetArray()) ofChild += r["customer_no"].GetInt() == customer;
  EXPECT_EQ(all["study_result_info"].Size(), ofChild);
  // Asking with the highest number held leaves nothing newer, so the list must be there but empty.
  auto none = parse(sb.post(sb.apiUrl(), "/customers/study/result/list", resultListBody(customer, last)).body);
  EXPECT_EQ(none["study_result_info"].Size(), 0u);

  int lastNotice = 0;
  // Notices have a numbering of their own, apart from that of the results, so their cursor is
  // worked out separately.
  for (const auto& n : family["notices"].GetArray()) lastNotice = std::max(lastNotice, n["notice_seq"].GetInt());
  auto noNotice = parse(sb.get(sb.webUrl(), "/api/notice_list.do?notice_seq=" + std::to_string(lastNotice)).body);
  EXPECT_EQ(noNotice["notice_info"].Size(), 0u);

  // Creates new items on the server as if they had come in since the last look. The old cursors
  // are then used again and must yield just these: two results and three notices.
  sb.grow("{\"customer_no\":" + std::to_string(customer) +
          ",\"results\":2,\"portfolios\":1,\"visits\":1,\"notices\":3,\"praise\":1}");
  auto fresh = parse(sb.post(sb.apiUrl(), "/customers/study/result/list", resultListBody(customer, last)).body);
  ASSERT_EQ(fresh["study_result_info"].Size(), 2u);
  for (const auto& r : fresh["study_result_info"].GetArray()) {
    EXPECT_GT(std::atoi(r["upload_seq"].GetString()), last);
    // The row carries two numbers in two forms: upload_seq as a text and seq as a JSON number.
    EXPECT_TRUE(r["seq"].IsInt());
    EXPECT_EQ(r["study_resource_result_info"].Size(), 3u);
  }
  auto newNotices = parse(sb.get(sb.webUrl(), "/api/notice_list.do?notice_seq=" + std::to_string(lastNotice)).body);
  EXPECT_EQ(newNotices["notice_info"].Size(), 3u);
  // The other child gets nothing new.
  int other = customerNo(sb, 1);
  auto otherList = parse(sb.post(sb.apiUrl(), "/customers/study/result/list",
                                 resultListBody(other, lastResultSeq(sb.family(), other)))
                             .body);
  EXPECT_EQ(otherList["study_result_info"].Size(), 0u);
  EXPECT_EQ(sb.post(sb.apiUrl(), "/__sandbox/grow", "{\"customer_no\":1,\"results\":1}").status, 400);
}

TEST_F(SandboxTest, UploadsGetNewNumbersAndEchoWhatFindsTheLocalRow) {
  int customer = customerNo(sb, 0);
  auto before = sb.family();
  int highest = 0;
  for (const auto& p : before["portfolios"].GetArray()) highest = std::max(highest, p["upload_seq"].GetInt());
  // The row as a client holds it before the upload: upload_seq is 0 and upload_dt empty in both
  // the portfolio and its picture, since the server assigns the numbers.
  std::string body =
      "{\"portfolio_info\":[{\"portfolio_type\":2,\"customer_no\":" + std::to_string(customer) +
      ",\"user_no\":1,\"teacher_no\":0,\"study_code\":\"\",\"product_code\":\"\",\"thumb_file_name\":\"t.jpg\","
      "\"thumb_path\":\"/x/t.jpg\",\"message\":\"hi\",\"user_share_yn\":\"Y\",\"share_yn\":\"N\","
      "\"share_heart_count\":0,\"regist_dt\":\"2026-01-02 03:04:05\",\"upload_seq\":0,\"upload_dt\":\"\","
      "\"portfolio_resource_info\":[{\"resource_code\":\"\",\"resource_type\":1,\"file_name\":\"a.jpg\","
      "\"org_file_name\":\"a.jpg\",\"file_path\":\"/x/a.jpg\",\"regist_dt\":\"2026-01-02 03:04:05\","
      "\"upload_seq\":0,\"upload_dt\":\"\"}]}]}";
  auto answer = parse(sb.post(sb.apiUrl(), "/customers/portfolio", body).body);
  ASSERT_EQ(answer["portfolio_info"].Size(), 1u);
  const auto& p = answer["portfolio_info"][0];
  int seq = std::atoi(p["upload_seq"].GetString());
  // Must lie above every number in use, or clients that ask with their last cursor would miss the
  // new portfolio.
  EXPECT_GT(seq, highest);
  EXPECT_STREQ(p["customer_no"].GetString(), std::to_string(customer).c_str());
  // The customer, the date and the study code come back unchanged, even when empty. They are what
  // lets the client find its own row and store the new number in it.
  EXPECT_STREQ(p["regist_dt"].GetString(), "2026-01-02 03:04:05");
  EXPECT_STREQ(p["study_code"].GetString(), "");
  // The nested picture gets a number too, in place of the 0 that was sent.
  EXPECT_GT(std::atoi(p["portfolio_resource_info"][0]["upload_seq"].GetString()), 0);

  auto after = sb.family();
  EXPECT_EQ(after["portfolios"].Size(), before["portfolios"].Size() + 1);
  // The heart toggle answers the new count and the portfolio's numbers.
  auto heart = parse(sb.get(sb.webUrl(), "/api/toggleHeart.do?uploadSeq=" + std::to_string(seq) +
                                             "&customerNo=" + std::to_string(customer))
                         .body);
  // The portfolio was uploaded with a heart count of 0, so the first toggle makes it 1, written as
  // a text.
  EXPECT_STREQ(heart["heartCount"].GetString(), "1");
  EXPECT_STREQ(heart["upload_seq"].GetString(), std::to_string(seq).c_str());
}

// Every endpoint of the client answers on its server with the member the
// client reads, numbers typed as the client reads them.
TEST_F(SandboxTest, EveryEndpointAnswersInTheShapeTheClientReads) {
  // Taken before any request of the table, as the base for the counts at the end.
  auto family = sb.family();
  const std::string c = std::to_string(family["children"][0]["customer_no"].GetInt());
  const std::string pf = std::to_string(family["portfolios"][0]["upload_seq"].GetInt());
  // Read from the portfolio itself, because the first portfolio need not belong to the first
  // child, and the heart and share requests need a matching pair.
  const std::string pfChild = std::to_string(family["portfolios"][0]["customer_no"].GetInt());
  const std::string notice = std::to_string(family["notices"][0]["notice_seq"].GetInt());
  // The cursor 0 asks for everything the child has, so the lists cannot come back empty just
  // because nothing is new.
  const std::string kids = "[{\"customer_no\":" + c + ",\"upload_seq\":0}]";
  // One endpoint and what its answer must hold. The two keys matter only when the member is a
  // list; for anything else the test asks no more than that the member exists.
  struct Case {
    std::string server, method, target, body;
    const char* member;     // member of the answer that must be there
    const char* textKey;    // a key of the first row that must be a numeric text ("" for none)
    const char* numberKey;  // a key of the first row that must be a JSON number ("" for none)
  };
  const std::string proc = "/mc_io/cust/requestData?p_nm=";
  const Case cases[] = {
      {"api", "GET", "/login/getMemberInfo?id=demo&logintype=P", "", "out3", "CHILD_NO", ""},
      {"api", "GET", "/getBookInfo", "", "book_info", "season_code", ""},
      {"api", "GET", "/study", "", "study_info", "day_order", ""},
      {"api", "GET", "/study/resource", "", "study_resource_info", "", ""},
      {"web", "GET", "/api/notice_list.do?notice_seq=0", "", "notice_info", "", "notice_seq"},
      {"web", "GET", "/api/notice_view.do?notice_seq=" + notice, "", "notice_info", "", ""},
      {"api", "POST", "/customers/study/config/list", "{\"study_config_info\":[{\"customer_no\":" + c + "}]}",
       "study_config_info", "study_config_type", ""},
      {"api", "POST", "/customers/portfolio/list", "{\"portfolio_info\":" + kids + "}", "portfolio_info",
       "heartCount", "seq"},
      {"web", "POST", "/api/findHeartMultiList.do", "{\"customerInfo\":[{\"customerNo\":" + c + "}]}", "result",
       "heartCount", ""},
      {"web", "GET", "/api/findHeartList.do?customerNo=" + c, "", "result", "upload_seq", ""},
      {"web", "GET", "/api/findHeart.do?uploadSeq=" + pf + "&customerNo=" + pfChild, "", "heartCount", "", ""},
      {"api", "POST", "/customers/study/result/list", "{\"study_result_info\":" + kids + "}", "study_result_info",
       "upload_seq", "seq"},
      {"api", "POST", "/customers/visit/report/list", "{\"visit_report_info\":" + kids + "}", "visit_report_info",
       "week_order", ""},
      {"api", "GET", "/customers/" + c + "/study/result?upload_seq=0", "", "study_result_info", "customer_no", ""},
      {"api", "GET", "/customers/" + c + "/portfolio?upload_seq=0", "", "portfolio_info", "portfolio_type", ""},
      {"api", "GET", "/customers/" + c + "/message/praise?upload_seq=0", "", "praise_message_info", "message_type",
       ""},
      {"api", "GET", "/customers/" + c + "/visit/report?upload_seq=0", "", "visit_report_info", "seq", ""},
      {"api", "POST", "/customers/" + c + "/wordgame/result", "", "high_score", "", ""},
      {"api", "POST", "/customers/" + c + "/message/chat",
       "{\"chat_message_info\":[{\"message_type\":1,\"customer_no\":" + c +
           ",\"user_no\":1,\"teacher_no\":2,\"message\":\"m\",\"regist_dt\":\"2026-01-01 00:00:00\"}]}",
       "chat_message_info", "customer_no", "upload_seq"},
      {"api", "POST", "/customers/" + c + "/message/praise",
       "{\"praise_message_info\":[{\"customer_no\":" + c + ",\"user_no\":1,\"teacher_no\":2,\"study_code\":\"\","
           "\"message_type\":3,\"message\":\"m\",\"image_file_name\":\"\",\"image_path\":\"\",\"voice_file_name\":\"\","
           "\"voice_path\":\"\",\"heart_yn\":\"Y\",\"regist_dt\":\"2026-01-01 00:00:00\"}]}",
       "praise_message_info", "upload_seq", ""},
      {"api", "POST", "/customers/study/result",
       "{\"study_result_info\":[{\"customer_no\":" + c + ",\"day_order\":1,\"product_code\":\"S1B01\","
           "\"study_code\":\"S1B01_D1_1\",\"start_dt\":\"a\",\"end_dt\":\"b\",\"study_count\":1,\"regist_dt\":\"r\","
           "\"upload_seq\":0,\"upload_dt\":\"\",\"study_resource_result_info\":[]}]}",
       "study_result_info", "upload_seq", "seq"},
      {"api", "POST", "/customers/visit/report",
       "{\"visit_report_info\":[{\"customer_no\":" + c + ",\"teacher_no\":2,\"product_code\":\"S1B01\","
           "\"week_order\":1,\"season_code\":\"1\",\"message\":\"ok\",\"regist_dt\":\"r\",\"upload_seq\":0,"
           "\"upload_dt\":\"\",\"user_no_info\":[{\"user_no\":12}],\"visit_report_result_info\":[]}]}",
       "visit_report_info", "upload_seq", ""},
      {"api", "POST", "/customers/study/config",
       "{\"study_config_info\":[{\"customer_no\":" + c + ",\"study_config_type\":2}]}", "study_config_info",
       "study_config_type", ""},
      {"api", "POST", "/customers/" + c + "/wordgame", "{\"high_score\":7,\"step1_high_score\":1,\"step2_high_score\":0,"
           "\"step3_high_score\":0,\"step4_high_score\":0,\"step5_high_score\":0,\"step6_high_score\":0}",
       "high_score", "", ""},
      {"api", "POST", "/push_token", "{\"device_token\":\"t\",\"user_no\":42}", "result", "", ""},
      {"web", "POST", "/api/saveMystory.do", "{\"customerNo\":" + pfChild + ",\"uploadSeq\":" + pf +
           ",\"mediaType\":\"P\",\"imgUrl1\":\"u\"}", "result", "", ""},
      {"procedure", "GET", proc + "WlFMQVJLVVNFUi5RVFBfUEtHX0FETUlOLlNQX0xfQUxMX0NPTlRFTlRT&out1=cursor&out2=int", "",
       "out1", "product_order", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.method + " " + k.target);
    std::string base = k.server == "api" ? sb.apiUrl() : k.server == "web" ? sb.webUrl() : sb.procedureUrl();
    // The content type goes with each POST, the bodiless one included, and is left out on a GET,
    // where the protocol refuses it.
    std::string head = k.method + " " + k.target + " HTTP/1.1\r\n" +
                       (k.method == "POST" ? "Content-Type: application/json; charset=utf-8\r\n" : "");
    std::string answer = rawRequest(base, head, k.body, k.method == "POST");
    // An ASSERT, because without a proper answer the search for the body below would have nothing
    // to find.
    ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
    // The headers end at the first empty line; the 4 skips its two line breaks, so that the body
    // alone is parsed.
    auto doc = parse(answer.substr(answer.find("\r\n\r\n") + 4));
    ASSERT_TRUE(doc.IsObject());
    ASSERT_TRUE(doc.HasMember(k.member));
    const rapidjson::Value& m = doc[k.member];
    if (m.IsArray()) {
      ASSERT_GT(m.Size(), 0u);
      // Looks at the first character: an empty key is just the terminating zero, and the check is
      // left out.
      if (*k.textKey) {
        ASSERT_TRUE(m[0][k.textKey].IsString());
        // atoi() gives 0 for a text that is no number, so requiring more than 0 rejects both such
        // texts and a plain zero.
        EXPECT_GT(std::atoi(m[0][k.textKey].GetString()), 0);
      }
      if (*k.numberKey) {
        EXPECT_TRUE(m[0][k.numberKey].IsInt());
      }
    }
  }
  // The uploads above are now part of the family, with the numbers they were given.
  auto after = sb.family();
  // Exactly one more in each list: the table uploads one row of each kind, and the reading
  // endpoints must add none.
  EXPECT_EQ(after["chat"].Size(), family["chat"].Size() + 1);
  EXPECT_EQ(after["praise"].Size(), family["praise"].Size() + 1);
  EXPECT_EQ(after["results"].Size(), family["results"].Size() + 1);
  EXPECT_EQ(after["visit_reports"].Size(), family["visit_reports"].Size() + 1);
  // The upload sent type 2, and the family's first entry must now show it.
  EXPECT_EQ(after["study_configs"][0]["study_config_type"].GetInt(), 2);
}

TEST_F(SandboxTest, ShareSwitchesAndDeletesChangeThePortfolio) {
  // Kept for the whole test, as the reference below points into it and its portfolio count is
  // needed at the end.
  auto family = sb.family();
  const auto& p = family["portfolios"][0];
  std::string path = "/customers/" + std::to_string(p["customer_no"].GetInt()) + "/portfolio/" +
                     std::to_string(p["upload_seq"].GetInt());
  // Both methods use the same address: PUT switches sharing on and DELETE switches it off again,
  // so the order here ends with the portfolio unshared.
  for (const char* method : {"PUT", "DELETE"}) {
    // Without a body a client need not send a length.
    std::string answer = rawRequest(sb.apiUrl(), std::string(method) + " " + path + "/share HTTP/1.1\r\n", "", false);
    auto doc = parse(answer.substr(answer.find("\r\n\r\n") + 4));
    ASSERT_TRUE(doc.IsObject()) << answer;
    EXPECT_STREQ(doc["portfolio_info"][0]["share_yn"].GetString(), std::string(method) == "PUT" ? "Y" : "N");
  }
  // A switch of its own: it sets user_share_yn and not the share_yn changed above.
  std::string answer = rawRequest(sb.apiUrl(), "PUT " + path + "/share_to_user HTTP/1.1\r\n");
  EXPECT_NE(answer.find("\"user_share_yn\":\"Y\""), std::string::npos);
  auto records = sb.records();
  // The two share switches and this one; the family look-up at the start leaves no record.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].tag, "%s/customers/%d/portfolio/%d/share");
  EXPECT_EQ(records[1].method, "DELETE");
  EXPECT_EQ(records[2].tag, "%s/customers/%d/portfolio/%d/share_to_user");

  // Deleting is a POST with no body that still names a content type. It comes after the record
  // checks because it would add a fourth record.
  answer = rawRequest(sb.apiUrl(), "POST " + path + "/delete HTTP/1.1\r\nContent-Type: application/json; charset=utf-8\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_EQ(sb.family()["portfolios"].Size(), family["portfolios"].Size() - 1);
}

// The bytes of a gzip or zlib stream, decoded (empty when they are not one).
std::string inflated(const std::string& bytes) {
  // The structure must be zeroed before the call: null allocators make zlib use its own. A window
  // of 15 bits is the largest, and adding 32 lets zlib tell gzip from zlib by the header.
  z_stream z{};
  if (inflateInit2(&z, 15 + 32) != Z_OK) return "";  // either wrapping
  std::string out;
  char buffer[1 << 14];
  // zlib's input pointer is not const, but inflate() just reads from it, so casting the const away
  // changes nothing in the caller's string.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  int result = Z_OK;
  // Each pass offers an empty 16 KiB buffer and goes on while zlib reports progress. Input that is
  // cut short cannot loop for ever: once nothing more can be read or written, inflate() returns an
  // error and the loop ends.
  while (result == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof(buffer);
    result = inflate(&z, Z_NO_FLUSH);
    // avail_out is what was left unused: with 384 bytes left, the first 16000 of the 16384 are
    // appended.
    out.append(buffer, sizeof(buffer) - z.avail_out);
  }
  inflateEnd(&z);
  // Anything but a complete stream gives an empty text, so a truncated body cannot pass for a
  // shorter valid one.
  return result == Z_STREAM_END ? out : "";
}

TEST_F(SandboxTest, AnswersCompressedWhenTheRequestAcceptsIt) {
  // Sent without an Accept-Encoding header, so this is the uncompressed answer that the decoded
  // ones must equal.
  const std::string plain = sb.send(sb.apiUrl(), "GET", "/study", "", {}).body;
  ASSERT_GT(plain.size(), 10000u);
  // gzip is chosen when both are offered. A weight of q=0 means the client does not accept that
  // coding, so deflate has to be chosen there. For br or identity the answer stays plain.
  const struct {
    const char* accept;
    const char* encoding;  // "" for none
  } cases[] = {
      {"gzip, deflate", "gzip"},
      {"deflate", "deflate"},
      {"gzip;q=0, deflate", "deflate"},
      {"br", ""},
      {"identity", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accept);
    const SandboxProcess::Reply reply = sb.send(sb.apiUrl(), "GET", "/study", "", {{"Accept-Encoding", c.accept}});
    ASSERT_EQ(reply.status, 200);
    const auto encoding = reply.headers.find("Content-Encoding");
    if (c.encoding[0] == '\0') {
      // An uncompressed answer must not carry the header at all, not even with the value identity.
      EXPECT_EQ(encoding, reply.headers.end());
      EXPECT_EQ(reply.body, plain);
      continue;
    }
    // Must stop the test, since the next line reads through the iterator.
    ASSERT_NE(encoding, reply.headers.end());
    EXPECT_EQ(encoding->second, c.encoding);
    // Multiplying by four asks for less than a quarter of the plain size.
    EXPECT_LT(reply.body.size() * 4, plain.size()) << "JSON compresses well";
    EXPECT_EQ(inflated(reply.body), plain);
  }
}

TEST(SandboxCommandLineTest, RefusesBadArgumentsAndBusyPorts) {
  auto run = [](const std::string& args) {
    // system() returns a wait status, not the exit code, so it has to be unpacked. A program ended
    // by a signal gives -1, which matches none of the expected codes.
    int status = std::system((std::string(SANDBOX_EXE) + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run("--api-port 0 --web-port 0"), 2);  // a port missing
  EXPECT_EQ(run("--procedure-port 0 --api-port 0 --web-port x"), 2);
  // Code 2 stands for bad arguments, here an unknown family name; the taken port below gives 1.
  EXPECT_EQ(run("--procedure-port 0 --api-port 0 --web-port 0 --family huge"), 2);

  // A port that is taken: the program says so and ends instead of serving.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port was left at 0, so the system picks a free one and the test cannot clash with another
  // program.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  socklen_t len = sizeof addr;
  // Reads back the port that was picked. The length is both input and output, so it has to hold
  // the size of the structure before the call.
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // The socket is still open and listening while the program runs, which is what keeps the port
  // taken; it may be closed only after this.
  EXPECT_EQ(run("--procedure-port 0 --api-port " + std::to_string(ntohs(addr.sin_port)) + " --web-port 0"), 1);
  close(fd);
}

TEST(SandboxFamilyTest, SameSeedGivesTheSameFamilyAndAnotherSeedAnother) {
  // Two processes with seed 7 and one with seed 8, all running at once, so they must have
  // different ports.
  SandboxProcess a("demo", 7), b("demo", 7), c("demo", 8);
  std::string fa = stringify(a.family()), fb = stringify(b.family()), fc = stringify(c.family());
  // Addresses carry each process's own ports; compare without them.
  auto strip = [](std::string text, const SandboxProcess& p) {
    for (const std::string& url : {p.apiUrl(), p.webUrl()})
      for (size_t at; (at = text.find(url)) != std::string::npos;) text.replace(at, url.size(), "URL");
    return text;
  };
  EXPECT_EQ(strip(fa, a), strip(fb, b));
  // Compared after stripping too; otherwise the ports alone would make the texts differ and the
  // seed would prove nothing.
  EXPECT_NE(strip(fa, a), strip(fc, c));
}

TEST(SandboxFamilyTest, LargeFamilyHasTheHeavySizes) {
  SandboxProcess sb("large", 3);
  auto family = sb.family();
  EXPECT_EQ(family["children"].Size(), 3u);
  // These are totals for the whole family, not sizes per child: 6000 results over three children.
  EXPECT_EQ(family["results"].Size(), 6000u);
  // Looks at the first result alone; the nested lists of the other rows are not counted here.
  EXPECT_EQ(family["results"][0]["study_resource_result_info"].Size(), 5u);
  EXPECT_EQ(family["portfolios"].Size(), 600u);
  EXPECT_EQ(family["portfolios"][0]["portfolio_resource_info"].Size(), 3u);
  EXPECT_EQ(family["visit_reports"].Size(), 300u);
  EXPECT_EQ(family["notices"].Size(), 200u);
}

}  // namespace
