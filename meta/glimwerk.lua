---@meta glimwerk
-- Types of the glimwerk module for the Lua language server (LuaLS): its 16
-- functions, their arguments and what each does. Never loaded at run time;
-- point the language server's workspace.library at this folder.

--- The module table that `require "glimwerk"` returns; the global
--- `glimwerk` is the same table. Every function that sends input sends all
--- of a call's events together, or nothing. A bad argument raises Lua's
--- standard argument error, and then nothing is sent; trouble with the
--- display never raises (see `ready`).
---@class glimwerk
glimwerk = {}

--- A key: a Windows virtual-key name without `VK_` ("F5", "TAB", "OEM_PLUS",
--- "VOLUME_UP"), an alias (ENTER, ESC, CTRL, ALT, WIN, BACKSPACE, DEL, INS,
--- PAGEUP, PAGEDOWN, CAPSLOCK, PRINTSCREEN), or one letter or digit ("a",
--- "7": that key, no Shift); any case. Mouse buttons are not keys.
---@alias glimwerk.Key string

--- A mouse button.
---@alias glimwerk.Button "left"|"right"|"middle"|"x1"|"x2"

--- Presses a key and leaves it down (until keyUp, releaseAll or the end of
--- the interpreter).
---@param name glimwerk.Key
function glimwerk.keyDown(name) end

--- Releases a key, whether or not this module pressed it.
---@param name glimwerk.Key
function glimwerk.keyUp(name) end

--- Presses and releases a key: `key("enter")`, `key("f5")`.
---@param name glimwerk.Key
function glimwerk.key(name) end

--- Presses the keys in the order given and releases them in reverse, all in
--- one go: `hotkey("ctrl", "shift", "esc")`. At most 32 keys.
---@param name glimwerk.Key
---@param ... glimwerk.Key
function glimwerk.hotkey(name, ...) end

--- Types UTF-8 text exactly, whatever the keyboard layout: capitals,
--- punctuation, any Unicode character. "\n", "\r" and "\r\n" press Enter
--- once, "\t" presses Tab. Invalid UTF-8 or another control character raises
--- an error naming the byte, before anything is sent.
---@param text string
---@param seconds_between? number pause between characters (0 or nil: none, all at once)
function glimwerk.type(text, seconds_between) end

--- Presses a mouse button and leaves it down.
---@param button? glimwerk.Button default "left"
function glimwerk.buttonDown(button) end

--- Releases a mouse button.
---@param button? glimwerk.Button default "left"
function glimwerk.buttonUp(button) end

--- Presses and releases a button `count` times (2: a double click).
---@param button? glimwerk.Button default "left"
---@param count? integer 1..100, default 1
function glimwerk.click(button, count) end

--- Turns the wheel by whole notches: positive scrolls up (away from the
--- user) and to the right.
---@param notches integer -10000..10000, up when positive
---@param horizontal_notches? integer -10000..10000, right when positive
function glimwerk.scroll(notches, horizontal_notches) end

--- Puts the pointer on a pixel of the desktop: (0, 0) is the primary
--- monitor's top-left corner, other monitors have negative or larger
--- coordinates; beyond the desktop the pointer stops at its edge.
---@param x integer
---@param y integer
function glimwerk.moveTo(x, y) end

--- Moves the pointer by exactly that many pixels (no pointer acceleration).
---@param dx integer to the right when positive
---@param dy integer down when positive
function glimwerk.move(dx, dy) end

--- Where the pointer is, in the pixels moveTo takes; nil when that cannot
--- be known (no display).
---@return integer? x
---@return integer? y
function glimwerk.position() end

--- The primary monitor's width and height in pixels; nil when unknown.
---@return integer? width
---@return integer? height
function glimwerk.screenSize() end

--- Waits, blocking the interpreter's thread.
---@param seconds number 0..1000000
function glimwerk.sleep(seconds) end

--- Releases every key and button this module pressed in this interpreter and
--- has not released. Closing the interpreter does the same.
function glimwerk.releaseAll() end

--- Whether input can be sent now: true, or false and why ("DISPLAY is not
--- set", "the X server has no XTEST").
---@return boolean ready
---@return string? why
function glimwerk.ready() end

return glimwerk
