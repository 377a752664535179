/*
 * Runs GET requests side by side on one libcurl multi handle. get only queues a transfer and
 * returns its id; the transfers advance inside poll, which therefore has to be called again and
 * again until the reply comes out. A reply's body gathers in its Transfer, which the map finds by
 * the easy handle.
 */
#include "platform/curl_http.h"

#include <curl/curl.h>

namespace platform {

namespace {
constexpr size_t kMaxBody = 64 * 1024;  // replies are tiny; refuse anything silly
}

CurlHttp::CurlHttp(Transcript& transcript, long timeoutMs)
    : transcript_(transcript), timeoutMs_(timeoutMs) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
}

CurlHttp::~CurlHttp() {
    // Transfers still under way are dropped without a reply. Each easy handle leaves the multi
    // handle before either is cleaned up.
    for (auto& [easy, transfer] : transfers_) {
        curl_multi_remove_handle(multi_, easy);
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi_);
    curl_global_cleanup();
}

size_t CurlHttp::collect(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    size_t bytes = size * count;
    // Returning fewer bytes than were offered makes libcurl fail the transfer, which poll reports
    // as status -1 with no body. Exactly 65536 bytes still pass.
    if (transfer->body.size() + bytes > kMaxBody) return 0;  // aborts the transfer
    transfer->body.append(data, bytes);
    return bytes;
}

Id CurlHttp::get(const std::string& url) {
    Id id = Id::next();
    transcript_.record("http-get", "id=" + id.str() + " " + url);
    CURL* easy = curl_easy_init();
    auto transfer = std::make_unique<Transfer>(Transfer{id, {}});
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlHttp::collect);
    // libcurl keeps this raw pointer; the Transfer stays at its heap address when the unique_ptr
    // moves into the map.
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs_);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs_ / 2);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_multi_add_handle(multi_, easy);
    transfers_[easy] = std::move(transfer);
    return id;
}

std::vector<HttpReply> CurlHttp::poll() {
    std::vector<HttpReply> replies;
    if (transfers_.empty()) return replies;
    int running = 0;
    curl_multi_perform(multi_, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        // The extracted node keeps the id and body alive until the reply is built.
        auto node = transfers_.extract(easy);
        long status = -1;
        // CURLE_OK only means that the exchange completed, so a 404 comes through as status 404
        // with its body.
        if (msg->data.result == CURLE_OK) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        else status = -1;
        HttpReply reply{node.mapped()->id, static_cast<int>(status), status < 0 ? "" : node.mapped()->body};
        transcript_.record("http-reply", "id=" + reply.id.str() + " status=" + std::to_string(reply.status) + " " +
                                             jsonString(reply.body));
        // Removing the handle invalidates `msg`, so its result has to be read before this.
        curl_multi_remove_handle(multi_, easy);
        curl_easy_cleanup(easy);
        replies.push_back(std::move(reply));
    }
    return replies;
}

}  // namespace platform
