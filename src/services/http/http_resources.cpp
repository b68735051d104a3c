/*
 * Keeps a role for each id the HTTP service puts into the shared resource table, so that a lookup
 * answers only for an id of the asked role. Consuming an id releases its handle, so dropping it
 * later leaves the transfer running. The handle's destructor removes the role and abandons any
 * transfer that was never released.
 */
#include "services/http/http_resources.hpp"

#include "services/http/transfer.hpp"

namespace vey::services {

std::uint32_t http_resources::add(std::shared_ptr<transfer_handle> handle, kind role) {
    auto* raw = handle.get();
    std::lock_guard guard(m_lock);
    // The table assigns the id only when it takes the handle, so raw, read before the move, is
    // used to give the handle its id.
    const auto rid = m_table.add(std::move(handle));
    raw->set_rid(rid);
    m_roles.emplace(rid, role);
    return rid;
}

bool http_resources::owns(std::uint32_t rid, kind role) {
    std::lock_guard guard(m_lock);
    const auto found = m_roles.find(rid);
    return found != m_roles.end() && found->second == role;
}

std::shared_ptr<transfer_handle> http_resources::find(std::uint32_t rid, kind role) {
    return owns(rid, role) ? m_table.get<transfer_handle>(rid) : nullptr;
}

std::shared_ptr<transfer_handle> http_resources::take(std::uint32_t rid, kind role) {
    return owns(rid, role) ? m_table.take<transfer_handle>(rid) : nullptr;
}

void http_resources::consume(std::uint32_t rid, kind role) {
    if (const auto handle = take(rid, role)) {
        handle->release();
    }
}

void http_resources::forget(std::uint32_t rid) {
    std::lock_guard guard(m_lock);
    m_roles.erase(rid);
}

transfer_handle::~transfer_handle() {
    // An id of 0 means the handle never reached the table, so there is no role to forget.
    if (m_rid != 0) {
        m_owner->forget(m_rid);
    }
    if (!m_released) {
        m_target->abandon();
    }
}

} // namespace vey::services
