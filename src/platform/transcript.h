#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Where the platform reports the feedback that really happened (dialogs,
// sounds, vibration, requests, file writes...). The headless platform prints
// it as the run's transcript; the desktop one discards it.
class Transcript {
public:
    virtual ~Transcript() = default;
    virtual void record(std::string_view event, std::string_view fields) = 0;
};

class NullTranscript final : public Transcript {
public:
    void record(std::string_view, std::string_view) override {}
};

// Prints "<step> <event> <fields>" lines through a sink.
class LineTranscript final : public Transcript {
public:
    using Sink = std::function<void(const std::string&)>;
    LineTranscript(std::function<long()> stepCounter, Sink sink)
        : step_(std::move(stepCounter)), sink_(std::move(sink)) {}
    void record(std::string_view event, std::string_view fields) override;

private:
    std::function<long()> step_;
    Sink sink_;
};

// A text as a JSON string literal, as the transcript shows texts.
std::string jsonString(std::string_view text);

}  // namespace platform
