/*
 * Runs SQL through sqlite3_exec, preferring its own message over the connection's, then frees it.
 */
#include "app/SqliteStatement.h"

bool Exec(sqlite3* db, const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  *error = message ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  return false;
}
