-- The demo script: glides the pointer onto a window's text area, clicks into
-- it and types a sentence with _Glimwerk's calls alone, then a second line
-- with capitals, punctuation and characters beyond ASCII through glimwerk.
--
--   lua5.1 examples/demo.lua SCREEN_W SCREEN_H LEFT TOP WIDTH HEIGHT
--
-- LEFT TOP WIDTH HEIGHT: the text area on the screen, in pixels.

local g = require "_Glimwerk"

local screen_w, screen_h, left, top, width, height = ...
screen_w, screen_h = tonumber(screen_w), tonumber(screen_h)
left, top, width, height = tonumber(left), tonumber(top), tonumber(width), tonumber(height)
assert(height, "usage: demo.lua SCREEN_W SCREEN_H LEFT TOP WIDTH HEIGHT")

-- moveAbs takes 0..65535 across the screen: the smallest value that lands
-- on the pixel.
local function units(pixel, size)
  return math.ceil(pixel * 65536 / size)
end

local function type_text(text)
  for c in text:gmatch(".") do
    g.keyDown(c)
    g.keyUp(c)
  end
end

local function press(key)
  g.keyDown(key)
  g.keyUp(key)
end

-- From the screen's corner to the text area's middle in small relative steps.
g.moveAbs(0, 0)
local steps = 40
local dx, dy = (left + width / 2) / steps, (top + height / 2) / steps
for i = 1, steps do
  g.moveRel(math.floor(i * dx) - math.floor((i - 1) * dx), math.floor(i * dy) - math.floor((i - 1) * dy))
end

-- Click near the text area's top left corner.
g.moveAbs(units(left + 30, screen_w), units(top + 20, screen_h))
g.leftDown()
g.leftUp()

-- Letters, digits and the space type as themselves (no Shift is ever
-- pressed); "$" and "#" are key codes 36 and 35, Home and End.
type_text("types into a real x window")
press("$")
type_text("glimwerk ")
press("#")
type_text(" in 2026")

-- The second module types text as it is, whatever the keyboard layout.
local gw = require "glimwerk"
gw.key("end")
gw.type("\nAnd glimwerk types: Grüße, naïve café! (100% exact)")
