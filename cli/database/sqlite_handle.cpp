/*
 * Thin wrappers over SQLite's C calls for one prepared statement. The constructor prepares the SQL
 * and keeps the result code. The bind calls return the statement so they can be chained. step and
 * reset drive it, and the column readers copy values out into owned strings. Text and blobs are
 * bound with SQLITE_TRANSIENT, so SQLite takes its own copy and the caller's buffer may go away
 * right after the bind.
 */
#include "sqlite_handle.h"

namespace quelvane::cli {

Statement::Statement(sqlite3* connection, std::string_view sql)
{
    sqlite3_stmt* statement = nullptr;
    // The length is passed, so the SQL needs no terminating NUL. With a null tail pointer,
    // anything after the first statement is ignored. SQL that is empty or only a comment yields a
    // null statement with SQLITE_OK, so ok() is false while prepareResult() is 0.
    prepareResult_ =
        sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    statement_.reset(statement);
}

Statement& Statement::bind(int index, int64_t value)
{
    sqlite3_bind_int64(statement_.get(), index, value);
    return *this;
}

Statement& Statement::bind(int index, double value)
{
    sqlite3_bind_double(statement_.get(), index, value);
    return *this;
}

Statement& Statement::bind(int index, std::string_view text)
{
    // Bound by length, so NUL bytes inside the text are kept. SQLITE_UTF8 declares the encoding
    // without checking it.
    sqlite3_bind_text64(statement_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

Statement& Statement::bindBytes(int index, std::span<const uint8_t> bytes)
{
    // A zero-length blob, not NULL, for an empty span.
    sqlite3_bind_blob64(statement_.get(), index, bytes.empty() ? "" : static_cast<const void*>(bytes.data()),
                        bytes.size(), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bindBytes(int index, std::string_view bytes)
{
    // Same as the span form: data() of an empty string_view may be null, which would bind NULL.
    sqlite3_bind_blob64(statement_.get(), index, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bindNull(int index)
{
    sqlite3_bind_null(statement_.get(), index);
    return *this;
}

Statement& Statement::bind(int index, const std::optional<int64_t>& value)
{
    return value ? bind(index, *value) : bindNull(index);
}

Statement& Statement::bind(int index, const std::optional<double>& value)
{
    return value ? bind(index, *value) : bindNull(index);
}

Statement& Statement::bind(int index, const std::optional<std::string>& value)
{
    return value ? bind(index, std::string_view(*value)) : bindNull(index);
}

int Statement::step()
{
    return sqlite3_step(statement_.get());
}

void Statement::reset()
{
    // Reset alone keeps the earlier values, so a parameter left unbound on the next use would
    // silently reuse the last one. Clearing makes it NULL instead.
    sqlite3_reset(statement_.get());
    sqlite3_clear_bindings(statement_.get());
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(statement_.get(), column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(statement_.get(), column);
}

std::string Statement::text(int column) const
{
    // The pointer is valid only until the next step or reset, so the bytes are copied now. The
    // size is read after the text, so it counts the UTF-8 form. A NULL column gives "", the same
    // as empty text; isNull tells the two apart.
    const auto* text = sqlite3_column_text(statement_.get(), column);
    const int size = sqlite3_column_bytes(statement_.get(), column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size)) : std::string();
}

std::string Statement::bytes(int column) const
{
    // A zero-length blob also returns a null pointer, so both it and NULL give an empty string.
    const void* bytes = sqlite3_column_blob(statement_.get(), column);
    const int size = sqlite3_column_bytes(statement_.get(), column);
    return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)) : std::string();
}

}  // namespace quelvane::cli
