#include "net/RowStream.h"

#include <cstring>
#include <utility>
#include <vector>

#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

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
        armed_ = false;  // the list member is not an array: no rows
        return true;
    }

    bool open(bool object) {
        if (depth_ == 0 && !object) return false;
        if (++depth_ > depthLimit_) return false;
        if (!frames_.empty() || (listDepth_ != 0 && depth_ == listDepth_ + 1 && object)) {
            frames_.push_back({Value(object ? rapidjson::kObjectType : rapidjson::kArrayType), Value()});
        } else if (armed_) {
            armed_ = false;
            if (!object) listDepth_ = depth_;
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
    std::vector<Frame> frames_;  // the containers of the row being built
    std::vector<char> buffer_;   // the allocator's first block, kept across rows
    rapidjson::MemoryPoolAllocator<> allocator_;
};

}  // namespace

Outcome forEachRootRow(const char* text, size_t size, const char* list, const RowFn& onRow) {
    // The same stream a document's Parse(text, size) reads: the given
    // length, a leading byte-order mark skipped.
    rapidjson::MemoryStream memory(text, size);
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
    RowHandler handler(list, onRow, settings::jsonDepthLimit());
    rapidjson::Reader reader;
    reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler);
    if (!reader.HasParseError()) return Outcome::Whole;
    return handler.stopped() ? Outcome::Stopped : Outcome::Unreadable;
}

}  // namespace rowstream
