// kestrel-serve's configuration from any text: either settings or at least
// one mistake, each on a line of the text (or 0 for the whole file).
#include "serve/config.h"

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace kestrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const LoadedConfig loaded = parse_config(text, "fuzz.toml");
    if (loaded.config.has_value() == !loaded.errors.empty())
        std::abort();
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    for (const ConfigError& error : loaded.errors) {
        if (error.line < 0 || error.line > lines || error.message.empty())
            std::abort();
    }
    return 0;
}
