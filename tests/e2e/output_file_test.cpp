// End-to-end runs of the real executable on how the output file takes its
// place: two runs at once in one directory, the console redirected into the
// file, a FIFO or a link under the file's name, the permissions and owner of
// the result, a rename that fails, the signals that end a program in the
// middle of a run, and what a run killed by SIGKILL leaves for the next one to
// remove. The file under the name is always a whole one: an earlier file as
// it was, or the new run's, complete; and nothing else is left behind.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/oracle.h"
#include "support/fixtures.h"
#include "support/run_drmpi.h"
#include "support/text.h"

namespace {

const std::regex kTotalLine(R"(  Total Time= \d+\.\d{6} \(s\)  Rounding Error= \d\.\d{6}e[-+]\d{2,3} )");
const std::vector<std::string> kRunFiles = {"RamnDRM1.txt", "answers.in", "console.err", "console.out"};

// A complete output file of a run of ID 1 with the "0 start" alphabet: the
// five header lines, then every digit, each one Pi's (by MPFR).
testing::AssertionResult complete_result(const std::string& file, int base, int d, int pi_decimal)
{
    int fmt = 1;
    while (fmt < pi_decimal / d + 4) fmt *= 2;
    const std::string header = " ** Pi Computation by DRM with Ramanujan ** \n  ID=1,  Pi Decimal=" +
                               std::to_string(pi_decimal) + ",  FMT Size=" + std::to_string(fmt) + "\n  Base=" +
                               std::to_string(base) + ",  Digit-Number of a Elements=" + std::to_string(d) +
                               " \n  DRM Steps= ";
    if (file.compare(0, header.size(), header) != 0)
        return testing::AssertionFailure() << "the file does not start with the header: " << file.substr(0, 300);
    const std::vector<std::string> lines = split_lines(file);
    if (lines.size() < 6 || !std::regex_match(lines[4], kTotalLine))
        return testing::AssertionFailure() << "no total-time line in the file";
    return pi_digits_match(file, base, 0, d, pi_decimal);
}

// What a name in the file system stands for, as far as a run could change it.
struct NameState {
    bool exists = false;
    mode_t type = 0;          // S_IFREG, S_IFLNK, S_IFIFO, ...
    ino_t inode = 0;
    std::string content;      // a regular file's
    std::string link;         // a symbolic link's target
    timespec modified{};      // a regular file's
    mode_t mode = 0;          // its permission bits
};

NameState name_state(const std::string& path)
{
    NameState s;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.type = st.st_mode & S_IFMT;
    s.inode = st.st_ino;
    s.mode = st.st_mode & 07777;
    if (S_ISREG(st.st_mode)) {
        s.content = read_file(path);
        s.modified = st.st_mtim;
    }
    if (S_ISLNK(st.st_mode)) s.link = std::filesystem::read_symlink(path).string();
    return s;
}

testing::AssertionResult unchanged(const std::string& path, const NameState& before)
{
    const NameState now = name_state(path);
    if (now.exists != before.exists)
        return testing::AssertionFailure() << path << (now.exists ? " has appeared" : " has gone");
    if (now.type != before.type) return testing::AssertionFailure() << path << " is another kind of file now";
    if (now.inode != before.inode) return testing::AssertionFailure() << path << " is another file now";
    if (now.content != before.content) return testing::AssertionFailure() << path << " has other content now";
    if (now.link != before.link) return testing::AssertionFailure() << path << " links elsewhere now";
    if (now.mode != before.mode) return testing::AssertionFailure() << path << " has other permissions now";
    if (now.modified.tv_sec != before.modified.tv_sec || now.modified.tv_nsec != before.modified.tv_nsec)
        return testing::AssertionFailure() << path << " has been written";
    return testing::AssertionSuccess();
}

// The one file under a name that was not there before among names.
std::vector<std::string> new_names(const std::vector<std::string>& names, const std::vector<std::string>& known)
{
    std::vector<std::string> fresh;
    for (const std::string& n : names)
        if (std::find(known.begin(), known.end(), n) == known.end()) fresh.push_back(n);
    return fresh;
}

class OutputFile : public TempDirsTest {
protected:
    // A run under a time limit, so that one that hangs fails instead.
    DrmpiRun drmpi(const std::string& answers, const std::string& dir, const std::string& prefix = "")
    {
        return run_drmpi(answers, "RamnDRM1.txt", dir, prefix + " timeout 120");
    }
    // An earlier run's complete result in dir, and its state.
    NameState earlier_result(const std::string& dir)
    {
        const DrmpiRun r = drmpi("10 0 1 1000\n", dir);
        EXPECT_EQ(r.status, 0) << r.console;
        EXPECT_TRUE(r.file_exists && complete_result(r.file, 10, 5, 1000));
        return name_state(dir + "/RamnDRM1.txt");
    }
};

// Two runs in one directory, both past the creation of their files before
// either is told N. Each writes a whole file of its own (the test holds a
// second name of each while they run), and the file left under the name is
// one of them, whole: the one renamed last.
TEST_F(OutputFile, TwoRunsAtOnceEachWriteAWholeFile)
{
    const std::string dir = new_dir();
    DrmpiProcess a(dir, "a");
    DrmpiProcess b(dir, "b");
    ASSERT_TRUE(a.started() && b.started());
    ASSERT_TRUE(a.answer("10 0 1 "));
    ASSERT_TRUE(b.answer("16 0 1 "));
    const std::vector<std::string> consoles = {"a.err", "a.out", "b.err", "b.out"};
    std::vector<std::string> temps;
    ASSERT_TRUE(wait_until(
        [&] {
            temps = new_names(names_in(dir), consoles);
            return temps.size() == 2;
        },
        120))
        << "the two runs did not both create their files";
    for (size_t i = 0; i < temps.size(); ++i)
        ASSERT_EQ(link((dir + "/" + temps[i]).c_str(), (dir + "/held" + std::to_string(i)).c_str()), 0);

    ASSERT_TRUE(a.answer("100000\n"));
    ASSERT_TRUE(b.answer("80000\n"));
    a.close_input();
    b.close_input();
    const int sa = a.wait(300);
    const int sb = b.wait(300);
    ASSERT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0) << read_file(dir + "/a.out");
    ASSERT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0) << read_file(dir + "/b.out");
    EXPECT_TRUE(std::regex_match(last_line(read_file(dir + "/a.out")), kTotalLine));
    EXPECT_TRUE(std::regex_match(last_line(read_file(dir + "/b.out")), kTotalLine));

    EXPECT_EQ(names_in(dir),
              (std::vector<std::string>{"RamnDRM1.txt", "a.err", "a.out", "b.err", "b.out", "held0", "held1"}));
    // One held file is base 10's, the other base 16's; each is whole.
    int base10 = -1;
    for (int i = 0; i < 2; ++i) {
        const std::string held = read_file(dir + "/held" + std::to_string(i));
        if (held.find("  Base=10,") != std::string::npos) {
            base10 = i;
            EXPECT_TRUE(complete_result(held, 10, 5, 100000));
        } else {
            EXPECT_TRUE(complete_result(held, 16, 4, 80000));
        }
    }
    ASSERT_NE(base10, -1) << "neither file is the base-10 run's";
    const NameState left = name_state(dir + "/RamnDRM1.txt");
    ASSERT_EQ(left.type, static_cast<mode_t>(S_IFREG));
    EXPECT_TRUE(left.inode == name_state(dir + "/held0").inode || left.inode == name_state(dir + "/held1").inode)
        << "the file left is neither run's";
}

