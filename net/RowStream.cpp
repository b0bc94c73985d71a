#include "net/RowStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/encodedstream.h>
#include <rapidjson/reader.h>

#include "base/JsonParser.h"
#include "base/Settings.h"

using rapidjson::SizeType;
using rapidjson::Value;

namespace rowstream {
namespace {

// A rapidjson input stream over a pull source, through a buffer of its own
// (the end of the text reads as '\0', as in a memory stream). It also
// keeps a budget: once `limit` bytes are taken, the text seems to end there
// for the reader (which then fails unless the handler moved the limit on),
// and overLimit() tells why. A byte costs one comparison: the buffer is read
// up to `stop_`, where it ends or the budget does, whichever comes first;
// only there are the budget, the end and the next read looked at.
class PullStream {
public:
    using Ch = char;

    PullStream(const ReadFn& read, size_t bufferBytes) : read_(read), buffer_(bufferBytes + 1) { refill(); }

    Ch Peek() { return current_ < stop_ ? *current_ : slowPeek(); }
    Ch Take() { return current_ < stop_ ? *current_++ : slowTake(); }
    size_t Tell() const { return base_ + static_cast<size_t>(current_ - buffer_.data()); }

    // Writing is never asked of an input stream (no in-situ parsing).
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

    // The text may reach at most `bytes` beyond the current position.
    void allow(size_t bytes) {
        limit_ = bytes == 0 ? SIZE_MAX : Tell() + bytes;
        setStop();
    }
    bool overLimit() const { return overLimit_; }

private:
    Ch slowPeek() { return ready() ? *current_ : atEnd(); }
    Ch slowTake() { return ready() ? *current_++ : atEnd(); }

    // Makes the next byte readable below `stop_`; false when the budget is
    // spent or the text has ended (the budget is looked at first).
    bool ready() {
        for (;;) {
            if (Tell() >= limit_) return false;
            if (current_ < last_) {
                setStop();
                return current_ < stop_;
            }
            if (ended_) return false;
            refill();
        }
    }
    // What the reader sees where it cannot go on: the budget is spent and
    // the text ends here, or the text has ended.
    Ch atEnd() {
        if (Tell() >= limit_) overLimit_ = true;
        return '\0';
    }

    void setStop() {
        const size_t room = limit_ - Tell();  // Tell() never passes limit_
        stop_ = static_cast<size_t>(last_ - current_) > room ? current_ + room : last_;
    }

    // Called with every byte of the buffer taken.
    void refill() {
        base_ += static_cast<size_t>(current_ - buffer_.data());
        size_t n = ended_ ? 0 : read_(buffer_.data(), buffer_.size() - 1);
        if (n == 0) {
            ended_ = true;
            buffer_[0] = '\0';
            current_ = last_ = stop_ = buffer_.data();
            return;
        }
        current_ = buffer_.data();
        last_ = current_ + n;
        *last_ = '\0';
        setStop();
    }

    const ReadFn& read_;
    std::vector<char> buffer_;
    char* current_ = buffer_.data();  // the next byte
    char* last_ = buffer_.data();     // one past the bytes in the buffer (holds '\0')
    char* stop_ = buffer_.data();     // where the fast path ends: last_, or the budget's end if sooner
    size_t base_ = 0;                 // bytes taken before the buffer's start
    size_t limit_ = SIZE_MAX;
    bool ended_ = false;
    bool overLimit_ = false;
};

// Text of the memory overload, handed over in one piece.
class MemorySource {
public:
    MemorySource(const char* text, size_t size) : text_(text), left_(size) {}
    size_t operator()(char* buffer, size_t size) {
        const size_t n = std::min(size, left_);
        std::memcpy(buffer, text_, n);
        text_ += n;
        left_ -= n;
        return n;
    }

private:
    const char* text_;
    size_t left_;
};

// A pull source seen through the repair JsonParser::parse applies to a
// whole text (invalid UTF-8 and escaped lone surrogates read as U+FFFD), a
// piece at a time: a sequence cut by a piece's end waits for the next.
class RepairingSource {
public:
    explicit RepairingSource(const ReadFn& read) : read_(read) {}
    size_t operator()(char* buffer, size_t size) {
        while (taken_ == ready_.size() && !ended_) fill();
        const size_t n = std::min(size, ready_.size() - taken_);
        std::memcpy(buffer, ready_.data() + taken_, n);
        taken_ += n;
        return n;
    }

private:
    void fill() {
        const size_t kept = raw_.size();
        raw_.resize(kept + kPieceBytes);
        const size_t got = read_(&raw_[kept], kPieceBytes);
        raw_.resize(kept + got);
        ended_ = got == 0;
        ready_.clear();
        taken_ = 0;
        const size_t used = JsonParser::repairPiece(raw_.data(), raw_.size(), ended_, ready_);
        raw_.erase(0, used);
    }

