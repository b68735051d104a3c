#pragma once

// The prepared statements of one connection, by statement text, so that a text that comes again
// is not parsed again. When full, the least recently used text is dropped. A text holding
// several statements is kept as the list of them. Not thread-safe: one connection, one thread.

#include "base/result.hpp"
#include "services/sql/sqlite_handle.hpp"

#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace vey::services {

class statement_cache {
public:
    using statements = std::vector<statement_handle>;

    explicit statement_cache(std::size_t capacity) : m_capacity(capacity ? capacity : 1) {}

    // The statements of `sql` on `db`, prepared when not cached. The pointer stays valid until
    // the next call.
    result<statements*> get(sqlite3* db, const std::string& sql);

    bool contains(const std::string& sql) const { return m_index.count(sql) != 0; }
    std::size_t size() const { return m_entries.size(); }
    // How many texts have been parsed so far.
    std::size_t prepared() const { return m_prepared; }

private:
    struct entry {
        std::string sql;
        statements prepared;
    };

    std::size_t m_capacity;
    std::list<entry> m_entries; // most recently used first
    std::unordered_map<std::string, std::list<entry>::iterator> m_index;
    std::size_t m_prepared = 0;
};

} // namespace vey::services
