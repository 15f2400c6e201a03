// The output route's own writers, for the library's modules: both screens in
// an order, the caller alone, and work on the screen model.
#pragma once

#include "kestrel/veldcom/output.h"

namespace kestrel {

// The colour change of the direct method for a pair, with ANSI on: the
// sequence to the caller (unless local), then the local colour.
void apply_colour_pair_direct(ColourPair pair);
// The same through CONS:: the sequence to both sides.
void apply_colour_pair_console(ColourPair pair);

// The writes every operation goes through. A piece is bytes that the
// caller's terminal and CONS: interpret alike, and on_model, the same effect
// carried out on the screen model. With CONS: on the local side a piece is
// print_console'd (a carrier test, CONS:, the caller); with the screen model
// on_model and the bytes to the caller come in the order the name says.
void write_local_then_caller(std::string_view bytes, const std::function<void()>& on_model);

void write_caller_then_local(std::string_view bytes, const std::function<void()>& on_model);

// bytes to the caller, unless nobody is on the line.
void send_to_caller(std::string_view bytes);

// What only the screen model has (its cursor, the status line): done when
// the local side is the model, left out with CONS:.
void on_screen_model(const std::function<void()>& action);

} // namespace kestrel