// The console sent into the output file by the shell: the shell's file is
// replaced by the run's, so no console line ends up among the digits.
TEST_F(OutputFile, ConsoleRedirectedIntoTheFile)
{
    for (const char* redirect : {">", ">>"}) {
        SCOPED_TRACE(redirect);
        const std::string dir = new_dir();
        earlier_result(dir);
        std::ofstream(dir + "/answers.in") << "10 0 1 1000";
        const std::string cmd = "cd '" + dir + "' && timeout 120 '" + drmpi_exe() + "' < answers.in " + redirect +
                                " RamnDRM1.txt 2> console.err";
        const int rc = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << rc;
        const std::string file = read_file(dir + "/RamnDRM1.txt");
        EXPECT_TRUE(complete_result(file, 10, 5, 1000));
        EXPECT_EQ(file.find("Type In"), std::string::npos) << file;
        EXPECT_EQ(names_in(dir), kRunFiles);
    }
}

// What may stand under the file's name when a run starts.
enum class Under { nothing, earlier_file, fifo, link_to_a_file, link_to_dev_full, dangling_link };

struct UnderCase {
    const char* name;
    Under kind;
};

void PrintTo(const UnderCase& c, std::ostream* os) { *os << c.name; }

// How a run ends: completes, or is refused after its file was created.
struct Outcome {
    const char* name;
    std::string answers;
    int status;
    std::string last_line;   // of the console; empty for the total-time line
};

