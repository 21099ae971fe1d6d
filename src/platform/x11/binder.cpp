// The keymap's own connection: write, then wait for one answer.
#include "platform/x11/binder.h"

#include "platform/x11/connect_display.h"

namespace glimwerk::x11 {

std::unique_ptr<Binder> Binder::open(const char* display, Deadline deadline)
{
    OpenedDisplay opened = connect_display(display, deadline);
    if (!opened.ok())
        return nullptr;
    return std::unique_ptr<Binder>(new Binder(opened.socket.release()));
}

bool Binder::bind(const RequestList& requests, Deadline deadline)
{
    RequestList batch;
    batch.append(requests);
    add_get_input_focus(batch);
    const auto fence = static_cast<std::uint16_t>(wire_.requests_written() + batch.count());
    if (wire_.send_all(batch.bytes(), batch.count(), deadline) != Sent::sent)
        return false;
    // Everything the server sends here is a MappingNotify or that answer.
    while (wire_.receive_until(deadline) && !wire_.lied()) {
        for (Bytes packet = wire_.next_packet(); !packet.empty(); packet = wire_.next_packet())
            if ((packet_type(packet) == 1 || packet_type(packet) == 0) && packet_sequence(packet) == fence)
                return true;
        if (Clock::now() >= deadline)
            return false;
    }
    return false;
}

}  // namespace glimwerk::x11
