-- What Windows' low-level hooks must see for each call a script makes, as
-- rows of { name, calls, events }. A call is { function, arguments... }; an
-- event is a hook_recorder line without the "injected" that every event
-- must carry, or "error MESSAGE" for a call that raises.
--
-- Pixels follow the system's mapping of 0..65535 onto the screen: floor(v *
-- size / 65536). Relative deltas stay within 6 pixels: the system
-- accelerates larger ones (user settings, not the library).

-- A string as a row name: one line, printable, bytes outside 32..126 as \ddd.
local function shown(text)
  return '"' .. text:gsub("[^%w%p ]", function(ch) return "\\" .. ch:byte() end) .. '"'
end

local function pixel(v, size) return math.floor(v * size / 65536) end

local function down(vk) return "key " .. vk .. " WM_KEYDOWN" end
local function up(vk) return "key " .. vk .. " WM_KEYUP" end
local function sysdown(vk) return "key " .. vk .. " WM_SYSKEYDOWN" end
local function sysup(vk) return "key " .. vk .. " WM_SYSKEYUP" end
local function mouse(message, x, y) return ("mouse %s %d %d"):format(message, x, y) end
local function arg_error(n, fn, wanted, got)
  return ("error bad argument #%d to '%s' (%s expected, got %s)"):format(n, fn, wanted, got)
end

-- How each Windows Lua host makes an integer of a number with a fraction
-- (luaL_checkinteger, measured under Wine): 32-bit Lua 5.1 rounds to
-- nearest, halves to even (its x86 luaconf.h converts through the FPU);
-- 64-bit Lua 5.1 and LuaJIT of either ABI cut the fraction off.
local function round_half_even(v)
  local f = math.floor(v)
  local rest = v - f
  if rest > 0.5 or (rest == 0.5 and f % 2 == 1) then return f + 1 end
  return f
end
local function truncate(v) return v < 0 and math.ceil(v) or math.floor(v) end
local integer_of = {
  ["win32/lua5.1"] = round_half_even,
  ["win64/lua5.1"] = truncate,
  ["win32/luajit"] = truncate,
  ["win64/luajit"] = truncate,
}

