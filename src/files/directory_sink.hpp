// DirectorySink: the console tool's missions, each a MissionFile in one directory.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "files/mission_file.hpp"
#include "split/mission_sink.hpp"

namespace tavrelin {

class DirectorySink final : public MissionSink {
public:
    // An empty path means the current directory.
    explicit DirectorySink(std::filesystem::path directory) : directory_(std::move(directory)) {}

    std::error_code begin(std::uint64_t /*number*/, const std::string& name) override {
        return file_.create(directory_ / name);
    }
    std::error_code write(const std::uint8_t* data, std::size_t size) override { return file_.write(data, size); }
    std::error_code commit() override { return file_.commit(); }
    void discard() override { file_.discard(); }

private:
    std::filesystem::path directory_;
    MissionFile file_;
};

}  // namespace tavrelin
