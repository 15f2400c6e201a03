// The chat between the sysop and the caller (the sysop's Alt-C): both screens
// become a chat screen, each side's text in its own colour on both, until the
// sysop's ESC; then both show what they showed before and the door goes on.
#pragma once

namespace kestrel {

// The chat screen's title, on row 1 of both screens.
constexpr const char* CHAT_TITLE = "Chat with the sysop";

// Runs the chat to the sysop's ESC (or the loss of the sysop's keyboard).
// The caller's time does not run and the idle limit does not count while it
// lasts; a caller who hangs up ends the door as anywhere else. A caller
// without ANSI chats line by line and gets no screen back.
void sysop_chat();

} // namespace kestrel
