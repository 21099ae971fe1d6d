-- Scrolls the page under the pointer down a few notches, one at a time, then
-- back to where it was, and a little to the right and back.
--
--   lua5.1 examples/glimwerk/scroll_page.lua X Y [NOTCHES]
local g = require "glimwerk"

local x, y, notches = tonumber(arg[1]), tonumber(arg[2]), tonumber(arg[3] or 5)
g.moveTo(x, y)  -- the wheel scrolls what is under the pointer
for _ = 1, notches do
  g.scroll(-1)  -- negative: down, towards the user
  g.sleep(0.2)
end
g.scroll(notches)  -- back up in one go
g.scroll(0, 2)     -- two notches to the right
g.scroll(0, -2)