    static constexpr size_t kPieceBytes = size_t{64} << 10;
    const ReadFn& read_;
    std::string raw_;    // bytes read and not yet judged (a cut sequence)
    std::string ready_;  // repaired bytes not yet handed over
    size_t taken_ = 0;
    bool ended_ = false;
};

// The reader's events: outside a row only the depth and the position of the
// list are followed; inside a row every event builds the row's value, as a
// document's own handler would (same types, members in order, duplicates
// kept).
class RowHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RowHandler> {
public:
    RowHandler(const char* list, const RowFn& onRow, unsigned depthLimit, PullStream& stream,
               size_t rowCap)
        : stream_(stream),
          rowCap_(rowCap),
          list_(list),
          listLength_(std::strlen(list)),
          onRow_(onRow),
          depthLimit_(depthLimit),
          buffer_(64 << 10),
          allocator_(buffer_.data(), buffer_.size()) {
        stream_.allow(rowCap_);
    }

    bool stopped() const { return stopped_; }
    // What is wrong with the list's shape once the whole text was read; "".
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
            return true;
        }
        if (depth_ == 1) {
            armed_ = !listSeen_ && n == listLength_ && std::memcmp(s, list_, n) == 0;
            listSeen_ = listSeen_ || armed_;
        }
        stream_.allow(rowCap_);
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
        stream_.allow(rowCap_);
        return true;
    }

    bool open(bool object) {
        if (depth_ == 0 && !object) return false;
        if (++depth_ > depthLimit_) return false;
        if (!frames_.empty()) {
            frames_.push_back({Value(object ? rapidjson::kObjectType : rapidjson::kArrayType), Value()});
            return true;
        }
        const bool element = listDepth_ != 0 && depth_ == listDepth_ + 1;
        const size_t index = element ? elements_++ : 0;
        if (element && object) {
            // A row begins: its whole text gets one budget (it starts at the
            // "{" just taken).
            frames_.push_back({Value(rapidjson::kObjectType), Value()});
            stream_.allow(rowCap_ == 0 ? 0 : rowCap_ - 1);
            return true;
        }
        if (element) {
            noteStray(index);
        } else if (armed_) {
            armed_ = false;
            if (!object) {
                listDepth_ = depth_;
                listWasArray_ = true;
            }
        }
        stream_.allow(rowCap_);
        return true;
    }

    bool close() {
        const unsigned depth = depth_--;
        if (frames_.empty()) {
            if (depth == listDepth_) listDepth_ = 0;
            stream_.allow(rowCap_);
            return true;
        }
        Value done(std::move(frames_.back().container));
        frames_.pop_back();
        if (!frames_.empty()) return add(std::move(done));
        const bool more = onRow_(done);
        done.SetNull();
        allocator_.Clear();
        stopped_ = !more;
        stream_.allow(rowCap_);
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

    PullStream& stream_;
    size_t rowCap_;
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
    size_t elements_ = 0;     // elements of the list met so far
    long strayElement_ = -1;  // the first element that is not an object
    std::vector<Frame> frames_;  // the containers of the row being built
    std::vector<char> buffer_;   // the allocator's first block, kept across rows
    rapidjson::MemoryPoolAllocator<> allocator_;
};

// Bytes the reader pulls from its source at a time.
constexpr size_t kReadBufferBytes = size_t{64} << 10;

Outcome readRows(const ReadFn& source, size_t bufferBytes, const char* list, const RowFn& onRow,
                 size_t rowCapBytes, std::string* shapeProblem) {
    RepairingSource repairing(source);
    const ReadFn read = [&repairing](char* buffer, size_t n) { return repairing(buffer, n); };
    // The stream a document's Parse(text, size) reads, with a leading
    // byte-order mark skipped.
    PullStream pull(read, bufferBytes);
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, PullStream> stream(pull);
    RowHandler handler(list, onRow, settings::jsonDepthLimit(), pull, rowCapBytes);
    rapidjson::Reader reader;
    reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler);
    if (reader.HasParseError()) {
        if (handler.stopped()) return Outcome::Stopped;
        return pull.overLimit() ? Outcome::RowTooLarge : Outcome::Unreadable;
    }
    const std::string problem = handler.shapeProblem();
    if (problem.empty()) return Outcome::Whole;
    if (shapeProblem) *shapeProblem = problem;
    return Outcome::WrongShape;
}

}  // namespace

Outcome forEachRootRow(const char* text, size_t size, const char* list, const RowFn& onRow,
                       std::string* shapeProblem) {
    MemorySource memory(text, size);
    const ReadFn read = [&memory](char* buffer, size_t n) { return memory(buffer, n); };
    return readRows(read, std::min(std::max<size_t>(size, 1), kReadBufferBytes), list, onRow, 0, shapeProblem);
}

Outcome forEachRootRow(const ReadFn& read, const char* list, const RowFn& onRow, size_t rowCapBytes,
                       std::string* shapeProblem) {
    return readRows(read, kReadBufferBytes, list, onRow, rowCapBytes, shapeProblem);
}

}  // namespace rowstream
