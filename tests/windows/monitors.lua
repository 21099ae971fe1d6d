-- Absolute moves on a desktop of several monitors: through the Linux module
-- and through both Windows DLLs under Wine, moveAbs must put the real X
-- pointer on the pixel Windows' own rule gives, 0..65535 over the primary
-- monitor: pixel = left + floor(clamp(v, 0, 65535) * width / 65536), the
-- same for y with top and height. And glimwerk's pixels are the virtual
-- screen's, (0, 0) at the primary's top-left: moveTo(x, y) and move(dx, dy)
-- must put the X pointer on root pixel (primary.x + x, primary.y + y),
-- position() must then say (x, y) and screenSize() the primary's size.
-- Each build makes all its moves in one process while the layouts change
-- under it, the primary among them.
--
--   lua5.1 monitors.lua plan
--     prints what the driver (tests/windows/monitors) does, line by line:
--     "layout MONITOR..." (for scripts/xrandr-monitors), "view MONITOR..."
--     (what Windows must then report, as tests/windows/monitors.exe prints
--     it), "settle CALL" (a call whose pixel is not checked) and "check
--     CALL" (one that is); CALL is "moveAbs X Y", "moveTo X Y", "move DX DY"
--     or "position"
--   lua monitors.lua steps
--     reads CALL lines, makes each call and prints "moved" after moveAbs,
--     else what glimwerk's position() and screenSize() then return, "X Y W
--     H"; ends at a line "end" (any Lua: lua5.1, lua.exe, luajit.exe)
--   lua5.1 monitors.lua check BUILD=TRACE...
--     compares each build's trace (a line "layout" where each layout
--     begins, for a Wine build followed by "view MONITOR..." with what
--     Windows last reported, then "ROOT_X ROOT_Y REPLY" per checked call)
--     with the layouts, Windows' rule and the virtual screen; prints every
--     row with each build's result; last line "N passed, M failed"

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

local function parse(monitor)
  local w, h, x, y, star = monitor:match("^(%d+)x(%d+)%+(%d+)%+(%d+)(%*?)$")
  assert(w, "bad monitor " .. monitor)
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

