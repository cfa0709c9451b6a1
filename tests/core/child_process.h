#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <vector>

// The command-line tool in a child process with `args`, its output thrown
// away; the child's pid (negative when it could not start).
inline pid_t startQuietly(std::vector<const char*> args) {
    const pid_t child = fork();
    if (child != 0) return child;
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    args.insert(args.begin(), TESSARA_CLI);
    args.push_back(nullptr);
    execv(TESSARA_CLI, const_cast<char* const*>(args.data()));
    _exit(127);
}
