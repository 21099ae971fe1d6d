-- Notepad receives exactly what glimwerk types, read back from its edit
-- control (window_text.exe). Run with lua.exe under Wine, Notepad open:
--
--   lua glimwerk_notepad.lua X Y WINDOW-TEXT-EXE
--
-- X, Y: a pixel inside Notepad's text area. Each row clears the text
-- (Control+A, Delete), types, and waits until the text is there or two
-- seconds have passed (Notepad takes the input on its own time); last line
-- "N passed, M failed".
local g = require "glimwerk"
local x, y, reader = tonumber(arg[1]), tonumber(arg[2]), arg[3]

-- Each row: what is typed, and what the edit control then holds (its line
-- ends are CR LF).
local rows = {
  {"Hello, World!", "Hello, World!"},
  {"a@b.c {x} [y] \\ ~ | ^ ` ' \"", "a@b.c {x} [y] \\ ~ | ^ ` ' \""},
  {"Grüße, ½ € ß", "Grüße, ½ € ß"},
  {"Привет", "Привет"},
  {"漢字", "漢字"},
  {"\240\159\152\128 ok", "\240\159\152\128 ok"},
  {"one\ntwo\r\nthree\rfour", "one\r\ntwo\r\nthree\r\nfour"},
  {"a\tb\t\tc", "a\tb\t\tc"},
  {"Mixed: Ab1 ü € \240\159\152\128\n\tend", "Mixed: Ab1 ü € \240\159\152\128\r\n\tend"},
}

local function hex(text) return (text:gsub(".", function(c) return ("%02x"):format(c:byte()) end)) end

local function notepad_text()
  local pipe = io.popen('"' .. reader .. '" Notepad')
  local line = pipe and pipe:read("*l") or ""
  if pipe then pipe:close() end
  return line:match("^text (%x*)") or line
end

g.moveTo(x, y)
g.click()
local passed, failed = 0, 0
for _, row in ipairs(rows) do
  g.hotkey("ctrl", "a")
  g.key("delete")
  g.type(row[1])
  local want, got = hex(row[2]), nil
  for _ = 1, 20 do
    got = notepad_text()
    if got == want then break end
    g.sleep(0.1)
  end
  if got == want then
    passed = passed + 1
  else
    failed = failed + 1
    print(("FAIL %q\n  got      %s\n  expected %s"):format(row[1], got, want))
  end
end
g.releaseAll()
print(("%d passed, %d failed"):format(passed, failed))
