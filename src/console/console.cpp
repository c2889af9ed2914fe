// What every platform's console does alike: a complaint on a line of its own, and where the line stands.
#include "console/console.hpp"

namespace tavrelin {

std::string Console::onLineOfItsOwn(std::string_view text) {
    std::string line;
    if (sharedWithErrors_ && midLine_) {
        midLine_ = false;
        line += '\n';
    }
    line += text;
    return line;
}

void Console::write(std::string_view text) {
    midLine_ = text.empty() ? midLine_ : text.back() != '\n';
    writeOutput(text);
}

void Console::complain(std::string_view text) {
    writeErrors(onLineOfItsOwn(text));
}

}  // namespace tavrelin
