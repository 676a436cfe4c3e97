// Preloaded into the tool by the damaged-package tests: every file the process
// opens is resolved, and one that lies under $BRIVEL_GUARD_OUTSIDE (the folder
// beside the package that no run may touch) is written as a line to
// $BRIVEL_GUARD_LOG. The open itself goes on unchanged, so the run behaves as
// it would without the guard.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// `followLink`: whether the call acts on what a link at `path` points to (an
// open) or on the entry itself (a rename over it, which replaces the link).
static void note(int directory, const char* path, const char* how, int followLink) {
    const char* outside = getenv("BRIVEL_GUARD_OUTSIDE");
    const char* log = getenv("BRIVEL_GUARD_LOG");
    if (!outside || !log || !path) return;

    char joined[PATH_MAX * 2];
    if (path[0] != '/' && directory != AT_FDCWD) {
        char link[64], base[PATH_MAX];
        snprintf(link, sizeof link, "/proc/self/fd/%d", directory);
        const ssize_t n = readlink(link, base, sizeof base - 1);
        if (n <= 0) return;
        base[n] = '\0';
        snprintf(joined, sizeof joined, "%s/%s", base, path);
        path = joined;
    }
    char resolved[PATH_MAX];
    if (!followLink || !realpath(path, resolved)) {
        // A file about to be created: its folder says where it goes.
        char folder[PATH_MAX];
        snprintf(folder, sizeof folder, "%s", path);
        char* slash = strrchr(folder, '/');
        if (slash) *slash = '\0';
        if (!realpath(slash ? (folder[0] ? folder : "/") : ".", resolved)) return;
    }
    const size_t length = strlen(outside);
    if (strncmp(resolved, outside, length) != 0 || (resolved[length] != '/' && resolved[length] != '\0')) return;

    static int (*realOpen)(const char*, int, ...);
    if (!realOpen) realOpen = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    const int fd = realOpen(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char line[PATH_MAX + 64];
    const int n = snprintf(line, sizeof line, "%s %s\n", how, resolved);
    if (n > 0) (void)!write(fd, line, (size_t)n);
    close(fd);
}

static mode_t modeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, int) : 0;
}

#define FORWARD(name, type, ...) \
    static type (*real)(__VA_ARGS__); \
    if (!real) real = (type (*)(__VA_ARGS__))dlsym(RTLD_NEXT, name)

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    note(AT_FDCWD, path, "open", 1);
    FORWARD("open", int, const char*, int, ...);
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    note(AT_FDCWD, path, "open", 1);
    FORWARD("open64", int, const char*, int, ...);
    return real(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    note(directory, path, "open", 1);
    FORWARD("openat", int, int, const char*, int, ...);
    return real(directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    note(directory, path, "open", 1);
    FORWARD("openat64", int, int, const char*, int, ...);
    return real(directory, path, flags, mode);
}

int __open_2(const char* path, int flags) {
    note(AT_FDCWD, path, "open", 1);
    FORWARD("__open_2", int, const char*, int);
    return real(path, flags);
}

int __open64_2(const char* path, int flags) {
    note(AT_FDCWD, path, "open", 1);
    FORWARD("__open64_2", int, const char*, int);
    return real(path, flags);
}

FILE* fopen(const char* path, const char* mode) {
    note(AT_FDCWD, path, "fopen", 1);
    FORWARD("fopen", FILE*, const char*, const char*);
    return real(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    note(AT_FDCWD, path, "fopen", 1);
    FORWARD("fopen64", FILE*, const char*, const char*);
    return real(path, mode);
}

int mkdir(const char* path, mode_t mode) {
    note(AT_FDCWD, path, "mkdir", 0);
    FORWARD("mkdir", int, const char*, mode_t);
    return real(path, mode);
}

int rename(const char* from, const char* to) {
    note(AT_FDCWD, to, "rename", 0);
    FORWARD("rename", int, const char*, const char*);
    return real(from, to);
}
