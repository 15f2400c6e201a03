// A door whose own folders are named like the library's (platform/,
// serial/) and whose own functions share names with the library's. It
// builds only when the prefix's include/ alone is on its include path and
// the library's names stay in namespace kestrel.
#include "platform/files.h"
#include "serial/serial.h"

#include <kestrel/door.h>

#include <string>

#if __has_include(<doormdm/door_run.h>) || __has_include(<veldcom/output.h>)
#error "the library's own folders are on the door's include path"
#endif

int main(int argc, char** argv)
{
    return kestrel::door_run(argc, argv, "OWN HEADERS 1.00", [] {
        kestrel::door_print(own_files_greeting() + std::to_string(serial_open(2)));
        kestrel::door_newline();
    });
}
