-- One script, two builds: the same moves through the Linux module and
-- through the Windows DLL under Wine must put the real X pointer on the
-- same pixels of the same X screen.
--
--   lua fidelity.lua steps
--     makes one move per row, prints "moved" and waits for a line on stdin
--     (the observer reads the X pointer meanwhile); prints "end" at the end
--   lua fidelity.lua check W H LINUX-TRACE WINDOWS-TRACE
--     compares both traces ("X Y" per row) with each other and with the
--     pixels the rows mean; last line "N passed, M failed"
--
-- Coordinates are integers: a non-integral one is made an integer by the
-- interpreter, and 32-bit Lua rounds where 64-bit Lua truncates. Relative
-- deltas stay within 6 pixels: Windows accelerates larger ones according to
-- the user's mouse settings, which is the system's doing, not the library's.

local rows = {
  { "moveAbs", 0, 0 },
  { "moveAbs", 65535, 65535 },
  { "moveAbs", 32768, 16384 },
  { "moveAbs", 16384, 49152 },
  { "moveAbs", 100, 65450 },
  { "moveAbs", 65471, 170 },
  { "moveAbs", 1, 1 },
  { "moveAbs", 40000, 30000 },
  { "moveRel", 5, -3 },
  { "moveRel", -6, 6 },
  { "moveRel", 1, 0 },
  { "moveRel", 0, 0 },
  -- Beyond the screen: both builds end on its edge.
  { "moveAbs", -100, 70000 },
  { "moveAbs", 70000, -5 },
  { "moveAbs", 65535, 65535 },
  { "moveRel", 5, 6 },
  { "moveAbs", 0, 0 },
  { "moveRel", -3, -4 },
}

local function name(row) return ("%s(%d, %d)"):format(row[1], row[2], row[3]) end

local function steps()
  local g = require "_Glimwerk"
  for _, row in ipairs(rows) do
    g[row[1]](row[2], row[3])
    io.write("moved\n")
    io.flush()
    io.read("*l")
  end
  io.write("end\n")
  io.flush()
end

-- Where each row must leave the pointer on a width x height screen.
local function expected(width, height)
  local function clamp(v, low, high) return math.max(low, math.min(high, v)) end
  local function pixel(v, size) return math.floor(clamp(v, 0, 65535) * size / 65536) end
  local out, x, y = {}, nil, nil
  for i, row in ipairs(rows) do
    if row[1] == "moveAbs" then
      x, y = pixel(row[2], width), pixel(row[3], height)
    else
      x, y = clamp(x + row[2], 0, width - 1), clamp(y + row[3], 0, height - 1)
    end
    out[i] = x .. " " .. y
  end
  return out
end

local function read_trace(path)
  local out = {}
  for line in io.lines(path) do out[#out + 1] = (line:gsub("\r$", "")) end
  return out
end

local function check(width, height, linux_path, windows_path)
  local want = expected(width, height)
  local linux, windows = read_trace(linux_path), read_trace(windows_path)
  local passed, failed = 0, 0
  for i, row in ipairs(rows) do
    local l, w = linux[i] or "nothing", windows[i] or "nothing"
    if l == want[i] and w == want[i] then
      passed = passed + 1
    else
      failed = failed + 1
      -- Say which build left the right pixels, so the wrong one is plain.
      print(("FAIL %s: Linux %s, Windows %s, expected %s"):format(name(row), l, w, want[i]))
    end
  end
  for _, trace in ipairs { { "Linux", linux }, { "Windows", windows } } do
    if #trace[2] ~= #rows then
      failed = failed + 1
      print(("FAIL the %s run reported %d positions for %d rows"):format(trace[1], #trace[2], #rows))
    else
      passed = passed + 1
    end
  end
  print(("%d passed, %d failed"):format(passed, failed))
  return failed == 0
end

local mode = ...
if mode == "steps" then
  steps()
elseif mode == "check" then
  local _, w, h, l, win = ...
  os.exit(check(tonumber(w), tonumber(h), l, win) and 0 or 1)
else
  io.stderr:write("usage: fidelity.lua steps | fidelity.lua check W H LINUX-TRACE WINDOWS-TRACE\n")
  os.exit(2)
end
