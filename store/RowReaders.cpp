// The runs of the row readers (store/RowReaders.h): the innermost run of
// each thread.
#include "store/RowReaders.h"

namespace store {

namespace {
thread_local RowRun* tCurrentRun = nullptr;
}  // namespace

RowRun::RowRun(const SQLite::Statement& query) : statement(&query), outer(tCurrentRun) { tCurrentRun = this; }

RowRun::~RowRun() { tCurrentRun = outer; }

RowRun* RowRun::current() { return tCurrentRun; }

}  // namespace store
