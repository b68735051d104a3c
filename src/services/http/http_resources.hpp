#pragma once

// The HTTP service's resource ids: a request id from http.start until the response head has
// arrived, then a body id until the end of the body has been read.
//
// The resource table keeps a transfer_handle under each id. Dropping a handle whose id was not
// consumed (by http.cancel, http.cancel-body or resources.close) abandons the transfer.
// Thread-safe.

#include "bridge/resource_table.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace vey::services {

class transfer;
class transfer_handle;

// Which resource ids are the HTTP service's, so that an id naming another service's object is
// never taken for one of ours.
class http_resources {
public:
    enum class kind { request, body };

    explicit http_resources(bridge::resource_table& table) : m_table(table) {}

    std::uint32_t add(std::shared_ptr<transfer_handle> handle, kind role);
    std::shared_ptr<transfer_handle> find(std::uint32_t rid, kind role);
    std::shared_ptr<transfer_handle> take(std::uint32_t rid, kind role);
    // Takes the id and leaves its transfer alone: the id was used up.
    void consume(std::uint32_t rid, kind role);
    void forget(std::uint32_t rid);

private:
    bool owns(std::uint32_t rid, kind role);

    bridge::resource_table& m_table;
    std::mutex m_lock;
    std::unordered_map<std::uint32_t, kind> m_roles;
};

// What the resource table keeps for a request id or a body id.
class transfer_handle {
public:
    transfer_handle(std::shared_ptr<transfer> target, std::shared_ptr<http_resources> owner)
        : m_target(std::move(target)), m_owner(std::move(owner)) {}
    ~transfer_handle();
    transfer_handle(const transfer_handle&) = delete;
    transfer_handle& operator=(const transfer_handle&) = delete;

    const std::shared_ptr<transfer>& target() const { return m_target; }
    // The id was consumed: dropping the handle now leaves the transfer alone.
    void release() { m_released = true; }
    void set_rid(std::uint32_t rid) { m_rid = rid; }

private:
    std::shared_ptr<transfer> m_target;
    std::shared_ptr<http_resources> m_owner;
    std::uint32_t m_rid = 0;
    std::atomic<bool> m_released = false;
};

} // namespace vey::services
