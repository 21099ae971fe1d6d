-- Clicks the left button at a pixel position. moveAbs takes 0..65535 across
-- the screen on each axis, so the pixel is converted first.
--
--   lua5.1 examples/click.lua X Y SCREEN_WIDTH SCREEN_HEIGHT
--   e.g. lua5.1 examples/click.lua 640 360 1280 720

local g = require "_Glimwerk"

local x, y, width, height = ...
x, y, width, height = tonumber(x), tonumber(y), tonumber(width), tonumber(height)
assert(height, "usage: click.lua X Y SCREEN_WIDTH SCREEN_HEIGHT")

-- The smallest value that lands on the pixel: the pointer goes to
-- floor(v * size / 65536), on X and on Windows alike.
local function to_units(pixel, size)
  return math.ceil(pixel * 65536 / size)
end

g.moveAbs(to_units(x, width), to_units(y, height))
g.leftDown()
g.leftUp()
-- A double click is the same press and release once more, right away.
