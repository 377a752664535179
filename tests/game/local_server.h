/*
 * Starts the server with fork and execl, reads the first line of its output through a pipe and
 * keeps the address named there. The constructor blocks until the child prints a line or exits, so
 * a non-empty url() means that the server has reported itself listening. The destructor kills and
 * reaps the child.
 */
#pragma once

// The game server as a child process on a free loopback port, with a fresh
// database and the tests' upload secret.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "headless_game.h"

namespace testing_support {

class LocalServer {
public:
    LocalServer() {
        dir_ = testing_support::freshDir("server");
        std::ofstream(dir_ / "secret") << kTestSecret;
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            std::string db = (dir_ / "db.sqlite").string(), secret = (dir_ / "secret").string();
            execl(DRAVENKA_SERVER_BIN, DRAVENKA_SERVER_BIN, "--port", "0", "--db", db.c_str(), "--secret-file",
                  secret.c_str(), "--burst", "1000", static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit skips the exit handlers and buffered output
            // inherited from the test process.
            _exit(127);
        }
        // Without this the parent would hold the pipe open itself, and fgets would never see the
        // end of file from a child that died silently.
        close(out[1]);
        FILE* lines = fdopen(out[0], "r");
        char line[256];
        if (lines && fgets(line, sizeof line, lines)) {
            std::string text = line;
            // The prefix has 13 characters. With the last character of the address at index 33, 33
            // - 12 = 21 characters are taken, without the line ending.
            if (text.rfind("listening on ", 0) == 0) url_ = text.substr(13, text.find_last_not_of("\r\n") - 12);
        }
        if (lines) fclose(lines);
    }
    ~LocalServer() { stop(); }
    void stop() {
        // Covers a failed pipe or fork and a second call. It must stay ahead of kill, where a pid
        // of -1 means every process that may be signalled.
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    const std::string& url() const { return url_; }

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    std::string url_;
};

}  // namespace testing_support
