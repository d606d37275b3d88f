#include "engine/base/TemporaryOutput.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace kavel {

namespace {

constexpr const char* WriterMark = ".kavel-";
constexpr const char* PartSuffix = ".part";
// The programs whose temporary files these are start their names with it.
constexpr const char* ProgramPrefix = "kavel";
constexpr const char* PassLogMark = "kavel-passlog-";
constexpr size_t PassLogRandomPart = 6;  // mkdtemp's "XXXXXX"

std::string FolderOf(const std::string& fileName) {
    const size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

std::string BareName(const std::string& fileName) {
    const size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

long NameLimit(const std::string& folder) {
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? limit : NAME_MAX;
}

// The first bytes of text, no more than limit, ending on a whole UTF-8 character.
std::string CutToBytes(const std::string& text, size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

bool AllDigits(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Takes the final name with a link of its own, then lets the temporary file go.
int LinkAndUnlink(const std::string& temporary, const std::string& finalName) {
    if (::link(temporary.c_str(), finalName.c_str()) != 0) {
        return errno;
    }
    ::unlink(temporary.c_str());
    return 0;
}

// For file systems without hard links: the final name is taken first with an empty file of
// our own, which the rename then replaces; nothing of anyone else's is ever replaced.
int ReserveAndRename(const std::string& temporary, const std::string& finalName) {
    const int placeholder =
        ::open(finalName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (placeholder < 0) {
        return errno;
    }
    ::close(placeholder);
    if (::rename(temporary.c_str(), finalName.c_str()) != 0) {
        const int error = errno;
        ::unlink(finalName.c_str());
        return error;
    }
    return 0;
}

// The start time of process pid (clock ticks after boot, from its stat line); 0 when it cannot
// be read, with errno ENOENT when there is no such process.
unsigned long long ProcessStartTime(long pid) {
    const int descriptor =
        ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return 0;
    }
    char buffer[1024];
    const ssize_t length = ::read(descriptor, buffer, sizeof buffer - 1);
    ::close(descriptor);
    errno = EINVAL;
    if (length <= 0) {
        return 0;
    }
    const std::string line(buffer, static_cast<size_t>(length));
    // The program's name, in parentheses, may hold blanks and parentheses itself.
    const size_t end = line.rfind(')');
    if (end == std::string::npos) {
        return 0;
    }
    // The state is the stat line's third field and the start time its twenty-second.
    std::istringstream fields(line.substr(end + 1));
    std::string field;
    int number = 2;
    while (number < 22 && (fields >> field)) {
        ++number;
    }
    if (number != 22 || !AllDigits(field)) {
        return 0;
    }
    return std::strtoull(field.c_str(), nullptr, 10);
}

// "<pid>-<start>-XXXXXX" after the mark; false for any other name.
bool ParsePassLogFolder(const std::string& name, long& pid, unsigned long long& start) {
    if (name.rfind(PassLogMark, 0) != 0) {
        return false;
    }
    const std::string rest = name.substr(std::strlen(PassLogMark));
    const size_t first = rest.find('-');
    const size_t second = first == std::string::npos ? first : rest.find('-', first + 1);
    if (second == std::string::npos || rest.size() != second + 1 + PassLogRandomPart) {
        return false;
    }
    const std::string number = rest.substr(0, first);
    const std::string started = rest.substr(first + 1, second - first - 1);
    if (!AllDigits(number) || number.size() > 9 || !AllDigits(started) || started.size() > 19) {
        return false;
    }
    pid = std::strtol(number.c_str(), nullptr, 10);
    start = std::strtoull(started.c_str(), nullptr, 10);
    return pid > 0;
}

// Whether the process that made a pass-log folder may still run.
bool PassLogWriterMayRun(long pid, unsigned long long start) {
    if (pid == static_cast<long>(::getpid())) {
        return true;
    }
    struct stat info {};
    if (::stat("/proc/self", &info) != 0) {
        return true;
    }
    errno = 0;
    const unsigned long long running = ProcessStartTime(pid);
    if (running == 0) {
        return errno != ENOENT;
    }
    // A folder made where the start time could not be read is told by the number alone.
    return start == 0 || running == start;
}

}  // namespace

std::string TemporaryOutputName(const std::string& fileName, int attempt) {
    std::string tail = WriterMark + std::to_string(::getpid());
    if (attempt > 0) {
        tail += "-" + std::to_string(attempt);
    }
    tail += PartSuffix;
    const std::string folder = FolderOf(fileName);
    const size_t limit = static_cast<size_t>(NameLimit(folder));
    const size_t room = limit > tail.size() + 1 ? limit - tail.size() - 1 : 0;
    return folder + "." + CutToBytes(BareName(fileName), room) + tail;
}

long TemporaryOutputWriter(const std::string& name) {
    if (name.size() < 2 || name[0] != '.' || !EndsWith(name, PartSuffix)) {
        return -1;
    }
    const std::string body = name.substr(0, name.size() - std::strlen(PartSuffix));
    const size_t mark = body.rfind(WriterMark);
    if (mark == std::string::npos || mark == 0) {
        return -1;
    }
    std::string writer = body.substr(mark + std::strlen(WriterMark));
    // "<pid>" or "<pid>-<attempt>"
    const size_t dash = writer.find('-');
    if (dash != std::string::npos) {
        if (!AllDigits(writer.substr(dash + 1))) {
            return -1;
        }
        writer.resize(dash);
    }
    if (!AllDigits(writer) || writer.size() > 9) {
        return -1;
    }
    const long pid = std::strtol(writer.c_str(), nullptr, 10);
    return pid > 0 ? pid : -1;
}

int NameFinishedOutput(const std::string& temporary, const std::string& finalName) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, finalName.c_str(), RENAME_NOREPLACE) ==
        0) {
        return 0;
    }
    const int error = errno;
    // Only a file system that cannot rename this way takes the other roads.
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP) {
        return error;
    }
    const int linked = LinkAndUnlink(temporary, finalName);
    if (linked != EPERM && linked != ENOTSUP && linked != EOPNOTSUPP) {
        return linked;
    }
    return ReserveAndRename(temporary, finalName);
}

