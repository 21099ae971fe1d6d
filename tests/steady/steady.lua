-- Calls every one of the 20 functions in turn, each call one event. A
-- warm-up of the same loop opens the connection, binds the keys, lets
-- luajit compile the loop, and lasts long enough for the keymap change that
-- the server reports after the first injected key (it hands its keyboard
-- over to the XTest device) to be taken in; the run that is measured is
-- steady.
--   steady.lua allocations CYCLES   prints "allocations N", the heap
--                                   allocations made during CYCLES cycles
--                                   (needs alloc_counter preloaded)
--   steady.lua writes CYCLES        writes "begin" and "end" to stderr
--                                   around CYCLES cycles, 20 events each
local g = require "_Glimwerk"
local mode, cycles = arg[1], tonumber(arg[2])

local function run(n)
    for _ = 1, n do
        g.altDown() g.altUp()
        g.ctrlDown() g.ctrlUp()
        g.enterDown() g.enterUp()
        g.funcDown("b") g.funcUp("b")
        g.keyDown("a") g.keyUp("a")
        g.leftDown() g.leftUp()
        g.middleDown() g.middleUp()
        g.moveAbs(16384, 16384) g.moveRel(5, 5)
        g.rightDown() g.rightUp()
        g.shiftDown("c") g.shiftUp("c")
    end
end

run(500)
local started = os.clock()
while os.clock() - started < 0.2 do run(50) end
if mode == "allocations" then
    local count = require("alloc_counter").count
    local before = count()
    run(cycles)
    local made = count() - before
    print("allocations " .. made)
else
    io.stderr:write("begin\n")
    run(cycles)
    io.stderr:write("end\n")
end
