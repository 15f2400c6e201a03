// Drop files for the readers' tests: lines written as a board writes them,
// and the report a reader gives when its file is missing.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The lines, each ended by CR LF.
std::string crlf_lines(const std::vector<std::string>& lines);

// Runs read (in a fresh DoorTest) with no usable drop file and checks that
// the door ended after showing message on the local screen alone and
// logging it with the door's title, date and time.
void expect_missing_file_report(const std::string& message, const std::function<void()>& read);
