-- The Windows demo's script (scripts/demo-windows runs it with lua.exe):
-- clicks into a window and types a sentence there, key by key.
--
--   lua notepad.lua X Y SCREEN-WIDTH SCREEN-HEIGHT
--
-- X, Y is a pixel inside the window's text area. Only lower-case letters,
-- digits and blanks type as themselves: each key press is the key whose
-- code is the character's own, with no Shift.
local g = require "_Glimwerk"

local x, y, width, height = tonumber(arg[1]), tonumber(arg[2]), tonumber(arg[3]), tonumber(arg[4])

-- The first of 0..65535 that lands on the pixel.
local function absolute(pixel, size) return math.ceil(pixel * 65536 / size) end

g.moveAbs(absolute(x, width), absolute(y, height))
g.leftDown()
g.leftUp()

local sentence = "hello from lua on windows typed by glimwerk 2026"
for c in sentence:gmatch(".") do
  g.keyDown(c)
  g.keyUp(c)
end
