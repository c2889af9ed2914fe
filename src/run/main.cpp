// Entry point: arguments are ignored; the run decides the outcome, exitStatus the status.
#include <iostream>

#include "extraction_run.hpp"

int main() {
    return tavrelin::exitStatus(tavrelin::runExtraction(std::cout, tavrelin::consoleBoxStyle()));
}
