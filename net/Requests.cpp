// The shared instance, the procedure templates and the hand-over of built
// requests to the engine's HTTP client.
#include <memory>
#include <utility>

#include "engine/HttpClient.h"
#include "net/EndpointTable.h"
#include "net/Endpoints.h"
#include "net/Exchange.h"
#include "net/HTTPInterface.h"
#include "net/RequestSender.h"

// Turns a row of the endpoint table and a finished URL into a request for the engine's HTTP
// client. Both send and sendSwitch look up the row and pass it to sendRequest, which sets header,
// body, method, callback and tag before handing the request over. The answer comes back through
// the shared HTTPInterface instance, with the caller's completion travelling as user data. The
// procedure functions supply URL templates whose placeholders are filled later, so a template can
// also serve as a tag that stays the same whatever the values.
HTTPInterface* HTTPInterface::getInstance() {
    static HTTPInterface* instance = new HTTPInterface();  // lives until the process ends
    return instance;
}

namespace endpoints {

std::string base64(const std::string& bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for every three bytes begun: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 because size() - 2 would wrap around for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts keep bytes from 0x80 up from being sign-extended over their neighbours' bits.
        // "Man" gives 0x4D616E, split into 19, 22, 5 and 46: "TWFu".
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    // Eight bits fill one character and part of a second, padded with zero bits: "M" becomes
    // "TQ==".
    if (rest == 1) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        // Sixteen bits need three characters, so one "=" completes the group: "Ma" becomes "TWE=".
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// The templates below are built once and never destroyed: the worker may still
// compare tags with them while the process exits.
std::string procedureTemplate(const char* path, const char* qualifiedName, const char* tail) {
    // Only the name is encoded; the placeholders in the tail must survive for urlOf. The base64
    // alphabet has no "%", so the name cannot add a placeholder.
    return std::string(path) + base64(qualifiedName) + tail;
}

// Takes three C strings after the base URL; in4 is sent empty.
const std::string& loginProcedure() {
    static const std::string* const t = new std::string(procedureTemplate(
            kProcedurePath, "ZQMUSER.ZQM_PKG_C_COMMON.SP_L_LOGIN",
            "&in1=%s&in2=%s&in3=%s&in4=&out1=cursor&out2=int"));
    return *t;
}

const std::string& teacherSyncProcedure() {
    static const std::string* const t = new std::string(procedureTemplate(
            kProcedurePath, "ZQLARKUSER.QTP_PKG_SYNCALL.SP_L_SYNC_INFO",
            "&in1=%d&in2=&in3=&out1=cursor&out2=cursor&out3=cursor&out4=cursor&out5=cursor"
            "&out6=string&out7=int"));
    return *t;
}

// Has one cursor more than teacherSyncProcedure, which moves the string to out7 and the int to
// out8.
const std::string& userInfoSyncProcedure() {
    static const std::string* const t = new std::string(procedureTemplate(
            kProcedurePath, "ZQLARKUSER.QTP_PKG_SYNCALL.SP_L_SYNC_INFO_V2",
            "&in1=%d&in2=&in3=&out1=cursor&out2=cursor&out3=cursor&out4=cursor&out5=cursor"
            "&out6=cursor&out7=string&out8=int"));
    return *t;
}

const std::string& customerListProcedure() {
    static const std::string* const t = new std::string(procedureTemplate(
            kProcedurePath, "ZQLARKUSER.QTP_PKG_SYNC.SP_L_MOSAIC_CUSTOMER_LIST",
            "&in1=%s&in2=%s&out1=cursor&out2=int"));
    return *t;
}

const std::string& allContentsProcedure() {
    static const std::string* const t = new std::string(procedureTemplate(
            kProcedurePath, "ZQLARKUSER.QTP_PKG_ADMIN.SP_L_ALL_CONTENTS", "&out1=cursor&out2=int"));
    return *t;
}

// Its tail has no placeholders: both inputs are fixed.
const std::string& versionProcedure() {
    static const std::string* const t = new std::string(procedureTemplate(
            kVersionPath, "ZQMUSER.ZQM_PKG_C_COMMON.SP_L_APP_VERSION",
            "&in1=NBE_PARENT&in2=ANDROID&out1=cursor&out2=int"));
    return *t;
}

std::string versionCheckUrl() { return tagOf(rowOf(Endpoint::VersionCheck)); }

}  // namespace endpoints

namespace net_detail {

namespace {

engine::HttpRequest::Type methodOf(endpoints::Method method, bool on) {
    switch (method) {
        case endpoints::Method::Get: return engine::HttpRequest::Type::GET;
        case endpoints::Method::Post: return engine::HttpRequest::Type::POST;
        case endpoints::Method::Put: return engine::HttpRequest::Type::PUT;
        case endpoints::Method::PutOrDelete:
            return on ? engine::HttpRequest::Type::PUT : engine::HttpRequest::Type::DELETE_;
    }
    // Reached only when the value matches no case above.
    return engine::HttpRequest::Type::GET;
}

void sendRequest(const endpoints::EndpointRow& row, std::string url, bool on, std::string body,
                 ResponseCallback callback) {
    auto request = std::make_shared<engine::HttpRequest>();
    // BodilessJson gets the JSON header too, but no request data.
    if (row.body == endpoints::Body::Json || row.body == endpoints::Body::BodilessJson)
        request->setHeaders({kJsonContentType});
    if (row.body == endpoints::Body::Json) request->setRequestData(body.data(), body.size());
    // Must come before the URL is moved into the request, since the tag may be a copy of it.
    std::string tag = row.tag == endpoints::Tag::FormattedUrl ? url : row.urlTemplate;
    request->setUrl(std::move(url));
    request->setRequestType(methodOf(row.method, on));
    // The answer is handled with the number of the process that sent it.
    request->setResponseCallback([exchange = net::sendingExchange()](engine::HttpClient* client,
                                                                     engine::HttpResponse* response) {
        // The number was captured while the request was being built; the scope holds it until the
        // completion handling returns.
        net::ExchangeScope scope(exchange);
        HTTPInterface::getInstance()->onHttpRequestCompleted(client, response);
    });
    request->setUserData(callback);
    // The results list grows with the history: its completion reads it as
    // it arrives instead of holding it whole (see the dispatcher).
    request->setStreamedAnswer(endpoints::streamedAnswer(row));
    request->setTag(std::move(tag));
    engine::HttpClient::getInstance()->send(std::move(request));
}

}  // namespace

// The fixed true matters only for a PutOrDelete row, which would go out as PUT. The body is
// ignored unless the row's body is Json.
void send(endpoints::Endpoint endpoint, std::string url, ResponseCallback callback, std::string body) {
    sendRequest(endpoints::rowOf(endpoint), std::move(url), true, std::move(body), callback);
}

// For rows with another method, `on` has no effect.
void sendSwitch(endpoints::Endpoint endpoint, std::string url, bool on, ResponseCallback callback) {
    sendRequest(endpoints::rowOf(endpoint), std::move(url), on, std::string(), callback);
}

}  // namespace net_detail
