// DirectorySink: the console tool's missions, each a MissionFile in one directory.
#pragma once

#include <string>

#include "files/mission_file.hpp"
#include "files/output_directory.hpp"
#include "split/mission_sink.hpp"

namespace tavrelin {

class DirectorySink final : public MissionSink {
public:
    // `directory` must outlive the sink.
    explicit DirectorySink(const OutputDirectory& directory) : directory_(directory) {}

    std::error_code begin(const std::string& name) override { return file_.create(directory_, name); }
    std::error_code write(const std::uint8_t* data, std::size_t size) override { return file_.write(data, size); }
    std::error_code commit() override { return file_.commit(); }
    void discard() override { file_.discard(); }

private:
    const OutputDirectory& directory_;
    MissionFile file_;
};

}  // namespace tavrelin
