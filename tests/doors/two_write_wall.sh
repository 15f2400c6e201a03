#!/bin/sh
# A wall door of the tests' own, on a stdio line: it takes the caller's line
# and appends it to wall.txt (in the door's folder, shared by every node) in
# two writes, the caller's node first and then, after a pause, the text.
# Without LOCKED=1 nothing keeps two nodes apart: a second node writing in
# that pause splits the line.
printf 'Your line: '
IFS= read -r line
# "Saving..." once the first write is done, so a caller held until it shows
# writes in the pause and never before the first write.
append() {
    printf 'node%s: ' "$WWIV_INSTANCE" >> wall.txt
    printf '\r\nSaving...'
    sleep 0.5
    printf '%s\n' "$line" >> wall.txt
}
if [ "$LOCKED" = 1 ]; then
    exec 9>> wall.lock
    flock 9
    append
    flock -u 9
else
    append
fi
printf '\r\nSaved.\r\n'
sed 's/$/\r/' wall.txt
sleep 2
