// Small services over the output pipeline: boxes, erasing and rainbow text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

constexpr std::int16_t RAINBOW_FIRST = 9;
constexpr std::int16_t RAINBOW_LAST = 15;

void draw_box(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right,
              std::int16_t foreground, std::int16_t background);
void erase_back(std::int16_t count);
void door_print_rainbow(std::string_view text, std::int16_t& foreground, std::int16_t background);
void door_print_rainbow(std::string_view text, const std::int16_t& foreground,
                        std::int16_t background);

} // namespace kestrel
