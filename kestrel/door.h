// The KESTREL door library in one header, for doors built outside this tree:
//
//   #include <kestrel/door.h>
//
//   using namespace kestrel;
//
//   int main(int argc, char** argv)
//   {
//       return door_run(argc, argv, "MY DOOR 1.00", [] {
//           door_print(COLOUR_YELLOW + "Hello, " + door.user_name.trimmed() + COLOUR_GREY);
//           door_newline();
//           if (field_input("", "Leave now (Y/N)?", SINGLE_KEY, "YN") == "N")
//               press_any_key();
//       });
//   }
//
// Build with `g++ -std=c++20 door.cpp $(pkg-config --cflags --libs kestrel)`
// or, in CMake, find_package(Kestrel) and link Kestrel::door. Each operation
// is described at its declaration in the headers below; docs/door-authors.md
// (installed with the examples) is the guide.
#pragma once

// Under an older standard the library's headers would fail deep inside;
// this says why, once, and includes none of them.
#if __cplusplus < 202002L
#error "The KESTREL door library needs C++20: compile with -std=c++20 (CMake: link Kestrel::door)"
#else

#include "kestrel/doormdm/chain_txt.h"
#include "kestrel/doormdm/door32_sys.h"
#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/door_run.h"
#include "kestrel/doormdm/door_sys.h"
#include "kestrel/doormdm/dorinfo.h"
#include "kestrel/doormdm/drop_file_choice.h"
#include "kestrel/doormdm/field_input.h"
#include "kestrel/doormdm/status_line.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/files.h"
#include "kestrel/veldcom/ansi.h"
#include "kestrel/veldcom/caller_line.h"
#include "kestrel/veldcom/colour_codes.h"
#include "kestrel/veldcom/colour_names.h"
#include "kestrel/veldcom/door_end.h"
#include "kestrel/veldcom/door_lifecycle.h"
#include "kestrel/veldcom/door_log.h"
#include "kestrel/veldcom/error_log.h"
#include "kestrel/veldcom/file_services.h"
#include "kestrel/veldcom/formatted_text.h"
#include "kestrel/veldcom/key_prompt.h"
#include "kestrel/veldcom/key_waits.h"
#include "kestrel/veldcom/keys.h"
#include "kestrel/veldcom/line_input.h"
#include "kestrel/veldcom/local_ansi.h"
#include "kestrel/veldcom/menus.h"
#include "kestrel/veldcom/message_editor.h"
#include "kestrel/veldcom/numbers.h"
#include "kestrel/veldcom/output.h"
#include "kestrel/veldcom/terminal_query.h"
#include "kestrel/veldcom/text_colour.h"
#include "kestrel/veldcom/text_file.h"
#include "kestrel/veldcom/text_services.h"
#include "kestrel/veldcom/windows.h"

#endif
