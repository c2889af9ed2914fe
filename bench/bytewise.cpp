// Benchmark baseline: the splitter fed one byte at a time from std::istream::get.
//
//   bytewise INPUT OUTPUT_DIR
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "files/directory_sink.hpp"
#include "split/mission_splitter.hpp"

// Passes the input to the splitter with one feed() call per byte, the missions going to files
// through DirectorySink; status 2 means wrong arguments, 1 a failed open, read or write.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: bytewise INPUT OUTPUT_DIR\n", stderr);
        return 2;
    }
    std::ifstream input(argv[1], std::ios::in | std::ios::binary);
    std::error_code ec;
    std::filesystem::create_directory(argv[2], ec);
    if (!input) {
        return 1;
    }
    tavrelin::OutputDirectory output;
    if (output.open(argv[2])) {
        return 1;
    }
    tavrelin::DirectorySink sink(output);
    tavrelin::MissionSplitter splitter(sink);
    for (int c; (c = input.get()) != std::char_traits<char>::eof();) {
        if (!splitter.feed(static_cast<std::uint8_t>(c))) {
            return 1;
        }
    }
    // A read error ends the loop just as end of input does; bad() tells them apart, and after a
    // read error close() is not called.
    return !input.bad() && splitter.close() ? 0 : 1;
}
