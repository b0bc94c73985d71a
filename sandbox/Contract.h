// What the client may send to each endpoint, and the check of a received
// request against it. A route carries one Contract; `violation` tells
// whether a request keeps it and, when not, why, in one line. The checks
// are those the service's servers apply: the content type and body of each
// method, the JSON members of each body (names, order, JSON types, nested
// lists), the form of an upload, the form of the sign-in password (SHA-256
// for the development servers, plain for the production ones), customer
// numbers that must name a child, and addresses that the protocol retired.
// Pure functions over immutable data: safe from any thread.
#pragma once

#include <httplib.h>
#include <rapidjson/document.h>

#include <functional>
#include <string>
#include <vector>

namespace sandbox {

struct Shape;

// One member of a JSON object as the protocol fixes it.
struct Member {
  enum class Kind { Int, Text, List };
  const char* key;
  Kind kind;
  const Shape* element = nullptr;  // List: the shape of every element
  bool customer = false;           // Int: a child's number, never 0
};

// The members of a JSON object, all present, none other, in this order.
struct Shape {
  std::vector<Member> members;
};

// Checks a parsed body whose members vary (device token, web share); returns
// the reason of a violation or "".
using BodyCheck = std::function<std::string(const rapidjson::Value& body)>;

struct Contract {
  enum class Body {
    None,          // GET, the share switches: no content type, no body
    BodilessJson,  // the two bodiless POSTs: the JSON content type, no body
    Json,          // the JSON content type and a body of `shape` (or `check`)
    Multipart,     // an upload: a form of exactly one file part named "file"
  };
  Body body = Body::None;
  const Shape* shape = nullptr;
  BodyCheck check;
  std::vector<size_t> customerArgs;  // template values that are customer numbers
  std::string passwordParam;         // query parameter holding the sign-in password
  std::string retired;               // non-empty: every such request breaks the protocol, for this reason

  Contract customers(std::vector<size_t> args) const {
    Contract c = *this;
    c.customerArgs = std::move(args);
    return c;
  }
};

Contract noBody();
Contract bodilessPost();
Contract jsonBody(const Shape& shape);
Contract jsonBody(BodyCheck check);
Contract multipartFile();
Contract signIn(const char* passwordParam);
Contract retired(std::string reason);

// The one content type of every JSON request and of the bodiless POSTs.
extern const char* const kJsonType;

// Empty when `req` keeps `contract`; otherwise a one-line reason. `args`
// are the template's values in order; `production` says which servers the
// sandbox stands for.
std::string violation(const Contract& contract, const httplib::Request& req, const std::vector<std::string>& args,
                      bool production);

// The bodies of the protocol.
namespace shapes {
extern const Shape resultListRequest;     // {"study_result_info":[{customer_no, upload_seq}]}
extern const Shape portfolioListRequest;  // {"portfolio_info":[...]}
extern const Shape visitListRequest;      // {"visit_report_info":[...]}
extern const Shape configListRequest;     // {"study_config_info":[{customer_no}]}
extern const Shape heartListRequest;      // {"customerInfo":[{customerNo}]}
extern const Shape resultUpload;
extern const Shape portfolioUpload;
extern const Shape portfolio;             // the body of a portfolio change
extern const Shape portfolioDelete;
extern const Shape praiseUpload;
extern const Shape chatUpload;
extern const Shape visitUpload;
extern const Shape configUpload;
extern const Shape wordGame;
}  // namespace shapes

// The device token's body: "device_token" (text), then the member's number
// under "customer_no", "teacher_no", "user_no" or "" (an unknown member kind).
std::string checkDeviceToken(const rapidjson::Value& body);
// The web share's body: "customerNo", "uploadSeq" (integers), "mediaType"
// ("P" or "M"), then either "movUrl" or "imgUrl1", "imgUrl2", ... (texts).
std::string checkWebShare(const rapidjson::Value& body);

}  // namespace sandbox
