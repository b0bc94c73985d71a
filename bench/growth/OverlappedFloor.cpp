#include "bench/growth/OverlappedFloor.h"

#include "bench/Replay.h"

#include <curl/curl.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <rapidjson/reader.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace bench {

namespace {

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A queue that blocks its producer above `limit` units and its consumer when
// empty.
template <class Item>
class BoundedQueue {
public:
    explicit BoundedQueue(size_t limit) : limit_(limit) {}
    void push(Item item, size_t units) {
        std::unique_lock<std::mutex> lock(mutex_);
        notFull_.wait(lock, [&] { return held_ < limit_ || items_.empty(); });
        held_ += units;
        items_.emplace_back(std::move(item), units);
        notEmpty_.notify_one();
    }
    Item pop() {
        std::unique_lock<std::mutex> lock(mutex_);
        notEmpty_.wait(lock, [&] { return !items_.empty(); });
        auto [item, units] = std::move(items_.front());
        items_.pop_front();
        held_ -= units;
        notFull_.notify_one();
        return std::move(item);
    }

private:
    std::mutex mutex_;
    std::condition_variable notFull_, notEmpty_;
    std::deque<std::pair<Item, size_t>> items_;
    size_t held_ = 0;
    const size_t limit_;
};

// A piece of a body; `last` ends the body.
struct Piece {
    std::string bytes;
    bool last = false;
};

// The bodies' pieces as one rapidjson input stream per body.
class PieceStream {
public:
    using Ch = char;
    explicit PieceStream(BoundedQueue<Piece>& pieces) : pieces_(pieces) { refill(); }
    Ch Peek() {
        if (at_ == current_.bytes.size() && !current_.last) refill();
        return at_ < current_.bytes.size() ? current_.bytes[at_] : '\0';
    }
    Ch Take() {
        const Ch c = Peek();
        if (at_ < current_.bytes.size()) {
            ++at_;
            ++taken_;
        }
        return c;
    }
    size_t Tell() const { return taken_; }
    // Reads the rest of the body, so that the next body starts clean.
    void drain() {
        while (!current_.last) refill();
    }
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

private:
    void refill() {
        do {
            current_ = pieces_.pop();
            at_ = 0;
        } while (current_.bytes.empty() && !current_.last);
    }
    BoundedQueue<Piece>& pieces_;
    Piece current_;
    size_t at_ = 0, taken_ = 0;
};

struct Cell {
    bool isInt = false;
    int64_t number = 0;
    std::string text;
};
struct Row {
    int columns = 0;
    Cell cells[10];
};
using Batch = std::vector<Row>;
constexpr size_t kBatchRows = 256;

// Every object that is an element of an array becomes a row of its first
// ten text and integer members, as the sequential floor reads a document.
class RowHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RowHandler> {
public:
    explicit RowHandler(BoundedQueue<std::optional<Batch>>& out) : out_(out) {}
    bool StartObject() {
        const bool row = !frames_.empty() && frames_.back().isArray;
        frames_.push_back({false, row ? static_cast<int>(open_.size()) : -1});
        if (row) open_.emplace_back();
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        const Frame f = frames_.back();
        frames_.pop_back();
        if (f.row >= 0) {
            batch_.push_back(std::move(open_.back()));
            open_.pop_back();
            if (batch_.size() == kBatchRows) flush();
        }
        return true;
    }
    bool StartArray() {
        frames_.push_back({true, -1});
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        frames_.pop_back();
        return true;
    }
    bool Key(const char*, rapidjson::SizeType, bool) { return true; }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        if (Row* row = currentRow(); row && row->columns < 10) row->cells[row->columns++].text.assign(s, n);
        return true;
    }
    bool Int(int i) { return number(i); }
    bool Uint(unsigned u) { return number(u); }
    bool Int64(int64_t i) { return number(i); }
    bool Uint64(uint64_t u) { return u <= INT64_MAX ? number(static_cast<int64_t>(u)) : true; }
    bool Default() { return true; }
    void flush() {
        if (batch_.empty()) return;
        rows += static_cast<int>(batch_.size());
        out_.push(std::move(batch_), 1);
        batch_ = Batch();
        batch_.reserve(kBatchRows);
    }
    int rows = 0;

private:
    struct Frame {
        bool isArray;
        int row;
    };
    Row* currentRow() {
        if (frames_.empty() || frames_.back().row < 0) return nullptr;
        return &open_[static_cast<size_t>(frames_.back().row)];
    }
    bool number(int64_t value) {
        if (Row* row = currentRow(); row && row->columns < 10) {
            Cell& c = row->cells[row->columns++];
            c.isInt = true;
            c.number = value;
        }
        return true;
    }
    BoundedQueue<std::optional<Batch>>& out_;
    std::vector<Frame> frames_;
    std::vector<Row> open_;
    Batch batch_;
};

size_t toQueue(char* data, size_t size, size_t count, void* queue) {
    static_cast<BoundedQueue<Piece>*>(queue)->push(Piece{std::string(data, size * count), false}, size * count);
    return size * count;
}

}  // namespace

OverlappedFloorTimes runOverlappedFloor(const std::vector<sandbox_support::RecordedRequest>& requests,
                                        const std::function<std::string(const std::string&)>& baseUrl,
                                        const std::string& floorDb) {
    OverlappedFloorTimes times;
    SQLite::Database db(floorDb, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("PRAGMA journal_mode=WAL");
    db.exec("PRAGMA synchronous=NORMAL");
    db.exec("create table if not exists floor_rows (seq integer primary key autoincrement, "
            "c1, c2, c3, c4, c5, c6, c7, c8, c9, c10)");
    db.exec("delete from floor_rows");
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");

    BoundedQueue<Piece> pieces(size_t{4} << 20);
    BoundedQueue<std::optional<Batch>> batches(16);
    const double start = now();
    std::thread fetcher([&] {
        CURL* curl = curl_easy_init();
        if (curl) {
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, toQueue);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &pieces);
        }
        for (const auto& r : requests) {
            if (curl) {
                curl_slist* headers = setUpReplay(curl, r, baseUrl(r.server) + r.target);
                curl_easy_perform(curl);
                curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
                curl_slist_free_all(headers);
            }
            pieces.push(Piece{std::string(), true}, 0);
        }
        if (curl) curl_easy_cleanup(curl);
    });
    size_t bytes = 0;
    int rows = 0;
    std::thread parser([&] {
        RowHandler handler(batches);
        for (size_t i = 0; i < requests.size(); ++i) {
            PieceStream stream(pieces);
            rapidjson::Reader reader;
            reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler);
            stream.drain();
            bytes += stream.Tell();
            handler.flush();
        }
        rows = handler.rows;
        batches.push(std::nullopt, 1);
    });
    {
        SQLite::Transaction transaction(db);
        SQLite::Statement insert(db, "insert into floor_rows values(null, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (;;) {
            std::optional<Batch> batch = batches.pop();
            if (!batch) break;
            for (const Row& row : *batch) {
                int column = 1;
                for (int c = 0; c < row.columns; ++c) {
                    const Cell& cell = row.cells[c];
                    if (cell.isInt) insert.bind(column++, static_cast<int64_t>(cell.number));
                    else insert.bindNoCopy(column++, cell.text);
                }
                while (column <= 10) insert.bind(column++);
                insert.exec();
                insert.reset();
            }
        }
        transaction.commit();
    }
    times.seconds = now() - start;
    fetcher.join();
    parser.join();
    times.rows = rows;
    times.bytes = bytes;
    return times;
}

}  // namespace bench
