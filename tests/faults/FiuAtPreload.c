// Failure points for the folder-relative calls libfiu's own POSIX wrappers
// leave out (openat, mkdirat, renameat, syncfs), loaded with LD_PRELOAD beside
// fiu_posix_preload.so, which brings libfiu. Each point fails its call like
// the wrapped ones do: with the errno of the point's failinfo when set, else
// EIO. Without libfiu loaded every call goes straight through.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

int fiu_fail(const char* name) __attribute__((weak));
void* fiu_failinfo(void) __attribute__((weak));

static int Fails(const char* name) {
    if (!fiu_fail || !fiu_fail(name))
        return 0;
    const long info = fiu_failinfo ? (long)fiu_failinfo() : 0;
    errno = info ? (int)info : EIO;
    return 1;
}

#define NEXT(type, name, ...)                                                                      \
    static type (*next)(__VA_ARGS__);                                                              \
    if (!next)                                                                                     \
        next = (type (*)(__VA_ARGS__))dlsym(RTLD_NEXT, name)

typedef int (*OpenAtCall)(int, const char*, int, ...);

static int OpenAt(OpenAtCall next, int dirfd, const char* path, int flags, mode_t mode) {
    if (Fails("posix/io/oc/openat"))
        return -1;
    return next(dirfd, path, flags, mode);
}

// The mode argument is there only when the flags create a file.
static mode_t ModeOf(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
}

int openat(int dirfd, const char* path, int flags, ...) {
    NEXT(int, "openat", int, const char*, int, ...);
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenAt(next, dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    NEXT(int, "openat64", int, const char*, int, ...);
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenAt(next, dirfd, path, flags, mode);
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
    if (Fails("posix/io/dir/mkdirat"))
        return -1;
    NEXT(int, "mkdirat", int, const char*, mode_t);
    return next(dirfd, path, mode);
}

int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath) {
    if (Fails("posix/io/dir/renameat"))
        return -1;
    NEXT(int, "renameat", int, const char*, int, const char*);
    return next(olddirfd, oldpath, newdirfd, newpath);
}

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
              unsigned int flags) {
    if (Fails("posix/io/dir/renameat"))
        return -1;
    NEXT(int, "renameat2", int, const char*, int, const char*, unsigned int);
    return next(olddirfd, oldpath, newdirfd, newpath, flags);
}

int syncfs(int fd) {
    if (Fails("posix/io/sync/syncfs"))
        return -1;
    NEXT(int, "syncfs", int);
    return next(fd);
}
