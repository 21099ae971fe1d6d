// The records of one call, gathered on the stack and handed to SendInput
// together, and what the interpreter has pressed and not yet released.
#pragma once

#include <cstdint>
#include <cstring>

#include "lua_api.h"
#include "platform_input.h"

namespace glimwerk::script {

// Enough for a hotkey, a click series or a few hundred characters of text;
// longer texts go out in several batches, never splitting a character.
struct Batch {
    static constexpr UINT capacity = 512;
    UINT count = 0;
    INPUT records[capacity];

    bool has_room(UINT n) const { return count + n <= capacity; }
    INPUT& add(DWORD type)
    {
        INPUT& record = records[count++];
        std::memset(&record, 0, sizeof record);
        record.type = type;
        return record;
    }
};

// Button 0..4: left, right, middle, x1, x2.
constexpr int button_count = 5;

// What this interpreter pressed and has not released, in press order: a
// userdata in the registry, so it lives and dies with the interpreter.
struct Held {
    std::uint8_t keys[256];
    int key_count;
    std::uint8_t buttons[button_count];
    int held_buttons;
};

Held& held(lua_State* L);

void add_key(Batch& batch, WORD code, bool up);
void add_button(Batch& batch, int button, bool up);

// Hands the batch to SendInput and notes what went out. send() leaves
// presses down, as keyDown and buttonDown mean to; send_and_undo() is for
// calls that release what they press: when the system takes only part of
// the batch, what that part pressed is released at once. Both return
// whether the whole batch went out.
bool send(lua_State* L, Batch& batch);
bool send_and_undo(lua_State* L, Batch& batch);

}  // namespace glimwerk::script
