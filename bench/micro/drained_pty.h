// A pseudo-terminal whose far side reads and throws away everything, as a
// caller or a sysop terminal that keeps up with the door.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace kestrel {

class DrainedPty {
public:
    DrainedPty();
    ~DrainedPty();
    DrainedPty(const DrainedPty&) = delete;
    DrainedPty& operator=(const DrainedPty&) = delete;

    // The device the door opens, /dev/pts/N.
    const std::string& name() const { return name_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

} // namespace kestrel
