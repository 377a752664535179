/*
 * Declares an HTTP client that owns its libcurl handles and hands out each finished reply once,
 * through poll.
 */
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/services.h"
#include "platform/transcript.h"

#include <curl/curl.h>

namespace platform {

// Asynchronous GET through libcurl's multi interface; poll() advances the
// transfers without waiting.
class CurlHttp final : public Http {
public:
    explicit CurlHttp(Transcript& transcript, long timeoutMs = 10000);
    ~CurlHttp() override;
    // A copy would clean up the same libcurl handles a second time.
    CurlHttp(const CurlHttp&) = delete;
    CurlHttp& operator=(const CurlHttp&) = delete;

    Id get(const std::string& url) override;
    std::vector<HttpReply> poll() override;
    bool idle() const override { return transfers_.empty(); }

private:
    struct Transfer {
        Id id;
        std::string body;
    };
    static size_t collect(char* data, size_t size, size_t count, void* user);

    Transcript& transcript_;
    long timeoutMs_;
    CURLM* multi_;
    // An entry lives from get until poll reports it; the pointer gives the write callback a fixed
    // address.
    std::map<CURL*, std::unique_ptr<Transfer>> transfers_;
};

}  // namespace platform
