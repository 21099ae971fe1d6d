-- Drags with the left button from one pixel to another in small steps, as a
-- hand would, so the program under the pointer sees the motion.
--
--   lua5.1 examples/glimwerk/drag.lua X1 Y1 X2 Y2
local g = require "glimwerk"

local x1, y1, x2, y2 = tonumber(arg[1]), tonumber(arg[2]), tonumber(arg[3]), tonumber(arg[4])
local steps = 20

g.moveTo(x1, y1)
g.buttonDown("left")
for i = 1, steps do
  g.moveTo(x1 + math.floor((x2 - x1) * i / steps), y1 + math.floor((y2 - y1) * i / steps))
  g.sleep(0.01)
end
g.buttonUp("left")
print("the pointer is at", g.position())
