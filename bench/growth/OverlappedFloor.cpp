#include "bench/growth/OverlappedFloor.h"

#include "bench/Replay.h"

#include <curl/curl.h>
#include <sqlite3.h>

#include <rapidjson/reader.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <unordered_map>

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

// The lists the sign-in stores, by the name of their member in an answer
// (wherever it stands), with the table that holds their rows and, for a
// list nested in a row, the column that links each of its rows to the new
// key of that row.
struct ListTable {
    const char* list;
    const char* table;
    const char* link;
};
constexpr ListTable kLists[] = {
    {"study_result_info", "result_study", nullptr},
    {"study_resource_result_info", "result_resource", "rs_seq"},
    {"portfolio_info", "portfolio", nullptr},
    {"portfolio_resource_info", "portfolio_resource", "pf_seq"},
    {"visit_report_info", "visit_report", nullptr},
    {"visit_report_result_info", "visit_result", "vr_seq"},
    {"study_info", "study_info", nullptr},
    {"study_resource_info", "study_resource", nullptr},
    {"book_info", "product_info", nullptr},
    {"notice_info", "notice", nullptr},
    {"study_config_info", "study_config", nullptr},
    {"out2", "user_info", nullptr},
    {"out3", "customer", nullptr},
    {"out5", "delivery", nullptr},
};

