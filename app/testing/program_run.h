#pragma once
// Running the built program from a test: its exit code and what it wrote to standard error.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/files.h"

extern char** environ;

namespace vl::testing {

struct ProgramRun {
    int exitCode = -1;
    std::string errors;  // what the program wrote to standard error
};

// The test's environment with HOME and the XDG folders pointing into `home`.
inline std::vector<std::string> homeEnvironment(const std::filesystem::path& home) {
    std::vector<std::string> env = {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                    "XDG_DATA_HOME=" + (home / ".local/share").string(),
                                    "XDG_CACHE_HOME=" + (home / ".cache").string(),
                                    "XDG_RUNTIME_DIR=" + (home / "run").string()};
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        if (key != "HOME" && key.rfind("XDG_", 0) != 0) env.push_back(entry);
    }
    return env;
}

// Runs the program `exe` with `args`, its standard error into `errPath`; in the test's own
// environment unless `env` is given.
inline ProgramRun runProgramAt(const std::string& exe, const std::vector<std::string>& args,
                               const std::filesystem::path& errPath,
                               std::optional<std::vector<std::string>> env = std::nullopt) {
    std::vector<std::string> all = {exe};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (env) {
        for (std::string& e : *env) envp.push_back(e.data());
        envp.push_back(nullptr);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    ProgramRun run;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env ? envp.data() : environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (auto text = base::files::readTextFile(errPath)) run.errors = *text;
    return run;
}

// The same for the built vistaloom program.
inline ProgramRun runProgram(const std::vector<std::string>& args, const std::filesystem::path& errPath,
                             std::optional<std::vector<std::string>> env = std::nullopt) {
    return runProgramAt(VL_VISTALOOM_EXE, args, errPath, std::move(env));
}

}  // namespace vl::testing
