#include "verify/second_run.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

bool is_executable_file(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string absolute(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

std::string read_whole(const std::string& path, bool* found)
{
    std::ifstream in(path, std::ios::binary);
    *found = static_cast<bool>(in);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The last line of text that holds more than blanks, trimmed; "" for none.
std::string last_words(const std::string& text)
{
    size_t end = text.size();
    while (end > 0) {
        const size_t start = text.rfind('\n', end - 1);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        const std::string line = text.substr(from, end - from);
        const size_t a = line.find_first_not_of(" \t\r");
        if (a != std::string::npos) return line.substr(a, line.find_last_not_of(" \t\r") - a + 1);
        if (start == std::string::npos) break;
        end = start;
    }
    return "";
}

// The signals that a check passes on to drmpi, to end by them after it.
const int kPassedOn[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace

std::string verify_find_drmpi(const std::string& given, std::string* why)
{
    if (!given.empty()) {
        if (is_executable_file(given)) return absolute(given);
        *why = "no drmpi at " + given + " (--drmpi): not an executable file";
        return "";
    }
    const char* env = std::getenv("DRMPI");
    if (env != nullptr && *env != '\0') {
        if (is_executable_file(env)) return absolute(env);
        *why = std::string("no drmpi at ") + env + " (DRMPI): not an executable file";
        return "";
    }
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string beside = ec ? "" : (self.parent_path() / "drmpi").string();
    if (!beside.empty() && is_executable_file(beside)) return beside;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/drmpi";
        if (is_executable_file(candidate)) return absolute(candidate);
    }
    *why = "no drmpi beside " + (ec ? std::string("this program") : self.string()) +
           " nor on PATH (--drmpi or DRMPI names one)";
    return "";
}

bool verify_run_drmpi(const std::string& exe, int base, int alphabet, int id, int n, std::string* text,
                      std::string* why)
{
    // The signals to pass on, and SIGCHLD, are blocked from before the
    // folder exists and taken by sigwaitinfo, so that none can come between
    // the start of drmpi and the wait for it. One that is ignored (nohup)
    // stays ignored, here and in drmpi. SIGCHLD is at its default while
    // drmpi runs, so that its end is reported (an ignored SIGCHLD would reap it).
    sigset_t waited, saved_mask;
    sigemptyset(&waited);
    sigaddset(&waited, SIGCHLD);
    for (const int sig : kPassedOn) {
        struct sigaction now;
        if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaddset(&waited, sig);
    }
    struct sigaction child_default = {}, saved_child;
    child_default.sa_handler = SIG_DFL;
    sigemptyset(&child_default.sa_mask);
    sigaction(SIGCHLD, &child_default, &saved_child);
    sigprocmask(SIG_BLOCK, &waited, &saved_mask);

    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/drmpi_verify.XXXXXX";
    bool started = false;
    int status = 0;
    int passed = 0;   // the signal passed on to drmpi, 0 for none
    const bool made = mkdtemp(dir.data()) != nullptr;
    if (!made) {
        *why = "no temporary folder (" + dir + "): " + std::strerror(errno);
    } else {
        // The answers wait in a pipe before drmpi starts, so that nothing is
        // written to it once drmpi may have gone.
        const std::string answers = std::to_string(base) + "\n" + std::to_string(alphabet) + "\n" +
                                    std::to_string(id) + "\n" + std::to_string(n) + "\n";
        const std::string console_path = dir + "/console";
        int input[2];
        pid_t pid = -1;
        if (pipe2(input, O_CLOEXEC) == 0) {
            const bool written =
                write(input[1], answers.data(), answers.size()) == static_cast<ssize_t>(answers.size());
            close(input[1]);
            pid = written ? fork() : -1;
            if (pid == 0) {
                // A process group of its own: a Ctrl-C reaches drmpi through
                // this program only, once; and the signals as they were.
                setpgid(0, 0);
                sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
                const int out = open(console_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (out < 0 || chdir(dir.c_str()) != 0) _exit(125);
                dup2(input[0], 0);
                dup2(out, 1);
                dup2(out, 2);
                close(out);
                execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            const int fork_errno = errno;
            close(input[0]);
            errno = fork_errno;
        }
        if (pid > 0) {
            started = true;
            for (;;) {
                const pid_t ended = waitpid(pid, &status, WNOHANG);
                if (ended == pid) break;
                if (ended < 0 && errno != EINTR) {
                    *why = std::string("drmpi could not be waited for: ") + std::strerror(errno);
                    started = false;
                    break;
                }
                const int sig = sigwaitinfo(&waited, nullptr);
                if (sig > 0 && sig != SIGCHLD && passed == 0) {
                    passed = sig;
                    kill(pid, sig);
                }
            }
        } else {
            *why = std::string("drmpi could not be started: ") + std::strerror(errno);
        }
    }

    bool found = false;
    if (!started || passed != 0) {
        // said above, or about to end by the signal
    } else if (!WIFEXITED(status)) {
        *why = "drmpi was ended by signal " + std::to_string(WTERMSIG(status));
    } else if (WEXITSTATUS(status) == 127 || WEXITSTATUS(status) == 125) {
        *why = "drmpi could not be started (" + exe + ")";
    } else {
        const std::string said = last_words(read_whole(dir + "/console", &found));
        if (WEXITSTATUS(status) != 0) {
            *why = "drmpi stopped with status " + std::to_string(WEXITSTATUS(status)) +
                   (said.empty() ? "" : ": \"" + said + "\"");
        } else {
            *text = read_whole(dir + "/RamnDRM" + std::to_string(id) + ".txt", &found);
            if (!found) *why = "drmpi left no RamnDRM" + std::to_string(id) + ".txt";
        }
    }
    std::error_code ec;
    if (made) std::filesystem::remove_all(dir, ec);
    sigaction(SIGCHLD, &saved_child, nullptr);
    if (passed != 0) {
        // Ends this program as the signal would have without the wait.
        signal(passed, SIG_DFL);
        raise(passed);
    }
    sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
    return started && WIFEXITED(status) && WEXITSTATUS(status) == 0 && found;
}
