// The endpoint table's rows (EndpointTable.h): one per request kind, with
// its server, method, body, tag, service error and answer reader.
#include "net/EndpointTable.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "base/IFHelper.h"
#include "base/Settings.h"
#include "net/AnswerReaders.h"
#include "net/Endpoints.h"

namespace endpoints {

namespace {

using namespace answershape;
using answers::rowsInto;

// A reading, made once and never destroyed.
const AnswerReading* reads(Check check, answers::Extractor extract, answers::StreamedReader streamed = nullptr) {
    // The two callables are taken by value and moved into the heap object. Without a third
    // argument, streamed stays null, which is the value streamedAnswer() tests for. Rows hold the
    // result as a plain pointer and several may share one, so no row may delete it.
    return new AnswerReading{std::move(check), std::move(extract), streamed};
}

// Each call allocates fresh readings that nobody frees, so only the Table constructor should call
// this. Row fields are positional. For example, BookInfo is a Get to the Api server without a
// body, its tag is kBookInfo itself, its error is 1004, and its "book_info" list is checked
// against kPlainRow and then read into ResponseData::products. A null last field means nothing is
// read, whereas reads(nullptr, ...) still runs an extractor but gives no shape check. The
// procedure templates are fetched here once and stay fixed afterwards.
std::vector<EndpointRow> rows() {
    using E = Endpoint;
    using S = Server;
    using M = Method;
    using B = Body;
    using T = Tag;
    // Used by ResultStudyOne alone. ResultStudyList has the same check and extractor but builds
    // its own reading, because it adds a streamed reader. Sharing this object between the two
    // would make streamedAnswer() give the same result for both rows.
    const AnswerReading* const results = reads(list("study_result_info", kResultRow), answers::resultStudies);
    // Shared by PortfolioOne, PortfolioShareList and PortfolioList. The share, upload and modify
    // rows need other extractors and so make their own readings, even where the shape check is the
    // same. A change here reaches all three sharing rows.
    const AnswerReading* const portfolioList = reads(list("portfolio_info", kPortfolioRow), answers::portfolios);
    // Shared by VisitReportOne and VisitReportList, which differ in method and body but have their
    // answers read alike.
    const AnswerReading* const visits = reads(list("visit_report_info", kVisitRow), answers::visitReports);
    const AnswerReading* const configs = reads(list("study_config_info", kStudyConfigRow), answers::studyConfigs);
    // The shape is given with whole(), without a list name, unlike the list() readings around it.
    // WordGameResult and WordGame share it.
    const AnswerReading* const wordGame = reads(whole(kWordGameRow), answers::wordGame);
    // Shared by HeartList, a Get without a body, and HeartMultiList, a Post with a JSON body.
    const AnswerReading* const hearts = reads(list("result", kHeartRow), answers::heartList);
    // The authentication answer has no shape of its own: without a readable
    // "out2" it is a rejected sign-in. The uploads and the download are read
    // by their transfer threads; the sync procedures, the deletion of a list,
    // the device token and the word-game scores are answered without data.
    return {
        {E::Authenticate, "Authenticate", S::Api, M::Get, B::None, T::Template, kAuthenticate, 1001,
         reads(nullptr, answers::authenticate)},
        {E::MemberInfo, "MemberInfo", S::Api, M::Get, B::None, T::Template, kMemberInfo, 1002,
         reads(lists({{"out2", &kUserInfoRow}, {"out3", &kCustomerRow}, {"out4", &kTeacherRow}, {"out5", &kDeliveryRow}}),
               answers::memberInfo)},
        {E::BookInfo, "BookInfo", S::Api, M::Get, B::None, T::Template, kBookInfo, 1004,
         reads(list("book_info", kPlainRow), rowsInto<ProductInfo, &ResponseData::products>("book_info"))},
        {E::StudyInfo, "StudyInfo", S::Api, M::Get, B::None, T::Template, kStudyInfo, 1005,
         reads(list("study_info", kPlainRow), rowsInto<StudyInfo, &ResponseData::study_infos>("study_info"))},
        {E::StudyResource, "StudyResource", S::Api, M::Get, B::None, T::Template, kStudyResource, 1006,
         reads(list("study_resource_info", kPlainRow),
               rowsInto<StudyResource, &ResponseData::study_resources>("study_resource_info"))},

        {E::PortfolioShare, "PortfolioShare", S::Api, M::PutOrDelete, B::None, T::Template, kPortfolioShare, 1012,
         reads(list("portfolio_info", kPortfolioRow), answers::portfolioShare)},
        {E::PortfolioShareToUser, "PortfolioShareToUser", S::Api, M::PutOrDelete, B::None, T::Template,
         kPortfolioShareToUser, 1013, reads(list("portfolio_info", kPortfolioRow), answers::portfolioShareToUser)},
        {E::PortfolioDeleteOne, "PortfolioDeleteOne", S::Api, M::Post, B::BodilessJson, T::Template,
         kPortfolioDeleteOne, 1014, nullptr},
        {E::ResultStudyOne, "ResultStudyOne", S::Api, M::Get, B::None, T::Template, kResultStudyOne, 1020, results},
        {E::PortfolioOne, "PortfolioOne", S::Api, M::Get, B::None, T::Template, kPortfolioOne, 1021, portfolioList},
        {E::PortfolioShareList, "PortfolioShareList", S::Api, M::Get, B::None, T::Template, kPortfolioShareList, 1022,
         portfolioList},
        {E::PraiseList, "PraiseList", S::Api, M::Get, B::None, T::Template, kPraiseList, 1023,
         reads(list("praise_message_info", kPraiseRow),
               rowsInto<MessagePraise, &ResponseData::praise_messages>("praise_message_info"))},
        {E::VisitReportOne, "VisitReportOne", S::Api, M::Get, B::None, T::Template, kVisitReportOne, 1024, visits},
        {E::WordGameResult, "WordGameResult", S::Api, M::Post, B::BodilessJson, T::Template, kWordGameResult, 1025,
         wordGame},

        {E::ResultStudyList, "ResultStudyList", S::Api, M::Post, B::Json, T::Template, kResultStudyList, 2001,
         reads(list("study_result_info", kResultRow), answers::resultStudies,
               answers::resultStudiesAsTheyArrive)},
        {E::ResultStudyUpload, "ResultStudyUpload", S::Api, M::Post, B::Json, T::Template, kResultStudyUpload, 2002,
         reads(list("study_result_info", kResultRow), answers::resultStudyUpload)},
        {E::PortfolioList, "PortfolioList", S::Api, M::Post, B::Json, T::Template, kPortfolioList, 2003, portfolioList},
        {E::PortfolioUpload, "PortfolioUpload", S::Api, M::Post, B::Json, T::Template, kPortfolioUpload, 2004,
         reads(list("portfolio_info", kPortfolioRow), answers::portfolioUpload)},
        {E::PortfolioModify, "PortfolioModify", S::Api, M::Put, B::Json, T::Template, kPortfolioModify, 2005,
         reads(whole(kPortfolioRow), answers::portfolioModify)},
        {E::PortfolioListDelete, "PortfolioListDelete", S::Api, M::Post, B::Json, T::Template, kPortfolioListDelete,
         2006, nullptr},
        {E::PraiseUpload, "PraiseUpload", S::Api, M::Post, B::Json, T::Template, kPraiseUpload, 2007,
         reads(list("praise_message_info", kPraiseRow), answers::praiseUpload)},
        {E::ChatUpload, "ChatUpload", S::Api, M::Post, B::Json, T::Template, kChatUpload, 2008,
         reads(list("chat_message_info", kChatRow),
               rowsInto<MessageChat, &ResponseData::chat_messages>("chat_message_info"))},
        {E::VisitReportList, "VisitReportList", S::Api, M::Post, B::Json, T::Template, kVisitReportList, 2009, visits},
        {E::VisitReportUpload, "VisitReportUpload", S::Api, M::Post, B::Json, T::Template, kVisitReportUpload, 2010,
         reads(list("visit_report_info", kVisitRow), answers::visitReportUpload)},
        {E::PushToken, "PushToken", S::Api, M::Post, B::Json, T::Template, kPushToken, 2011, nullptr},
        {E::StudyConfig, "StudyConfig", S::Api, M::Post, B::Json, T::Template, kStudyConfig, 2012, configs},
        {E::StudyConfigList, "StudyConfigList", S::Api, M::Post, B::Json, T::Template, kStudyConfigList, 2013, configs},
        {E::WordGame, "WordGame", S::Api, M::Post, B::Json, T::Template, kWordGame, 2014, wordGame},

        {E::FileUpload, "FileUpload", S::Api, M::Post, B::Multipart, T::Template, kFileUpload, 3001, nullptr},
        {E::ProfileUpload, "ProfileUpload", S::Api, M::Post, B::Multipart, T::Template, kProfileUpload, 3002,
         nullptr},
        {E::FileDownload, "FileDownload", S::GivenUrl, M::Get, B::None, T::Fixed, kFileDownloadTag, 3003, nullptr},

        {E::NoticeList, "NoticeList", S::Web, M::Get, B::None, T::Template, kNoticeList, 1007,
         reads(list("notice_info", kNoticeRow), rowsInto<Notice, &ResponseData::notices>("notice_info"))},
        {E::NoticeView, "NoticeView", S::Web, M::Get, B::None, T::Template, kNoticeView, 1008,
         reads(object("notice_info", kNoticeViewRow), answers::noticeView)},
        {E::HeartToggle, "HeartToggle", S::Web, M::Get, B::None, T::Template, kHeartToggle, 1009,
         reads(whole(kKeysOnlyPortfolio), answers::heartToggle)},
        {E::HeartFind, "HeartFind", S::Web, M::Get, B::None, T::Template, kHeartFind, 1010,
         reads(nullptr, answers::heartFind)},
        {E::HeartList, "HeartList", S::Web, M::Get, B::None, T::Template, kHeartList, 1011, hearts},
        {E::HeartMultiList, "HeartMultiList", S::Web, M::Post, B::Json, T::Template, kHeartMultiList, 2016, hearts},
        {E::WebShare, "WebShare", S::Web, M::Post, B::Json, T::Template, kWebShare, 2015, nullptr},

        {E::SignInProcedure, "SignInProcedure", S::Procedure, M::Get, B::None, T::Template, loginProcedure(), 1015,
         reads(list("out1", kSignInRow), answers::signInProcedure)},
        {E::TeacherSync, "TeacherSync", S::Procedure, M::Get, B::None, T::Template, teacherSyncProcedure(), 1016,
         nullptr},
        {E::UserInfoSync, "UserInfoSync", S::Procedure, M::Get, B::None, T::Template, userInfoSyncProcedure(), 1017,
         nullptr},
        {E::CustomerList, "CustomerList", S::Procedure, M::Get, B::None, T::Template, customerListProcedure(), 1018,
         nullptr},
        {E::AllContents, "AllContents", S::Procedure, M::Get, B::None, T::Template, allContentsProcedure(), 1019,
         reads(list("out1", kPlainRow), answers::allContents)},
        // Its tag depends on the base URL valid at the time of the call.
        {E::VersionCheck, "VersionCheck", S::Procedure, M::Get, B::None, T::FormattedUrl, versionProcedure(), 1003,
         reads(list("out1", kPlainRow), answers::versionCheck)},
    };
}

// The rows together with three ways into them: by endpoint, by fixed tag, and the one row whose
// tag must be formatted. The indexes hold pointers into this object's own rows vector, so rows
// must not grow, shrink or be reordered after construction, and a copied Table would still point
// into the original.
struct Table {
    std::vector<EndpointRow> rows;
    // The braces set every slot to null. The constructor relies on that to see whether a slot is
    // taken, and rowOf() to notice an endpoint without a row.
    std::array<const EndpointRow*, kEndpointCount> byEndpoint{};
    std::unordered_map<std::string, const EndpointRow*> byTag;  // every tag that is not formatted at the call
    const EndpointRow* formatted = nullptr;                      // the version check

