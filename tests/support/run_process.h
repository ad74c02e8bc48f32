// Runs the game's executable with arguments and collects its exit status and output.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace lvtest {

struct ProcessResult {
    int status = -1;    // exit status, or -1 when it did not exit normally
    std::string output; // stdout and stderr together
};

inline std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Runs a shell command and collects its status and output.
inline ProcessResult runCommand(const std::string& command) {
    ProcessResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    int raw = pclose(pipe);
    if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
    return result;
}

// Runs the game with args; redirect is the shell's redirection of stderr.
inline ProcessResult runGameRedirected(const std::vector<std::string>& args, const std::string& redirect) {
    std::string command = shellQuote(LV_GAME_BINARY);
    for (const std::string& a : args)
        command += " " + shellQuote(a);
    return runCommand(command + " " + redirect);
}

inline ProcessResult runGame(const std::vector<std::string>& args) {
    return runGameRedirected(args, "2>&1");
}

// The same, with stderr written to errorFile instead: output holds stdout alone.
inline ProcessResult runGame(const std::vector<std::string>& args, const std::string& errorFile) {
    return runGameRedirected(args, "2>" + shellQuote(errorFile));
}

} // namespace lvtest
