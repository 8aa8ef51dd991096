// The output file's lifecycle: created under a temporary name, written with
// every write checked, then put in place by one rename (or a link where
// nothing has the name), or discarded; and the lines that go to the console
// and the file alike.
#include "console/outfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "console/outfile_signals.h"

FILE* g_out_file = nullptr;
static char g_out_buffer[1 << 16];   // the file's stdio buffer
char g_out_name[32] = "";
int g_out_errno = 0;

// The flag of renameat2 that refuses a name that is taken (RENAME_NOREPLACE).
constexpr unsigned kRenameNoReplace = 1;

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

bool out_file_create(const char* name)
{
    out_file_discard();
    g_out_errno = 0;
    std::snprintf(g_out_name, sizeof g_out_name, "%s", name);

    // A directory cannot be replaced by a file; anything else can. A regular
    // file passes its permissions on, from the start, so that the new digits
    // are never more open than the earlier ones were.
    mode_t mode = out_file_new_mode();
    struct stat st;
    if (lstat(g_out_name, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            g_out_errno = EISDIR;
            return false;
        }
        if (S_ISREG(st.st_mode)) mode = st.st_mode & 0777;
    }

    // mkostemp opens with O_CREAT | O_EXCL, which never follows a link and
    // never opens a file that is already there.
    char temp_name[sizeof g_out_temp_name];
    std::snprintf(temp_name, sizeof temp_name, ".%s.%ld.XXXXXX", g_out_name, static_cast<long>(getpid()));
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
    // The lock tells a later run that the file is being written, whatever
    // the process number in its name means to that run (another PID
    // namespace). A file system without locks leaves the number alone.
    flock(fd, LOCK_EX | LOCK_NB);
    if (fchmod(fd, mode) == 0) g_out_file = fdopen(fd, "w");
    // A long file goes out in a few large writes rather than hundreds of
    // page-sized ones.
    if (g_out_file != nullptr) setvbuf(g_out_file, g_out_buffer, _IOFBF, sizeof g_out_buffer);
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

// The regular file under the name is replaced: the new one takes its owner
// and group where this process may set them (root), else its group alone
// where the user belongs to it, else it stays the user's.
static void out_file_take_owner(int fd)
{
    struct stat earlier, own;
    if (lstat(g_out_name, &earlier) != 0 || !S_ISREG(earlier.st_mode) || fstat(fd, &own) != 0) return;
    if (own.st_uid == earlier.st_uid && own.st_gid == earlier.st_gid) return;
    if (fchown(fd, earlier.st_uid, earlier.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), earlier.st_gid) != 0) {
        // Neither: the file keeps this user as its owner.
    }
}

// Flushes and closes g_out_file (null afterwards), noting the reason of a
// failure; with take_owner the file takes the replaced file's owner first.
// Every byte is written and the file closed without an error before a
// rename. (No wait for the disk: a system crash is the file system's to
// answer for, as with any program's output; waiting would cost a short run
// a sixth of its time.)
static bool out_file_close(bool take_owner)
{
    FILE* f = g_out_file;
    if (f == nullptr) return false;
    errno = 0;
    bool ok = std::fflush(f) == 0;
    if (!ok) out_file_note(errno);
    ok = out_file_good() && ok;
    if (ok && take_owner) out_file_take_owner(fileno(f));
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
    bool ok = out_file_close(true);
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

// renameat2 with RENAME_NOREPLACE in the current directory, for file systems
// without hard links.
static int out_file_rename_noreplace(const char* from, const char* to)
{
#ifdef SYS_renameat2
    return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, kRenameNoReplace));
#else
    errno = ENOSYS;
    return -1;
#endif
}

bool out_file_commit_if_absent()
{
    // Something has the name already: the file is not needed, and whether
    // it could have been written does not matter.
    struct stat st;
    if (g_out_file != nullptr && lstat(g_out_name, &st) == 0) {
        out_file_discard();
        return true;
    }
    bool ok = out_file_close(false);
    sigset_t old;
    out_file_block_signals(&old);
    if (ok && g_out_temp_live) {
        // A second name made only where there is none, in one step: a file
        // that has the name, or takes it meanwhile, is never replaced.
        if (link(g_out_temp_name, g_out_name) == 0 || errno == EEXIST) {
            // In place (the temporary name goes below), or left to what has the name.
        } else if (out_file_rename_noreplace(g_out_temp_name, g_out_name) == 0) {
            g_out_temp_live = 0;
        } else if (errno != EEXIST) {
            out_file_note(errno);
            ok = false;
        }
    } else if (ok) {
        out_file_note(ENOENT);
        ok = false;
    }
    out_file_restore_signals(&old);
    out_file_remove_temp();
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
