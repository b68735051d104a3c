/*
 * Implements the engine's command queue and its network thread. Callers on any thread post
 * commands under m_lock, and the first accepted post starts the thread. Each round, the thread
 * swaps out the queue, applies the commands, drives the multi handle and collects finished
 * transfers. It then polls for at most poll_interval_ms or until curl_multi_wakeup. m_active maps
 * ids to live fetches and is touched only on the network thread. A fetch leaves it when it
 * finishes, when it is canceled, or when the thread stops and drops every fetch that remains.
 */
#include "net/curl_engine.hpp"

#include "net/curl_fetch.hpp"

#include <pthread.h>

namespace vey::net {

namespace {

// The longest the network thread sleeps without a wake-up; libcurl's own timers shorten it.
constexpr int poll_interval_ms = 1000;

} // namespace

std::string request_failed_text(std::string_view url, std::string_view why) {
    return "request to " + std::string(url) + " failed: " + std::string(why);
}

std::string body_failed_text(std::string_view url, std::string_view why) {
    return "reading the response body of " + std::string(url) + " failed: " + std::string(why);
}

// The connect-to list is built once and handed to every fetch as a raw pointer, so it lives as
// long as the engine.
curl_engine::curl_engine(engine_settings settings) : m_settings(std::move(settings)) {
    ensure_curl_initialised();
    m_connect_to = slist_of(m_settings.connect_to);
    m_multi.reset(curl_multi_init());
}

curl_engine::~curl_engine() {
    stop();
}

curl_engine::fetch_id curl_engine::start(fetch_request request,
                                         std::shared_ptr<fetch_client> client) {
    // m_next_id is atomic, so concurrent starts get distinct ids, the first being 1.
    const auto id = m_next_id++;
    command next{command_kind::start, id,
                 std::make_unique<curl_fetch>(id, std::move(request), std::move(client), m_settings,
                                              m_connect_to.get())};
    if (!post(next)) {
        // post moves the command only when it accepts it, so on refusal next.fetch is still owned
        // here and can tell its client.
        next.fetch->fail(request_canceled_text); // not taken: the engine is stopping
    }
    return id;
}

void curl_engine::cancel(fetch_id id) {
    command next{command_kind::cancel, id, nullptr};
    // A refused cancel or resume is ignored, since stopping ends every request anyway.
    post(next);
}

void curl_engine::resume(fetch_id id) {
    command next{command_kind::resume, id, nullptr};
    post(next);
}

bool curl_engine::post(command& next) {
    {
        std::lock_guard guard(m_lock);
        if (m_stopping || !m_multi) {
            return false;
        }
        m_commands.push_back(std::move(next));
        // The thread starts lazily with the first accepted command, under the lock, so two posts
        // cannot both start it.
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { run(); });
            pthread_setname_np(m_thread.native_handle(), m_settings.thread_name.c_str());
        }
    }
    // Called outside the lock; it makes a curl_multi_poll on the network thread return early.
    curl_multi_wakeup(m_multi.get());
    return true;
}

void curl_engine::stop() {
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    if (m_multi) {
        curl_multi_wakeup(m_multi.get());
    }
    // The join is skipped when the thread never started, or when stop runs on the network thread,
    // which cannot join itself.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

void curl_engine::run() {
    for (;;) {
        // The whole queue is taken in one swap, so the lock is not held while commands are
        // applied.
        std::deque<command> commands;
        bool stopping = false;
        {
            std::lock_guard guard(m_lock);
            commands.swap(m_commands);
            stopping = m_stopping;
        }
        // Commands queued before stop are still applied. A start queued just before it is added to
        // m_active and then dropped below with request_canceled_text, rather than lost.
        for (auto& next : commands) {
            apply(next);
        }
        if (stopping) {
            break;
        }
        int running = 0;
        // running is not read; finished transfers are found through curl_multi_info_read in
        // collect_finished.
        curl_multi_perform(m_multi.get(), &running);
        collect_finished();
        curl_multi_poll(m_multi.get(), nullptr, 0, poll_interval_ms, nullptr);
    }
    // drop erases each entry it ends, so this loop empties m_active and every remaining client
    // hears the cancellation.
    while (!m_active.empty()) {
        drop(m_active.begin()->first);
    }
}

void curl_engine::apply(command& next) {
    switch (next.kind) {
    case command_kind::start:
        // When begin returns null, the fetch is not tracked and is destroyed along with the
        // command.
        if (CURL* easy = next.fetch->begin()) {
            curl_multi_add_handle(m_multi.get(), easy);
            m_active.emplace(next.id, std::move(next.fetch));
        }
        break;
    case command_kind::cancel:
        // Cancelling an id that has finished or never began does nothing.
        if (m_active.contains(next.id)) {
            drop(next.id);
        }
        break;
    case command_kind::resume:
        if (const auto found = m_active.find(next.id); found != m_active.end()) {
            found->second->resume();
        }
        break;
    }
}

void curl_engine::collect_finished() {
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(m_multi.get(), &left)) {
        // Only CURLMSG_DONE messages are handled.
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        // The message does not outlive the removal of its handle.
        CURL* const easy = message->easy_handle;
        const CURLcode code = message->data.result;
        curl_multi_remove_handle(m_multi.get(), easy);
        char* owner = nullptr;
        // Recovers the curl_fetch pointer stored on the easy handle. Without one, the handle is
        // simply left removed.
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
        auto* const fetch = reinterpret_cast<curl_fetch*>(owner);
        if (!fetch) {
            continue;
        }
        // When finish_hop answers again, the same easy handle is added back for the next hop.
        // Otherwise erasing the entry destroys the finished fetch.
        if (fetch->finish_hop(code) == curl_fetch::step::again) {
            curl_multi_add_handle(m_multi.get(), easy);
            continue;
        }
        m_active.erase(fetch->id());
    }
}

// Ends a request that is still running; its client hears "request canceled".
void curl_engine::drop(fetch_id id) {
    // The id must be in m_active, as apply and run check first. The handle is removed before fail,
    // so libcurl no longer drives it once the client hears the end.
    const auto found = m_active.find(id);
    auto fetch = std::move(found->second);
    m_active.erase(found);
    curl_multi_remove_handle(m_multi.get(), fetch->easy());
    fetch->fail(request_canceled_text);
}

} // namespace vey::net
