---@meta _Glimwerk
-- Types of the _Glimwerk module for the Lua language server (LuaLS): the 20
-- functions, their arguments and what each presses. Never loaded at run
-- time; point the language server's workspace.library at this folder.

--- The module table that `require "_Glimwerk"` returns; the global
--- `_Glimwerk` is the same table. Every function injects one input event at
--- once (or nothing) and returns no value. A bad argument raises Lua's
--- standard argument error, and then nothing is injected.
---@class _Glimwerk
_Glimwerk = {}

--- Moves the pointer to an absolute position. 0..65535 spans the whole screen
--- on each axis: pixel p of a screen s pixels wide is `math.ceil(p * 65536 / s)`.
---@param x integer 0..65535, left to right
---@param y integer 0..65535, top to bottom
function _Glimwerk.moveAbs(x, y) end

--- Moves the pointer by a delta: pixels on X; Windows applies the user's
--- pointer speed and acceleration.
---@param dx integer to the right when positive
---@param dy integer down when positive
function _Glimwerk.moveRel(dx, dy) end

--- Presses the left mouse button.
function _Glimwerk.leftDown() end

--- Releases the left mouse button.
function _Glimwerk.leftUp() end

--- Presses the middle mouse button.
function _Glimwerk.middleDown() end

--- Releases the middle mouse button.
function _Glimwerk.middleUp() end

--- Presses the right mouse button.
function _Glimwerk.rightDown() end

--- Releases the right mouse button.
function _Glimwerk.rightUp() end

--- Presses the key of the first character of `s`: its Windows key code is the
--- character's byte with a..z upper-cased, so "a" presses A, "7" presses 7 and
--- "." presses Delete (46). No Shift is added; a first byte outside 32..126
--- (the empty string, control characters, bytes from 127 up) presses nothing.
---@param s string|number only the first character counts; a number counts as its text
function _Glimwerk.keyDown(s) end

--- Releases the key of the first character of `s`, chosen as for keyDown.
---@param s string|number
function _Glimwerk.keyUp(s) end

--- Exactly keyDown: presses the key of the first character of `s`.
--- Key names are not looked up: funcDown("F5") presses F.
---@param s string|number
function _Glimwerk.funcDown(s) end

--- Exactly keyUp: releases the key of the first character of `s`.
---@param s string|number
function _Glimwerk.funcUp(s) end

--- Exactly keyDown: presses the key of the first character of `s`.
--- No Shift is pressed.
---@param s string|number
function _Glimwerk.shiftDown(s) end

--- Exactly keyUp: releases the key of the first character of `s`.
--- No Shift is released.
---@param s string|number
function _Glimwerk.shiftUp(s) end

--- Presses Alt (key code 18).
function _Glimwerk.altDown() end

--- Releases Alt (key code 18).
function _Glimwerk.altUp() end

--- Presses Control (key code 17).
function _Glimwerk.ctrlDown() end

--- Releases Control (key code 17).
function _Glimwerk.ctrlUp() end

--- Exactly ctrlDown: presses Control (17), not Enter.
function _Glimwerk.enterDown() end

--- Exactly ctrlUp: releases Control (17), not Enter.
function _Glimwerk.enterUp() end

return _Glimwerk