-- HOST: "ABI/LUA" as the suite names it, e.g. "win64/luajit"; only the
-- expected events of the fractions row depend on it.
return function(width, height, host)
  local function moved(x, y) return mouse("WM_MOUSEMOVE", pixel(x, width), pixel(y, height)) end

  local rows = {}
  local function row(name, calls, events) rows[#rows + 1] = { name, calls, events } end

  -- Every printable byte presses the key whose code is the byte, letters
  -- upper-cased; no Shift is added.
  for byte = 32, 126 do
    local c = string.char(byte)
    local vk = (byte >= 97 and byte <= 122) and byte - 32 or byte
    row("keyDown/keyUp " .. shown(c), { { "keyDown", c }, { "keyUp", c } }, { down(vk), up(vk) })
  end

  row("only the first byte counts", { { "keyDown", "HOME" }, { "keyUp", "HOME" } }, { down(72), up(72) })
  row("the number 7 is the text \"7\"", { { "keyDown", 7 }, { "keyUp", 7 } }, { down(55), up(55) })
  row("the number -3 is the text \"-3\"", { { "keyDown", -3 }, { "keyUp", -3 } }, { down(45), up(45) })
  row("extra arguments are ignored", { { "keyDown", "b", "c", 5 }, { "keyUp", "b", {} } }, { down(66), up(66) })

  for _, text in ipairs { "", "\0a", "\t", "\n", "\31", "\127", "\128", "\200", "\255", "\255a" } do
    row(shown(text) .. " injects nothing", { { "keyDown", text }, { "keyUp", text } }, {})
  end

  row("funcDown/funcUp are keyDown/keyUp", { { "funcDown", "f" }, { "funcUp", "f" } }, { down(70), up(70) })
  row("shiftDown/shiftUp add no Shift", { { "shiftDown", "x" }, { "shiftUp", "x" } }, { down(88), up(88) })
  row("ctrlDown/ctrlUp", { { "ctrlDown" }, { "ctrlUp" } }, { down(17), up(17) })
  row("enterDown/enterUp press Control, not Enter", { { "enterDown" }, { "enterUp" } }, { down(17), up(17) })
  row("altDown/altUp", { { "altDown" }, { "altUp" } }, { sysdown(18), sysup(18) })
  row("fixed keys ignore arguments", { { "ctrlDown", "x" }, { "ctrlUp", 1 } }, { down(17), up(17) })
  row("a key while Control is down",
    { { "ctrlDown" }, { "keyDown", "c" }, { "keyUp", "c" }, { "ctrlUp" } },
    { down(17), down(67), up(67), up(17) })
  -- The system reports Alt's release as a system key only when no other key
  -- went down meanwhile.
  row("a key while Alt is down",
    { { "altDown" }, { "keyDown", "f" }, { "keyUp", "f" }, { "altUp" } },
    { sysdown(18), sysdown(70), sysup(70), up(18) })
  -- A release goes out whether or not a press came first; with Alt not
  -- down the system reports Alt's release as a plain key-up.
  row("keyUp without keyDown", { { "keyUp", "q" } }, { up(81) })
  row("ctrlUp without ctrlDown", { { "ctrlUp" } }, { up(17) })
  row("altUp without altDown", { { "altUp" } }, { up(18) })

  row("keyDown without argument", { { "keyDown" } }, { arg_error(1, "keyDown", "string", "no value") })
  row("shiftDown without argument", { { "shiftDown" } }, { arg_error(1, "shiftDown", "string", "no value") })
  row("keyUp with a table", { { "keyUp", {} } }, { arg_error(1, "keyUp", "string", "table") })
  row("moveAbs with one number", { { "moveAbs", 5 } }, { arg_error(2, "moveAbs", "number", "no value") })
  row("moveRel with a string", { { "moveRel", "x", 1 } }, { arg_error(1, "moveRel", "number", "string") })

  -- Points chosen so that swapped axes, rounding instead of flooring and
  -- the two corners all show.
  for _, p in ipairs { { 0, 0 }, { 65535, 65535 }, { 32768, 16384 }, { 16384, 49152 },
                       { 100, 65450 }, { 65471, 170 }, { 1, 1 } } do
    row(("moveAbs(%d, %d)"):format(p[1], p[2]), { { "moveAbs", p[1], p[2] } }, { moved(p[1], p[2]) })
  end
  -- The library hands these over unchanged; the hook reports the system's
  -- unclipped mapping of them.
  row("moveAbs(-100, 70000) is passed through", { { "moveAbs", -100, 70000 } }, { moved(-100, 70000) })

  local cx, cy = pixel(32768, width), pixel(32768, height)
  row("moveRel moves by small deltas",
    { { "moveAbs", 32768, 32768 }, { "moveRel", 5, -3 }, { "moveRel", -6, 6 }, { "moveRel", 0, 0 } },
    { moved(32768, 32768), mouse("WM_MOUSEMOVE", cx + 5, cy - 3), mouse("WM_MOUSEMOVE", cx - 1, cy + 3),
      mouse("WM_MOUSEMOVE", cx - 1, cy + 3) })

  -- Non-integral numbers are made integers by the interpreter, each Windows
  -- Lua in its own way (the table above).
  local int = integer_of[host] or error("no conversion known for the Lua host '" .. tostring(host) .. "'")
  local deltas = { { 2.5, 1.7 }, { 3.5, -1.5 }, { -2.7, 0.4 } }
  local calls, events, x, y = { { "moveAbs", 32768, 32768 } }, { moved(32768, 32768) }, cx, cy
  for _, d in ipairs(deltas) do
    x, y = x + int(d[1]), y + int(d[2])
    calls[#calls + 1] = { "moveRel", d[1], d[2] }
    events[#events + 1] = mouse("WM_MOUSEMOVE", x, y)
  end
  row("moveRel with non-integral deltas, as " .. host .. " converts them", calls, events)

  local bx, by = pixel(16384, width), pixel(16384, height)
  for _, b in ipairs { { "left", "L" }, { "right", "R" }, { "middle", "M" } } do
    row(b[1] .. "Down/" .. b[1] .. "Up at the pointer",
      { { "moveAbs", 16384, 16384 }, { b[1] .. "Down" }, { b[1] .. "Up" } },
      { moved(16384, 16384), mouse("WM_" .. b[2] .. "BUTTONDOWN", bx, by), mouse("WM_" .. b[2] .. "BUTTONUP", bx, by) })
  end
  row("buttons ignore arguments",
    { { "moveAbs", 16384, 16384 }, { "leftDown", 1, 2 }, { "leftUp", "x" } },
    { moved(16384, 16384), mouse("WM_LBUTTONDOWN", bx, by), mouse("WM_LBUTTONUP", bx, by) })
  row("a button release without a press",
    { { "moveAbs", 16384, 16384 }, { "middleUp" } },
    { moved(16384, 16384), mouse("WM_MBUTTONUP", bx, by) })

  return rows
end
