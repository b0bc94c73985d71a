// Server JSON into every record: the document is parsed as the dispatcher
// parses answers, and the root and every object inside it (any depth, up to
// a bound) are read by each record's setData. Reading must never crash, never
// assert, and leave a record that can be copied.
#include <cstddef>
#include <cstdint>
#include <string>

#include <rapidjson/document.h>

#include "model/Records.h"
#include "net/RecordMapping.h"

namespace {

template <typename Record>
void readAs(const rapidjson::Value& object) {
    Record record;
    record.setData(object);
    Record copy = record;
    (void)copy;
}

void readEveryRecord(const rapidjson::Value& object) {
    readAs<UploadFileInfo>(object);
    readAs<StudyInfo>(object);
    readAs<StudyResource>(object);
    readAs<Notice>(object);
    readAs<NoticeView>(object);
    readAs<ResultStudy>(object);
    readAs<ResultResource>(object);
    readAs<PortfolioResource>(object);
    readAs<MessagePraise>(object);
    readAs<MessageChat>(object);
    readAs<VisitReport>(object);
    readAs<VisitResult>(object);
    readAs<WordGameInfo>(object);
    readAs<Portfolio>(object);
    readAs<Customer>(object);
    readAs<Delivery>(object);
    readAs<ProductInfo>(object);
}

void walk(const rapidjson::Value& value, int depth) {
    if (depth > 16) return;
    // setData is called on whatever the answer holds, objects or not.
    readEveryRecord(value);
    if (value.IsObject()) {
        for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it) walk(it->value, depth + 1);
    } else if (value.IsArray()) {
        for (const auto& element : value.GetArray()) walk(element, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(reinterpret_cast<const char*>(data), size);
    if (document.HasParseError()) return 0;
    walk(document, 0);
    return 0;
}
