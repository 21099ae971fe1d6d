local g = require "_Glimwerk"
local t0 = os.clock()
for i = 1, 2000 do g.keyDown("a") g.keyUp("a") end
