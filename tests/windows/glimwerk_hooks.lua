-- What Windows' low-level hooks see for each glimwerk call, in two steps,
-- both run with Lua 5.1:
--   lua.exe glimwerk_hooks.lua drive W H        (under hook_recorder, under Wine)
--     makes every row's calls, printing "case NAME" before each row and what
--     a call returns as "result ..."
--   lua glimwerk_hooks.lua check LOG W H
--     compares hook_recorder's LOG with the rows; last line "N passed, M failed"
--
-- A row is { name, calls, events }: a call is { function, arguments... }; an
-- event is a hook_recorder line without the "injected" that every event
-- must carry, or a "result"/"error" line the drive printed. Text arrives as
-- VK_PACKET (231) with one UTF-16 unit in the scan code; moves land on the
-- pixel asked for; each pointer row starts on a pixel of its own, since a
-- move to where the pointer is shows no event.

local mode, a, b, c = ...
local here = (arg and arg[0] or ""):match("^(.*[/\\])") or ""
local hook_log = dofile(here .. "hook_log.lua")

local function key(vk, message) return ("key %d %s"):format(vk, message) end
local function tap(vk) return key(vk, "WM_KEYDOWN"), key(vk, "WM_KEYUP") end
local function unit(u)
  return key(231, "WM_KEYDOWN") .. " unit " .. u, key(231, "WM_KEYUP") .. " unit " .. u
end
local function mouse(message, x, y, extra)
  return ("mouse %s %d %d"):format(message, x, y) .. (extra and " " .. extra or "")
end
local function moved(x, y) return mouse("WM_MOUSEMOVE", x, y) end

