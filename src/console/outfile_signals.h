// The signals that remove the output file's temporary file (outfile.h,
// out_file_remove_on_signals) and what the file's lifecycle shares with their
// handler: the temporary file's name and whether a file of that name is ours
// to remove. The handler may read both at any moment, so they change only
// while those signals are blocked. For the sources of the output file alone.
#pragma once
#include <csignal>

extern char g_out_temp_name[64];                   // ".<name>.<pid>.XXXXXX", the X's made unique
extern volatile sig_atomic_t g_out_temp_live;      // whether g_out_temp_name is ours to remove

// Blocks the signals whose handler removes the temporary file; the old mask
// goes to *old, for out_file_restore_signals.
void out_file_block_signals(sigset_t* old);
void out_file_restore_signals(const sigset_t* old);

// Removes the temporary file, if it is still ours.
void out_file_remove_temp();
