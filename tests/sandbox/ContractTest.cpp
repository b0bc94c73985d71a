// The sandbox as a contract checker: requests that break the protocol, sent
// raw, one per kind of violation, are refused with 400 and a one-line reason
// and recorded with that reason; they change nothing on the server. Beside
// them, requests at the edge of the protocol that keep it are answered. A
// lenient sandbox answers the same requests as before and still records why
// they break the protocol.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/SandboxProcess.h"

using sandbox_support::SandboxProcess;

namespace {

// json() sends this as the content type, and several expected reasons in cases() quote the same
// text literally, so a change here has to be carried into those strings too.
const char* kJson = "application/json; charset=utf-8";
// The sandbox in its default mode accepts this form in the "hashed password" case, and the
// production one refuses it in ProductionServersRefuseTheHashedPassword, so the two tests pin
// opposite readings of one text.
const char* kDemoHash = "0ead2060b65992dca4769af601a1b3a35ef38cfad2c2c465bb160ea764157c5d";  // of "demo1234"

// One raw request together with its verdict. The name goes into SCOPED_TRACE, so a failure in the
// long loop tells which row it belongs to.
struct Case {
  const char* name;
  // baseOf() tests for "api" and "web"; any other text leads to the procedure server.
  std::string server;  // "api", "web" or "procedure"
  std::string method, target, body;
  // Sent as given. An empty map means no content type at all, which the case "no content type on a
  // JSON body" relies on.
  std::map<std::string, std::string> headers;
  // Compared for equality with both the answer's body and the recorded violation, so a row must
  // carry the sandbox's wording to the letter.
  std::string reason;  // "" when the request keeps the protocol
};

// Asks the running process for the address on each call, since the ports belong to that process
// and are not known beforehand.
std::string baseOf(SandboxProcess& sb, const std::string& server) {
  return server == "api" ? sb.apiUrl() : server == "web" ? sb.webUrl() : sb.procedureUrl();
}

std::map<std::string, std::string> json() { return {{"Content-Type", kJson}}; }

// Wraps the element as it stands, with no JSON escaping: {"a":1} becomes
// {"chat_message_info":[{"a":1}]}. This lets a case pass a broken element through unchanged.
std::string chatBody(const std::string& element) { return "{\"chat_message_info\":[" + element + "]}"; }

// A template, not yet valid JSON: %C stands where the child's number goes, and withChild() must
// fill it in before the text is sent.
const std::string kChat =
    "{\"message_type\":1,\"customer_no\":%C,\"user_no\":1,\"teacher_no\":2,\"message\":\"m\","
    "\"regist_dt\":\"2026-01-01 00:00:00\"}";

// Works on its own copy, so the shared template stays intact. The search restarts from the
// beginning after each replacement and still ends, because the digits put in can never form a new
// %C. With child 12, "customer_no":%C becomes "customer_no":12.
std::string withChild(std::string text, int child) {
  for (size_t at; (at = text.find("%C")) != std::string::npos;) text.replace(at, 2, std::to_string(child));
  return text;
}

// Adds the closing delimiter. It has to start on a line of its own, so the parts passed in must
// end with a line break, as those from part() do.
std::string multipart(const std::string& parts) {
  return parts + "--XyZ--\r\n";
}

// Builds one form part: delimiter line, headers, an empty line, then the content and the line
// break that belongs to the next delimiter. An empty filename leaves that parameter out, as for
// the "note" part of the two-part upload.
std::string part(const std::string& name, const std::string& filename, const std::string& content) {
  return "--XyZ\r\nContent-Disposition: form-data; name=\"" + name + "\"" +
         (filename.empty() ? "" : "; filename=\"" + filename + "\"") + "\r\nContent-Type: image/jpeg\r\n\r\n" +
         content + "\r\n";
}

// Built at run time because the addresses and bodies need the child and portfolio numbers of the
// running sandbox. The rows run in this order against one process. Those that keep the protocol
// stand last, so the uploads they make do not come between the refused ones.
std::vector<Case> cases(int child, int portfolio) {
  const std::string c = std::to_string(child);
  const std::string pf = std::to_string(portfolio);
  const std::string chat = withChild(kChat, child);
  // The header names the boundary bare, while the delimiters in the body carry two leading dashes:
  // XyZ here, --XyZ before each part and --XyZ-- at the end. A change has to be made in part() and
  // multipart() as well.
  const std::map<std::string, std::string> form = {{"Content-Type", "multipart/form-data; boundary=XyZ"}};
  return {
      // The password form of the servers the sandbox stands for.
      {"plain password to the development servers", "api", "GET",
       "/login/authenticate?id=demo&logintype=P&password=demo1234", "", {},
       "the sign-in password is not in the SHA-256 form that the development servers expect"},
      // The retired package folder.
      {"package under the original folder", "web", "GET", "/content/DRM/S1B01.zip", "", {},
       "a content package asked for under /content/DRM/, not under the rewritten /content/DRM_PARENT/"},
      // Bodies.
      {"member missing", "api", "POST", "/customers/" + c + "/message/chat",
       chatBody("{\"message_type\":1,\"customer_no\":" + c +
                ",\"user_no\":1,\"teacher_no\":2,\"message\":\"m\"}"),
       json(), "member chat_message_info[0].regist_dt missing"},
      {"unknown member", "api", "POST", "/customers/study/config",
       "{\"study_config_info\":[{\"customer_no\":" + c + ",\"study_config_type\":2,\"extra\":1}]}", json(),
       "unknown member study_config_info[0].extra"},
      {"integer sent as text", "api", "POST", "/customers/" + c + "/wordgame",
       "{\"high_score\":\"7\",\"step1_high_score\":1,\"step2_high_score\":0,\"step3_high_score\":0,"
       "\"step4_high_score\":0,\"step5_high_score\":0,\"step6_high_score\":0}",
       json(), "member high_score is a text where the protocol has an integer"},
      {"text sent as integer", "api", "POST", "/customers/" + c + "/message/chat",
       chatBody("{\"message_type\":1,\"customer_no\":" + c +
                ",\"user_no\":1,\"teacher_no\":2,\"message\":5,\"regist_dt\":\"r\"}"),
       json(), "member chat_message_info[0].message is an integer where the protocol has a text"},
      {"nested member of the wrong type", "api", "POST", "/customers/study/result",
       "{\"study_result_info\":[{\"customer_no\":" + c +
           ",\"day_order\":1,\"product_code\":\"S1B01\",\"study_code\":\"S1B01_D1_1\",\"start_dt\":\"a\","
           "\"end_dt\":\"b\",\"study_count\":1,\"regist_dt\":\"r\",\"upload_seq\":0,\"upload_dt\":\"\","
           "\"study_resource_result_info\":[{\"customer_no\":" + c +
           ",\"day_order\":1,\"product_code\":\"S1B01\",\"study_code\":\"S1B01_D1_1\",\"resource_code\":\"R\","
           "\"study_result_code\":\"O\",\"regist_dt\":\"r\",\"upload_seq\":\"0\",\"upload_dt\":\"\"}]}]}",
       json(),
       "member study_result_info[0].study_resource_result_info[0].upload_seq is a text where the protocol has "
       "an integer"},
      {"members out of order", "api", "POST", "/customers/study/result/list",
       "{\"study_result_info\":[{\"upload_seq\":0,\"customer_no\":" + c + "}]}", json(),
       "member study_result_info[0].upload_seq out of order: the protocol has study_result_info[0].customer_no in "
       "its place"},
      {"a list sent as an object", "api", "POST", "/customers/portfolio/list", "{\"portfolio_info\":{}}", json(),
       "member portfolio_info is an object where the protocol has a list"},
      {"body not JSON", "api", "POST", "/customers/visit/report/list", "{\"visit_report_info\":[", json(),
       "the body is not JSON"},
      // Content types.
      {"other content type", "api", "POST", "/customers/study/config/list",
       "{\"study_config_info\":[{\"customer_no\":" + c + "}]}", {{"Content-Type", "text/plain"}},
       "content type \"text/plain\" where the protocol has \"application/json; charset=utf-8\""},
      {"no content type on a JSON body", "web", "POST", "/api/findHeartMultiList.do",
       "{\"customerInfo\":[{\"customerNo\":" + c + "}]}", {},
       "content type none where the protocol has \"application/json; charset=utf-8\""},
      {"content type on a GET", "api", "GET", "/getBookInfo", "", json(),
       "content type \"application/json; charset=utf-8\" where the protocol has \"none\" on a GET"},
      {"upload that is no form", "api", "POST", "/customers/" + c + "/upload", "{}", json(),
       "content type \"application/json; charset=utf-8\" where the protocol has \"multipart/form-data\" on an "
       "upload"},
      {"upload part of another name", "api", "POST", "/customers/" + c + "/upload",
       multipart(part("photo", "a.jpg", "JPEG")), form, "an upload part named \"photo\"; the protocol has \"file\""},
      {"upload with a second part", "api", "POST", "/customers/" + c + "/upload/profile",
       multipart(part("file", "a.jpg", "JPEG") + part("note", "", "x")), form,
       "an upload form of 2 parts; the protocol has one"},
      // Bodies where the protocol has none.
      {"body on a GET", "web", "GET", "/api/notice_list.do?notice_seq=0", "{}", {}, "a body on a GET"},
      {"body on a share switch", "api", "PUT", "/customers/" + c + "/portfolio/" + pf + "/share", "x", {},
       "a body on a PUT"},
      {"body on the word-game read", "api", "POST", "/customers/" + c + "/wordgame/result", "{}", json(),
       "a body on a bodiless POST"},
      {"body on the portfolio delete", "api", "POST", "/customers/" + c + "/portfolio/" + pf + "/delete",
       "{\"upload_seq\":1}", json(), "a body on a bodiless POST"},
      // The token and story bodies.
      {"device token under another member name", "api", "POST", "/push_token",
       "{\"device_token\":\"t\",\"member_no\":42}", json(), "unknown member member_no"},
      {"device token as a number", "api", "POST", "/push_token", "{\"device_token\":7,\"user_no\":42}", json(),
       "member device_token is an integer where the protocol has a text"},
      {"device token with two member numbers", "api", "POST", "/push_token",
       "{\"device_token\":\"t\",\"user_no\":42,\"customer_no\":1}", json(),
       "member customer_no beside user_no; the protocol has one member number"},
      {"web share of an unknown media type", "web", "POST", "/api/saveMystory.do",
       "{\"customerNo\":" + c + ",\"uploadSeq\":" + pf + ",\"mediaType\":\"X\",\"imgUrl1\":\"u\"}", json(),
       "member mediaType is \"X\"; the protocol has \"P\" or \"M\""},
      {"web share with pictures numbered from 2", "web", "POST", "/api/saveMystory.do",
       "{\"customerNo\":" + c + ",\"uploadSeq\":" + pf + ",\"mediaType\":\"P\",\"imgUrl2\":\"u\"}", json(),
       "unknown member imgUrl2"},
      {"web share of pictures without any", "web", "POST", "/api/saveMystory.do",
       "{\"customerNo\":" + c + ",\"uploadSeq\":" + pf + ",\"mediaType\":\"P\"}", json(),
       "member mediaType \"P\" (pictures) without the image members imgUrl1, ..."},
      // Customer number 0.
      {"customer 0 in a heart toggle", "web", "GET", "/api/toggleHeart.do?uploadSeq=" + pf + "&customerNo=0", "",
       {}, "customer number 0 in the address, which names no child"},
      {"customer 0 in a portfolio change", "api", "PUT", "/customers/0/portfolio/" + pf + "/share", "", {},
       "customer number 0 in the address, which names no child"},
      {"customer 0 in a list of children", "api", "POST", "/customers/visit/report/list",
       "{\"visit_report_info\":[{\"customer_no\":0,\"upload_seq\":0}]}", json(),
       "member visit_report_info[0].customer_no is customer number 0, which names no child"},

      // At the edge of the protocol, and kept.
      {"device token of an unknown member kind", "api", "POST", "/push_token", "{\"device_token\":\"t\",\"\":42}",
       json(), ""},
      {"web share of a movie", "web", "POST", "/api/saveMystory.do",
       "{\"customerNo\":" + c + ",\"uploadSeq\":" + pf + ",\"mediaType\":\"M\",\"movUrl\":\"u\"}", json(), ""},
      {"web share of no media", "web", "POST", "/api/saveMystory.do",
       "{\"customerNo\":" + c + ",\"uploadSeq\":" + pf + ",\"mediaType\":\"M\"}", json(), ""},
      {"chat upload", "api", "POST", "/customers/" + c + "/message/chat", chatBody(chat), json(), ""},
      {"empty list of children", "api", "POST", "/customers/portfolio/list", "{\"portfolio_info\":[]}", json(), ""},
      {"hashed password", "api", "GET", std::string("/login/authenticate?id=demo&logintype=P&password=") + kDemoHash,
       "", {}, ""},
      {"upload form", "api", "POST", "/customers/" + c + "/upload", multipart(part("file", "a.jpg", "JPEG")), form,
       ""},
  };
}

int firstChild(SandboxProcess& sb) { return sb.family()["children"][0]["customer_no"].GetInt(); }

// A portfolio of another child than the first one, so that a look-up that
// took customer 0 for "any child" would find it.
int portfolioOfOtherChild(SandboxProcess& sb) {
  // Kept in a local so that the array walked below stays alive for the whole loop.
  auto family = sb.family();
  const int first = family["children"][0]["customer_no"].GetInt();
  // The first match in list order wins. With children 10 and 11 and portfolios of 10, 10 and 11,
  // the answer is the upload number of the third.
  for (const auto& p : family["portfolios"].GetArray())
    if (p["customer_no"].GetInt() != first) return p["upload_seq"].GetInt();
  // Zero reports that no other child has a portfolio. Both callers stop on it with ASSERT_GT, as
  // the cases built on the number would make no sense.
  return 0;
}

// One sandbox serves all the cases, so each pass first takes the family's current sizes, then
// clears the log, sends its request and compares. Nothing here expects the family to be as it was
// at the start.
TEST(ContractTest, EveryKindOfViolationIsRefusedWithItsReasonAndRecorded) {
  SandboxProcess sb;
  const int child = firstChild(sb);
  const int portfolio = portfolioOfOtherChild(sb);
  ASSERT_GT(portfolio, 0);
  for (const Case& k : cases(child, portfolio)) {
    SCOPED_TRACE(k.name);
    // Joins the lengths of five lists into one text such as 4/2/40/0/12, so one comparison covers
    // them all and a failure prints both sides. What it detects is rows added or removed. The
    // order of the lists must be the same as in the text built after the request.
    const std::string before = [&] {
      rapidjson::Document f = sb.family();
      return std::to_string(f["chat"].Size()) + "/" + std::to_string(f["study_configs"].Size()) + "/" +
             std::to_string(f["results"].Size()) + "/" + std::to_string(f["files"].Size()) + "/" +
             std::to_string(f["portfolios"].Size());
    }();
    // Drops the record of the previous case, so that the single record expected below belongs to
    // this request.
    sb.reset();
    auto reply = sb.send(baseOf(sb, k.server), k.method, k.target, k.body, k.headers);
    auto records = sb.records();
    // Has to be an ASSERT, because the checks below index the first record.
    ASSERT_EQ(records.size(), 1u);
    // Holds for both kinds of case: a request that keeps the protocol must be recorded with an
    // empty violation.
    EXPECT_EQ(records[0].violation, k.reason);
    if (k.method != "GET") {  // the HTTP library reads no body of a GET
      EXPECT_EQ(records[0].body.empty(), k.body.empty()) << "the record keeps the body as sent";
    }
    // Cases that keep the protocol end here. Some of them are uploads that may add rows, so the
    // size comparison below would not fit them.
    if (k.reason.empty()) {
      EXPECT_EQ(reply.status, 200) << reply.body;
      continue;
    }
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, k.reason);
    // Given the equality above, this also holds the table itself to reasons of one line.
    EXPECT_EQ(reply.body.find('\n'), std::string::npos);
    // The tag comes from the endpoint that matched, so a filled one shows the request was refused
    // for breaking that endpoint's rules. An address that matches none is recorded with an empty
    // tag instead.
    EXPECT_FALSE(records[0].tag.empty()) << "a refused request is still recognised by its tag";
    rapidjson::Document f = sb.family();
    // Must list the same five sizes in the same order as the text taken before the request.
    const std::string after = std::to_string(f["chat"].Size()) + "/" + std::to_string(f["study_configs"].Size()) +
                              "/" + std::to_string(f["results"].Size()) + "/" + std::to_string(f["files"].Size()) +
                              "/" + std::to_string(f["portfolios"].Size());
    EXPECT_EQ(after, before) << "a refused request changes nothing";
  }
}

