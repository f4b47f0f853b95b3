#include "replacing_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirzobaltek::render {
namespace {

// The mode a newly created file would get, or the one the file being replaced has.
mode_t modeFor(const std::string& destination) {
    struct stat st {};
    if (::stat(destination.c_str(), &st) == 0) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

ReplacingFile::~ReplacingFile() {
    discard();
}

std::string ReplacingFile::failure(int err) const {
    return "cannot write '" + destination_ + "': " + std::strerror(err);
}

bool ReplacingFile::create(const std::string& destination, std::string& error) {
    discard();
    destination_ = destination;
    // Through a symbolic link, the file it points to is replaced and the link kept.
    target_ = destination;
    struct stat st {};
    if (::lstat(destination.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(destination.c_str(), nullptr)) {
            target_ = real;
            std::free(real);
        }
    }
    // Only a regular file is renamed over: never a folder, a device or a pipe.
    if (::stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? failure(EISDIR)
                                    : "cannot write '" + destination + "': not a regular file";
        return false;
    }
    // A hidden name in the same folder, so that the rename stays on one file system.
    const size_t slash = target_.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string pattern = folder + "." + name + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = ::mkstemp(buf.data());
    if (fd < 0) {
        error = failure(errno);
        return false;
    }
    tempPath_ = buf.data();
    fd_ = fd;
    if (::fchmod(fd_, modeFor(target_)) != 0) {
        error = failure(errno);
        discard();
        return false;
    }
    return true;
}

bool ReplacingFile::commit(std::string& error) {
    if (tempPath_.empty()) {
        error = failure(EBADF);
        return false;
    }
    if (fd_ >= 0) {
        const int rc = ::close(fd_);
        fd_ = -1;
        if (rc != 0) {
            error = failure(errno);
            discard();
            return false;
        }
    }
    if (std::rename(tempPath_.c_str(), target_.c_str()) != 0) {
        error = failure(errno);
        discard();
        return false;
    }
    tempPath_.clear();
    return true;
}

void ReplacingFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
}

} // namespace mirzobaltek::render
