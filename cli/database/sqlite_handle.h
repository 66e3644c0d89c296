// The two SQLite resources the library database holds, each freed by its
// owner: the connection and a prepared statement.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quelvane::cli {

struct SqliteCloser {
    void operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteCloser>;

struct StatementFinaliser {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// A prepared statement: bind by position (from 1), step, read columns (from
// 0). Reset before it is used again.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3* connection, std::string_view sql);  // check ok() afterwards

    bool ok() const { return statement_ != nullptr; }
    int prepareResult() const { return prepareResult_; }

    Statement& bind(int index, int64_t value);
    Statement& bind(int index, double value);
    Statement& bind(int index, std::string_view text);
    Statement& bindBytes(int index, std::span<const uint8_t> bytes);
    Statement& bindBytes(int index, std::string_view bytes);
    Statement& bindNull(int index);
    Statement& bind(int index, const std::optional<int64_t>& value);
    Statement& bind(int index, const std::optional<double>& value);
    Statement& bind(int index, const std::optional<std::string>& value);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    void reset();

    bool isNull(int column) const;
    int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    std::string bytes(int column) const;

private:
    std::unique_ptr<sqlite3_stmt, StatementFinaliser> statement_;
    int prepareResult_ = SQLITE_MISUSE;
};

}  // namespace quelvane::cli
