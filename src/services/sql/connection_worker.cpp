/*
 * Destroying a worker closes its connection on its own thread first.
 */
#include "services/sql/connection_worker.hpp"

namespace vey::services {

connection_worker::~connection_worker() {
    m_thread.post([this] { m_connection.reset(); });
    m_thread.stop();
}

} // namespace vey::services
