// What every fuzz target does around one input: the door's state put back to
// its start, the input handed over, and the ways the door ends taken as the
// normal ends they are. Anything else that escapes (a crash, a sanitizer
// report, another exception) is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class FuzzedDataProvider;

// The input as a text of the door (code page 437 bytes).
std::string fuzz_bytes(const std::uint8_t* data, std::size_t size);

// Runs body on a fresh door state in a scratch working directory (made once
// per process), so whatever the door writes (DEBUG.MUL, STATDAT.NET) lands
// there. DoorEnd and RuntimeError end body normally.
void fuzz_one_input(const std::function<void()>& body);

// A finding the sanitizers cannot see: a rule the door must keep was broken.
void fuzz_require(bool kept, const char* rule);

// The rest of the input cut into pieces of random lengths, and the same bytes
// whole: for parsers whose result must not depend on how the bytes arrive.
struct CutInput {
    std::vector<std::string> pieces;
    std::string whole;
};
CutInput fuzz_cut_input(FuzzedDataProvider& input);
