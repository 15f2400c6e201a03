// The door's own serial/serial.h, with a function named as one of the
// library's (which lives in namespace kestrel).
#pragma once

int serial_open(int port);
