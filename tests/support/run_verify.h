// Runs the real drmpi_verify executable on files in a folder, as a user would.
#pragma once
#include <string>

struct VerifyRun {
    int status = -1;     // exit status, or -1 when it did not exit normally
    std::string out;     // standard output: one verdict line per file
    std::string err;     // standard error
};

// The drmpi_verify built beside the tests.
std::string drmpi_verify_exe();

// Runs drmpi_verify in dir with args (shell words, quoted where needed),
// after "--drmpi <drmpi_exe()>" unless with_drmpi is false, with
// shell_prefix in front of the command ("DRMPI=x", "env -u DRMPI", say).
VerifyRun run_verify(const std::string& dir, const std::string& args, const std::string& shell_prefix = "",
                     bool with_drmpi = true);
