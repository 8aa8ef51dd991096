#include "console/outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <csignal>
#include <cstdlib>
#include <cstring>

FILE* g_out_file = nullptr;
char g_out_name[32] = "";
int g_out_errno = 0;

// The temporary file's name, ".<name>.XXXXXX" with the X's made unique, and
// whether a file of that name is ours to remove. The signal handler reads
// both, so they change only while the signals are blocked.
static char g_out_temp_name[48] = "";
static volatile sig_atomic_t g_out_temp_live = 0;

static const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Blocks the signals whose handler removes the temporary file; the old mask
// goes to *old.
static void out_file_block_signals(sigset_t* old)
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, old);
}

static void out_file_restore_signals(const sigset_t* old) { sigprocmask(SIG_SETMASK, old, nullptr); }

// The permissions an ordinary new file gets: 0666 less the umask.
static mode_t out_file_new_mode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Keeps the first reason of a failure.
static void out_file_note(int reason)
{
    if (g_out_errno == 0) g_out_errno = reason;
}

// Removes the temporary file, if it is still ours.
static void out_file_remove_temp()
{
    sigset_t old;
    out_file_block_signals(&old);
    if (g_out_temp_live) unlink(g_out_temp_name);
    g_out_temp_live = 0;
    out_file_restore_signals(&old);
}

bool out_file_create(const char* name)
{
    out_file_discard();
    g_out_errno = 0;
    std::snprintf(g_out_name, sizeof g_out_name, "%s", name);

    // A directory cannot be replaced by a file; anything else can.
    struct stat st;
    if (lstat(g_out_name, &st) == 0 && S_ISDIR(st.st_mode)) {
        g_out_errno = EISDIR;
        return false;
    }

    // mkostemp opens with O_CREAT | O_EXCL, which never follows a link and
    // never opens a file that is already there.
    char temp_name[sizeof g_out_temp_name];
    std::snprintf(temp_name, sizeof temp_name, ".%s.XXXXXX", g_out_name);
    sigset_t old;
    out_file_block_signals(&old);
    int fd = mkostemp(temp_name, O_CLOEXEC);
    const int reason = errno;
    if (fd >= 0) {
        std::memcpy(g_out_temp_name, temp_name, sizeof temp_name);
        g_out_temp_live = 1;
    }
    out_file_restore_signals(&old);
    if (fd < 0) {
        g_out_errno = reason;
        return false;
    }

    // Descriptors 0, 1 and 2 belong to the console even when it was started
    // without them: the file there would receive the console's lines.
    if (fd <= 2) {
        const int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        const int dup_reason = errno;
        close(fd);
        fd = high;
        if (fd < 0) {
            g_out_errno = dup_reason;
            out_file_remove_temp();
            return false;
        }
    }
    // mkostemp gives 0600; the finished file should look like any other new file.
    if (fchmod(fd, out_file_new_mode()) == 0) g_out_file = fdopen(fd, "w");
    if (g_out_file == nullptr) {
        g_out_errno = errno;
        close(fd);
        out_file_discard();
        return false;
    }
    return true;
}

bool out_file_good()
{
    if (g_out_file == nullptr || std::ferror(g_out_file) == 0) return true;
    out_file_note(errno);
    return false;
}

// Flushes and closes g_out_file (null afterwards), noting the reason of a
// failure.
// Every byte is written and the file closed without an error before a
// rename. (No wait for the disk: a system crash is the file system's to
// answer for, as with any program's output; waiting would cost a short run
// a sixth of its time.)
static bool out_file_close()
{
    FILE* f = g_out_file;
    if (f == nullptr) return false;
    errno = 0;
    bool ok = std::fflush(f) == 0;
    if (!ok) out_file_note(errno);
    ok = out_file_good() && ok;
    g_out_file = nullptr;
    errno = 0;
    if (std::fclose(f) != 0) {
        out_file_note(errno);
        ok = false;
    }
    return ok;
}

bool out_file_commit()
{
    bool ok = out_file_close();
    sigset_t old;
    out_file_block_signals(&old);
    if (ok && g_out_temp_live && std::rename(g_out_temp_name, g_out_name) == 0) {
        g_out_temp_live = 0;   // the name is the real file's now
    } else if (ok) {
        out_file_note(g_out_temp_live ? errno : ENOENT);
        ok = false;
    }
    out_file_restore_signals(&old);
    if (!ok) out_file_remove_temp();
    return ok;
}

void out_file_discard()
{
    if (g_out_file != nullptr) std::fclose(g_out_file);
    g_out_file = nullptr;
    out_file_remove_temp();
}

void out_file_stop_line(FILE* con, const char* verb)
{
    if (g_out_errno != 0) {
        fprintf(con, " ** Error Stop ** Cannot %s %s (%s) \n", verb, g_out_name, std::strerror(g_out_errno));
    } else {
        fprintf(con, " ** Error Stop ** Cannot %s %s \n", verb, g_out_name);
    }
}

// Only async-signal-safe calls: the name is fixed while the signals are
// blocked, so here it is either whole or not ours.
static void out_file_on_signal(int sig)
{
    if (g_out_temp_live) unlink(g_out_temp_name);
    g_out_temp_live = 0;
    // The signal is blocked while this runs; raised again with its default
    // action, it ends the process as soon as the handler returns.
    signal(sig, SIG_DFL);
    raise(sig);
}

void out_file_remove_on_signals()
{
    struct sigaction act;
    std::memset(&act, 0, sizeof act);
    act.sa_handler = out_file_on_signal;
    sigemptyset(&act.sa_mask);
    for (int sig : kCleanupSignals) sigaddset(&act.sa_mask, sig);
    for (int sig : kCleanupSignals) {
        struct sigaction was;
        if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        sigaction(sig, &act, nullptr);
    }
}

void out_line(FILE* con, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(con, format, args);
    va_end(args);
    va_start(args, format);
    std::vfprintf(g_out_file, format, args);
    va_end(args);
    out_file_good();
}
