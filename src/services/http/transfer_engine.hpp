#pragma once

// The network thread: one libcurl multi handle that runs every transfer of the HTTP service, so
// that neither the main loop nor the shell's workers ever wait on the network.
//
// submit, cancel and resume may be called from any thread; they queue a command and wake the
// thread, which starts on the first submit. stop() ends every transfer still running (whoever
// waits gets "request canceled") and joins the thread; a transfer submitted after it fails at
// once.

#include "services/http/curl_handle.hpp"
#include "services/http/transfer.hpp"

#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace vey::services {

class transfer_engine {
public:
    explicit transfer_engine(transfer_settings settings);
    ~transfer_engine();
    transfer_engine(const transfer_engine&) = delete;
    transfer_engine& operator=(const transfer_engine&) = delete;

    void submit(std::shared_ptr<transfer> job);
    void cancel(std::shared_ptr<transfer> job);
    void resume(std::shared_ptr<transfer> job);
    void stop();

private:
    enum class command_kind { submit, cancel, resume };
    struct command {
        command_kind kind;
        std::shared_ptr<transfer> job;
    };

    void post(command_kind kind, std::shared_ptr<transfer> job);
    void run();
    void apply(command& next);
    void collect_finished();
    void drop(CURL* easy);
    void shut_down_all();

    transfer_settings m_settings;
    multi_handle m_multi;
    // Network thread only.
    std::unordered_map<CURL*, std::shared_ptr<transfer>> m_active;

    std::mutex m_lock;
    std::deque<command> m_commands;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace vey::services