// The production servers take the password as typed and refuse its SHA-256.
TEST(ContractTest, ProductionServersRefuseTheHashedPassword) {
  // A second mode of the same program: it takes the sign-in form that the default sandbox refuses
  // and refuses the one that the default takes.
  SandboxProcess prod(SandboxProcess::production());
  // The refused form goes first and the plain one second; the checks on the two records below
  // depend on that order.
  auto hashed = prod.get(prod.apiUrl(), std::string("/login/authenticate?id=demo&logintype=P&password=") + kDemoHash);
  EXPECT_EQ(hashed.status, 400);
  EXPECT_EQ(hashed.body, "the sign-in password is in the SHA-256 form; the production servers expect it plain");
  auto plain = prod.get(prod.apiUrl(), "/login/authenticate?id=demo&logintype=P&password=demo1234");
  EXPECT_EQ(plain.status, 200);
  // 5 is the code of a successful sign-in, and this endpoint writes it as a text, hence the quotes
  // in the searched piece.
  EXPECT_NE(plain.body.find("\"out2\":\"5\""), std::string::npos) << plain.body;
  auto records = prod.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_FALSE(records[0].violation.empty());
  EXPECT_EQ(records[1].violation, "");
}

// A request that no endpoint of the server knows is answered 404 and
// recorded with an empty tag and why.
TEST(ContractTest, AnUnknownRequestIsRecordedWithWhy) {
  SandboxProcess sb;
  // One letter more than the known address /customers/study/result/list, so an endpoint table that
  // matched by prefix would answer it and fail here.
  EXPECT_EQ(sb.get(sb.apiUrl(), "/customers/study/result/lists").status, 404);
  auto records = sb.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].tag, "");
  EXPECT_EQ(records[0].violation, "no endpoint of the api server has this method and address");
}