bool OutputWriterMayRun(long pid) {
    if (pid <= 0) {
        return false;
    }
    if (pid == static_cast<long>(::getpid())) {
        return true;
    }
    struct stat info {};
    // Without a process file system nothing can be told, so every file stays.
    if (::stat("/proc/self", &info) != 0) {
        return true;
    }
    const std::string process = "/proc/" + std::to_string(pid);
    if (::stat(process.c_str(), &info) != 0) {
        return errno != ENOENT;
    }
    char target[PATH_MAX];
    const ssize_t length = ::readlink((process + "/exe").c_str(), target, sizeof target - 1);
    if (length < 0) {
        // Another user's process cannot be looked at: it may be ours. A process without a
        // program (a kernel thread, one that has just ended) writes nothing.
        return errno == EACCES || errno == EPERM;
    }
    target[length] = '\0';
    // The program may have been replaced since it started (" (deleted)"); its name stays.
    return BareName(target).rfind(ProgramPrefix, 0) == 0;
}

std::vector<std::string> RemoveAbandonedOutputs(const std::string& folder) {
    std::vector<std::string> removed;
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) {
        return removed;
    }
    const std::string prefix = EndsWith(folder, "/") ? folder : folder + "/";
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        const long writer = TemporaryOutputWriter(name);
        if (writer < 0 || OutputWriterMayRun(writer)) {
            continue;
        }
        const std::string path = prefix + name;
        struct stat info {};
        // Only files: a folder or a link that happens to be named so is left alone.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        if (::unlink(path.c_str()) == 0) {
            removed.push_back(path);
        }
    }
    ::closedir(directory);
    return removed;
}

std::string PassLogParentFolder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    return error ? std::string("/tmp") : folder.string();
}

std::string PassLogFolderTemplate(const std::string& parent) {
    const long pid = static_cast<long>(::getpid());
    return (EndsWith(parent, "/") ? parent : parent + "/") + PassLogMark + std::to_string(pid) +
           "-" + std::to_string(ProcessStartTime(pid)) + "-" + std::string(PassLogRandomPart, 'X');
}

std::vector<std::string> RemoveAbandonedPassLogFolders(const std::string& parent) {
    std::vector<std::string> removed;
    DIR* directory = ::opendir(parent.c_str());
    if (directory == nullptr) {
        return removed;
    }
    const std::string prefix = EndsWith(parent, "/") ? parent : parent + "/";
    std::vector<std::string> abandoned;
    while (const dirent* entry = ::readdir(directory)) {
        long pid = 0;
        unsigned long long start = 0;
        if (ParsePassLogFolder(entry->d_name, pid, start) && !PassLogWriterMayRun(pid, start)) {
            abandoned.push_back(prefix + entry->d_name);
        }
    }
    ::closedir(directory);
    for (const std::string& path : abandoned) {
        struct stat info {};
        // A folder of this user's only: not a link named so, nor someone else's folder.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::geteuid()) {
            continue;
        }
        std::error_code error;
        std::filesystem::remove_all(path, error);
        if (!error) {
            removed.push_back(path);
        }
    }
    return removed;
}

}  // namespace kavel
