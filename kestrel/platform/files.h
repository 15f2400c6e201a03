// Files as the door's run-time saw them, one header for all of it: numbered
// handles with lines and records (file_handles.h), comma items
// (file_items.h), atomic replacement (file_replacement.h), case-insensitive
// lookup (file_lookup.h) and memory files (memory_files.h).
#pragma once

#include "kestrel/platform/file_handles.h"
#include "kestrel/platform/file_items.h"
#include "kestrel/platform/file_replacement.h"
