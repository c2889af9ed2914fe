// MissionSink: where the splitter's missions go, one at a time, from their first byte to their end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace tavrelin {

// What stopped a run: the first error, and the mission file it came from ("almap03.alm"), or
// no name for the input.
struct Failure {
    std::string file;
    std::error_code error;
};

// The splitter begins a mission, writes its bytes in order, and then either commits it (the
// mission is complete) or discards it (the run failed part way). Errors are returned, and
// after one the splitter stops.
class MissionSink {
public:
    MissionSink() = default;
    virtual ~MissionSink() = default;
    MissionSink(const MissionSink&) = delete;
    MissionSink& operator=(const MissionSink&) = delete;

    // Begins the next mission, with its file name ("almap01.alm", ...).
    virtual std::error_code begin(const std::string& name) = 0;
    virtual std::error_code write(const std::uint8_t* data, std::size_t size) = 0;
    virtual std::error_code commit() = 0;
    virtual void discard() = 0;
};

}  // namespace tavrelin
