#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kalo_tool {

namespace {

std::string folder_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symlinks from `path` to the file they name, which may not exist
// yet. False on a loop or an unreadable link.
bool final_target(const std::string &path, std::string *target) {
    std::string at = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat status;
        if (lstat(at.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            *target = at;
            return true;
        }
        std::vector<char> link(PATH_MAX + 1);
        const ssize_t n = readlink(at.c_str(), link.data(), PATH_MAX);
        if (n < 0) return false;
        const std::string next(link.data(), static_cast<size_t>(n));
        at = next[0] == '/' ? next : folder_of(at) + "/" + next;
    }
    errno = ELOOP;
    return false;
}

mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool OutputFile::open(const std::string &name, std::string *error) {
    name_ = name;
    auto failed = [&](const std::string &why) {
        *error = name + ": " + why;
        return false;
    };
    if (name == "-") {
        const int fd = dup(STDOUT_FILENO);
        file_ = fd < 0 ? nullptr : fdopen(fd, "wb");
        if (file_ == nullptr) {
            if (fd >= 0) close(fd);
            return failed(std::strerror(errno));
        }
        return true;
    }
    // What the name leads to, through any links: a regular file is replaced
    // by way of its real path; anything else is written in place.
    struct stat status;
    const bool exists = stat(name.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) return failed(std::strerror(errno));
    if (exists && S_ISDIR(status.st_mode)) return failed("is a folder");
    if (exists && !S_ISREG(status.st_mode)) {
        // A device, a FIFO, a pipe (/dev/stdout): never replaced.
        const int fd = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        file_ = fd < 0 ? nullptr : fdopen(fd, "wb");
        if (file_ == nullptr) {
            if (fd >= 0) close(fd);
            return failed(std::strerror(errno));
        }
        return true;
    }
    if (exists) {
        char *real = realpath(name.c_str(), nullptr);
        if (real == nullptr) return failed(std::strerror(errno));
        target_ = real;
        std::free(real);
    } else if (!final_target(name, &target_)) {  // a new file, or one a dangling link names
        return failed(std::strerror(errno));
    }
    std::string pattern = folder_of(target_) + "/." + base_of(target_) + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkstemp creates the file exclusively (O_EXCL): a link planted under
    // the name is never followed.
    const int fd = mkstemp(buffer.data());
    if (fd < 0) return failed(std::strerror(errno));
    temporary_ = buffer.data();
    if (exists) {
        if (fchown(fd, status.st_uid, status.st_gid) != 0) {
            // Only the owner's and the group's ids may stay another's; the
            // permissions below are what matter.
        }
    }
    if (fchmod(fd, exists ? (status.st_mode & 07777) : new_file_mode()) != 0 ||
        (file_ = fdopen(fd, "wb")) == nullptr) {
        const int saved = errno;
        close(fd);
        unlink(temporary_.c_str());
        temporary_.clear();
        return failed(std::strerror(saved));
    }
    return true;
}

bool OutputFile::commit(std::string *error) {
    if (file_ == nullptr) {
        *error = name_ + ": not open";
        return false;
    }
    bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    int saved = errno;
    if (ok && !temporary_.empty() && fsync(fileno(file_)) != 0) ok = false, saved = errno;
    if (std::fclose(file_) != 0 && ok) ok = false, saved = errno;
    file_ = nullptr;
    if (ok && !temporary_.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0) ok = false, saved = errno;
    if (!ok) {
        *error = name_ + ": " + std::strerror(saved != 0 ? saved : EIO);
        if (!temporary_.empty()) unlink(temporary_.c_str());
    }
    temporary_.clear();
    return ok;
}

void OutputFile::abandon() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}

bool page_output_name(const std::string &pattern, size_t page, std::string *name) {
    name->clear();
    bool numbered = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            name->push_back(pattern[i]);
        } else if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            name->push_back('%');
            ++i;
        } else if (i + 1 < pattern.size() && pattern[i + 1] == 'd') {
            *name += std::to_string(page);
            numbered = true;
            ++i;
        } else {
            return false;
        }
    }
    return numbered;
}

}  // namespace kalo_tool
