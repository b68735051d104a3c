#include "bridge/resource_table.hpp"

namespace vey::bridge {

std::uint32_t resource_table::add(std::shared_ptr<void> object) {
    std::lock_guard guard(m_lock);
    const auto rid = m_next++;
    m_objects.emplace(rid, std::move(object));
    return rid;
}

bool resource_table::has_room() const {
    std::lock_guard guard(m_lock);
    return m_objects.size() < object_limit;
}

std::shared_ptr<void> resource_table::find(std::uint32_t rid) const {
    std::lock_guard guard(m_lock);
    const auto found = m_objects.find(rid);
    return found == m_objects.end() ? nullptr : found->second;
}

void resource_table::clear() {
    std::unordered_map<std::uint32_t, std::shared_ptr<void>> gone;
    {
        std::lock_guard guard(m_lock);
        gone.swap(m_objects);
    }
    // Destroyed outside the lock: an object's destructor may call back into the table.
}

std::shared_ptr<void> resource_table::remove(std::uint32_t rid) {
    std::shared_ptr<void> object;
    {
        std::lock_guard guard(m_lock);
        const auto found = m_objects.find(rid);
        if (found == m_objects.end()) {
            return nullptr;
        }
        object = std::move(found->second);
        m_objects.erase(found);
    }
    // Freed by the caller, outside the lock: an object's destructor may take its time.
    return object;
}

} // namespace vey::bridge
