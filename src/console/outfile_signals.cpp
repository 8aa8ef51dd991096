// The signal handling of the output file: a signal that ends the run takes
// the unfinished temporary file with it (out_file_remove_on_signals), and
// the lifecycle's changes of the temporary file are made with those signals
// blocked, so that the handler sees a name that is whole or none.
#include "console/outfile_signals.h"

#include <unistd.h>

#include <cstring>

#include "console/outfile.h"

char g_out_temp_name[64] = "";
volatile sig_atomic_t g_out_temp_live = 0;

static const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2};

void out_file_block_signals(sigset_t* old)
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, old);
}

void out_file_restore_signals(const sigset_t* old) { sigprocmask(SIG_SETMASK, old, nullptr); }

void out_file_remove_temp()
{
    sigset_t old;
    out_file_block_signals(&old);
    if (g_out_temp_live) unlink(g_out_temp_name);
    g_out_temp_live = 0;
    out_file_restore_signals(&old);
}

// Only async-signal-safe calls: the name is fixed while the signals are
// blocked, so here it is either whole or not ours.
static void out_file_on_signal(int sig, siginfo_t* info, void*)
{
    // The kernel sends SIGXFSZ for a write of this process over the file size
    // limit as though the process had sent it itself. That write fails
    // (EFBIG), and the run reports the failure; so that signal is passed
    // over, while one from another process ends the run like the others.
    if (sig == SIGXFSZ && info != nullptr &&
        (info->si_code == SI_KERNEL || (info->si_code == SI_USER && info->si_pid == getpid())))
        return;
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
    act.sa_sigaction = out_file_on_signal;
    act.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&act.sa_mask);
    for (int sig : kCleanupSignals) sigaddset(&act.sa_mask, sig);
    for (int sig : kCleanupSignals) {
        struct sigaction was;
        if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        sigaction(sig, &act, nullptr);
    }
}
