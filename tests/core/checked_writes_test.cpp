// Every file the system writes is written whole or not at all, and every
// failure gives a line naming the file and the system's reason.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli_run.h"
#include "cubic_cif.h"
#include "io/atomic_file.h"
#include "io/run_log.h"
#include "file_text.h"
#include "scratch_directory.h"

namespace fs = std::filesystem;

namespace {

void writeSet(const std::string& folder, float a) {
    fs::create_directory(folder);
    std::ofstream(folder + "/a.cif") << cubicP1Cif(a, "Na1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\n");
    std::ofstream(folder + "/b.cif") << cubicP1Cif(a + 0.2f, "Na1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\n");
    std::ofstream(folder + "/c.cif") << cubicP1Cif(a - 0.3f, "K1 K 0 0 0\nCl1 Cl 0.5 0.5 0.5\n");
}

// No file of `folder` is a left-over temporary (".name.XXXXXX").
bool noTemporaries(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind('.', 0) == 0) return false;
    return true;
}

// Files of this process cannot grow past `bytes`: writes beyond fail (EFBIG),
// as on a full disk, instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, previous_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

// A folder nobody may write to: its permissions, or for root (who ignores
// them) a read-only file system mounted on it. Empty when neither works.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const fs::path& path) : path_(path) {
        fs::create_directory(path);
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_exec);
        if (writable() && mount("tmpfs", path.c_str(), "tmpfs", MS_RDONLY, "size=16k") == 0) mounted_ = true;
    }
    ~ReadOnlyFolder() {
        if (mounted_) umount(path_.c_str());
        fs::permissions(path_, fs::perms::owner_all);
    }
    bool usable() const { return !writable(); }

private:
    bool writable() const {
        const fs::path probe = path_ / "probe";
        const bool made = std::ofstream(probe).good();
        std::error_code ignored;
        fs::remove(probe, ignored);
        return made;
    }
    fs::path path_;
    bool mounted_ = false;
};

}  // namespace