class OutputFileUnderTheName : public OutputFile, public testing::WithParamInterface<UnderCase> {
protected:
    // Makes the thing under the name in dir; returns the path a link points
    // to, or "" for none.
    std::string make_under(const std::string& dir, const std::string& elsewhere)
    {
        const std::string name = dir + "/RamnDRM1.txt";
        switch (GetParam().kind) {
        case Under::nothing: return "";
        case Under::earlier_file:
            std::ofstream(name) << "an earlier file\n";
            EXPECT_EQ(chmod(name.c_str(), 0640), 0);
            return "";
        case Under::fifo: EXPECT_EQ(mkfifo(name.c_str(), 0644), 0); return "";
        case Under::link_to_a_file: {
            const std::string target = elsewhere + "/someone_elses.txt";
            std::ofstream(target) << "someone else's file\n";
            EXPECT_EQ(symlink(target.c_str(), name.c_str()), 0);
            return target;
        }
        case Under::link_to_dev_full: EXPECT_EQ(symlink("/dev/full", name.c_str()), 0); return "/dev/full";
        case Under::dangling_link: {
            const std::string target = elsewhere + "/not_there.txt";
            EXPECT_EQ(symlink(target.c_str(), name.c_str()), 0);
            return target;
        }
        }
        return "";
    }
};