std::string lower(const char* s, size_t n) {
    std::string out(s, n);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A table of the skeleton as the floor fills it.
struct Table {
    std::string name;
    std::vector<std::string> columns;
    std::vector<bool> integer;  // an INTEGER column: numeric texts go in as numbers
    int key = -1;               // the INTEGER PRIMARY KEY: always a new key
    int link = -1;              // the column linking a nested row to its row
    std::unordered_map<std::string, int> byName;  // lower-case column name -> index
};

struct Catalogue {
    std::vector<Table> tables;
    std::unordered_map<std::string, int> lists;  // list member -> table
};

Catalogue readCatalogue(sqlite3* db) {
    Catalogue catalogue;
    for (const ListTable& l : kLists) {
        Table t;
        t.name = l.table;
        sqlite3_stmt* info = nullptr;
        if (sqlite3_prepare_v2(db, ("PRAGMA table_info(" + t.name + ")").c_str(), -1, &info, nullptr) != SQLITE_OK)
            throw std::runtime_error("floor: no table " + t.name);
        while (sqlite3_step(info) == SQLITE_ROW) {
            const std::string column = reinterpret_cast<const char*>(sqlite3_column_text(info, 1));
            const std::string type = lower(reinterpret_cast<const char*>(sqlite3_column_text(info, 2)),
                                           static_cast<size_t>(sqlite3_column_bytes(info, 2)));
            const int index = static_cast<int>(t.columns.size());
            t.columns.push_back(column);
            t.integer.push_back(type.find("int") != std::string::npos);
            if (sqlite3_column_int(info, 5) == 1 && type == "integer") t.key = index;
            if (l.link && column == l.link) t.link = index;
            t.byName[lower(column.data(), column.size())] = index;
        }
        sqlite3_finalize(info);
        if (t.columns.empty() || t.columns.size() > 64) throw std::runtime_error("floor: table " + t.name);
        catalogue.lists[l.list] = static_cast<int>(catalogue.tables.size());
        catalogue.tables.push_back(std::move(t));
    }
    return catalogue;
}

// Rows in the order they are inserted, their texts in one buffer.
struct Cell {
    enum Kind : uint8_t { Integer, Real, Text } kind;
    uint8_t column;
    uint32_t offset, length;  // Text: its bytes in the batch's text
    int64_t number;
    double real;
};
struct RowRef {
    int table;
    int level;  // 0: a row of an answer's list; n: nested in the last row of level n - 1
    uint64_t columns;  // the columns its cells fill
    uint32_t firstCell, cellCount;
};
struct Batch {
    std::string text;
    std::vector<Cell> cells;
    std::vector<RowRef> rows;
    int topRows = 0;

    void append(const Batch& other) {
        const uint32_t shiftText = static_cast<uint32_t>(text.size());
        const uint32_t shiftCells = static_cast<uint32_t>(cells.size());
        text += other.text;
        for (Cell c : other.cells) {
            if (c.kind == Cell::Text) c.offset += shiftText;
            cells.push_back(c);
        }
        for (RowRef r : other.rows) {
            r.firstCell += shiftCells;
            rows.push_back(r);
        }
    }
    void clear() {
        text.clear();
        cells.clear();
        rows.clear();
        topRows = 0;
    }
};
constexpr int kBatchRows = 256;

// The parser's events: the objects of a listed array become rows of its
// table, their scalar members cells of the columns of the same names; the
// rows of a listed array nested in a row follow that row. A row is handed on
// once it is complete, with its nested rows after it.
class RowHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RowHandler> {
public:
    RowHandler(const Catalogue& catalogue, BoundedQueue<std::optional<Batch>>& out)
        : catalogue_(catalogue), out_(out) {}

    bool StartObject() {
        const bool row = !frames_.empty() && frames_.back().listTable >= 0;
        frames_.push_back({-1, row ? static_cast<int>(open_.size()) : -1});
        if (row) {
            if (open_.size() == pool_.size()) pool_.emplace_back();
            OpenRow& r = pool_[open_.size()];
            r.table = frames_[frames_.size() - 2].listTable;
            r.columns = 0;
            r.own.clear();
            r.nested.clear();
            open_.push_back(&r);
        }
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        const Frame f = frames_.back();
        frames_.pop_back();
        if (f.row < 0) return true;
        OpenRow& r = *open_.back();
        open_.pop_back();
        Batch& into = open_.empty() ? batch_ : open_.back()->nested;
        const int level = static_cast<int>(open_.size());
        const uint32_t shift = static_cast<uint32_t>(into.text.size());
        into.text += r.own.text;
        RowRef ref{r.table, level, r.columns, static_cast<uint32_t>(into.cells.size()),
                   static_cast<uint32_t>(r.own.cells.size())};
        for (Cell c : r.own.cells) {
            if (c.kind == Cell::Text) c.offset += shift;
            into.cells.push_back(c);
        }
        into.rows.push_back(ref);
        into.append(r.nested);
        if (open_.empty() && ++batch_.topRows == kBatchRows) flush();
        return true;
    }
    bool StartArray() {
        int table = -1;
        if (!frames_.empty() && frames_.back().listTable < 0 && !key_.empty()) {
            auto found = catalogue_.lists.find(key_);
            if (found != catalogue_.lists.end()) table = found->second;
        }
        frames_.push_back({table, -1});
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        frames_.pop_back();
        return true;
    }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        key_.assign(s, n);
        return true;
    }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        OpenRow* r = currentRow();
        const int column = r ? columnOf(*r) : -1;
        if (column < 0) return true;
        const Table& t = catalogue_.tables[static_cast<size_t>(r->table)];
        if (t.integer[static_cast<size_t>(column)] && n > 0) {
            char* end = nullptr;
            const std::string digits(s, n);
            const long long value = std::strtoll(digits.c_str(), &end, 10);
            if (end == digits.c_str() + n) return cell(*r, column, Cell{Cell::Integer, 0, 0, 0, value, 0});
        }
        const uint32_t offset = static_cast<uint32_t>(r->own.text.size());
        r->own.text.append(s, n);
        return cell(*r, column, Cell{Cell::Text, 0, offset, static_cast<uint32_t>(n), 0, 0});
    }
    bool Int(int i) { return integer(i); }
    bool Uint(unsigned u) { return integer(u); }
    bool Int64(int64_t i) { return integer(i); }
    bool Uint64(uint64_t u) { return u <= INT64_MAX ? integer(static_cast<int64_t>(u)) : true; }
    bool Double(double d) {
        OpenRow* r = currentRow();
        const int column = r ? columnOf(*r) : -1;
        return column < 0 ? true : cell(*r, column, Cell{Cell::Real, 0, 0, 0, 0, d});
    }
    bool Default() { return true; }

    void flush() {
        if (batch_.rows.empty()) return;
        rows += static_cast<int>(batch_.rows.size());
        out_.push(std::move(batch_), 1);
        batch_ = Batch();
    }
    int rows = 0;

