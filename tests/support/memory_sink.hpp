// MemorySink: missions kept in memory, for the splitter's tests and the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "split/mission_sink.hpp"

namespace tavrelin::test {

// A string's bytes, as the splitter takes them.
inline std::span<const std::uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Complete missions in `missions`, in order; the one being written in `open`. A fault makes
// one step of one mission fail, as a file that cannot be created, written or put in place
// does: a mission whose commit fails is not kept.
class MemorySink final : public MissionSink {
public:
    enum class Step { Begin, Write, Commit };
    struct Fault {
        // The mission it hits, counted from 1; 0 for none.
        std::uint64_t mission = 0;
        Step step = Step::Begin;
    };

    std::vector<std::string> missions;
    std::vector<std::string> names;
    std::optional<std::string> open;
    Fault fault;

    std::error_code begin(const std::string& name) override {
        ++begun_;
        if (hits(Step::Begin)) {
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
        if (hits(Step::Write)) {
            return std::make_error_code(std::errc::no_space_on_device);
        }
        open->append(reinterpret_cast<const char*>(data), size);
        return {};
    }
    std::error_code commit() override {
        if (!open) {
            return std::make_error_code(std::errc::bad_file_descriptor);
        }
        if (hits(Step::Commit)) {
            open.reset();
            return std::make_error_code(std::errc::io_error);
        }
        missions.push_back(std::move(*open));
        open.reset();
        return {};
    }
    void discard() override { open.reset(); }

    // How many missions were begun, the one whose begin failed included.
    std::uint64_t begun() const { return begun_; }

private:
    bool hits(Step step) const { return fault.mission == begun_ && fault.step == step; }

    std::uint64_t begun_ = 0;
};

}  // namespace tavrelin::test
