// Entry point: arguments are ignored; the run decides the outcome, exitStatus the status.
#include "console.hpp"
#include "extraction_run.hpp"

int main() {
    tavrelin::Console console;
    const tavrelin::Outcome outcome = tavrelin::runExtraction(console);
    console.holdOwnWindow();
    return tavrelin::exitStatus(outcome);
}
