-- Absolute moves on a desktop of several monitors: through the Linux module
-- and through both Windows DLLs under Wine, moveAbs must put the real X
-- pointer on the pixel Windows' own rule gives, 0..65535 over the primary
-- monitor: pixel = left + floor(clamp(v, 0, 65535) * width / 65536), the
-- same for y with top and height. Each build makes all its moves in one
-- process while the layouts change under it, the primary among them.
--
--   lua5.1 monitors.lua plan
--     prints what the driver (tests/windows/monitors) does, line by line:
--     "layout SPEC..." (for scripts/xrandr-monitors), "view MONITOR..."
--     (what Windows must then report, as tests/windows/monitors.exe prints
--     it), "settle X Y" (a move whose pixel is not checked) and "move X Y"
--   lua monitors.lua steps
--     reads "X Y" lines, makes moveAbs(X, Y) for each and prints "moved";
--     ends at a line "end" (any Lua: lua5.1, lua.exe, luajit.exe)
--   lua5.1 monitors.lua check BUILD=TRACE...
--     compares each build's trace (one "X Y" per checked move; a Wine
--     build's has before each layout's moves a line "view MONITOR..." with
--     what Windows last reported) with the layouts and Windows' rule;
--     prints every row with each build's pixel; last line "N passed, M failed"

-- Monitors as X lays them out, WxH+X+Y, "*" on the primary. Sizes differ,
-- the primary is mostly not at the origin, and the last two layouts differ
-- only in which monitor is primary.
local layouts = {
  { "primary left, a smaller monitor right", "1280x1024+0+0*", "1024x768+1280+0" },
  { "primary right", "1024x768+0+0", "1280x1024+1024+0*" },
  { "primary right, offset down", "1280x1024+0+0", "1024x768+1280+200*" },
  { "stacked, primary below and offset right", "1280x720+0+0", "1024x768+128+720*" },
  { "three of mixed heights, primary in the middle", "800x600+0+0", "1280x1024+800+0*", "1024x768+2080+256" },
  { "the same three, the primary now the right one", "800x600+0+0", "1280x1024+800+0", "1024x768+2080+256*" },
}

-- Corners, centre, points that show a swapped axis or rounding instead of
-- flooring; consecutive points land on different pixels on every layout.
local points = {
  { 0, 0 }, { 65535, 65535 }, { 32768, 32768 }, { 65535, 0 }, { 0, 65535 },
  { 1, 1 }, { 16384, 49152 }, { 40000, 30000 }, { 65534, 65534 },
}

-- Two moves far apart before each layout's rows: Wine moves the X pointer
-- only when its own idea of the cursor changes, and the other builds' runs
-- and the layout change moved the pointer behind its back.
local settle = { { 8192, 8192 }, { 57344, 57344 } }

local function parse(spec)
  local w, h, x, y, star = spec:match("^(%d+)x(%d+)%+(%d+)%+(%d+)(%*?)$")
  assert(w, "bad monitor " .. spec)
  return { w = tonumber(w), h = tonumber(h), x = tonumber(x), y = tonumber(y), primary = star == "*" }
end

local function monitors_of(layout)
  local list, primary = {}, nil
  for i = 2, #layout do
    list[#list + 1] = parse(layout[i])
    if list[#list].primary then primary = list[#list] end
  end
  return list, primary or list[1]
end

-- Windows' view: the primary's top-left is the origin; sorted as the lister
-- sorts its lines.
local function view(layout)
  local list, primary = monitors_of(layout)
  local lines = {}
  for _, m in ipairs(list) do
    lines[#lines + 1] = ("%dx%d%+d%+d%s"):format(m.w, m.h, m.x - primary.x, m.y - primary.y,
      m == primary and "*" or "")
  end
  table.sort(lines)
  return table.concat(lines, " ")
end

local function expected(layout, p)
  local _, m = monitors_of(layout)
  local function axis(v, origin, size) return origin + math.floor(math.max(0, math.min(65535, v)) * size / 65536) end
  return axis(p[1], m.x, m.w) .. " " .. axis(p[2], m.y, m.h)
end

local function plan()
  for _, layout in ipairs(layouts) do
    print("layout " .. table.concat(layout, " ", 2))
    print("view " .. view(layout))
    for _, p in ipairs(settle) do print(("settle %d %d"):format(p[1], p[2])) end
    for _, p in ipairs(points) do print(("move %d %d"):format(p[1], p[2])) end
  end
end

local function steps()
  local g = require "_Glimwerk"
  for line in io.lines() do
    line = line:gsub("\r$", "")
    if line == "end" then break end
    local x, y = line:match("^(%-?%d+) (%-?%d+)$")
    g.moveAbs(tonumber(x), tonumber(y))
    io.write("moved\n")
    io.flush()
  end
end

-- A trace as layouts of { view = line or nil, pixels = { "X Y"... } }.
local function read_trace(path)
  local sections, current = {}, nil
  for line in io.lines(path) do
    line = line:gsub("\r$", "")
    local shown = line:match("^view (.*)$")
    if shown or not current or #current.pixels == #points then
      current = { view = shown, pixels = {} }
      sections[#sections + 1] = current
    end
    if not shown then current.pixels[#current.pixels + 1] = line end
  end
  return sections
end

local function check(columns)
  local builds, traces = {}, {}
  for _, column in ipairs(columns) do
    local build, path = column:match("^([^=]+)=(.+)$")
    builds[#builds + 1] = build
    traces[build] = read_trace(path)
  end
  -- The table comes after a line per build, which stays in view when the
  -- table is cut short.
  local passed, failed, on_pixel, lines = 0, 0, {}, {}
  local function print(line) lines[#lines + 1] = line end
  for _, build in ipairs(builds) do on_pixel[build] = 0 end
  for i, layout in ipairs(layouts) do
    print(("layout %s: %s"):format(layout[1], table.concat(layout, " ", 2)))
    for _, build in ipairs(builds) do
      local shown = (traces[build][i] or {}).view
      if shown == view(layout) then
        passed = passed + 1
      elseif shown then
        failed = failed + 1
        print(("FAIL %s: Windows reported the monitors %s, expected %s"):format(build, shown, view(layout)))
      end
    end
    for j, p in ipairs(points) do
      local want, got, wrong = expected(layout, p), {}, {}
      for _, build in ipairs(builds) do
        local pixel = (traces[build][i] or { pixels = {} }).pixels[j] or "nothing"
        got[#got + 1] = ("%s %s"):format(build, pixel)
        if pixel == want then
          passed, on_pixel[build] = passed + 1, on_pixel[build] + 1
        else
          failed = failed + 1
          wrong[#wrong + 1] = build
        end
      end
      local line = ("moveAbs(%d, %d): expected %s; %s"):format(p[1], p[2], want, table.concat(got, ", "))
      print((#wrong > 0 and "FAIL " or "row  ") .. line .. (#wrong > 0 and "; wrong: " .. table.concat(wrong, " ") or ""))
    end
  end
  for _, build in ipairs(builds) do
    io.write(("  %-13s %d of %d moves on Windows' pixel\n"):format(build, on_pixel[build], #layouts * #points))
  end
  io.write(table.concat(lines, "\n"), "\n")
  io.write(("%d passed, %d failed\n"):format(passed, failed))
  return failed == 0
end

local mode = ...
if mode == "plan" then
  plan()
elseif mode == "steps" then
  steps()
elseif mode == "check" then
  os.exit(check { select(2, ...) } and 0 or 1)
else
  io.stderr:write("usage: monitors.lua plan | monitors.lua steps | monitors.lua check BUILD=TRACE...\n")
  os.exit(2)
end
