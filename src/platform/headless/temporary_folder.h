#pragma once

#include <filesystem>

namespace platform {

// A new empty folder in the system's temporary directory, for one run. It
// goes, with whatever the run put in it, when the object is destroyed or when
// a signal that can be caught ends the process (Ctrl+C, SIGTERM, a closed
// terminal or transcript pipe, an abort).
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int slot_ = -1;  // where the signal handler finds it; -1 when it cannot
};

}  // namespace platform
