/*
 * Adds the user and system time that getrusage reports for the whole process, its threads
 * included, as seconds.
 */
#include "support/processor_use.h"

#include <sys/resource.h>

namespace kestrel {

double processor_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace kestrel