// Each case: what fails, the run's exit status, and the reason lines it gives.
TEST(CheckedWrites, FailuresAreReportedAndLeaveNoPartialFiles) {
    ScratchDirectory dir;
    writeSet("set", 5.6f);
    {
        SCOPED_TRACE("disk full: the fingerprint files cannot grow, so the small CSV is not written either");
        std::ofstream("run.log") << std::string(3000, '#') << "\n";  // already past the limit
        const FileSizeLimit limit(2048);
        const CliResult run = runCli({"compare", "set", "--write-fingerprints", "--csv", "out.csv", "--log", "run.log"});
        EXPECT_EQ(run.status, 1);
        for (const char* file : {"FP0.txt", "FP1.txt", "FP2.txt"}) {
            EXPECT_NE(run.err.find(std::string(file) + ": cannot be written: File too large"), std::string::npos) << run.err;
            EXPECT_FALSE(fs::exists(file));
        }
        const std::string logLine = "run.log: cannot be appended to: File too large";
        EXPECT_NE(run.err.find(logLine), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(logLine), run.err.rfind(logLine)) << "once per run";
        EXPECT_NE(run.err.find("out.csv: not written either"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists("out.csv"));
        EXPECT_TRUE(noTemporaries("."));
    }
    ReadOnlyFolder readOnly("locked");
    if (readOnly.usable()) {
        SCOPED_TRACE("a read-only folder: every asked-for output says why");
        const CliResult run = runCli({"compare", "set", "--csv", "locked/m.csv", "--npy", "locked/m.npy",
                                      "--dendrogram", "locked/d.svg", "--log", "locked/log.txt"});
        EXPECT_EQ(run.status, 1);
        for (const char* file : {"locked/m.csv: cannot be written: ", "locked/m.npy: cannot be written: ",
                                 "locked/d.svg: cannot be written: ", "locked/log.txt: cannot be appended to: "})
            EXPECT_NE(run.err.find(file), std::string::npos) << file << "\n" << run.err;
        EXPECT_TRUE(fs::is_empty("locked"));
    } else {
        ADD_FAILURE() << "no read-only folder could be made here";
    }
}

// Two runs writing fingerprints into one folder at once: every file is one run's, whole.
TEST(CheckedWrites, TwoRunsInOneFolderLeaveWholeFiles) {
    ScratchDirectory dir;
    writeSet("one", 5.6f);
    writeSet("two", 4.1f);
    const std::string cli = TESSARA_CLI;
    for (const char* set : {"one", "two"}) {
        fs::create_directory(std::string("alone-") + set);
        const std::string command = "cd alone-" + std::string(set) + " && " + cli + " compare ../" + set +
                                    " --method histogram --write-fingerprints > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    fs::create_directory("shared");
    for (int round = 0; round < 5; ++round) {
        const std::string command = "cd shared && (" + cli + " compare ../one --method histogram --write-fingerprints"
                                    " > /dev/null 2>&1 & " + cli + " compare ../two --method histogram"
                                    " --write-fingerprints > /dev/null 2>&1 & wait)";
        ASSERT_EQ(std::system(command.c_str()), 0);
        for (const char* file : {"FP0.txt", "FP1.txt", "FP2.txt"}) {
            const std::string text = fileText(fs::path("shared") / file);
            EXPECT_TRUE(text == fileText(fs::path("alone-one") / file) || text == fileText(fs::path("alone-two") / file))
                << file << " mixes the runs";
        }
        EXPECT_TRUE(noTemporaries("shared"));
    }
}

// The run log stays bounded: past its limit it moves to log.1.txt; a log that
// cannot be written is reported once.
TEST(CheckedWrites, RunLogRotatesAndReportsOnce) {
    ScratchDirectory dir;
    setRunLogFile("log.txt");
    setRunLogEnabled(true);
    { std::ofstream("log.txt") << std::string(static_cast<std::size_t>(logRotationBytes) + 1, 'x'); }
    appendToLog("fresh");
    EXPECT_EQ(fs::file_size("log.1.txt"), static_cast<std::uintmax_t>(logRotationBytes) + 1);
    EXPECT_EQ(fileText("log.txt"), "fresh\n");
    EXPECT_EQ(takeRunLogFailure(), "");

    setRunLogFile("folder/log.txt");  // no such folder
    appendToLog("lost");
    appendToLog("lost too");
    EXPECT_EQ(takeRunLogFailure(), "folder/log.txt: cannot be appended to: No such file or directory");
    EXPECT_EQ(takeRunLogFailure(), "");
    setRunLogFile("log.txt");
}

TEST(CheckedWrites, AtomicWriteNamesTheFileAndReason) {
    ScratchDirectory dir;
    EXPECT_EQ(writeFileAtomically("a.txt", "whole"), "");
    EXPECT_EQ(fileText("a.txt"), "whole");
    fs::create_directory("d");
    EXPECT_EQ(writeFileAtomically("missing/a.txt", "x"), "missing/a.txt: cannot be written: No such file or directory");
    EXPECT_EQ(writeFileAtomically("d", "x"), "d: cannot be written: Is a directory");
    EXPECT_TRUE(noTemporaries("."));
}

// An output naming a FIFO (or a device such as /dev/null) is written into,
// never replaced by a file of that name; a FIFO nobody reads is an output that
// cannot be written, not a hang.
TEST(CheckedWrites, SpecialFilesAreWrittenIntoNotReplaced) {
    ScratchDirectory dir;
    writeSet("set", 5.6f);
    ASSERT_EQ(mkfifo("pipe.csv", 0600), 0);
    // The reader opens without waiting and gives up after 10 s, so that a run
    // that replaced the FIFO fails the test instead of hanging it.
    std::string received;
    const int fd = open("pipe.csv", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::thread reader([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char buffer[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got > 0) received.append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 && !received.empty()) break;
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        close(fd);
    });
    const CliResult run = runCli({"compare", "set", "--csv", "pipe.csv"});
    reader.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(received.rfind("file,", 0), 0u) << received;
    struct stat st {};
    ASSERT_EQ(stat("pipe.csv", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";

    EXPECT_EQ(writeFileAtomically("pipe.csv", "x"), "pipe.csv: cannot be written: No such device or address");
    EXPECT_TRUE(S_ISFIFO((stat("pipe.csv", &st), st.st_mode)));
    EXPECT_TRUE(noTemporaries("."));
}

// A run's outputs land together or not at all: one that cannot be written
// keeps the others out too, and nothing staged is left behind.
TEST(CheckedWrites, OutputsOfOneRunLandTogetherOrNotAtAll) {
    ScratchDirectory dir;
    {
        OutputBatch batch;
        EXPECT_EQ(batch.add("a.csv", "a\n"), "");
        EXPECT_EQ(batch.add("b.svg", "<svg/>\n"), "");
        EXPECT_FALSE(fs::exists("a.csv"));  // staged only
        EXPECT_TRUE(batch.commit().empty());
        EXPECT_TRUE(fs::exists("a.csv") && fs::exists("b.svg"));
    }
    {
        OutputBatch batch;
        EXPECT_EQ(batch.add("c.csv", "c\n"), "");
        EXPECT_EQ(batch.add("missing-folder/d.npy", "d").rfind("missing-folder/d.npy: cannot be written: ", 0), 0u);
        EXPECT_EQ(batch.commit(),
                  std::vector<std::string>{"c.csv: not written either, so that no output of a failed run is left"});
        EXPECT_FALSE(fs::exists("c.csv"));
    }
    {
        OutputBatch stopped;
        EXPECT_EQ(stopped.add("e.csv", "e\n"), "");
    }  // destroyed without a commit, as when the run is stopped
    EXPECT_FALSE(fs::exists("e.csv"));
    EXPECT_TRUE(noTemporaries("."));
}
