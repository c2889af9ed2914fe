// MemorySink: missions kept in memory, for the splitter's tests and the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "split/mission_sink.hpp"

namespace tavrelin::test {

// Complete missions in `missions`, in order; the one being written in `open`. With
// `failAtBegin` set to a mission number, beginning that mission fails, as a file that
// cannot be created does.
class MemorySink final : public MissionSink {
public:
    std::vector<std::string> missions;
    std::vector<std::string> names;
    std::optional<std::string> open;
    std::uint64_t failAtBegin = 0;

    std::error_code begin(std::uint64_t number, const std::string& name) override {
        if (number == failAtBegin) {
            return std::make_error_code(std::errc::permission_denied);
        }
        names.push_back(name);
        open.emplace();
        return {};
    }
    std::error_code write(const std::uint8_t* data, std::size_t size) override {
        if (!open) {
            return std::make_error_code(std::errc::bad_file_descriptor);
        }
        open->append(reinterpret_cast<const char*>(data), size);
        return {};
    }
    std::error_code commit() override {
        if (!open) {
            return std::make_error_code(std::errc::bad_file_descriptor);
        }
        missions.push_back(std::move(*open));
        open.reset();
        return {};
    }
    void discard() override { open.reset(); }
};

}  // namespace tavrelin::test
