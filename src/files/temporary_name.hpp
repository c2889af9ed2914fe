// The names a mission file is written under until it is complete, and which of them a sweep may remove.
#pragma once

#include <string>
#include <string_view>

namespace tavrelin {

// ".almap01.alm.part" for "almap01.alm": the name the run that holds the directory's lock
// writes the mission under.
std::string temporaryName(const std::string& mission);

// ".almap01.alm.4242.1.part": a name no other run uses, from this process's id and a count
// that goes up at every call. For a run without the lock, which must not touch another
// run's files, and for one whose usual name is taken by something it cannot remove.
std::string ownTemporaryName(const std::string& mission);

// Whether `entry` is temporaryName() of a name the numbering makes: ".almap07.alm.part" and
// ".almap123.alm.part", but not ".almap7.alm.part", ".almap00.alm.part", ".almap007.alm.part"
// or an own name, which may be a live run's.
bool isTemporaryName(std::string_view entry);

// Whether `entry` is ownTemporaryName() of a name the numbering makes:
// ".almap07.alm.4242.1.part", but not ".almap07.alm.4242.part" or ".almap07.alm.04242.1.part".
bool isOwnTemporaryName(std::string_view entry);

}  // namespace tavrelin
