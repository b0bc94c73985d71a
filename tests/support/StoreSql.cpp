/*
 * Runs SQL straight on the store's database file, over a connection that lives only as long as the
 * call.
 */
#include "tests/support/StoreSql.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <memory>
#include <vector>

#include "store/DBInterface.h"

namespace store_support {
namespace {

std::unique_ptr<SQLite::Database> openOwn() {
  return std::make_unique<SQLite::Database>(DBInterface::getInstance()->getPath(), SQLite::OPEN_READWRITE);
}

}  // namespace

void clearStore() {
  auto db = openOwn();
  // The names are collected first, so the walk over sqlite_master is finished before rows are
  // deleted.
  std::vector<std::string> tables;
  SQLite::Statement query(*db,
                          "select name from sqlite_master where type='table' and "
                          "name not like 'sqlite_%' and name <> 'DB_VERSION'");
  while (query.executeStep()) tables.push_back(query.getColumn(0).getString());
  for (const std::string& t : tables) db->exec("delete from \"" + t + "\"");
  // SQLite makes this table only when an AUTOINCREMENT table exists, so deleting from it unchecked
  // could fail.
  if (db->tableExists("sqlite_sequence")) db->exec("delete from sqlite_sequence");
}

void execSql(const std::string& sql) { openOwn()->exec(sql); }

int queryInt(const std::string& sql) { return openOwn()->execAndGet(sql).getInt(); }

}  // namespace store_support
