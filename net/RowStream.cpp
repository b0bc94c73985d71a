#include "net/RowStream.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "base/JsonParser.h"
#include "base/Settings.h"

using rapidjson::SizeType;
using rapidjson::Value;

namespace rowstream {
namespace {

// The reader's events: outside a row only the depth and the position of the
// list are followed; inside a row every event builds the row's value, as a
// document's own handler would (same types, members in order, duplicates
// kept).
class RowHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RowHandler> {
public:
    RowHandler(const char* list, const RowFn& onRow, unsigned depthLimit)
        : list_(list),
          listLength_(std::strlen(list)),
          onRow_(onRow),
          depthLimit_(depthLimit),
          buffer_(64 << 10),
          allocator_(buffer_.data(), buffer_.size()) {}

    bool stopped() const { return stopped_; }
    // What is wrong with the list's shape once the whole body was read; "".
    std::string shapeProblem() const {
        const std::string name = "\"" + std::string(list_, listLength_) + "\"";
        if (!listSeen_) return "member " + name + " is missing";
        if (!listWasArray_) return "member " + name + " is not an array";
        if (strayElement_ >= 0) return "element " + std::to_string(strayElement_) + " of " + name + " is not an object";
        return "";
    }

    bool Null() { return scalar([] { return Value(); }); }
    bool Bool(bool b) { return scalar([b] { return Value(b); }); }
    bool Int(int i) { return scalar([i] { return Value(i); }); }
    bool Uint(unsigned u) { return scalar([u] { return Value(u); }); }
    bool Int64(int64_t i) { return scalar([i] { return Value(i); }); }
    bool Uint64(uint64_t u) { return scalar([u] { return Value(u); }); }
    bool Double(double d) { return scalar([d] { return Value(d); }); }
    bool RawNumber(const char*, SizeType, bool) { return false; }  // not asked for
    bool String(const char* s, SizeType n, bool) {
        return scalar([&] { return Value(s, n, allocator_); });
    }
    bool Key(const char* s, SizeType n, bool) {
        if (!frames_.empty()) {
            frames_.back().key = Value(s, n, allocator_);
        } else if (depth_ == 1) {
            armed_ = !listSeen_ && n == listLength_ && std::memcmp(s, list_, n) == 0;
            listSeen_ = listSeen_ || armed_;
        }
        return true;
    }
    bool StartObject() { return open(true); }
    bool StartArray() { return open(false); }
    bool EndObject(SizeType) { return close(); }
    bool EndArray(SizeType) { return close(); }

private:
    struct Frame {
        Value container;
        Value key;
    };

    template <typename Make>
    bool scalar(Make&& make) {
        if (depth_ == 0) return false;  // the root is not an object
        if (!frames_.empty()) return add(make());
        if (listDepth_ != 0 && depth_ == listDepth_) noteStray(elements_++);
        armed_ = false;  // the list member is not an array: no rows
        return true;
    }

    bool open(bool object) {
        if (depth_ == 0 && !object) return false;
        if (++depth_ > depthLimit_) return false;
        const bool element = frames_.empty() && listDepth_ != 0 && depth_ == listDepth_ + 1;
        const size_t index = element ? elements_++ : 0;
        if (!frames_.empty() || (element && object)) {
            frames_.push_back({Value(object ? rapidjson::kObjectType : rapidjson::kArrayType), Value()});
        } else if (element) {
            noteStray(index);
        } else if (armed_) {
            armed_ = false;
            if (!object) {
                listDepth_ = depth_;
                listWasArray_ = true;
            }
        }
        return true;
    }

    bool close() {
        const unsigned depth = depth_--;
        if (frames_.empty()) {
            if (depth == listDepth_) listDepth_ = 0;
            return true;
        }
        Value done(std::move(frames_.back().container));
        frames_.pop_back();
        if (!frames_.empty()) return add(std::move(done));
        const bool more = onRow_(done);
        done.SetNull();
        allocator_.Clear();
        stopped_ = !more;
        return more;
    }

    // An element of the list that is not an object (counted from 0).
    void noteStray(size_t index) {
        if (strayElement_ < 0) strayElement_ = static_cast<long>(index);
    }

    bool add(Value value) {
        Frame& frame = frames_.back();
        if (frame.container.IsObject()) {
            frame.container.AddMember(frame.key, value, allocator_);
        } else {
            frame.container.PushBack(value, allocator_);
        }
        return true;
    }

    const char* list_;
    size_t listLength_;
    const RowFn& onRow_;
    unsigned depthLimit_;
    unsigned depth_ = 0;      // containers open
    unsigned listDepth_ = 0;  // the depth of the list while inside it, else 0
    bool listSeen_ = false;
    bool armed_ = false;  // the last root key named the list, its value not yet read
    bool stopped_ = false;
    bool listWasArray_ = false;
    size_t elements_ = 0;      // elements of the list met so far
    long strayElement_ = -1;   // the first element that is not an object
    std::vector<Frame> frames_;  // the containers of the row being built
    std::vector<char> buffer_;   // the allocator's first block, kept across rows
    rapidjson::MemoryPoolAllocator<> allocator_;
};

}  // namespace

Outcome forEachRootRow(const char* text, size_t size, const char* list, const RowFn& onRow,
                       std::string* shapeProblem) {
    // The same text JsonParser::parse reads: invalid UTF-8 and lone
    // surrogates repaired (a copy only when there is something to repair).
    std::string repaired;
    if (JsonParser::repairText(text, size, repaired)) {
        text = repaired.data();
        size = repaired.size();
    }
    // The same stream a document's Parse(text, size) reads: the given
    // length, a leading byte-order mark skipped.
    rapidjson::MemoryStream memory(text, size);
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
    RowHandler handler(list, onRow, settings::jsonDepthLimit());
    rapidjson::Reader reader;
    reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler);
    if (reader.HasParseError()) return handler.stopped() ? Outcome::Stopped : Outcome::Unreadable;
    const std::string problem = handler.shapeProblem();
    if (problem.empty()) return Outcome::Whole;
    if (shapeProblem) *shapeProblem = problem;
    return Outcome::WrongShape;
}

}  // namespace rowstream
