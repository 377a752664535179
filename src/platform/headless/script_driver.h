#pragma once

#include <filesystem>
#include <functional>
#include <istream>
#include <string>

#include "platform/headless/headless_platform.h"

namespace platform {

// Carries out headless script commands, one per line, on the recording
// platform, and prints what they report through the platform's transcript.
class ScriptDriver {
public:
    using StateReporter = std::function<std::string()>;
    ScriptDriver(HeadlessPlatform& platform, StateReporter state) : platform_(platform), state_(std::move(state)) {}

    // False when the command cannot be carried out; `error()` says why.
    bool execute(const std::string& line);
    // Runs a whole script: 0 when it ran through (or the game quit), 2 when
    // a command could not be carried out.
    int run(std::istream& script);
    // The folder that `include` names are relative to: the script's own.
    void setFolder(std::filesystem::path folder) { folder_ = std::move(folder); }
    const std::string& error() const { return error_; }
    bool finished() const { return platform_.runtime().quitting(); }

private:
    bool fail(std::string what);
    bool resolve(const std::string& name, Point& at);
    bool target(const std::vector<std::string>& args, size_t from, Point& at);
    void steps(long n);
    bool press(const std::vector<std::string>& args);
    bool tap(const std::vector<std::string>& args);
    bool drag(const std::vector<std::string>& args);
    bool answer(const std::vector<std::string>& args);
    bool httpReply(const std::string& line, const std::vector<std::string>& args);
    bool waitHttp();
    bool include(const std::vector<std::string>& args);
    bool where(const std::vector<std::string>& args);
    bool hotspotKey(const std::vector<std::string>& args);
    void printObjects();
    void printTexts();

    HeadlessPlatform& platform_;
    StateReporter state_;
    std::string error_;
    std::filesystem::path folder_ = ".";
    int includeDepth_ = 0;
};

}  // namespace platform
