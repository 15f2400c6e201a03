// ANSI screens on the local screen: lines through local_ansi_print, the
// status line shown or not. A shown status line is never written over.
#include "fuzz/fuzz_support.h"
#include "kestrel/doormdm/door_context.h"
#include "kestrel/platform/internal/screen.h"
#include "kestrel/veldcom/local_ansi.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>

using namespace kestrel;

namespace {

using Row = std::array<ScreenCell, SCREEN_COLUMNS>;

Row status_row()
{
    Row row;
    for (int column = 1; column <= SCREEN_COLUMNS; ++column)
        row[static_cast<std::size_t>(column - 1)] = screen_cell(SCREEN_ROWS, column);
    return row;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool status_line = input.ConsumeBool();
    fuzz_one_input([&] {
        door.status_line_on = status_line ? FLAG_ON : FLAG_OFF;
        if (status_line) {
            screen_set_window(1, SCREEN_ROWS - 1);
            screen_set_colour(14, 1);
            screen_put_cells(SCREEN_ROWS, 1, "Status line");
        }
        const Row before = status_row();
        // Lines of any length, as a file's items reach the interpreter.
        while (input.remaining_bytes() > 0)
            local_ansi_print(input.ConsumeRandomLengthString());
        fuzz_require(!status_line || status_row() == before, "the status line stays intact");
        fuzz_require(screen_cursor_row() >= 1 && screen_cursor_row() <= (status_line ? 24 : 25) &&
                         screen_cursor_column() >= 1 && screen_cursor_column() <= SCREEN_COLUMNS,
                     "the cursor stays on the print window");
    });
    return 0;
}
