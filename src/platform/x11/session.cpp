// Records to requests on one connection, the server's answers and events,
// and the rules for writing when the server does not read.
#include "platform/x11/session.h"

#include <xcb/xproto.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/x11/key_table.h"

namespace glimwerk::x11 {
namespace {

constexpr auto goodbye_budget = std::chrono::milliseconds(1000);
// How long a call waits for room in the socket before it counts the server
// as stalled and lets records go: a server that does not read for that
// long is as good as gone to a script, and a loop that froze for a whole
// second at every stall would be felt.
constexpr auto first_wait = std::chrono::milliseconds(250);
// How often the events the server sent us are looked at: keymap and monitor
// changes matter, and reading on every call would cost a syscall each.
constexpr auto read_interval = std::chrono::milliseconds(20);
// After a keymap change, the time the programs that read keys need to take
// it in: a Tk window that gets a key press right behind the change of its
// keycode takes the old meaning.
constexpr auto clients_settle = std::chrono::milliseconds(40);

// The key codes `_Glimwerk`'s scripts can send: Control, Alt and the
// printable bytes with a..z upper-cased. Each of its calls sends one
// record, with no moment to bind a missing key first, so their keys are
// bound when the connection opens. The second module's build binds what it
// needs when a call needs it (GLIMWERK_BIND_SCRIPT_KEYS=0), which leaves
// every spare keycode we may take to its text.
#ifndef GLIMWERK_BIND_SCRIPT_KEYS
#define GLIMWERK_BIND_SCRIPT_KEYS 1
#endif
constexpr bool bind_script_keys_early = GLIMWERK_BIND_SCRIPT_KEYS != 0;
constexpr auto script_codes = [] {
    std::array<std::uint8_t, 256> codes{};
    std::size_t n = 0;
    for (int code = 0; code < 256; ++code)
        if (sent_by_scripts(code))
            codes[n++] = static_cast<std::uint8_t>(code);
    return std::pair{codes, n};
}();

std::uint8_t event_code(Bytes packet) { return packet[0] & 0x7f; }

}  // namespace

bool Deferred::write()
{
    outcome_ = wire_->send_unlocked(requests_.bytes(), requests_.count());
    return outcome_ == Sent::sent;
}

Session::Session(OpenedDisplay opened)
    : wire_(opened.socket.release()), screen_(opened.setup.screens[opened.screen]),
      screen_count_(opened.setup.screen_count), next_read_(Clock::now() + read_interval)
{
    keyboard_.emplace(opened.setup.min_keycode, opened.setup.max_keycode);
    asks_.reserve(16);
    update_pointer_target();
}

std::unique_ptr<Session> Session::open(OpenedDisplay opened, Deadline deadline, const char*& why)
{
    std::unique_ptr<Session> session(new Session(std::move(opened)));
    if (session->set_up(deadline, why))
        return session;
    session->healthy_ = false;
    return nullptr;
}

bool Session::set_up(Deadline deadline, const char*& why)
{
    why = "the X server did not answer in time";
    RequestList requests;
    asks_.clear();
    add_query_extension(requests, "XTEST");
    asks_.push_back({true, Asked::xtest});
    add_query_extension(requests, "XKEYBOARD");
    asks_.push_back({true, Asked::xkb_extension});
    add_query_extension(requests, "RANDR");
    asks_.push_back({true, Asked::randr_extension});
    if (screen_count_ > 1) {
        // XTest motion does not cross screens: we keep track of whether the
        // pointer is on ours.
        add_select_events(requests, screen_.root, XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW);
        asks_.push_back({false, Asked::pointer});
        add_query_pointer(requests, screen_.root);
        asks_.push_back({true, Asked::pointer});
    }
    if (ask(requests, asks_, deadline) != Status::sent || !await_all(deadline))
        return false;
    if (xtest_opcode_ == 0) {
        why = "the X server has no XTEST";
        return false;
    }

    requests.clear();
    asks_.clear();
    std::vector<std::uint8_t> tags;
    keyboard_->add_fetch(requests, tags);
    for (std::uint8_t tag : tags)
        asks_.push_back({tag != Keyboard::no_reply, Asked::keyboard, tag});
    if (randr_) {
        add_randr_query_version(requests, randr_->major_opcode);
        asks_.push_back({true, Asked::randr_version});
        add_randr_select_input(requests, randr_->major_opcode, screen_.root);
        asks_.push_back({false, Asked::monitors});
        add_randr_get_monitors(requests, randr_->major_opcode, screen_.root);
        asks_.push_back({true, Asked::monitors});
    }
    if (ask(requests, asks_, deadline) != Status::sent || !await_all(deadline))
        return false;

    if (!keyboard_->sound() || !keyboard_->has_map()) {
        why = "the X server's keymap could not be read";
        return false;
    }
    if (!bind_script_keys(deadline))
        return false;
    keymap_taken_ = true;
    why = nullptr;
    return true;
}

Session::~Session()
{
    if (forgotten_)
        return;
    wire_.quiesce();
    if (!healthy_)
        return;
    // A server may drop the last requests of a client that closes right
    // after sending them; one answered request first makes sure it has them.
    // Nothing here allocates: a destructor must not throw.
    const auto deadline = Clock::now() + goodbye_budget;
    RequestList fence;
    add_get_input_focus(fence);
    const std::uint64_t sequence = wire_.requests_written() + 1;
    if (write_locked(fence, stalled_ ? Clock::now() : deadline) != Status::sent)
        return;
    await_answer(sequence, deadline);
    give_back_bindings(deadline);
}

// The spare keycodes bound for text go back to carrying nothing, so that
// process after process does not use up the spare keycodes. The programs
// that read the keys typed on them are given a moment to take them in
// with the bindings they were typed with.
void Session::give_back_bindings(Deadline deadline) noexcept
{
    try {
        RequestList unbind;
        if (!keyboard_->add_unbindings(unbind))
            return;
        std::this_thread::sleep_for(clients_settle);
        if (binder_ == nullptr)
            binder_ = Binder::open(std::getenv("DISPLAY"), deadline);
        if (binder_ != nullptr)
            binder_->bind(unbind, deadline);
    } catch (...) {
        // Out of memory at the end: the bindings stay, as a killed process leaves them.
    }
}

void Session::await_answer(std::uint64_t sequence, Deadline deadline)
{
    while (wire_.receive_until(deadline) && wire_.receive()) {
        for (Bytes packet = wire_.next_packet(); !packet.empty(); packet = wire_.next_packet()) {
            const std::uint8_t type = packet_type(packet);
            if ((type == 0 || type == 1) && packet_sequence(packet) == static_cast<std::uint16_t>(sequence))
                return;
        }
        if (wire_.lied() || Clock::now() >= deadline)
            return;
    }
}

void Session::forget()
{
    forgotten_ = true;
    healthy_ = false;
    wire_.forget_unlocked_writers();
}

Status Session::ask(const RequestList& requests, std::span<const Ask> asks, Deadline deadline)
{
    wire_.quiesce();
    const std::uint64_t first = wire_.requests_written() + 1;
    const Status status = write_locked(requests, deadline);
    if (status == Status::sent)
        for (std::size_t i = 0; i < asks.size(); ++i)
            if (asks[i].has_reply)
                replies_.expect(first + i, asks[i].asked, asks[i].tag);
    return status;
}

bool Session::await_all(Deadline deadline)
{
    while (replies_.waiting()) {
        if (!wire_.receive_until(deadline) || !receive())
            return false;
        if (replies_.waiting() && Clock::now() >= deadline)
            return false;
    }
    return true;
}

bool Session::await(Asked asked, Deadline until)
{
    while (replies_.waiting_for(asked) && Clock::now() < until)
        if (!wire_.receive_until(until) || !receive())
            return false;
    return true;
}

bool Session::receive()
{
    if (!wire_.receive())
        return false;
    for (Bytes packet = wire_.next_packet(); !packet.empty(); packet = wire_.next_packet())
        handle(packet);
    keyboard_->looked(Clock::now());
    return !wire_.lied();
}

void Session::handle(Bytes packet)
{
    const std::uint8_t type = packet_type(packet);
    if (type == 0 || type == 1) {
        if (const auto awaited = replies_.match(packet))
            answered(*awaited, type == 1 ? packet : Bytes{});
        return;
    }
    const std::uint8_t code = event_code(packet);
    if (code == XCB_MAPPING_NOTIFY) {
        keyboard_->on_mapping_notify(packet, Clock::now());
    } else if (keyboard_->is_xkb_event(packet)) {
        keyboard_->on_xkb_event(packet, Clock::now());
    } else if (randr_ && (code == randr_->first_event || code == randr_->first_event + 1)) {
        // The root's new size is the desktop's; the monitors reply asked
        // for next puts it to use.
        const auto root =
            code == randr_->first_event ? parse_screen_change(packet, screen_.root) : std::nullopt;
        if (root) {
            screen_.width = static_cast<std::uint16_t>(root->width);
            screen_.height = static_cast<std::uint16_t>(root->height);
        }
        monitors_stale_ = true;
    } else if (code == XCB_ENTER_NOTIFY || code == XCB_LEAVE_NOTIFY) {
        ByteReader in(packet);
        in.skip(12);
        const std::uint32_t window = in.u32();
        in.skip(4);
        const auto x = static_cast<std::int16_t>(in.u16());
        const auto y = static_cast<std::int16_t>(in.u16());
        in.skip(7);
        const bool same_screen = (in.u8() & 2) != 0;
        if (!in.ok() || window != screen_.root)
            return;
        pointer_.warp_first = !same_screen;
        if (same_screen) {
            pointer_.rest_x = x;
            pointer_.rest_y = y;
        }
    }
}

void Session::answered(const Awaited& awaited, Bytes reply)
{
    switch (awaited.asked) {
    case Asked::xtest:
        if (const auto xtest = parse_query_extension(reply)) {
            xtest_opcode_ = xtest->major_opcode;
            keyboard_->use_xtest(xtest_opcode_);
            // The pointer's requests take it too; without RandR no monitors
            // reply comes to set it.
            update_pointer_target();
        }
        break;
    case Asked::xkb_extension:
        xkb_ = parse_query_extension(reply);
        if (xkb_)
            keyboard_->use_xkb(xkb_->major_opcode, xkb_->first_event);
        break;
    case Asked::randr_extension: randr_ = parse_query_extension(reply); break;
    case Asked::keyboard:
        keyboard_->on_reply(awaited.tag, reply);
        keymap_taken_ = false;
        break;
    case Asked::randr_version: break;
    case Asked::monitors:
        if (auto monitors = parse_monitors(reply))
            monitors_ = std::move(*monitors);
        else
            monitors_.clear();
        update_pointer_target();
        break;
    case Asked::pointer:
        pointer_place_ = parse_query_pointer(reply);
        if (const auto& place = pointer_place_) {
            pointer_.warp_first = !place->on_screen;
            if (place->on_screen) {
                pointer_.rest_x = place->x;
                pointer_.rest_y = place->y;
            } else {
                pointer_.rest_x = static_cast<std::int16_t>(screen_.width / 2);
                pointer_.rest_y = static_cast<std::int16_t>(screen_.height / 2);
            }
        }
        break;
    case Asked::fence: break;
    }
}

bool Session::refresh(Deadline deadline)
{
    if (!keyboard_->sound())
        return false;  // its description could not be read: the server lies
    RequestList requests;
    asks_.clear();
    const auto now = Clock::now();
    const bool keymap = keyboard_->fetch_due(now) && !replies_.waiting_for(Asked::keyboard);
    if (keymap) {
        std::vector<std::uint8_t> tags;
        keyboard_->add_fetch(requests, tags);
        for (std::uint8_t tag : tags)
            asks_.push_back({tag != Keyboard::no_reply, Asked::keyboard, tag});
    }
    const bool monitors = monitors_stale_ && randr_ && !replies_.waiting_for(Asked::monitors);
    if (monitors) {
        add_randr_get_monitors(requests, randr_->major_opcode, screen_.root);
        asks_.push_back({true, Asked::monitors});
        monitors_stale_ = false;
    }
    if (!requests.empty()) {
        const Status status = ask(requests, asks_, deadline);
        if (status == Status::broken)
            return false;
        if (status == Status::dropped) {
            // The server is not reading: ask again once it does.
            if (keymap)
                keyboard_->fetch_dropped(now);
            monitors_stale_ = monitors_stale_ || monitors;
        }
        // The next key must go by the new keymap and the next absolute move
        // land on the new monitors, so their answers are waited for,
        // briefly: both change seldom.
        const auto until = std::min(deadline, now + first_wait);
        if (status == Status::sent &&
            ((keymap && !await(Asked::keyboard, until)) || (monitors && !await(Asked::monitors, until))))
            return false;
    }
    // A keymap fetched after the changes of others have settled: the keys
    // scripts send get what it lacks, once.
    if (!keymap_taken_ && !replies_.waiting_for(Asked::keyboard) && keyboard_->current()) {
        keymap_taken_ = true;
        if (!bind_script_keys(deadline))
            return false;
    }
    return true;
}

void Session::update_pointer_target()
{
    pointer_.xtest_opcode = xtest_opcode_;
    pointer_.root = screen_.root;
    pointer_.desktop = Area{0, 0, screen_.width, screen_.height};
    pointer_.absolute = absolute_area(monitors_, pointer_.desktop);
}

bool Session::pointer_position(Deadline deadline, POINT& point)
{
    // Relative to the primary monitor as it is now.
    if (receive())
        refresh(deadline);
    RequestList query;
    add_query_pointer(query, screen_.root);
    const Ask asks[] = {{true, Asked::pointer}};
    pointer_place_.reset();
    const auto until = std::min(deadline, Clock::now() + first_wait);
    if (ask(query, asks, until) != Status::sent || !await(Asked::pointer, until) || !pointer_place_ ||
        !pointer_place_->on_screen)
        return false;
    point.x = pointer_place_->x - pointer_.absolute.left;
    point.y = pointer_place_->y - pointer_.absolute.top;
    return true;
}

int Session::metric(int index, Deadline deadline)
{
    // Monitors that changed since the last look are asked about first.
    if (receive())
        refresh(deadline);
    const Area& primary = pointer_.absolute;
    const Area& desktop = pointer_.desktop;
    switch (index) {
    case SM_CXSCREEN: return primary.width;
    case SM_CYSCREEN: return primary.height;
    case SM_XVIRTUALSCREEN: return desktop.left - primary.left;
    case SM_YVIRTUALSCREEN: return desktop.top - primary.top;
    case SM_CXVIRTUALSCREEN: return desktop.width;
    case SM_CYVIRTUALSCREEN: return desktop.height;
    default: return 0;
    }
}

bool Session::can_defer(const RequestList& requests) const
{
    return wire_.is_local() && !stalled_ && !held_.owes() && requests.bytes().size() <= Wire::atomic_limit;
}

Status Session::send(std::span<const INPUT> records, Clock::time_point now, Deadline deadline,
                     Deferred& deferred)
{
    if (now >= next_read_) {
        next_read_ = now + read_interval;
        if (!receive() || !refresh(deadline)) {
            healthy_ = false;
            return Status::broken;
        }
    }
    return write_batch(records, deadline, deferred);
}

bool Session::write_bindings(const RequestList& bindings, Deadline deadline)
{
    if (bindings.empty())
        return true;
    // Before any input goes out here the main connection may change the
    // keymap itself, and its requests stay in order with the presses.
    if (!input_sent_)
        return write_locked(bindings, deadline) == Status::sent;
    if (binder_ == nullptr)
        binder_ = Binder::open(std::getenv("DISPLAY"), deadline);
    if (binder_ == nullptr || !binder_->bind(bindings, deadline)) {
        binder_.reset();
        return true;  // the keys go unbound; the connection for input is fine
    }
    return true;
}

bool Session::bind_script_keys(Deadline deadline)
{
    if (!bind_script_keys_early)
        return true;
    RequestList bindings;
    keyboard_->add_bindings(std::span(script_codes.first.data(), script_codes.second), bindings);
    return write_bindings(bindings, deadline);
}

bool Session::bind_for(std::span<const INPUT> records, Deadline deadline)
{
    Keyboard::Wanted wanted;
    keyboard_->add_wanted(records, wanted);
    if (wanted.missing.empty())
        return true;
    RequestList bindings;
    const bool recycles = keyboard_->add_bindings(wanted, bindings);
    if (bindings.empty())
        return true;
    // A program that reads a key after its keycode was bound anew looks it
    // up in the new keymap: the keys typed on the keycodes we take back
    // must have been read before they change.
    if (recycles && input_sent_) {
        if (!fence(deadline) && !healthy_)
            return false;
        std::this_thread::sleep_for(clients_settle);
    }
    if (!write_bindings(bindings, deadline))
        return false;
    std::this_thread::sleep_for(clients_settle);
    return true;
}

// Records whose characters need more spare keycodes than we may bind at a
// time go in parts: each part's bindings, then its presses; before a part
// recycles a binding, the server has taken in the presses that used it.
Status Session::write_batch(std::span<const INPUT> records, Deadline deadline, Deferred& deferred)
{
    // The usual case, asked once: every key and character has its key.
    if (!keyboard_->missing(records))
        return write_part(records, deadline, deferred, true, false);
    std::size_t fits = keyboard_->typable_with_bindings(records);
    if (fits == records.size())
        return write_part(records, deadline, deferred, true, true);
    Deferred not_deferred;
    for (std::size_t start = 0; start < records.size(); start += fits) {
        fits = std::max<std::size_t>(1, keyboard_->typable_with_bindings(records.subspan(start)));
        if (start > 0 && !fence(deadline))
            return healthy_ ? Status::dropped : Status::broken;
        const Status status = write_part(records.subspan(start, fits), deadline, not_deferred, false, true);
        if (status != Status::sent)
            return status;
    }
    return Status::sent;
}

// Waits until the server has done everything written before (one round
// trip); false when it did not answer in time.
bool Session::fence(Deadline deadline)
{
    RequestList fence;
    add_get_input_focus(fence);
    const Ask asks[] = {{true, Asked::fence}};
    return ask(fence, asks, deadline) == Status::sent && await(Asked::fence, deadline) &&
           !replies_.waiting_for(Asked::fence);
}

Status Session::write_part(std::span<const INPUT> records, Deadline deadline, Deferred& deferred,
                           bool may_defer, bool may_bind)
{
    if (may_bind && !bind_for(records, deadline))
        return Status::broken;
    RequestList& requests = deferred.requests_;
    requests.clear();
    bool moved = false;
    for (const INPUT& record : records) {
        add_record(record, pointer_, *keyboard_, wheel_, requests);
        moved = moved || (record.type == INPUT_MOUSE && (record.mi.dwFlags & MOUSEEVENTF_MOVE));
    }
    if (moved)
        pointer_.warp_first = false;  // warped onto our screen, if it was elsewhere
    if (requests.empty())
        return Status::sent;
    input_sent_ = true;
    if (may_defer && can_defer(requests)) {
        deferred.changes_ = held_.note_sent(requests.bytes());
        wire_.begin_unlocked();
        deferred.wire_ = &wire_;
        return Status::sent;
    }
    return write_locked(requests, deadline);
}

Status Session::resend(Deferred& deferred, Deadline deadline)
{
    held_.undo(deferred.changes_);
    deferred.wire_ = nullptr;
    if (deferred.outcome_ == Sent::broken) {
        healthy_ = false;
        return Status::broken;
    }
    return write_locked(deferred.requests_, deadline);
}

// When the socket is full the server has stopped reading: wait for room
// for a while, and after that let batches go at once, without waiting,
// until one fits again. Releases owed from then go first.
Status Session::write_locked(const RequestList& requests, Deadline deadline)
{
    wire_.quiesce();
    const auto attempt = [&](const RequestList& batch) {
        const auto now = Clock::now();
        const Deadline room = stalled_ ? now : std::min(deadline, now + first_wait);
        switch (wire_.send_all(batch.bytes(), batch.count(), room)) {
        case Sent::sent:
            held_.note_sent(batch.bytes());
            stalled_ = false;
            return Status::sent;
        case Sent::full: stalled_ = true; return Status::dropped;
        case Sent::broken: break;
        }
        healthy_ = false;
        return Status::broken;
    };
    if (held_.owes()) {
        RequestList owed;
        held_.add_owed(owed, xtest_opcode_);
        const Status paid = attempt(owed);
        if (paid != Status::sent) {
            if (paid == Status::dropped)
                held_.note_dropped(requests.bytes());
            return paid;
        }
    }
    const Status status = attempt(requests);
    if (status == Status::dropped)
        held_.note_dropped(requests.bytes());
    return status;
}

}  // namespace glimwerk::x11
