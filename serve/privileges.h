// Who the doors run as: the configured unprivileged user and group. Started
// as root, the server becomes them once its listeners are bound; started as
// anyone else, it already is the doors' user.
#pragma once

#include "serve/config.h"

#include <string>

namespace kestrel {

// Makes the state folder (owned by the doors' user) and gives up root.
// Throws std::runtime_error saying why the doors could not run safely.
void become_door_user(const ServerConfig& config);

} // namespace kestrel
