// The sign-in chain and the version check: the starting operations and the
// completion rows that fetch and store the family's data step by step.
#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>

#include "base/SHA256.h"
#include "base/Settings.h"
#include "core/DataInterface.h"
#include "core/Tags.h"
#include "net/HTTPInterface.h"
#include "net/ResponseData.h"
#include "store/DBInterface.h"

namespace {

// Texts shown for a rejected sign-in, by the answer's result code.
std::string rejectionText(int resultCode) {
    switch (resultCode) {
        case 1: return "아이디 패스워드를 확인해 주세요.";
        case 2: return "오프라인 미가입 화원";
        case 3: return "미배본 화원";
        case 4: return "사용기간 만료 회원";
        default: return "사용자 인증에 문제가 발생했습니다.\n사용자 번호와 비밀번호를 확인해주세요.";
    }
}

// The transactional writes below report a database error by rolling back and
// returning false instead of throwing. Such a write is turned into the error
// the completion function catches, so that the step takes the failure path
// rather than being counted over data that was not stored.
void requireStored(bool stored, const char* what) {
    if (!stored) throw std::runtime_error(std::string("could not store ") + what);
}

// Appends a sign-in's study units to the units received before. The catalogue
// looks a unit up by book and title and takes the last match, so an earlier
// unit of a book and title that the new answer also has can never be found
// again: it is dropped instead of kept. Every look-up answers as before, and
// the list stays as long as the family's distinct units instead of growing by
// the whole answer at every sign-in.
void appendReceivedUnits(std::vector<StudyInfo>& kept, const std::vector<StudyInfo>& received) {
    std::set<std::pair<std::string, std::string>> renewed;
    for (const StudyInfo& unit : received) renewed.emplace(unit.product_code, unit.study_title);
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](const StudyInfo& unit) {
                                  return renewed.count({unit.product_code, unit.study_title}) != 0;
                              }),
               kept.end());
    kept.insert(kept.end(), received.begin(), received.end());
}

}  // namespace

void DataInterface::startLogin(std::string id, std::string password) {
    beginExchange(10, true);
    {
        // Set before the request leaves, so that the completion on the worker
        // thread always sees it.
        std::lock_guard<std::mutex> lock(mutex_);
        loginId = id;
    }
    // The development servers take the password's SHA-256, the production
    // servers the password itself.
    const std::string sent = ISDEV.load() ? sha256(password) : password;
    HTTPInterface::getInstance()->userAuthentication_3_6(id, sent, "P", DataInterface::callback);
}

void DataInterface::checkAppVersion() {
    beginExchange(1, true);
    HTTPInterface::getInstance()->checkAppVersion(DataInterface::callback);
}

void DataInterface::getAllPortfolioList() {
    std::vector<Customer> children =
        DBInterface::getInstance()->getLastPortfolioCustomerList(MEMBER_TEACHER, teacherNo.load());
    // Ask for every portfolio, not only those newer than the stored ones:
    // the list answer replaces the stored uploaded portfolios.
    for (Customer& child : children) child.upload_seq = 0;
    HTTPInterface::getInstance()->getPortfolioList(children, DataInterface::callback);
}

// --- completion rows ---------------------------------------------------------

void DataInterface::onAuthenticate(ResponseData& data) {
    if (data.result_code != 5) {
        setFailure(rejectionText(data.result_code),
                   "sign-in refused with result code " + std::to_string(data.result_code));
        return;
    }
    HTTPInterface* http = HTTPInterface::getInstance();
    http->getMemberProductInfo_3_6(getLoginId(), "P", DataInterface::callback);
    http->getProductInfoList_3_6(DataInterface::callback);
    http->getStudyInfoList(DataInterface::callback);
    http->getStudyResourceList(DataInterface::callback);
    http->getNoticeList(DBInterface::getInstance()->getLastNotice().notice_seq,
                        DataInterface::callback);
}

void DataInterface::onMemberInfo(ResponseData& data) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        parentName = data.parent_name;
        teacherName = data.teacher_name;
    }
    parentNo.store(data.parent_no);
    teacherNo.store(data.teacher_no);

    DBInterface* db = DBInterface::getInstance();
    std::vector<Customer> customers = data.customers;
    for (Customer& child : customers) {
        child.p_name = data.parent_name;
        child.teacher_no = data.teacher_no;
    }
    // Cleared and refilled as one unit: a refill the database refuses throws,
    // the step fails and the children, parents and deliveries stored before
    // stay as they were.
    db->refillFamily(customers, data.user_infos, data.deliveries);

    HTTPInterface* http = HTTPInterface::getInstance();
    http->getStudyConfigInfoList(customers, DataInterface::callback);
    uploadOffLineData(customers);
    if (!refreshPending()) getAllPortfolioList();
    http->getResultStudyList(db->getLastResultCustomerList(MEMBER_TEACHER, data.teacher_no),
                             DataInterface::callback);
    http->getVisitReportList(db->getLastReportCustomerList(), DataInterface::callback);
}

