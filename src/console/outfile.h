// The output file. A run writes it under a temporary name in the same
// directory and puts it in place with one rename when it is done with it, so
// that the file under the real name is always a whole one: the earlier file or
// the new one, never a mix, a part, or something a link points to.
//
// The temporary name is ".<name>.<pid>.XXXXXX": it records the process that
// writes it, so that a later run can take away what a killed one left.
//
// Three parts: the file's lifecycle and the lines written to it
// (outfile.cpp), the scan for what killed runs left (outfile_leftovers.cpp)
// and the signals that take the temporary file with them
// (outfile_signals.cpp).
#pragma once
#include <cstdio>

extern FILE* g_out_file;        // the output file, open for writing between create and commit
extern char g_out_name[32];     // its name, for the error lines
extern int g_out_errno;         // why the last create, write or commit failed (an errno value); 0 when unknown

// Creates a new, empty temporary file for name (at most 31 characters) in
// the current directory, exclusively, on a descriptor above 2, and opens
// g_out_file on it; g_out_name becomes name. The file gets the permission
// bits of the regular file that has the name, or else those of a newly
// created file. Whatever has that name is left alone until out_file_commit.
// Returns false, with nothing created, g_out_file null and g_out_errno set,
// when name is a directory or the temporary file cannot be created. A file
// still open from before is discarded first.
bool out_file_create(const char* name);

// Flushes g_out_file, gives it the owner of the regular file that has the
// name where this process may, closes it and renames the temporary file to
// g_out_name, which replaces what had that name (a file, a link, a FIFO) as
// one step. Returns false, with g_out_errno set, when any of this fails; the
// temporary file is then removed and what had the name is as it was.
// g_out_file is null afterwards.
bool out_file_commit();

// As out_file_commit, but puts the file in place only where nothing has the
// name: whatever has it (a file, a link, a FIFO, even one that appears at the
// last moment) stays as it was, and the temporary file goes unwritten. Returns
// false, with g_out_errno set, only when nothing had the name and the file
// could not be written or linked.
bool out_file_commit_if_absent();

// Closes g_out_file and removes the temporary file, leaving what has the name
// g_out_name as it was. Does nothing when no file is open.
void out_file_discard();

// Whether every write to g_out_file so far succeeded; at the first failure it
// notes the system's reason in g_out_errno.
bool out_file_good();

// Writes " ** Error Stop ** Cannot <verb> <g_out_name> (<reason>) " to con,
// the reason being g_out_errno's text (left out when it is unknown).
void out_file_stop_line(FILE* con, const char* verb);

// Writes the line made from format to the console con, then the same to
// g_out_file: the lines both of them show.
void out_line(FILE* con, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Removes from the current directory the temporary files of the given names
// (".<name>.<pid>.XXXXXX") that a killed run left: regular files of this
// user whose process no longer runs and which no process holds open with its
// lock. Nothing else is touched.
void out_file_remove_leftovers(const char* const names[], int count);

// Makes SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGXFSZ, SIGALRM, SIGUSR1
// and SIGUSR2 remove the temporary file, if there is one, and then end the
// process as the signal would have without the handler. A signal that the
// process was started with ignored stays ignored. The SIGXFSZ that the kernel
// sends for this process's own write over the file size limit is passed over:
// that write fails and is reported like any other.
void out_file_remove_on_signals();
