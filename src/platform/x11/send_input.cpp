// SendInput for X: one connection for the whole process, opened on first
// use, shared by every interpreter and thread, opened again after the server
// went away. A call never raises and never waits long for the display.
#include <memory>
#include <mutex>

#include "platform/x11/connect.h"
#include "platform/x11/session.h"
#include "platform_input.h"

namespace glimwerk::x11 {
namespace {

std::mutex session_lock;
std::unique_ptr<Session> session;  // null while there is no usable display

}  // namespace
}  // namespace glimwerk::x11

UINT SendInput(UINT count, LPINPUT records, int record_size)
{
    using namespace glimwerk::x11;
    if (record_size != static_cast<int>(sizeof(INPUT)) || records == nullptr)
        return 0;
    std::lock_guard<std::mutex> hold(session_lock);
    // Any write below may meet a server that went away, and so may the
    // keymap fetch that follows a MappingNotify.
    SigpipeGuard guard;
    if (session == nullptr)
        session = Session::open();
    if (session != nullptr) {
        session->handle_events();
        for (UINT i = 0; i < count; ++i)
            session->send(records[i]);
        if (session->flush())
            return count;
        session.reset();
    }
    guard.consume_pending();
    return 0;
}
