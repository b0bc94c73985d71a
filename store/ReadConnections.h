#pragma once
// The read connections of one store: a few connections to the store's file,
// handed out one reader at a time, so that the screens' reads run beside the
// one writer (WAL mode) instead of waiting for its lock.
//
// A connection is made when a reader finds none free, up to `most`; beyond
// that a reader waits for one to come back. A connection is only handed out
// while the store's file is still the one the store has open: when the file
// at the path has been replaced (moved aside and rebuilt, for example), the
// old connections are closed and new ones open the new file only once the
// store itself has it open; until then take() returns nothing and the reads
// go through the store. Any thread may call any member.
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DBInterface;

class ReadConnections {
public:
    ReadConnections(const DBInterface& store, std::size_t most);
    ~ReadConnections();
    ReadConnections(const ReadConnections&) = delete;
    ReadConnections& operator=(const ReadConnections&) = delete;

    // A connection for one reader, or null when the store's file cannot be
    // opened beside it (the caller then reads through the store).
    std::unique_ptr<DBInterface> take();
    // Gives a connection back (null is ignored).
    void give(std::unique_ptr<DBInterface> connection);

private:
    const DBInterface& store_;
    const std::size_t most_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<DBInterface>> free_;  // guarded by mutex_
    std::size_t open_ = 0;                            // connections made and not closed; guarded by mutex_
    bool failed_ = false;                             // the last open failed; guarded by mutex_
};