-- glimwerk's rows on a layout, in virtual-screen pixels: where the pointer
-- is before any move (position() after the layout changed), the primary's
-- corners, on every other monitor its first pixel, one inside and its
-- last pixel, then steps of move(): small ones, which Windows' acceleration
-- would double, and long ones onto the other monitors and back to the
-- primary's last pixel. Every target is on a monitor (X pushes a point on
-- none onto the nearest) and differs from the one before.
local function glimwerk_rows(layout)
  local list, primary = monitors_of(layout)
  local rows, at = { { call = "position" } }, nil
  local function to(x, y) rows[#rows + 1], at = { call = ("moveTo %d %d"):format(x, y), x = x, y = y }, { x, y } end
  local function by(dx, dy)
    local x, y = at[1] + dx, at[2] + dy
    rows[#rows + 1], at = { call = ("move %d %d"):format(dx, dy), x = x, y = y }, { x, y }
  end
  local function inside(m) return m.x - primary.x + math.floor(m.w / 3), m.y - primary.y + math.floor(m.h * 2 / 3) end
  local last_x, last_y = primary.w - 1, primary.h - 1
  to(0, 0)
  to(last_x, 0)
  to(0, last_y)
  to(last_x, last_y)
  for _, m in ipairs(list) do
    if m ~= primary then
      local left, top = m.x - primary.x, m.y - primary.y
      to(left, top)
      to(inside(m))
      to(left + m.w - 1, top + m.h - 1)
    end
  end
  to(10, 10)
  for _, d in ipairs { { 1, 0 }, { 0, 1 }, { -1, -1 }, { 7, 3 }, { -7, -3 }, { 25, 40 }, { 300, 200 } } do
    by(d[1], d[2])
  end
  for _, m in ipairs(list) do
    if m ~= primary then
      local x, y = inside(m)
      by(x - at[1], y - at[2])
    end
  end
  by(last_x - at[1], last_y - at[2])
  return rows
end

local function plan()
  for _, layout in ipairs(layouts) do
    print("layout " .. table.concat(layout, " ", 2))
    print("view " .. view(layout))
    -- Before anything moves the pointer.
    print("check position")
    for _, p in ipairs(settle) do print(("settle moveAbs %d %d"):format(p[1], p[2])) end
    for _, p in ipairs(points) do print(("check moveAbs %d %d"):format(p[1], p[2])) end
    for i, row in ipairs(glimwerk_rows(layout)) do
      if i > 1 then print("check " .. row.call) end
    end
  end
end

local function steps()
  local g1, g = require "_Glimwerk", require "glimwerk"
  for line in io.lines() do
    line = line:gsub("\r$", "")
    if line == "end" then break end
    local call, a, b = line:match("^(%a+) ?(%-?%d*) ?(%-?%d*)$")
    if call == "moveAbs" then
      g1.moveAbs(tonumber(a), tonumber(b))
      io.write("moved\n")
    else
      if call ~= "position" then g[call](tonumber(a), tonumber(b)) end
      -- position() first: screenSize() would show it a change of monitors.
      local x, y = g.position()
      local w, h = g.screenSize()
      io.write(("%s %s %s %s\n"):format(tostring(x), tostring(y), tostring(w), tostring(h)))
    end
    io.flush()
  end
end

-- A trace as layouts of { view = line or nil, rows = { "ROOT_X ROOT_Y REPLY"... } }.
local function read_trace(path)
  local sections = {}
  for line in io.lines(path) do
    line = line:gsub("\r$", "")
    local current = sections[#sections]
    if line == "layout" or not current then
      current = { rows = {} }
      sections[#sections + 1] = current
    end
    local shown = line:match("^view (.*)$")
    if shown then
      current.view = shown
    elseif line ~= "layout" then
      current.rows[#current.rows + 1] = line
    end
  end
  return sections
end

-- What a glimwerk row must show: the root pixel, position() and the size.
local function glimwerk_expected(layout, row, root)
  local _, primary = monitors_of(layout)
  local x, y = row.x, row.y
  if not x then  -- position() where the pointer already is
    local rx, ry = (root or ""):match("^(%-?%d+) (%-?%d+)$")
    if not rx then return nil end
    x, y = tonumber(rx) - primary.x, tonumber(ry) - primary.y
  end
  return ("%d %d %d %d %d %d"):format(primary.x + x, primary.y + y, x, y, primary.w, primary.h)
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
  local passed, failed, on_pixel, exact, lines = 0, 0, {}, {}, {}
  local function print(line) lines[#lines + 1] = line end
  local function row_line(call, want, got, wrong)
    local line = ("%s: expected %s; %s"):format(call, want, table.concat(got, ", "))
    print((#wrong > 0 and "FAIL " or "row  ") .. line .. (#wrong > 0 and "; wrong: " .. table.concat(wrong, " ") or ""))
  end
  local glimwerk_total = 0
  for _, build in ipairs(builds) do on_pixel[build], exact[build] = 0, 0 end
  for i, layout in ipairs(layouts) do
    print(("layout %s: %s"):format(layout[1], table.concat(layout, " ", 2)))
    local function result(build, j)
      return (traces[build][i] or { rows = {} }).rows[j] or "nothing"
    end
    for _, build in ipairs(builds) do
      local shown = (traces[build][i] or {}).view
      if shown == view(layout) then
        passed = passed + 1
      elseif shown then
        failed = failed + 1
        print(("FAIL %s: Windows reported the monitors %s, expected %s"):format(build, shown, view(layout)))
      end
    end
    -- The trace's rows in the plan's order: position(), moveAbs, the rest.
    local rows = glimwerk_rows(layout)
    local order = { rows[1] }
    for _, p in ipairs(points) do order[#order + 1] = { point = p } end
    for j = 2, #rows do order[#order + 1] = rows[j] end
    for j, row in ipairs(order) do
      local got, wrong, want = {}, {}, nil
      for _, build in ipairs(builds) do
        local line = result(build, j)
        local pixel, reply = line:match("^(%-?%d+ %-?%d+) (.*)$")
        local ok
        if row.point then
          want = expected(layout, row.point)
          got[#got + 1] = ("%s %s"):format(build, pixel or line)
          ok = pixel == want and reply == "moved"
        else
          local wanted = glimwerk_expected(layout, row, pixel)
          want = wanted and ("root %s at %s size %s"):format(wanted:match("^(%S+ %S+) (%S+ %S+) (%S+ %S+)$"))
            or "root pixel X Y, at X - primary.x, Y - primary.y"
          got[#got + 1] = ("%s root %s at %s"):format(build, pixel or line, reply or "nothing")
          ok = wanted ~= nil and (pixel .. " " .. reply) == wanted
        end
        if ok then
          passed = passed + 1
          if row.point then on_pixel[build] = on_pixel[build] + 1 else exact[build] = exact[build] + 1 end
        else
          failed = failed + 1
          wrong[#wrong + 1] = build
        end
      end
      if row.point then
        row_line(("moveAbs(%d, %d)"):format(row.point[1], row.point[2]), want, got, wrong)
      else
        local name, args = row.call:match("^(%a+) ?(.*)$")
        row_line(("glimwerk %s(%s)"):format(name, args:gsub(" ", ", ")), want, got, wrong)
      end
    end
    glimwerk_total = glimwerk_total + #rows
  end
  for _, build in ipairs(builds) do
    io.write(("  %-13s %d of %d moves on Windows' pixel, %d of %d glimwerk calls exact\n"):format(build,
      on_pixel[build], #layouts * #points, exact[build], glimwerk_total))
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
