// The scan for what killed runs left: temporary files of the output file
// (".<name>.<pid>.XXXXXX") whose process is gone and which nobody holds
// locked, removed by the next run in the folder (out_file_remove_leftovers).
#include "console/outfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

// Whether entry is ".<one of names>.<pid>.XXXXXX", the X's six letters or
// digits and the pid a positive int without leading zeros; *pid is set then.
static bool out_file_leftover_name(const char* entry, const char* const names[], int count, long* pid)
{
    if (entry[0] != '.') return false;
    for (int i = 0; i < count; ++i) {
        const size_t len = std::strlen(names[i]);
        if (std::strncmp(entry + 1, names[i], len) != 0 || entry[1 + len] != '.') continue;
        const char* p = entry + 2 + len;
        if (*p < '1' || *p > '9') continue;
        long value = 0;
        int digits = 0;
        for (; *p >= '0' && *p <= '9' && digits <= 10; ++p, ++digits) value = value * 10 + (*p - '0');
        if (digits > 10 || value > INT_MAX || *p != '.') continue;
        int k = 1;
        for (; k <= 6; ++k) {
            const char c = p[k];
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) break;
        }
        if (k != 7 || p[7] != '\0') continue;
        *pid = value;
        return true;
    }
    return false;
}

// Opens a regular file for nothing but its lock: for reading, or for
// writing where it may not be read; never creating or truncating.
static int out_file_open_for_lock(int dir_fd, const char* entry)
{
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = openat(dir_fd, entry, O_RDONLY | flags);
    return fd >= 0 ? fd : openat(dir_fd, entry, O_WRONLY | flags);
}

void out_file_remove_leftovers(const char* const names[], int count)
{
    DIR* dir = opendir(".");
    if (dir == nullptr) return;
    const int dir_fd = dirfd(dir);
    const uid_t user = geteuid();
    while (const dirent* e = readdir(dir)) {
        long pid = 0;
        if (!out_file_leftover_name(e->d_name, names, count, &pid)) continue;
        // A process of that number (this one included) may be the one that
        // writes the file; one that cannot be asked (EPERM) is running too.
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat st;
        if (fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != user)
            continue;
        const int fd = out_file_open_for_lock(dir_fd, e->d_name);
        if (fd < 0) continue;
        // Still the same file, nobody's lock on it, and still under the name.
        struct stat opened, now;
        if (fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dir_fd, e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == st.st_dev && now.st_ino == st.st_ino)
            unlinkat(dir_fd, e->d_name, 0);
        close(fd);
    }
    closedir(dir);
}
