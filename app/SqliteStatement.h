#pragma once
// The little of SQLite the saved scans use: a database closed and a statement
// finalised when they go, values bound in order, rows stepped through.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ByteOrder.h"

struct DatabaseClose {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseClose>;

// One prepared statement: values bound in order, rows stepped through.
class CStatement {
 public:
  CStatement(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) m_statement.reset(statement);
  }
  bool Ok() const { return m_statement != nullptr; }
  CStatement& Bind(uint64_t value) {
    sqlite3_bind_int64(m_statement.get(), ++m_bound, static_cast<sqlite3_int64>(value));
    return *this;
  }
  CStatement& Bind(const std::string& text) {
    sqlite3_bind_text(m_statement.get(), ++m_bound, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  CStatement& BindBlob(const void* data, size_t size) {
    sqlite3_bind_blob64(m_statement.get(), ++m_bound, data, size, SQLITE_TRANSIENT);
    return *this;
  }
  // Runs a statement that returns no row, ready to be bound again.
  bool Run() {
    const int result = sqlite3_step(m_statement.get());
    sqlite3_reset(m_statement.get());
    m_bound = 0;
    return result == SQLITE_DONE;
  }
  bool Next() { return sqlite3_step(m_statement.get()) == SQLITE_ROW; }
  uint64_t Integer(int column) const {
    return static_cast<uint64_t>(sqlite3_column_int64(m_statement.get(), column));
  }
  std::string Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement.get(), column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_statement.get(), column))) : std::string();
  }
  ByteSpan Blob(int column) const {
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(m_statement.get(), column));
    return data ? ByteSpan(data, static_cast<size_t>(sqlite3_column_bytes(m_statement.get(), column))) : ByteSpan();
  }

 private:
  std::unique_ptr<sqlite3_stmt, StatementFinalize> m_statement;
  int m_bound = 0;
};

// Runs SQL that returns no rows; false with SQLite's message.
bool Exec(sqlite3* db, const char* sql, std::string* error);
