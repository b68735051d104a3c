#pragma once

// Errors as values: a result holds either a value or the error's text. Error texts that reach the
// page are the system's own messages and travel unchanged.

#include <string>
#include <utility>
#include <variant>

namespace vey {

struct error {
    std::string text;
};

template <class T> class [[nodiscard]] result {
public:
    result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    result(error failure) : m_state(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error_text() const { return std::get<1>(m_state).text; }
    error take_error() && { return std::get<1>(std::move(m_state)); }

private:
    std::variant<T, error> m_state;
};

template <> class [[nodiscard]] result<void> {
public:
    result() = default;
    result(error failure) : m_failure(std::move(failure)), m_ok(false) {}

    bool ok() const { return m_ok; }
    explicit operator bool() const { return ok(); }
    const std::string& error_text() const { return m_failure.text; }
    error take_error() && { return std::move(m_failure); }

private:
    error m_failure;
    bool m_ok = true;
};

} // namespace vey