-- The events of typing `units` (UTF-16 units; 13 and 9 are Enter and Tab).
local function typed(units)
  local events = {}
  for _, u in ipairs(units) do
    for _, e in ipairs(u == 13 and {tap(13)} or u == 9 and {tap(9)} or {unit(u)}) do events[#events + 1] = e end
  end
  return events
end

local function rows(width, height)
  local list = {}
  local function row(name, calls, events) list[#list + 1] = {name, calls, events} end
  local right, bottom = width - 1, height - 1

  row("key a", {{"key", "a"}}, {tap(65)})
  row("key Enter", {{"key", "enter"}}, {tap(13)})
  row("key F5", {{"key", "F5"}}, {tap(116)})
  row("key Tab, Escape", {{"key", "tab"}, {"key", "ESC"}}, {key(9, "WM_KEYDOWN"), key(9, "WM_KEYUP"), tap(27)})
  row("key Left", {{"key", "left"}}, {tap(37)})
  row("key OEM_PLUS", {{"key", "oem_plus"}}, {tap(187)})
  row("key VOLUME_UP", {{"key", "VOLUME_UP"}}, {tap(175)})
  row("keyDown/keyUp shift", {{"keyDown", "shift"}, {"keyUp", "shift"}}, {tap(16)})
  row("hotkey ctrl shift a", {{"hotkey", "ctrl", "shift", "a"}}, {
    key(17, "WM_KEYDOWN"), key(16, "WM_KEYDOWN"), key(65, "WM_KEYDOWN"),
    key(65, "WM_KEYUP"), key(16, "WM_KEYUP"), key(17, "WM_KEYUP")})
  -- The system reports Alt's release as a system key only when no other key
  -- went down meanwhile.
  row("hotkey alt f", {{"hotkey", "alt", "f"}}, {
    key(18, "WM_SYSKEYDOWN"), key(70, "WM_SYSKEYDOWN"), key(70, "WM_SYSKEYUP"), key(18, "WM_KEYUP")})
  row("type Hi!", {{"type", "Hi!"}}, typed {72, 105, 33})
  row("type Grüße €", {{"type", "Grüße €"}}, typed {71, 114, 252, 223, 101, 32, 8364})
  row("type Привет", {{"type", "Привет"}}, typed {1055, 1088, 1080, 1074, 1077, 1090})
  row("type 漢字", {{"type", "漢字"}}, typed {28450, 23383})
  row("type an emoji", {{"type", "\240\159\152\128"}}, typed {0xD83D, 0xDE00})
  row("type lines and a tab", {{"type", "a\nb\r\nc\rd\te"}}, typed {97, 13, 98, 13, 99, 13, 100, 9, 101})
  row("type with a pause", {{"type", "ab", 0.01}}, typed {97, 98})
  row("type refuses invalid UTF-8", {{"type", "ok\255"}},
    {"error bad argument #1 to 'type' (invalid UTF-8 at byte 3)"})
  row("keyDown refuses a mouse button", {{"keyDown", "lbutton"}},
    {"error bad argument #1 to 'keyDown' ('lbutton' is a mouse button, not a key)"})

  -- Pixels at the edges and inside, each landing exactly.
  -- The pointer may start at (0, 0), so that comes second.
  local pixels = {{123, 456}, {0, 0}, {right, bottom}, {1, 1}, {right, 0}, {0, bottom},
                  {math.floor(width / 2), math.floor(height / 2)}, {right - 1, bottom - 1}}
  for _, p in ipairs(pixels) do
    row(("moveTo(%d, %d)"):format(p[1], p[2]), {{"moveTo", p[1], p[2]}, {"position"}},
      {moved(p[1], p[2]), ("result %d %d"):format(p[1], p[2])})
  end
  row("moveTo beyond the desktop stops at its edge", {{"moveTo", -50, 99999}, {"position"}},
    {moved(0, bottom), ("result 0 %d"):format(bottom)})
  -- Larger than the 6 pixels Windows would accelerate a relative move by.
  row("move adds exactly its pixels", {{"moveTo", 100, 100}, {"move", 50, 40}, {"move", -7, 9}, {"position"}},
    {moved(100, 100), moved(150, 140), moved(143, 149), "result 143 149"})

  row("buttons x1 and x2", {{"moveTo", 10, 20}, {"buttonDown", "x1"}, {"buttonUp", "x1"}, {"click", "x2"}}, {
    moved(10, 20), mouse("WM_XBUTTONDOWN", 10, 20, "button 1"), mouse("WM_XBUTTONUP", 10, 20, "button 1"),
    mouse("WM_XBUTTONDOWN", 10, 20, "button 2"), mouse("WM_XBUTTONUP", 10, 20, "button 2")})
  row("click right, double left", {{"moveTo", 30, 40}, {"click", "right"}, {"click", "left", 2}}, {
    moved(30, 40), mouse("WM_RBUTTONDOWN", 30, 40), mouse("WM_RBUTTONUP", 30, 40),
    mouse("WM_LBUTTONDOWN", 30, 40), mouse("WM_LBUTTONUP", 30, 40),
    mouse("WM_LBUTTONDOWN", 30, 40), mouse("WM_LBUTTONUP", 30, 40)})
  row("middle button", {{"moveTo", 50, 60}, {"buttonDown", "middle"}, {"buttonUp", "middle"}},
    {moved(50, 60), mouse("WM_MBUTTONDOWN", 50, 60), mouse("WM_MBUTTONUP", 50, 60)})
  row("scroll", {{"moveTo", 70, 80}, {"scroll", 2}, {"scroll", -1}, {"scroll", 0, 3}, {"scroll", 1, -2}}, {
    moved(70, 80), mouse("WM_MOUSEWHEEL", 70, 80, "delta 240"), mouse("WM_MOUSEWHEEL", 70, 80, "delta -120"),
    mouse("WM_MOUSEHWHEEL", 70, 80, "delta 360"), mouse("WM_MOUSEWHEEL", 70, 80, "delta 120"),
    mouse("WM_MOUSEHWHEEL", 70, 80, "delta -240")})
  row("releaseAll lets go of what is held", {{"moveTo", 90, 100}, {"keyDown", "shift"}, {"buttonDown", "middle"},
    {"keyDown", "a"}, {"releaseAll"}, {"releaseAll"}}, {
    moved(90, 100), key(16, "WM_KEYDOWN"), mouse("WM_MBUTTONDOWN", 90, 100), key(65, "WM_KEYDOWN"),
    mouse("WM_MBUTTONUP", 90, 100), key(65, "WM_KEYUP"), key(16, "WM_KEYUP")})
  row("ready and screenSize", {{"ready"}, {"screenSize"}}, {"result true", ("result %d %d"):format(width, height)})
  return list
end

local function drive(width, height)
  local g = require "glimwerk"
  for _, case in ipairs(rows(width, height)) do
    io.write("case ", case[1], "\n")
    io.flush()
    for _, call in ipairs(case[2]) do
      -- Called by name, so an argument error names the function.
      -- Not a tail call: LuaJIT names a function in its errors only when
      -- its caller is still on the stack.
      local invoke = assert(loadstring("local g = ... local function pack(...) return { n = select('#', ...), ... } end "
        .. "local r = pack(g." .. call[1] .. "(select(2, ...))) return unpack(r, 1, r.n)"))
      local results = {pcall(invoke, g, unpack(call, 2, table.maxn(call)))}
      if not results[1] then
        io.write("error ", (tostring(results[2]):gsub("^[^:]*:%d+: ", "")), "\n")
      elseif #results > 1 then
        for i = 2, #results do results[i] = tostring(results[i]) end
        io.write("result ", table.concat(results, " ", 2), "\n")
      end
      io.flush()
    end
  end
  io.write("case end\n")
end

-- Hook lines carry "injected" after the coordinates or the message, before
-- any unit, delta or button.
local function expected_line(e)
  if e:match("^error ") or e:match("^result ") then return e end
  local head, tail = e:match("^(key %d+ %S+)(.*)$")
  if not head then head, tail = e:match("^(mouse %S+ %-?%d+ %-?%d+)(.*)$") end
  return head .. " injected" .. tail
end

local function check(path, width, height)
  local log = hook_log.read(path)
  local tally = hook_log.tally(log, width, height)
  for _, case in ipairs(rows(width, height)) do
    local want = {}
    for i, e in ipairs(case[3]) do want[i] = expected_line(e) end
    tally.events(case[1], want)
  end
  tally.verdict(log.events["end"] and #log.events["end"] == 0 and log.exit == "0",
    "the script ran to its end and left nothing held", "exit " .. tostring(log.exit) ..
    (log.events["end"] and ", after its end: " .. hook_log.show(log.events["end"]) or ""))
  return tally.finish()
end

if mode == "drive" then
  drive(tonumber(a), tonumber(b))
elseif mode == "check" then
  os.exit(check(a, tonumber(b), tonumber(c)) and 0 or 1)
else
  io.stderr:write("usage: glimwerk_hooks.lua drive W H | glimwerk_hooks.lua check LOG W H\n")
  os.exit(2)
end
