/*
 * Finds the file a name means when its case differs on disk, and tells whether two names reach one
 * file. The directory is scanned only when the name as given does not exist. file_same sends both
 * names through that lookup first.
 */
#include "kestrel/platform/internal/file_lookup.h"
#include "kestrel/platform/internal/file_handles.h"

#include "kestrel/platform/internal/text_case.h"

#include <cerrno>

#include <dirent.h>
#include <sys/stat.h>

namespace kestrel {

namespace {

bool same_ignoring_case(const std::string& a, const std::string& b)
{
    return upper_cased(a) == upper_cased(b);
}

} // namespace

std::string file_lookup(const std::string& name)
{
    struct stat status;
    // Any failure but ENOENT returns the name unchanged, leaving the caller's own call to report
    // it.
    if (name.empty() || ::stat(name.c_str(), &status) == 0 || errno != ENOENT)
        return name;
    // DATA/Chain.txt splits into DATA/ and Chain.txt; only the last part is matched without regard
    // to case.
    const std::size_t slash = name.rfind('/');
    const std::string prefix = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    const std::string wanted = name.substr(prefix.size());
    DIR* directory = ::opendir(prefix.empty() ? "." : prefix.c_str());
    if (directory == nullptr)
        return name;
    // Of several variants the first in byte order wins, so every run picks
    // the same one.
    std::string variant;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string candidate = entry->d_name;
        if (same_ignoring_case(candidate, wanted) && (variant.empty() || candidate < variant))
            variant = candidate;
    }
    ::closedir(directory);
    return variant.empty() ? name : prefix + variant;
}

bool file_same(const std::string& name, const std::string& other)
{
    struct stat first;
    struct stat second;
    // Device and inode together identify a file, so two links to it count as the same; a missing
    // file equals nothing.
    return ::stat(file_lookup(name).c_str(), &first) == 0 &&
           ::stat(file_lookup(other).c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

} // namespace kestrel
