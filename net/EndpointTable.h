#pragma once
// The endpoint table: one row per request kind of the server client, saying
// everything the net layer knows of it: its URL template (which is also its
// tag), the server it goes to, its method and body, how its answer is read
// and which service error its failure shows. The request operations build
// their requests from their row, and the dispatcher reads every answer by the
// row of its tag; the facade keys its completion rows on the same
// enumerators (core/CompletionTable.h).
//
// Adding an endpoint: an enumerator here, a row in EndpointTable.cpp (with
// its answer reader, if anything is taken from the answer), a completion row
// in core/CompletionTable.cpp (with the facade's work, if any), the request
// operation of HTTPInterface, which builds its request from the row, its
// error code in assets/json/error_codes.json and its route in the sandbox.
// tests/core/EndpointTablesTest.cpp fails until the two rows, the asset and
// the route agree.
//
// Built on first use, never destroyed (answers still queued on the worker
// may be read while the process exits); safe from any thread.
#include <cstddef>
#include <string>
#include <vector>

namespace endpoints {

enum class Endpoint {
    // api server: sign-in and catalogue
    Authenticate,
    MemberInfo,
    BookInfo,
    StudyInfo,
    StudyResource,
    // api server: share switches, one-portfolio deletion, per-child reads
    PortfolioShare,
    PortfolioShareToUser,
    PortfolioDeleteOne,
    ResultStudyOne,
    PortfolioOne,
    PortfolioShareList,
    PraiseList,
    VisitReportOne,
    WordGameResult,
    // api server: lists asked for with the children, uploads and changes
    ResultStudyList,
    ResultStudyUpload,
    PortfolioList,
    PortfolioUpload,
    PortfolioModify,
    PortfolioListDelete,
    PraiseUpload,
    ChatUpload,
    VisitReportList,
    VisitReportUpload,
    PushToken,
    StudyConfig,
    StudyConfigList,
    WordGame,
    // file transfer (own threads, not the HTTP client)
    FileUpload,
    ProfileUpload,
    FileDownload,
    // web server
    NoticeList,
    NoticeView,
    HeartToggle,
    HeartFind,
    HeartList,
    HeartMultiList,
    WebShare,
    // procedure server
    SignInProcedure,
    TeacherSync,
    UserInfoSync,
    CustomerList,
    AllContents,
    VersionCheck,
};
inline constexpr std::size_t kEndpointCount = static_cast<std::size_t>(Endpoint::VersionCheck) + 1;

// The server whose base URL (as ISDEV selects it) fills the template's
// leading "%s". A download is given its whole address.
enum class Server { Api, Web, Procedure, GivenUrl };

// PutOrDelete: the share switches, PUT to switch on and DELETE to switch off.
enum class Method { Get, Post, Put, PutOrDelete };

enum class Body {
    None,          // no content type, no body
    BodilessJson,  // the JSON content type without a body
    Json,          // the JSON content type and a compact JSON body
    Multipart,     // a form of one file part (the uploads)
};

// What the request's tag is.
enum class Tag {
    Template,      // the URL template itself
    FormattedUrl,  // the template formatted with its base URL at the moment of the call (the version check)
    Fixed,         // a fixed text that is not an address (the download)
};

// How the answer is read (net-internal; see net/AnswerReaders.h).
struct AnswerReading;

struct EndpointRow {
    Endpoint endpoint;
    const char* name;  // the enumerator's name, for messages
    Server server;
    Method method;
    Body body;
    Tag tag;
    std::string urlTemplate;  // the "%s..." template; the fixed tag for Tag::Fixed
    // The service error a failure shows: the error-code asset lists the
    // request's tag under this number (JsonParser::getErrorCodeFromJson),
    // which is where the facade looks it up.
    int errorCode;
    // What the dispatcher takes from a 2xx answer; null when nothing (the
    // transfers are read by their own threads).
    const AnswerReading* reading;
};

// Every row, in the order of the enumerators.
const std::vector<EndpointRow>& endpointTable();
const EndpointRow& rowOf(Endpoint endpoint);
// The row whose requests carry `tag`; null for a tag of no endpoint (an
// upload that found no file has an empty one).
const EndpointRow* findEndpoint(const std::string& tag);
// The tag the row's requests carry right now (ISDEV and the base URLs decide
// the version check's).
std::string tagOf(const EndpointRow& row);
// Whether the row's answer is read row by row while it arrives, inside the
// completion, instead of being held whole (the results list).
bool streamedAnswer(const EndpointRow& row);
// The base URL of a server as ISDEV selects it now ("" for GivenUrl).
std::string baseUrlOf(Server server);

}  // namespace endpoints