// Whatever it is, it is replaced when the run completes, and stays as it
// was when the request is refused (N below 1, over the capacity, above the
// largest int); where nothing had the name, the header of a request over the
// capacity becomes the file. It is never opened, so a FIFO cannot stop the
// run, and what a link points to is never touched.
TEST_P(OutputFileUnderTheName, IsReplacedOrLeftNeverFollowed)
{
    const std::string kCapacityStop = " ** Error Stop ** N > ND ";
    const std::vector<Outcome> outcomes = {
        {"completes", "10 0 1 1000\n", 0, ""},
        {"N below 1", "10 0 1 0\n", 1, " ** Error Stop ** N < 1 "},
        {"N over the capacity", "10 0 1 1310701\n", 1, kCapacityStop},
        {"N above the largest int", "10 0 1 99999999999\n", 1, kCapacityStop},
    };
    for (const Outcome& o : outcomes) {
        SCOPED_TRACE(o.name);
        const std::string dir = new_dir();
        const std::string elsewhere = new_dir();
        const std::string target = make_under(dir, elsewhere);
        const NameState name_before = name_state(dir + "/RamnDRM1.txt");
        const NameState target_before = target.empty() ? NameState{} : name_state(target);

        const DrmpiRun r = drmpi(o.answers, dir);
        EXPECT_EQ(r.status, o.status) << r.console;
        if (o.last_line.empty()) {
            EXPECT_TRUE(std::regex_match(last_line(r.console), kTotalLine)) << r.console;
        } else {
            EXPECT_EQ(last_line(r.console), o.last_line);
        }
        if (!target.empty()) {
            EXPECT_TRUE(unchanged(target, target_before));
        }
        const bool header_file = GetParam().kind == Under::nothing && o.answers == "10 0 1 1310701\n";
        if (o.status == 0) {
            EXPECT_EQ(names_in(dir), kRunFiles);
            ASSERT_TRUE(r.file_exists) << "no regular file under the name";
            EXPECT_TRUE(complete_result(r.file, 10, 5, 1000));
        } else if (header_file) {
            EXPECT_EQ(names_in(dir), kRunFiles);
            ASSERT_TRUE(r.file_exists) << "no regular file under the name";
            EXPECT_EQ(r.file,
                      " ** Pi Computation by DRM with Ramanujan ** \n  ID=1,  Pi Decimal=1310705,  FMT Size=524288\n"
                      "  Base=10,  Digit-Number of a Elements=5 \n");
        } else {
            EXPECT_TRUE(unchanged(dir + "/RamnDRM1.txt", name_before));
            const std::vector<std::string> without_file = {"answers.in", "console.err", "console.out"};
            EXPECT_EQ(names_in(dir), GetParam().kind == Under::nothing ? without_file : kRunFiles);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutputFileUnderTheName,
                         testing::Values(UnderCase{"Nothing", Under::nothing},
                                         UnderCase{"EarlierFile", Under::earlier_file},
                                         UnderCase{"Fifo", Under::fifo},
                                         UnderCase{"LinkToAFile", Under::link_to_a_file},
                                         UnderCase{"LinkToDevFull", Under::link_to_dev_full},
                                         UnderCase{"DanglingLink", Under::dangling_link}),
                         [](const testing::TestParamInfo<UnderCase>& info) { return info.param.name; });

// The result has the permissions any new file gets: 0666 less the umask.
TEST_F(OutputFile, PermissionsFollowTheUmask)
{
    for (const int mask : {022, 077, 002}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        char umask_cmd[32];
        std::snprintf(umask_cmd, sizeof umask_cmd, "umask %03o;", mask);
        const DrmpiRun r = drmpi("10 0 1 100\n", new_dir(), umask_cmd);
        ASSERT_EQ(r.status, 0) << r.console;
        struct stat st;
        ASSERT_EQ(stat((r.dir + "/RamnDRM1.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666u & ~static_cast<unsigned>(mask));
    }
}

// A replaced file keeps its permission bits, whatever the umask; root also
// gives the new file the earlier one's owner and group, while for anyone else
// it stays theirs.
TEST_F(OutputFile, AReplacedFileKeepsItsPermissionsAndOwner)
{
    const bool root = geteuid() == 0;
    for (const mode_t mode : {0600, 0640, 0444, 0604}) {
        for (const char* umask_cmd : {"umask 022;", "umask 077;"}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", " + umask_cmd);
            const std::string dir = new_dir();
            earlier_result(dir);
            const std::string path = dir + "/RamnDRM1.txt";
            ASSERT_EQ(chmod(path.c_str(), mode), 0);
            if (root) {
                ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
            }
            const DrmpiRun r = drmpi("10 0 1 2000\n", dir, umask_cmd);
            ASSERT_EQ(r.status, 0) << r.console;
            EXPECT_TRUE(complete_result(r.file, 10, 5, 2000));
            struct stat st;
            ASSERT_EQ(lstat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, mode);
            EXPECT_EQ(st.st_uid, root ? 65534u : geteuid());
            if (root) {
                EXPECT_EQ(st.st_gid, 65534u);
            }
            EXPECT_EQ(names_in(dir), kRunFiles);
        }
    }
}

// A directory that takes the file's name during the run makes the final
// rename fail: that is a failed write, and the run leaves nothing of its own.
TEST_F(OutputFile, ARenameThatFailsIsAFailedWrite)
{
    const std::string dir = new_dir();
    DrmpiProcess p(dir);
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.answer("10 0 1 "));
    ASSERT_TRUE(wait_until([&] { return names_in(dir).size() == 3; }, 120)) << "the run created no file";
    ASSERT_EQ(mkdir((dir + "/RamnDRM1.txt").c_str(), 0755), 0);
    ASSERT_TRUE(p.answer("1000\n"));
    p.close_input();
    const int status = p.wait(120);
    const std::string console = read_file(dir + "/console.out");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << console;
    const std::vector<std::string> lines = split_lines(console);
    ASSERT_GE(lines.size(), 2u) << console;
    EXPECT_EQ(lines.back(), std::string(" ** Error Stop ** Cannot write RamnDRM1.txt (") + std::strerror(EISDIR) + ") ");
    EXPECT_TRUE(std::regex_match(lines[lines.size() - 2], kTotalLine)) << lines[lines.size() - 2];
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"RamnDRM1.txt", "console.err", "console.out"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/RamnDRM1.txt"));
}

// Lowers this process's core file limit to 0 while it lives, so that the
// runs it starts leave no core file when a signal that dumps one ends them.
class NoCoreFiles {
public:
    NoCoreFiles()
    {
        getrlimit(RLIMIT_CORE, &was_);
        struct rlimit none = was_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &none);
    }
    ~NoCoreFiles() { setrlimit(RLIMIT_CORE, &was_); }
    NoCoreFiles(const NoCoreFiles&) = delete;
    NoCoreFiles& operator=(const NoCoreFiles&) = delete;

private:
    struct rlimit was_ {};
};

// A signal at the N prompt or in the middle of the computation, sent to the
// run's process group as a terminal sends Ctrl-C: the run dies of that
// signal, its file goes with it, and an earlier result stays as it was.
// Ctrl-\ (SIGQUIT), a CPU time limit (SIGXCPU), an alarm and the user signals
// end the run the same way; so does a SIGXFSZ sent by another process.
struct SignalCase {
    const char* name;
    int sig;
    bool mid_run;   // after the first DRM step of a large run; else at the N prompt
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class OutputFileSignal : public OutputFile, public testing::WithParamInterface<SignalCase> {};

TEST_P(OutputFileSignal, EndsTheRunAndKeepsTheEarlierResult)
{
    const SignalCase c = GetParam();
    const NoCoreFiles no_core;
    const std::string dir = new_dir();
    const NameState before = earlier_result(dir);
    ASSERT_TRUE(before.exists);
    std::filesystem::remove(dir + "/console.out");

    DrmpiProcess p(dir);
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.answer("10 0 3 "));
    ASSERT_TRUE(wait_until([&] { return names_in(dir).size() == kRunFiles.size() + 1; }, 120))
        << "the run created no file";
    if (c.mid_run) {
        ASSERT_TRUE(p.answer("1310700\n"));
        ASSERT_TRUE(wait_until(
            [&] { return read_file(dir + "/console.out").find("  DRM Step=  1,") != std::string::npos; }, 300))
            << read_file(dir + "/console.out");
    } else {
        ASSERT_TRUE(wait_until(
            [&] { return read_file(dir + "/console.out").find(" Type In N ") != std::string::npos; }, 120));
    }
    ASSERT_TRUE(p.running()) << "the run ended before the signal";
    ASSERT_EQ(kill(-p.pid(), c.sig), 0);
    const int status = p.wait(120);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << "wait status " << status;
    EXPECT_TRUE(unchanged(dir + "/RamnDRM1.txt", before));
    EXPECT_EQ(names_in(dir), kRunFiles);
}

INSTANTIATE_TEST_SUITE_P(Signals, OutputFileSignal,
                         testing::Values(SignalCase{"IntAtTheNPrompt", SIGINT, false},
                                         SignalCase{"IntMidRun", SIGINT, true},
                                         SignalCase{"TermAtTheNPrompt", SIGTERM, false},
                                         SignalCase{"TermMidRun", SIGTERM, true},
                                         SignalCase{"HupAtTheNPrompt", SIGHUP, false},
                                         SignalCase{"HupMidRun", SIGHUP, true},
                                         SignalCase{"QuitAtTheNPrompt", SIGQUIT, false},
                                         SignalCase{"QuitMidRun", SIGQUIT, true},
                                         SignalCase{"XcpuAtTheNPrompt", SIGXCPU, false},
                                         SignalCase{"XfszAtTheNPrompt", SIGXFSZ, false},
                                         SignalCase{"AlrmAtTheNPrompt", SIGALRM, false},
                                         SignalCase{"Usr1AtTheNPrompt", SIGUSR1, false},
                                         SignalCase{"Usr2AtTheNPrompt", SIGUSR2, false}),
                         [](const testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

// Ctrl-C in a shell: the shell, which survives it as an interactive one does,
// sees status 130 (128 + SIGINT), as for any program that Ctrl-C ends.
TEST_F(OutputFile, CtrlCInAShellGivesStatus130)
{
    const std::string dir = new_dir();
    const NameState before = earlier_result(dir);
    ASSERT_TRUE(before.exists);
    std::ofstream(dir + "/answers.in") << "10 0 3 1310700\n";
    std::filesystem::remove(dir + "/console.out");
    DrmpiProcess shell(dir, "shell",
                       {"/bin/sh", "-c",
                        "trap : INT; \"$0\" < answers.in > console.out 2> console.err; echo $? > status",
                        drmpi_exe()});
    ASSERT_TRUE(shell.started());
    ASSERT_TRUE(wait_until(
        [&] { return read_file(dir + "/console.out").find("  DRM Step=  1,") != std::string::npos; }, 300))
        << read_file(dir + "/console.out");
    ASSERT_EQ(read_file(dir + "/console.out").find("Total Time"), std::string::npos) << "the run ended before Ctrl-C";
    ASSERT_EQ(kill(-shell.pid(), SIGINT), 0);
    const int status = shell.wait(120);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(dir + "/status"), "130\n");
    EXPECT_TRUE(unchanged(dir + "/RamnDRM1.txt", before));
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"RamnDRM1.txt", "answers.in", "console.err", "console.out",
                                                        "shell.err", "shell.out", "status"}));
}

