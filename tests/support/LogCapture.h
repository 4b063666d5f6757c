// Collects the engine log lines written while it lives.
#pragma once

#include "engine/base/Log.h"

#include <mutex>
#include <string>
#include <vector>

namespace quarnel_test {

class LogCapture {
public:
    LogCapture()
    {
        id_ = engine::addLogSink([this](int, const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~LogCapture() { engine::removeLogSink(id_); }

    // Whether a line starting with `prefix` was written (lines may come from worker threads).
    bool has(const std::string& prefix) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& line : lines_)
            if (line.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }

    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    int id_;
};

} // namespace quarnel_test
