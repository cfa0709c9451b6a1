// The run log appends lines to log.txt in the working directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "io/run_log.h"
#include "scratch_directory.h"

// The line written before the first append must survive. Every message gets a line break of its
// own, even one that already ends in one, so the last message leaves an empty line.
TEST(RunLog, AppendsOneLinePerMessageAndKeepsEarlierLines) {
    ScratchDirectory dir;
    { std::ofstream("log.txt") << "earlier run\n"; }
    appendToLog("starting readCifFile function: a.cif");
    appendToLog("fail()");
    appendToLog("ends in its own break\n");
    std::ifstream in("log.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "earlier run\nstarting readCifFile function: a.cif\nfail()\nends in its own break\n\n");
}

TEST(RunLog, AnUnwritableLogKeepsItsReason) {
    ScratchDirectory dir;
    setRunLogFile("log.txt");
    // A directory in place of the log file makes appending fail. The directory must stay as it
    // was, and the reason must be kept for takeRunLogFailure to return.
    std::filesystem::create_directory("log.txt");  // a directory where the file should be
    appendToLog("lost");
    EXPECT_TRUE(std::filesystem::is_directory("log.txt"));
    EXPECT_EQ(takeRunLogFailure(), "log.txt: cannot be appended to: Is a directory");
}

TEST(RunLog, AFifoThatNothingReadsDoesNotHang) {
    ScratchDirectory dir;
    // A named pipe with no reader: a plain blocking open for writing would wait for a reader, so
    // the append has to give up and record why.
    ASSERT_EQ(mkfifo("fifo.log", 0644), 0);
    setRunLogFile("fifo.log");
    appendToLog("never read");  // returns at once
    EXPECT_EQ(takeRunLogFailure(), "fifo.log: cannot be appended to: a FIFO that nothing reads");
    // Points the log back at log.txt so later tests write to the usual file.
    setRunLogFile("log.txt");
}
