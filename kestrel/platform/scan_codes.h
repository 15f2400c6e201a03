// The PC keyboard's scan codes of its function, cursor and editing keys: the
// second byte of the two-character keys (NUL and the scan code) both
// keyboards give.
#pragma once

namespace kestrel {

constexpr unsigned char SCAN_F1 = 59; // F1-F10: 59-68
constexpr unsigned char SCAN_F11 = 133;
constexpr unsigned char SCAN_F12 = 134;
constexpr unsigned char SCAN_HOME = 71;
constexpr unsigned char SCAN_UP = 72;
constexpr unsigned char SCAN_PAGE_UP = 73;
constexpr unsigned char SCAN_LEFT = 75;
constexpr unsigned char SCAN_RIGHT = 77;
constexpr unsigned char SCAN_END = 79;
constexpr unsigned char SCAN_DOWN = 80;
constexpr unsigned char SCAN_PAGE_DOWN = 81;
constexpr unsigned char SCAN_INSERT = 82;
constexpr unsigned char SCAN_DELETE = 83;

} // namespace kestrel
