// Whether the tests run under AddressSanitizer (the sanitizer build), whose
// shadow memory, red zones and quarantine make a process's memory figures say
// nothing about the code.
#pragma once

namespace kestrel {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UNDER_ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool UNDER_ADDRESS_SANITIZER = true;
#else
constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif
#else
constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif

} // namespace kestrel
