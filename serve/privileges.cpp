/*
 * Readies the state folder and moves a server started as root onto the configured user and group.
 * Each failed step throws, so a return means the effective user is not root and the folder is in
 * place. The order is fixed: names are looked up first, the folder is handed over while root can
 * still chown, and only then is root dropped.
 */
#include "serve/privileges.h"

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel {

namespace {

[[noreturn]] void refuse(const std::string& why)
{
    throw std::runtime_error(why);
}

void make_state_folder(const std::string& folder, uid_t user, gid_t group)
{
    // A folder left by an earlier run will do; anything else of that name is caught by lstat,
    // which does not follow a symbolic link.
    if (mkdir(folder.c_str(), 0750) != 0 && errno != EEXIST)
        refuse("cannot make the state folder " + folder + ": " + std::strerror(errno));
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        refuse("the state folder " + folder + " is not a folder");
    if (geteuid() == 0 && status.st_uid != user && chown(folder.c_str(), user, group) != 0)
        refuse("cannot give the state folder " + folder +
               " to the doors' user: " + std::strerror(errno));
}

} // namespace

void become_door_user(const ServerConfig& config)
{
    if (geteuid() != 0) {
        const passwd* self = getpwuid(geteuid());
        // Without root no change of user is possible, so a configured user must already be the one
        // running.
        if (!config.user.empty() && (self == nullptr || config.user != self->pw_name))
            refuse("user = \"" + config.user + "\" needs the server started as root; it runs as " +
                   (self != nullptr ? self->pw_name : std::to_string(geteuid())));
        make_state_folder(config.state_folder, geteuid(), getegid());
        return;
    }
    if (config.user.empty())
        refuse("started as root without user = in [server]: doors are never run as root");
    const passwd* user = getpwnam(config.user.c_str());
    if (user == nullptr)
        refuse("no user \"" + config.user + "\" on this system");
    gid_t group = user->pw_gid;
    if (!config.group.empty()) {
        const struct group* entry = getgrnam(config.group.c_str());
        if (entry == nullptr)
            refuse("no group \"" + config.group + "\" on this system");
        group = entry->gr_gid;
    }
    if (user->pw_uid == 0 || group == 0)
        refuse("user and group must not be root's: doors are never run as root");
    const uid_t uid = user->pw_uid;
    make_state_folder(config.state_folder, uid, group);
    // The groups go before setuid, since the process may not change them once its user is no
    // longer root.
    if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(uid) != 0)
        refuse("cannot become " + config.user + ": " + std::strerror(errno));
    // Taking root back has to fail; success would mean the change of user was not final.
    if (setuid(0) == 0)
        refuse("root could be taken back after becoming " + config.user);
}

} // namespace kestrel
