/*
 * Caches prepared statement lists keyed by query text, most recently used first. m_entries is that
 * list, m_index maps each text to its position in it, and m_bytes totals the cached texts' sizes.
 * get moves a hit to the front. On a miss it prepares the text and, unless the text alone exceeds
 * the byte bound, evicts from the back until both the count bound and the byte bound allow the new
 * entry.
 */
#include "services/sql/statement_cache.hpp"

namespace vey::services {

namespace {

// Prepares statement after statement by following SQLite's tail pointer; white space or comments
// alone yield an empty list. On an error, the statements prepared so far are finalised with their
// handles. A tail that does not advance ends the loop.
result<statement_cache::statements> prepare_all(sqlite3* db, const std::string& sql) {
    statement_cache::statements out;
    const char* rest = sql.c_str();
    const char* end = sql.c_str() + sql.size();
    while (rest < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int code = sqlite3_prepare_v3(db, rest, static_cast<int>(end - rest),
                                            SQLITE_PREPARE_PERSISTENT, &raw, &tail);
        statement_handle statement(raw);
        if (code != SQLITE_OK) {
            return error{database_error_text(db)};
        }
        if (statement) { // white space and comments prepare to nothing
            out.push_back(std::move(statement));
        }
        if (!tail || tail <= rest) {
            break;
        }
        rest = tail;
    }
    return out;
}

} // namespace

result<statement_cache::lease> statement_cache::get(sqlite3* db, const std::string& sql) {
    if (const auto found = m_index.find(sql); found != m_index.end()) {
        m_entries.splice(m_entries.begin(), m_entries, found->second);
        return lease(&found->second->prepared);
    }
    auto prepared = prepare_all(db, sql);
    if (!prepared) {
        return std::move(prepared).take_error();
    }
    ++m_prepared;
    // A text larger than the byte bound is not cached: the lease owns its statements, so it is
    // prepared again on every run. m_prepared counts these preparations as well.
    if (sql.size() > m_byte_capacity) {
        return lease(std::move(prepared).value());
    }
    // The empty check ends eviction even if one entry alone would still exceed the bounds.
    while (!m_entries.empty() &&
           (m_entries.size() >= m_capacity || m_bytes + sql.size() > m_byte_capacity)) {
        drop_least_recent();
    }
    m_entries.push_front({sql, std::move(prepared).value()});
    m_index.emplace(m_entries.front().sql, m_entries.begin());
    m_bytes += sql.size();
    return lease(&m_entries.front().prepared);
}

void statement_cache::drop_least_recent() {
    m_index.erase(m_entries.back().sql);
    m_bytes -= m_entries.back().sql.size();
    m_entries.pop_back();
}

} // namespace vey::services
