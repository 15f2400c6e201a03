// The KESTREL door library in one header, for doors built outside this tree:
//
//   #include <kestrel/door.h>
//   int main(int argc, char** argv)
//   {
//       return door_run(argc, argv, "MY DOOR 1.00", [] {
//           door_print("Hello, " + door.user_name.str());
//           press_any_key();
//       });
//   }
//
// Build with `g++ -std=c++20 door.cpp $(pkg-config --cflags --libs kestrel)`
// or, in CMake, find_package(Kestrel) and link Kestrel::door.
#pragma once

#include "doormdm/chain_txt.h"
#include "doormdm/door32_sys.h"
#include "doormdm/door_context.h"
#include "doormdm/door_run.h"
#include "doormdm/door_sys.h"
#include "doormdm/dorinfo.h"
#include "doormdm/drop_file.h"
#include "doormdm/drop_file_choice.h"
#include "doormdm/field_input.h"
#include "doormdm/status_line.h"
#include "platform/clock.h"
#include "platform/failures.h"
#include "platform/process.h"
#include "veldcom/ansi.h"
#include "veldcom/error_log.h"
#include "veldcom/file_services.h"
#include "veldcom/key_prompt.h"
#include "veldcom/keys.h"
#include "veldcom/line_input.h"
#include "veldcom/local_ansi.h"
#include "veldcom/output.h"
#include "veldcom/port.h"
#include "veldcom/text_file.h"
#include "veldcom/text_services.h"