    // A second row of an endpoint or of a tag is ignored; the table test
    // (tests/core/EndpointTablesTest.cpp) names it, and an endpoint without
    // a row.
    Table() : rows(endpoints::rows()) {
        // The loop variable must be a reference: its address is stored in the indexes, and the
        // address of a per-iteration copy would dangle as soon as the iteration ends.
        for (const EndpointRow& row : rows) {
            const auto index = static_cast<std::size_t>(row.endpoint);
            // The enumerator's value is the slot, so Authenticate is 0, MemberInfo is 1 and
            // VersionCheck, the last, is 43 of 44 slots. kEndpointCount is derived from
            // VersionCheck, so a new enumerator has to go before it; one placed after it would get
            // index 44 and be skipped by this test.
            if (index < kEndpointCount && byEndpoint[index] == nullptr) byEndpoint[index] = &row;
            if (row.tag == Tag::FormattedUrl) {
                // There is a single slot for a formatted tag. A second such row would still be
                // reachable through rowOf(), but not through findEndpoint().
                if (formatted == nullptr) formatted = &row;
            } else {
                // Tag::Fixed rows come here too, since their urlTemplate holds the fixed text.
                // emplace leaves an existing key alone, so the first row with a tag keeps it.
                byTag.emplace(row.urlTemplate, &row);
            }
        }
    }
};

const Table& table() {
    // The language guarantees that one thread runs this initialisation while others wait. The
    // static is only a pointer, so no Table destructor runs at exit. Nothing called while building
    // the rows may call back into table(), because re-entering the initialisation of a local
    // static is undefined behaviour.
    static const Table* const t = new Table();
    return *t;
}

}  // namespace

// The reference stays valid for the life of the process, and its elements are the same objects
// that rowOf() and findEndpoint() hand out, so row addresses may be kept and compared.
const std::vector<EndpointRow>& endpointTable() { return table().rows; }

const EndpointRow& rowOf(Endpoint endpoint) {
    // The array access is unchecked, so the argument must be a real enumerator, with a value below
    // kEndpointCount.
    const EndpointRow* row = table().byEndpoint[static_cast<std::size_t>(endpoint)];
    if (row == nullptr) {
        // A request of an endpoint without a row: a programming error.
        std::fprintf(stderr, "endpoint %d has no row in the endpoint table\n", static_cast<int>(endpoint));
        // The function returns a reference and has no way to report absence, so it stops the
        // process here instead of dereferencing null.
        std::abort();
    }
    return *row;
}

// The match is exact, on the tag and not on the address requested: for a Template row the tag
// still contains its unfilled "%s". Callers must handle null, which also comes back for an empty
// or unknown tag.
const EndpointRow* findEndpoint(const std::string& tag) {
    const Table& t = table();
    const auto it = t.byTag.find(tag);
    if (it != t.byTag.end()) return it->second;
    // The version check is compared last and separately because its text changes with the base URL
    // and so cannot be a map key. Its tag is formatted anew on each lookup that reaches this
    // point, and the null test keeps tagOf() from being given a missing row.
    if (t.formatted != nullptr && tag == tagOf(*t.formatted)) return t.formatted;
    return nullptr;
}

// The settings are asked on every call and nothing is cached, so a changed base URL takes effect
// at the next call.
std::string baseUrlOf(Server server) {
    switch (server) {
        case Server::Api: return settings::apiBaseUrl();
        case Server::Web: return settings::webBaseUrl();
        case Server::Procedure: return settings::procedureBaseUrl();
        // Leaves the switch for the empty string below. Listing this case instead of a default
        // lets compilers that check enum switches warn when a new Server has no branch.
        case Server::GivenUrl: break;
    }
    return std::string();
}

std::string tagOf(const EndpointRow& row) {
    // With a template of "%sversion" and a base URL of "B/", the tag is "B/version". The temporary
    // string from baseUrlOf() lives until the end of the full expression, so its c_str() stays
    // valid while format() runs. Other rows skip this step, which keeps their tags the same
    // whatever the base URL is.
    if (row.tag == Tag::FormattedUrl) return IFHelper::format(row.urlTemplate.c_str(), baseUrlOf(row.server).c_str());
    return row.urlTemplate;
}

// The first test is needed because rows such as PushToken have no reading at all. In the present
// table only ResultStudyList supplies a streamed reader, so it alone yields true.
bool streamedAnswer(const EndpointRow& row) { return row.reading != nullptr && row.reading->streamed != nullptr; }

}  // namespace endpoints