// The temporary file that a run has made, once there is one: its name among
// what dir holds beside the names known.
std::string temporary_file(const std::string& dir, const std::vector<std::string>& known)
{
    std::vector<std::string> fresh;
    wait_until(
        [&] {
            fresh = new_names(names_in(dir), known);
            return fresh.size() == 1;
        },
        120);
    return fresh.size() == 1 ? fresh[0] : "";
}

// A run killed by SIGKILL cannot remove its file: the temporary file stays,
// named with the run's process number, beside the earlier result, which is
// as it was. The next run in the folder removes it, whatever becomes of that
// run, and whichever of the program's files it writes.
TEST_F(OutputFile, WhatAKilledRunLeftGoesWithTheNextRun)
{
    const std::vector<Outcome> outcomes = {
        {"completes", "10 0 1 1000\n", 0, ""},
        {"N below 1", "10 0 1 0\n", 1, " ** Error Stop ** N < 1 "},
        {"N over the capacity", "10 0 1 1310701\n", 1, " ** Error Stop ** N > ND "},
        {"another ID", "10 0 2 0\n", 1, " ** Error Stop ** N < 1 "},
    };
    for (const Outcome& o : outcomes) {
        SCOPED_TRACE(o.name);
        const std::string dir = new_dir();
        const NameState before = earlier_result(dir);
        DrmpiProcess killed(dir);
        ASSERT_TRUE(killed.started());
        ASSERT_TRUE(killed.answer("10 0 1 "));
        const std::string temp = temporary_file(dir, kRunFiles);
        ASSERT_FALSE(temp.empty()) << "the run created no file";
        EXPECT_EQ(temp.rfind(".RamnDRM1.txt." + std::to_string(killed.pid()) + ".", 0), 0u) << temp;
        ASSERT_EQ(kill(killed.pid(), SIGKILL), 0);
        const int status = killed.wait(120);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        std::vector<std::string> left = kRunFiles;
        left.push_back(temp);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(names_in(dir), left);
        EXPECT_TRUE(unchanged(dir + "/RamnDRM1.txt", before));

        const DrmpiRun r = drmpi(o.answers, dir);
        EXPECT_EQ(r.status, o.status) << r.console;
        if (o.status == 0) {
            EXPECT_TRUE(complete_result(r.file, 10, 5, 1000));
        } else {
            EXPECT_EQ(last_line(r.console), o.last_line);
            EXPECT_TRUE(unchanged(dir + "/RamnDRM1.txt", before));
        }
        EXPECT_EQ(names_in(dir), kRunFiles);
    }
}

