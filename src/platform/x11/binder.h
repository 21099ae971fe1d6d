// A second connection that changes the keymap and never sends input. Once
// input has gone out on the main connection the keymap is never changed
// there: Xvfb 21.1 corrupts its heap when one connection sends XTest input
// and then ChangeKeyboardMapping while an XRecord client records.
#pragma once

#include <memory>

#include "platform/x11/deadline.h"
#include "platform/x11/requests.h"
#include "platform/x11/wire.h"

namespace glimwerk::x11 {

class Binder {
  public:
    // Connects to `display` ($DISPLAY) before `deadline`; null when that
    // fails.
    static std::unique_ptr<Binder> open(const char* display, Deadline deadline);

    // Writes the binding requests and waits for the server to have done
    // them (one round trip); false when the connection failed or the
    // deadline came first.
    bool bind(const RequestList& requests, Deadline deadline);

  private:
    explicit Binder(int fd) : wire_(fd) {}
    Wire wire_;
};

}  // namespace glimwerk::x11