void DataInterface::onVersionCheck(ResponseData& data) {
    answer([&](AnswerTexts& texts) {
        texts.appVersion = data.app_version;
        texts.appUrl = data.app_url;
    });
}

void DataInterface::onBookList(ResponseData& data) {
    setProducts(data.products);
    DBInterface* db = DBInterface::getInstance();
    for (ProductInfo product : data.products) {
        // An unchanged book keeps its download record; a changed or new book
        // counts as not downloaded.
        const ProductInfo stored = getProductInfo(product.product_code);
        product.download_dt = stored.update_dt == product.update_dt ? stored.download_dt : "";
        db->putProductInfo(product);
    }
}

void DataInterface::onStudyInfos(ResponseData& data) {
    const std::vector<ProductInfo> books = getProducts();
    std::vector<StudyInfo> units = data.study_infos;
    for (StudyInfo& unit : units) {
        for (const ProductInfo& book : books) {
            if (book.product_code == unit.product_code)
                unit.season_code = std::to_string(book.season_code);
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        appendReceivedUnits(studyInfos, units);
    }
    requireStored(DBInterface::getInstance()->putStudyInfoList(units), "the study units");
}

void DataInterface::onStudyResources(ResponseData& data) {
    requireStored(DBInterface::getInstance()->putStudyResourceList(data.study_resources),
                  "the study resources");
}

void DataInterface::onNoticeList(ResponseData& data) {
    DBInterface* db = DBInterface::getInstance();
    // The next sign-in asks only for notices above the newest stored one, so
    // the answer is stored whole or not at all.
    SQLBase::Savepoint answer(*db);
    for (const Notice& notice : data.notices) db->putNotice(notice);
    answer.release();
}

void DataInterface::onStudyConfigs(ResponseData& data) {
    DBInterface* db = DBInterface::getInstance();
    // The answer to a setting the parent made is that setting: durable once
    // stored. The sign-in's list is fetched again by the next sign-in.
    std::optional<SQLBase::DurableWrites> durable;
    if (data.tag == tags::kStudyConfig) durable.emplace(*db);
    // Stored before the step counts; a database error fails the step.
    db->storeStudyConfigList(data.study_configs);
}

void DataInterface::onPortfolioList(ResponseData& data, bool replaceAll) {
    if (replaceAll) {
        DBInterface* db = DBInterface::getInstance();
        // Cleared and refilled as one unit: when one portfolio cannot be
        // stored, the answer fails and the portfolios stored before stay.
        requireStored(db->replacePortfolioList(data.portfolios), "the portfolios");
        HTTPInterface::getInstance()->findHeartMultiList(getActiveCustomerList(),
                                                         DataInterface::callback);
    }
}

void DataInterface::onHeartList(ResponseData& data) {
    DBInterface* db = DBInterface::getInstance();
    db->updateHeartCounts(data.portfolios);
}

void DataInterface::onResultStudies(ResponseData& data) {
    DBInterface* db = DBInterface::getInstance();
    // The next sign-in asks only for results above the highest stored number,
    // so the answer is stored whole or not at all: a result that is missing
    // below a stored one would never be asked for again.
    SQLBase::Savepoint answer(*db);
    bool stored = true;
    if (data.read_result_studies) {
        // The list is read while it is stored; a body found unreadable part
        // way through fails the step, and the savepoint takes back the
        // results stored from it so far.
        std::string unreadable;
        const RowsRead read = data.read_result_studies(
            [&](std::vector<ResultStudy>& chunk) {
                stored = db->putResultStudyList(chunk);
                return stored;
            },
            unreadable);
        if (read == RowsRead::Unreadable)
            throw std::runtime_error("the study results answer is not readable: " + unreadable);
    }
    for (const ResultStudy& result : data.result_studies) stored = stored && db->putResultStudy(result);
    requireStored(stored, "the study results");
    answer.release();
}

void DataInterface::onVisitReports(ResponseData& data) {
    DBInterface* db = DBInterface::getInstance();
    // Each report is stored with its items, linked by the new local key under
    // which the readers find them (not by the number the server sent), and
    // the whole answer as one unit: the next sign-in asks only for reports
    // above the highest stored number, so none may be stored without its
    // items or be missing below a stored one.
    SQLBase::Savepoint answer(*db);
    bool stored = true;
    for (const VisitReport& report : data.visit_reports)
        stored = stored && db->putVisitReportWithResults(report);
    requireStored(stored, "the visit reports");
    answer.release();
}

void DataInterface::onAllContents(ResponseData& data) {
    setProducts({});
    DBInterface* db = DBInterface::getInstance();
    for (const ProductInfo& product : data.products) db->putProductInfo(product);
}