// The next run removes nothing else: not the file of a run still going, not
// one that another process holds locked (as a run in another PID namespace,
// whose number means nothing here, does), not another user's, and nothing
// that only looks like such a file.
TEST_F(OutputFile, OnlyWhatAKilledRunLeftIsRemoved)
{
    const std::string dir = new_dir();
    const std::string elsewhere = new_dir();
    // A process number that no process has: a child that has ended.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string gone = std::to_string(child);

    DrmpiProcess running(dir, "running");
    ASSERT_TRUE(running.started());
    ASSERT_TRUE(running.answer("10 0 1 "));
    const std::string running_temp = temporary_file(dir, {"running.err", "running.out"});
    ASSERT_FALSE(running_temp.empty()) << "the run created no file";

    const std::string prefix = dir + "/.RamnDRM1.txt.";
    std::vector<std::string> kept = {
        ".RamnDRM1.txt.abcdef",                 // an earlier version's name, without a number
        ".RamnDRM1.txt." + gone + ".abcde",     // five characters
        ".RamnDRM1.txt." + gone + ".abcdefg",   // seven
        ".RamnDRM1.txt." + gone + ".abc-ef",
        ".RamnDRM1.txt.0" + gone + ".abcdef",   // a leading zero
        ".RamnDRM1.txt." + gone + ".abcdef.bak",
        ".RamnDRM4.txt." + gone + ".abcdef",    // no file of the program
        "RamnDRM1.txt." + gone + ".abcdef",     // not hidden
        ".RamnDRM1.txt." + std::to_string(getpid()) + ".alive1",   // this process runs
        ".RamnDRM1.txt." + gone + ".locked",
    };
    for (const std::string& name : kept) std::ofstream(dir + "/" + name) << name << "\n";
    const int holder = open((prefix + gone + ".locked").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    ASSERT_EQ(mkdir((prefix + gone + ".dirABC").c_str(), 0755), 0);
    std::ofstream(elsewhere + "/target") << "someone else's file\n";
    ASSERT_EQ(symlink((elsewhere + "/target").c_str(), (prefix + gone + ".linkAB").c_str()), 0);
    ASSERT_EQ(mkfifo((prefix + gone + ".fifoAB").c_str(), 0644), 0);
    kept.insert(kept.end(), {".RamnDRM1.txt." + gone + ".dirABC", ".RamnDRM1.txt." + gone + ".linkAB",
                             ".RamnDRM1.txt." + gone + ".fifoAB", running_temp});
    if (geteuid() == 0) {
        const std::string others = ".RamnDRM1.txt." + gone + ".other";
        std::ofstream(dir + "/" + others + "1") << "another user's\n";
        ASSERT_EQ(chown((dir + "/" + others + "1").c_str(), 65534, 65534), 0);
        kept.push_back(others + "1");
    }
    // What a killed run left, for a file of another ID: it goes.
    std::ofstream(dir + "/.RamnDRM2.txt." + gone + ".Left00") << "left\n";

    const DrmpiRun r = drmpi("10 0 1 0\n", dir);
    EXPECT_EQ(r.status, 1) << r.console;
    close(holder);

    std::vector<std::string> want = kept;
    want.insert(want.end(), {"answers.in", "console.err", "console.out", "running.err", "running.out"});
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names_in(dir), want);
    for (const std::string& name : kept) {
        struct stat st;
        ASSERT_EQ(lstat((dir + "/" + name).c_str(), &st), 0) << name;
        if (S_ISREG(st.st_mode) && name != running_temp && name.find(".other") == std::string::npos) {
            EXPECT_EQ(read_file(dir + "/" + name), name + "\n");
        }
    }
    EXPECT_EQ(read_file(elsewhere + "/target"), "someone else's file\n");

    // The run still going finishes as if nothing had happened.
    ASSERT_TRUE(running.answer("1000\n"));
    running.close_input();
    const int status = running.wait(120);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(complete_result(read_file(dir + "/RamnDRM1.txt"), 10, 5, 1000));
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + running_temp));
}

}  // namespace