private:
    struct Frame {
        int listTable;  // an array whose objects are rows of this table; else -1
        int row;        // an object that is a row: its place among the open rows; else -1
    };
    struct OpenRow {
        int table = -1;
        uint64_t columns = 0;
        Batch own;     // its own cells
        Batch nested;  // the rows nested in it, complete
    };

    OpenRow* currentRow() {
        if (frames_.empty() || frames_.back().row < 0) return nullptr;
        return open_[static_cast<size_t>(frames_.back().row)];
    }
    // The column of the member being read: none for the key (always new), the
    // link (set from the row it belongs to), a name the table lacks or one
    // already filled.
    int columnOf(const OpenRow& r) {
        const Table& t = catalogue_.tables[static_cast<size_t>(r.table)];
        auto found = t.byName.find(key_);
        if (found == t.byName.end()) {
            found = t.byName.find(lower(key_.data(), key_.size()));
            if (found == t.byName.end()) return -1;
        }
        const int column = found->second;
        if (column == t.key || column == t.link || (r.columns >> column) & 1u) return -1;
        return column;
    }
    bool cell(OpenRow& r, int column, Cell c) {
        c.column = static_cast<uint8_t>(column);
        r.columns |= uint64_t{1} << column;
        r.own.cells.push_back(c);
        return true;
    }
    bool integer(int64_t value) {
        OpenRow* r = currentRow();
        const int column = r ? columnOf(*r) : -1;
        return column < 0 ? true : cell(*r, column, Cell{Cell::Integer, 0, 0, 0, value, 0});
    }

    const Catalogue& catalogue_;
    BoundedQueue<std::optional<Batch>>& out_;
    std::vector<Frame> frames_;
    std::vector<OpenRow*> open_;   // the rows being read, outermost first
    std::deque<OpenRow> pool_;     // their storage, kept across rows
    std::string key_;
    Batch batch_;
};

// One prepared insert per table and set of filled columns; the link, when
// the table has one and the row is nested, goes last.
class Inserter {
public:
    Inserter(sqlite3* db, const Catalogue& catalogue) : db_(db), catalogue_(catalogue) {}
    ~Inserter() {
        for (auto& [shape, statement] : statements_) sqlite3_finalize(statement);
    }

    void insert(const Batch& batch) {
        for (const RowRef& row : batch.rows) {
            const Table& t = catalogue_.tables[static_cast<size_t>(row.table)];
            const bool linked = row.level > 0 && t.link >= 0;
            sqlite3_stmt* statement = statementFor(row.table, row.columns, linked);
            for (uint32_t i = 0; i < row.cellCount; ++i) {
                const Cell& c = batch.cells[row.firstCell + i];
                // Parameters in column order: the rank of the cell's column
                // among the filled ones.
                const int at = 1 + __builtin_popcountll(row.columns & ((uint64_t{1} << c.column) - 1));
                if (c.kind == Cell::Integer) {
                    sqlite3_bind_int64(statement, at, c.number);
                } else if (c.kind == Cell::Real) {
                    sqlite3_bind_double(statement, at, c.real);
                } else {
                    sqlite3_bind_text(statement, at, batch.text.data() + c.offset, static_cast<int>(c.length),
                                      SQLITE_STATIC);
                }
            }
            if (linked)
                sqlite3_bind_int64(statement, 1 + __builtin_popcountll(row.columns),
                                   static_cast<size_t>(row.level) <= last_.size() ? last_[row.level - 1] : 0);
            if (sqlite3_step(statement) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
            sqlite3_reset(statement);
            if (last_.size() <= static_cast<size_t>(row.level)) last_.resize(row.level + 1);
            last_[row.level] = sqlite3_last_insert_rowid(db_);
            ++rows;
            if (t.name == "result_study") ++results;
        }
    }
    int rows = 0, results = 0;

private:
    sqlite3_stmt* statementFor(int table, uint64_t columns, bool linked) {
        const auto shape = std::make_tuple(table, columns, linked);
        auto found = statements_.find(shape);
        if (found != statements_.end()) return found->second;
        const Table& t = catalogue_.tables[static_cast<size_t>(table)];
        std::string names, marks;
        for (size_t c = 0; c < t.columns.size(); ++c) {
            if (!((columns >> c) & 1u)) continue;
            names += (names.empty() ? "" : ", ") + t.columns[c];
            marks += marks.empty() ? "?" : ", ?";
        }
        if (linked) {
            names += (names.empty() ? "" : ", ") + t.columns[static_cast<size_t>(t.link)];
            marks += marks.empty() ? "?" : ", ?";
        }
        const std::string sql = names.empty() ? "insert into " + t.name + " default values"
                                              : "insert into " + t.name + " (" + names + ") values(" + marks + ")";
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        statements_[shape] = statement;
        return statement;
    }

    sqlite3* db_;
    const Catalogue& catalogue_;
    std::map<std::tuple<int, uint64_t, bool>, sqlite3_stmt*> statements_;
    std::vector<sqlite3_int64> last_;  // the last new key of each level
};

void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "error";
        sqlite3_free(error);
        throw std::runtime_error(std::string("floor: ") + sql + ": " + message);
    }
}

