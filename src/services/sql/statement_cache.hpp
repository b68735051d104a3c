#pragma once

// The prepared statements of one connection, by statement text, so that a text that comes again
// is not parsed again. A text holding several statements is kept as the list of them.
//
// The cache is bounded twice: by the number of texts and by the bytes of their SQL, so that a
// page sending large distinct texts cannot make every connection hold all of them (a prepared
// statement keeps its own copy of the text and its constants on top of the cache's). When a new
// text would pass either bound, the least recently used texts are dropped first; a text larger
// than the whole byte bound is prepared for its one run and not kept.
//
// Not thread-safe: one connection, one thread.

#include "base/result.hpp"
#include "services/sql/sqlite_handle.hpp"

#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vey::services {

class statement_cache {
public:
    using statements = std::vector<statement_handle>;

    // The statements of one text for one run: either borrowed from the cache (valid until the
    // cache's next get) or, for a text too large to keep, owned and finalised when dropped.
    class lease {
    public:
        const statements& list() const { return m_cached ? *m_cached : m_owned; }

    private:
        friend class statement_cache;
        explicit lease(const statements* cached) : m_cached(cached) {}
        explicit lease(statements owned) : m_owned(std::move(owned)) {}

        const statements* m_cached = nullptr;
        statements m_owned;
    };

    statement_cache(std::size_t capacity, std::size_t byte_capacity)
        : m_capacity(capacity ? capacity : 1), m_byte_capacity(byte_capacity) {}

    // The statements of `sql` on `db`, prepared when not cached, or SQLite's error.
    result<lease> get(sqlite3* db, const std::string& sql);

    bool contains(const std::string& sql) const { return m_index.count(sql) != 0; }
    std::size_t size() const { return m_entries.size(); }
    // Bytes of SQL text held now; never more than the byte bound.
    std::size_t bytes() const { return m_bytes; }
    // How many texts have been parsed so far.
    std::size_t prepared() const { return m_prepared; }

private:
    struct entry {
        std::string sql;
        statements prepared;
    };

    void drop_least_recent();

    std::size_t m_capacity;
    std::size_t m_byte_capacity;
    std::list<entry> m_entries; // most recently used first
    // Keys view the entries' own text: list nodes never move, and the text is held once.
    std::unordered_map<std::string_view, std::list<entry>::iterator> m_index;
    std::size_t m_bytes = 0;
    std::size_t m_prepared = 0;
};

} // namespace vey::services
