// kestrel-run --suite DIR: every script in a folder, each with the options
// its header gives, its screens compared with the expected files beside it.
#pragma once

#include <filesystem>

namespace kestrel {

// Runs DIR/*.script in name order, each as kestrel-run would with its
// "#:" options ({suite} there is DIR's path) and --script, in a fresh empty
// working directory (the door's folder, shared by its callers); compares
// the last screen with NAME.screen and, where there is one, its colours
// with NAME.colours. Prints one line per script and "N passed, M failed";
// with update writes the expected files from the run and names each one
// changed. Returns 0 when all passed, 1 otherwise.
int run_suite(const std::filesystem::path& directory, bool update);

} // namespace kestrel
