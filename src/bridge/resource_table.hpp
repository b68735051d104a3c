#pragma once

// Objects the host keeps between calls, named by a resource id (rid) that the page holds: a
// pending update between check and install, an HTTP request and its body. An object lives until
// an operation takes it, resources.close frees it, or the process ends. Thread-safe.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace vey::bridge {

inline constexpr const char* too_many_objects_text =
    "the page holds too many host objects (256): close or finish some first";

class resource_table {
public:
    // How many objects one page may hold at once. An operation that makes a new object checks
    // has_room() first and fails with too_many_objects_text when there is none; an object that
    // takes the place of another (a response body for its request) is always added.
    static constexpr std::size_t object_limit = 256;

    std::uint32_t add(std::shared_ptr<void> object);
    bool has_room() const;

    template <class T> std::shared_ptr<T> get(std::uint32_t rid) const {
        return std::static_pointer_cast<T>(find(rid));
    }
    template <class T> std::shared_ptr<T> take(std::uint32_t rid) {
        return std::static_pointer_cast<T>(remove(rid));
    }
    // False when no object has that id.
    bool close(std::uint32_t rid) { return remove(rid) != nullptr; }
    // Lets go of every object (the page that held their ids has gone); ids are not reused.
    void clear();

private:
    std::shared_ptr<void> find(std::uint32_t rid) const;
    std::shared_ptr<void> remove(std::uint32_t rid);

    mutable std::mutex m_lock;
    std::uint32_t m_next = 1;
    std::unordered_map<std::uint32_t, std::shared_ptr<void>> m_objects;
};

} // namespace vey::bridge
