#include "kestrel/platform/file_items.h"

#include "kestrel/platform/failures.h"
#include "kestrel/platform/internal/file_handles.h"

namespace kestrel {

namespace {

void take_item_separator(OpenFile& file)
{
    if (file_peek_byte(file) == ',')
        ++file.next;
    else
        file_take_line_end(file);
}

bool is_item_end(char c)
{
    return c == ',' || file_is_line_end(c);
}

std::string quoted_item(OpenFile& file)
{
    ++file.next; // the opening quote
    // A missing closing quote ends the item at its line, so one stray quote
    // cannot swallow the items of the lines behind it.
    std::string item =
        file_take_until(file, [](char c) { return c == '"' || file_is_line_end(c); });
    if (file_peek_byte(file) == '"')
        ++file.next;
    file_take_until(file, is_item_end);
    take_item_separator(file);
    return item;
}

std::string plain_item(OpenFile& file)
{
    std::string item = file_take_until(file, is_item_end);
    take_item_separator(file);
    item.erase(item.find_last_not_of(' ') + 1);
    return item;
}

} // namespace

std::string file_read_item(FileHandle handle)
{
    OpenFile& file = file_opened(handle);
    if (file_text_at_end(file))
        raise_runtime_error(ERR_INPUT_PAST_END);
    file_take_until(file, [](char c) { return c != ' '; });
    return file_peek_byte(file) == '"' ? quoted_item(file) : plain_item(file);
}

} // namespace kestrel
