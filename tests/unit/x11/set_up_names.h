// Names for the set-up's statuses, so a failed check prints "timed_out"
// rather than the bytes of an enum.
#pragma once

#include "platform/x11/authority.h"
#include "platform/x11/connect_display.h"
#include "platform/x11/display_name.h"
#include "platform/x11/setup.h"
#include "platform/x11/transport.h"

#include <ostream>

namespace glimwerk::x11 {

// Lets a failed GoogleTest check print the enumerator behind a set-up status. Each overload
// switches over its enum, and a case made by this macro streams the enumerator as spelled in the
// source, qualifier included, and returns. GoogleTest finds the overloads by argument-dependent
// lookup, so they have to stay in the enums' namespace. The macro is undefined at the end so that
// it doesn't leak into the tests that include the header.
#define GLIMWERK_NAME(value)                                                                                 \
    case value: return out << #value

inline std::ostream& operator<<(std::ostream& out, NameError e)
{
    switch (e) {
        GLIMWERK_NAME(NameError::none);
        GLIMWERK_NAME(NameError::unset);
        GLIMWERK_NAME(NameError::malformed);
        GLIMWERK_NAME(NameError::decnet);
    }
    // A value outside the listed enumerators comes out as a plain number. The cast is needed:
    // streaming e itself would pick this same overload and recurse without end.
    return out << static_cast<int>(e);
}

inline std::ostream& operator<<(std::ostream& out, Route e)
{
    switch (e) {
        GLIMWERK_NAME(Route::local);
        GLIMWERK_NAME(Route::tcp);
    }
    return out << static_cast<int>(e);
}

inline std::ostream& operator<<(std::ostream& out, AddressFamily e)
{
    switch (e) {
        GLIMWERK_NAME(AddressFamily::any);
        GLIMWERK_NAME(AddressFamily::ipv4);
        GLIMWERK_NAME(AddressFamily::ipv6);
    }
    return out << static_cast<int>(e);
}

inline std::ostream& operator<<(std::ostream& out, AuthorityStatus e)
{
    switch (e) {
        GLIMWERK_NAME(AuthorityStatus::found);
        GLIMWERK_NAME(AuthorityStatus::no_entry);
        GLIMWERK_NAME(AuthorityStatus::no_file);
        GLIMWERK_NAME(AuthorityStatus::not_regular);
        GLIMWERK_NAME(AuthorityStatus::too_large);
        GLIMWERK_NAME(AuthorityStatus::read_failed);
        GLIMWERK_NAME(AuthorityStatus::timed_out);
        GLIMWERK_NAME(AuthorityStatus::too_long);
    }
    return out << static_cast<int>(e);
}

inline std::ostream& operator<<(std::ostream& out, Reach e)
{
    // The qualifier in the output matters where enums share a word: Reach::timed_out and
    // Transfer::timed_out stay distinguishable in a failure message.
    switch (e) {
        GLIMWERK_NAME(Reach::connected);
        GLIMWERK_NAME(Reach::absent);
        GLIMWERK_NAME(Reach::unknown_host);
        GLIMWERK_NAME(Reach::busy);
        GLIMWERK_NAME(Reach::timed_out);
        GLIMWERK_NAME(Reach::no_resources);
    }
    return out << static_cast<int>(e);
}

inline std::ostream& operator<<(std::ostream& out, Transfer e)
{
    switch (e) {
        GLIMWERK_NAME(Transfer::done);
        GLIMWERK_NAME(Transfer::timed_out);
        GLIMWERK_NAME(Transfer::closed);
        GLIMWERK_NAME(Transfer::failed);
    }
    return out << static_cast<int>(e);
}

inline std::ostream& operator<<(std::ostream& out, SetupStatus e)
{
    // Without a default label, a compiler that warns about unhandled enumerators can point here
    // when SetupStatus gains one. Until it is listed, it prints as a number.
    switch (e) {
        GLIMWERK_NAME(SetupStatus::accepted);
        GLIMWERK_NAME(SetupStatus::refused);
        GLIMWERK_NAME(SetupStatus::authenticate);
        GLIMWERK_NAME(SetupStatus::malformed);
        GLIMWERK_NAME(SetupStatus::timed_out);
        GLIMWERK_NAME(SetupStatus::closed);
        GLIMWERK_NAME(SetupStatus::failed);
    }
    return out << static_cast<int>(e);
}

inline std::ostream& operator<<(std::ostream& out, SetupFailure e)
{
    switch (e) {
        GLIMWERK_NAME(SetupFailure::none);
        GLIMWERK_NAME(SetupFailure::absent);
        GLIMWERK_NAME(SetupFailure::unusable);
        GLIMWERK_NAME(SetupFailure::timed_out);
    }
    return out << static_cast<int>(e);
}

#undef GLIMWERK_NAME

}  // namespace glimwerk::x11
