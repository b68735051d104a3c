/*
 * Runs every transfer on one thread that owns the multi handle. submit, cancel and resume queue a
 * command under m_lock and wake the thread, which the first queued command starts. run applies the
 * queued commands, drives libcurl, collects finished transfers and polls until it sees stop, then
 * shuts down the transfers still active. m_active maps each easy handle to its transfer and is
 * touched only on that thread.
 */
#include "services/http/transfer_engine.hpp"

#include <pthread.h>

namespace vey::services {

namespace {

// The longest the network thread sleeps without a wake-up; libcurl's own timers shorten it.
constexpr int poll_interval_ms = 1000;

} // namespace

void ensure_curl_initialised() {
    // A function-local static runs the global set-up once, even when several threads reach it
    // together; its result is not checked.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

transfer_engine::transfer_engine(transfer_settings settings) : m_settings(std::move(settings)) {
    ensure_curl_initialised();
    m_multi.reset(curl_multi_init());
}

transfer_engine::~transfer_engine() {
    stop();
}

void transfer_engine::submit(std::shared_ptr<transfer> job) {
    post(command_kind::submit, std::move(job));
}

void transfer_engine::cancel(std::shared_ptr<transfer> job) {
    post(command_kind::cancel, std::move(job));
}

void transfer_engine::resume(std::shared_ptr<transfer> job) {
    post(command_kind::resume, std::move(job));
}

void transfer_engine::post(command_kind kind, std::shared_ptr<transfer> job) {
    {
        std::lock_guard guard(m_lock);
        // Nothing is queued once stopping, or when the multi handle could not be made.
        if (!m_stopping && m_multi) {
            m_commands.push_back({kind, std::move(job)});
            if (!m_thread.joinable()) {
                m_thread = std::thread([this] { run(); });
                pthread_setname_np(m_thread.native_handle(), "vey-http");
            }
        }
    }
    // job is empty here exactly when it was moved into the queue. A job left over was refused: a
    // refused submit is shut down at once, while a refused cancel or resume is dropped.
    if (!job) {
        curl_multi_wakeup(m_multi.get());
    } else if (kind == command_kind::submit) {
        job->shut_down(request_canceled_text); // not taken: the service is closing
    }
}

void transfer_engine::stop() {
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    if (m_multi) {
        curl_multi_wakeup(m_multi.get());
    }
    // Not joined from the network thread itself, where joining would fail.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

void transfer_engine::run() {
    for (;;) {
        std::deque<command> commands;
        bool stopping = false;
        {
            std::lock_guard guard(m_lock);
            // The commands are taken out under the lock and applied outside it, so posting never
            // waits for the thread's work.
            commands.swap(m_commands);
            stopping = m_stopping;
        }
        for (auto& next : commands) {
            apply(next);
        }
        // The stop flag is read together with the batch, so commands queued before stop are still
        // applied before the shutdown.
        if (stopping) {
            break;
        }
        int running = 0;
        curl_multi_perform(m_multi.get(), &running);
        collect_finished();
        curl_multi_poll(m_multi.get(), nullptr, 0, poll_interval_ms, nullptr);
    }
    shut_down_all();
}

void transfer_engine::apply(command& next) {
    switch (next.kind) {
    case command_kind::submit:
        // When begin yields no easy handle, the transfer releases the network and nothing is added
        // to m_active.
        if (auto* easy = next.job->begin(m_settings)) {
            m_active.emplace(easy, next.job);
            curl_multi_add_handle(m_multi.get(), easy);
        } else {
            next.job->release_network();
        }
        break;
    case command_kind::cancel:
    case command_kind::resume:
        // Cancel and resume find the job by a linear walk of m_active, and a job not in it
        // (refused or already finished) is ignored.
        for (const auto& [easy, job] : m_active) {
            if (job != next.job) {
                continue;
            }
            if (next.kind == command_kind::resume) {
                job->resume_network();
            } else {
                drop(easy);
            }
            break;
        }
        break;
    }
}

void transfer_engine::collect_finished() {
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(m_multi.get(), &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        // The message does not outlive the removal of its handle.
        CURL* const easy = message->easy_handle;
        const CURLcode code = message->data.result;
        curl_multi_remove_handle(m_multi.get(), easy);
        const auto found = m_active.find(easy);
        if (found == m_active.end()) {
            continue;
        }
        const auto job = found->second;
        // again puts the same easy handle, already removed above, back into the multi handle for
        // another round. Otherwise the transfer is released and forgotten.
        if (job->finish_hop(code, m_settings) == transfer::step::again) {
            curl_multi_add_handle(m_multi.get(), easy);
            continue;
        }
        job->release_network();
        m_active.erase(found);
    }
}

void transfer_engine::drop(CURL* easy) {
    curl_multi_remove_handle(m_multi.get(), easy);
    const auto found = m_active.find(easy);
    const auto job = found->second;
    m_active.erase(found);
    job->shut_down(request_canceled_text);
}

void transfer_engine::shut_down_all() {
    while (!m_active.empty()) {
        // drop erases the entry, so the loop ends once each remaining transfer has been shut down.
        drop(m_active.begin()->first);
    }
}

} // namespace vey::services
