/*
 * Builds one shell command that runs drmpi_verify inside dir and sends its output to verify.out
 * and verify.err there. It then reads both files back and returns them with the exit status.
 */
#include "support/run_verify.h"

#include <sys/wait.h>

#include <cstdlib>

#include "support/run_drmpi.h"

std::string drmpi_verify_exe() { return DRMPI_VERIFY_EXE; }

VerifyRun run_verify(const std::string& dir, const std::string& args, const std::string& shell_prefix,
                     bool with_drmpi)
{
    const std::string drmpi = with_drmpi ? " --drmpi '" + drmpi_exe() + "'" : "";
    const std::string cmd = "cd '" + dir + "' && " + shell_prefix + " '" + drmpi_verify_exe() + "'" + drmpi + " " +
                            args + " > verify.out 2> verify.err";
    VerifyRun r;
    const int rc = std::system(cmd.c_str());
    // A run that did not exit normally, such as one killed by a signal, reports -1.
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = read_file(dir + "/verify.out");
    r.err = read_file(dir + "/verify.err");
    return r;
}
