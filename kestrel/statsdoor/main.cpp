/*
 * Passes the command line to kestrel_main and returns its result as the exit status.
 */
#include "kestrel/statsdoor/startup.h"

int main(int argc, char** argv)
{
    return kestrel_main(argc, argv);
}
