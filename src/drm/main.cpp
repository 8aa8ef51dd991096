#include <csignal>
#include <cstdio>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include "console/outfile.h"
#include "drm/driver.h"

// Standard descriptors that the program was started without (a closed console,
// "drmpi >&-") are filled with /dev/null before anything else is opened, so
// that no file of the run can become descriptor 0, 1 or 2 and receive the
// console's lines. Output descriptors are opened read-only on purpose: every
// console write then fails, and drm_run sees the failure and ends with status 1,
// as with any other console that cannot be written. A closed input reads as an
// empty one. Where /dev/null cannot be opened (an empty /dev in a container),
// returns false after saying so on the console, or else on standard error,
// if either can be written.
static bool fill_closed_standard_descriptors()
{
#if defined(__unix__) || defined(__APPLE__)
    static const char* const kStreamNames[] = {"input", "output", "error"};
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        const int opened = open("/dev/null", O_RDONLY);
        if (opened >= 0) {
            if (opened != fd) {
                dup2(opened, fd);
                close(opened);
            }
            continue;
        }
        char line[160];
        const int len = std::snprintf(line, sizeof line,
                                      " ** Error Stop ** Standard %s is closed and /dev/null cannot be opened (%s) \n",
                                      kStreamNames[fd], std::strerror(errno));
        const int to = fcntl(1, F_GETFD) != -1 ? 1 : 2;
        if (len > 0 && write(to, line, static_cast<size_t>(len)) < 0) {
            // Nowhere to say it: the status alone tells.
        }
        return false;
    }
#endif
    return true;
}

int main()
{
    // A console whose reader has gone must end in a failed write, which the
    // run reports, not in a silent kill by a signal. (A file over the size
    // limit does so too: the handler below passes over that SIGXFSZ.)
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Ctrl-C, Ctrl-\, kill, a closed terminal, a CPU time limit and the other
    // signals that end a program take the unfinished file with them.
    out_file_remove_on_signals();
    if (!fill_closed_standard_descriptors()) return 1;
    return drm_run(stdin, stdout, stderr);
}
