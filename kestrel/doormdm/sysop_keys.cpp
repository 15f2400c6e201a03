/*
 * Turns the sysop's Alt keys into actions on the running call: hanging up, moving the caller's
 * time limit, chatting or dumping the screen. act_on_sysop_key picks the action, and its result
 * tells whether the key was used up. The time keys change the shared door state, and every action
 * shows a short note.
 */
#include "kestrel/doormdm/internal/sysop_keys.h"
#include "kestrel/doormdm/internal/status_line.h"

#include "kestrel/doormdm/door_context.h"
#include "kestrel/doormdm/status_line.h"
#include "kestrel/platform/failures.h"
#include "kestrel/platform/internal/key_sequences.h"
#include "kestrel/platform/internal/process.h"
#include "kestrel/platform/internal/snapshot.h"
#include "kestrel/veldcom/door_lifecycle.h"
#include "kestrel/veldcom/internal/chat.h"
#include "kestrel/veldcom/internal/wait_rules.h"

namespace kestrel {

namespace {

// The caller's time moves by seconds; the line shows the new minutes at once.
void move_time_limit(std::int32_t seconds, const char* note)
{
    door.time_limit_end += seconds;
    // Recomputed from the moved limit at once, so the two agree before the note is shown.
    door.seconds_left = seconds_until_time_limit();
    show_status_note(note);
}

void write_snapshot()
{
    try {
        screen_dump_to(sysop_snapshot_path());
    } catch (const RuntimeError&) {
        show_status_note("NO SNAPSHOT");
        return;
    }
    show_status_note("SNAPSHOT");
}

void hang_up_caller()
{
    // The note comes first because the call ends inside hang_up.
    show_status_note("HANG UP");
    hang_up(); // its first pause ends the call, on every kind of line
}

} // namespace

bool act_on_sysop_key(const std::string& key)
{
    // An extended key is a zero byte followed by a scan code; typed characters and an empty string
    // are left unhandled.
    if (key.size() != 2 || key[0] != '\0')
        return false;
    switch (static_cast<unsigned char>(key[1])) {
    case SCAN_ALT_H:
        hang_up_caller();
        return true;
    case SCAN_ALT_U:
        move_time_limit(SYSOP_TIME_STEP_SECONDS, "+5 MIN");
        return true;
    case SCAN_ALT_D:
        move_time_limit(-SYSOP_TIME_STEP_SECONDS, "-5 MIN");
        return true;
    case SCAN_ALT_C:
        sysop_chat();
        show_status_note("CHAT OVER");
        return true;
    case SCAN_ALT_S:
        write_snapshot();
        return true;
    default:
        return false;
    }
}

std::string sysop_snapshot_path()
{
    const std::optional<std::string> named = process_env("KESTREL_SCREEN_DUMP");
    // A variable set to nothing counts as unset.
    if (named && !named->empty())
        return *named;
    return door.drop_file_directory + SYSOP_SNAPSHOT_FILE;
}

} // namespace kestrel