size_t toQueue(char* data, size_t size, size_t count, void* queue) {
    static_cast<BoundedQueue<Piece>*>(queue)->push(Piece{std::string(data, size * count), false}, size * count);
    return size * count;
}

// Creates `path` from the skeleton as the store does: a copy written beside
// it, synced, renamed into place and the folder synced, so that the name only
// ever names a complete copy; then opened with the store's settings for
// server data (a write-ahead log, synchronous=NORMAL).
sqlite3* createFromSkeleton(const std::string& skeleton, const std::string& path) {
    const std::string temporary = path + ".tmp";
    std::filesystem::copy_file(skeleton, temporary, std::filesystem::copy_options::overwrite_existing);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    std::filesystem::rename(temporary, path);
    const int folder = ::open(std::filesystem::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool folderSynced = folder >= 0 && ::fsync(folder) == 0;
    if (folder >= 0) ::close(folder);
    if (!synced || !folderSynced) throw std::runtime_error("floor: cannot sync " + path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("floor: cannot open " + path);
    }
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA synchronous=NORMAL");
    return db;
}

}  // namespace

OverlappedFloorTimes runOverlappedFloor(const std::vector<sandbox_support::RecordedRequest>& requests,
                                        const std::function<std::string(const std::string&)>& baseUrl,
                                        const std::string& skeleton, const std::string& floorDb) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(floorDb + suffix);
    // The tables' columns are known before the work starts, as the store's
    // statements know them.
    Catalogue catalogue;
    {
        sqlite3* schema = nullptr;
        if (sqlite3_open_v2(skeleton.c_str(), &schema, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(schema);
            throw std::runtime_error("floor: cannot open " + skeleton);
        }
        try {
            catalogue = readCatalogue(schema);
        } catch (...) {
            sqlite3_close(schema);
            throw;
        }
        sqlite3_close(schema);
    }

    OverlappedFloorTimes times;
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
                curl_slist* headers = setUpReplay(curl, r, baseUrl(r.server) + r.target, true);
                curl_easy_perform(curl);
                curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
                curl_slist_free_all(headers);
            }
            pieces.push(Piece{std::string(), true}, 0);
        }
        if (curl) curl_easy_cleanup(curl);
    });
    size_t bytes = 0;
    std::thread parser([&] {
        RowHandler handler(catalogue, batches);
        for (size_t i = 0; i < requests.size(); ++i) {
            PieceStream stream(pieces);
            rapidjson::Reader reader;
            reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler);
            stream.drain();
            bytes += stream.Tell();
            handler.flush();
        }
        batches.push(std::nullopt, 1);
    });
    // The database is made while the first answers arrive.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(nullptr, sqlite3_close);
    std::string failure;
    int rows = 0, results = 0;
    try {
        db.reset(createFromSkeleton(skeleton, floorDb));
        Inserter inserter(db.get(), catalogue);
        exec(db.get(), "BEGIN");
        for (;;) {
            std::optional<Batch> batch = batches.pop();
            if (!batch) break;
            inserter.insert(*batch);
        }
        exec(db.get(), "COMMIT");
        rows = inserter.rows;
        results = inserter.results;
    } catch (const std::exception& e) {
        failure = e.what();
        // Let the other two run out.
        while (batches.pop()) {
        }
    }
    times.seconds = now() - start;
    fetcher.join();
    parser.join();
    if (!failure.empty()) throw std::runtime_error(failure);
    times.rows = rows;
    times.results = results;
    times.bytes = bytes;
    return times;
}

}  // namespace bench
