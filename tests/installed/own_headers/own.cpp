/*
 * Gives the door a fixed greeting and hands a port number back unchanged.
 */
#include "platform/files.h"
#include "serial/serial.h"

std::string own_files_greeting()
{
    return "The door's own files.h, port ";
}

int serial_open(int port)
{
    return port;
}