// Lenient: today's answers, with the reason still in the record.
TEST(ContractTest, ALenientSandboxAnswersAndStillRecordsWhy) {
  SandboxProcess::Options options;
  // The other options keep their defaults, so this is still a sandbox for the development servers,
  // and the plain password below does break its protocol.
  options.lenient = true;
  SandboxProcess sb(options);
  const int child = firstChild(sb);
  const int portfolio = portfolioOfOtherChild(sb);
  ASSERT_GT(portfolio, 0);

  // The same request is the first case of cases(), where it is refused with 400.
  auto plain = sb.get(sb.apiUrl(), "/login/authenticate?id=demo&logintype=P&password=demo1234");
  EXPECT_EQ(plain.status, 200);
  EXPECT_NE(plain.body.find("\"out2\":\"5\""), std::string::npos) << plain.body;

  auto package = sb.get(sb.webUrl(), "/content/DRM/S1B01.zip");
  EXPECT_EQ(package.status, 200);
  // compare() gives 0 on a match: the body has to start with PK, the signature of a zip file, so
  // an error text sent with status 200 would not pass.
  EXPECT_EQ(package.body.compare(0, 2, "PK"), 0);

  // Customer 0 finds the portfolio of any child, as it always did.
  auto heart = sb.get(sb.webUrl(), "/api/findHeart.do?uploadSeq=" + std::to_string(portfolio) + "&customerNo=0");
  EXPECT_EQ(heart.status, 200);
  EXPECT_NE(heart.body.find("\"result\":\"success\""), std::string::npos) << heart.body;

  // A numeric text where the protocol has an integer is read as before.
  auto config = sb.send(sb.apiUrl(), "POST", "/customers/study/config",
                        "{\"study_config_info\":[{\"customer_no\":\"" + std::to_string(child) +
                            "\",\"study_config_type\":\"2\"}]}",
                        json());
  EXPECT_EQ(config.status, 200);
  // The answer writes the type as a text whichever way it was sent. Finding 2 here shows that the
  // text "2" was read as the number.
  EXPECT_NE(config.body.find("\"study_config_type\":\"2\""), std::string::npos) << config.body;

  auto records = sb.records();
  // Four requests were sent since the start. The family look-ups made by firstChild() and
  // portfolioOfOtherChild() are control traffic and leave no record.
  ASSERT_EQ(records.size(), 4u);
  for (const auto& r : records) EXPECT_FALSE(r.violation.empty()) << r.method << " " << r.target;
  // Index 3 is the config upload, the last one sent. Both of its members are texts, yet the reason
  // names customer_no: the first violation in the body is the one reported.
  EXPECT_EQ(records[3].violation,
            "member study_config_info[0].customer_no is a text where the protocol has an integer");
}

}  // namespace
