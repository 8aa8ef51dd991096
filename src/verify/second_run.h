// drmpi run once more, as the verifier's reference: found, started in a
// temporary folder of its own with scripted answers, its file read back and
// the folder removed. Writes only the caller's strings.
#pragma once
#include <string>

// The drmpi to run, as an absolute path: given (by an option) where not
// empty, else the environment variable DRMPI where set, else the drmpi beside
// the running program, else the first on PATH. "" with *why where none is
// an executable file.
std::string verify_find_drmpi(const std::string& given, std::string* why);

// Runs exe with the answers base, alphabet (0 or 1), id and n in a new folder
// under $TMPDIR (or /tmp), and reads its file RamnDRM<id>.txt into *text.
// The folder goes, with all in it, before this returns. Returns false with
// *why where drmpi did not end with status 0 or left no file. A SIGINT,
// SIGTERM, SIGHUP or SIGQUIT meanwhile is passed on to drmpi, and after the
// folder has gone ends this program as it would have without the wait.
bool verify_run_drmpi(const std::string& exe, int base, int alphabet, int id, int n, std::string* text,
                      std::string* why);
