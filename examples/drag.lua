-- Drags with the left button from one pixel position to another: press at
-- the start, move there in steps with the button held, release at the end.
--
--   lua5.1 examples/drag.lua X1 Y1 X2 Y2 SCREEN_WIDTH SCREEN_HEIGHT

local g = require "_Glimwerk"

local args = {...}
for i = 1, 6 do args[i] = tonumber(args[i]) end
local x1, y1, x2, y2, width, height = args[1], args[2], args[3], args[4], args[5], args[6]
assert(height, "usage: drag.lua X1 Y1 X2 Y2 SCREEN_WIDTH SCREEN_HEIGHT")

-- 0..65535 across the screen; see click.lua.
local function move_to(x, y)
  g.moveAbs(math.ceil(x * 65536 / width), math.ceil(y * 65536 / height))
end

-- Absolute steps rather than moveRel, which Windows scales by the user's
-- pointer acceleration: the drag then ends on the same pixel everywhere.
local steps = 10
move_to(x1, y1)
g.leftDown()
for i = 1, steps do
  move_to(x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps)
end
g.leftUp()
