// Entry point: arguments are ignored; the run decides the outcome, exitStatus the status.
#include "console/console.hpp"
#include "files/game_directory.hpp"
#include "files/interrupt.hpp"
#include "run/extraction_run.hpp"

int main() {
    tavrelin::openClosedStandardStreams();
    tavrelin::interrupt::install();
    tavrelin::Console console;
    tavrelin::ExtractionRun run([&console](std::string_view text) { console.write(text); }, console.language());
    const tavrelin::Outcome outcome = tavrelin::runInGameDirectory(
        run, [&console](std::string_view text) { console.complain(text); }, console.errorsOnScreen());
    console.holdOwnWindow();
    return tavrelin::exitStatus(outcome);
}
