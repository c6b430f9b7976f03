// SPDX-License-Identifier: BSD-2-Clause
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "signal_cleanup.h"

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

// The hidden temporary beside `target`, ".BASE.XXXXXX": the base is cut
// short (never inside a UTF-8 character) where the whole would be longer
// than the folder's longest name; the six random letters stay.
std::string temporary_pattern(const std::string &target) {
    const std::string folder = folder_of(target);
    std::string base = base_of(target);
    long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest <= 0) longest = NAME_MAX;
    const size_t added = std::strlen("..XXXXXX");
    const size_t room = static_cast<size_t>(longest) > added ? static_cast<size_t>(longest) - added : 0;
    if (base.size() > room) {
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
        base.resize(cut);
    }
    return folder + "/." + base + ".XXXXXX";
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
        *error = (name == "-" ? std::string("standard output") : name) + ": " + why;
        return false;
    };
    auto failed_errno = [&](int code) {
        if (code == ENOMEM) throw std::bad_alloc();
        return failed(std::strerror(code));
    };
    if (name == "-") {
        const int fd = dup(STDOUT_FILENO);
        file_ = fd < 0 ? nullptr : fdopen(fd, "wb");
        if (file_ == nullptr) {
            if (fd >= 0) close(fd);
            return failed_errno(errno);
        }
        return true;
    }
    // What the name leads to, through any links: a regular file is replaced
    // by way of its real path; anything else is written in place.
    struct stat status;
    const bool exists = stat(name.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) return failed_errno(errno);
    if (exists && S_ISDIR(status.st_mode)) return failed("is a folder");
    if (exists && !S_ISREG(status.st_mode)) {
        // A device, a FIFO, a pipe (/dev/stdout): never replaced.
        const int fd = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        file_ = fd < 0 ? nullptr : fdopen(fd, "wb");
        if (file_ == nullptr) {
            if (fd >= 0) close(fd);
            return failed_errno(errno);
        }
        return true;
    }
    if (exists) {
        char *real = realpath(name.c_str(), nullptr);
        if (real == nullptr) return failed_errno(errno);
        target_ = real;
        std::free(real);
    } else if (!final_target(name, &target_)) {  // a new file, or one a dangling link names
        return failed_errno(errno);
    }
    std::string temporary = temporary_pattern(target_);
    int fd = -1;
    {
        // Made and recorded with the signals held: a signal finds it recorded.
        const SignalsHeld held;
        // mkstemp creates the file exclusively (O_EXCL): a link planted under
        // the name is never followed.
        fd = mkstemp(temporary.data());
        if (fd < 0) return failed_errno(errno);
        try {
            token_ = remove_on_signal(temporary.c_str());
        } catch (const std::bad_alloc &) {
            close(fd);
            unlink(temporary.c_str());
            throw;
        }
        temporary_ = std::move(temporary);
    }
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
        remove_now(token_);
        temporary_.clear();
        return failed_errno(saved);
    }
    return true;
}

bool OutputFile::seekable() const {
    if (file_ == nullptr) return false;
    if (!temporary_.empty()) return true;
    struct stat status;
    const int fd = fileno(file_);
    const int flags = fcntl(fd, F_GETFL);
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && flags >= 0 && (flags & O_APPEND) == 0 &&
           lseek(fd, 0, SEEK_CUR) >= 0;
}

bool OutputFile::commit(std::string *error, size_t *written) {
    if (written != nullptr) *written = kNotRecorded;
    if (file_ == nullptr) {
        *error = name_ + ": not open";
        return false;
    }
    bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    int saved = errno;
    const bool replacing = !temporary_.empty();
    const off_t end = replacing ? ftello(file_) : -1;
    if (ok && replacing && fsync(fileno(file_)) != 0) ok = false, saved = errno;
    if (std::fclose(file_) != 0 && ok) ok = false, saved = errno;
    file_ = nullptr;
    if (ok && !temporary_.empty()) {
        // The target is recorded before it is there, with the signals held
        // from the rename to the temporary's record going: no moment has
        // the file unrecorded. Without memory for the record the temporary
        // stays, for abandon().
        const SignalsHeld held;
        const size_t target = written != nullptr ? remove_on_signal(target_.c_str()) : kNotRecorded;
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
            ok = false, saved = errno;
            if (target != kNotRecorded) forget_on_signal(target);
        } else {
            forget_on_signal(token_);
            temporary_.clear();
            if (written != nullptr) *written = target;
            if (end >= 0) placed_bytes_ = static_cast<uint64_t>(end);
        }
    }
    if (!ok) {
        abandon();
        if (saved == ENOMEM) throw std::bad_alloc();
        *error =
            (name_ == "-" ? std::string("standard output") : name_) + ": " + std::strerror(saved != 0 ? saved : EIO);
    }
    return ok;
}

void OutputFile::abandon() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        remove_now(token_);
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
