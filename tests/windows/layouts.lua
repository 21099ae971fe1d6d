-- The layouts' table (tests/tables/layout_texts.inc) typed into Notepad
-- under Wine, on each layout Wine types as Windows does, by the DLL and by
-- the Linux build on the same display:
--
--   lua5.1 layouts.lua rows
--     one line per such layout: its name and its setxkbmap layout ("-" for
--     the server's own keymap)
--   LUA layouts.lua type NAME X Y WIDTH HEIGHT READER...
--     with Notepad started on NAME's layout: clicks at pixel (X, Y) of the
--     WIDTH x HEIGHT screen, then for each text of NAME clears Notepad
--     (Control+A, Delete), types the text with keyDown and keyUp per
--     character, as examples/type_word.lua does, and reads Notepad's text
--     back until it is what Windows types or 20 reads have passed; last
--     line "N passed, M failed". LUA: lua.exe under Wine with the DLL, or
--     lua5.1 with the Linux build. READER: the command that runs
--     window_text.exe (under Wine its path; on Linux the Wine loader, then
--     its path).
local mode = ...
local here = (arg and arg[0] or ""):match("^(.*[/\\])") or ""

-- The C string literals of a line, as Lua strings (the table's escapes,
-- \" and \\, are Lua's too).
local function strings(line)
  local found, i = {}, 1
  while true do
    local open = line:find('"', i, true)
    if not open then return found end
    local close = open + 1
    while line:sub(close, close) ~= '"' do
      close = close + (line:sub(close, close) == "\\" and 2 or 1)
      assert(close <= #line, "unterminated string: " .. line)
    end
    found[#found + 1] = assert(loadstring("return " .. line:sub(open, close)))()
    i = close + 1
  end
end

-- {name = {setxkbmap =, wine =, texts = {{text, windows types}, ...}}, order = {names}}
local function table_rows()
  local layouts = { order = {} }
  for line in io.lines(here .. "../tables/layout_texts.inc") do
    local name, wine = line:match("^LAYOUT%(([%w_]+), .*, %d, ([%w_]+)%)%s*$")
    if name then
      layouts[name] = { setxkbmap = strings(line)[1], wine = wine == "WINE", texts = {} }
      layouts.order[#layouts.order + 1] = name
    end
    name = line:match("^TYPES%(([%w_]+), ")
    if name then
      local texts = layouts[name].texts
      texts[#texts + 1] = strings(line)
    end
  end
  assert(#layouts.order > 0, "no LAYOUT rows in the table")
  return layouts
end

local function hex(text) return (text:gsub(".", function(c) return ("%02x"):format(c:byte()) end)) end

local function notepad_text(reader)
  local pipe = io.popen(reader .. " Notepad")
  local line = pipe and pipe:read("*l") or ""
  if pipe then pipe:close() end
  return line:match("^text (%x*)") or line
end

local function type_into_notepad(name, x, y, width, height, reader)
  local g = require "_Glimwerk"
  local function units(pixel, size) return math.ceil(pixel * 65536 / size) end
  local function tap(c)
    g.keyDown(c)
    g.keyUp(c)
  end
  g.moveAbs(units(x, width), units(y, height))
  g.leftDown()
  g.leftUp()
  local passed, failed = 0, 0
  for _, row in ipairs(table_rows()[name].texts) do
    g.ctrlDown()
    tap("a")
    g.ctrlUp()
    tap(".") -- the key code of Delete
    for c in row[1]:gmatch(".") do tap(c) end
    local want, got = hex(row[2]), nil
    for _ = 1, 20 do
      got = notepad_text(reader)
      if got == want then break end
    end
    if got == want then
      passed = passed + 1
    else
      failed = failed + 1
      print(("FAIL %s %q\n  got      %s\n  expected %s (%s)"):format(name, row[1], got, want, row[2]))
    end
  end
  print(("%d passed, %d failed"):format(passed, failed))
end

if mode == "rows" then
  local layouts = table_rows()
  for _, name in ipairs(layouts.order) do
    local layout = layouts[name]
    if layout.wine then print(name .. " " .. (layout.setxkbmap == "" and "-" or layout.setxkbmap)) end
  end
elseif mode == "type" then
  local _, name, x, y, width, height = ...
  local reader = {}
  for i = 7, select("#", ...) do reader[#reader + 1] = '"' .. select(i, ...) .. '"' end
  type_into_notepad(name, tonumber(x), tonumber(y), tonumber(width), tonumber(height), table.concat(reader, " "))
else
  error("usage: layouts.lua rows | type NAME X Y WIDTH HEIGHT READER...")
end
